// The legs of a replication node: their entries, and how they join and leave its member lists.

#include "builders/frr.h"
#include "builders/ldi.h"
#include "builders/te.h"
#include "card_audit.h"
#include "multicast_test.h"

namespace {

// Takes legs through create, bind, modify, unbind and delete on one replication node, and checks
// three places after each: the leg's own entry, the node's member lists, and the copies in the
// output list. The tests share node and hop, which start_with_node() replaces when a test needs
// another card. hal::add() alone creates a leg outside the lists; bind_leg() brings it in, and
// add_leg() returns one that is already there. A primary interface puts the leg in the primary
// list of its NP, a backup interface in the backup list of its own.
class LegTest : public MulticastTest {
 protected:
  void SetUp() override { start_with_node({}); }

  void start_with_node(const card_config& card) {
    start_multicast_card(card);
    node = add_node(midpoint_node(LABEL));
    hop = add_next_hop(ifh::PORT_1, FIB_HAL_PCODE_MPLS);
  }

  object<hal_li> label_over(object_ref next_hop, u32 out_label) {
    return hal::add(swap_label(LABEL, out_label, next_hop, FIB_HAL_LI_P2MP));
  }

  /// The members of NP 0 to 3, counting a backup as 10.
  std::vector<u32> members() const {
    // One number holds both lists of an NP as long as neither has ten members: {0, 1, 10, 0} is a
    // primary on NP 1 and a backup on NP 2.
    std::vector<u32> counts;
    for (u32 np = 0; np < 4; ++np) {
      const mol_np_info& info = node.ctx().np_info[np];
      counts.push_back(info.prim_list.count + 10 * info.bkup_list.count);
    }
    return counts;
  }

  mol_object node;
  next_hop hop;
};

TEST_F(LegTest, ABindWritesTheBucketsOnEveryNpWithThatNpsCounter) {
  const auto swap = label_over(hop, 16001);
  const auto pop = label_over(hop, MPLS_LABEL_IMPLICIT_NULL);
  const auto plain = hal::add(leg_of(node, swap, ifh::PORT_1));
  // Creating the leg only reserves its entry; nothing is written there before the bind.
  EXPECT_THAT(card::entry(table::nr_ldi, plain.ctx().nrldi_idx), IsEmpty());
  ASSERT_EQ(bind_leg(plain), 0u);
  // An implicit null label takes two adjacent entries, and the index is that of the first. They
  // carry labels 2 and 3, where an ordinary leg has one entry with its outgoing label.
  const u32 pair = add_leg(leg_of(node, pop, ifh::PORT_1)).ctx().nrldi_idx;

  for (const u32 np : config().running_nps) {
    // The LI has a separate counter for each NP, so the same index holds a different image on each
    // of them.
    const auto is_bucket = [&](u8 flags, u32 label, object<hal_li> li) {
      EXPECT_TRUE(card::is_counter(li.ctx().stats_ptr[np]));
      return ImageIs({{0, flags},
                      {4, u8{0xFF}},
                      {12, label},
                      {36, hop.tx.ctx().tx_adj},
                      {40, hop.rx.ctx().rx_adj},
                      {124, li.ctx().stats_ptr[np]},
                      {132, ifh::PORT_1}});
    };
    EXPECT_THAT(card::entry(table::nr_ldi, plain.ctx().nrldi_idx, np), is_bucket(2, 16001, swap));
    EXPECT_THAT(card::entry(table::nr_ldi, pair, np), is_bucket(2, 2, pop));
    EXPECT_THAT(card::entry(table::nr_ldi, vyn_prm_lptr_incr(pair, 1), np), is_bucket(0, 3, pop));
  }
  // The plain leg was bound first and has index 0, so this is the second copy. It names the first
  // entry of the pair, and its byte 1 is set.
  EXPECT_THAT(current_copy(node, 1, 1), ImageHas({{0, u16{0x0100}}, {4, pair}}));
  expect_clean_teardown();
}

TEST_F(LegTest, ALegOverATunnelGoesThroughItsTeEntry) {
  const auto tunnel = hal::add(te_tunnel(hop));
  const auto li = label_over(hal::add(next_hop_view(tunnel)), 16001);
  const auto leg = add_leg(leg_of(node, li, ifh::PORT_1));

  const image bucket = card::entry(table::nr_ldi, leg.ctx().nrldi_idx);
  // Where a leg over a plain next hop has the transmit adjacency, this one has the index of an
  // entry in the TE table.
  EXPECT_TRUE(card::is_reserved(table::te_nh, field_of<u32>(bucket, 36)));
  EXPECT_TRUE(field_of<u8>(bucket, 40) & 0x02);
  expect_clean_teardown();
}

TEST_F(LegTest, AProtectedLegGoesThroughItsBackupsTeEntry) {
  const auto bypass = hal::add(te_tunnel(add_next_hop(ifh::PORT_2, FIB_HAL_PCODE_MPLS)));
  const mpls_frr_pair frr = add_mpls_frr(hop, bypass);
  auto plan = protected_by(swap_label(LABEL, 16001, hop, FIB_HAL_LI_P2MP), frr.backup);
  plan.attrs.bkup_label = 17001;
  plan.attrs.bkup_lbl_valid = 1;
  const auto li = hal::add(plan);
  const auto leg = add_leg(leg_of(node, li, ifh::PORT_1, ifh::PORT_2));

  const auto bucket = [&] { return card::entry(table::nr_ldi, leg.ctx().nrldi_idx); };
  // The entry carries both labels and points at the TE entry of the backup, not at the adjacency
  // of the hop.
  EXPECT_THAT(bucket(), ImageHas({{0, u16{0x0282}},
                                  {12, 16001u},
                                  {28, 17001u},
                                  {36, frr.backup.ctx().dummy_te_nh_idx},
                                  {40, u8{0x05}}}));
  EXPECT_EQ(field_of<u8>(bucket(), 40) & 0x05, 0x05);
  EXPECT_EQ(leg.ctx().mpi_bkup_ol, 17001u);

  // Only the LI changes, so the modify has to read it again. With this sub type the leg is treated
  // as unprotected: the backup label is cleared and the entry goes back to the hop's own
  // adjacency.
  li.attrs().sub_type = FIB_HAL_LI_TE_MIDPOINT;
  ASSERT_EQ(hal::modify(leg), 0u);
  EXPECT_THAT(bucket(), ImageHas({{0, u16{0x0002}}, {28, 0u}, {36, hop.tx.ctx().tx_adj}}));
  expect_clean_teardown();
}

TEST_F(LegTest, AnRldiLegPointsAtTheUnicastBlock) {
  const auto li = label_over(hop, 16001);
  const auto other = add_next_hop(ifh::PORT_2, FIB_HAL_PCODE_MPLS);
  const auto ldi = hal::add(ldi_over({hop, other}, FIB_HAL_PCODE_MPLS));
  auto plan = lfa_leg_of(node, li, ldi, ifh::PORT_1, ifh::PORT_2);
  plan.attrs.imp_null_mpi = 1;
  const u32 index = add_leg(plan).ctx().rldi_idx;

  // The LDI is captured by reference and its index read at each call, so the second use compares
  // with the block that the LDI has by then.
  const auto points_at_block = [&](u8 buckets) {
    return ImageIs({{0, u16{0x0A60}}, {4, ldi.ctx().ldi_tbl_idx}, {8, buckets}, {32, 16001u}});
  };
  EXPECT_THAT(card::entry(table::r_ldi, index), points_at_block(2));
  for (const u32 np : {1, 2}) {
    // The copy for this kind of leg has its index at byte 8 instead of 4 and carries the counter
    // itself. NP 1 has it as a primary and NP 2 as a backup, with the same content.
    EXPECT_THAT(current_copy(node, np, 0), ImageIs({{0, u8{0x02}},
                                                    {8, index},
                                                    {24, li.ctx().stats_ptr[np]},
                                                    {28, vyn_fib_vc_label_to_raw_hash(LABEL)}}));
  }

  // The leg follows the LDI to a new block.
  ASSERT_EQ(hal::modify(ldi, ldi_over({hop, other, hop}, FIB_HAL_PCODE_MPLS)), 0u);
  EXPECT_THAT(card::entry(table::r_ldi, index), points_at_block(3));

  const auto unprogrammed = hal::declare(ldi_over({hop}, FIB_HAL_PCODE_MPLS));
  // The LDI is only declared at this point, and a leg cannot be bound over it until it has been
  // created.
  EXPECT_EQ(bind_leg(hal::add(lfa_leg_of(node, li, unprogrammed, ifh::PORT_1))), u32{EINVAL});
  EXPECT_EQ(hal::create(unprogrammed), 0u);
  expect_clean_teardown();
}

TEST_F(LegTest, InLeafModeAnRldiLegPointsAtTheUnicastLabel) {
  card_config card;
  card.np_words.pholdr_leaf_mode = 1;
  // SetUp has already started a card in the other mode, so this starts a new one and replaces node
  // and hop. Objects made before this line would belong to the old card.
  start_with_node(card);
  const auto li = label_over(hop, 16001);
  const auto ldi = hal::add(ldi_over({hop, hop}, FIB_HAL_PCODE_MPLS));
  const auto leaf = hal::add(label_leaf(17001, EOS, ldi));

  const auto leg = add_leg(lfa_leg_of(node, li, leaf, ifh::PORT_1));
  // Without this check, an index of 0 on both sides would let the comparison below pass.
  ASSERT_NE(leaf.ctx().rdt_hw_idx, 0u);
  // The entry holds the index of the leaf and a bucket count of 1, although the LDI under the leaf
  // has two paths.
  EXPECT_THAT(card::entry(table::r_ldi, leg.ctx().rldi_idx),
              ImageIs({{0, u16{0x0862}}, {4, leaf.ctx().rdt_hw_idx}, {8, u8{1}}, {32, 16001u}}));

  const auto vpn = hal::add(vpn_label_leaf(17002, EOS, ldi));
  // A VPN label leaf is refused as a target.
  EXPECT_EQ(bind_leg(hal::add(lfa_leg_of(node, li, vpn, ifh::PORT_1))), 0x4B508600u);
  expect_clean_teardown();
}

TEST_F(LegTest, RequestsThatDoNotFitChangeNothing) {
  const auto li = label_over(hop, 16001);
  const auto plan = leg_of(node, li, ifh::PORT_1);
  const auto leg = hal::add(plan);
  // A leg that was never bound cannot be modified, while unbinding it is accepted and does
  // nothing.
  EXPECT_EQ(hal::modify(leg), 0x4B509C00u);
  EXPECT_EQ(unbind_leg(leg), 0u);
  EXPECT_EQ(bind_leg(hal::add(leg_of(node, li, 0))), u32{EINVAL});

  ASSERT_EQ(bind_leg(leg), 0u);
  // A second bind succeeds without adding the leg again; the member count below is still 1.
  EXPECT_EQ(bind_leg(leg), 0u);
  EXPECT_EQ(hal::modify(leg, leg_of(node, li, 0)), 0x4B509E00u);
  // A backup interface that the card does not know gives EAGAIN, while a request without any
  // primary or backup interface is refused outright.
  EXPECT_EQ(hal::modify(leg, leg_of(node, li, ifh::PORT_2, ifh::UNKNOWN)), u32{EAGAIN});
  EXPECT_EQ(hal::modify(leg, mpi_plan(plan).with(FIB_HAL_OBJECT_LI, {})), 0x4B509800u);
  EXPECT_EQ(hal::modify(leg, mpi_plan(plan).with(FIB_HAL_OBJECT_PI_NH, {})), 0x4B509A00u);
  // Nothing was written, so the node need not follow.
  EXPECT_EQ(hal::last_update().req_flags, 0u);
  // After four refused requests the leg is still where its first bind put it, as a primary on NP
  // 1.
  EXPECT_THAT(members(), ElementsAre(0, 1, 0, 0));

  ASSERT_EQ(unbind_leg(leg), 0u);
  // The modify is accepted after the unbind but does not bring the leg back: the counts below are
  // all 0.
  EXPECT_EQ(hal::modify(leg, plan), 0u);
  // No single NP holds a bundle.
  add_leg(leg_of(node, li, ifh::BUNDLE));
  EXPECT_THAT(members(), ElementsAre(0, 0, 0, 0));
  expect_clean_teardown();
}

TEST_F(LegTest, ALegThatReservedNothingWritesAndFreesNothing) {
  const auto pop = label_over(hop, MPLS_LABEL_IMPLICIT_NULL);
  const auto without_node = hal::add(leg_of({}, pop, ifh::PORT_1));
  // The node is attached only after the create, which therefore had no node and reserved no entry.
  // The bind then finds a node but nothing to write to.
  hal::attach(without_node, FIB_HAL_OBJECT_MOL, node);
  const auto without_room = hal::declare(leg_of(node, pop, ifh::PORT_1));
  config().table_size[table::nr_ldi] = config().pool_size[table::nr_ldi] = 0;
  EXPECT_EQ(hal::create(without_room), PRM_NO_SUFFICIENT_BLOCK);
  EXPECT_THAT(card::operator_messages(), Contains(HasSubstr("Failed to reserve ldi h/w entries")));

  calls::record();
  for (const auto leg : {without_node, without_room}) {
    EXPECT_EQ(bind_leg(leg), u32{EINVAL});
    EXPECT_EQ(hal::remove(leg), 0u);
  }
  // Neither the bind nor the remove may touch the table, because an index that was never reserved
  // could belong to another leg.
  EXPECT_THAT(calls::logged("nr_ldi"), IsEmpty());
}

TEST_F(LegTest, DeletingABoundLegTakesItOutOfTheLists) {
  const auto li = label_over(hop, 16001);
  const auto staying = add_leg(leg_of(node, li, ifh::PORT_1));
  // This hook takes the related node away from the delete, which still has to get the leg out of
  // both lists.
  const tampering no_node{.related = [](u32, u32, void*& buffer) { buffer = nullptr; }};

  for (const tampering& tamper : {no_node, tampering{}}) {
    EXPECT_EQ(hal::remove(add_leg(leg_of(node, li, ifh::PORT_1, ifh::PORT_2)), tamper), 0u);
    // With the second leg in place the counts would be {0, 2, 10, 0}; only the staying one is
    // left.
    EXPECT_THAT(members(), ElementsAre(0, 1, 0, 0));
  }
  EXPECT_THAT(current_copy(node, 1, 0), IsCopyFor(staying));
  EXPECT_EQ(copies(), 1u);
  expect_clean_teardown();
}

TEST_F(LegTest, AStepThatFailsLeavesTheLegWhereItWasAndItsRetryMovesItOnce) {
  const auto li = label_over(hop, 16001);
  const auto first = leg_of(node, li, ifh::PORT_1, ifh::PORT_2);
  const auto second = leg_of(node, li, ifh::PORT_2, ifh::PORT_3);
  const auto leg = hal::add(first);
  const auto bind = [&] { return send_leg_action(leg, FIB_HAL_ACTION_BIND); };
  const auto unbind = [&] { return send_leg_action(leg, FIB_HAL_ACTION_UNBIND); };

  // Runs the step once for each call that can fail, and undoes it after each such round so that
  // the next starts from the same lists. The last round, in which nothing fails, is not undone, so
  // the leg stays moved. The three checks at the end therefore have to run in this order: bind,
  // move, unbind.
  const auto check = [&](std::function<u32()> step, std::function<u32()> undo,
                         const std::vector<u32>& after) {
    const std::vector<u32> before = members();
    for_each_failure(step, [&](u32 rc, const std::string& failed) {
      if (failed == "list_enqueue_default") {
        EXPECT_EQ(rc, 0xCB508000u);
      }
      if (rc) {
        EXPECT_EQ(members(), before);
        // The retry has to complete the move without entering the leg twice, which the counts
        // below would show.
        EXPECT_EQ(step(), 0u);
      }
      // A dequeue that fails is only traced, and made up for by the leg's next move.
      if (failed != "list_remove_default") {
        EXPECT_EQ(members(), after);
      }
      if (!failed.empty()) {
        EXPECT_EQ(undo(), 0u);
        EXPECT_EQ(members(), before);
      }
    });
  };
  check(bind, unbind, {0, 1, 10, 0});
  // The primary moves from NP 1 to NP 2 and the backup from NP 2 to NP 3, so on NP 2 the leg
  // changes lists.
  check([&] { return hal::modify(leg, second); }, [&] { return hal::modify(leg, first); },
        {0, 0, 1, 10});
  check(unbind, bind, {0, 0, 0, 0});
}

TEST_F(LegTest, AListsOwnHooksTakeThePlaceOfTheDefaults) {
  // The leg's interface is on NP 1, so this is the list that it joins.
  plat_list& list = node.ctx().np_info[1].prim_list;
  const auto leg = hal::add(leg_of(node, label_over(hop, 16001), ifh::PORT_1));
  // A result of 0 from the hook means that the leg was not taken in, and the bind fails as it does
  // when the default enqueue fails.
  list.enqueue_hook = [](plat_list*, plat_list_node*, void*) { return 0u; };
  EXPECT_EQ(bind_leg(leg), 0xCB508000u);

  list.enqueue_hook = nullptr;
  list.remove_hook = [](plat_list* from, plat_list_node* link, void* element) {
    calls::note("remove_hook");
    // The hook replaces the default, so it has to unlink the leg itself. With a single note in the
    // log, the bind did not call it.
    return list_remove_default(from, link, element);
  };
  EXPECT_EQ(bind_leg(leg), 0u);
  EXPECT_EQ(unbind_leg(leg), 0u);
  EXPECT_EQ(calls::logged("remove_hook").size(), 1u);
}

TEST_F(LegTest, ALabelCountsOnlyTheCopiesThatAreWritten) {
  hal::add(p2mp_label_leaf(LABEL, EOS, node));
  const auto leg = add_leg(leg_via(node, ifh::PORT_1, 16001));
  const auto moved = leg_via(node, ifh::PORT_2, 16001);
  // Takes the leaf's entry from every running NP, so that two such lists can be compared for any
  // change at all.
  const auto labels = [] {
    std::vector<image> all;
    for (const u32 np : config().running_nps) all.push_back(leaf_entry(np));
    return all;
  };

  // A refused copy is left out, and the retry writes it.
  calls::fail_nth("vyn_prm_srh_p2mp_mpls_lpbck_add", 1);
  // The leg itself has moved, so the modify returns 0. The refused copy belongs to the update of
  // the node that follows, and shows up in walk_status.
  EXPECT_EQ(hal::modify(leg, moved), 0u);
  EXPECT_EQ(hal::last_update().walk_status, INJECTED_FAILURE);
  calls::stop_failing();
  EXPECT_THAT(leaf_entry(2), ImageHas({{16, 0u}, {20, 0u}}));
  EXPECT_THAT(audit_card(), IsEmpty());
  EXPECT_EQ(hal::modify(leg, moved), 0u);
  EXPECT_EQ(hal::last_update().walk_status, 0u);
  EXPECT_THAT(current_copy(node, 2, 0), IsCopyFor(leg));
  EXPECT_THAT(leaf_entry(2), ImageHas({{16, 1u}, {20, 1u}}));
  EXPECT_THAT(audit_card(), IsEmpty());

  // In a full table the copies of a new leg are refused, and no label changes.
  const auto before = labels();
  // No further copy fits, but the new leg has already joined the node's list. That is why updating
  // the node alone, once there is room, writes its copy at index 1.
  config().table_size[table::p2mp_mpls_lpbck] = 0;
  const auto second = hal::add(leg_via(node, ifh::PORT_2, 16002));
  EXPECT_EQ(bind_leg(second), PRM_NO_SUFFICIENT_BLOCK);
  EXPECT_EQ(labels(), before);
  EXPECT_THAT(audit_card(), IsEmpty());
  config().table_size[table::p2mp_mpls_lpbck] = 8;
  EXPECT_EQ(hal::modify(node), 0u);
  EXPECT_THAT(current_copy(node, 2, 1), IsCopyFor(second));
  EXPECT_THAT(leaf_entry(2), ImageHas({{16, 2u}, {20, 2u}}));

  // The copies that were written close up behind one that was refused.
  calls::fail_nth("vyn_prm_srh_p2mp_mpls_lpbck_add", 1);
  EXPECT_EQ(hal::modify(node), INJECTED_FAILURE);
  // The first leg's copy was refused, so the second leg moves from index 1 to 0 and the label
  // counts one copy. A gap at 0 would make that count cover an empty index.
  EXPECT_THAT(current_copy(node, 2, 0), IsCopyFor(second));
  EXPECT_THAT(leaf_entry(2), ImageHas({{16, 1u}, {20, 1u}}));
  EXPECT_THAT(audit_card(), IsEmpty());
  expect_clean_teardown();
}

}  // namespace
