// The bucket that each kind of path gives.

#include "builders/srv6.h"
#include "card_audit.h"
#include "fib_hal_kord_rsrc.h"
#include "hal_lisp.h"
#include "lwldi_test.h"
#include "standin_fabric.h"
#include "standin_nhtbl.h"

namespace {

// Creates LDIs over different kinds of path and compares the entry images that reach the card,
// field by field at their byte offsets. Expected values are taken from the contexts and attributes
// of the objects beneath, so a bucket is checked against what its own path holds.
class BucketTest : public LwldiTest {
 protected:
  // Looks the context up at each call, so it follows a card that a test has started anew.
  static const fib_hal_engine_rsrc& rsrc(u32 proto) { return *ENGINE(engine_rsrc_ctx)[proto]; }
  // The statistics word from the common resources, one per NP, for a bucket whose path brings no
  // word of its own.
  static u32 default_stats(u32 np) { return rsrc(FIB_HAL_PROTO_COMM).np_stats_base[np]; }

  /// Answers the status of an LDI over one labelled path, and in `built` its bucket.
  u32 build_labelled(const hal_li& label, image& built) {
    // The LDI is what is tested, so the label object never sees what it would refuse.
    const auto li = hal::add(swap_label(24000, 16000, hops[1]));
    li.attrs() = label;
    const auto ldi = hal::declare(ldi_over({hops[1]}).with(FIB_HAL_OBJECT_LI, li));
    const u32 rc = hal::create(ldi);
    // Read even when the create has failed; the callers look at it only after a status of 0.
    built = bucket(ldi);
    return rc;
  }
};

TEST_F(BucketTest, EachBucketCarriesTheAdjacenciesOfItsPath) {
  ldi_plan plan = paths(3);
  plan.attrs.ldi_attr_word = 0xA77;
  const auto ldi = hal::add(plan);

  // Three paths take a block of 4; the fourth entry stays unwritten, as the check after the loop
  // shows.
  EXPECT_EQ(card::block_size(table::nr_ldi, ldi.ctx().ldi_tbl_idx), 4u);
  EXPECT_EQ(ldi.ctx().flags, 0x101u);
  EXPECT_THAT(walks(), IsEmpty());
  for (u32 b = 0; b < 3; ++b) {
    // Path b leaves through NP b, so byte 4 is a mask with the single bit 1 << b: 1, 2 and 4.
    EXPECT_THAT(bucket(ldi, b), ImageIs({{1, u8{0x20}},
                                         {4, u8(1 << b)},
                                         {36, hops[b].tx.ctx().tx_adj},
                                         {40, hops[b].rx.ctx().rx_adj},
                                         {124, default_stats(0)},
                                         {132, hops[b].rx.attrs().ifh},
                                         {136, u8(b)},
                                         {140, u32{0xA77}},
                                         {144, hops[b].tx.attrs().nhid}}));
  }
  EXPECT_THAT(bucket(ldi, 3), IsEmpty());
  expect_clean_teardown();
}

TEST_F(BucketTest, PathsWithoutOneLocalPortServeEveryNp) {
  const next_hop bundle = add_next_hop(ifh::BUNDLE);
  const next_hop remote = add_next_hop(ifh::REMOTE_SLOT_PORT);
  const next_hop bvi = add_next_hop(ifh::BVI);
  const auto ldi = hal::add(ldi_over({bundle, remote, bvi}));

  // The mask 0xFF names every NP, and word 124 is taken from the NP that holds the copy, so each
  // copy is read by itself.
  for (const u32 np : config().running_nps) {
    EXPECT_THAT(bucket(ldi, 0, np),
                ImageHas({{4, u8{0xFF}}, {36, bundle.tx.ctx().tx_adj}, {124, default_stats(np)}}));
  }
  EXPECT_EQ(bundle.tx.ctx().egress_np, 4u);
  // NP 3's copy of the remote path carries the statistics word of NP 0, unlike the bundle's copies
  // above.
  EXPECT_THAT(bucket(ldi, 1, 3), ImageIs({{4, u8{0xFF}},
                                          {40, remote.rx.ctx().rx_adj},
                                          {124, default_stats(0)},
                                          {132, ifh::REMOTE_SLOT_PORT},
                                          {136, u8{1}}}));
  EXPECT_THAT(bucket(ldi, 2), ImageHas({{0, u16{0x0020}}, {144, u32{0}}})) << "a BVI has no nhid";
}

TEST_F(BucketTest, APathThatIsNotReadyAsksForARetry) {
  const next_hop bundle = add_next_hop(ifh::BUNDLE);
  config().interfaces[ifh::BUNDLE].ready = false;
  // A bundle that is not ready still gets its bucket, with a transmit word of 0; the two paths
  // below are refused with EAGAIN instead.
  EXPECT_THAT(bucket(hal::add(ldi_over({bundle}))), ImageHas({{4, u8{0xFF}}, {36, u32{0}}}));

  config().interfaces[ifh::PORT_0].ready = false;
  EXPECT_EQ(hal::create(hal::declare(ldi_over({hops[0]}))), u32{EAGAIN});
  hops[1].rx.attrs().incomplete = 1;
  EXPECT_EQ(hal::create(hal::declare(ldi_over({hops[1]}))), u32{EAGAIN});
  // The one block left is the bundle's: a refused create keeps none.
  EXPECT_EQ(live_blocks().size(), 1u);
}

TEST_F(BucketTest, SpecialAndUnresolvedPaths) {
  const spl_adj_rec* special = rsrc(FIB_HAL_PROTO_IPV4).special_adj;
  const dummy_drop_chain& chain = rsrc(FIB_HAL_PROTO_COMM).dummy_drop_idx;
  const next_hop glean = add_glean_next_hop(ifh::PORT_2);
  const next_hop unknown = add_special_next_hop(FIB_HAL_NH_SPL_DROP);
  // No special adjacency goes with type 9, so this path ends up with zeros rather than with one of
  // the special entries.
  unknown.special.attrs().nh_spl_type = 9;
  const auto untyped = hal::add(blueprint<nh_all>(FIB_HAL_OBJECT_PI_NH));
  const auto ldi =
      hal::add(ldi_over({add_special_next_hop(FIB_HAL_NH_SPL_NULL), glean, unknown, untyped}));

  EXPECT_THAT(bucket(ldi, 0), ImageHas({{36, special[1].tx_adj}, {40, special[1].rx_adj}}));
  EXPECT_THAT(bucket(ldi, 1), ImageHas({{4, u8{0x04}},
                                        {36, special[2].tx_adj},
                                        {40, glean.rx.ctx().rx_adj},
                                        {132, ifh::PORT_2}}));
  // Eight bytes from offset 36 cover both adjacency words, 36 and 40.
  EXPECT_THAT(bucket(ldi, 2), ImageHas({{36, u64{0}}}));
  // Were the drop chain 0, the next check could not tell this path from the unknown type above.
  ASSERT_NE(chain.tx_adj, 0u);
  EXPECT_THAT(bucket(ldi, 3), ImageHas({{36, chain.tx_adj}, {40, chain.rx_adj}}));
}

TEST_F(BucketTest, ATableParentFillsEveryBucket) {
  const spl_adj_rec* special = rsrc(FIB_HAL_PROTO_IPV4).special_adj;
  const auto vrf = hal::declare(blueprint<hal_table>(FIB_HAL_OBJECT_PI_TABLE));
  ldi_plan plan = ldi_over_table(vrf);
  // Two buckets are asked for, so that reading the second shows the fill going past the first.
  plan.attrs.header.nbuckets = 2;
  const auto ldi = hal::add(plan);
  EXPECT_THAT(bucket(ldi, 1), ImageHas({{36, special[2].tx_adj}, {40, special[2].rx_adj}}));

  // The parent's flag is read again at the modify: special entry 2 gives way to entry 3.
  vrf.attrs().default_drop = 1;
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(bucket(ldi, 0), ImageHas({{36, special[3].tx_adj}, {40, special[3].rx_adj}}));
}

TEST_F(BucketTest, ASkippedPathLeavesNothingInTheBucket) {
  // Of the three paths this one alone is marked to be kept, so the single bucket is built from the
  // second path, with the NP mask 1 << 2 = 4.
  hops[2].rx.attrs().keep_path = 1;
  ldi_plan plan = ldi_over({add_next_hop(ifh::BVI), hops[2], hops[3]});
  plan.attrs.lw_flags.path_subset = 1;
  plan.attrs.lw_nbuckets = 1;
  plan.attrs.hal_ctx.attr_flags = 0x100;
  calls::record();
  const auto ldi = hal::add(plan);

  EXPECT_EQ(calls::logged("nr_ldi_add").size(), 1u);
  // The whole first word is compared, so a bit left over from the skipped BVI would show.
  EXPECT_THAT(bucket(ldi), ImageHas({{0, u32{0x1000}}, {4, u8{4}}, {36, hops[2].tx.ctx().tx_adj}}));

  plan.attrs.lw_nbuckets = 2;
  EXPECT_EQ(hal::modify(ldi, plan), u32{EINVAL}) << "no path is left for the second bucket";
}

TEST_F(BucketTest, ALabelledPathCountsOnItsLabel) {
  const next_hop hop = add_next_hop(ifh::PORT_2, FIB_HAL_PCODE_MPLS);
  const auto label = hal::add(swap_label(24000, 16000, hop));
  // With this flag off each NP has its own statistics word, and the values 0x5000 to 0x5003 tell
  // them apart.
  label.ctx().flags &= ~LABEL_FLAG_STATS_ALL_NP;
  for (u32 np = 0; np < 4; ++np) label.ctx().stats_ptr[np] = 0x5000 + np;
  ldi_plan plan = ldi_over({hop}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, label);
  const auto ldi = hal::add(plan);

  EXPECT_THAT(bucket(ldi, 0, 3), ImageIs({{0, u16{0x2003}},
                                          {4, u8{0x04}},
                                          {8, u32{24000}},
                                          {12, u32{16000}},
                                          {36, hop.tx.ctx().tx_adj},
                                          {40, hop.rx.ctx().rx_adj},
                                          {124, u32{0x5003}},
                                          {132, ifh::PORT_2},
                                          {144, card::mpls_nhid(hop.tx.attrs().nhid)}}));

  // With an nhid of 0, NP 3's copy changes from 0x5003 to 0x5002, the word of NP 2, through which
  // PORT_2 leaves.
  plan.attrs.nhid[0] = 0;
  ASSERT_EQ(hal::modify(ldi, plan), 0u);
  EXPECT_THAT(bucket(ldi, 0, 3), ImageHas({{124, u32{0x5002}}})) << "the egress NP's word for all";

  // A path without an adjacency context is answered with EAGAIN, which asks the caller to come
  // back, and not with EINVAL.
  plan.attrs.adjacencies[0].pd_adj = nullptr;
  EXPECT_EQ(hal::modify(ldi, plan), u32{EAGAIN});
}

TEST_F(BucketTest, AChannelThatIsNoNpHasNoStatisticsWord) {
  card_config card;
  card.np_count = 8;
  // Replaces the card from SetUp and refills `hops`, so the objects of the test have to be added
  // after it.
  start_with(card);
  const next_hop remote = add_next_hop(ifh::REMOTE_SLOT_PORT);
  const auto label = hal::add(label_info(24000));
  const auto ldi = hal::add(ldi_over({remote, remote}).with(FIB_HAL_OBJECT_LI, label));
  // The label itself still arrives at offset 8; it is the statistics word that stays 0.
  EXPECT_THAT(bucket(ldi), ImageHas({{8, u32{24000}}, {124, u32{0}}}));
}

TEST_F(BucketTest, RepairLabelsFollowTheSelectorBits) {
  // The label fields have distinct values, so an expected number tells which field it came from.
  // In the first row, bytes 0x20 and 3 select `lfa_label` 88, `pq_tunnel_label` 104 and `pq_label`
  // 108, and the first half-word becomes 0x2201 | 0x01C0 = 0x23C1. With byte 45 at 0x50,
  // `bkup_label` 84 is the backup while the tunnel label is 0; a tunnel label of 92 takes that
  // slot and moves 84 to the last one.
  const struct {
    u8 byte45, byte46;
    u32 tunnel_label;
    u16 flags;
    u32 lfa, backup, pq;
  } cases[] = {
      {0x20, 3, 92, 0x01C0, 88, 104, 108}, {0x00, 1, 92, 0x0080, 88, 104, 108},
      {0x20, 2, 92, 0x0180, 0, 88, 108},   {0x00, 2, 92, 0x0080, 0, 108, 0},
      {0x20, 0, 92, 0x0080, 0, 88, 0},     {0xA0, 0, 92, 0x0180, 0, 100, 88},
      {0x50, 0, 0, 0x0080, 0, 84, 0},      {0x50, 0, 92, 0x0180, 0, 92, 84},
      {0x10, 0, 92, 0x0000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    hal_li li = label_info(24000).attrs;
    li.ipldp_lfa = 1;
    // The selectors are written as raw bytes, which ties this test to the layout of hal_li:
    // offsets 45 and 46 must stay where they are.
    reinterpret_cast<u8*>(&li)[45] = c.byte45;
    reinterpret_cast<u8*>(&li)[46] = c.byte46;
    li.bkup_label = 84, li.lfa_label = 88, li.tunnel_label = c.tunnel_label;
    li.lfa_tunnel_label = 100, li.pq_tunnel_label = 104, li.pq_label = 108;

    image built;
    ASSERT_EQ(build_labelled(li, built), 0u);
    EXPECT_THAT(built, ImageHas({{0, u16(0x2201 | c.flags)},
                                 {4, u8{0xFF}},
                                 {24, c.lfa},
                                 {28, c.backup},
                                 {32, c.pq},
                                 {40, u32{0x5}}}));
  }
}

TEST_F(BucketTest, MicroLoopStacksReplaceTheOutLabel) {
  // Entries 3 (implicit null), 15 and 0x100000 (beyond 20 bits) are skipped, so {3, 100, 200}
  // gives {100, 200, 0}. A 0 does count as a label: {0x100000, 100, 0, 300} gives {100, 0, 300}
  // and the further flag 0x08. With nothing left, as for {3, 15}, the out-label 16000 is used.
  // Four labels exceed the three slots, and eleven entries are too many even though ten of them
  // are 3. A backup stack is refused with EINVAL.
  const struct {
    std::vector<u32> stack;
    u32 rc;
    u8 flags = 0;
    std::array<u32, 3> labels = {};
    bool has_backup = false;
  } cases[] = {
      {{3, 100, 200}, 0, 0x17, {100, 200, 0}},
      {{0x100000, 100, 0, 300}, 0, 0x1F, {100, 0, 300}},
      {{3, 15}, 0, 0x03, {16000, 0, 0}},
      {{100, 200, 300, 400}, ERANGE},
      {{100, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, ERANGE},
      {{100}, EINVAL, 0, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    hal_li li = swap_label(24000, 16000, hops[1]).attrs;
    li.is_prim_lbl_stack = 1;
    li.is_bkp_lbl_stack = c.has_backup;
    // The count keeps its full value, 11 in the fifth row, while the copy below stops at 10
    // entries.
    li.prim_lbl_cnt = c.stack.size();
    std::copy_n(c.stack.begin(), std::min<size_t>(c.stack.size(), 10), li.prim_lbl_stack);

    image built;
    ASSERT_EQ(build_labelled(li, built), c.rc);
    if (c.rc) continue;
    // The three labels are compared as one run of words, at offsets 12, 16 and 20.
    EXPECT_THAT(built, ImageHas({{0, c.flags}, {12, c.labels}}));
  }
}

TEST_F(BucketTest, AnSrTePathPointsAtItsStacksWhichTheShowPrints) {
  const auto label = hal::add(sr_te_label(24000, {100, 200}, {300}));
  // The last argument ties the label to path 1, which is the path that the show then names.
  const auto ldi = hal::add(paths(2).with(FIB_HAL_OBJECT_LI, label, 1));
  const u32 stacks = label.ctx().sr_te_lspa_tbl_idx;
  EXPECT_THAT(bucket(ldi, 1), ImageHas({{1, u16{0x2000}}, {148, stacks}}));

  const show_result shown = hal::show(ldi);
  char heading[100];
  std::sprintf(heading, "\nSR TE LI Primary H/W Result for path 1 [index: %#x (BE) common to all",
               stacks);
  EXPECT_EQ(shown.status, 0u);
  EXPECT_THAT(shown.text, testing::StartsWith(heading));
  EXPECT_THAT(shown.text, HasSubstr("\nSR TE LI Backup H/W Result for path 1 "));

  // The fifth read fails once the primary stack has been printed; the show stops there, keeps that
  // text and answers the status of the read.
  calls::fail_nth("vyn_prm_srh_sr_te_lspa_get_hw_disp", 5);
  const show_result cut = hal::show(ldi);
  EXPECT_EQ(cut.status, INJECTED_FAILURE);
  EXPECT_THAT(cut.text, testing::AllOf(HasSubstr("Primary"), Not(HasSubstr("Backup"))));

  ASSERT_EQ(hal::modify(ldi, paths(2).with(FIB_HAL_OBJECT_LI, label)), 0u);
  EXPECT_THAT(walks(), ElementsAre(walk_request{22, 0x100, 8, 1}));
}

TEST_F(BucketTest, WithoutNpZeroTheShowPrintsEachCopy) {
  card_config card;
  card.running_nps = {1, 3};
  // `start_card` alone does not refill `hops`, which still belong to the former card, so the test
  // adds a next hop of its own.
  start_card(card);
  const auto label = hal::add(sr_te_label(24000, {100}));
  const auto ldi = hal::add(ldi_over({add_next_hop(ifh::PORT_1)}).with(FIB_HAL_OBJECT_LI, label));
  EXPECT_THAT(hal::show(ldi).text,
              HasSubstr("\nSR TE LI Primary (NR-LDI) H/W Result for path 0 [NP Id: 3 index: "));
}

TEST_F(BucketTest, AnSrv6PathPointsAtItsEntries) {
  // The backup is added first, because the protected object refers to it.
  const auto backup = hal::add(as_backup(sr6info_transit(1, {sid(2)})));
  const auto info = hal::add(protected_by(sr6info_transit(1, {sid(1)}), backup));
  const auto ldi = hal::add(paths(2).with(FIB_HAL_OBJECT_SR6INFO, info, 1));

  EXPECT_THAT(bucket(ldi, 0), ImageHas({{156, u8{0}}}));
  // Path 1 has a primary and a backup, each with an entry of its own, named by words 160 and 164;
  // path 0 has neither, and its byte is 0.
  EXPECT_THAT(bucket(ldi, 1), ImageHas({{156, u8{3}}}));
  const u32 primary = field_of<u32>(bucket(ldi, 1), 160);
  const u32 secondary = field_of<u32>(bucket(ldi, 1), 164);
  EXPECT_NE(primary, secondary);
  EXPECT_THAT(card::entry(table::srv6_info, primary), Not(IsEmpty()));
  EXPECT_THAT(card::entry(table::srv6_info, secondary), Not(IsEmpty()));
}

TEST_F(BucketTest, ALabelOverABviIsHandedToTheLeavesWhereTheNpsCannotCarryIt) {
  card_config card;
  card.mpls_over_bvi = false;
  start_with(card);
  const next_hop bvi = add_next_hop(ifh::BVI);
  const auto label = hal::add(swap_label(24000, 16000, bvi));
  const auto ldi = hal::add(paths(2));

  // The bucket count stays at 2, so the block is kept and no clean-up follows. The leaves are
  // walked all the same, because the label now reaches them through the context that
  // `mpls_special_val` points to.
  ASSERT_EQ(hal::modify(ldi, ldi_over({hops[0], bvi}).with(FIB_HAL_OBJECT_LI, label, 1)), 0u);
  EXPECT_EQ(ldi.ctx().need_mpls_leaf_vpn_special, 1);
  EXPECT_EQ(ldi.ctx().mpls_special_val, &label.ctx());
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK));
  EXPECT_FALSE(hal::last_update().cleaned_up);
}

TEST_F(BucketTest, TheInterfacePredicatesTellWhatIsOnThisCard) {
  EXPECT_EQ(ENGINE(fib_hal_bundle_has_local_active_member)(ifh::BUNDLE), 1u);
  // PORT_0 is on this card, as the next check shows, but a plain port does not count as a bundle
  // with a local member.
  EXPECT_EQ(ENGINE(fib_hal_bundle_has_local_active_member)(ifh::PORT_0), 0u);
  EXPECT_EQ(ENGINE(fib_hal_is_local_interface)(ifh::PORT_0), 1u);
  EXPECT_EQ(ENGINE(fib_hal_is_local_interface)(ifh::REMOTE_SLOT_PORT), 0u);
}

// ---- TE paths

TEST_F(BucketTest, TePathsPointAtTheTunnelOrAtItsOneIpv6Companion) {
  const auto tunnel = hal::add(te_tunnel(hops[1]));
  const auto view = hal::add(next_hop_view(tunnel));
  const auto ipv4 = hal::add(ldi_over({view}));
  EXPECT_THAT(bucket(ipv4, 0, 2), ImageIs({{1, u8{0x02}},
                                           {4, u8{0xFF}},
                                           {36, tunnel.ctx().te_nh_idx},
                                           {124, default_stats(2)},
                                           {132, ifh::TE_TUNNEL}}));

  // Counted once, before the loop: a second companion made in round two would give entries + 2.
  const u32 entries = card::entry_count(table::te_nh);
  for (int round = 0; round < 2; ++round) {
    const auto ipv6 = hal::add(ldi_over({view}, FIB_HAL_PCODE_IPV6));
    EXPECT_EQ(card::entry_count(table::te_nh), entries + 1);
    // Unlike the IPv4 bucket, NP 2's copy carries the statistics word of NP 0, and word 36 names
    // the companion instead of the tunnel's own entry.
    EXPECT_THAT(bucket(ipv6, 0, 2), ImageIs({{0, u16{0x0202}},
                                             {4, u8{0xFF}},
                                             {12, u32{2}},
                                             {36, tunnel.ctx().v6te_nh_idx},
                                             {124, default_stats(0)},
                                             {132, ifh::TE_TUNNEL}}));
  }
  expect_clean_teardown();
}

TEST_F(BucketTest, ACompanionThatIsRefusedOrNotWrittenIsNotKept) {
  const auto transport = hal::add(tp_tunnel(hops[0], BACKUP_TUNNEL));
  const auto tunnel = hal::add(te_tunnel(hops[1]));
  const auto over = [](object_ref te) {
    return hal::declare(ldi_over({hal::add(next_hop_view(te))}, FIB_HAL_PCODE_IPV6));
  };
  // Taken once both tunnels exist, so that a later difference comes from a companion and not from
  // the tunnels themselves.
  const auto reserved = card::blocks(table::te_nh);

  EXPECT_EQ(hal::create(over(transport)), u32{EINVAL});
  const auto ldi = over(tunnel);
  calls::fail_next("vyn_prm_srh_te_nh_reserve", PRM_INVALID_DATA);
  EXPECT_EQ(hal::create(ldi), u32{EAGAIN});
  // The first write succeeds and the second fails, so the companion already has its block and has
  // to give it back.
  calls::fail_nth("vyn_prm_srh_te_nh_add", 2);
  EXPECT_EQ(hal::create(ldi), u32{EINVAL});
  EXPECT_EQ(card::blocks(table::te_nh), reserved);
  // The tunnel must not record a companion that was given back; the create below then makes a new
  // one.
  EXPECT_EQ(tunnel.ctx().flags & 0x1000, 0);

  ASSERT_EQ(hal::create(ldi), 0u);
  EXPECT_THAT(card::entry(table::te_nh, field_of<u32>(bucket(ldi), 36), 1), Not(IsEmpty()));
  expect_clean_teardown();
}

TEST_F(BucketTest, AFastNrldiBucketCarriesTheTunnelItself) {
  auto plan = te_tunnel(hops[2]);
  plan.attrs.l2nh_tx_nhid = hops[2].tx.attrs().nhid;
  const auto tunnel = hal::add(plan);
  const next_hop bundle = add_next_hop(ifh::BUNDLE);
  const auto nested = hal::add(te_tunnel_over(tunnel, bundle, BACKUP_TUNNEL));
  const auto ldi = hal::add(
      with_fastnrldi(ldi_over({hal::add(next_hop_view(tunnel)), hal::add(next_hop_view(nested))})));
  // The create leaves the FastNRLDI block wanted but not reserved; this second pass reserves and
  // fills it.
  ASSERT_EQ(hal::modify(ldi), 0u);

  // The next hop's adjacencies sit at 44 and 48 here, not at 36 and 40 as in an ordinary bucket,
  // and the statistics word is the tunnel's own for NP 3.
  EXPECT_THAT(entry_at(ldi.ctx().fastnrldi, 0, 3),
              ImageIs({{0, u16{0xE003}},
                       {4, u8{0xFF}},
                       {8, u32{24001}},
                       {12, u32{16001}},
                       {36, config().interfaces[ifh::PORT_2].sfp},
                       {40, card::vqi_range_of(2)},
                       {44, hops[2].tx.ctx().tx_adj},
                       {48, hops[2].rx.ctx().rx_adj},
                       {124, tunnel.ctx().stats_ptr[3]},
                       {132, ifh::PORT_2},
                       {144, hops[2].tx.attrs().nhid}}));
  // The second tunnel runs over the first, so word 44 is the first tunnel's `collapse_tx_adj_idx`
  // instead of the adjacency of a next hop.
  EXPECT_THAT(entry_at(ldi.ctx().fastnrldi, 1), ImageHas({{0, u32{0x038007}},
                                                          {16, u32{16002}},
                                                          {36, u32{0x21}},
                                                          {40, u32{0}},
                                                          {44, tunnel.ctx().collapse_tx_adj_idx},
                                                          {132, ifh::PORT_2}}));
  EXPECT_NE(tunnel.ctx().flags & 0x2000, 0);
}

TEST_F(BucketTest, AFastNrldiBucketFollowsItsTunnelToAnotherPathAndOffALostOne) {
  // Without the default LER profile only the copies ask the tunnel for a walk.
  card_config card;
  card.caps.default_ler = 0;
  start_with(card);
  const next_hop first = add_next_hop(ifh::PORT_1);
  const auto tunnel = hal::add(te_tunnel(first));
  const auto ldi = hal::add(with_fastnrldi(ldi_over({hal::add(next_hop_view(tunnel))})));
  ASSERT_EQ(hal::modify(ldi), 0u);
  // Takes the base from the context at each call, in case a walk has moved the block.
  const auto fast_bucket = [&] { return entry_at(ldi.ctx().fastnrldi, 0, 1); };
  ASSERT_THAT(fast_bucket(), ImageHas({{44, first.tx.ctx().tx_adj}, {48, first.rx.ctx().rx_adj}}));

  // The LDI itself is not modified here; its bucket changes through the walk that the tunnel asks
  // for.
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(hops[2])), 0u);
  // From here on an adjacency still copied from the former next hop would name an entry that is
  // gone.
  ASSERT_EQ(remove_next_hop(first), 0u);
  EXPECT_THAT(
      fast_bucket(),
      ImageHas({{44, hops[2].tx.ctx().tx_adj}, {48, hops[2].rx.ctx().rx_adj}, {132, ifh::PORT_2}}));
  EXPECT_THAT(audit_card(), IsEmpty());

  // Without a path the bucket drops, and keeps nothing that the path's delete frees.
  ASSERT_EQ(hal::modify(tunnel, incomplete_te_tunnel()), 0u);
  ASSERT_EQ(remove_next_hop(hops[2]), 0u);
  EXPECT_THAT(fast_bucket(), ImageHas({{2, u8{0x04}}, {44, u32{0}}, {48, u32{0}}}));
  EXPECT_THAT(audit_card(), IsEmpty());

  // A modify that moves nothing the bucket copied does not walk.
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(hops[3])), 0u);
  EXPECT_THAT(fast_bucket(), ImageHas({{44, hops[3].tx.ctx().tx_adj}}));
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(hops[3])), 0u);
  EXPECT_THAT(walks(), IsEmpty());
  expect_clean_teardown();
}

TEST_F(BucketTest, TheIpv6TeGettersCopyAnAdjacencyThatIsNotPending) {
  // Plain local structures take the place of real objects, with three values that can be told
  // apart, so the getters run without an LDI.
  hal_v6te_adj context{};
  context.cid = 2, context.te_adj = 0x77, context.fastnrldi.l2nh_tx_nhid = 0x99;
  hal_v6te_nh nh{};
  nh.base.eng_pd_ctx = reinterpret_cast<v6te_eng_ctx*>(&context);
  hal_v6te_adj adj{};
  ENGINE(fib_hal_kord_get_v6teadj)(&adj, &nh);
  EXPECT_EQ(context.v6te_flags, 1);

  ldi_path_fill plain{}, fast{}, pending{};
  ENGINE(fib_hal_kord_get_v6te_nh_adj)(&plain, &adj, 0);
  ENGINE(fib_hal_kord_get_v6te_nh_adj)(&fast, &adj, 1);
  // Set after the first two copies, so the third fill alone meets a pending adjacency, and it
  // reports a different status, 1 instead of 9.
  adj.pending = 1;
  ENGINE(fib_hal_kord_get_v6te_nh_adj)(&pending, &adj, 0);
  // The same cid of 2 becomes a txcid of 2 in the plain fill and 4 in the FastNRLDI fill, and the
  // nhid 0x99 lands in a different member.
  EXPECT_THAT((std::array{plain.te_nh_tbl_idx, plain.txcid, plain.nhid_copy, plain.tx_status}),
              ElementsAre(0x77, 2, 0x99, 9));
  EXPECT_THAT((std::array{fast.txcid, fast.tx.u.fastnrldi.l2nh_tx_nhid}), ElementsAre(4, 0x99));
  EXPECT_THAT((std::array{pending.teadjptr, pending.tx_status}), ElementsAre(1, 1));
}

}  // namespace
