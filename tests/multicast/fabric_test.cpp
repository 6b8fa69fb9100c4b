// The fabric groups of replication nodes, and the NP masks that labels of one RPF id share.

#include "multicast_test.h"

namespace {

using FabricTest = MulticastTest;

constexpr u32 RPF_ID = 9;
// The tests that use this id give the backup group the next one, the pair that masks(NEW_MGID)
// compares.
constexpr u32 NEW_MGID = 0x310;

TEST_F(FabricTest, OnlyASharedMaskHasTheFirstRunningNpInPlaceOfNp0) {
  start_multicast_card({.running_nps = {1, 3}});
  fabric().prim_lbl_mgid = NEW_MGID;
  fabric().bkup_lbl_mgid = NEW_MGID + 1;

  // Bit n stands for NP n, and NP 0 does not run on this card. Nodes without an RPF id keep bit 0
  // all the same; a tail or bud with one takes bit 1, for NP 1, the first that runs.
  const std::pair<mol_plan, u16> cases[] = {{midpoint_node(LABEL), 0b0001},
                                            {tail_node(LABEL), 0b0001},
                                            {tail_node(LABEL, RPF_ID), 0b0010},
                                            {bud_node(LABEL, RPF_ID), 0b0010}};
  for (const auto& [plan, mask] : cases) {
    add_node(plan);
    EXPECT_THAT(masks(), ElementsAre(mask, mask));
    EXPECT_THAT(masks(NEW_MGID), ElementsAre(mask, mask));
    expect_clean_teardown();
  }
}

TEST_F(FabricTest, DeletingOneLabelOfAnRpfIdLeavesTheOthersBits) {
  config().p2mp_labels[LABEL + 1] = fabric();
  const auto tail = add_node(tail_node(LABEL, RPF_ID));
  const auto bud = add_node(bud_node(LABEL + 1, RPF_ID));
  const mpi_object legs[] = {add_leg(bud, ifh::PORT_1, 16001), add_leg(bud, ifh::PORT_2, 16002)};
  add_leg(leg_via(tail, ifh::PORT_2, 16003, ifh::PORT_3));
  // PORT_1 adds bit 1 and PORT_2 bit 2, and the tail's backup port adds bit 3 to the backup mask
  // alone. Bits 0 and 2 belong to both labels, bit 1 to the bud only.
  EXPECT_THAT(masks(), ElementsAre(0b0111, 0b1111));

  for (const auto leg : legs) EXPECT_EQ(remove_leg(leg), 0u);
  EXPECT_EQ(hal::remove(bud), 0u);
  // Only bit 1 goes with the bud: 0b0111 becomes 0b0101 and 0b1111 becomes 0b1101. Clearing the
  // bud's whole mask would cut the tail off from NPs 0 and 2.
  EXPECT_THAT(masks(), ElementsAre(0b0101, 0b1101));
  expect_clean_teardown();
}

TEST_F(FabricTest, ANewGroupIsJoinedBeforeTheOldOneIsLeft) {
  const auto node = add_node(midpoint_node(LABEL));
  add_leg(node, ifh::PORT_2, 16001);

  fabric() = {.prim_mgid = NEW_MGID, .bkup_mgid = BACKUP_MGID};
  calls::record();
  ASSERT_EQ(hal::modify(node), 0u);
  // The new group first loses the NPs outside the mask, 0b1010, then gains 0b0101. Only then is
  // the old group emptied, so the node is in a group throughout. The backup id did not change and
  // gets no call.
  EXPECT_THAT(calls::logged("fabric_mgid_bits"),
              ElementsAre(call{"vyn_clear_fabric_mgid_bits", {NEW_MGID, 0b1010}, ""},
                          call{"vyn_set_fabric_mgid_bits", {NEW_MGID, 0b0101}, ""},
                          call{"vyn_clear_fabric_mgid_bits", {MGID, 0b1111}, ""}));
  expect_clean_teardown();
}

TEST_F(FabricTest, GroupZeroIsNeverProgrammed) {
  fabric() = {};
  const auto node = hal::add(midpoint_node(LABEL));
  EXPECT_EQ(hal::modify(node), u32{EINVAL});
  expect_clean_teardown();
  EXPECT_THAT(calls::logged("fabric_mgid_bits"), IsEmpty());
}

TEST_F(FabricTest, ARetryProgramsARefusedMaskAndRegistersItOnce) {
  for (const bool capable : {false, true}) {
    start_multicast_card({.replib_capable = capable});
    for (const char* name : {"vyn_mol_npmask_get_collapsed_bitmask", "vyn_set_fabric_mgid_bits"}) {
      const auto node = add_node(bud_node(LABEL, RPF_ID));
      const auto leg = hal::add(leg_via(node, ifh::PORT_2, 16001));
      // The bind changes the node's lists, so the next modify has a mask to program and can run
      // into the failure.
      ASSERT_EQ(send_leg_action(leg, FIB_HAL_ACTION_BIND), 0u);

      calls::fail_always(name);
      EXPECT_EQ(hal::modify(node), INJECTED_FAILURE);
      // A refused try may be repeated, but its count must not pile up, or the withdrawal at the
      // delete would leave some behind.
      EXPECT_EQ(hal::modify(node), INJECTED_FAILURE);
      calls::stop_failing();
      EXPECT_EQ(hal::modify(node), 0u);
      EXPECT_THAT(masks(), ElementsAre(0b0101, 0b0101)) << name << capable;
      expect_clean_teardown();
    }
  }
}

TEST_F(FabricTest, ARetryFinishesARefusedChangeOfGroup) {
  for (const bool capable : {false, true}) {
    // The four calls set the primary group, its label group, and the same two for the backup.
    for (u32 n = 1; n <= 4; ++n) {
      start_multicast_card({.replib_capable = capable});
      config().p2mp_labels[LABEL + 1] = fabric();
      // This label stays in the old groups and keeps them at 0b0001 after the node has gone.
      add_node(tail_node(LABEL + 1, RPF_ID));
      const auto node = add_node(bud_node(LABEL, RPF_ID));
      add_leg(node, ifh::PORT_2, 16001);

      fabric() = {.prim_mgid = NEW_MGID,
                  .bkup_mgid = NEW_MGID + 1,
                  .prim_lbl_mgid = NEW_MGID + 2,
                  .bkup_lbl_mgid = NEW_MGID + 3};
      calls::fail_nth("vyn_set_fabric_mgid_bits", n);
      EXPECT_EQ(hal::modify(node, bud_node(LABEL, RPF_ID + 1)), INJECTED_FAILURE);
      EXPECT_EQ(hal::modify(node), 0u);

      EXPECT_THAT(masks(), ElementsAre(0b0001, 0b0001));
      EXPECT_THAT(masks(NEW_MGID), ElementsAre(0b0101, 0b0101));
      EXPECT_THAT(masks(NEW_MGID + 2), ElementsAre(0b0101, 0b0101));
      expect_clean_teardown();
    }
  }
}

// Gives an RPF id to a role that does not count in the share, so that a change of role can be
// tested while the id stays the same.
mol_plan with_rpf_id(mol_plan plan, u32 rpf_id) {
  plan.attrs.mol_data.rpf_id = rpf_id;
  return plan;
}

TEST_F(FabricTest, ALabelThatLeavesOrJoinsAShareMovesItsCountsThere) {
  // The other label of RPF_ID counts one NP in each mask, the node two NPs in each. Without NP 0,
  // a shared mask has another NP in place of NP 0.
  const card_config cards[] = {{}, {.running_nps = {1, 2, 3}}};
  const struct {
    mol_plan from;
    mol_plan to;
    // The sum over the primary and the backup mask: the other label's 1 + 1 makes 2, the node's 2
    // + 2 makes 4. So 6 means that both count under RPF_ID, and 2 that only the other label does.
    u32 counted;
    u32 counted_next;
  } cases[] = {
      {tail_node(LABEL, RPF_ID), tail_node(LABEL, RPF_ID + 1), 2, 4},
      {tail_node(LABEL, RPF_ID), tail_node(LABEL), 2, 0},
      {bud_node(LABEL, RPF_ID), with_rpf_id(midpoint_node(LABEL), RPF_ID), 2, 0},
      {with_rpf_id(head_node(LABEL), RPF_ID), bud_node(LABEL, RPF_ID), 6, 0},
  };
  for (const card_config& card : cards) {
    for (const auto& one : cases) {
      // The case number comes from the address, so one has to be a reference into cases and not a
      // copy.
      SCOPED_TRACE(testing::Message() << card.running_nps.size() << (&one - cases));
      start_multicast_card(card);
      config().p2mp_labels[LABEL + 1] = fabric();
      add_node(tail_node(LABEL + 1, RPF_ID));
      const auto node = add_node(one.from);
      const auto leg = add_leg(node, ifh::PORT_2, 16001);
      const u32 counted_before = card::np_mask_shares(RPF_ID);

      ASSERT_EQ(hal::modify(node, one.to), 0u);
      EXPECT_EQ(card::np_mask_shares(RPF_ID), one.counted);
      EXPECT_EQ(card::np_mask_shares(RPF_ID + 1), one.counted_next);
      // Going back must restore the earlier count, or each change of role would add to the share
      // or drain it.
      ASSERT_EQ(hal::modify(node, one.from), 0u);
      EXPECT_EQ(card::np_mask_shares(RPF_ID), counted_before);
      EXPECT_EQ(remove_leg(leg), 0u);
      EXPECT_EQ(hal::remove(node), 0u);
      EXPECT_EQ(card::np_mask_shares(RPF_ID), 2u);
      expect_clean_teardown();
    }
  }
}

TEST_F(FabricTest, ANodeLeavesItsOldGroupsWhateverChangesWithThem) {
  const mol_plan tail = tail_node(LABEL, RPF_ID);
  const struct {
    mol_plan from;
    mol_plan to;
    // When set, the leg's new lists reach the node in the same modify as the new groups; otherwise
    // they are settled before it.
    bool lists_change_too;
  } cases[] = {
      {tail, tail, false},
      {tail, tail_node(LABEL, RPF_ID + 1), false},
      {tail, tail, true},
      {tail, tail_node(LABEL, RPF_ID + 1), true},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(&one - cases);
    start_multicast_card({});
    const auto node = add_node(one.from);
    const auto leg = hal::add(leg_via(node, ifh::PORT_2, 16001));
    // A bare bind leaves the node's lists, and so its masks, to its next modify.
    ASSERT_EQ(one.lists_change_too ? send_leg_action(leg, FIB_HAL_ACTION_BIND) : bind_leg(leg), 0u);

    fabric() = {.prim_mgid = NEW_MGID, .bkup_mgid = NEW_MGID + 1};
    ASSERT_EQ(hal::modify(node, one.to), 0u);
    EXPECT_THAT(masks(), ElementsAre(0, 0));
    EXPECT_THAT(masks(NEW_MGID), ElementsAre(0b0101, 0b0101));
    expect_clean_teardown();
  }
}

TEST_F(FabricTest, AMidpointThatTurnsBudLeavesItsOldGroupsAtItsNextUpdate) {
  for (const bool regroups_again : {false, true}) {
    SCOPED_TRACE(regroups_again);
    start_multicast_card({});
    const auto node = add_node(midpoint_node(LABEL));
    add_leg(node, ifh::PORT_2, 16001);
    fabric() = {.prim_mgid = NEW_MGID, .bkup_mgid = NEW_MGID + 1};
    ASSERT_EQ(hal::modify(node, bud_node(LABEL)), 0u);
    // The change of role keeps the old membership: the modify succeeds, yet the old groups still
    // hold 0b0101 until the next one.
    EXPECT_THAT(masks(), ElementsAre(0b0101, 0b0101));

    // A second change of groups before the first was cleaned up leaves two old pairs, and this one
    // modify must empty both.
    if (regroups_again) fabric() = {.prim_mgid = NEW_MGID + 2, .bkup_mgid = NEW_MGID + 3};
    ASSERT_EQ(hal::modify(node), 0u);
    EXPECT_THAT(masks(), ElementsAre(0, 0));
    EXPECT_THAT(masks(NEW_MGID),
                ElementsAre(regroups_again ? 0 : 0b0101, regroups_again ? 0 : 0b0101));
    expect_clean_teardown();
  }
}

TEST_F(FabricTest, AnOldGroupThatRefusesToLetGoIsLeftByTheNextActionOrTheDelete) {
  for (const bool capable : {false, true}) {
    for (const bool deleted : {false, true}) {
      SCOPED_TRACE(testing::Message() << capable << deleted);
      start_multicast_card({.replib_capable = capable});
      const auto node = add_node(tail_node(LABEL, RPF_ID));
      add_leg(node, ifh::PORT_2, 16001);

      fabric() = {.prim_mgid = NEW_MGID, .bkup_mgid = BACKUP_MGID};
      // The first clear is of the new group's other NPs, the second leaves the old group.
      calls::fail_nth("vyn_clear_fabric_mgid_bits", 2);
      // The refused clear does not fail the modify. The old group stays at 0b0101, and the node
      // has to remember that it must still leave it.
      ASSERT_EQ(hal::modify(node), 0u);
      EXPECT_THAT(masks(), ElementsAre(0b0101, 0b0101));
      if (!deleted) {
        ASSERT_EQ(hal::modify(node, FIB_HAL_ACTION_FRR), 0u);
        EXPECT_THAT(masks(), ElementsAre(0, 0b0101));
      }
      expect_clean_teardown();
    }
  }
}

/// A label's primary groups; its backup groups are the next ids.
struct label_groups {
  u32 mgid;
  u32 lbl_mgid;
};

// Works on a copy and keeps the other fields. As each backup id is the primary plus 1, different
// groups in one test must be at least 2 apart.
p2mp_fabric with_groups(p2mp_fabric fabric, label_groups groups) {
  fabric.prim_mgid = groups.mgid;
  fabric.bkup_mgid = groups.mgid + 1;
  fabric.prim_lbl_mgid = groups.lbl_mgid;
  fabric.bkup_lbl_mgid = groups.lbl_mgid + 1;
  return fabric;
}

TEST_F(FabricTest, ALabelGroupThatChangesIsProgrammedAtOnceAndTheOldOneLeft) {
  constexpr u32 LBL_MGID = 0x410;
  constexpr u32 NEW_LBL_MGID = 0x510;
  // In order: the label group moves; it splits from the main group; it folds into it; both move;
  // only the main group moves; the two swap ids.
  const struct {
    label_groups from;
    label_groups to;
  } cases[] = {
      {{MGID, LBL_MGID}, {MGID, NEW_LBL_MGID}}, {{MGID, MGID}, {MGID, NEW_LBL_MGID}},
      {{MGID, LBL_MGID}, {MGID, MGID}},         {{MGID, LBL_MGID}, {NEW_MGID, NEW_LBL_MGID}},
      {{MGID, LBL_MGID}, {NEW_MGID, LBL_MGID}}, {{MGID, LBL_MGID}, {LBL_MGID, MGID}},
  };
  for (const bool capable : {false, true}) {
    for (const bool shared : {false, true}) {
      for (const auto& one : cases) {
        SCOPED_TRACE(testing::Message() << capable << shared << (&one - cases));
        start_multicast_card({.replib_capable = capable});
        fabric() = with_groups(fabric(), one.from);
        // The other label of the RPF id stays in the old groups, with the first running NP.
        config().p2mp_labels[LABEL + 1] = fabric();
        const auto other = shared ? add_node(tail_node(LABEL + 1, RPF_ID)) : mol_object();
        const auto node = add_node(shared ? tail_node(LABEL, RPF_ID) : midpoint_node(LABEL));
        const auto leg = add_leg(node, ifh::PORT_2, 16001);
        const u32 counted = card::np_mask_shares(RPF_ID);

        fabric() = with_groups(fabric(), one.to);
        ASSERT_EQ(hal::modify(node), 0u);
        for (const u32 mgid : {one.from.mgid, one.from.lbl_mgid, one.to.mgid, one.to.lbl_mgid}) {
          // An id can be old in one role and new in the other. In the swap both ids are left and
          // joined at once, so neither may end up cleared.
          const bool used = mgid == one.to.mgid || mgid == one.to.lbl_mgid;
          // A group the node no longer uses keeps bit 0 while the other label is still in it, and
          // is empty otherwise.
          const u16 mask = used ? 0b0101 : shared ? 0b0001 : 0;
          EXPECT_THAT(masks(mgid), ElementsAre(mask, mask)) << mgid;
        }
        // The RPF id is the same, so moving between groups may not change the count.
        EXPECT_EQ(card::np_mask_shares(RPF_ID), counted);
        if (shared) {
          // The library counts by RPF id, not by group, so the other label follows alone.
          ASSERT_EQ(remove_leg(leg), 0u);
          ASSERT_EQ(hal::remove(node), 0u);
          config().p2mp_labels[LABEL + 1] = fabric();
          ASSERT_EQ(hal::modify(other), 0u);
        }
        expect_clean_teardown();
      }
    }
  }
}

TEST_F(FabricTest, AGroupWhoseRegistrationIsRefusedCountsNothingInTheShare) {
  // The change of RPF id withdraws the primary and the backup mask, then registers them again:
  // the third call registers the primary, the fourth the backup.
  for (const u32 refused : {0u, 3u, 4u}) {
    SCOPED_TRACE(refused);
    start_multicast_card({});
    config().p2mp_labels[LABEL + 1] = fabric();
    add_node(tail_node(LABEL + 1, RPF_ID + 1));
    const auto node = add_node(bud_node(LABEL, RPF_ID));
    const auto leg = add_leg(node, ifh::PORT_2, 16001);

    if (refused) calls::fail_nth("vyn_mol_npmask_get_collapsed_bitmask", refused);
    ASSERT_EQ(hal::modify(node, bud_node(LABEL, RPF_ID + 1)), 0u);
    EXPECT_EQ(card::np_mask_shares(RPF_ID), 0u);
    // The count is 6 with or without a refusal: 2 of the other label and 4 of the node. The modify
    // returns 0 in each run too.
    EXPECT_EQ(card::np_mask_shares(RPF_ID + 1), 6u);
    EXPECT_THAT(masks(), ElementsAre(0b0101, 0b0101));

    EXPECT_EQ(remove_leg(leg), 0u);
    EXPECT_EQ(hal::remove(node), 0u);
    // Back to the other label's 2. A registration counted twice would leave a remainder here, and
    // a withdrawal of something never counted a shortfall.
    EXPECT_EQ(card::np_mask_shares(RPF_ID + 1), 2u);
    EXPECT_THAT(masks(), ElementsAre(0b0001, 0b0001));
    expect_clean_teardown();
  }
}

}  // namespace
