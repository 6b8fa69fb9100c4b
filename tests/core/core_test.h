// These tests are linked with the engine's code and call its shared mechanisms directly, over a
// card on which no plug-in is loaded.
#pragma once

#include "card_test.h"
#include "fib_hal_kord_trace.h"

class CoreTest : public testing::Test {
 protected:
  void SetUp() override {
    open_state(dir_);
    config() = {};
    // What the load hook fetched lasts only until the state is first closed.
    fib_hal_event_trace_auto_enable_buffer = nullptr;
    calls::record();
  }

  void TearDown() override {
    EXPECT_THAT(tracked_lock::held(), IsEmpty());
    EXPECT_THAT(calls::take_illegal(), IsEmpty());
    calls::reset();
    close_state();
    std::filesystem::remove_all(dir_);
  }

 private:
  std::filesystem::path dir_ = make_temporary_state_dir();
};
