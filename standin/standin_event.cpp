/*
 * Maps event codes to handlers and runs them as timers expire, on one thread that waits for the
 * timers' signals. Attaching yields a code, event_init_sigevent() writes that code into a timer's
 * sigevent, and the expiry brings it back for a fresh look-up. The table has its own lock; the
 * dispatch lock is held while a handler runs, and is taken before the table lock or together with
 * it.
 */
#include "standin_event.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <optional>

#include "standin_calls.h"
#include "standin_state.h"

using namespace standin;

namespace {

// SIGRTMIN is worked out at run time in glibc, so this cannot be a constant.
int expiry_signal() { return SIGRTMIN + 1; }

/// No code is used twice in a process, so an old timer can never reach a new handler.
std::atomic<int> next_code = EVENT_CODE_ANY + 1;

/// Held while a handler runs.
std::mutex dispatch_mutex;

class event_manager {
 public:
  ~event_manager() { stop(); }

  int attach(event_handler handler, void* context) {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) start();
    const int code = next_code++;
    attached_[code] = {handler, context};
    return code;
  }

  bool detach(int code) {
    const std::lock_guard lock(mutex_);
    return attached_.erase(code) != 0;
  }

  // Refusing a code without a handler also ensures that the thread has been started and
  // `thread_id_` is set.
  bool prepare(int code, sigevent& event) {
    const std::lock_guard lock(mutex_);
    if (!attached_.contains(code)) return false;
    event = {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = expiry_signal();
    event.sigev_value.sival_int = code;
    event._sigev_un._tid = thread_id_;
    return true;
  }

  std::vector<int> codes() {
    const std::lock_guard lock(mutex_);
    std::vector<int> codes;
    for (const auto& [code, attachment] : attached_) codes.push_back(code);
    return codes;
  }

  /// The caller holds `dispatch_mutex`.
  bool deliver(int code) {
    // find() copies the entry and releases the table lock, so a handler can attach or detach codes
    // while it runs.
    const auto found = find(code);
    if (found) found->handler(found->context);
    return found.has_value();
  }

  void stop() {
    std::thread ending;
    {
      // Taking the dispatch lock waits for a running handler, so a handler must not get here
      // itself. Both locks are released before the join, because serve() may still need them for
      // an expiry that it has already received.
      const std::scoped_lock lock(dispatch_mutex, mutex_);
      attached_.clear();
      ending = std::move(thread_);
    }
    if (!ending.joinable()) return;
    pthread_kill(ending.native_handle(), expiry_signal());
    ending.join();
  }

 private:
  struct attachment {
    event_handler handler;
    void* context;
  };

  std::optional<attachment> find(int code) {
    const std::lock_guard lock(mutex_);
    const auto found = attached_.find(code);
    return found == attached_.end() ? std::nullopt : std::optional(found->second);
  }

  void start() {
    std::promise<pid_t> started;
    auto thread_id = started.get_future();
    thread_ = std::thread(&event_manager::serve, this, std::move(started));
    thread_id_ = thread_id.get();
  }

  /// The timers signal this thread alone, so no other thread has to block anything.
  void serve(std::promise<pid_t> started) {
    sigset_t expiries;
    sigemptyset(&expiries);
    sigaddset(&expiries, expiry_signal());
    // This precedes the publishing of the thread id: an unblocked real-time signal would end the
    // process by default.
    pthread_sigmask(SIG_BLOCK, &expiries, nullptr);
    started.set_value(gettid());

    while (true) {
      siginfo_t signal;
      if (sigwaitinfo(&expiries, &signal) < 0) continue;
      if (signal.si_code != SI_TIMER) return;  // From stop().
      const std::lock_guard lock(dispatch_mutex);
      deliver(signal.si_value.sival_int);
    }
  }

  std::mutex mutex_;
  std::map<int, attachment> attached_;
  std::thread thread_;
  pid_t thread_id_ = 0;
};

event_manager& events() { return process_local<event_manager>(); }

int fail(u32 status) {
  errno = static_cast<int>(status);
  return -1;
}

}  // namespace

int event_async_attach(u64 manager, int code, event_handler handler, void* context) {
  if (const u32 rc =
          calls::enter(__func__, {manager, static_cast<u64>(code), handler != nullptr})) {
    return fail(rc);
  }
  if (manager == 0) return fail(EINVAL);
  // A handler gets a fresh code whatever `code` says; a null one detaches `code`.
  if (handler) return events().attach(handler, context);
  return events().detach(code) ? code : fail(EINVAL);
}

int event_init_sigevent(u64 manager, int code, int /*value*/, int /*priority*/, sigevent* event) {
  if (const u32 rc = calls::enter(__func__, {manager, static_cast<u64>(code), event != nullptr})) {
    return fail(rc);
  }
  if (manager == 0) return fail(EINVAL);
  return (event ? events().prepare(code, *event) : events().detach(code)) ? 0 : fail(EINVAL);
}

void standin::stop_events() { events().stop(); }

std::vector<int> card::attached_events() { return events().codes(); }

bool card::fire_event(int code) {
  bool delivered = false;
  run_as_event([&] { delivered = events().deliver(code); });
  return delivered;
}

// Called from a handler this would deadlock: the new thread waits for the dispatch lock while the
// join waits for the thread.
void card::run_as_event(const std::function<void()>& callback) {
  std::thread([&] {
    const std::lock_guard lock(dispatch_mutex);
    callback();
  }).join();
}
