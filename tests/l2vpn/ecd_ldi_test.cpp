// The ECD LDI's entries over each kind of child, and what is left after failures.

#include "builders/label.h"
#include "builders/te.h"
#include "builders/tunnel.h"
#include "l2vpn_test.h"
#include "standin_stats.h"

namespace {

// Adds a TE tunnel over `port`, and a view of it, to the neighbours of the base fixture, as the
// usual resolved child.
class EcdLdiTest : public L2vpnTest {
 protected:
  void SetUp() override {
    // The base has to run first, because it starts the card and adds the `port` that the tunnel is
    // built on.
    L2vpnTest::SetUp();
    te = hal::add(te_tunnel(port));
    te_view = hal::add(next_hop_view(te));
  }

  static image entry(ecd_object ecd) {
    return card::entry(table::l2vpn_ldi, ecd.ctx().l2vpn_ldi_idx);
  }
  static image bucket(ecd_object ecd) {
    // This is the object's own block, which exists only once a tunnel child has needed it. Over a
    // label the entry points at the label's block and not at this one.
    return card::entry(table::nr_ldi, ecd.ctx().pref_path_ldi_idx);
  }
  // Matches the whole entry, so a stray inline label or an old block index in another field makes
  // it fail.
  static auto PointsAt(u32 block, u16 buckets) {
    return ImageIs({{0, u8{0x04}}, {4, buckets}, {8, block}});
  }

  object<hal_te_nh> te;
  object_ref te_view;
};

TEST_F(EcdLdiTest, TellsTheHalWhichBuffersToCollect) {
  // The specification is compared as raw bytes at fixed offsets, so moving a field in the
  // structure fails this test even if the values are unchanged.
  const auto* bytes = reinterpret_cast<const u8*>(hal::spec(87));
  EXPECT_THAT(image(bytes, bytes + 1008),
              ImageHas({{32, u64{0}},
                        {40, std::array<u32, 2>{5, 5}},
                        {48, u64{20}},
                        {56, std::array<u32, 7>{6, 18, 8, 5, 83, 90, 0}},
                        {524, std::array<u32, 6>{2, 2, 2, 2, 0, 0}},
                        {1000, u32{1}}}));
}

TEST_F(EcdLdiTest, KeepsItsIndicesFromTeTunnelToGreTunnelToLabelToUnresolved) {
  const gre_next_hop gre = add_gre_next_hop();
  const auto ldi = hal::add(ldi_over({port, bundle, port}));
  const auto label = hal::add(label_leaf(16001, EOS, ldi));

  const ecd_object ecd = hal::add(ecd_ldi(te_view));
  // The index and the holdings are noted once, after the create. All the later steps must keep
  // both.
  const u32 own_block = ecd.ctx().pref_path_ldi_idx;
  const holdings held = current_holdings();
  EXPECT_TRUE(hal::last_update().cleaned_up);
  EXPECT_EQ(ecd.ctx().flags, 0x21);
  EXPECT_EQ(card::block_size(table::nr_ldi, own_block), 1u);
  EXPECT_EQ(entry(ecd).size(), 32u);
  EXPECT_THAT(entry(ecd), PointsAt(own_block, 1));
  EXPECT_THAT(bucket(ecd), ImageIs({{0, u16{0x0201}},
                                    {4, u8{0xFF}},
                                    {36, te.ctx().te_nh_idx},
                                    {124, card::np_stats_base(0)}}));

  // The next modify has to find its indices in the object's context, since the restart comes
  // between it and the create.
  restart();
  calls::record();
  ASSERT_EQ(hal::modify(ecd, ecd_ldi(gre)), 0u);
  // The bucket is rewritten before the entry that points to it, and nothing is reserved anew.
  EXPECT_THAT(calls::logged_names("vyn_prm_srh"),
              ElementsAre("vyn_prm_srh_nr_ldi_add", "vyn_prm_srh_l2vpn_ldi_mod"));
  EXPECT_THAT(entry(ecd), PointsAt(own_block, 1));
  const image gre_bucket = bucket(ecd);
  // The match covers the whole bucket: the GRE indices at 36 and 40 replace the TE index, and
  // nothing of the TE contents is left.
  EXPECT_THAT(gre_bucket, ImageIs({{0, u16{0x0400}},
                                   {4, u8{0xFF}},
                                   {36, gre.ctx().tx_adj_idx},
                                   {40, gre.ctx().rx_adj_idx},
                                   {124, card::np_stats_base(0)}}));

  ASSERT_EQ(hal::modify(ecd, ecd_ldi(label)), 0u);
  // The entry now skips the object's own bucket and uses the block of the LDI under the label,
  // with one bucket for each of its three paths.
  EXPECT_THAT(entry(ecd), PointsAt(ldi.ctx().ldi_tbl_idx, 3));

  ASSERT_EQ(hal::modify(ecd, ecd_ldi()), 0u);
  // Unresolved, the entry names no block but still has a bucket count of 1.
  EXPECT_THAT(entry(ecd), ImageIs({{4, u16{1}}}));
  EXPECT_EQ(ecd.ctx().flags, 0x03);
  // Neither the label nor the unresolved step touched the object's own bucket. It stays reserved
  // with the GRE contents, ready for a later tunnel child.
  EXPECT_EQ(bucket(ecd), gre_bucket);
  EXPECT_EQ(current_holdings(), held);
  expect_clean_teardown();
}

TEST_F(EcdLdiTest, CarriesALabelsBlockAndFollowsItWhenItMoves) {
  // Starts a second card with other NPs and replaces the neighbours. `te` and `te_view` still
  // belong to the first card, so this test must not use them.
  start({.running_nps = {1, 3}});
  const auto ldi = hal::add(ldi_over({port, bundle}));
  const ecd_object ecd = hal::add(ecd_ldi(hal::add(label_leaf(16001, NOT_EOS, ldi))));
  const u32 first_block = ldi.ctx().ldi_tbl_idx;
  EXPECT_THAT(entry(ecd), PointsAt(first_block, 2));
  EXPECT_EQ(ecd.ctx().pref_path_ldi_idx, 0u);

  // Growing from two paths to three needs a larger block, so the LDI moves. The ECD LDI is not
  // modified here, yet its entry must follow.
  ASSERT_EQ(hal::modify(ldi, ldi_over({port, bundle, port})), 0u);
  // Without a real move, the check below would say little about following.
  ASSERT_NE(ldi.ctx().ldi_tbl_idx, first_block);
  EXPECT_THAT(entry(ecd), PointsAt(ldi.ctx().ldi_tbl_idx, 3));

  ASSERT_EQ(hal::modify(ldi, with_pbts(ldi_over({port, bundle}), {{0, 0, 1}, {3, 1, 1}})), 0u);
  // With PBTS the entry names the LDI's separate PBTS block, which has 8 buckets although there
  // are only two paths.
  EXPECT_THAT(entry(ecd), PointsAt(ldi.ctx().pbts_ldi_tbl_idx, 8));
  expect_clean_teardown();
}

TEST_F(EcdLdiTest, CarriesARecursiveLabelsBlockAndInlineLabels) {
  const auto ldi = hal::add(ldi_over({port}));
  const auto rldi = hal::add(recursive_ldi({ldi, ldi}));
  const auto stack = hal::add(label_stack({17001, 17002}));
  const auto label = hal::add(label_leaf(16001, EOS, rldi).with(FIB_HAL_OBJECT_LSPA, stack));

  // With inline labels, byte 0 is 0x14 instead of 0x04 and the block index moves from byte 8 to
  // byte 28. Each label takes five bytes, the label and then a byte of 1, which puts them at 8 and
  // 13. The count of 2 comes from the two paths of the recursive LDI.
  EXPECT_THAT(entry(hal::add(ecd_ldi(label))), ImageIs({{0, u8{0x14}},
                                                        {4, u16{2}},
                                                        {8, u32{17001}},
                                                        {12, u8{1}},
                                                        {13, u32{17002}},
                                                        {17, u8{1}},
                                                        {28, rldi.ctx().rldi_table_idx}}));
  expect_clean_teardown();
}

TEST_F(EcdLdiTest, AnUnusableChildForwardsNothing) {
  const auto label = hal::add(label_leaf(16001, EOS, hal::add(ldi_over({port}))));
  ecd_plan neither = ecd_ldi(te_view);
  neither.attrs.is_resolve = 2;
  // Children that are absent, of the wrong type or neither resolved nor unresolved. Adding the
  // object succeeds for all of them, and only the last one ends with flags of 0x01.
  const std::pair<ecd_plan, u16> plans_and_flags[] = {
      {ecd_ldi(port), 0x21},
      {ecd_ldi(te_view).with(FIB_HAL_OBJECT_PI_NH, {}), 0x21},
      {ecd_ldi(label).with(FIB_HAL_OBJECT_PI_LEAF, {}), 0x21},
      {ecd_ldi(label).with(FIB_HAL_OBJECT_PI_LEAF, te), 0x21},
      {ecd_ldi(label).with(FIB_HAL_OBJECT_PI_LW_LDI, {}), 0x21},
      {neither, 0x01},
  };
  for (const auto& [plan, flags] : plans_and_flags) {
    const ecd_object ecd = hal::add(plan);
    // Unlike the entry of an unresolved object, this one is entirely zero, without even a bucket
    // count of 1.
    EXPECT_THAT(entry(ecd), ImageIs({}));
    EXPECT_EQ(ecd.ctx().flags, flags);
    EXPECT_EQ(ecd.ctx().pref_path_ldi_idx, 0u);
  }
}

TEST_F(EcdLdiTest, TheBucketIsReservedOnceWhateverTheAction) {
  const ecd_object ecd = hal::add(ecd_ldi());
  // The object starts without a bucket of its own, so an FRR update has to be able to reserve one
  // too.
  ASSERT_EQ(hal::modify(ecd, ecd_ldi(te_view), FIB_HAL_ACTION_FRR), 0u);
  EXPECT_THAT(bucket(ecd), ImageHas({{36, te.ctx().te_nh_idx}}));

  const holdings held = current_holdings();
  // A second create finds the entry in place. EEXIST counts as success, and no further index may
  // be taken.
  calls::fail_next("vyn_prm_srh_l2vpn_ldi_add", EEXIST);
  EXPECT_EQ(hal::create(ecd), 0u);
  EXPECT_EQ(current_holdings(), held);
}

TEST_F(EcdLdiTest, AFailedCreateCanBeDeletedOrRetried) {
  const holdings before = current_holdings();
  for (const bool retry : {false, true}) {
    // Declared out here so that the check works on the same half-made object that the create left
    // behind.
    ecd_object ecd;
    for_each_failure([&] { return hal::create(ecd = hal::declare(ecd_ldi(te_view))); },
                     [&](u32 rc, const std::string& failed) {
                       // Only a failed `oor_verify` is ignored. The other failures are returned,
                       // and no cleanup follows them.
                       const bool harmless = failed.empty() || failed.ends_with("oor_verify");
                       EXPECT_EQ(rc, harmless ? 0 : INJECTED_FAILURE);
                       EXPECT_EQ(hal::last_update().cleaned_up, harmless);
                       if (retry) {
                         // The retry has to build on what the first try had reserved. Any second
                         // reservation would show in the holdings after the delete.
                         EXPECT_EQ(hal::create(ecd), 0u);
                         EXPECT_THAT(entry(ecd), PointsAt(ecd.ctx().pref_path_ldi_idx, 1));
                       }
                       // The delete must return 0 even for an object whose create failed,
                       // whichever call failed.
                       EXPECT_EQ(hal::remove(ecd), 0u);
                       EXPECT_EQ(current_holdings(), before);
                     });
  }
}

TEST_F(EcdLdiTest, ARepeatedDeleteFreesNothingTwice) {
  const holdings before = current_holdings();
  for (const char* refused : {"vyn_prm_srh_nr_ldi_del", "vyn_prm_srh_l2vpn_ldi_del"}) {
    const ecd_object ecd = hal::add(ecd_ldi(te_view));
    // Refuses one of the two deletes in each round. The object must remember which parts are
    // already gone, so that the repeat finishes the rest and the holdings return to where they
    // began.
    calls::fail_next(refused);
    ASSERT_EQ(hal::remove(ecd), INJECTED_FAILURE);
    EXPECT_THAT(entry(ecd), Not(IsEmpty()));
    EXPECT_EQ(hal::remove(ecd), 0u);
    EXPECT_EQ(current_holdings(), before);
  }
}

TEST_F(EcdLdiTest, AModifyWithoutAnEntryWritesNothing) {
  const ecd_object deleted = hal::add(ecd_ldi(te_view));
  update removal(deleted, FIB_HAL_ACTION_DELETE);
  // Calls the delete function straight from the specification, with an update built by hand, and
  // so looks at the context just as that function leaves it.
  ASSERT_EQ(hal::spec(87)->remove(87, &removal.obj()), 0u);
  EXPECT_EQ(deleted.ctx().flags, 0xA0);

  calls::record();
  // Neither object has an entry, but they are answered differently: a deleted one gives 0 and one
  // that was never created gives 22.
  EXPECT_EQ(hal::modify(deleted), 0u);
  EXPECT_EQ(hal::modify(hal::declare(ecd_ldi(te_view))), 22u);
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
  expect_clean_teardown();
}

TEST_F(EcdLdiTest, AP2mpOneOnlyAsksForPostProcessing) {
  calls::record();
  const ecd_object ecd = hal::declare(p2mp_ecd_ldi({}));
  // A P2MP object is accepted without an engine context, which an ordinary one is refused for.
  EXPECT_EQ(hal::create(ecd, NO_ENGINE_CTX), 0u);
  EXPECT_TRUE(hal::last_update().cleaned_up);
  EXPECT_EQ(hal::modify(ecd), 0u);
  EXPECT_TRUE(hal::last_update().cleaned_up);
  EXPECT_EQ(hal::remove(ecd, NO_ENGINE_CTX), 0u);
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());

  // What it held before it became one is not lost.
  EXPECT_EQ(hal::modify(hal::add(ecd_ldi(te_view)), p2mp_ecd_ldi({})), 0u);
  expect_clean_teardown();
}

TEST_F(EcdLdiTest, MissingBuffersAndContextsAreRefused) {
  const ecd_object over_te = hal::add(ecd_ldi(te_view));
  const ecd_object over_gre = hal::add(ecd_ldi(add_gre_next_hop()));
  // Counting the card's writes shows that a refused call changed nothing, whatever its status.
  const u64 writes = card::np_writes();

  for (const tampering& tamper : {NO_ATTRIBUTES, NO_HAL_CTX, NO_ENGINE_CTX, NO_HANDLE}) {
    EXPECT_EQ(hal::create(over_te, tamper), 22u);
    EXPECT_NE(hal::modify(over_te, FIB_HAL_ACTION_MODIFY, tamper), 0u);
    // Asserted and not just expected: a delete that went through would spoil the remaining rounds,
    // which use the same object.
    ASSERT_NE(hal::remove(over_te, tamper), 0u);
  }
  // The TE and GRE next hops share a union, so clearing the context in both members lets one
  // tampering serve for either child.
  const tampering no_tunnel_ctx{.related = [](u32, u32, void*& buffer) {
    auto& nh = static_cast<nh_all*>(buffer)->u;
    nh.te_nh.base.eng_pd_ctx = nullptr;
    nh.iptunl.tx.base.eng_pd_ctx = nullptr;
  }};
  for (const ecd_object ecd : {over_te, over_gre}) {
    EXPECT_EQ(hal::modify(ecd, FIB_HAL_ACTION_MODIFY, no_tunnel_ctx), 22u);
  }
  EXPECT_EQ(card::np_writes(), writes);
}

}  // namespace
