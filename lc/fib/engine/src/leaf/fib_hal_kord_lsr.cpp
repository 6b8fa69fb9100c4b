// Keeps the NPs' LSR feature in line with the number of deaggregation leaves. A switch that fails
// is made good by a timer. The two mutexes are never held together.

#include "fib_hal_kord_lsr.h"

#include <cerrno>
#include <ctime>

#include "fib_hal_kord_log.h"
#include "fib_hal_kord_lsr_lock.h"
#include "fib_hal_kord_rsrc.h"
#include "plat_event.h"
#include "plat_uidb.h"

// Counts deaggregation leaves per update thread, and turns the LSR feature on when the engine-wide
// count is zero and off when it is not. Each count change goes through change_count(), which runs
// count_in() or count_out() under the LSR mutex. A failed switch keeps the new count and arms a
// one-shot timer, whose handler calls fib_hal_kord_lsr_init() to set the feature afresh from the
// counts. fib_hal_kord_lsr_mutex_init() has to come first, since it creates both mutexes and the
// timer.
TRACE_FILE(lsr);

// Guards deag_cnt together with the switch that follows from it.
osag_mutex fib_hal_kord_lsr_mutex;
// Guards lsr_timer_running and the arming of the timer, so that flag and timer change as one.
osag_mutex fib_hal_kord_timer_mutex;

namespace {

using lsr::revivable_lock;

constexpr int RETRY_SECONDS = 5;
constexpr int REASON_RETRY_TIMER = 1;

bool lsr_mutex_ready;
bool lsr_timer_ready;
timer_t lsr_retry_timer;
int lsr_timer_coid;
u32 lsr_timer_running;

// ---- The features

u32 set_generic_feature(uidb_generic_feature_id feature, u32 value) {
  // comm_context() is used unchecked, because change_count() and fib_hal_kord_lsr_init() have
  // already returned EINVAL where it is null.
  const uidb_generic_feature_req request{UIDB_TABLE_IP, feature, value};
  return vyn_uidb_set_generic_feature(comm_context()->uidb_conn, &request);
}

u32 fib_hal_kord_lsr_enable(u32 value) { return set_generic_feature(UIDB_FEATURE_LSR, value); }

u32 fib_hal_kord_lsr_match_enable(u32 value) {
  return set_generic_feature(UIDB_FEATURE_LSR_MATCH, value);
}

// ---- The retry timer

/// One expiry after `seconds`; 0 disarms.
u32 set_retry_timer(int seconds) {
  // The id of a timer that was never created can be somebody else's.
  if (!lsr_timer_ready) return EINVAL;
  // The interval stays zero, which is what keeps the timer from repeating.
  itimerspec setting{};
  setting.it_value.tv_sec = seconds;
  return timer_settime(lsr_retry_timer, 0, &setting, nullptr) == 0 ? 0 : errno;
}

u32 fib_hal_kord_lsr_timer_start(int seconds) {
  revivable_lock lock(fib_hal_kord_timer_mutex);
  if (const u32 rc = lock.status()) {
    TRACE_ERROR("Failed to lock timer mutex", rc);
    return rc;
  }
  // The pending expiry reads the counts when it fires, so it covers this failure too and is not
  // pushed back.
  if (lsr_timer_running) {
    lock.unlock();
    TRACE_EVENT("timer already running");
    return 0;
  }

  const u32 rc = set_retry_timer(seconds);
  // If arming failed the flag stays 0, and the next failed switch tries to arm the timer again.
  lsr_timer_running = rc == 0;
  lock.unlock();
  TRACE_EVENT("timer started", seconds, rc);
  return rc;
}

void retry_later() {
  if (const u32 rc = fib_hal_kord_lsr_timer_start(RETRY_SECONDS)) {
    TRACE_ERROR("Failed to start LSR BG timer", rc);
  }
}

void fib_hal_kord_lsr_timer_handler(void* /*context*/) {
  revivable_lock lock(fib_hal_kord_timer_mutex);
  if (const u32 rc = lock.status()) {
    TRACE_ERROR("failed to lock timer mutex", rc);
    return;
  }
  set_retry_timer(0);
  // Cleared before fib_hal_kord_lsr_init() runs. With the flag still set, a new failure would take
  // the timer for running and arm nothing, and the retries would end.
  lsr_timer_running = 0;
  lock.unlock();

  // Another failure arms the timer again.
  fib_hal_kord_lsr_init(REASON_RETRY_TIMER);
}

// ---- Creation

u32 create_lsr_mutex() {
  pthread_mutexattr_t attributes;
  if (const u32 rc = osag_mutexattr_init(&attributes)) {
    TRACE_ERROR("failed to init lsr mutex attr", rc);
    return rc;
  }
  if (const u32 rc = osag_mutex_init(&fib_hal_kord_lsr_mutex, &attributes)) {
    TRACE_ERROR("failed to init lsr mutex", rc);
    return rc;
  }
  // Set last, so that a failed creation is tried again by the next init call and a live mutex is
  // not initialised twice.
  lsr_mutex_ready = true;
  return 0;
}

u32 create_timer_mutex() {
  pthread_mutexattr_t attributes;
  if (const u32 rc = osag_mutexattr_init(&attributes)) return rc;
  return osag_mutex_init(&fib_hal_kord_timer_mutex, &attributes);
}

/// The engine can do without retries, so a missing timer alone is no failure.
u32 create_retry_timer(u64 comm_hdl) {
  lsr_retry_timer = {};
  lsr_timer_coid = 0;
  lsr_timer_running = 0;
  if (const u32 rc = create_timer_mutex()) return rc;

  // The handler is attached first, because the sigevent needs its connection id and the timer
  // needs the sigevent.
  lsr_timer_coid =
      event_async_attach(comm_hdl, EVENT_CODE_ANY, fib_hal_kord_lsr_timer_handler, nullptr);
  if (lsr_timer_coid == -1) {
    TRACE_ERROR("failed to async attach", errno);
    return 0;
  }

  sigevent expiry{};
  if (event_init_sigevent(comm_hdl, lsr_timer_coid, 0, 0, &expiry) == -1) {
    TRACE_ERROR("failed to init event", errno);
  } else if (timer_create(CLOCK_REALTIME, &expiry, &lsr_retry_timer) == -1) {
    TRACE_ERROR("failed to create timer", errno);
  } else {
    lsr_timer_ready = true;
    return 0;
  }

  if (event_init_sigevent(comm_hdl, lsr_timer_coid, 0, 0, nullptr) == -1) {
    // Kept before the trace call, which may overwrite errno.
    const u32 rc = errno;
    TRACE_ERROR("failed to init event to null", rc);
    return rc;
  }
  return 0;
}

// ---- Counting

/// Thread 0 cannot program the NPs, so its leaves are left out.
u32 engine_wide_count(const fib_hal_engine_rsrc& comm) {
  // The caller holds the LSR mutex. Counts of 5, 1, 0 and 2 for threads 0 to 3 add up to 3.
  u32 sum = 0;
  for (u32 thread = 1; thread < FIB_HAL_THRD_MAX; ++thread) sum += comm.deag_cnt[thread];
  return sum;
}

enum class lsr_switch { not_needed, done, failed };

// `sum` is the engine-wide count before this leaf: at 0 LSR is disabled, at 1 or more nothing is
// sent. The count stays raised if the switch fails, since the retry reads it to learn which way to
// switch.
lsr_switch count_in(fib_hal_engine_rsrc& comm, u32 upd_thread, u32 sum) {
  comm.deag_cnt[upd_thread] += 1;
  if (sum != 0) return lsr_switch::not_needed;

  if (const u32 rc = fib_hal_kord_lsr_enable(0)) {
    TRACE_ERROR("Failed to disable lsr, start LSR BG timer", rc);
    return lsr_switch::failed;
  }
  TRACE_EVENT("LSR Disabled", upd_thread);
  return lsr_switch::done;
}

// Enables LSR only when the count was above zero before and is zero after. With one leaf each on
// threads 1 and 2, the first removal goes from 2 to 1 and sends nothing, and the second goes from
// 1 to 0 and switches. A thread already at zero is left there, as the unsigned count would wrap.
lsr_switch count_out(fib_hal_engine_rsrc& comm, u32 upd_thread, u32 sum) {
  if (comm.deag_cnt[upd_thread] == 0) {
    TRACE_ERROR("ERR: Deag count already zero for thread, ", upd_thread);
  } else {
    comm.deag_cnt[upd_thread] -= 1;
  }
  if (sum == 0 || engine_wide_count(comm) != 0) return lsr_switch::not_needed;

  if (const u32 rc = fib_hal_kord_lsr_enable(1)) {
    TRACE_ERROR("Failed to enable lsr, start LSR BG timer", rc);
    return lsr_switch::failed;
  }
  TRACE_EVENT("LSR Enabled", upd_thread);
  return lsr_switch::done;
}

/// Runs `step` under the LSR mutex, so that the switches reach the NPs in the order of the counts.
u32 change_count(decltype(count_in) step, u32 upd_thread, u32* sum, u32* changed) {
  KORD_ASSERT(upd_thread < FIB_HAL_THRD_MAX);
  fib_hal_engine_rsrc* comm = comm_context();
  if (!comm) return EINVAL;

  revivable_lock lock(fib_hal_kord_lsr_mutex);
  if (const u32 rc = lock.status()) {
    TRACE_ERROR("Failed to lock lsr mutex", rc);
    return rc;
  }
  const u32 before = engine_wide_count(*comm);
  const lsr_switch outcome = step(*comm, upd_thread, before);
  lock.unlock();

  // This takes the timer mutex, so it waits until the LSR mutex has been released.
  if (outcome == lsr_switch::failed) retry_later();
  if (sum) *sum = before;
  // A failed switch gives 0 here and the function still returns 0, because the count itself has
  // changed. `sum` reports the count before the change.
  if (changed) *changed = outcome == lsr_switch::done;
  return 0;
}

// Sends the switch without asking what the NPs hold, which lets a retry make up for one that was
// lost.
u32 switch_by_count(u32 sum) {
  const u32 rc = fib_hal_kord_lsr_enable(sum == 0);
  if (rc && sum == 0) TRACE_ERROR("Failed to enable LSR", rc);
  if (rc && sum != 0) TRACE_ERROR("Failed to disable LSR", rc, sum);
  return rc;
}

}  // namespace

void fib_hal_engine_set_lsr_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }

u32 fib_hal_kord_lsr_mutex_init(u64 comm_hdl) {
  if (!lsr_mutex_ready) {
    if (const u32 rc = create_lsr_mutex()) return rc;
  }
  if (!lsr_timer_ready) {
    if (const u32 rc = create_retry_timer(comm_hdl)) return rc;
  }
  TRACE_EVENT("lsr mutex/timer init", lsr_mutex_ready, lsr_timer_ready);
  return 0;
}

u32 fib_hal_kord_lsr_init(int reason) {
  const fib_hal_engine_rsrc* comm = comm_context();
  if (!comm) return EINVAL;

  revivable_lock lock(fib_hal_kord_lsr_mutex);
  if (const u32 rc = lock.status()) {
    TRACE_ERROR("Failed to lock lsr mutex", rc);
    return rc;
  }
  u32 rc = switch_by_count(engine_wide_count(*comm));
  lock.unlock();

  if (rc == 0) {
    // The match feature is turned on whatever the count is, so it needs no lock. It is reached
    // only once the LSR switch has succeeded, and a failure of either arms the timer.
    rc = fib_hal_kord_lsr_match_enable(1);
    if (rc) TRACE_ERROR("Failed to enable LSR match", rc);
  }
  if (rc) {
    TRACE_ERROR("Err: Start LSR BG timer", reason);
    retry_later();
    return rc;
  }

  const auto& deag_cnt = comm->deag_cnt;
  TRACE_EVENT("lsr init", deag_cnt[0], deag_cnt[1], deag_cnt[2], deag_cnt[3], deag_cnt[4]);
  return 0;
}

u32 fib_hal_kord_lsrcnt_inc(u32 upd_thread, u32* sum, u32* changed) {
  return change_count(count_in, upd_thread, sum, changed);
}

u32 fib_hal_kord_lsrcnt_dec(u32 upd_thread, u32* sum, u32* changed) {
  return change_count(count_out, upd_thread, sum, changed);
}

// On a failure `deag_cnt` is left untouched, so the result must be checked before it is read.
u32 fib_hal_kord_lsrcnt_get(u32* deag_cnt) {
  KORD_ASSERT(deag_cnt);
  const fib_hal_engine_rsrc* comm = comm_context();
  if (!comm) return EINVAL;

  const revivable_lock lock(fib_hal_kord_lsr_mutex);
  if (lock.status() == 0) *deag_cnt = engine_wide_count(*comm);
  return lock.status();
}
