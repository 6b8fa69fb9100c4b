// The IPv6 side of a tunnel: its companion entry, and the object that asks for walks.

#include "builders/ldi.h"
#include "card_audit.h"
#include "fib_hal_kord_l2vpn.h"
#include "standin_kord_hw.h"
#include "te_test.h"

namespace {

// Both buckets use one view of the tunnel. Adding this LDI is what gives a tunnel its companion
// entry and its IPv6 statistics.
ldi_plan ipv6_ldi_over(tunnel_object tunnel) {
  const auto view = hal::add(next_hop_view(tunnel));
  return ldi_over({view, view}, FIB_HAL_PCODE_IPV6);
}

TEST_F(TeTest, CompanionComesWithAnIpv6PathAndFollowsTheTunnel) {
  const auto carrier = hal::add(te_tunnel(path, BACKUP_TUNNEL));
  const auto tunnel = hal::add(te_tunnel(path));
  const te_eng_pdctx& ctx = tunnel.ctx();
  const auto ldi = hal::add(ipv6_ldi_over(tunnel));
  ASSERT_NE(ctx.v6_stats_ptr, nullptr);
  // The statistics words are indexed by NP number, so each NP's copy of the companion carries a
  // word of its own.
  for (const u32 np : {1, 3}) {
    EXPECT_THAT(companion_of(tunnel, np),
                LabelledEntry(ctx.v6_stats_ptr[np], {{4, rx()}, {8, tx()}}));
  }

  // The companion outlives the LDI that brought it and still follows the tunnel. After the move
  // onto the carrier it must equal the tunnel's own entry on the same NP, save for the four bytes
  // at offset 40, where its own statistics word stands.
  ASSERT_EQ(hal::remove(ldi), 0u);
  ASSERT_EQ(hal::modify(tunnel, te_tunnel_over(carrier, path)), 0u);
  image expected = entry_of(tunnel, 3);
  std::memcpy(&expected[40], &ctx.v6_stats_ptr[3], 4);
  EXPECT_EQ(companion_of(tunnel, 3), expected);

  // Refusing the second TE_MOD fails the modify, but must not keep the teardown from finding
  // everything.
  calls::fail_nth(TE_MOD, 2);
  EXPECT_EQ(hal::modify(tunnel), INJECTED_FAILURE);
  expect_clean_teardown();
}

TEST_F(TeTest, CompanionOfAnIncompleteTunnelHoldsThePlaceholder) {
  const auto tunnel = hal::add(incomplete_te_tunnel());
  const te_eng_pdctx& ctx = tunnel.ctx();
  const auto ldi = hal::add(ipv6_ldi_over(tunnel));
  // The placeholder is 0x01 in byte 0 plus the statistics word at offset 40. It is checked on both
  // NPs, and the audit adds that nothing on the card points astray.
  const auto expect_placeholder = [&] {
    for (const u32 np : {1, 3}) {
      EXPECT_THAT(companion_of(tunnel, np), ImageIs({{0, u8{0x01}}, {40, ctx.v6_stats_ptr[np]}}));
    }
    EXPECT_THAT(audit_card(), IsEmpty());
  };
  expect_placeholder();

  // Completing the tunnel replaces the placeholder with the path's adjacencies, and making it
  // incomplete again must bring the placeholder back, with the statistics word kept.
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(path)), 0u);
  EXPECT_THAT(companion_of(tunnel), ImageHas({{4, rx()}, {8, tx()}}));

  // The path may go now: the companion no longer leads to it.
  ASSERT_EQ(hal::modify(tunnel, incomplete_te_tunnel()), 0u);
  expect_placeholder();
  ASSERT_EQ(hal::remove(ldi), 0u);
  expect_clean_teardown();
}

TEST_F(TeTest, Ipv6BucketsLeaveAPathThatTheTunnelLeaves) {
  // Without the default LER profile only the FastNRLDI copies have the tunnel walk its users.
  card_config card;
  card.running_nps = {1, 3};
  card.caps.default_ler = 0;
  start_card(card);
  const next_hop first = add_next_hop(ifh::PORT_1);
  const next_hop second = add_next_hop(ifh::PORT_3);
  const auto tunnel = hal::add(te_tunnel(first));
  const te_eng_pdctx& ctx = tunnel.ctx();
  const auto plain = hal::add(ipv6_ldi_over(tunnel));
  const auto fast = hal::add(with_fastnrldi(ipv6_ldi_over(tunnel)));
  ASSERT_EQ(hal::modify(fast), 0u);
  // Reads the bucket from NP 3 afresh at each call, so the same check can be made before and after
  // the tunnel moves.
  const auto fast_bucket = [&] { return card::entry(table::nr_ldi, fast.ctx().fastnrldi, 3); };
  ASSERT_THAT(fast_bucket(), ImageHas({{44, first.tx.ctx().tx_adj},
                                       {48, first.rx.ctx().rx_adj},
                                       {124, ctx.v6_stats_ptr[3]}}));

  // The order matters: the tunnel moves first and the old next hop goes next. The bucket and the
  // companion are read only then, and must name the second next hop, or they would lead to
  // adjacencies that are gone. The statistics word at offset 124 stays the same throughout.
  ASSERT_EQ(hal::modify(tunnel, te_tunnel(second)), 0u);
  ASSERT_EQ(remove_next_hop(first), 0u);
  EXPECT_THAT(fast_bucket(), ImageHas({{44, second.tx.ctx().tx_adj},
                                       {48, second.rx.ctx().rx_adj},
                                       {124, ctx.v6_stats_ptr[3]},
                                       {132, ifh::PORT_3}}));
  EXPECT_THAT(companion_of(tunnel, 3),
              ImageHas({{4, second.rx.ctx().rx_adj}, {8, second.tx.ctx().tx_adj}}));
  EXPECT_THAT(audit_card(), IsEmpty());

  // An incomplete tunnel leaves the bucket no path: both adjacency words become 0 and byte 2
  // becomes 0x04, so the second next hop can be removed as well.
  ASSERT_EQ(hal::modify(tunnel, incomplete_te_tunnel()), 0u);
  ASSERT_EQ(remove_next_hop(second), 0u);
  EXPECT_THAT(fast_bucket(), ImageHas({{2, u8{0x04}}, {44, u32{0}}, {48, u32{0}}}));
  EXPECT_THAT(audit_card(), IsEmpty());
  ASSERT_EQ(hal::remove(plain), 0u);
  expect_clean_teardown();
}

TEST_F(TeTest, SrTeCompanionHasOneBlockAndNoBackupPath) {
  const auto ldi = hal::add(ldi_over({path, path}));
  // The plan gets a second LDI and runs over another tunnel, yet the values expected of the
  // companion name only the first LDI's table index, at offset 44.
  auto plan = sr_te_tunnel(ldi, hal::add(ldi_over({path, path})), 2, path);
  plan.attrs.tunnel_over_tunnel = 1;
  const auto tunnel = hal::add(plan);
  ASSERT_EQ(add_companion(tunnel), 0u);

  // The tunnel's own entry has 0 both in byte 0 and at offset 30, where the companion holds 0x22
  // and label 16001. The two entries are thus not copies of each other here.
  EXPECT_THAT(entry_of(tunnel), ImageHas({{0, u8{0}}, {30, u32{0}}}));
  EXPECT_THAT(companion_of(tunnel),
              LabelledEntry(tunnel.ctx().v6_stats_ptr[1], {{0, u8{0x22}},
                                                           {30, u32{16001}},
                                                           {34, u8{1}},
                                                           {44, ldi.ctx().ldi_tbl_idx},
                                                           {60, u8{2}},
                                                           {64, card::ECMP_TABLE_BASES.nr_ldi}}));
}

TEST_F(TeTest, CompanionWithoutStatisticsWordsCarriesZero) {
  const auto tunnel = hal::add(te_tunnel(path));
  // Set by hand, the flag claims IPv6 statistics that this test never allocated. The companion
  // must then carry 0 as its statistics word.
  tunnel.ctx().flags |= TE_FLAG_V6_STATS;
  ASSERT_EQ(add_companion(tunnel), 0u);
  EXPECT_THAT(companion_of(tunnel), LabelledEntry(0, {{4, rx()}, {8, tx()}}));
}

TEST_F(TeTest, CompanionThatFailsOrIsOnlyReservedIsNotLost) {
  const holdings before = current_holdings();
  auto tunnel = hal::add(te_tunnel(path));
  for_each_failure([&] { return add_companion(tunnel); },
                   [&](u32 rc, const std::string&) {
                     // The tunnel's own entry accounts for one reservation. A failed companion
                     // must leave just that one, and a successful one makes it two.
                     EXPECT_EQ(card::reserved_count(table::te_nh), rc ? 1u : 2u);
                     EXPECT_EQ(hal::remove(tunnel), 0u);
                     EXPECT_EQ(current_holdings(), before);
                     // Every attempt needs a tunnel without a companion, so the removed one is
                     // replaced. The last replacement serves the rest of the test.
                     tunnel = hal::add(te_tunnel(path));
                   });

  // An entry that the caller reserved stays, for the next modify to write.
  u32& index = tunnel.ctx().v6te_nh_idx;
  ASSERT_EQ(ENGINE(fib_hal_kord_te_reserve_hwent)(&index), 0u);
  calls::fail_next(TE_ADD, PRM_INVALID_DATA);
  // The add is refused, but the reservation was the caller's and stays in the context. The modify
  // then writes the entry that the add could not.
  EXPECT_EQ(add_companion(tunnel, index), PRM_INVALID_DATA);
  ASSERT_EQ(hal::modify(tunnel), 0u);
  EXPECT_THAT(companion_of(tunnel), Not(IsEmpty()));

  // A TP tunnel refuses a companion with 22 even when an entry is already reserved for it. That
  // entry stays in its context for the teardown to release.
  const auto tp = hal::add(tp_tunnel(path, BACKUP_TUNNEL));
  ASSERT_EQ(ENGINE(fib_hal_kord_te_reserve_hwent)(&tp.ctx().v6te_nh_idx), 0u);
  EXPECT_EQ(add_companion(tp, tp.ctx().v6te_nh_idx), 22u);
  expect_clean_teardown();
}

// The tracker lives in the fixture instead of on the HAL's side, so a test can set its flags
// directly and read back what the engine stored in them.
class V6TeTest : public CardTest {
 protected:
  // Without this link a modify that is given the tracker fails with 22, as the walk test shows at
  // its end.
  V6TeTest() { tracker.base.eng_pd_ctx = &tracker_ctx; }

  // Returns the walks asked for by this one update, so an empty result means that the modify
  // itself asked for none.
  std::vector<walk_request> walks_of_modify(object<hal_v6te_nh> v6te) {
    EXPECT_EQ(hal::modify(v6te, FIB_HAL_ACTION_MODIFY, with_tracker), 0u);
    return hal::last_update().walks;
  }

  hal_ecdtrkr tracker{};
  ecdtrkr_eng_ctx tracker_ctx{};
  // Hands out the tracker's address whenever the engine looks up a related object of kind 92.
  // Changes made to the tracker between two updates are therefore seen by the next one.
  const tampering with_tracker{.related = [this](u32 kind, u32, void*& buffer) {
    if (kind == 92) buffer = &tracker;
  }};
};

TEST_F(V6TeTest, WalksOnceForACompletionAndOnceForEachChangeThatItFollows) {
  const auto one_walk = ElementsAre(walk_request{28, 0x800000, 5, 0});
  auto plan = v6te_next_hop();
  plan.attrs.incomplete = 1;
  const auto v6te = hal::add(plan);
  EXPECT_THAT(walks_of_modify(v6te), IsEmpty());

  // The completion is reported once: the same modify repeated asks for no walk.
  v6te.attrs().incomplete = 0;
  EXPECT_THAT(walks_of_modify(v6te), one_walk);
  EXPECT_THAT(walks_of_modify(v6te), IsEmpty());

  // The tracker starts at 7. Flags of 1 ask for no walk; flags of 3 ask for one, and the tracker
  // then holds 3 too. With both at 3, a further modify asks for none.
  tracker_ctx.flags = 0x7;
  v6te.hal_ctx().flags = 0x1;
  EXPECT_THAT(walks_of_modify(v6te), IsEmpty());
  v6te.hal_ctx().flags = 0x3;
  EXPECT_THAT(walks_of_modify(v6te), one_walk);
  EXPECT_EQ(tracker_ctx.flags, 0x3);
  EXPECT_THAT(walks_of_modify(v6te), IsEmpty());

  // Having no tracker is accepted, but a tracker without an engine context is an error.
  EXPECT_EQ(hal::modify(v6te), 0u);
  tracker.base.eng_pd_ctx = nullptr;
  EXPECT_EQ(hal::modify(v6te, FIB_HAL_ACTION_MODIFY, with_tracker), 22u);
}

TEST_F(V6TeTest, ShowPrintsItsOwnAndItsTrackersState) {
  auto plan = v6te_next_hop();
  plan.attrs.incomplete = 1;
  const auto v6te = hal::add(plan);
  tracker_ctx.flags = 0x6;
  tracker_ctx.ecd_ldi_idx = 0xabc;

  // The values are printed in hex without a prefix, so 0xabc appears as "abc". Without a tracker
  // the second line says "null" and the status line of the tunnel object still comes first.
  EXPECT_EQ(hal::show(v6te, with_tracker).text,
            "\nv6TE-NH eng ctx:  v6te flags:100\necdtrkr flags :6, ecd_ldi_idx:abc\n");
  EXPECT_EQ(hal::show(v6te).text, "\nv6TE-NH eng ctx:  v6te flags:100\necdtrkr eng ctx: null");
}

}  // namespace
