// The tunnels, labels, LDIs and routes that run over a protected path.

#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/rldi.h"
#include "card_audit.h"
#include "frr_test.h"

namespace {

// Adds builders for labels and LDIs that use a protected path, and readers for the bucket and
// label entries they produce.
class FrrUsersTest : public FrrTest {
 protected:
  // Buckets of an LDI are consecutive; the offset is stepped with vyn_prm_lptr_incr from the LDI's
  // first index, so 0 reads the first bucket.
  static image bucket(ldi_object ldi, u32 offset = 0) {
    return card::entry(table::nr_ldi, vyn_prm_lptr_incr(ldi.ctx().ldi_tbl_idx, offset));
  }

  // Swaps label 100 for 200 on the primary and carries 300 as the backup label. These three
  // numbers reappear in the entries that the tests check.
  blueprint<hal_li> protected_label(object_ref backup, u32 sub_type = 10) const {
    auto plan = swap_label(100, 200, primary, sub_type);
    plan.attrs.bkup_label = 300;
    plan.attrs.bkup_lbl_valid = 1;
    return protected_by(plan, backup);
  }

  // The label is added before the LDI that refers to it. The LDI gets its backup through that
  // label and not directly.
  ldi_object add_midpoint_ldi(object_ref backup) const {
    const auto label = hal::add(protected_label(backup));
    return hal::add(ldi_over({primary}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, label));
  }

  // The key is that of label 100 as added with NOT_EOS; a leaf added with EOS would not be found
  // under it.
  static image label_entry() { return card::entry(table::label_ufib, image{100, 0, 0, 0, 0}); }
};

TEST_F(FrrUsersTest, AProtectedLabelLearnsTheBackupsEntryAndItsTunnelsChannel) {
  const auto over_tunnel = add_mpls_frr(primary, add_backup_tunnel()).backup;
  const auto over_hop = add_mpls_frr(primary, alternate).backup;

  for (const u32 sub_type : {10, 11, 12, 14}) {
    SCOPED_TRACE(sub_type);
    // The label takes the channel of a backup tunnel, here 3. A next-hop backup has no tunnel, and
    // the label then holds 255.
    for (const auto& [backup, channel] : {std::pair(over_tunnel, 3u), {over_hop, 255u}}) {
      const auto label = hal::add(protected_label(backup, sub_type));
      EXPECT_EQ(label.ctx().midpt_tenh_idx, backup.ctx().dummy_te_nh_idx);
      EXPECT_EQ(label.ctx().midpt_te_chan_id, channel);

      // Clearing the flag in place and updating must drop the learned index, or the label would
      // keep pointing at an entry it no longer uses.
      label.attrs().is_protected = 0;
      ASSERT_EQ(hal::modify(label), 0u);
      EXPECT_EQ(label.ctx().midpt_tenh_idx, 0u);
    }
  }
  // Sub-type 0 and recursive labels do not learn the entry, even with a backup attached.
  EXPECT_EQ(hal::add(protected_label(over_tunnel, 0)).ctx().midpt_tenh_idx, 0u);
  EXPECT_EQ(hal::add(protected_by(recursive_label(100, 200, 14), over_tunnel)).ctx().midpt_tenh_idx,
            0u);
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, AMidpointOverABackupTunnelLeavesThroughTheSpecialEntry) {
  const auto tunnel = add_backup_tunnel();
  const mpls_frr_pair pair = add_mpls_frr(primary, tunnel);
  const ldi_object ldi = add_midpoint_ldi(pair.backup);
  hal::add(label_leaf(100, NOT_EOS, ldi));

  // The bucket points at the backup's TE-NH entry in offset 36 and carries the backup label 300 in
  // offset 28.
  EXPECT_THAT(bucket(ldi), ImageHas({{4, u8{0xFF}},
                                     {28, u32{300}},
                                     {36, pair.backup.ctx().dummy_te_nh_idx},
                                     {40, u32{0x05}}}));
  // The leaf holds copies: the swap label 200, the backup label 300, the tunnel's collapsed tx
  // adjacency and the protect's special rx entry. Copies go stale when their source changes, which
  // is why a changed backup has to reach its leaves.
  EXPECT_THAT(label_entry(), ImageHas({{28, ifh::PORT_1},
                                       {41, u32{200}},
                                       {46, u32{300}},
                                       {50, u8{1}},
                                       {52, tunnel.ctx().collapse_tx_adj_idx},
                                       {56, special_rx(pair.protect)}}));
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, AFastSwitchedMidpointFollowsItsBackupToAnotherBypass) {
  const auto old_bypass = add_backup_tunnel();
  const mpls_frr_pair pair = add_mpls_frr(primary, old_bypass);
  const auto label = hal::add(protected_label(pair.backup));
  const auto ldi = hal::add(ldi_over({primary}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, label));
  hal::add(label_leaf(100, NOT_EOS, ldi));
  const auto new_bypass = hal::add(te_tunnel(primary, {ifh::TE_TUNNEL, 24003, 16003}));

  // The change of bypass has to reach the leaf during this update, because the old bypass is
  // removed right after it and its adjacency may no longer be named.
  ASSERT_EQ(hal::modify(pair.backup, mpls_backup(pair.protect, primary, new_bypass)), 0u);
  ASSERT_EQ(hal::remove(old_bypass), 0u);
  EXPECT_THAT(label_entry(), ImageHas({{52, new_bypass.ctx().collapse_tx_adj_idx}}));
  EXPECT_THAT(audit_card(), IsEmpty());

  // Nothing that the leaf copied has moved.
  ASSERT_EQ(hal::modify(pair.backup, mpls_backup(pair.protect, primary, new_bypass)), 0u);
  // A repeated update with the same bypass asks for no walk, so the leaves are not revisited for
  // nothing.
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
  ASSERT_EQ(hal::modify(label), 0u);
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, AMidpointOverAPlainBackupHasNoTunnelToName) {
  const mpls_frr_pair pair = add_mpls_frr(primary, alternate);
  const ldi_object ldi = add_midpoint_ldi(pair.backup);
  hal::add(label_leaf(100, NOT_EOS, ldi));

  EXPECT_THAT(bucket(ldi), ImageHas({{36, pair.backup.ctx().dummy_te_nh_idx}}));
  // Offset 52, which holds the tunnel's adjacency in the tunnel case, is 0 here, while offset 56
  // still names the special rx entry.
  EXPECT_THAT(label_entry(),
              ImageHas({{8, ldi.ctx().ldi_tbl_idx}, {52, u32{0}}, {56, special_rx(pair.protect)}}));
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, AProtectedTunnelAndItsFastBucketLeaveThroughTheSpecialEntry) {
  const auto backup = add_backup_tunnel();
  const auto protect = hal::add(mpls_protect(primary));
  const auto tunnel = hal::add(protected_te_tunnel(primary, protect, backup));
  const auto view = hal::add(next_hop_view(tunnel));
  const auto ldi = hal::add(with_fastnrldi(ldi_over({view, view})));
  ASSERT_EQ(hal::modify(ldi), 0u);

  // A protected tunnel's own entry plays the part of the backup's first entry: offset 4 is the
  // special rx entry and offset 16 the backup tunnel's entry.
  EXPECT_THAT(te_entry(tunnel.ctx().te_nh_idx),
              ImageHas({{4, special_rx(protect)}, {16, backup.ctx().te_nh_idx}}));
  // The fast bucket repeats both adjacencies itself, so it has to agree with the tunnel's entry on
  // the special rx index.
  EXPECT_THAT(card::entry(table::nr_ldi, ldi.ctx().fastnrldi),
              ImageHas({{16, TE_MERGE_POINT_LABEL},
                        {44, backup.ctx().collapse_tx_adj_idx},
                        {48, special_rx(protect)}}));

  // Updating the protect must get through the objects that use it without an error.
  ASSERT_EQ(hal::modify(protect), 0u);
  EXPECT_EQ(hal::last_update().walk_status, 0u);
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, AnMplsTpTunnelsSelectorIsAProtectOfItsOwn) {
  const auto protect = hal::add(mpls_protect(primary));
  const auto selector = hal::add(mpls_tp_protect(primary));
  const auto tunnel = hal::add(protected_tp_tunnel(primary, protect, alternate, selector));
  // Switching over the selector must leave the protect alone, although both are built on the same
  // primary.
  ASSERT_EQ(hal::modify(selector, FIB_HAL_ACTION_FRR), 0u);

  const image entry = te_entry(tunnel.ctx().te_nh_idx);
  // The indexes are read from the written tunnel entry, so this checks the links as well as the
  // entries they lead to: offset 4 is still up, while offset 12 leads to the selector's marked
  // entry.
  EXPECT_EQ(rx_entry(field_of<u32>(entry, 4)), up(primary));
  EXPECT_THAT(rx_entry(field_of<u32>(entry, 12)), ImageIs({{1, u8{0x10}}}));
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, ABucketWithAnAlternatePointsAtThePairsPrimaryEntry) {
  const lfa_pair pair = add_lfa(primary, alternate);
  const u32 entry = pair.backup.ctx().pri_te_nh;
  // The last argument attaches the pair to path 1, so bucket 0 keeps a direct tx adjacency and
  // bucket 1 points at the pair's primary entry.
  const auto ldi = hal::add(with_lfa(ldi_over({alternate, primary}), pair, 1));
  EXPECT_THAT(bucket(ldi, 0), ImageHas({{36, alternate.tx.ctx().tx_adj}}));
  EXPECT_THAT(bucket(ldi, 1),
              ImageHas({{4, u8{0xFF}}, {36, entry}, {40, u32{0x04}}, {132, ifh::PORT_1}}));
  EXPECT_TRUE(bucket(ldi, 1).at(1) & 0x02);

  const auto label = hal::add(swap_label(100, 200, primary));
  const auto labelled =
      hal::add(with_lfa(ldi_over({primary}), pair).with(FIB_HAL_OBJECT_LI, label));
  // Offset 36 is the same as without a label; the flags at offset 40 grow from 0x04 to 0x0C, so
  // the label adds bit 0x08.
  EXPECT_THAT(bucket(labelled), ImageHas({{12, u32{200}}, {36, entry}, {40, u32{0x0C}}}));

  const auto collapsed = hal::add(with_lfa(collapsed_ldi({{primary}}), pair));
  EXPECT_THAT(card::entry(table::nr_ldi, collapsed.ctx().nrldi_table_idx),
              ImageHas({{36, entry}, {40, u32{0x04}}}));
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, ProtectedAndSrTeBucketsCarryBothAdjacenciesThemselves) {
  const lfa_pair pair = add_lfa(primary, alternate);
  // In these buckets offset 36 holds the primary's tx adjacency itself, not the index of the
  // pair's primary entry as in the test above.
  const image_field primary_tx{36, primary.tx.ctx().tx_adj};
  const image_field switching_rx{40, pair.backup.ctx().backup.rx_adj_idx};
  const u32 backup_tx = alternate.tx.ctx().tx_adj;

  auto plan = with_lfa(ldi_over({primary}), pair);
  plan.attrs.sub_type = 6;
  // Besides the primary, the bucket holds the rx entry that switches and the alternate's tx
  // adjacency. An SR-TE bucket keeps the same fields but puts the alternate at offset 152 instead
  // of 44.
  EXPECT_THAT(bucket(hal::add(plan)),
              ImageHas({{2, u8{0x10}}, primary_tx, switching_rx, {44, backup_tx}}));

  const auto label = hal::add(sr_te_label(100, {201}, {301}));
  EXPECT_THAT(bucket(hal::add(with_lfa(ldi_over({primary}), pair).with(FIB_HAL_OBJECT_LI, label))),
              ImageHas({{4, u8{0xFF}}, primary_tx, switching_rx, {152, backup_tx}}));
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, BucketsThatCopiedAnAlternateFollowTheBackupToAnother) {
  const lfa_pair pair = add_lfa(primary, alternate);
  auto plan = with_lfa(ldi_over({primary}), pair);
  plan.attrs.sub_type = 6;
  const auto protected_ldi = hal::add(plan);
  const auto label = hal::add(sr_te_label(100, {201}, {301}));
  const auto sr_te_ldi =
      hal::add(with_lfa(ldi_over({primary}), pair).with(FIB_HAL_OBJECT_LI, label));
  const next_hop other = add_next_hop(ifh::BUNDLE);

  ASSERT_EQ(hal::modify(pair.backup, lfa_backup(pair.protect, primary, other)), 0u);
  // The old alternate can go only if no bucket still holds its tx adjacency, so the backup's
  // update must have rewritten both copies by now.
  ASSERT_EQ(remove_next_hop(alternate), 0u);
  EXPECT_THAT(bucket(protected_ldi), ImageHas({{44, other.tx.ctx().tx_adj}}));
  EXPECT_THAT(bucket(sr_te_ldi), ImageHas({{152, other.tx.ctx().tx_adj}}));
  EXPECT_THAT(audit_card(), IsEmpty());

  ASSERT_EQ(hal::modify(pair.backup, lfa_backup(pair.protect, primary, other)), 0u);
  // The alternate is the same as before, so the buckets need no second visit.
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
  expect_clean_teardown();
}

TEST_F(FrrUsersTest, ASwitchOverCostsTheSameHoweverManyRoutesUseThePath) {
  const lfa_pair lfa = add_lfa(primary, alternate);
  const mpls_frr_pair mpls = add_mpls_frr(primary, add_backup_tunnel());
  const auto ip_ldi = hal::add(with_lfa(ldi_over({primary, alternate}), lfa));
  const auto label_ldi = add_midpoint_ldi(mpls.backup);

  // The counter lives outside the loop: the first round adds 1 route and the second adds the other
  // 499, each with a prefix and a label of its own.
  u32 routes = 0;
  for (const u32 total : {1, 500}) {
    for (; routes < total; ++routes) {
      hal::add(ipv4_leaf(0x0A000000 + (routes << 8), 24, ip_ldi));
      hal::add(label_leaf(1000 + routes, EOS, label_ldi));
    }
    calls::record();
    EXPECT_EQ(switch_over(lfa), 0u);
    EXPECT_EQ(switch_over(mpls), 0u);
    // Three rewritten rx entries cover both switch-overs, with 1 route as with 500, because the
    // routes reach the path through shared entries.
    EXPECT_THAT(calls::logged_names("vyn_prm_srh"), ElementsAre(RX_ADD, RX_ADD, RX_ADD));
    EXPECT_THAT(calls::logged("walk_reason"), IsEmpty());
    // Both paths are switched back so that the second round starts from the same state as the
    // first.
    EXPECT_EQ(switch_back(lfa), 0u);
    EXPECT_EQ(switch_back(mpls), 0u);
  }
  expect_clean_teardown();
}

}  // namespace
