// A card with two neighbours and a light-weight LDI over each set of them.
#pragma once

#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "card_test.h"
#include "fib_hal_kord_rsrc.h"
#include "standin_kord_hw.h"
#include "standin_rldi.h"

class RldiTest : public CardTest {
 protected:
  void SetUp() override { start({}); }

  void start(const card_config& card) {
    start_card(card);
    program_special_adjacencies();
    mark_holdings();
    east = add_next_hop(ifh::PORT_0);
    west = add_next_hop(ifh::PORT_1);
    pair = hal::add(ldi_over({east, west}));
    triple = hal::add(ldi_over({east, west, east}));
  }

  void start_in_leaf_mode() {
    card_config card;
    card.np_words.pholdr_leaf_mode = 1;
    start(card);
  }

  static image entry(rldi_object rldi, u32 position = 0) {
    return card::entry(table::r_ldi, rldi.ctx().rldi_table_idx + position);
  }

  /// Matches an R-LDI entry by its two flag bytes and the block that it names.
  static auto Links(u8 flags_0, u8 flags_1, u32 next_ptr, u8 buckets) {
    return ImageHas({{0, flags_0}, {1, flags_1}, {4, next_ptr}, {8, buckets}});
  }

  static u32 drop_chain() {
    return ENGINE(engine_rsrc_ctx)[FIB_HAL_PROTO_COMM]->dummy_drop_idx.r_ldi;
  }

  object<hal_leaf> route_over(object_ref ldi, u32 pcode = FIB_HAL_PCODE_IPV4) {
    const u32 route = ++routes_;
    if (pcode == FIB_HAL_PCODE_IPV6) {
      const ipv6_address prefix{0x20, 0x01, 0x0d, 0xb8, u8(route >> 8), u8(route)};
      return hal::add(ipv6_leaf(prefix, 48, ldi));
    }
    return hal::add(ipv4_leaf(0x0A000000 + (route << 8), 24, ldi));
  }

  next_hop east, west;
  ldi_object pair, triple;

 private:
  u32 routes_ = 0;
};

template <typename... Args>
std::string text_of(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}
