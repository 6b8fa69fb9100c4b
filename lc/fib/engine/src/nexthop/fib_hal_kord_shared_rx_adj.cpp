// The tree through which all receive next hops of one interface share an rx adjacency. The tree,
// its nodes, its lock and the search records are in shared memory, so a restarted process finds
// them together with the entries that they describe.

#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_rsrc.h"
#include "fib_hal_kord_trace.h"
#include "plat_avl.h"

TRACE_FILE(nhinfo);

namespace {

/// From this process's first set-up on, a held lock is held by one of its own threads.
bool lock_taken_over;

avl_order vyn_fib_shared_rx_adj_avl_compare(const void* first, const void* second) {
  const u32 a = static_cast<const shared_rx_adj_node*>(first)->ifh;
  const u32 b = static_cast<const shared_rx_adj_node*>(second)->ifh;
  return a > b ? AVL_HIGHER : a == b ? AVL_EQUAL : AVL_LOWER;
}

void* vyn_fib_shared_rx_adj_shm_alloc(u64 size) {
  return fib_hal_shm_alloc(engine_global_ctx->comm_shm_id, size);
}

u32 attach_tree(avl_tree*& tree) {
  constexpr auto compare = vyn_fib_shared_rx_adj_avl_compare;
  constexpr auto allocate = vyn_fib_shared_rx_adj_shm_alloc;
  constexpr auto free = vyn_fib_shared_rx_adj_shm_free;
  const u32 rc = tree ? avl_tree_init_fns_shm(compare, allocate, free, 0, nullptr, tree)
                      : avl_tree_init_shm(compare, allocate, free, AVL_UNIQUE_KEYS, &tree, 0);
  if (rc) TRACE_ERROR("rx adj init avl init fail", rc);
  return rc;
}

bool is_held(pthread_rwlock_t& lock) {
  if (pthread_rwlock_trywrlock(&lock) != 0) return true;
  pthread_rwlock_unlock(&lock);
  return false;
}

u32 prepare_lock(fib_hal_engine_rsrc& comm) {
  // A process that died holding the lock would block its successor for ever.
  if (comm.rx_adj_lock_init && !lock_taken_over && is_held(comm.shared_rx_adj_rwlock)) {
    comm.rx_adj_lock_init = 0;
  }
  if (!comm.rx_adj_lock_init) {
    if (const u32 rc = pthread_rwlock_init(&comm.shared_rx_adj_rwlock, nullptr)) {
      TRACE_ERROR("rx adj rwlock init fail", rc);
      return rc;
    }
    comm.rx_adj_lock_init = 1;
  }
  lock_taken_over = true;
  return 0;
}

u32 allocate_search_record(fib_hal_engine_rsrc& rsrc) {
  avl_tree* tree = comm_context() ? comm_context()->shared_rx_adj_tree : nullptr;
  if (!tree) {
    TRACE_ERROR("rx adj init root null", rsrc.proto_idx);
    return KORD_ERR_NO_RSRC_CTX;
  }
  if (rsrc.rx_adj_avl_obj) return 0;

  void* record = nullptr;
  if (const u32 rc = avl_tree_allocate_object(tree, &record, sizeof(shared_rx_adj_node))) {
    TRACE_ERROR("rx adj avl allocate object fail", rc);
    return rc;
  }
  rsrc.rx_adj_avl_obj = static_cast<shared_rx_adj_node*>(record);
  return 0;
}

}  // namespace

void vyn_fib_shared_rx_adj_shm_free(void* block) {
  fib_hal_shm_free(block, sizeof(shared_rx_adj_node));
}

u32 vyn_fib_shared_rx_adj_init(fib_hal_engine_rsrc* rsrc) {
  if (!rsrc) return EINVAL;
  if (rsrc->proto_idx != FIB_HAL_PROTO_COMM) return allocate_search_record(*rsrc);
  if (const u32 rc = attach_tree(rsrc->shared_rx_adj_tree)) return rc;
  return prepare_lock(*rsrc);
}

u32 vyn_fib_shared_rx_adj_wrlock(fib_hal_engine_rsrc* comm) {
  const u32 rc = pthread_rwlock_wrlock(&comm->shared_rx_adj_rwlock);
  if (rc) TRACE_ERROR("avl lock fail", rc);
  return rc;
}

u32 vyn_fib_shared_rx_adj_unlock(fib_hal_engine_rsrc* comm) {
  const u32 rc = pthread_rwlock_unlock(&comm->shared_rx_adj_rwlock);
  if (rc) TRACE_ERROR("avl unlock", rc);
  return rc;
}
