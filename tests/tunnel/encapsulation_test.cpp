// LISP's IP encapsulations: their two forms, and what a failure leaves behind.

#include "standin_tunnel.h"
#include "tunnel_test.h"

namespace {

// Reads an encapsulation's entries back through the indices in its context. The failure tests use
// the IPv6 form as their measure of a complete encapsulation.
class EncapsulationTest : public TunnelTest {
 protected:
  static image tx_of(encap_object encap) {
    return card::entry(table::tx_adj, encap.ctx().hw_idx_tx);
  }
  static image rx_of(encap_object encap) {
    return card::entry(table::rx_adj, encap.ctx().hw_idx_rx);
  }

  // Expects the builder's default IPv6 plan. The index at offset 32 is 0 on a card without GRE
  // tables, so the same images serve both kinds of card.
  static void expect_ipv6_form(encap_object encap) {
    const u32 index = encap.ctx().lisp_encap_idx;
    if (config().has_gre_tables) expect_outer_addresses_at(index);
    EXPECT_THAT(tx_of(encap), ImageIs({{0, u16{0x0250}},
                                       {4, card::DUMMY_UIDB},
                                       {6, u16{1464}},
                                       {12, u8{0x10}},
                                       {20, u16{0x0621}},
                                       {25, u16{0x3412}},
                                       {32, index},
                                       {36, u8{0x02}},
                                       {48, SRC_V6},
                                       {64, DST_V6}}));
    EXPECT_THAT(rx_of(encap),
                ImageIs({{0, u8{0x50}}, {2, u8{0x02}}, {16, index}, {20, u16{0x0621}}}));
  }
};

// The sum of the existing comment, 3f74, is inverted to c08b and stored as 0xC0 at 80 and 0x8B at
// 81. Of the flags word 6123 only 4000 enters it, and the TTL and the header's old checksum are
// left out. The LISP bytes 1 to 3 go to offset 16 and bytes 4 to 7 to offset 24.
TEST_F(EncapsulationTest, TheIpv4FormCarriesBothHeadersAndAChecksum) {
  encap_plan plan = ipv4_encapsulation("198.51.100.20", table_id::IPV4_RED);
  const u8 header[] = {0x45, 0xB8, 0x00, 0x24, 0x12, 0x34, 0x61, 0x23, 0xFF, 0x11, 0xAA, 0xBB};
  const u8 lisp[] = {0x88, 1, 2, 3, 4, 5, 6, 7};
  std::memcpy(&plan.attrs.outer.ipv4.header, header, sizeof header);
  std::memcpy(&plan.attrs.lisp, lisp, sizeof lisp);
  calls::record();
  const auto encap = hal::add(plan);

  // 00b8 + 0024 + 1234 + 4000 + 0011 + c000 + 020a + c633 + 6414 folds to 3f74.
  EXPECT_THAT(tx_of(encap), ImageIs({{0, u16{0x0250}},
                                     {4, card::DUMMY_UIDB},
                                     {6, u16{1464}},
                                     {12, u8{0x11}},
                                     {16, u32{0x030201}},
                                     {20, u16{0x0412}},
                                     {22, u8{0xB8}},
                                     {24, u32{0x07060504}},
                                     {40, SRC_V4},
                                     {44, DST_V4},
                                     {80, u8{0xC0}},
                                     {81, u8{0x8B}},
                                     {84, u8{0x01}}}));
  EXPECT_THAT(rx_of(encap), ImageIs({{0, u8{0x50}}, {12, DST_V4}, {20, u16{0x0412}}}));
  const auto adds = calls::logged("_add");
  ASSERT_EQ(adds.size(), 2u);
  // The tx entry is written before the rx entry, both through the IPv4 handle.
  EXPECT_THAT(adds[0].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0x02, encap.ctx().hw_idx_tx));
  EXPECT_THAT(adds[1].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0x02, encap.ctx().hw_idx_rx));

  restart();
  // 0x21 lacks the bit 0x40, so 4000 drops out of the sum. The rest folds to ff73, whose inverse
  // is 008c: 0x00 at 80 and 0x8C at 81.
  plan.attrs.outer.ipv4.header.flags_fragment[0] = 0x21;
  plan.attrs.outer.ipv4.encap_flag = 1;
  plan.attrs.lisp = std::bit_cast<hal_lisp_header>(u64{0x67});
  calls::record();
  ASSERT_EQ(hal::modify(encap, plan), 0u);
  EXPECT_THAT(calls::logged_names("vyn_prm"),
              ElementsAre("vyn_prm_srh_tx_adj_mod", "vyn_prm_srh_rx_adj_mod"));
  EXPECT_THAT(tx_of(encap),
              ImageHas({{12, u8{0x06}}, {80, u8{0x00}}, {81, u8{0x8C}}, {84, u8{0x02}}}));
  expect_clean_teardown();
}

// The card's setting changes between the rounds without a restart, so each round tears its
// encapsulation down before the next one begins.
TEST_F(EncapsulationTest, TheIpv6FormHasAGreEntryWhereTheCardHasTheTable) {
  for (const bool has_gre_tables : {true, false}) {
    config().has_gre_tables = has_gre_tables;
    const auto encap = hal::add(ipv6_encapsulation());
    EXPECT_EQ(encap.ctx().lisp_encap_idx != 0, has_gre_tables);
    expect_ipv6_form(encap);

    encap.attrs().outer.ipv6.header.version_class_flow[1] = 0xA0;
    encap.attrs().outer.ipv6.encap_flag = 1;
    calls::record();
    EXPECT_EQ(hal::modify(encap), 0u);
    // The GRE side takes two writes, and none at all where the table is missing. The tx entry is
    // rewritten either way.
    EXPECT_EQ(calls::logged("gre_encap_mod").size(), has_gre_tables ? 2u : 0u);
    EXPECT_THAT(tx_of(encap), ImageHas({{22, u8{0xA0}}, {84, u8{0x02}}}));
    expect_clean_teardown();
  }
}

TEST_F(EncapsulationTest, ACardThatCannotEncapsulateLendsItsSpecialAdjacencies) {
  for (const u32 proto : {FIB_HAL_PROTO_IPV4, FIB_HAL_PROTO_IPV6}) {
    const bool is_ipv6 = proto == FIB_HAL_PROTO_IPV6;
    card_config card;
    (is_ipv6 ? card.caps.ipv6_encap_supported : card.caps.ipv4_encap_supported) = 0;
    start_with(card);

    calls::record();
    const auto encap = hal::add(is_ipv6 ? ipv6_encapsulation() : ipv4_encapsulation());
    EXPECT_EQ(encap.ctx().hw_idx_tx, default_drop(proto).tx_adj);
    EXPECT_EQ(encap.ctx().hw_idx_rx, default_drop(proto).rx_adj);
    expect_clean_teardown();
    // Checked after the teardown on purpose: the borrowed adjacencies belong to the card, so
    // neither the create nor the delete may touch the tables.
    EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());

    // The missing capability concerns its own protocol. Under MPLS the same IPv4 plan still gets
    // an entry of its own on this card.
    encap_plan mpls = ipv4_encapsulation();
    mpls.attrs.base.proto = FIB_HAL_PCODE_MPLS;
    EXPECT_THAT(tx_of(hal::add(mpls)), ImageHas({{44, DST_V4}}));
  }
}

// The same object is created again after each failure, so a failed attempt must not stand in the
// way of the next. A pool of one still ends in 11, which asks for a retry, and a pool of two is
// enough.
TEST_F(EncapsulationTest, AFullTableDrawsOnThePoolUntilThatIsEmpty) {
  config().table_size[table::tx_adj] = 0;
  config().pool_size[table::tx_adj] = 0;
  const auto encap = hal::declare(ipv6_encapsulation());
  calls::record();
  EXPECT_EQ(hal::create(encap), PRM_NO_SUFFICIENT_BLOCK);
  EXPECT_THAT(calls::logged("oor_verify"), IsEmpty());

  config().pool_size[table::tx_adj] = 1;
  EXPECT_EQ(hal::create(encap), 11u);
  config().pool_size[table::tx_adj] = 2;
  EXPECT_EQ(hal::create(encap), 0u);
  expect_ipv6_form(encap);
  expect_clean_teardown();
}

TEST_F(EncapsulationTest, AFailedCreateCanBeRetriedOrDeleted) {
  const holdings empty = current_holdings();
  for (const bool retry : {true, false}) {
    // The operation captures this variable by reference. The new object assigned at the end of
    // each round is therefore the one that the next failure hits.
    encap_object encap = hal::declare(ipv6_encapsulation());
    for_each_failure(
        [&] { return hal::create(encap); },
        [&](u32 rc, const std::string& failed) {
          const bool asks_for_retry = failed.ends_with("_reserve") || failed.ends_with("decode2");
          EXPECT_EQ(rc, is_tolerated(failed) ? 0 : asks_for_retry ? 11 : INJECTED_FAILURE);
          // After these failures the create must have given back whatever it reserved before. For
          // the others nothing is checked at this point, but the retry and the teardown have to
          // cope with what remains.
          if (failed.ends_with("_add") || failed.ends_with("rx_adj_reserve")) {
            EXPECT_EQ(current_holdings(), empty);
          }
          if (retry) {
            EXPECT_EQ(hal::create(encap), 0u);
            expect_ipv6_form(encap);
          }
          expect_clean_teardown();
          encap = hal::declare(ipv6_encapsulation());
        });
  }
}

// Both actions run on an encapsulation that already exists. A failure may be reported, but it must
// not release an index or leave an entry in another form, since the earlier create still owns
// them.
TEST_F(EncapsulationTest, AFailedUpdateKeepsWhatAnEarlierOneOwns) {
  const auto encap = hal::add(ipv6_encapsulation());
  const holdings held = current_holdings();
  for (const u32 action : {FIB_HAL_ACTION_CREATE, FIB_HAL_ACTION_MODIFY}) {
    for_each_failure([&] { return hal::modify(encap, action); },
                     [&](u32 rc, const std::string& failed) {
                       EXPECT_EQ(rc == 0, failed.empty());
                       EXPECT_EQ(current_holdings(), held);
                       expect_ipv6_form(encap);
                     });
  }
}

TEST_F(EncapsulationTest, AFailedDeleteGoesOnAndCanBeRepeated) {
  encap_object encap = hal::add(ipv6_encapsulation());
  for_each_failure([&] { return hal::remove(encap); },
                   [&](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                     if (rc) {
                       const ipencap_ctx& ctx = encap.ctx();
                       // Of the three indices exactly one remains, so the delete went on past the
                       // failure and kept the one it could not free. The teardown then deletes
                       // that one in a second attempt.
                       EXPECT_EQ(!!ctx.hw_idx_tx + !!ctx.hw_idx_rx + !!ctx.lisp_encap_idx, 1);
                     }
                     expect_clean_teardown();
                     encap = hal::add(ipv6_encapsulation());
                   });
}

TEST_F(EncapsulationTest, AMissingBufferOrContextIsRefused) {
  const tampering no_buffer{.update = [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }};
  const tampering no_context{.update = [](fib_hal_obj& obj) {
    static_cast<hal_ipencap*>(obj.databuf->attr_bufs[2])->base.eng_pd_ctx = nullptr;
  }};
  const auto encap = hal::declare(ipv6_encapsulation());
  calls::record();
  for (const tampering& tamper : {no_buffer, no_context}) {
    EXPECT_EQ(hal::create(encap, tamper), 22u);
    EXPECT_EQ(hal::remove(encap, tamper), 22u);
  }
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
  // Four refusals leave two messages, one for create and one for delete: the second refusal of
  // each kind adds none.
  EXPECT_THAT(card::operator_messages(), ElementsAre(HasSubstr("ipencap create/modify - failed"),
                                                     HasSubstr("ipencap delete - failed")));
}

}  // namespace
