// What every test of the engine starts from: a fresh card with the plug-in loaded and started.
#pragma once

#include <gmock/gmock.h>

#include <cstring>
#include <functional>

#include "standin_calls.h"
#include "standin_debug.h"
#include "standin_hal.h"
#include "standin_objects.h"
#include "standin_prm.h"
#include "standin_state.h"

using namespace standin;
using testing::Contains, testing::ElementsAre, testing::HasSubstr, testing::IsEmpty, testing::Not;

/// A card with the plug-in loaded but not started. It fails a test that leaves a lock held or makes
/// an illegal request.
class LoadedCardTest : public testing::Test {
 protected:
  void SetUp() override { load_card({}); }
  void TearDown() override { discard_card(); }

  /// Replaces the card with an empty one.
  void load_card(const card_config& card);

 private:
  void discard_card();

  std::filesystem::path dir_;
};

/// A started card, with debug messages on so that their formats are exercised.
class CardTest : public LoadedCardTest {
 protected:
  void SetUp() override { start_card({}); }

  /// Replaces the card with a cold-started one.
  void start_card(const card_config& card);

  /// A new process over the same state.
  void restart();

  /// Removes every object and expects that the engine holds what it held at the last mark.
  void expect_clean_teardown();

  /// Start-up sets the mark; set it again after making something that the engine never frees.
  void mark_holdings() { marked_ = current_holdings(); }

  /// Runs `attempt` with its n-th fallible platform call failing, for every n, and each time
  /// `recover` afterwards with the attempt's status and the name of the call that failed. The last
  /// round is the one without a failure, whose name is empty.
  void for_each_failure(const std::function<u32()>& attempt,
                        const std::function<void(u32 rc, const std::string& failed)>& recover);

 private:
  holdings marked_;
};

/// Literal bytes at a literal offset of an entry.
struct image_field {
  template <typename Value>
  image_field(size_t at, const Value& value) : offset(at), bytes(sizeof value) {
    std::memcpy(bytes.data(), &value, sizeof value);
  }

  size_t offset;
  image bytes;
};

/// Matches a written entry that has these fields and is zero everywhere else.
testing::Matcher<const image&> ImageIs(std::vector<image_field> fields);

/// Matches a written entry that has these fields, whatever else it holds.
testing::Matcher<const image&> ImageHas(std::vector<image_field> fields);

template <typename Value>
Value field_of(const image& entry, size_t offset) {
  Value value{};
  if (offset + sizeof value <= entry.size()) std::memcpy(&value, &entry[offset], sizeof value);
  return value;
}
