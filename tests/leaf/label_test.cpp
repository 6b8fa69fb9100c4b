// The images and the life of labels, on NPs that give each EOS value an entry of its own.

#include "builders/te.h"
#include "card_audit.h"
#include "fib_hal_kord_lsr.h"
#include "leaf_test.h"
#include "standin_fabric.h"
#include "standin_interfaces.h"
#include "standin_kord_hw.h"
#include "standin_uidb.h"

namespace {

// Tests what each kind of label leaf writes when the two EOS values have separate entries, and how
// leaves behave when they are modified, refused or removed. A case builds LDIs, stacks or label
// infos first, puts a leaf over them, and compares the entry byte by byte, on every running NP
// where it carries a counter. Failures are injected into named calls to see which status comes
// back and what is left behind. Two kinds of state outlast a single leaf: the count of
// deaggregating leaves, which governs the LSR feature, and the dummy leaves, which take an index
// in the IP leaf table in place of a label entry.
constexpr const char* LABEL_ADD = "vyn_prm_srh_label_ufib_add";
constexpr const char* LABEL_MOD = "vyn_prm_srh_label_ufib_mod";

class LabelTest : public LeafTest {
 protected:
  /// Expects the same fields on every running NP, and in each the NP's own counter.
  static void expect_counted_entry(u32 label, u8 eos, object<hal_li> li,
                                   const std::vector<image_field>& fields) {
    for (const u32 np : config().running_nps) {
      // The counter at 78 is added to a copy for each NP, so callers must leave that offset out of
      // their list. ImageIs also compares what is not listed, which is why fields has to be
      // complete.
      auto with_counter = fields;
      with_counter.emplace_back(78, li.ctx().stats_ptr[np]);
      // An entry without a counter has zero at 78, so a zero pointer would let the comparison pass
      // for the wrong reason.
      EXPECT_NE(li.ctx().stats_ptr[np], 0u);
      EXPECT_THAT(label_entry(label, eos, np), ImageIs(with_counter)) << "NP " << np;
    }
  }

  static u32 deag_count() {
    u32 count = 0;
    EXPECT_EQ(ENGINE(fib_hal_kord_lsrcnt_get)(&count), 0u);
    return count;
  }
};

TEST_F(LabelTest, EachEosValueHasItsOwnEntry) {
  const auto top = hal::add(label_leaf(100, NOT_EOS, ldi));
  const auto bottom = hal::add(label_leaf(100, EOS, other_ldi));
  // The index is 2 * label + EOS: 2 * 100 + 1 = 201.
  EXPECT_EQ(bottom.ctx().rdt_hw_idx, 201u);
  EXPECT_THAT(label_entry(100, 0),
              ImageIs({{1, u8{0x81}}, {6, u16{2}}, {8, block()}, {82, ECMP_NR_LDI}}));
  // An entry for EOS 1 has its LDI index at 13 instead of 8, and 0x10 in byte 3. In a merged entry
  // that same bit stands for half zero, so the byte cannot be read without knowing the card's
  // mode.
  EXPECT_THAT(
      label_entry(100, 1),
      ImageIs({{1, u8{0x81}}, {3, u8{0x10}}, {6, u16{3}}, {13, other_block()}, {82, ECMP_NR_LDI}}));

  // Only the LDI is updated, yet the leaf's entry has to follow: its path count at 6 goes from 2
  // to 5.
  ASSERT_EQ(hal::modify(ldi, ldi_over({a, b, a, b, a})), 0u);
  EXPECT_THAT(label_entry(100, 0), ImageHas({{6, u16{5}}, {8, block()}}));

  EXPECT_EQ(hal::remove(bottom), 0u);
  EXPECT_THAT(label_entry(100, 1), IsEmpty());
  EXPECT_THAT(label_entry(100, 0), Not(IsEmpty()));
  EXPECT_EQ(hal::remove(top), 0u);
  EXPECT_EQ(card::entry_count(table::label_ufib), 0u);
}

TEST_F(LabelTest, ImagesOverEachKindOfLdi) {
  static const u16 attribute = 0xA5A6;
  const auto pbts = hal::add(with_pbts(ldi_over({a, b}), {{0, 0, 1}, {3, 1, 1}}));
  auto vpn = vpn_label_leaf(100, NOT_EOS, pbts);
  vpn.attrs.self_label = 1;
  // The leaf takes a pointer to the attribute, not its value. Static storage keeps it valid for
  // later updates and the teardown. The value is then expected twice, at 18 and at 44.
  vpn.attrs.label_attr = &attribute;
  hal::add(vpn);
  EXPECT_THAT(label_entry(100, 0), ImageIs({{1, u16{0x1081}},
                                            {5, u8{0x09}},
                                            {6, u16{8}},
                                            {8, pbts.ctx().pbts_ldi_tbl_idx},
                                            {18, attribute},
                                            {44, attribute},
                                            {76, u16{0x0200}},
                                            {82, ECMP_NR_LDI},
                                            {86, u32{100}}}));

  const auto collapsed = hal::add(collapsed_ldi({{a, b}, {a}}));
  hal::add(label_leaf(101, NOT_EOS, collapsed));
  EXPECT_THAT(label_entry(101, 0), ImageIs({{1, u8{0x81}},
                                            {6, u16{collapsed.ctx().num_entries}},
                                            {8, collapsed.ctx().nrldi_table_idx},
                                            {82, ECMP_NR_LDI}}));

  const auto rldi = hal::add(recursive_ldi({ldi, other_ldi}));
  const auto five = hal::add(label_stack(labels_from(301, 5)));
  const auto li = hal::add(swap_label(102, 200, a));
  auto recursive = label_leaf(102, EOS, rldi).with(FIB_HAL_OBJECT_LSPA, five);
  recursive.with(FIB_HAL_OBJECT_LI, li).attrs.recursive_label_stats = 1;
  hal::add(recursive);
  // The count of 2 is that of the LDIs under the recursive one, not of their paths. Labels 301 to
  // 304 are inline, and 305 is found only through the stack's block index at 40.
  expect_counted_entry(102, 1, li,
                       {{1, u8{0x41}},
                        {3, u8{0x10}},
                        {5, u8{0x04}},
                        {6, u16{2}},
                        {13, rldi.ctx().rldi_table_idx},
                        {18, u32{301}},
                        {22, u8{1}},
                        {23, u32{302}},
                        {27, u8{1}},
                        {28, u32{303}},
                        {32, u8{1}},
                        {33, u32{304}},
                        {37, u8{1}},
                        {40, five.ctx().hw_idx},
                        {82, ECMP_R_LDI}});

  hal::add(label_leaf(1, EOS, ldi));
  // Label 1 gets no LDI index or count, although the leaf was given a usable LDI.
  EXPECT_THAT(label_entry(1, 1), ImageIs({{1, u16{0x0180}}})) << "the router alert is punted";

  // No LDI at all, one of the wrong kind, and one that was declared but never created. Each is
  // refused, and the leaf can still be removed with status 0.
  for (const object_ref unusable : {object_ref{}, object_ref{hal::add(shared_ldi({a}))},
                                    object_ref{hal::declare(ldi_over({a}))}}) {
    const auto leaf = hal::declare(label_leaf(103, EOS, unusable));
    EXPECT_EQ(hal::create(leaf), u32{EINVAL});
    EXPECT_EQ(hal::remove(leaf), 0u);
  }
}

TEST_F(LabelTest, AMidpointIsSwitchedStraightToItsNextHopOrTunnel) {
  // The LDI must be given the label info, since the image takes the outgoing label 777 from there.
  // Inside the lambda, ldi hides the fixture's member of that name.
  const auto midpoint = [](u32 label, object_ref next_hop) {
    const auto li = hal::add(swap_label(label, 777, next_hop, FIB_HAL_LI_TE_MIDPOINT));
    const auto ldi = hal::add(ldi_over({next_hop}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, li));
    return std::pair(li, ldi);
  };

  const auto [li, over_port] = midpoint(100, b);
  const auto leaf = hal::add(label_leaf(100, NOT_EOS, over_port));
  // Over a port the entry holds all that is needed to switch the packet: port, VQI range, outgoing
  // label and rx_adj. Over a tunnel, the next case, the bytes from 36 to 43 stay zero, the label
  // is at 46 and the tunnel's adjacency index at 52.
  expect_counted_entry(100, 0, li,
                       {{0, u16{0x8120}},
                        {4, u8{0x04}},
                        {6, u16{1}},
                        {8, over_port.ctx().ldi_tbl_idx},
                        {20, card::interface(ifh::PORT_2).sfp},
                        {24, card::vqi_range_of(2)},
                        {28, ifh::PORT_2},
                        {36, u32{100}},
                        {40, u8{1}},
                        {41, u32{777}},
                        {45, u8{1}},
                        {56, b.rx.ctx().rx_adj}});

  const auto tunnel = hal::add(te_tunnel(a));
  const auto [te_li, over_tunnel] = midpoint(101, hal::add(next_hop_view(tunnel)));
  hal::add(label_leaf(101, EOS, over_tunnel));
  EXPECT_THAT(label_entry(101, 1), ImageHas({{0, u16{0x8120}},
                                             {3, u16{0x0810}},
                                             {13, over_tunnel.ctx().ldi_tbl_idx},
                                             {36, u64{0}},
                                             {46, u32{777}},
                                             {50, u8{1}},
                                             {52, tunnel.ctx().collapse_tx_adj_idx}}));

  // Without this reference the update is refused. It does not fall back to a plain image over the
  // LDI.
  over_port.ctx().fasttrack_nh_ref = nullptr;
  EXPECT_EQ(hal::modify(leaf), u32{EINVAL});
}

TEST_F(LabelTest, CountedSubTypesHaveAnImageOnEachRunningNp) {
  card_config card;
  card.running_nps = {1, 2};
  use_card(card);
  auto info = swap_label(100, 200, a);
  info.attrs.tp_word = 0x7171;
  info.attrs.tunnel_label = 50;
  info.attrs.tunnel_lbl_valid = 1;
  const auto li = hal::add(info);

  hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_MSPW, 100, NOT_EOS, li, ldi));
  expect_counted_entry(100, 0, li, {{1, u8{0x85}}, {6, u16{2}}, {8, block()}, {82, ECMP_NR_LDI}});

  hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_TP, 101, NOT_EOS, li));
  hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_TP, 101, EOS, li));
  expect_counted_entry(101, 0, li, {{2, u8{0x10}}, {8, u32{0x7171}}, {16, u32{100}}});
  expect_counted_entry(101, 1, li, {{0, u8{0x08}}, {8, u32{0x7171}}, {16, u32{100}}});

  hal::add(deag_label_leaf(102, EOS, table_id::IPV4_BLUE, li));
  expect_counted_entry(102, 1, li, {{0, u16{0x0108}}, {76, u16{0x0300}}});
  hal::add(deag_label_leaf(13, EOS));
  // Label 13 gets a different image from other deaggregating leaves: byte 0 lacks the 0x08 seen
  // for label 102. NP 2 is read because this card runs NPs 1 and 2.
  EXPECT_THAT(label_entry(13, 1, 2), ImageIs({{1, u8{0x81}}, {76, u16{0x0200}}}));

  // The words of a TP image come from the label info, so a leaf without one is refused.
  EXPECT_EQ(hal::create(hal::declare(li_label_leaf(FIB_HAL_LEAF_MPLS_TP, 103, EOS, {}))),
            u32{EINVAL});
  expect_clean_teardown();
}

TEST_F(LabelTest, VplsModes) {
  auto info = vpls_label(100);
  info.attrs.pi_xid = 0x31;
  info.attrs.vpls_word = 0x6161;
  info.attrs.vc_stats = 1;
  info.attrs.vpls_alt_mode = 1;
  const auto li = hal::add(info);
  const auto leaf = hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_VPLS, 100, EOS, li));
  EXPECT_THAT(label_entry(100, 1), ImageIs({{0, u32{0x400040}},
                                            {6, u16{1}},
                                            {8, card::global_xid_of(0x31)},
                                            {12, u32{0x6161}},
                                            {16, u8{0x04}}}));
  EXPECT_EQ(li.ctx().pi_xid, 0x31u);
  EXPECT_TRUE(li.ctx().flags & 1);

  // The attributes are changed in place, and it is the update of the leaf that picks them up. Out
  // of the alternative mode the entry gains a counter, and the pi_xid kept in the label info's
  // context returns to 0.
  li.attrs().vpls_alt_mode = 0;
  li.attrs().own_stats = li.attrs().vpls_mode_select = li.attrs().vpls_stats_option = 1;
  ASSERT_EQ(hal::modify(leaf), 0u);
  expect_counted_entry(100, 1, li,
                       {{0, u32{0x400250}},
                        {6, u16{1}},
                        {8, card::global_xid_of(0x31)},
                        {12, u32{0x6161}},
                        {16, u8{0x03}}});
  EXPECT_EQ(li.ctx().pi_xid, 0u);
}

TEST_F(LabelTest, VpwsOnAPortAndOnABundle) {
  const auto pseudowire = [](u32 label, u32 circuit) {
    auto info = vpws_label(label, add_next_hop(circuit));
    info.attrs.pi_xid = 0x31;
    info.attrs.vpws_word = 0x6161;
    info.attrs.vpws_option = info.attrs.vpws_mode_fallback = 1;
    // Both flags are set for the bundle alone. Its entry then has the global XID and no rack
    // number, while a port has the local XID and its rack at 90.
    info.attrs.vpws_option_override = info.attrs.vpws_mode_preferred = circuit == ifh::BUNDLE;
    const auto li = hal::add(info);
    return std::pair(li, hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_VPWS, label, EOS, li)));
  };

  const auto [li, leaf] = pseudowire(100, ifh::PORT_3);
  expect_counted_entry(100, 1, li,
                       {{0, u32{0x200080}},
                        {6, u16{1}},
                        {8, card::local_xid_of(0x31)},
                        {12, u32{0x6161}},
                        {18, u8{0x02}},
                        {90, u8{LOCAL_RACK}}});
  pseudowire(101, ifh::REMOTE_RACK_PORT);
  EXPECT_THAT(label_entry(101, 1), ImageHas({{2, u8{0x28}}, {90, u8{REMOTE_RACK}}}));
  expect_counted_entry(102, 1, pseudowire(102, ifh::BUNDLE).first,
                       {{0, u8{0x80}},
                        {5, u8{0x20}},
                        {6, u16{1}},
                        {8, card::global_xid_of(0x31)},
                        {12, u32{0x6161}},
                        {16, u16{0x21}},
                        {18, u8{0x01}}});

  calls::fail_next("intf_info_get", 0x834E8E00);
  // The status of the failed interface lookup is replaced by another code, not passed through.
  EXPECT_EQ(hal::modify(leaf), 0x8FF40C00u);
  // Every call that the update makes is failed in turn, and the status must be nonzero exactly
  // when one failed. The leaf is copied into the capture because it comes from a structured
  // binding.
  for_each_failure([leaf = leaf] { return hal::modify(leaf); },
                   [](u32 rc, const std::string& failed) { EXPECT_EQ(rc != 0, !failed.empty()); });
}

TEST_F(LabelTest, PwheDispositionCarriesEachNpsTcamAddress) {
  auto info = label_info(100, FIB_HAL_LI_VC_B);
  info.attrs.pwhe_ifh = ifh::PWHE;
  info.attrs.vc_type = 11;
  info.attrs.vc_attr = 1;
  const auto li = hal::add(info);
  const auto leaf = hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_PWHE_DISPO, 100, EOS, li));
  // The entry exists but is all zero, which is not the same as having no entry; that would be
  // IsEmpty().
  EXPECT_THAT(label_entry(100, 1), ImageIs({})) << "another card hosts the interface";

  li.attrs().pwhe_hosted = 1;
  ASSERT_EQ(hal::modify(leaf), 0u);
  for (const u32 np : config().running_nps) {
    // Only the low 24 bits of the TCAM address go into the entry. The address depends on the NP,
    // so one image cannot serve them all.
    EXPECT_THAT(label_entry(100, 1, np), ImageIs({{1, u8{0x01}},
                                                  {4, u8{0x10}},
                                                  {8, card::tcam_addr_of(ifh::PWHE, np) & 0xFFFFFF},
                                                  {12, card::virtual_port_of(ifh::PWHE)},
                                                  {16, u8{0x05}}}));
  }
}

TEST_F(LabelTest, AWriteThatOneNpRefusesReachesTheOthersAndIsReported) {
  const auto leaf = hal::declare(deag_label_leaf(100, EOS));
  calls::record();
  calls::fail_next(LABEL_MOD, PRM_INVALID_DATA);
  EXPECT_EQ(hal::create(leaf), PRM_INVALID_DATA);
  // The first mod is the one refused, and two more follow it. A loop that stopped at the error
  // would log just two calls. The status still reaches the caller, and the failed leaf is not
  // counted as deaggregating.
  EXPECT_THAT(calls::logged_names("label_ufib"),
              ElementsAre(LABEL_ADD, LABEL_MOD, LABEL_MOD, LABEL_MOD));
  EXPECT_EQ(deag_count(), 0u);

  // The refused create left an entry behind, so the delete has to clear it away.
  EXPECT_EQ(hal::remove(leaf), 0u);
  EXPECT_EQ(card::entry_count(table::label_ufib), 0u);
}

TEST_F(LabelTest, RepeatsOfAnUpdateThatIsToBeTriedAgainAreTracedLessAndLess) {
  const auto leaf = hal::declare(label_leaf(100, EOS, ldi));
  const auto traced_of_200 = [&](u32 status) {
    calls::record();
    for (u32 i = 0; i < 200; ++i) {
      calls::fail_next(LABEL_ADD, status);
      EXPECT_EQ(hal::create(leaf), status);
    }
    return std::ranges::count(card::trace_labels(), "fib_hal_kord_pgm_v4_label_leaf() failed ");
  };

  card::print_trace_points();
  // Points that are not printable act as switches for further tracing. With them off the limit on
  // repeated traces applies; turning them all on again below lifts it.
  for (ed_debug_point* point : card::trace_points()) {
    const bool is_gate = !point->ext->is_printable;
    if (is_gate) point->flags = 0;
  }
  // Of 200 attempts the first 32 are traced, and after that only one falls on a multiple of 128,
  // which makes 33. Another failure status is traced all 200 times, even right after the limited
  // ones.
  EXPECT_EQ(traced_of_200(EAGAIN), 33) << "the first 32, and then one in 128";
  EXPECT_EQ(traced_of_200(INJECTED_FAILURE), 200);

  card::print_trace_points();
  EXPECT_EQ(traced_of_200(EAGAIN), 200) << "the leaf's event trace lifts the limit";
}

TEST_F(LabelTest, NothingIsWrittenWithoutARunningNp) {
  config().running_nps.clear();
  restart();
  // Having no NP to write to counts as a state that may pass, so the caller is told to try again.
  EXPECT_EQ(hal::create(hal::declare(label_leaf(100, EOS, ldi))), u32{EAGAIN});
  EXPECT_EQ(card::entry_count(table::label_ufib), 0u);
}

TEST_F(LabelTest, SubTypesWithoutAnEntryOnlyAskForTheWalk) {
  const u64 writes = card::np_writes();
  for (const u32 sub_type : {9, 12, 14, 200}) {
    auto plan = label_leaf(100, EOS, ldi);
    plan.attrs.sub_type = sub_type;
    const auto leaf = hal::add(plan);
    // The leaf is accepted and asks for one walk, but no NP is written on create or on remove, and
    // show() prints nothing beyond its heading.
    EXPECT_EQ(hal::last_update().walks.size(), 1u);
    EXPECT_EQ(hal::show(leaf).text, "\nLeaf H/W Result:\n");
    EXPECT_EQ(hal::remove(leaf), 0u);
  }
  EXPECT_EQ(card::np_writes(), writes);
}

TEST_F(LabelTest, DeaggregationLeavesSwitchTheLsrFeatureOff) {
  hal::add(deag_label_leaf(13, EOS));
  EXPECT_EQ(deag_count(), 0u);

  const auto first = hal::add(deag_label_leaf(100, EOS));
  // Updating a leaf that is already counted must not count it twice, or the count could not return
  // to zero.
  EXPECT_EQ(hal::modify(first), 0u);
  const auto second = hal::declare(label_leaf(101, EOS, ldi));
  // A preset pd_sub_type of 10 makes this otherwise plain leaf count as deaggregating, so the
  // total is 2. The LSR feature stays off for as long as the count is above zero.
  second.hal_ctx().pd_sub_type = 10;
  ASSERT_EQ(hal::create(second), 0u);
  EXPECT_EQ(deag_count(), 2u);
  EXPECT_EQ(card::uidb_feature(UIDB_FEATURE_LSR), 0u);

  ASSERT_EQ(hal::modify(first, label_leaf(100, EOS, ldi)), 0u);
  // Turning the first leaf into a plain one takes the count from 2 to 1. Neither failed delete,
  // one refused by the table and one without its LDI, may lower it further; the delete that
  // succeeds brings it to 0, and the feature comes back on.
  calls::fail_next("vyn_prm_srh_label_ufib_del");
  EXPECT_EQ(hal::remove(second), u32{EAGAIN});
  EXPECT_EQ(hal::remove(second, without(FIB_HAL_OBJECT_PI_LW_LDI)), u32{EINVAL});
  EXPECT_EQ(deag_count(), 1u);
  EXPECT_EQ(hal::remove(second), 0u);
  EXPECT_EQ(card::uidb_feature(UIDB_FEATURE_LSR), 1u);
}

// ---- Dummy leaves

TEST_F(LabelTest, APwheLabelGetsADummyLeafInPlaceOfAnEntry) {
  use_card(leaf_mode());
  const auto leaf = hal::add(pwhe_label_leaf(100, EOS, ldi));
  const u32 index = leaf.ctx().rdt_hw_idx;
  EXPECT_THAT(result_of(leaf),
              ImageIs({{0, u8{0x04}}, {4, u16{2}}, {8, block()}, {60, ECMP_NR_LDI}}));

  ASSERT_EQ(hal::modify(leaf, pwhe_label_leaf(100, EOS, other_ldi)), 0u);
  // Read at the index taken before the modify: the dummy leaf is rewritten in place, so whatever
  // refers to it stays valid.
  EXPECT_THAT(card::entry(table::ip_leaf, index), ImageHas({{4, u16{3}}, {8, other_block()}}));
  EXPECT_EQ(card::entry_count(table::label_ufib), 0u);

  leaf.attrs().recursive = 1;
  EXPECT_EQ(hal::modify(leaf), u32{ENOTSUP});

  calls::record();
  calls::fail_next("vyn_prm_srh_ip_leaf_del");
  EXPECT_EQ(hal::remove(leaf), INJECTED_FAILURE);
  EXPECT_THAT(calls::logged("label_ufib"), IsEmpty()) << "its index is no label key";
  expect_clean_teardown();
}

TEST_F(LabelTest, TheDeleteReleasesWhatAFailedDummyLeafKept) {
  use_card(leaf_mode());
  leaf_object leaf;
  // Declares a fresh leaf for each round and fails a different call of its create.
  for_each_failure([&] { return hal::create(leaf = hal::declare(pwhe_label_leaf(100, EOS, ldi))); },
                   [&](u32 rc, const std::string& failed) {
                     // A failed verify call does not fail the create; any other failed call does.
                     // In either case the delete must succeed and give the reserved index back.
                     EXPECT_EQ(rc == 0, failed.empty() || failed.ends_with("verify"));
                     EXPECT_EQ(hal::remove(leaf), 0u);
                     EXPECT_EQ(card::reserved_count(table::ip_leaf), 0u);
                   });
}

TEST_F(LabelTest, ALeafThatHoldsNothingIsStillCountedDown) {
  // This card has no dummy leaves.
  const auto leaf = hal::declare(pwhe_label_leaf(100, EOS, ldi));
  // With a pd_sub_type of 10 the leaf is counted even though nothing is written for it. The delete
  // must therefore lower the count before it can stop for want of an entry.
  leaf.hal_ctx().pd_sub_type = 10;
  const u64 writes = card::np_writes();
  ASSERT_EQ(hal::create(leaf), 0u);
  EXPECT_EQ(deag_count(), 1u);
  EXPECT_EQ(hal::remove(leaf), 0u);
  EXPECT_EQ(deag_count(), 0u);
  EXPECT_EQ(card::np_writes(), writes);
}

// Where the NPs cannot carry MPLS over a BVI, a label over an LDI with a path over one counts into
// that path's label, and must stop doing so before the label goes.
TEST_F(LabelTest, ALeafStopsCountingIntoALabelThatItsLdiNoLongerPassesThrough) {
  use_card({.mpls_over_bvi = false});
  const next_hop bvi = add_next_hop(ifh::BVI);
  const auto li = hal::add(swap_label(24000, 16000, bvi));
  const auto over_bvi = hal::add(ldi_over({bvi}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, li));
  const auto leaf = hal::add(label_leaf(100, NOT_EOS, over_bvi));
  for (const u32 np : config().running_nps) {
    ASSERT_THAT(label_entry(100, 0, np), ImageHas({{78, li.ctx().stats_ptr[np]}})) << "NP " << np;
  }

  // The new LDI has the same path but no label info. The leaf itself is not updated, yet its
  // counter at 78 must be zero by the time the label info is gone.
  ASSERT_EQ(hal::modify(over_bvi, ldi_over({bvi}, FIB_HAL_PCODE_MPLS)), 0u);
  ASSERT_EQ(hal::remove(li), 0u);
  EXPECT_THAT(label_entry(100, 0), ImageHas({{78, u32{0}}}));
  EXPECT_THAT(audit_card(), IsEmpty());
  EXPECT_EQ(hal::remove(leaf), 0u);
}

}  // namespace
