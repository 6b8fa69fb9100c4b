// A word that threads share without a lock.
#pragma once

#include <atomic>

/// Has T's size and no constructor, so it can stand in shared memory and in exported records. It
/// orders nothing: use it only where any recent value will do.
template <typename T>
struct relaxed {
  operator T() const { return ref().load(std::memory_order_relaxed); }
  void operator=(T value) { ref().store(value, std::memory_order_relaxed); }
  void operator+=(T amount) { ref().fetch_add(amount, std::memory_order_relaxed); }
  void operator-=(T amount) { ref().fetch_sub(amount, std::memory_order_relaxed); }
  void operator|=(T bits) { ref().fetch_or(bits, std::memory_order_relaxed); }
  void operator&=(T bits) { ref().fetch_and(bits, std::memory_order_relaxed); }

  std::atomic_ref<T> ref() const { return std::atomic_ref<T>(const_cast<T&>(word)); }

  T word;
};
