/*
 * Covers next hops of special types, which hold an rx and a tx entry. Entries are kept per type
 * and protocol: they stay written after a remove, and the next user gets the same indices without
 * another write. Gleans own no entries but borrow those of the punt or default drop type, and take
 * their uidb from the interface. The last test fails the calls of a create in turn and counts the
 * reserved indices.
 */
#include <set>

#include "fib_hal_kord_rsrc.h"
#include "nexthop_test.h"

namespace {

using SpecialNextHopTest = NextHopTest;

std::pair<u32, u32> indices(object<nh_sp> special) {
  return {special.ctx().rx_adj, special.ctx().tx_adj};
}

TEST_F(SpecialNextHopTest, EachTypeIsProgrammedOncePerProtocol) {
  // The rx entry takes only the low byte of the flags, the tx entry all 16 bits: for type 8 that
  // is 0x02 in rx and 0x0202 in tx.
  const std::pair<u32, u16> flags_by_type[] = {{0, 0x04}, {1, 0x01}, {2, 0x02},  {3, 0x04},
                                               {6, 0x02}, {7, 0x04}, {8, 0x0202}};
  // Kept across both loops, so the 4 protocols and 7 types must give 28 different tx indices, even
  // where types share the same flags.
  std::set<u32> tx_indices;
  for (const u32 pcode : {12, 19, 13, 99}) {
    for (const auto& [spl_type, flags] : flags_by_type) {
      const auto first = hal::add(special_next_hop(spl_type, pcode));
      const auto [rx, tx] = indices(first);
      EXPECT_THAT(card::entry(table::rx_adj, rx), ImageIs({{0, u8(flags)}}));
      EXPECT_THAT(card::entry(table::tx_adj, tx), ImageIs({{0, flags}}));
      EXPECT_TRUE(tx_indices.insert(tx).second);
      ASSERT_EQ(hal::remove(first), 0u);
      // Type 8 comes last in the list, so there is one restart per protocol, and the new process
      // must find the entries too.
      if (spl_type == 8) restart();

      // Read after any restart, so writes made by the restart itself are not counted against the
      // second add.
      const u64 writes = card::np_writes();
      EXPECT_EQ(indices(hal::add(special_next_hop(spl_type, pcode))), std::pair(rx, tx));
      EXPECT_EQ(card::np_writes(), writes);
    }
  }
  EXPECT_EQ(hal::add(special_next_hop(5)).ctx().flags, 0);
  EXPECT_EQ(hal::create(hal::declare(special_next_hop(9))), 0x4B508400u);
}

TEST_F(SpecialNextHopTest, AGleanBorrowsThePuntEntriesAndFollowsItsInterface) {
  const next_hop glean = add_glean_next_hop(ifh::PORT_1);
  EXPECT_EQ(indices(glean.special), indices(hal::add(special_next_hop(FIB_HAL_NH_SPL_PUNT))));
  EXPECT_EQ(glean.special.ctx().egress_np, 10u);

  card::interface(ifh::PORT_1).egress_uidb = 0x999;
  // A bind must leave the old uidb in place; the plain modify that follows picks up the new one.
  hal::modify(glean.special, FIB_HAL_ACTION_BIND);
  EXPECT_NE(glean.special.ctx().uidb, 0x999);
  hal::modify(glean.special);
  EXPECT_EQ(glean.special.ctx().uidb, 0x999);

  EXPECT_EQ(indices(add_glean_next_hop(ifh::MANAGEMENT).special),
            indices(hal::add(special_next_hop(FIB_HAL_NH_SPL_DEFAULT_DROP))));
}

TEST_F(SpecialNextHopTest, AGleanWithoutAUidbAnswersByItsInterface) {
  const struct {
    u32 ifh;
    bool is_local;
    u32 rc;
  } cases[] = {
      {ifh::BUNDLE, false, 0},   {ifh::BUNDLE, true, ENOENT}, {ifh::BUNDLE_VLAN, true, EAGAIN},
      {ifh::BVI, false, EAGAIN}, {ifh::PWHE, false, 0},       {ifh::PORT_1, false, ENOENT}};
  for (const auto& c : cases) {
    const auto glean = add_glean_next_hop(c.ifh).special;
    glean.attrs().bundle_is_local = c.is_local;
    // The lookup fails with ENOENT in every case, but the interface decides the answer: a bundle
    // passes the error on only when it is local, and BUNDLE_VLAN and BVI turn it into EAGAIN.
    calls::fail_next("vyn_ifh_2_egress_uidb_index", ENOENT);
    EXPECT_EQ(hal::modify(glean), c.rc) << &c - cases;
  }
}

TEST_F(SpecialNextHopTest, NoFailureLosesAnIndex) {
  const std::tuple<const char*, u32, u32> cases[] = {
      {"fib_hal_kord_oor_lock", INJECTED_FAILURE, INJECTED_FAILURE},
      {"fib_hal_kord_oor_unlock", INJECTED_FAILURE, INJECTED_FAILURE},
      {"vyn_prm_srh_tx_adj_reserve", INJECTED_FAILURE, EAGAIN},
      {"vyn_prm_srh_tx_adj_add", INJECTED_FAILURE, EAGAIN},
      {"vyn_prm_srh_tx_adj_add", INVALID_DATA, INVALID_DATA},
      {"vyn_prm_srh_rx_adj_reserve", INJECTED_FAILURE, EAGAIN},
      {"fib_hal_kord_oor_unlock", INJECTED_FAILURE, INJECTED_FAILURE},
      {"vyn_prm_srh_rx_adj_add", INJECTED_FAILURE, EAGAIN},
      {"vyn_prm_srh_rx_adj_add", INVALID_DATA, INVALID_DATA}};
  const u32 rx_before = card::reserved_count(table::rx_adj);
  const u32 tx_before = card::reserved_count(table::tx_adj);
  // All nine attempts use this one object, so each starts from whatever the one before left
  // behind.
  const auto drop = hal::declare(special_next_hop(FIB_HAL_NH_SPL_DROP));
  for (const auto& [call, status, rc] : cases) {
    calls::fail_next(call, status);
    EXPECT_EQ(hal::create(drop), rc) << call;
  }
  ASSERT_EQ(hal::create(drop), 0u);
  // Exactly one more of each, despite the failed attempts: an index reserved before a failure has
  // to be reused or given back.
  EXPECT_EQ(card::reserved_count(table::rx_adj), rx_before + 1);
  EXPECT_EQ(card::reserved_count(table::tx_adj), tx_before + 1);
}

}  // namespace
