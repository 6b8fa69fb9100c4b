// The HAL's shared memory, and the windows' lock and pools.

#include <cstring>
#include <utility>

#include "hal_global.h"
#include "standin_calls.h"
#include "standin_state.h"

using namespace standin;

namespace {

/// So that code which relies on zeroed memory shows.
constexpr u8 DIRTY = 0xA5;

struct shared_memory {
  state_map<void*, u64> block_sizes;
  u64 bytes = 0;
  bool has_pool = false;
};

std::mutex shm_mutex;
tracked_lock window_lock("shared-memory window lock");

const holdings_source shm_holdings([](holdings& held) {
  const std::lock_guard lock(shm_mutex);
  held["shared memory bytes"] = persistent<shared_memory>().bytes;
});

void free_block(void* block) {
  const std::lock_guard lock(shm_mutex);
  auto& shm = persistent<shared_memory>();
  const auto found = shm.block_sizes.find(block);
  if (found == shm.block_sizes.end()) {
    calls::illegal("%p is not a block of shared memory", block);
    return;
  }
  state_free(block, found->second);
  shm.bytes -= found->second;
  shm.block_sizes.erase(found);
}

}  // namespace

void* fib_hal_shm_alloc(u32 shm_id, u64 size) {
  if (calls::enter(__func__, {shm_id, size})) return nullptr;
  void* block = std::memset(state_alloc(size), DIRTY, size);

  const std::lock_guard lock(shm_mutex);
  auto& shm = persistent<shared_memory>();
  shm.block_sizes[block] = size;
  shm.bytes += size;
  return block;
}

void fib_hal_shm_free(void* block, u64 size) {
  calls::note(__func__, {size});
  free_block(block);
}

void fib_hal_shm_free_v2(void* block) {
  calls::note(__func__);
  free_block(block);
}

u32 shmwin_lock(u32 window) {
  if (const u32 rc = calls::enter(__func__, {window})) return rc;
  return window_lock.lock();
}

u32 shmwin_unlock(u32 window) {
  // A failing unlock still lets go, or nothing could be tested after it.
  const u32 failure = calls::enter(__func__, {window});
  const u32 rc = window_lock.unlock();
  return failure ? failure : rc;
}

u32 shmwin_pool_create_v2(u32 window, const char* name, u32 element_size, u32 count, u64* pool) {
  if (const u32 rc = calls::enter(__func__, {window, element_size, count}, name)) return rc;
  auto& shm = persistent<shared_memory>();
  *pool = reinterpret_cast<std::uintptr_t>(&shm);
  return std::exchange(shm.has_pool, true) ? SHMWIN_POOL_EXISTS : 0;
}

u32 shmwin_pool_free(void* element) {
  if (const u32 rc = calls::enter(__func__, {reinterpret_cast<std::uintptr_t>(element)})) return rc;
  return window_lock.held_by_caller() ? 0 : calls::illegal("pool used without the window lock");
}
