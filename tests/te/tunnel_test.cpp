// A tunnel's entries: what they hold for each kind of tunnel and of path.

#include "builders/ldi.h"
#include "standin_fabric.h"
#include "standin_kord_hw.h"
#include "standin_nhtbl.h"
#include "standin_stats.h"
#include "te_test.h"

namespace {

// Creates one plain tunnel and follows it into both tables, the context, the slow path, the walks
// and the event counters. With NPs 1 and 3 running, code that indexed stats_ptr by position (0 and
// 1) instead of by NP number would put a wrong statistics word into the entries.
TEST_F(TeTest, TunnelIsWrittenOnEveryRunningNpThroughTheIpv4Handle) {
  hal::set_update_thread(3);
  calls::record();
  const auto tunnel = hal::add(te_tunnel(path));
  const te_eng_pdctx& ctx = tunnel.ctx();
  const interface_config& port = config().interfaces[ifh::PORT_1];

  EXPECT_EQ(card::entries(table::te_nh).size(), 2u);
  // The two NPs must not share a counter. The loop then finds each address in the entries of its
  // own NP.
  EXPECT_NE(ctx.stats_ptr[1], ctx.stats_ptr[3]);
  for (const u32 np : {1, 3}) {
    EXPECT_TRUE(card::is_counter(ctx.stats_ptr[np]));
    EXPECT_THAT(entry_of(tunnel, np), LabelledEntry(ctx.stats_ptr[np], {{4, rx()}, {8, tx()}}));
    // The collapse entry repeats the label pair, 24001 at offset 32 and 16001 at 37, each followed
    // by its valid byte, and the same statistics word, and adds the port of the path. ImageIs
    // compares the whole image, so a stray byte anywhere else fails as well.
    EXPECT_THAT(collapse_of(tunnel, np), ImageIs({{2, u8{0x01}},
                                                  {8, ctx.stats_ptr[np]},
                                                  {12, u8{0x08}},
                                                  {16, port.sfp},
                                                  {20, card::vqi_range_of(1)},
                                                  {24, ifh::PORT_1},
                                                  {32, u32{24001}},
                                                  {36, u8{1}},
                                                  {37, u32{16001}},
                                                  {41, u8{1}}}));
  }
  for (const call& request : calls::logged("vyn_prm_srh_")) {
    EXPECT_EQ(request.args[0], IPV4_PRM_HANDLE) << request;
  }
  // A create has to write with adds alone. A mod here would mean that it took its entries for
  // existing ones.
  EXPECT_THAT(calls::logged("_mod"), IsEmpty());
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{30, 32, 5, 1}));

  const nhtbl_entry slow_path = card::slow_path_entry(te_nhid(24001));
  EXPECT_TRUE(slow_path.valid);
  EXPECT_EQ(slow_path.ifh, ifh::TE_TUNNEL);
  expect_clean_teardown();
  // Read after the teardown, so that whatever the delete counts is included. Counter 12 stays at 0
  // because nothing was modified; the next test finds it at 1 after a single modify.
  EXPECT_THAT((std::vector{event(11), event(12), event(13), event(14), event(16), event(20)}),
              ElementsAre(1, 0, 1, 1, 1, 1));
}

// The context is copied before the restart, and the entries are looked up by that copy afterwards.
// The test therefore fails if the modify moves to new keys or statistics words instead of writing
// over the old ones.
TEST_F(TeTest, ModifyAfterARestartRewritesEverythingInPlace) {
  const auto tunnel = hal::add(te_tunnel(path));
  const next_hop bundle = add_next_hop(ifh::BUNDLE);
  const te_eng_pdctx before = tunnel.ctx();
  config().caps.default_ler = 0;
  restart();

  calls::record();
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(bundle, {.local_label = 300, .outlabel = 0})), 0u);

  // Two running NPs give two calls for each table, the tunnel entries before the collapse entries.
  // An add in this list would mean that the restart had made the tunnel forget what it already
  // holds.
  EXPECT_THAT(calls::logged_names("vyn_prm_srh_"),
              ElementsAre(TE_MOD, TE_MOD, "vyn_prm_srh_tx_adj_mod", "vyn_prm_srh_tx_adj_mod"));
  // An outlabel of 0 means that there is no second label, so neither the label at 25 nor its valid
  // byte at 29 may be left over from the first write.
  EXPECT_THAT(card::entry(table::te_nh, before.te_nh_idx, 3), ImageIs({{4, bundle.rx.ctx().rx_adj},
                                                                       {8, bundle.tx.ctx().tx_adj},
                                                                       {20, u32{300}},
                                                                       {24, u8{1}},
                                                                       {40, before.stats_ptr[3]}}));
  EXPECT_THAT(
      card::entry(table::tx_adj, before.collapse_tx_adj_idx, 3),
      ImageHas({{12, u8{0x02}}, {16, u16{0x21}}, {32, u32{300}}, {37, u32{0}}, {41, u8{0}}}));
  // The slow path entry is found by the local label. Moving from 24001 to 300 must therefore
  // withdraw the old entry as well as add the new one.
  EXPECT_FALSE(card::slow_path_entry(te_nhid(24001)).valid);
  EXPECT_TRUE(card::slow_path_entry(te_nhid(300)).valid);
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
  EXPECT_EQ(event(12), 1u);
  expect_clean_teardown();
}

// An incomplete tunnel already reserves its key and its counters. Both are read before the first
// modify and used to the end, so each change of form has to happen under the same key and with the
// same statistics word.
TEST_F(TeTest, PlaceholderAndFullEntryTakeTurnsUnderOneKey) {
  const auto tunnel = hal::add(incomplete_te_tunnel());
  const u32 key = tunnel.ctx().te_nh_idx;
  const u32 stats = tunnel.ctx().stats_ptr[3];
  const auto placeholder = ImageIs({{0, u8{0x01}}, {40, stats}});
  // The collapse entry drops, with its form bit set.
  const auto collapse_placeholder = ImageIs({{0, u8{0x04}}, {2, u8{0x01}}, {8, stats}});
  EXPECT_THAT(card::entry(table::te_nh, key, 3), placeholder);
  EXPECT_THAT(collapse_of(tunnel, 3), collapse_placeholder);

  ASSERT_EQ(hal::modify(tunnel, te_tunnel(path)), 0u);
  EXPECT_THAT(card::entry(table::te_nh, key, 3), LabelledEntry(stats, {{4, rx()}, {8, tx()}}));
  EXPECT_THAT(collapse_of(tunnel, 3), ImageHas({{24, ifh::PORT_1}}));
  // Between the two forms the flags differ in bit 0x02 alone: 0x0422 with a path, 0x0420 without.
  // Going back to the placeholder has to clear it again.
  EXPECT_EQ(tunnel.ctx().flags, 0x0422);

  ASSERT_EQ(hal::modify(tunnel, incomplete_te_tunnel()), 0u);
  EXPECT_THAT(card::entry(table::te_nh, key, 3), placeholder);
  EXPECT_THAT(collapse_of(tunnel, 3), collapse_placeholder);
  EXPECT_EQ(tunnel.ctx().flags, 0x0420);
  expect_clean_teardown();
}

// One tunnel is moved from interface to interface, so a value left over from the case before shows
// up. BUNDLE_VLAN, for instance, leaves 0x42, and PORT_3 must take bit 0x40 away again to reach
// 0x02. The order of the cases matters: the last one expects channel 3 because PORT_3 came just
// before it.
TEST_F(TeTest, ChannelAndFlagsFollowThePathsInterface) {
  const auto tunnel = hal::add(te_tunnel(path));
  const struct {
    u32 ifh;
    u32 channel;
    u16 flags;
  } cases[] = {
      {ifh::BUNDLE, 4, 0x42},           {ifh::VLAN, 1, 0x02},
      {ifh::BUNDLE_VLAN, 4, 0x42},      {ifh::PORT_3, 3, 0x02},
      {ifh::REMOTE_SLOT_PORT, 3, 0x00},  // Without a transmit side the channel stays as it was.
  };
  for (const auto& [interface, channel, flags] : cases) {
    SCOPED_TRACE(interface);
    const next_hop hop = add_next_hop(interface);
    ASSERT_EQ(hal::modify(tunnel, te_tunnel(hop)), 0u);
    EXPECT_EQ(tunnel.ctx().chan_id, channel);
    EXPECT_EQ(tunnel.ctx().flags & 0x42, flags);
    // A hop on a remote slot has no transmit side, so its tx adjacency must be written as 0 and
    // not keep that of PORT_3.
    EXPECT_THAT(entry_of(tunnel),
                ImageHas({{4, hop.rx.ctx().rx_adj}, {8, hop.tx ? hop.tx.ctx().tx_adj : 0u}}));
    EXPECT_THAT(collapse_of(tunnel), ImageHas({{24, interface}}));
  }
}

TEST_F(TeTest, SpecialPathLendsItsAdjacenciesButNoPort) {
  const next_hop drop = add_special_next_hop(FIB_HAL_NH_SPL_DEFAULT_DROP, FIB_HAL_PCODE_IPV6);
  auto plan = te_tunnel(drop, {.outlabel = 0});
  // The plan names a valid transmit nhid on purpose. The exact match on the collapse entry below
  // has nothing at offset 28, which shows that a special path keeps the nhid out.
  plan.attrs.l2nh_tx_nhid = path.tx.attrs().nhid;
  const auto tunnel = hal::add(plan);

  const spl_adj_rec& record = ENGINE(spl_adj)[1][3];
  // Without this check the comparison that follows could pass with zeros on both sides.
  ASSERT_NE(record.rx_adj, 0u);
  EXPECT_THAT(entry_of(tunnel), ImageHas({{4, record.rx_adj}, {8, record.tx_adj}}));
  EXPECT_THAT(collapse_of(tunnel),
              ImageIs({{2, u8{1}}, {8, tunnel.ctx().stats_ptr[1]}, {32, u32{24001}}, {36, u8{1}}}));

  const next_hop glean = add_glean_next_hop(ifh::BUNDLE);
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(glean)), 0u);
  // A glean path mixes its sources: the rx adjacency is that of its own next hop, the tx adjacency
  // comes from the table of special adjacencies. Its bundle still sets the flags, 0x42 as in the
  // test above.
  EXPECT_THAT(entry_of(tunnel),
              ImageHas({{4, glean.rx.ctx().rx_adj}, {8, ENGINE(spl_adj)[0][2].tx_adj}}));
  EXPECT_EQ(tunnel.ctx().flags & 0x42, 0x42);

  glean.special.attrs().nh_spl_type = 9;
  EXPECT_EQ(hal::modify(tunnel), 22u);
  // The refused type must not leave the glean adjacencies in the context. The OR is 0 only if both
  // are.
  EXPECT_EQ(tunnel.ctx().rx_adj | tunnel.ctx().tx_adj, 0u);
}

TEST_F(TeTest, CollapseEntryCarriesAnNhidThatMayBeForwardedTo) {
  // Adds a new tunnel for each combination, so every entry checked here comes from a create.
  const auto collapse_with = [](const next_hop& hop, u32 nhid) {
    auto plan = te_tunnel(hop);
    plan.attrs.l2nh_tx_nhid = nhid;
    return collapse_of(hal::add(plan));
  };
  const u32 nhid = path.tx.attrs().nhid;

  // A usable nhid adds bit 0x04 to the 0x08 of a plain port, which gives 0x0C, and puts the nhid
  // at offset 28. Over an MPLS next hop it is converted first. The nhid of a TE tunnel is left
  // out, and the byte stays at 0x08.
  EXPECT_THAT(collapse_with(path, nhid), ImageHas({{12, u8{0x0C}}, {28, nhid}}));
  EXPECT_THAT(collapse_with(add_next_hop(ifh::PORT_3, FIB_HAL_PCODE_MPLS), nhid),
              ImageHas({{12, u8{0x0C}}, {28, card::mpls_nhid(nhid)}}));
  EXPECT_THAT(collapse_with(path, te_nhid(24001)), ImageHas({{12, u8{0x08}}, {28, u32{0}}}));
}

TEST_F(TeTest, ProtectedOrCarriedTunnelPointsAtTheOtherTunnelWithoutOwningIt) {
  const auto other = hal::add(te_tunnel(add_next_hop(ifh::PORT_3), BACKUP_TUNNEL));
  const u32 other_key = other.ctx().te_nh_idx;
  // The value 0x777 comes from the protect context and not from the path, so finding it at offset
  // 4 proves which of the two the entry took. The tx adjacency remains that of the path.
  const auto tunnel = add_with(protected_te_tunnel(path, {}, other), protects(0x777));
  const u32 stats = tunnel.ctx().stats_ptr[1];
  EXPECT_THAT(
      entry_of(tunnel),
      LabelledEntry(stats,
                    {{4, u32{0x777}}, {8, tx()}, {16, other_key}, {30, u32{17001}}, {34, u8{1}}}));
  EXPECT_TRUE(tunnel.ctx().flags & 0x0004);

  tunnel.attrs().tunnel_over_tunnel = 1;
  ASSERT_EQ(hal::modify(tunnel, FIB_HAL_ACTION_MODIFY, protects(0x777)), 0u);
  // Once the tunnel runs over the other one, the label at 30 changes from 17001 to 16001, the
  // tunnel's own outgoing label, while protection still supplies the rx adjacency.
  EXPECT_THAT(entry_of(tunnel), ImageHas({{0, u8{0x02}}, {4, u32{0x777}}, {30, u32{16001}}}));

  ASSERT_EQ(hal::modify(tunnel, te_tunnel_over(other, path)), 0u);
  EXPECT_THAT(
      entry_of(tunnel),
      LabelledEntry(
          stats,
          {{0, u8{0x02}}, {4, rx()}, {8, tx()}, {16, other_key}, {30, u32{16001}}, {34, u8{1}}}));
  EXPECT_FALSE(tunnel.ctx().flags & 0x0004);

  // What the context remembers of the other tunnel reaches neither the entry nor the delete.
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(path)), 0u);
  EXPECT_THAT(entry_of(tunnel), LabelledEntry(stats, {{4, rx()}, {8, tx()}}));
  ASSERT_EQ(hal::remove(tunnel), 0u);
  // The other tunnel is looked at before the teardown, which would delete it anyway. Its entry
  // must outlive the tunnel that pointed at it.
  EXPECT_THAT(entry_of(other), Not(IsEmpty()));
  expect_clean_teardown();
}

TEST_F(TeTest, ProtectedTpTunnelHasABackupEntryOfItsOwn) {
  const next_hop backup = add_next_hop(ifh::PORT_3);
  calls::record();
  const auto tunnel = add_with(protected_tp_tunnel(path, {}, backup, {}), protects(0x777, 0x888));
  const te_eng_pdctx& ctx = tunnel.ctx();

  // The backup entry has to be written first, because the main entry refers to it by key at offset
  // 16.
  EXPECT_THAT(calls::logged(TE_ADD)[0].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0, ctx.bkup_te_nh));
  EXPECT_THAT(card::entry(table::te_nh, ctx.bkup_te_nh), ImageIs({{4, backup.rx.ctx().rx_adj},
                                                                  {8, backup.tx.ctx().tx_adj},
                                                                  {20, u32{25001}},
                                                                  {24, u8{1}},
                                                                  {25, u32{17001}},
                                                                  {29, u8{1}}}));
  EXPECT_THAT(
      entry_of(tunnel),
      LabelledEntry(
          ctx.stats_ptr[1],
          {{0, u8{0x04}}, {4, u32{0x777}}, {8, tx()}, {12, u32{0x888}}, {16, ctx.bkup_te_nh}}));
  EXPECT_THAT(collapse_of(tunnel), ImageHas({{24, ifh::PORT_1}}));

  ASSERT_EQ(hal::modify(tunnel, FIB_HAL_ACTION_MODIFY, protects(0x777, 0)), 0u);
  // A selector adjacency of 0 clears both offset 12 and the 0x04 in the first byte, but the
  // pointer to the backup entry stays.
  EXPECT_THAT(entry_of(tunnel), ImageHas({{0, u8{0}}, {12, u32{0}}, {16, ctx.bkup_te_nh}}));

  ASSERT_EQ(hal::remove(tunnel), 0u);
  // Both entries were written, so a delete gives them back. A release is for a key that was
  // reserved and never written, as the unprotected tunnel below has it.
  EXPECT_THAT(calls::logged(TE_RELEASE), IsEmpty());

  // Without protection the entry is only reserved.
  ASSERT_EQ(hal::remove(hal::add(tp_tunnel(path))), 0u);
  EXPECT_EQ(calls::logged(TE_RELEASE).size(), 1u);
  expect_clean_teardown();
}

TEST_F(TeTest, SrTeTunnelPointsAtItsLdisOnceBothAreKnown) {
  const next_hop second = add_next_hop(ifh::PORT_3);
  const auto ldi = hal::add(ldi_over({path, second}));
  const auto lsp = hal::add(ldi_over({second, path}));
  const auto tunnel = hal::add(sr_te_tunnel(ldi, {}, 2));
  // With one of its two LDIs missing, the tunnel has nothing complete to point at and writes no
  // entry.
  EXPECT_THAT(entry_of(tunnel), IsEmpty());

  std::vector<image_field> fields = {{0, u8{0x20}},
                                     {44, ldi.ctx().ldi_tbl_idx},
                                     {48, lsp.ctx().ldi_tbl_idx},
                                     {60, u8{2}},
                                     {64, card::ECMP_TABLE_BASES.nr_ldi}};
  ASSERT_EQ(hal::modify(tunnel, sr_te_tunnel(ldi, lsp, 2)), 0u);
  const u32 stats = tunnel.ctx().stats_ptr[1];
  EXPECT_THAT(entry_of(tunnel), LabelledEntry(stats, fields));

  // A backup path marks the second label valid even where there is none.
  ASSERT_EQ(hal::modify(tunnel, sr_te_tunnel(ldi, lsp, 2, path, {.outlabel = 0})), 0u);
  // A later field overrides an earlier one at the same offset. The 0 at offset 0 replaces 0x20,
  // and the 0 at 25 replaces the default 16001, while the default valid byte at 29 stays at 1.
  fields.insert(fields.end(), {{0, u8{0}}, {4, rx()}, {8, tx()}, {25, u32{0}}});
  EXPECT_THAT(entry_of(tunnel), LabelledEntry(stats, fields));

  // The LDI's walk takes the tunnel along to its new block.
  const u32 old_block = ldi.ctx().ldi_tbl_idx;
  ASSERT_EQ(hal::modify(ldi, ldi_over({path, second, path})), 0u);
  // The third path must really move the LDI, or the next check would pass with the old index. The
  // tunnel itself is not modified here.
  EXPECT_NE(ldi.ctx().ldi_tbl_idx, old_block);
  EXPECT_THAT(entry_of(tunnel), ImageHas({{44, ldi.ctx().ldi_tbl_idx}}));

  // A tunnel without an index, as a failed create leaves it, writes nothing under key 0.
  calls::record();
  EXPECT_EQ(hal::modify(hal::declare(sr_te_tunnel(ldi, lsp, 2))), 0u);
  EXPECT_EQ(hal::modify(hal::declare(incomplete_te_tunnel())), 0u);
  EXPECT_THAT(calls::logged("vyn_prm_srh_"), IsEmpty());
  expect_clean_teardown();
}

}  // namespace
