/*
 * Arms POSIX timers whose notification is built from an attached event code, and checks that
 * expiries reach the handler until `stop_events` detaches it. Each timer counts in its own atomic,
 * so the test can tell whose handler ran.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "standin_event.h"

namespace {

using namespace standin;
using namespace std::chrono_literals;

constexpr u64 MANAGER = 1;

/// A one-shot timer that counts its expiries, set up the way the engine does it.
struct counting_timer {
  counting_timer() {
    const auto count = [](void* self) { ++static_cast<counting_timer*>(self)->expiries; };
    code = event_async_attach(MANAGER, EVENT_CODE_ANY, count, this);
    sigevent event{};
    EXPECT_EQ(event_init_sigevent(MANAGER, code, 0, 0, &event), 0);
    EXPECT_EQ(timer_create(CLOCK_REALTIME, &event, &timer), 0);
  }
  ~counting_timer() { timer_delete(timer); }

  void arm(std::chrono::nanoseconds delay) {
    const itimerspec setting{.it_interval = {}, .it_value = {0, delay.count()}};
    EXPECT_EQ(timer_settime(timer, 0, &setting, nullptr), 0);
  }

  bool expires() {
    // Gives a slow machine at least 10 s, as the expiry may arrive on another thread.
    for (int i = 0; i < 10000 && expiries == 0; ++i) std::this_thread::sleep_for(1ms);
    return expiries == 1;
  }

  int code;
  timer_t timer;
  std::atomic<int> expiries = 0;
};

TEST(EventManager, DeliversExpiriesButNotThoseOfAStoppedEngine) {
  counting_timer old_engine;
  old_engine.arm(1ms);
  EXPECT_TRUE(old_engine.expires());
  EXPECT_TRUE(card::fire_event(old_engine.code));
  // Nothing waits here, so `fire_event` must run the handler before it returns: 1 + 1 = 2.
  EXPECT_EQ(old_engine.expiries, 2);
  stop_events();

  counting_timer new_engine;
  EXPECT_EQ(card::attached_events(), std::vector{new_engine.code});
  EXPECT_FALSE(card::fire_event(old_engine.code));
  // The old timer is due 19 ms before the new one, so a stray delivery would normally show by the
  // final count.
  old_engine.arm(1ms);
  new_engine.arm(20ms);
  EXPECT_TRUE(new_engine.expires());
  EXPECT_EQ(old_engine.expiries, 2);
  stop_events();
}

}  // namespace
