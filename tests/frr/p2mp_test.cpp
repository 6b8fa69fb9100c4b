/*
 * Checks the slot mask used for point-to-multipoint fast reroute: how an interface maps to slots,
 * how slots are merged into one global mask and programmed, and how a timer withdraws that mask. A
 * reroute merges slots, then marks FRR active; an expiry or a reset clears the mask again. Most
 * timer checks fire the event by hand, and one waits for a real timer.
 */
#include <chrono>

#include "card_test.h"
#include "fib_hal_kord_multicast.h"
#include "fib_hal_kord_p2mp_frr.h"
#include "standin_event.h"
#include "standin_fabric.h"
#include "standin_interfaces.h"
#include "standin_kord_hw.h"

namespace {

using namespace std::chrono_literals;

class P2mpFrrTest : public CardTest {
 protected:
  // The engine takes a pointer, and this passes the address of the wrapper's own copy, so callers
  // can use literals.
  static u32 merge(u32 slots) { return ENGINE(fib_hal_kord_p2mp_frr_set_global_mask)(&slots); }
  static u32 start(int seconds) { return ENGINE(fib_hal_kord_p2mp_frr_start_timer)(seconds); }
  static u32 is_active() { return ENGINE(fib_hal_kord_p2mp_frr_is_frr_active)(); }
  // Fires the event attached last, without waiting. At least one event must be attached, since
  // back() on an empty container is undefined.
  static void expire() { card::fire_event(card::attached_events().back()); }

  static void reroute() {
    ASSERT_EQ(merge(0x20), 0u);
    ENGINE(fib_hal_kord_p2mp_frr_set_frr_active)();
  }

  // The mask starts with all bits set, so a result of 0 proves that the engine wrote it.
  static u32 slots_of(u32 handle, u16 lag_id) {
    u32 mask = ~0u;
    EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_set_lcmask)(handle, &mask, lag_id), 0u);
    return mask;
  }
};

TEST_F(P2mpFrrTest, AnInterfacesMaskHasItsSlotsAndTheLinkToTheOtherRack) {
  ENGINE(mol_remote_rack_id) = REMOTE_RACK;
  ENGINE(mol_irl_intf_slot_mask) = 0x300;
  interface_config& bundle = card::interface(ifh::BUNDLE);

  EXPECT_EQ(slots_of(ifh::REMOTE_SLOT_PORT, 0), 0x20u);
  EXPECT_EQ(slots_of(ifh::REMOTE_RACK_PORT, 0), 0x300u);
  EXPECT_EQ(slots_of(ifh::BUNDLE, bundle.lag_id), 0x24u);
  // 0x320 is the remote slot 0x20 joined with 0x300, the slots of the link to the other rack.
  EXPECT_EQ(slots_of(ifh::REMOTE_BUNDLE, card::interface(ifh::REMOTE_BUNDLE).lag_id), 0x320u);
  EXPECT_EQ(slots_of(ifh::BUNDLE, 0xBAD), 0u);

  // All 255 members are the same port, so the expected mask is just that port's slot, 0x4.
  for (auto& [handle, each] : config().interfaces) {
    if (each.lag_id == bundle.lag_id) each.members.assign(255, ifh::PORT_0);
  }
  EXPECT_EQ(slots_of(ifh::BUNDLE, bundle.lag_id), 0x4u) << "more members than the record holds";
}

TEST_F(P2mpFrrTest, TheGlobalMaskIsKeptInTheFormThatWasLastProgrammed) {
  calls::fail_next("vyn_fab_get_fgid");
  // The failed group lookup leaves nothing programmed, but slot 0x1 is remembered: the next merge
  // of 0x20 programs the group for 0x21.
  EXPECT_EQ(merge(0x1), 0u);
  EXPECT_EQ(card::p2mp_frr_slotmask(), 0u);

  EXPECT_EQ(merge(0x20), 0u);
  u32 mask = 0;
  ENGINE(fib_hal_kord_p2mp_frr_get_global_mask)(&mask);
  EXPECT_EQ(mask, card::fgid_of(0x21));
  EXPECT_EQ(card::p2mp_frr_slotmask(), mask);

  calls::fail_always("kord_hw_program_p2mp_frr_slotmask");
  EXPECT_EQ(merge(0x1), INJECTED_FAILURE);
  EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_reset_global_mask)(), 0u);

  hal::set_update_thread(0);
  EXPECT_EQ(merge(0x1), 22u);
  // The reset left 0 here, and the merge refused with 22 must not add its slot.
  EXPECT_EQ(ENGINE(fib_frr_glob_slotmask), 0u);
}

TEST_F(P2mpFrrTest, AnExpiryWithdrawsTheMaskUnlessItWasStopped) {
  reroute();
  ASSERT_EQ(start(100), 0u);
  // The answer depends on the seconds asked about: after start(100), 2 gives 0 and 100 gives 1.
  EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_is_timer_running)(2), 0u);
  EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_is_timer_running)(100), 1u);
  ENGINE(fib_hal_kord_p2mp_frr_stop_timer)();
  // An expiry can arrive after the stop, so the handler itself has to leave the mask alone.
  expire();
  EXPECT_EQ(is_active(), 1u);
  EXPECT_NE(card::p2mp_frr_slotmask(), 0u);

  ASSERT_EQ(start(100), 0u);
  expire();
  EXPECT_EQ(is_active(), 0u);
  EXPECT_EQ(card::p2mp_frr_slotmask(), 0u);
}

TEST_F(P2mpFrrTest, AfterARestartARealTimerWithdrawsTheMask) {
  reroute();
  // Taken before the restart, so the time that the restart needs counts as waited. The 30 s limit
  // ends the loop if the timer does not fire.
  const auto restarted = std::chrono::steady_clock::now();
  restart();
  const auto waited = [&] { return std::chrono::steady_clock::now() - restarted; };
  while (is_active() && waited() < 30s) std::this_thread::sleep_for(20ms);

  EXPECT_GT(waited(), 1900ms);
  EXPECT_EQ(is_active(), 0u);
  EXPECT_EQ(card::p2mp_frr_slotmask(), 0u);
}

TEST_F(P2mpFrrTest, ATimerThatCouldNotBeCreatedIsNeverUsed) {
  load_card({});
  timer_t somebody_elses{};  // Has id 0 when it is the first of the process.
  sigevent silent{};
  silent.sigev_notify = SIGEV_NONE;
  ASSERT_EQ(timer_create(CLOCK_REALTIME, &silent, &somebody_elses), 0);

  calls::fail_next("event_init_sigevent", 12);
  EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_timer_init)(1), 12u);
  EXPECT_THAT(card::attached_events(), IsEmpty());
  // A start that used a zero timer id would arm the foreign timer, so it has to be refused.
  EXPECT_EQ(start(2), 22u);
  EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_is_timer_running)(2), 0u);
  timer_delete(somebody_elses);
}

}  // namespace
