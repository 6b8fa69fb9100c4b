// The objects that send traffic into a GRE tunnel or an IP encapsulation.

#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/rldi.h"
#include "builders/te.h"
#include "fib_hal_kord_init.h"
#include "tunnel_test.h"

namespace {

using TunnelUsersTest = TunnelTest;

// Builds LDIs, routes and a TE tunnel on top of GRE next hops and IP encapsulations, and checks
// that their table entries point at the right adjacencies. The lower object is added first,
// because the expected indices are read from its context once it is programmed. Several tests then
// alter a lower object, or offer an unprogrammed one, to see the user refused or sent to a drop.
TEST_F(TunnelUsersTest, AnLdiPathCarriesBothAdjacenciesAndTheTunnelsHandle) {
  const gre_next_hop first = add_gre_next_hop();
  const gre_next_hop second = add_gre_next_hop(with_ipv6_transport(gre_tunnel(ifh::GRE_TUNNEL_2)));
  const auto ldi = hal::add(ldi_over({first, second}));

  // Paths take consecutive buckets from ldi_tbl_idx on, in the order in which they were given.
  u32 bucket = ldi.ctx().ldi_tbl_idx;
  for (const gre_next_hop& path : {first, second}) {
    EXPECT_THAT(card::entry(table::nr_ldi, bucket++),
                ImageHas({{0, u32{0x0400}},
                          {4, u8{0xFF}},
                          {36, path.ctx().tx_adj_idx},
                          {40, path.ctx().rx_adj_idx},
                          {132, path.tunnel.attrs().tx.ifh}}));
  }

  // Changed behind the HAL's back after the next hop exists, so the refusal comes from the LDI's
  // own check of the tunnel's interface type.
  second.tunnel.attrs().tx.iftype = IFTYPE_ETHERNET;
  EXPECT_EQ(hal::create(hal::declare(ldi_over({second}))), 22u);
  expect_clean_teardown();
}

TEST_F(TunnelUsersTest, AnLdiPathOverTheReceiveFormDropsAtEgress) {
  const gre_next_hop gre = add_gre_next_hop();
  // Set after the next hop was added, so real adjacencies exist. The LDI still takes the RX one
  // but replaces the TX one with the drop.
  gre.tunnel.attrs().nhtype = 1;
  const u32 drop = ENGINE(fib_hal_engine_get_dummy_drop_chain_data)()->tx_adj;
  const auto ldi = hal::add(ldi_over({gre}));
  EXPECT_THAT(card::entry(table::nr_ldi, ldi.ctx().ldi_tbl_idx),
              ImageHas({{36, drop}, {40, gre.ctx().rx_adj_idx}}));

  // Must be undone before the teardown: deleting a tunnel in the receive form makes no vyn_prm
  // calls, so its adjacencies would stay on the card.
  gre.tunnel.attrs().nhtype = 0;
  expect_clean_teardown();
}

TEST_F(TunnelUsersTest, ASinglePathOverATunnelTakesNoFasttrack) {
  card_config card;
  card.np_words.pholdr_leaf_mode = 1;
  // SetUp has already started a card with the default words, so it is started again with the leaf
  // mode set.
  start_with(card);
  const gre_next_hop gre = add_gre_next_hop();
  const auto ldi = hal::add(ldi_over({gre}));
  const auto route = hal::add(ipv4_leaf("172.20.0.0/16", ldi));

  const u32 block = ldi.ctx().ldi_tbl_idx;
  EXPECT_THAT(card::entry(table::nr_ldi, block), ImageHas({{36, gre.ctx().tx_adj_idx}}));
  // The leaf points at the LDI block even though there is a single path, so traffic still passes
  // through the LDI entry to reach the adjacency.
  EXPECT_THAT(card::entry(table::ip_leaf, route.ctx().rdt_hw_idx), ImageHas({{8, block}}));
  expect_clean_teardown();
}

TEST_F(TunnelUsersTest, ATeTunnelRunsOverAGreTunnel) {
  const gre_next_hop gre = add_gre_next_hop();
  const auto te = hal::add(te_tunnel(gre));

  EXPECT_EQ(te.ctx().chan_id, 4u);
  for (const u32 np : {1, 3}) {
    // The order is the reverse of an LDI entry's: RX at 4 and TX at 8 here, TX at 36 and RX at 40
    // there.
    EXPECT_THAT(card::entry(table::te_nh, te.ctx().te_nh_idx, np),
                ImageHas({{4, gre.ctx().rx_adj_idx}, {8, gre.ctx().tx_adj_idx}}));
  }
  EXPECT_EQ(hal::show(te).status, 0u);
  hal::add(ldi_over({hal::add(next_hop_view(te))}));
  expect_clean_teardown();
}

TEST_F(TunnelUsersTest, ARouteReachesItsEncapsulationsThroughARecursiveLdi) {
  const encap_object paths[] = {hal::add(ipv4_encapsulation()), hal::add(ipv6_encapsulation())};
  const auto ldi = hal::add(encapsulation_ldi({paths[0]}));
  const auto route = hal::add(ipv4_leaf("172.21.0.0/16", ldi));
  // The second path arrives when the route already exists, and the test does not update the route
  // itself. Its leaf must nevertheless show 2 at offset 4 and the LDI's current block at 8.
  ASSERT_EQ(hal::modify(ldi, encapsulation_ldi({paths[0], paths[1]})), 0u);

  // Read after the modify, since growing the LDI may give it another block.
  const u32 block = ldi.ctx().rldi_table_idx;
  for (const u32 path : {0, 1}) {
    const ipencap_ctx& encap = paths[path].ctx();
    EXPECT_THAT(card::entry(table::nr_ldi, block + path),
                ImageIs({{4, u8{0xFF}}, {36, encap.hw_idx_tx}, {40, encap.hw_idx_rx}}));
  }
  // The route is recursive to the HAL, but not to the NPs.
  EXPECT_THAT(card::entry(table::ip_leaf, route.ctx().rdt_hw_idx),
              ImageHas({{0, u8{0x04}}, {4, u16{2}}, {8, block}, {60, u32{0xEC0100}}}));
  EXPECT_EQ(hal::show(route).status, 0u);

  // Declared but never created, so it has no adjacencies to point at and the LDI must refuse it.
  const auto unprogrammed = hal::declare(ipv4_encapsulation());
  EXPECT_EQ(hal::modify(ldi, encapsulation_ldi({paths[0], unprogrammed})), 22u);
  expect_clean_teardown();
}

}  // namespace
