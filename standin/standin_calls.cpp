#include "standin_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace standin {
namespace calls {
namespace {

struct planned_failure {
  std::string name;
  u32 calls_to_go;  ///< 0 fails every call.
  u32 status;
};

std::mutex watch_mutex;
bool recording;
std::vector<call> log;
std::vector<planned_failure> failures;
std::string last_failed;
std::vector<std::pair<std::string, std::function<void()>>> actions;
std::vector<std::string> illegal_requests;

void plan(planned_failure failure) {
  const std::lock_guard lock(watch_mutex);
  failures.push_back(std::move(failure));
  detail::watching = true;
}

u32 planned_status(std::string_view name) {
  u32 status = 0;
  for (auto failure = failures.begin(); failure != failures.end();) {
    const bool counts = failure->name.empty() || failure->name == name;
    const bool last = counts && failure->calls_to_go == 1;
    if (counts && failure->calls_to_go <= 1) status = failure->status;
    if (counts && failure->calls_to_go > 1) --failure->calls_to_go;
    failure = last ? failures.erase(failure) : failure + 1;
  }
  if (status) last_failed = name;
  return status;
}

}  // namespace

std::atomic<bool> detail::watching;

u32 detail::observe(const char* name, std::initializer_list<u64> args, std::string_view text,
                    bool fallible) {
  std::unique_lock lock(watch_mutex);
  if (recording) log.push_back({name, args, std::string(text)});
  const u32 status = fallible ? planned_status(name) : 0;

  const auto action = std::ranges::find(actions, std::string_view(name),
                                        [](const auto& planned) { return planned.first; });
  if (action == actions.end()) return status;
  const std::function<void()> act = std::move(action->second);
  actions.erase(action);
  // The action may well look at the log.
  lock.unlock();
  act();
  return status;
}

void note(call entry) {
  const std::lock_guard lock(watch_mutex);
  if (recording) log.push_back(std::move(entry));
}

void record() {
  const std::lock_guard lock(watch_mutex);
  log.clear();
  recording = true;
  detail::watching = true;
}

std::vector<call> logged(std::string_view part) {
  const std::lock_guard lock(watch_mutex);
  std::vector<call> found;
  for (const call& entry : log) {
    if (entry.name.find(part) != std::string::npos) found.push_back(entry);
  }
  return found;
}

std::vector<std::string> logged_names(std::string_view part) {
  std::vector<std::string> names;
  for (const call& entry : logged(part)) names.push_back(entry.name);
  return names;
}

void fail_nth(std::string_view name, u32 n, u32 status) { plan({std::string(name), n, status}); }

void fail_always(std::string_view name, u32 status) { plan({std::string(name), 0, status}); }

void on_call(std::string_view name, std::function<void()> action) {
  const std::lock_guard lock(watch_mutex);
  actions.emplace_back(std::string(name), std::move(action));
  detail::watching = true;
}

std::string stop_failing() {
  const std::lock_guard lock(watch_mutex);
  failures.clear();
  detail::watching = recording || !actions.empty();
  return std::exchange(last_failed, {});
}

std::vector<std::string> take_illegal() {
  const std::lock_guard lock(watch_mutex);
  return std::exchange(illegal_requests, {});
}

void reset() {
  const std::lock_guard lock(watch_mutex);
  log.clear();
  failures.clear();
  actions.clear();
  last_failed.clear();
  illegal_requests.clear();
  recording = false;
  detail::watching = false;
}

u32 illegal(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  const std::lock_guard lock(watch_mutex);
  illegal_requests.emplace_back(text);
  return EPERM;
}

}  // namespace calls

std::ostream& operator<<(std::ostream& out, const call& entry) {
  out << entry.name << '(' << std::hex << std::showbase;
  for (size_t i = 0; i < entry.args.size(); ++i) out << (i ? ", " : "") << entry.args[i];
  out << std::dec << std::noshowbase << ')';
  const bool is_text = !entry.text.empty() && entry.text.find('\0') == std::string::npos;
  return is_text ? out << " \"" << entry.text << '"' : out;
}

tracked_lock::tracked_lock(const char* name) : name_(name) { all().push_back(this); }

u32 tracked_lock::lock() {
  if (held_by_caller()) return calls::illegal("%s taken twice", name_);
  mutex_.lock();
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  return 0;
}

u32 tracked_lock::unlock() {
  if (!held_by_caller()) return calls::illegal("%s released but not held", name_);
  owner_.store({}, std::memory_order_relaxed);
  mutex_.unlock();
  return 0;
}

std::vector<std::string> tracked_lock::held() {
  std::vector<std::string> names;
  for (const tracked_lock* lock : all()) {
    if (lock->owner_.load() != std::thread::id{}) names.emplace_back(lock->name_);
  }
  return names;
}

void tracked_lock::abandon_all() {
  for (tracked_lock* lock : all()) {
    if (lock->held_by_caller()) lock->unlock();
  }
}

std::vector<tracked_lock*>& tracked_lock::all() {
  static std::vector<tracked_lock*> locks;
  return locks;
}

}  // namespace standin
