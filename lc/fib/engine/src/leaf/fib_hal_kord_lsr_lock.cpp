/*
 * Takes and releases a mutex whose holder may have died. acquire() turns EOWNERDEAD into a marked
 * revival, the constructor waits on the revival while the mark is set, and unlock() ends a revival
 * of its own before letting go.
 */
#include "fib_hal_kord_lsr_lock.h"

#include <cerrno>

#include "fib_hal_kord_log.h"

namespace lsr {
namespace {

u32 acquire(osag_mutex& mutex, const char* function, u32 line) {
  u32 rc = pthread_mutex_trylock(&mutex.mutex);
  if (rc != 0 && rc != EOWNERDEAD) {
    // Announced only when the mutex was not free at once and the thread may really block.
    ptd_set_mutex_block(&mutex, function, line);
    rc = pthread_mutex_lock(&mutex.mutex);
    ptd_unset_mutex_block();
  }
  if (rc != EOWNERDEAD) return rc;

  osag_mm_revive_and_mark_mutex(&mutex);
  return 0;
}

/// Only the reviver may end a revival, and it is the one that holds the inner mutex already.
void end_own_revival(osag_mutex& mutex) {
  constexpr timespec NO_WAIT{};
  const int rc = pthread_mutex_timedlock(&mutex.inner, &NO_WAIT);
  if (rc == EBUSY || rc == ETIMEDOUT) return;

  KORD_ASSERT(rc == 0 || rc == EDEADLK);
  // EDEADLK means that this thread holds the inner mutex already, so it is the reviver.
  if (rc == EDEADLK) {
    KORD_ASSERT(pthread_cond_signal(&mutex.revival_condvar) == 0);
    mutex.revival_mark = 0;
  }
  KORD_ASSERT(pthread_mutex_unlock(&mutex.inner) == 0);
}

}  // namespace

revivable_lock::revivable_lock(osag_mutex& mutex, const char* function, u32 line)
    : mutex_(mutex), status_(acquire(mutex, function, line)), held_(status_ == 0) {
  if (!held_ || !mutex_.revival_mark) return;
  status_ = osag_mm_wait_on_revival_condvar(&mutex_);
  // After a failed wait the mutex is given back, so a nonzero status() means it is not held.
  if (status_) unlock();
}

void revivable_lock::unlock() {
  if (!held_) return;
  held_ = false;
  if (mutex_.revival_mark) end_own_revival(mutex_);
  KORD_ASSERT(pthread_mutex_unlock(&mutex_.mutex) == 0);
}

}  // namespace lsr
