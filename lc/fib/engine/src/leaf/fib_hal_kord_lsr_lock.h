// The protocol for holding one of the platform's revivable mutexes.
#pragma once

#include "plat_mutex.h"

namespace lsr {

/// Holds the mutex until the end of its scope, unless status() is a failure.
class revivable_lock {
 public:
  explicit revivable_lock(osag_mutex& mutex, const char* function = __builtin_FUNCTION(),
                          u32 line = __builtin_LINE());
  revivable_lock(const revivable_lock&) = delete;
  ~revivable_lock() { unlock(); }

  u32 status() const { return status_; }

  /// Lets go ahead of the end of the scope.
  void unlock();

 private:
  osag_mutex& mutex_;
  u32 status_ = 0;
  bool held_ = false;
};

}  // namespace lsr
