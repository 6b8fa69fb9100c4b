// These tests are linked with the engine's code and call its shared mechanisms directly, over a
// card on which no plug-in is loaded.
#pragma once

#include "card_test.h"

class CoreTest : public testing::Test {
 protected:
  void SetUp() override {
    open_state(dir_);
    config() = {};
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
