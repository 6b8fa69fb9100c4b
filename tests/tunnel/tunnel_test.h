// What the tests of GRE tunnels and IP encapsulations share.
#pragma once

#include <array>

#include "builders/nexthop.h"
#include "builders/tunnel.h"
#include "card_test.h"
#include "fib_hal_kord_rsrc.h"

using ipv4_bytes = std::array<u8, 4>;
using ipv6_bytes = std::array<u8, 16>;

// The builders' outer addresses.
inline constexpr ipv4_bytes SRC_V4{192, 0, 2, 10};
inline constexpr ipv4_bytes DST_V4{198, 51, 100, 20};
inline constexpr ipv6_bytes SRC_V6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
inline constexpr ipv6_bytes DST_V6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20};

class TunnelTest : public CardTest {
 protected:
  void SetUp() override { start_with({}); }

  /// NP 0 is down and NP 2 too, so that a position taken for an NP number shows.
  void start_with(card_config card) {
    card.running_nps = {1, 3};
    start_card(card);
    program_special_adjacencies();
    mark_holdings();
  }

  static const spl_adj_rec& default_drop(u32 proto) { return ENGINE(spl_adj)[proto][3]; }

  static void expect_outer_addresses_at(u32 index) {
    for (const u32 np : {1, 3}) {
      EXPECT_THAT(card::entry(table::gre_encap, index, np),
                  ImageIs({{20, SRC_V6}, {36, DST_V6}, {72, u8{0x04}}}));
    }
  }

  /// The accounting's verdict is only logged.
  static bool is_tolerated(const std::string& failed) {
    return failed.empty() || failed == "fib_hal_kord_oor_verify";
  }
};
