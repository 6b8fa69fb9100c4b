// Revivable mutexes. A revival is over before the mutex changes hands, so nobody ever waits for
// one.

#include "plat_mutex.h"
#include "standin_calls.h"

using namespace standin;

u32 osag_mutexattr_init(pthread_mutexattr_t* attributes) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  pthread_mutexattr_init(attributes);
  pthread_mutexattr_setpshared(attributes, PTHREAD_PROCESS_SHARED);
  return pthread_mutexattr_setrobust(attributes, PTHREAD_MUTEX_ROBUST);
}

u32 osag_mutex_init(osag_mutex* mutex, const pthread_mutexattr_t* attributes) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  *mutex = {.mutex = {},
            .inner = PTHREAD_ERRORCHECK_MUTEX_INITIALIZER_NP,
            .revival_condvar = PTHREAD_COND_INITIALIZER,
            .revival_mark = 0};
  return pthread_mutex_init(&mutex->mutex, attributes);
}

void osag_mm_revive_and_mark_mutex(osag_mutex* mutex) {
  calls::note(__func__);
  if (pthread_mutex_consistent(&mutex->mutex) != 0) {
    calls::illegal("revival of a mutex whose owner has not died");
    return;
  }
  pthread_mutex_lock(&mutex->inner);
  mutex->revival_mark = 1;
}

u32 osag_mm_wait_on_revival_condvar(osag_mutex* /*mutex*/) { return calls::enter(__func__); }

void ptd_set_mutex_block(osag_mutex* /*mutex*/, const char* function, u32 line) {
  calls::note(__func__, {line}, function);
}

void ptd_unset_mutex_block() { calls::note(__func__); }
