// The stand-in's watch on the engine: an ordered log of platform calls, failures on request, and
// the list of requests that no correct engine makes. All of it lasts across restarts of one card.
#pragma once

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plat_types.h"

namespace standin {

/// One platform call, message or walk.
struct call {
  std::string name;
  std::vector<u64> args;
  std::string text;  ///< A message's text, or the bytes of a record that the call was handed.

  bool operator==(const call&) const = default;
};
std::ostream& operator<<(std::ostream& out, const call& entry);

/// A status that no part of the engine treats specially.
inline constexpr u32 INJECTED_FAILURE = 0x4B2F0200;

namespace calls {

// ---- For tests

/// Empties the log and switches it on.
void record();

/// The logged calls whose name contains `part`.
std::vector<call> logged(std::string_view part = {});
std::vector<std::string> logged_names(std::string_view part = {});

/// Makes the n-th call of `name` from now on fail, once. An empty name counts every call that can
/// fail.
void fail_nth(std::string_view name, u32 n, u32 status = INJECTED_FAILURE);
inline void fail_next(std::string_view name, u32 status = INJECTED_FAILURE) {
  fail_nth(name, 1, status);
}
void fail_always(std::string_view name, u32 status = INJECTED_FAILURE);

/// Runs `action` inside the next call of `name`, before the call does anything, once; a test can so
/// end the process at a chosen point of an update.
void on_call(std::string_view name, std::function<void()> action);

/// Withdraws all failures, and answers the name of the last call that was made to fail, if any.
std::string stop_failing();

/// The illegal requests since the last take.
std::vector<std::string> take_illegal();

/// Forgets the log, the failures, the actions and the illegal requests.
void reset();

// ---- For the stand-in's own calls

namespace detail {
extern std::atomic<bool> watching;
u32 observe(const char* name, std::initializer_list<u64> args, std::string_view text,
            bool fallible);
}  // namespace detail

/// Whether anybody is looking; if not, preparing a text for the log is wasted.
inline bool watched() { return detail::watching.load(std::memory_order_relaxed); }

/// Opens a call that can fail. A non-zero answer is the status to fail with, changing nothing.
[[nodiscard]] inline u32 enter(const char* name, std::initializer_list<u64> args = {},
                               std::string_view text = {}) {
  return watched() ? detail::observe(name, args, text, true) : 0;
}

/// Logs a call that cannot fail.
inline void note(const char* name, std::initializer_list<u64> args = {},
                 std::string_view text = {}) {
  if (watched()) detail::observe(name, args, text, false);
}

void note(call entry);

/// Records an illegal request and answers the status to refuse it with.
[[gnu::format(printf, 1, 2)]] u32 illegal(const char* format, ...);

/// A record's bytes, as the text of a log entry.
template <typename Record>
std::string_view bytes_of(const Record& record) {
  return {reinterpret_cast<const char*>(&record), sizeof record};
}

}  // namespace calls

/// A platform lock that reports misuse instead of hanging. Define it at namespace scope.
class tracked_lock {
 public:
  explicit tracked_lock(const char* name);

  u32 lock();
  u32 unlock();
  bool held_by_caller() const { return owner_.load() == std::this_thread::get_id(); }

  /// The names of the locks that somebody holds.
  static std::vector<std::string> held();

  /// Frees the locks of the calling thread, as the end of its process would.
  static void abandon_all();

 private:
  static std::vector<tracked_lock*>& all();

  const char* name_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_;
};

}  // namespace standin
