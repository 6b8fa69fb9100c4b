/*
 * Compares raw card entries with expected fields, and carries a test's card through loading,
 * restart and teardown. `start_card` replaces any earlier card and marks what is held once the
 * engine runs; `expect_clean_teardown` compares with that mark, so it must come later.
 * `for_each_failure` repeats an update, failing a later call each time.
 */
#include "card_test.h"

#include <utility>

namespace {

class image_matcher {
 public:
  using is_gtest_matcher = void;

  image_matcher(std::vector<image_field> fields, bool zero_elsewhere)
      : fields_(std::move(fields)), zero_elsewhere_(zero_elsewhere) {}

  bool MatchAndExplain(const image& entry, std::ostream* out) const {
    if (entry.empty()) return explain(out, "which is not written");

    // In the strict form, bytes outside the fields must be 0. Otherwise they are copied from the
    // entry itself and so always match.
    image expected = zero_elsewhere_ ? image(entry.size()) : entry;
    for (const image_field& field : fields_) {
      if (field.offset + field.bytes.size() > entry.size()) return explain(out, "which is shorter");
      std::ranges::copy(field.bytes, &expected[field.offset]);
    }
    // `out` is null when only the verdict is wanted, and the listing is then skipped.
    for (size_t at = 0; out && at < entry.size(); ++at) {
      if (entry[at] == expected[at]) continue;
      *out << "\n  byte " << std::dec << at << " is 0x" << std::hex << +entry[at] << ", not 0x"
           << +expected[at];
    }
    return entry == expected;
  }

  void DescribeTo(std::ostream* out) const { *out << "is the given image"; }
  void DescribeNegationTo(std::ostream* out) const { *out << "is not the given image"; }

 private:
  static bool explain(std::ostream* out, const char* reason) {
    if (out) *out << reason;
    return false;
  }

  std::vector<image_field> fields_;
  bool zero_elsewhere_;
};

}  // namespace

testing::Matcher<const image&> ImageIs(std::vector<image_field> fields) {
  return image_matcher(std::move(fields), true);
}

testing::Matcher<const image&> ImageHas(std::vector<image_field> fields) {
  return image_matcher(std::move(fields), false);
}

void LoadedCardTest::load_card(const card_config& card) {
  const card_config chosen = card;  // `card` may be the configuration that is being replaced.
  discard_card();
  dir_ = make_temporary_state_dir();
  config() = chosen;
  card::enable_debug_messages(true);
  card::log_ltrace(false);
  hal::set_update_thread(1);
  hal::load(KORD_PLUGIN, dir_);
}

void LoadedCardTest::discard_card() {
  // An empty `dir_` means that no card is loaded. The exchange below empties it, so a second call
  // does nothing.
  if (dir_.empty()) return;
  EXPECT_THAT(tracked_lock::held(), IsEmpty());
  hal::unload();
  EXPECT_THAT(calls::take_illegal(), IsEmpty());
  calls::reset();
  std::filesystem::remove_all(std::exchange(dir_, {}));
}

void CardTest::start_card(const card_config& card) {
  load_card(card);
  hal::start();
  mark_holdings();
}

void CardTest::restart() {
  hal::reload();
  hal::start();
}

void CardTest::expect_clean_teardown() {
  EXPECT_EQ(hal::remove_all(), 0u);
  EXPECT_EQ(current_holdings(), marked_);
}

void CardTest::for_each_failure(const std::function<u32()>& attempt,
                                const std::function<void(u32, const std::string&)>& recover) {
  // If an attempt makes 3 calls, rounds 1 to 3 each fail one and round 4 fails none, which ends
  // the loop. `recover` runs in that round too, and must leave the state ready for another
  // attempt.
  for (u32 n = 1; !HasFailure(); ++n) {
    calls::fail_nth("", n);
    const u32 rc = attempt();
    const std::string failed = calls::stop_failing();
    SCOPED_TRACE("call " + std::to_string(n) + " failed: " + failed);
    recover(rc, failed);
    EXPECT_THAT(tracked_lock::held(), IsEmpty());
    EXPECT_THAT(calls::take_illegal(), IsEmpty());
    if (failed.empty()) return;
  }
}
