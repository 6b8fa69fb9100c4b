// Replication nodes: output lists, roles, the inter-rack copy, and the label leaf over them.

#include "multicast_test.h"

namespace {

using NodeTest = MulticastTest;

/// The NP and the flags of each logged request.
std::vector<std::pair<u64, u64>> requests(std::string_view name) {
  std::vector<std::pair<u64, u64>> found;
  for (const call& one : calls::logged(name)) found.emplace_back(one.args[1], one.args[2]);
  return found;
}

TEST_F(NodeTest, EachNpListsItsPrimaryLegsAndThenItsBackups) {
  const auto node = add_node(midpoint_node(LABEL));
  // The four legs cover the ways to be on an NP: primary and backup on different NPs, primary
  // only, both on NP 1, and backup only. The third is copied once and counts as a primary.
  const auto both = add_leg(leg_via(node, ifh::PORT_2, 16001, ifh::PORT_1));
  const auto plain = add_leg(node, ifh::PORT_1, 16002);
  const auto same_np = add_leg(leg_via(node, ifh::VLAN, 16003, ifh::PORT_1));
  const auto backup_only = add_leg(leg_via(node, 0, 16004, ifh::PORT_3));
  hal::add(p2mp_label_leaf(LABEL, EOS, node));

  calls::record();
  ASSERT_EQ(hal::modify(node), 0u);
  using testing::Pair;
  // Five copies make five requests, three for NP 1 and one each for NPs 2 and 3. The last request
  // for an NP carries flag 4. The old lists had the same lengths, so their deletion looks the
  // same.
  const auto batches = ElementsAre(Pair(1, 0), Pair(1, 0), Pair(1, 4), Pair(2, 4), Pair(3, 4));
  EXPECT_THAT(requests("lpbck_add"), batches);
  EXPECT_THAT(requests("lpbck_del"), batches);

  // This was NP 1's and NP 2's fifth list, and the first had table id 0. NP 3 had no copies before
  // its fourth, and an NP that neither has nor had copies keeps its generation.
  EXPECT_THAT(copy(1, 0, 0), IsCopyFor(plain));
  EXPECT_THAT(copy(1, 0, 1), IsCopyFor(same_np));
  EXPECT_THAT(copy(1, 0, 2), IsCopyFor(both));
  EXPECT_THAT(copy(2, 0, 0), IsCopyFor(both));
  EXPECT_THAT(copy(3, 1, 0), IsCopyFor(backup_only));
  EXPECT_EQ(copies(), 5u);
  // The backup group contains the NPs of the primaries as well, and adds NP 3. Bit 0 is set in
  // both although NP 0 has no leg.
  EXPECT_THAT(masks(), ElementsAre(0b0111, 0b1111));

  const u32 primaries[] = {0, 2, 1, 0};
  const u32 all[] = {0, 3, 1, 1};
  // An NP starts at 1 and switches with each new list. NP 1 went 0, 1, 0, 1, 0 through four binds
  // and the modify; NP 3 got its first list from the last bind, so it went 0, 1. NP 0 stays at 1.
  const u8 table_ids[] = {1, 0, 0, 1};
  for (const u32 np : config().running_nps) {
    EXPECT_THAT(leaf_entry(np), ImageIs({{0, u16{0x0106}},
                                         {12, node.ctx().repnode_id},
                                         {16, primaries[np]},
                                         {20, all[np]},
                                         {24, table_ids[np]},
                                         {28, card::fgid_of(0x04)},
                                         {32, MGID},
                                         {40, card::fgid_of(0x20)},
                                         {44, BACKUP_MGID},
                                         {56, LABEL},
                                         {60, u8{1}}}));
  }

  // The table ids have to survive the restart: NP 1 goes on from 0 to 1, and does not overwrite
  // the list that is in use.
  restart();
  EXPECT_EQ(remove_leg(plain), 0u);
  EXPECT_THAT(copy(1, 1, 0), IsCopyFor(same_np));
  EXPECT_THAT(leaf_entry(1), ImageHas({{16, 1u}, {20, 2u}, {24, u8{1}}}));
  expect_clean_teardown();
}

TEST_F(NodeTest, AMovedLegsOldListStaysWholeUntilTheLeafHasLeftIt) {
  const auto node = add_node(midpoint_node(LABEL));
  const auto leg = add_leg(node, ifh::PORT_1, 16001);
  hal::add(p2mp_label_leaf(LABEL, EOS, node));
  const auto moved = leg_via(node, ifh::PORT_3, 16001);

  calls::record();
  ASSERT_EQ(hal::modify(leg, moved), 0u);
  std::vector<std::string> order = calls::logged_names("vyn_prm_srh_");
  // Drops repeated neighbours, since a call is made for several NPs in a row; what is left is the
  // order of the steps.
  order.erase(std::unique(order.begin(), order.end()), order.end());
  // The new copies are written before the leaf points at them, and the old ones deleted after it
  // has moved on. In any other order the leaf would for a time count copies that are not there.
  EXPECT_THAT(order, ElementsAre(HasSubstr("nr_ldi_add"), HasSubstr("lpbck_add"),
                                 HasSubstr("label_ufib"), HasSubstr("lpbck_del")));
  EXPECT_THAT(copy(3, 0, 0), IsCopyFor(leg));
  EXPECT_EQ(copies(), 1u);
  // NP 3 has taken the place of NP 1 in both groups.
  EXPECT_THAT(masks(), ElementsAre(0b1001, 0b1001));

  // A backwalk has no cleanup; the next action makes up for it.
  ASSERT_EQ(hal::refresh(node, nullptr), 0u);
  EXPECT_THAT(copy(3, 0, 0), IsCopyFor(leg));
  // Both lists of NP 3 are now on the card, the old one under table id 0 and the one in use under
  // 1.
  EXPECT_THAT(copy(3, 1, 0), IsCopyFor(leg));
  EXPECT_EQ(hal::modify(node, FIB_HAL_ACTION_FRR), 0u);
  EXPECT_THAT(copy(3, 0, 0), IsEmpty());
  EXPECT_EQ(copies(), 1u);
  expect_clean_teardown();
}

TEST_F(NodeTest, TheInterRackCopyComesFirstAndCountsOnceInEitherRole) {
  // The interface is on NP 1, the NP of the leg, so both copies are in the same list. The groups
  // are set before the node is created, which reads them.
  fabric().irl_ifh = ifh::PORT_1;
  fabric().remote_bkup_slots = 0x30;
  const auto node = add_node(midpoint_node(LABEL));
  const auto leg = add_leg(node, ifh::PORT_1, 16001);
  const auto leaf = hal::add(p2mp_label_leaf(LABEL, EOS, node));

  const auto is_irl_copy = [](u32 primary, u32 backup) {
    return ImageIs({{0, u8{1}},
                    {12, card::fgid_of(primary)},
                    {16, card::fgid_of(backup)},
                    {20, card::np_stats_base(1)}});
  };
  EXPECT_THAT(current_copy(node, 1, 0), is_irl_copy(0, 0x30));
  EXPECT_THAT(current_copy(node, 1, 1), IsCopyFor(leg));
  EXPECT_THAT(requests("lpbck_add").back(), testing::Pair(1, 0));
  // The copy has only backup slots so far but already counts as a primary. When it gets primary
  // slots below, the counts stay at 2.
  EXPECT_THAT(leaf_entry(1), ImageHas({{16, 2u}, {20, 2u}}));

  fabric().remote_prim_slots = 0x08;
  ASSERT_EQ(hal::modify(node), 0u);
  EXPECT_THAT(current_copy(node, 1, 0), is_irl_copy(0x08, 0x30));
  EXPECT_THAT(requests("lpbck_add").back(), testing::Pair(1, 4));
  EXPECT_THAT(leaf_entry(1), ImageHas({{16, 2u}, {20, 2u}}));

  const std::string shown = hal::show(leaf).text;
  EXPECT_THAT(shown, HasSubstr("irl_local/irl_primary 1/1 irl_ifh/cid 0x4000180/1 "
                               "fgid: primary/backup 0x8/0x30 "));
  // The inter-rack copy has taken index 0, so the first leg shows index 1.
  EXPECT_THAT(shown, HasSubstr("Primary Head: olist index: 1 nrldi_ptr"));

  // The L2 side makes the copy of its own labels.
  node.attrs().l2vpn_mol = 1;
  ASSERT_EQ(hal::modify(node), 0u);
  // Without the inter-rack copy the leg moves up to index 0.
  EXPECT_THAT(current_copy(node, 1, 0), IsCopyFor(leg));
  EXPECT_EQ(copies(), 1u);

  config().interfaces[ifh::PORT_1].ready = false;
  EXPECT_EQ(hal::modify(node), u32{EAGAIN});
  // Made ready again before the teardown, which works on the same interface.
  config().interfaces[ifh::PORT_1].ready = true;
  expect_clean_teardown();
}

TEST_F(NodeTest, ACopyThatFailsIsReportedOnceTheWholeUpdateIsDone) {
  fabric().irl_ifh = ifh::PORT_0;
  fabric().remote_prim_slots = 0x08;
  const auto node = add_node(midpoint_node(LABEL));
  add_leg(node, ifh::PORT_1, 16001);
  const auto last = add_leg(node, ifh::PORT_2, 16002);

  // The inter-rack copy on NP 0 asks for two fabric groups and then makes the first add; the
  // second add is that of the leg on NP 1. So each row spoils a single copy, and NP 2 always comes
  // after it.
  const std::pair<const char*, u32> failures[] = {{"vyn_fab_get_fgid", 1},
                                                  {"vyn_fab_get_fgid", 2},
                                                  {"vyn_prm_srh_p2mp_mpls_lpbck_add", 1},
                                                  {"vyn_prm_srh_p2mp_mpls_lpbck_add", 2}};
  for (const auto& [name, n] : failures) {
    calls::fail_nth(name, n);
    // The update goes on past the failure and returns it at the end, after the cleanup.
    EXPECT_EQ(hal::modify(node), INJECTED_FAILURE) << name << n;
    EXPECT_TRUE(hal::last_update().cleaned_up);
    EXPECT_THAT(current_copy(node, 2, 0), IsCopyFor(last));
    // The NP whose one copy was refused keeps its old list.
    EXPECT_EQ(copies(), 3u);

    EXPECT_EQ(hal::modify(node), 0u);
    EXPECT_EQ(copies(), 3u);
  }
  expect_clean_teardown();
}

TEST_F(NodeTest, ALeafWhoseFabricGroupsCannotBeNamedKeepsItsEntry) {
  const auto node = add_node(midpoint_node(LABEL));
  add_leg(node, ifh::PORT_1, 16001);
  const auto leaf = hal::add(p2mp_label_leaf(LABEL, EOS, node));
  const image working = leaf_entry(1);

  // The leaf names a primary and a backup group. If either is refused, no part of the entry may
  // change, so the whole image is compared.
  for (const u32 n : {1, 2}) {
    calls::fail_nth("vyn_fab_get_fgid", n);
    EXPECT_EQ(hal::modify(leaf), INJECTED_FAILURE);
    EXPECT_EQ(leaf_entry(1), working);
  }
  expect_clean_teardown();
}

TEST_F(NodeTest, ACapableLibraryGetsCountsAndMasksButNoEntries) {
  // Replaces the card that SetUp started.
  start_multicast_card({.replib_capable = true});
  const auto node = add_node(midpoint_node(LABEL));
  add_leg(node, ifh::PORT_1, 16001);
  const auto leg = add_leg(leg_via(node, ifh::PORT_1, 16002, ifh::PORT_2));
  const auto leaf = hal::add(p2mp_label_leaf(LABEL, EOS, node));

  EXPECT_THAT(masks(), ElementsAre(0b0011, 0b0111));
  // The counts and the table id advance as they do when copies are written: NP 1 has had two lists
  // and is at 1.
  EXPECT_THAT(leaf_entry(1), ImageHas({{16, 2u}, {20, 2u}, {24, u8{1}}}));
  EXPECT_THAT(leaf_entry(2), ImageHas({{16, 0u}, {20, 1u}}));
  // The show takes the index from the leg's context, so a value put there by hand has to appear in
  // the text.
  leg.ctx().bkup_olist_idx = 77;
  EXPECT_THAT(hal::show(leaf).text, HasSubstr("Backup Head: olist index: 77 "));

  EXPECT_EQ(hal::remove(leg), 0u);
  // NP 2 was there only for the backup of the removed leg, so it leaves the backup group.
  EXPECT_THAT(masks(), ElementsAre(0b0011, 0b0011));
  expect_clean_teardown();
  EXPECT_THAT(calls::logged("lpbck_add"), IsEmpty());
  EXPECT_THAT(calls::logged("lpbck_del"), IsEmpty());
}

TEST_F(NodeTest, AnOverlayHasAnEntryThatNamesItsInterfaceAndTable) {
  auto plan = with_lspvif(tail_node(LABEL));
  plan.attrs.rpf_id = 0x33;
  // Only the low 24 bits reach the entry, so 0x7F123456 is expected as 0x123456.
  plan.attrs.encap_id = 0x7F123456;
  plan.attrs.decap_flag = 1;
  plan.attrs.mldp_egr_drop = 1;
  const auto node = add_node(plan);
  hal::add(p2mp_label_leaf(LABEL, EOS, node));

  const u32 index = node.ctx().ldi_tbl_idx;
  for (const u32 np : config().running_nps) {
    EXPECT_THAT(card::entry(table::nr_ldi, index, np),
                ImageIs({{1, u8{0x08}},
                         {3, u8{0x01}},
                         {4, u8{0xFF}},
                         {36, ifh::LSPVIF},
                         {40, 0x33u},
                         {44, config().interfaces[ifh::LSPVIF].ingress_uidb},
                         {46, u16{0x0412}},
                         {48, u16{0x0412}},
                         {52, 0x123456u}}));
  }
  // The leaf leads to the node's entry by its index and repeats the table.
  EXPECT_THAT(
      leaf_entry(0),
      ImageHas({{0, 0x02809105u}, {4, u16{0x0200}}, {6, u16{1}}, {8, index}, {76, u16{0x0412}}}));

  // A table id that cannot be decoded does not fall back on the second one.
  plan = with_lspvif(tail_node(LABEL), 0, table_id::UNKNOWN);
  plan.attrs.tbl_id_alt = table_id::IPV4_BLUE;
  plan.attrs.mldp_tunnel = 1;
  ASSERT_EQ(hal::modify(node, plan), 0u);
  EXPECT_THAT(card::entry(table::nr_ldi, index),
              ImageIs({{1, u8{0x08}}, {4, u8{0xFF}}, {46, u16{0xFFFF}}, {48, u16{0xFFFF}}}));

  EXPECT_EQ(hal::modify(node, with_lspvif(tail_node(LABEL), ifh::UNKNOWN)), u32{EAGAIN});
  expect_clean_teardown();
}

TEST_F(NodeTest, RoleAndFormDecideTheNodesEntryAndTheLeafsFlags) {
  // Takes the plan by value, so each row changes a copy of its own.
  const auto with = [](mol_plan plan, auto change) {
    change(plan.attrs);
    return plan;
  };
  const auto mldp = [](hal_mol& mol) { mol.mldp_tunnel = 1; };
  const auto l2vpn = [](hal_mol& mol) { mol.l2vpn_mol = mol.l2vpn_disposition = 1; };
  const auto also_tail = [](hal_mol& mol) { mol.is_p2mp_tail = 1; };
  // Roles 0 to 3 are head, tail, midpoint and bud. A tail gets an entry only under commonization,
  // and not for L2VPN; a head gets one for mLDP, where a midpoint does not. With an entry the
  // flags of a head or tail gain 0x808000, as in 0x001104 to 0x809104, while those of a midpoint
  // stay at 0x000104.
  const struct {
    mol_plan plan;
    u32 commonization;
    u32 role;
    bool has_entry;
    u32 leaf_flags;
  } cases[] = {
      {head_node(LABEL), 1, 0, false, 0x002104},
      {with(head_node(LABEL), mldp), 0, 0, true, 0x80A104},
      {tail_node(LABEL), 0, 1, false, 0x001104},
      {tail_node(LABEL), 1, 1, true, 0x809104},
      {with(tail_node(LABEL), l2vpn), 1, 1, false, 0x001000},
      {with(midpoint_node(LABEL), mldp), 0, 2, false, 0x000104},
      {with_lspvif(midpoint_node(LABEL)), 0, 2, true, 0x000104},
      {with(bud_node(LABEL), also_tail), 0, 3, false, 0x001104},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(&one - cases);
    // Has to be set before the node is added, since it decides whether the node gets an entry.
    config().p2mp_commonization = one.commonization;
    const auto node = add_node(one.plan);
    hal::add(p2mp_label_leaf(LABEL, EOS, node));
    EXPECT_EQ(node.ctx().p2mp_role, one.role);
    EXPECT_EQ(node.ctx().ldi_tbl_idx != 0, one.has_entry);
    EXPECT_THAT(leaf_entry(0), ImageHas({{0, one.leaf_flags}}));
    expect_clean_teardown();
  }
}

TEST_F(NodeTest, AHeadsStatisticsAreFreedWhateverItsLastRole) {
  auto plan = head_node(LABEL);
  plan.attrs.head_req_flag = 1;
  const auto node = add_node(plan);
  EXPECT_EQ(hal::last_update().req_flags, 0x60000u);
  hal::add(p2mp_label_leaf(LABEL, EOS, node));
  ASSERT_TRUE(card::is_counter(node.ctx().np_stats_ptr[2]));
  EXPECT_THAT(leaf_entry(2), ImageHas({{78, node.ctx().np_stats_ptr[2]}}));

  // The node is a midpoint when it is deleted, and the counters it got as a head still have to be
  // given back. A delete that went by the current role would leave them behind.
  ASSERT_EQ(hal::modify(node, midpoint_node(LABEL)), 0u);
  EXPECT_EQ(hal::last_update().req_flags, 0x40000u);
  expect_clean_teardown();
}

TEST_F(NodeTest, TheLeafsShowPrintsTheNodeAndEachLegWithItsEntry) {
  const auto node = add_node(head_node(LABEL));
  add_leg(node, ifh::PORT_1, 16001);
  // The backup copy on NP 1 follows the primary one of the first leg, hence index 1. Each mask has
  // the bit of one NP: 0x4 for NP 2 and 0x2 for NP 1.
  const auto leg = add_leg(leg_via(node, ifh::PORT_2, MPLS_LABEL_IMPLICIT_NULL, ifh::PORT_1));
  const show_result shown = hal::show(hal::add(p2mp_label_leaf(LABEL, EOS, node)));

  EXPECT_EQ(shown.status, 0u);
  EXPECT_THAT(shown.text, HasSubstr("\nLeaf H/W Result on NP:3\n"));
  EXPECT_THAT(shown.text,
              HasSubstr("\nMOL:\nnp_prim_mgid_mask:          0x7          np_bkup_mgid_mask 0x7\n"
                        "tunnel_ifh:                 0x5e0          decap_flag: 0\n"
                        "primary mgid:               0x210          backup mgid: 0x211\n"));
  char member[512];
  // Built at run time because the index and the counter differ from run to run. The buffer has to
  // hold all of it: a shortened text would still match, but check less.
  std::snprintf(member, sizeof member,
                "\nOLIST (MPI): Backup Head: olist index: 1 nrldi_ptr:0x%08x\n"
                "Primary Path: label:         3 out_ifh:0x040001c0 np_prim_mask : 0x00000004\n"
                "Backup Path: label:         0 out_ifh:0x04000180 np_backup_mask: 0x00000002\n"
                "Stats_ptr :0x%08x flags :0x0000002e imp_null_mpi: 0x1\n"
                "\nOLIST H/W Result on NP:1\n  0000: 00 01 00 00",
                leg.ctx().nrldi_idx, leg.ctx().stats_ptr[1]);
  EXPECT_THAT(shown.text, HasSubstr(member));
}

TEST_F(NodeTest, TheFirstCreateRetriesTheFabricRegistration) {
  const auto node = hal::declare(midpoint_node(LABEL));
  calls::fail_always("vyn_register_fabric_mcast");
  EXPECT_EQ(hal::create(node), INJECTED_FAILURE);
  EXPECT_EQ(calls::logged("vyn_register_fabric_mcast").size(), 30u);
  // There is a pause after each of the 30 attempts, the last one included.
  EXPECT_EQ(calls::logged("sleep"), std::vector(30, call{"sleep", {5}, ""}));
  calls::stop_failing();

  calls::fail_next("vyn_mol_npmask_lib_init");
  // The registration now succeeds and the create gets as far as the NP mask library, whose failure
  // is returned.
  EXPECT_EQ(hal::create(node), INJECTED_FAILURE);
  EXPECT_THAT(card::operator_messages(),
              ElementsAre("ERROR_INIT: Fabric MGID programming lib init failed for P2MP\n",
                          HasSubstr("ERR_STR_INIT: NP Mask lib init failed")));

  calls::record();
  EXPECT_EQ(hal::create(node), 0u);
  add_node(midpoint_node(LABEL + 1));
  // The registration made by the failed create is kept and not repeated. The library, which did
  // not come up then, is started once for both nodes.
  EXPECT_THAT(calls::logged("vyn_register_fabric_mcast"), IsEmpty());
  EXPECT_EQ(calls::logged("vyn_mol_npmask_lib_init").size(), 1u);
}

TEST_F(NodeTest, ANodeThatFailedAnywhereCanBeDeletedWithoutATrace) {
  for_each_failure(
      [&] {
        const auto node = hal::declare(with_lspvif(head_node(LABEL)));
        const u32 rc = hal::create(node);
        // A modify after a successful create lets the failures reach its calls too, and the delete
        // then has to deal with a node that is half updated.
        return rc ? rc : hal::modify(node);
      },
      [&](u32, const std::string&) { expect_clean_teardown(); });

  const auto node = add_node(tail_node(LABEL));
  // The node has no entry to reuse for the interface that the modify adds, so it has to reserve
  // one and finds no room.
  config().table_size[table::nr_ldi] = config().pool_size[table::nr_ldi] = 0;
  EXPECT_EQ(hal::modify(node, with_lspvif(tail_node(LABEL))), u32{ENOMEM});
  EXPECT_THAT(card::operator_messages(), Contains(HasSubstr("Failed to reserve ldi h/w entries")));
}

}  // namespace
