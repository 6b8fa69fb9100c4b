// Where the stand-in keeps things. What a real card keeps across a restart of the FIB process
// lives in a file mapped at a fixed address, so that raw pointers in it stay valid.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "plat_types.h"

namespace standin {

/// Maps the state under `dir`, creating it when there is none. Answers whether it was there
/// already. Throws std::runtime_error when the directory cannot be used.
bool open_state(const std::filesystem::path& dir);

/// Ends the life of everything process-local and unmaps the state.
void close_state();

const std::filesystem::path& state_dir();

/// A new, empty directory, which the caller removes.
std::filesystem::path make_temporary_state_dir();

/// The bytes are zeroed. Under AddressSanitizer, stepping outside them is reported.
void* state_alloc(size_t size);
void state_free(void* block, size_t size);

template <typename T>
struct state_allocator {
  using value_type = T;
  state_allocator() = default;
  template <typename U>
  state_allocator(const state_allocator<U>&) {}
  T* allocate(size_t count) { return static_cast<T*>(state_alloc(count * sizeof(T))); }
  void deallocate(T* block, size_t count) { state_free(block, count * sizeof(T)); }
  bool operator==(const state_allocator&) const = default;
};

template <typename T>
using state_vector = std::vector<T, state_allocator<T>>;
template <typename Key, typename Value>
using state_map = std::map<Key, Value, std::less<>, state_allocator<std::pair<const Key, Value>>>;

namespace detail {

/// Fills `slot` once, and empties it again when the state is closed.
void* attach_persistent(std::atomic<void*>& slot, const char* name, size_t size,
                        void (*construct)(void*));
void* attach_process_local(std::atomic<void*>& slot, void* (*create)(), void (*destroy)(void*));

}  // namespace detail

/// The card's one T, which survives a restart. It may hold plain data, state containers and
/// pointers into the state; never a mutex, a function pointer or a pointer to the heap. The type's
/// name is its key, so it must be unique in the stand-in.
template <typename T>
T& persistent() {
  static std::atomic<void*> slot;
  void* found = slot.load(std::memory_order_acquire);
  if (!found) {
    found = detail::attach_persistent(slot, typeid(T).name(), sizeof(T),
                                      [](void* at) { new (at) T{}; });
  }
  return *static_cast<T*>(found);
}

/// The process's one T, which a restart destroys.
template <typename T>
T& process_local() {
  static std::atomic<void*> slot;
  void* found = slot.load(std::memory_order_acquire);
  if (!found) {
    found = detail::attach_process_local(
        slot, []() -> void* { return new T{}; }, [](void* at) { delete static_cast<T*>(at); });
  }
  return *static_cast<T*>(found);
}

/// How much of each kind of resource the engine holds; kinds that it does not hold are absent.
using holdings = std::map<std::string, u64>;

/// Each part of the stand-in that hands something out defines one of these at namespace scope, so
/// that one comparison of current_holdings() finds any leak.
struct holdings_source {
  explicit holdings_source(void (*report)(holdings&));
};

holdings current_holdings();

}  // namespace standin
