// The platform's revivable mutex: a robust mutex that the next locker takes over when its owner has
// died. Callers lock and unlock the parts themselves, with the pthread calls.
#pragma once

#include <pthread.h>

#include "plat_types.h"

struct osag_mutex {
  pthread_mutex_t mutex;
  pthread_mutex_t inner;  ///< Checks for errors. The reviver holds it until it unlocks `mutex`.
  pthread_cond_t revival_condvar;
  u32 revival_mark;  ///< Set while a revival is under way.
};

extern "C" {

/// Robust and shared between processes.
u32 osag_mutexattr_init(pthread_mutexattr_t* attributes);
u32 osag_mutex_init(osag_mutex* mutex, const pthread_mutexattr_t* attributes);

/// For a caller whose lock answered EOWNERDEAD; it goes on as the owner.
void osag_mm_revive_and_mark_mutex(osag_mutex* mutex);
/// For an owner that finds the mark set. It returns at once for the reviver.
u32 osag_mm_wait_on_revival_condvar(osag_mutex* mutex);

// Tell the platform's deadlock detection what the calling thread is waiting for.
void ptd_set_mutex_block(osag_mutex* mutex, const char* function, u32 line);
void ptd_unset_mutex_block();
}
