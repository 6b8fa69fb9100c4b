// GRE tunnels: their entries, their two transports, and what a failure leaves behind.

#include "builders/interface.h"
#include "tunnel_test.h"

namespace {

// Drives GRE tunnels through create, modify, delete and show, and compares the bytes that reach
// the card's tables with expected images. A tunnel is planned over IPv4 or IPv6 and handed to the
// HAL; its context then gives the indices under which the fixture's helpers find its adjacencies
// and, over IPv6, its encapsulation entry. NPs 1 and 3 run, so entries kept per NP are checked on
// both. The failure tests make single calls fail, then repeat, reverse or delete the operation and
// look at what the card still holds.
class GreTest : public TunnelTest {
 protected:
  static gre_plan over_ipv4() { return gre_tunnel(); }
  static gre_plan over_ipv6() { return with_ipv6_transport(gre_tunnel()); }

  // The index is read from the tunnel's context at each call, so an image taken after a modify
  // comes from the entry the tunnel uses then.
  static image tx_of(gre_object tunnel, u32 np = 1) {
    return card::entry(table::tx_adj, gre_ctx(tunnel).tx_adj_idx, np);
  }
  static image rx_of(gre_object tunnel) {
    return card::entry(table::rx_adj, gre_ctx(tunnel).rx_adj_idx);
  }
  // The key is 17 bytes long and its last byte is the protocol, so two tunnels on the same
  // interface with protocols 12 and 13 have separate entries. The other bytes are fixed here,
  // which limits the helper to tunnels on GRE_TUNNEL.
  static image lookup_entry(u8 pcode, u32 np) {
    const image key = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x60, 0x06, 0, 0, pcode};
    return card::entry(table::gre_ifh2index, key, np);
  }

  static u16 uidb() { return config().interfaces[ifh::GRE_TUNNEL].egress_uidb; }
  static u32 counter(u32 np) { return interface_of(ifh::GRE_TUNNEL).ctx().stats_ptr[np]; }

  // One encapsulation index ties the tables together: it must appear at offset 4 of the lookup
  // entry, 68 of the TX adjacency and 12 of the RX adjacency. The check holds for protocol 12 and
  // the builders' addresses; a tunnel with another destination needs its own expectations.
  static void expect_ipv6_transport(gre_object tunnel) {
    const u32 index = gre_ctx(tunnel).gre_encap_idx;
    expect_outer_addresses_at(index);
    for (const u32 np : {1, 3}) {
      EXPECT_THAT(lookup_entry(12, np), ImageIs({{0, u8{1}}, {4, index}}));
      EXPECT_THAT(tx_of(tunnel, np), ImageIs({{0, u8{0xD0}},
                                              {4, uidb()},
                                              {6, u16{1476}},
                                              {8, counter(np)},
                                              {20, SRC_V6},
                                              {36, DST_V6},
                                              {68, index},
                                              {72, u8{0x02}}}));
    }
    EXPECT_THAT(rx_of(tunnel),
                ImageIs({{0, u8{0x30}}, {2, u8{1}}, {12, index}, {24, ifh::GRE_TUNNEL}}));
  }
};

TEST_F(GreTest, AnIpv4TunnelHasATxAdjacencyOnEachNpAndOneRxAdjacency) {
  gre_plan plan = over_ipv4();
  hal_iptunl& attrs = plan.attrs;
  // Every parameter gets a different value, so that two fields swapped on their way into the image
  // show up.
  attrs.tx_param_a = 0xA1A2A3A4;
  attrs.tx_param_b = 0xB1B2;
  attrs.tx_param_c = 0xC1C2;
  attrs.tx_param_d = 0xD1D2D3D4;
  attrs.tx_param_e = 0xE1;
  attrs.tx_param_f = 0xF1;
  attrs.rx_param_ipv4 = 0x11121314;
  attrs.rx_param_a = 0x2122;
  attrs.rx_param_b = 0x31323334;
  // With thread 3 the logged adds carry the IPv6 handle. The transport test below sets no thread,
  // and its logged delete carries the IPv4 one.
  hal::set_update_thread(3);
  calls::record();
  const auto tunnel = hal::add(plan);

  const iptunl_pd_ctx& ctx = gre_ctx(tunnel);
  // Without this the loop below could not tell whether an NP had been given the other one's
  // counter.
  EXPECT_NE(counter(1), counter(3));
  for (const u32 np : {1, 3}) {
    EXPECT_THAT(tx_of(tunnel, np), ImageIs({{0, u8{0xD0}},
                                            {4, uidb()},
                                            {6, u16{1476}},
                                            {8, counter(np)},
                                            {12, SRC_V4},
                                            {16, DST_V4},
                                            {52, u16{0xB1B2}},
                                            {54, u16{0xC1C2}},
                                            {56, u32{0xD1D2D3D4}},
                                            {60, u32{0xA1A2A3A4}},
                                            {64, u8{0xE1}},
                                            {65, u8{0xF1}}}));
  }
  EXPECT_THAT(rx_of(tunnel), ImageIs({{0, u8{0x30}},
                                      {12, u32{0x11121314}},
                                      {16, u16{0x2122}},
                                      {20, u32{0x31323334}},
                                      {24, ifh::GRE_TUNNEL}}));
  // The filter matches part of a name, here both the TX and the RX add. Three calls are two TX
  // adds, for NPs 1 and 3, followed by a single RX add.
  const auto adds = calls::logged("x_adj_add");
  ASSERT_EQ(adds.size(), 3u);
  EXPECT_THAT(adds[1].args, ElementsAre(IPV6_PRM_HANDLE, 3, 0, ctx.tx_adj_idx));
  EXPECT_THAT(adds[2].args, ElementsAre(IPV6_PRM_HANDLE, 10, 0, ctx.rx_adj_idx));
  EXPECT_THAT(calls::logged("gre_"), IsEmpty());
  // The 0x05 bits in this value are the ones that EachFailureHasItsStatus expects to be clear
  // after a failed create.
  EXPECT_EQ(ctx.flags, 0x0D);
  EXPECT_EQ(ctx.cid, 4u);

  expect_clean_teardown();
  EXPECT_EQ(calls::logged("iptunl_nh_delete_rx").size(), 1u);
}

// One tunnel passes through all the cases without a reset in between, so each modify must also
// clear what the case before it set: after tx_option_a the options read 0x0100, after tx_option_b
// 0x0001 and not 0x0101.
TEST_F(GreTest, TheFlagsFollowTheTunnelsForm) {
  // The addresses sit on both sides of the end of fe80::/10. The top ten bits of febf still equal
  // those of fe80, so bit 0x02 is set in both flags (0xD2, 0x32); fec0 is the first value past the
  // range and leaves it clear (0xD0, 0x30). The last case keeps a link-local address but clears
  // both transport bits, and gets the IPv4 values.
  const auto link_local = [](const char* to) { return with_ipv6_transport(over_ipv4(), to); };
  const struct {
    gre_plan plan;
    void (*change)(hal_iptunl&);
    // Sixteen bits wide because tunnel modes 5 and 6 give 0x1050, which reaches into the second
    // byte.
    u16 tx_flags;
    u16 tx_options;
    u8 rx_flags;
  } cases[] = {
      {over_ipv4(), [](hal_iptunl& t) { t.tunnel_mode = 5; }, 0x1050, 0, 0x30},
      {over_ipv4(), [](hal_iptunl& t) { t.tunnel_mode = 6; }, 0x1050, 0, 0x30},
      {over_ipv4(), [](hal_iptunl& t) { t.tx_option_a = 1; }, 0xD0, 0x0100, 0x30},
      {over_ipv4(), [](hal_iptunl& t) { t.tx_option_b = 1; }, 0xD0, 0x0001, 0x30},
      {over_ipv4(), [](hal_iptunl& t) { t.tx_option_c = 1; }, 0xD0, 0x0200, 0x30},
      {over_ipv4(), [](hal_iptunl& t) { t.tx_option_d = 1; }, 0xD0, 0x0400, 0x30},
      {link_local("febf::1"), [](hal_iptunl&) {}, 0xD2, 0x0002, 0x32},
      {link_local("fec0::1"), [](hal_iptunl&) {}, 0xD0, 0x0002, 0x30},
      {link_local("fe80::1"), [](hal_iptunl& t) { t.tx.incomplete = 1; }, 0x06, 0, 0x32},
      {link_local("fe80::1"), [](hal_iptunl& t) { t.rx.incomplete = 1; }, 0xD2, 0x0002, 0x04},
      {link_local("fe80::1"), [](hal_iptunl& t) { t.gre_ipv6_transport = t.rx_ipv6_transport = 0; },
       0xD0, 0, 0x30},
  };
  const auto tunnel = hal::add(over_ipv4());
  for (const auto& form : cases) {
    SCOPED_TRACE(&form - cases);
    gre_plan plan = form.plan;
    form.change(plan.attrs);
    ASSERT_EQ(hal::modify(tunnel, plan), 0u);
    EXPECT_THAT(tx_of(tunnel), ImageHas({{0, form.tx_flags}, {72, form.tx_options}}));
    EXPECT_THAT(rx_of(tunnel), ImageHas({{0, form.rx_flags}}));
  }
}

TEST_F(GreTest, OnlyAnIncompleteTunnelCanDoWithoutItsInterface) {
  gre_plan plan = over_ipv4();
  const auto tunnel = hal::add(plan);
  config().interfaces[ifh::GRE_TUNNEL].ready = false;
  // The count is taken before the refused modify, to prove that the tunnel is turned away before
  // anything is written to an NP.
  const u64 writes = card::np_writes();
  EXPECT_EQ(hal::modify(tunnel), 11u);
  EXPECT_EQ(card::np_writes(), writes);

  // Both sides must be incomplete for the tunnel to do without its interface. Subtype 1 passes
  // here too, while MalformedUpdatesAreRefused gets 22 for it on a complete tunnel.
  plan.attrs.tx.incomplete = plan.attrs.rx.incomplete = 1;
  plan.attrs.subtype = 1;
  EXPECT_EQ(hal::modify(tunnel, plan), 0u);
  EXPECT_EQ(gre_ctx(tunnel).uidb, 0);
  // The uidb, the addresses and the value at offset 6 are gone, but the counter stays in the TX
  // adjacency.
  EXPECT_THAT(tx_of(tunnel, 3), ImageIs({{0, u8{0x04}}, {8, counter(3)}}));
  EXPECT_THAT(rx_of(tunnel), ImageIs({{0, u8{0x04}}}));

  // An interface that is missing altogether is a different case from one that is not ready: even
  // the incomplete tunnel is refused.
  config().interfaces.erase(ifh::GRE_TUNNEL);
  EXPECT_EQ(hal::modify(tunnel), u32{ENODEV});
}

TEST_F(GreTest, Ipv6TransportBringsTwoMoreEntriesAndTakesThemAway) {
  const auto tunnel = hal::add(over_ipv4());
  const holdings in_ipv4 = current_holdings();
  const image ipv4_tx = tx_of(tunnel), ipv4_rx = rx_of(tunnel);

  calls::record();
  ASSERT_EQ(hal::modify(tunnel, over_ipv6()), 0u);
  // Both adjacencies exist already, so the switch has to update them in place and may not add them
  // again.
  EXPECT_THAT(calls::logged("_add"), IsEmpty());
  expect_ipv6_transport(tunnel);

  // The switch is continued after a restart, so the later steps also show that the tunnel can
  // still be changed and taken back to IPv4 then.
  restart();
  const holdings in_ipv6 = current_holdings();
  ASSERT_EQ(hal::modify(tunnel, with_ipv6_transport(over_ipv4(), "2001:db8::21")), 0u);
  // The destination starts at offset 36 and is 16 bytes long, so byte 51 is its last: 0x21 now,
  // 0x20 with the builders' address.
  EXPECT_THAT(card::entry(table::gre_encap, gre_ctx(tunnel).gre_encap_idx, 3),
              ImageHas({{51, u8{0x21}}}));
  // Equal holdings mean that the new address went into the entries already held, with no second
  // set reserved.
  EXPECT_EQ(current_holdings(), in_ipv6);

  calls::record();
  ASSERT_EQ(hal::modify(tunnel, over_ipv4()), 0u);
  // A single delete clears the lookup entry for both NPs; there is not one call per NP.
  ASSERT_EQ(calls::logged("gre_ifh2index_del").size(), 1u);
  EXPECT_THAT(calls::logged("gre_ifh2index_del")[0].args,
              ElementsAre(IPV4_PRM_HANDLE, 10, 0x0A, 0));
  EXPECT_EQ(card::entry_count(table::gre_ifh2index), 0u);
  EXPECT_EQ(current_holdings(), in_ipv4);
  // Whole images are compared, so an IPv6 address or encapsulation index left behind in an
  // adjacency would show.
  EXPECT_EQ(tx_of(tunnel), ipv4_tx);
  EXPECT_EQ(rx_of(tunnel), ipv4_rx);
}

TEST_F(GreTest, TheLookupEntryGoesByProtocolAndByTheModeAtCreate) {
  gre_plan no_lookup = over_ipv6();
  // Mode 4 at create means no lookup entry, and the later modify with the builder's own mode does
  // not bring one: protocol 12 stays empty while the MPLS tunnel has its entry under 13.
  no_lookup.attrs.tunnel_mode = 4;
  const auto without = hal::add(no_lookup);
  const auto with = hal::add(with_ipv6_transport(gre_tunnel(ifh::GRE_TUNNEL, FIB_HAL_PCODE_MPLS)));
  EXPECT_EQ(hal::modify(without, over_ipv6()), 0u);
  EXPECT_THAT(lookup_entry(12, 1), IsEmpty());
  EXPECT_THAT(lookup_entry(13, 1), ImageHas({{4, gre_ctx(with).gre_encap_idx}}));

  // The mode is changed in the attributes alone, with no modify. The delete must still remove the
  // entry that the create made, so it cannot go by the mode it finds now.
  with.attrs().tunnel_mode = 4;
  calls::record();
  expect_clean_teardown();
  EXPECT_EQ(calls::logged("gre_ifh2index_del").size(), 1u);
  EXPECT_EQ(card::entry_count(table::gre_ifh2index), 0u);
}

TEST_F(GreTest, ACardMayLackTheGreTablesAndRxAdjacenciesForTunnels) {
  config().has_gre_tables = config().has_tunnel_rx_adj = false;
  const gre_plan plan = with_ipv6_transport(gre_tunnel(ifh::GRE_TUNNEL, FIB_HAL_PCODE_IPV6));
  calls::record();
  const auto tunnel = hal::add(plan);
  // The IPv6 destination is still written, but with no encapsulation entry to point at, the index
  // at 68 is zero.
  EXPECT_THAT(tx_of(tunnel), ImageHas({{36, DST_V6}, {68, u32{0}}}));
  // With no RX adjacency of its own the tunnel borrows the IPv6 default drop. That one is shared,
  // so the teardown may not delete it; the empty "rx_adj" log at the end covers this.
  EXPECT_EQ(gre_ctx(tunnel).rx_adj_idx, default_drop(FIB_HAL_PROTO_IPV6).rx_adj);
  EXPECT_EQ(gre_ctx(tunnel).flags, 0x0D);

  // Goes from IPv6 to the same form, to IPv4 and back, since each of these could reach for the
  // tables that the card lacks.
  for (const gre_plan& next : {plan, gre_tunnel(ifh::GRE_TUNNEL, FIB_HAL_PCODE_IPV6), plan}) {
    EXPECT_EQ(hal::modify(tunnel, next), 0u);
  }
  expect_clean_teardown();
  EXPECT_THAT(calls::logged("gre_"), IsEmpty());
  EXPECT_THAT(calls::logged("rx_adj"), IsEmpty());
}

TEST_F(GreTest, AFullGreTableBorrowsFromThePoolUnlessThatIsForbidden) {
  const auto tunnel = hal::add(over_ipv4());
  // With no room in its own table, an encapsulation entry has to come out of the TX adjacency
  // pool.
  config().table_size[table::gre_encap] = 0;

  ENGINE(fib_hal_engine_set_do_not_allow_gre_encap_to_borrow_from_tx_adj)(1);
  calls::record();
  // When borrowing is forbidden the table's own status comes back and the accounting is not asked.
  // The refused plan stays with the tunnel, so the modifies below, which pass no plan, try the
  // IPv6 transport again.
  EXPECT_EQ(hal::modify(tunnel, over_ipv6()), PRM_NO_SUFFICIENT_BLOCK);
  EXPECT_THAT(calls::logged("oor_verify"), IsEmpty());

  ENGINE(fib_hal_engine_set_do_not_allow_gre_encap_to_borrow_from_tx_adj)(0);
  // Borrowing is allowed now but the pool is empty as well, which gives 11 and not the table's
  // status.
  config().pool_size[table::tx_adj] = 0;
  EXPECT_EQ(hal::modify(tunnel), 11u);

  config().pool_size[table::tx_adj] = 1;
  calls::record();
  ASSERT_EQ(hal::modify(tunnel), 0u);
  EXPECT_EQ(card::pool_use(table::tx_adj), 1u);
  EXPECT_THAT(calls::logged("oor_verify").at(0).args, ElementsAre(4, 12, 10, 0xFFFFFFFF));
  expect_ipv6_transport(tunnel);
  expect_clean_teardown();
}

// A row makes the nth call of one function return an answer and names the status that create must
// give. The place and the answer both matter: the first oor_lock failure is passed on but the
// third becomes 11, and a failed TX reserve becomes 11 unless the answer is PRM_INVALID_DATA.
TEST_F(GreTest, EachFailureHasItsStatus) {
  const struct {
    const char* call;
    u32 nth;
    u32 answer;
    u32 status;
  } cases[] = {
      {"fib_hal_kord_oor_lock", 1, INJECTED_FAILURE, INJECTED_FAILURE},
      {"fib_hal_kord_oor_unlock", 1, INJECTED_FAILURE, INJECTED_FAILURE},
      {"fib_hal_kord_oor_unlock", 2, INJECTED_FAILURE, INJECTED_FAILURE},
      {"fib_hal_kord_oor_lock", 3, INJECTED_FAILURE, 11},
      {"fib_hal_kord_oor_unlock", 3, INJECTED_FAILURE, 11},
      {"vyn_prm_srh_tx_adj_reserve", 1, INJECTED_FAILURE, 11},
      {"vyn_prm_srh_tx_adj_reserve", 1, PRM_INVALID_DATA, PRM_INVALID_DATA},
      {"vyn_prm_srh_gre_encap_buddy_reserve", 1, PRM_INVALID_DATA, PRM_INVALID_DATA},
      {"vyn_prm_srh_rx_adj_reserve", 1, PRM_NO_SUFFICIENT_BLOCK, 11},
      {"vyn_ifh_2_channel_id", 1, ENOENT, 11},
      {"vyn_prm_srh_tx_adj_add", 2, INJECTED_FAILURE, INJECTED_FAILURE},
      {"vyn_prm_srh_rx_adj_add", 1, INJECTED_FAILURE, INJECTED_FAILURE},
  };
  for (const auto& failure : cases) {
    SCOPED_TRACE(&failure - cases);
    // Declared and not added, because the create itself is what has to fail.
    const auto tunnel = hal::declare(over_ipv6());
    calls::fail_nth(failure.call, failure.nth, failure.answer);
    EXPECT_EQ(hal::create(tunnel), failure.status);
    EXPECT_EQ(gre_ctx(tunnel).flags & 0x05, 0);
    expect_clean_teardown();
  }
}

// Repeats the create with a different call failing each round, once for each of three sequels. The
// rounds share the tunnel variable, so the callback has to end by declaring a fresh one.
TEST_F(GreTest, AFailedCreateCanBeRetriedInEitherTransportOrDeleted) {
  enum { retry, retry_as_ipv4, give_up };
  for (const auto sequel : {retry, retry_as_ipv4, give_up}) {
    gre_object tunnel = hal::declare(over_ipv6());
    for_each_failure([&] { return hal::create(tunnel); },
                     [&](u32 rc, const std::string& failed) {
                       // A failed accounting verdict is the one injected failure that create may
                       // survive.
                       EXPECT_EQ(rc == 0, is_tolerated(failed));
                       if (sequel == retry_as_ipv4) tunnel.attrs() = over_ipv4().attrs;
                       if (sequel != give_up) {
                         // Rounds in which the create succeeded come here too, so creating an
                         // existing tunnel again must also return 0.
                         EXPECT_EQ(hal::create(tunnel), 0u);
                       }
                       if (sequel == retry) expect_ipv6_transport(tunnel);
                       if (sequel == retry_as_ipv4) {
                         // The failed IPv6 create may have left its lookup entry already written;
                         // the retry over IPv4 has to remove it.
                         EXPECT_EQ(card::entry_count(table::gre_ifh2index), 0u);
                       }
                       expect_clean_teardown();
                       EXPECT_EQ(card::entry_count(table::gre_ifh2index), 0u);
                       tunnel = hal::declare(over_ipv6());
                     });
  }
}

// The flags index the plans, false for IPv4 and true for IPv6, and the switch under test goes to
// the opposite of from_ipv6. If ends_in_ipv6 equals from_ipv6 the failed switch is taken back,
// otherwise it is finished.
TEST_F(GreTest, AFailedSwitchCanBeFinishedOrTakenBack) {
  const gre_plan plans[] = {over_ipv4(), over_ipv6()};
  const auto tunnel = hal::add(plans[0]);
  const holdings in_ipv4 = current_holdings();
  for (const bool from_ipv6 : {false, true}) {
    for (const bool ends_in_ipv6 : {false, true}) {
      ASSERT_EQ(hal::modify(tunnel, plans[from_ipv6]), 0u);
      for_each_failure([&] { return hal::modify(tunnel, plans[!from_ipv6]); },
                       [&](u32 rc, const std::string& failed) {
                         EXPECT_EQ(rc == 0, is_tolerated(failed));
                         EXPECT_EQ(hal::modify(tunnel, plans[ends_in_ipv6]), 0u);
                         if (ends_in_ipv6) {
                           expect_ipv6_transport(tunnel);
                         } else {
                           // Compared with the holdings from before the first switch, so entries
                           // lost in any earlier round show up here as well.
                           EXPECT_EQ(current_holdings(), in_ipv4);
                           EXPECT_EQ(card::entry_count(table::gre_ifh2index), 0u);
                         }
                         // The next round starts from the same form again, or its switch would
                         // have nothing to change.
                         EXPECT_EQ(hal::modify(tunnel, plans[from_ipv6]), 0u);
                       });
    }
  }
  expect_clean_teardown();
}

TEST_F(GreTest, AFailedDeleteCanBeRepeated) {
  gre_object tunnel = hal::add(over_ipv6());
  for_each_failure(
      [&] { return hal::remove(tunnel); },
      [&](u32 rc, const std::string& failed) {
        // Unlike create, delete reports every failure. A failed adjacency delete, TX or RX, gives
        // 11; others come back as they are.
        EXPECT_EQ(rc, failed.empty() ? 0 : failed.ends_with("adj_del") ? 11 : INJECTED_FAILURE);
        expect_clean_teardown();
        EXPECT_EQ(card::entry_count(table::gre_ifh2index), 0u);
        tunnel = hal::add(over_ipv6());
      });
}

TEST_F(GreTest, MalformedUpdatesAreRefused) {
  const auto in_self = [](void (*change)(hal_iptunl&)) {
    // Buffer 2 of the message holds the tunnel's own attributes. The hook runs after this lambda
    // has returned, so it captures the change by value.
    return tampering{.update = [=](fib_hal_obj& obj) {
      change(*static_cast<hal_iptunl*>(obj.databuf->attr_bufs[2]));
    }};
  };
  // These break the message or the tunnel itself, so create, modify, show and remove must all
  // refuse them. The next list is tried on modify alone.
  const tampering fatal[] = {
      {.update = [](fib_hal_obj& obj) { obj.databuf = nullptr; }},
      in_self([](hal_iptunl& t) { t.nhtype = 2; }),
      in_self([](hal_iptunl& t) { t.rx.base.eng_pd_ctx = t.tx.base.eng_pd_ctx = nullptr; }),
  };
  const tampering fatal_to_writes[] = {
      in_self([](hal_iptunl& t) { t.subtype = 1; }),
      {.related = [](u32, u32, void*& buffer) { buffer = nullptr; }},
      {.related = [](u32, u32,
                     void*& idb) { static_cast<hal_idb*>(idb)->base.eng_pd_ctx = nullptr; }},
  };
  const auto tunnel = hal::add(over_ipv4());
  const u64 writes = card::np_writes();
  for (const tampering& tamper : fatal) {
    EXPECT_EQ(hal::create(tunnel, tamper), 22u);
    EXPECT_EQ(hal::modify(tunnel, FIB_HAL_ACTION_MODIFY, tamper), 22u);
    EXPECT_EQ(hal::show(tunnel, tamper).status, 22u);
    // Stops the test on a mismatch, because the rounds that follow need the tunnel to be there
    // still.
    ASSERT_EQ(hal::remove(tunnel, tamper), 22u);
  }
  for (const tampering& tamper : fatal_to_writes) {
    EXPECT_EQ(hal::modify(tunnel, FIB_HAL_ACTION_MODIFY, tamper), 22u);
  }
  hal::set_update_thread(0);
  EXPECT_EQ(hal::modify(tunnel), 0x4B509200u);
  EXPECT_EQ(hal::remove(tunnel), 22u);
  EXPECT_EQ(card::np_writes(), writes);
}

// Programming depends on nhtype: with 1, create, modify and delete all succeed without a single
// vyn_prm call.
TEST_F(GreTest, TheReceiveFormProgramsNothing) {
  gre_plan plan = over_ipv6();
  plan.attrs.nhtype = 1;
  calls::record();
  const auto tunnel = hal::add(plan);
  EXPECT_EQ(hal::modify(tunnel), 0u);
  EXPECT_EQ(hal::remove(tunnel), 0u);
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
}

TEST_F(GreTest, TheShowPrintsBothSidesAndGoesOnAfterAFailure) {
  const auto tunnel = hal::add(over_ipv4());
  const auto heading = [](const std::string& text, u32 index) {
    return (std::ostringstream() << text << " [index: 0x" << std::hex << index << " (BE)]:\n")
        .str();
  };
  const u32 tx = gre_ctx(tunnel).tx_adj_idx;
  // The dump starts with the image's first byte, so 30 here and d0 below are the flags that the
  // IPv4 test finds at offset 0.
  const std::string rx_part =
      heading("\nRX H/W Result for all NPs", gre_ctx(tunnel).rx_adj_idx) + "  0000: 30";

  const show_result whole = hal::show(tunnel);
  EXPECT_EQ(whole.status, 0u);
  EXPECT_THAT(whole.text,
              testing::StartsWith(heading("\nTX H/W Result for NP:1", tx) + "  0000: d0"));
  EXPECT_THAT(whole.text, HasSubstr(heading("\nTX H/W Result for NP:3", tx)));
  EXPECT_THAT(whole.text, HasSubstr(rx_part));

  calls::record();
  // One failed print costs its own piece of the text and an operator message, but the RX part
  // still follows.
  calls::fail_next("fib_hal_print_to_shbuf");
  EXPECT_THAT(hal::show(tunnel).text, HasSubstr(rx_part));
  EXPECT_THAT(card::operator_messages(), ElementsAre(HasSubstr("TX ADJ local_str print FAILED")));

  // The status depends on the side: a TX entry that cannot be read still gives 0, an RX entry that
  // cannot be read gives its failure.
  calls::fail_next("vyn_prm_srh_tx_adj_get_hw_disp");
  EXPECT_EQ(hal::show(tunnel).status, 0u);
  calls::fail_next("vyn_prm_srh_rx_adj_get_hw_disp");
  EXPECT_EQ(hal::show(tunnel).status, INJECTED_FAILURE);

  tunnel.attrs().nhtype = 1;
  EXPECT_THAT(hal::show(tunnel).text, testing::StartsWith(rx_part));
}

}  // namespace
