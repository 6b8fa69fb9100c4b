/*
 * Shared base for the next hop tests: ways to tamper with the buffer handed to a slot, and a check
 * that fails the calls of a create one after another and compares the holdings before and after.
 */
#pragma once

#include <cerrno>

#include "builders/nexthop.h"
#include "card_test.h"
#include "standin_adjacency.h"
#include "standin_interfaces.h"

// Injected where a test expects the status to come back unchanged instead of as EAGAIN.
inline constexpr u32 INVALID_DATA = 0x4B2FBC00;

/// Hands the slot an attribute buffer without an engine context.
inline const tampering WITHOUT_CONTEXT{.update = [](fib_hal_obj& obj) {
  static_cast<hal_base<>*>(obj.databuf->attr_bufs[2])->eng_pd_ctx = nullptr;
}};
// The buffers stay in place; only the mask that declares them valid is cleared.
inline const tampering WITHOUT_ATTRIBUTES{
    .update = [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }};
inline const tampering ON_THREAD_0{.update = [](fib_hal_obj& obj) { obj.databuf->upd_thread = 0; }};

class NextHopTest : public CardTest {
 protected:
  /// Whichever call fails, a failed create holds nothing and can be retried.
  template <typename Attrs>
  void expect_creates_roll_back(const blueprint<Attrs>& plan) {
    const holdings before = current_holdings();
    object<Attrs> hop;
    // Each attempt declares a new object, and hop keeps it for the retry and the remove.
    for_each_failure([&] { return hal::create(hop = hal::declare(plan)); },
                     [&](u32 rc, const std::string& failed) {
                       // Failures of these calls must surface. After others the create may still
                       // return 0, and then there is nothing to roll back.
                       if (failed.ends_with("_adj_add") || failed.ends_with("nhindex_add")) {
                         EXPECT_NE(rc, 0u);
                       }
                       if (rc != 0) {
                         EXPECT_EQ(current_holdings(), before);
                         EXPECT_EQ(hal::create(hop), 0u);
                       }
                       EXPECT_EQ(hal::remove(hop), 0u);
                       EXPECT_EQ(current_holdings(), before);
                     });
  }
};
