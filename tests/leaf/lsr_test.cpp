/*
 * Checks the counts of deaggregation leaves that update threads keep, and the interface feature
 * switched off while their sum is above zero. The counts are driven through the engine's increment
 * and decrement directly, or by adding and removing leaves, and the logged feature calls are then
 * read back in order. Later cases make those calls fail to reach the shared retry timer, or let a
 * thread die with the mutex that guards the counts.
 */
#include <thread>

#include "builders/leaf.h"
#include "card_test.h"
#include "fib_hal_kord_lsr.h"
#include "plat_mutex.h"
#include "standin_event.h"
#include "standin_uidb.h"

namespace {

using namespace std::chrono_literals;
using pair = std::pair<u32, u32>;

constexpr char SET_FEATURE[] = "vyn_uidb_set_generic_feature";
constexpr pair LSR_OFF{116, 0}, LSR_ON{116, 1}, MATCH_ON{115, 1};

class LsrTest : public CardTest {
 protected:
  // Both answer the count before, and whether the feature was switched.
  static pair count_in(u32 thread) { return count(ENGINE(fib_hal_kord_lsrcnt_inc), thread); }
  static pair count_out(u32 thread) { return count(ENGINE(fib_hal_kord_lsrcnt_dec), thread); }

  static u32 evaluate() { return hal::registration().lsr_init(0); }

  static u32 total() {
    u32 sum = 99;
    EXPECT_EQ(ENGINE(fib_hal_kord_lsrcnt_get)(&sum), 0u);
    return sum;
  }

  /// The features and values that were sent since the last look.
  static std::vector<pair> switches() {
    std::vector<pair> sent;
    for (const call& made : calls::logged(SET_FEATURE)) {
      EXPECT_EQ(made.args[0], card::UIDB_CONNECTION);
      EXPECT_EQ(made.args[1], 10u);
      sent.emplace_back(made.args[2], made.args[3]);
    }
    // Restarts the log, so that the next look sees just what came after this one.
    calls::record();
    return sent;
  }

  static void die_holding(osag_mutex& held) {
    // The join makes sure that the owner is gone before the caller goes on, with its lock still
    // held.
    std::thread([&] { pthread_mutex_lock(&held.mutex); }).join();
  }

 private:
  static pair count(decltype(fib_hal_kord_lsrcnt_inc) change, u32 thread) {
    // An answer that the engine fails to write stays at 99, which no case expects.
    pair answer{99, 99};
    EXPECT_EQ(change(thread, &answer.first, &answer.second), 0u);
    return answer;
  }
};

TEST_F(LsrTest, TheFeatureIsOffWhileAnyDeaggregationLeafIsCounted) {
  calls::record();
  EXPECT_EQ(count_in(2), pair(0, 1));
  // The count before is the sum over threads: thread 4 has counted nothing yet, but is told 1
  // because of thread 2.
  EXPECT_EQ(count_in(4), pair(1, 0));
  EXPECT_THAT(switches(), ElementsAre(LSR_OFF));

  restart();
  EXPECT_EQ(total(), 2u);
  calls::record();
  // An evaluation sends the state again even if it has not changed, here for the sum of 2 that
  // outlived the restart.
  EXPECT_EQ(evaluate(), 0u);
  EXPECT_THAT(switches(), ElementsAre(LSR_OFF, MATCH_ON));

  EXPECT_EQ(count_out(2), pair(2, 0));
  EXPECT_EQ(count_out(4), pair(1, 1));
  EXPECT_EQ(evaluate(), 0u);
  EXPECT_THAT(switches(), ElementsAre(LSR_ON, LSR_ON, MATCH_ON));
}

TEST_F(LsrTest, TheFirstAndTheLastDeaggregationLeafSwitchTheFeature) {
  calls::record();
  const auto first = hal::add(deag_label_leaf(100, EOS));
  const auto last = hal::add(deag_label_leaf(101, EOS));
  EXPECT_EQ(hal::modify(last), 0u);
  EXPECT_EQ(hal::remove(first), 0u);
  EXPECT_THAT(switches(), ElementsAre(LSR_OFF));

  restart();
  calls::record();
  EXPECT_EQ(hal::remove(last), 0u);
  EXPECT_THAT(switches(), ElementsAre(LSR_ON));
}

TEST_F(LsrTest, ADecrementThatLeavesTheSumAloneSwitchesNothing) {
  EXPECT_EQ(count_in(0), pair(0, 1));
  // Thread 0 stays out of the sum: after its increment, thread 1 is still told 0 and switches the
  // feature too.
  EXPECT_EQ(count_in(1), pair(0, 1));
  calls::record();
  EXPECT_EQ(count_out(0), pair(1, 0));
  // Thread 3 has nothing to give back, so its decrement must neither wrap its own count nor lower
  // the sum of 1.
  EXPECT_EQ(count_out(3), pair(1, 0));
  EXPECT_THAT(switches(), IsEmpty());
  EXPECT_EQ(total(), 1u);
  EXPECT_DEATH(count_in(5), "upd_thread < FIB_HAL_THRD_MAX -- assertion failed");
}

TEST_F(LsrTest, SwitchesKeepTheOrderOfTheCounts) {
  calls::record();
  {
    std::vector<std::jthread> threads;
    for (u32 thread = 1; thread <= 4; ++thread) {
      threads.emplace_back([thread] {
        for (int i = 0; i < 2000; ++i) {
          count_in(thread);
          count_out(thread);
        }
      });
    }
  }
  const auto sent = switches();
  // Each thread ends where it began, so the sum may touch zero often. Sending outside the lock
  // could log the same switch twice in a row, which the strict alternation from LSR_OFF would
  // show.
  for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i], i % 2 ? LSR_ON : LSR_OFF);
  EXPECT_EQ(card::uidb_feature(UIDB_FEATURE_LSR), 1u);
}

TEST_F(LsrTest, TheTimerRepairsAFailedSwitchAfterFiveSeconds) {
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  calls::fail_next(SET_FEATURE);
  EXPECT_EQ(count_in(1), pair(0, 0));

  calls::record();
  // The log was restarted after the failed call, so two calls mean that the timer sent the whole
  // state. The 60 seconds merely bound the wait.
  while (calls::logged(SET_FEATURE).size() < 2 && elapsed() < 60s)
    std::this_thread::sleep_for(50ms);
  EXPECT_GT(elapsed(), 4900ms);
  EXPECT_THAT(switches(), ElementsAre(LSR_OFF, MATCH_ON));
}

TEST_F(LsrTest, FailuresShareOneRetryAndAFailedRetryAsksForAnother) {
  card::print_trace_points();
  const auto timer_starts = [] {
    return std::ranges::count(card::trace_labels(), "timer started");
  };
  calls::record();
  calls::fail_always(SET_FEATURE);
  EXPECT_EQ(count_in(1), pair(0, 0));
  EXPECT_EQ(count_out(1), pair(1, 0));
  // The evaluation stops at its first failure, so MATCH_ON is missing from the calls below.
  EXPECT_EQ(evaluate(), INJECTED_FAILURE);
  EXPECT_EQ(timer_starts(), 1);
  EXPECT_THAT(switches(), ElementsAre(LSR_OFF, LSR_ON, LSR_ON));

  calls::stop_failing();
  calls::fail_nth(SET_FEATURE, 2);
  EXPECT_TRUE(card::fire_event(card::attached_events().front()));
  EXPECT_EQ(timer_starts(), 1);
  EXPECT_THAT(switches(), ElementsAre(LSR_ON, MATCH_ON));
}

TEST_F(LsrTest, AMutexWhoseOwnerDiedIsRevivedAndReleased) {
  osag_mutex& mutex = ENGINE(fib_hal_kord_lsr_mutex);
  die_holding(mutex);
  EXPECT_EQ(count_in(1), pair(0, 1));
  EXPECT_EQ(mutex.revival_mark, 0u);

  die_holding(mutex);
  calls::fail_next("osag_mm_wait_on_revival_condvar");
  EXPECT_EQ(ENGINE(fib_hal_kord_lsrcnt_inc)(1, nullptr, nullptr), INJECTED_FAILURE);

  calls::record();
  // Reading the total would hang if the failed increment had kept the mutex. The sum of 1 shows
  // that it counted nothing either.
  EXPECT_EQ(total(), 1u);
  EXPECT_THAT(calls::logged_names(), IsEmpty());
}

TEST_F(LsrTest, OnlyAMissingMutexStopsTheCreation) {
  const auto create = [] {
    hal::reload();
    return ENGINE(fib_hal_kord_lsr_mutex_init)(1);
  };
  for_each_failure(create, [](u32 rc, const std::string& failed) {
    EXPECT_EQ(rc, failed.starts_with("osag") ? INJECTED_FAILURE : 0);
    EXPECT_EQ(card::attached_events().size(), failed.empty() ? 1u : 0u);

    // Whatever failed before, a second call completes the creation without attaching a second
    // event.
    EXPECT_EQ(ENGINE(fib_hal_kord_lsr_mutex_init)(1), 0u);
    EXPECT_EQ(card::attached_events().size(), 1u);
  });
}

TEST_F(LsrTest, WithoutATimerOfItsOwnTheEngineArmsNone) {
  hal::reload();
  calls::fail_next("event_async_attach");
  hal::start();

  card::print_trace_points();
  calls::record();
  calls::fail_next(SET_FEATURE);
  EXPECT_EQ(count_in(1), pair(0, 0));
  EXPECT_THAT(card::trace_labels(), Contains("Failed to start LSR BG timer"));
}

}  // namespace
