// A card with three neighbours, and what the L2VPN tests have in common.
#pragma once

#include "builders/l2vpn.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/rldi.h"
#include "card_test.h"

class L2vpnTest : public CardTest {
 protected:
  static constexpr u8 SAT_LAG_HASH = 0x5A;

  void SetUp() override { start({}); }

  // Can be called again in a test to replace the card. It overwrites only the bundle's hash in the
  // given configuration, then adds the three neighbours anew, and objects built on the earlier
  // ones are not rebuilt.
  void start(card_config card) {
    card.interfaces[ifh::BUNDLE].sat_lag_hash = SAT_LAG_HASH;
    start_card(card);
    port = add_next_hop(ifh::PORT_1);
    bundle = add_next_hop(ifh::BUNDLE);
    bvi = add_next_hop(ifh::BVI);
  }

  static u16 sfp_of(u32 ifh) { return config().interfaces.at(ifh).sfp; }

  /// Changes the object's own attribute buffer for one call.
  template <typename Attrs = hal_ecdldi>
  static tampering changing(void (*change)(std::type_identity_t<Attrs>&)) {
    // The stored function is a plain pointer, so a lambda passed here cannot capture anything.
    // `std::type_identity_t` keeps the compiler from deducing `Attrs` from the lambda, which would
    // fail.
    return {.update = [change](fib_hal_obj& obj) {
      change(*static_cast<Attrs*>(obj.databuf->attr_bufs[FIB_HAL_SELF_BUF]));
    }};
  }

  static inline const tampering NO_ATTRIBUTES{
      .update = [](fib_hal_obj& obj) { obj.databuf->attr_bufs[FIB_HAL_SELF_BUF] = nullptr; }};
  static inline const tampering NO_ENGINE_CTX =
      changing([](hal_ecdldi& attrs) { attrs.base.eng_pd_ctx = nullptr; });
  static inline const tampering NO_HAL_CTX =
      changing([](hal_ecdldi& attrs) { attrs.base.hal_pd_ctx = nullptr; });
  static inline const tampering NO_HANDLE{
      .update = [](fib_hal_obj& obj) { obj.databuf->upd_thread = 0; }};

  next_hop port, bundle, bvi;
};
