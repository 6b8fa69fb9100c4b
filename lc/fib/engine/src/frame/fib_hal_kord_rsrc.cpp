#include "fib_hal_kord_rsrc.h"

#include <cstring>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_init.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_lsr.h"
#include "fib_hal_kord_object.h"

TRACE_FILE(init);

fib_hal_engine_global* engine_global_ctx;
fib_hal_engine_rsrc** engine_rsrc_ctx;
spl_adj_rec* spl_adj[FIB_HAL_PROTO_MAX];
relaxed<u64>* kord_evt_stats;
u8 engine_conn_error;
u64 prm_ipv4_hdl;
u64 prm_ipv6_hdl;
u64 prm_stats_conn;
u32 fib_hal_kord_replib_init_done;

namespace {

template <typename T>
T* allocate_zeroed(size_t count = 1) {
  void* block = fib_hal_shm_alloc(engine_global_ctx->comm_shm_id, count * sizeof(T));
  if (block) std::memset(block, 0, count * sizeof(T));
  return static_cast<T*>(block);
}

void allocate_contexts() {
  for (u32 i = 0; i < FIB_HAL_PROTO_MAX; ++i) {
    engine_rsrc_ctx[i] = allocate_zeroed<fib_hal_engine_rsrc>();
    KORD_ASSERT(engine_rsrc_ctx[i]);
  }
  comm_context()->label_rpf_id_bitmap = allocate_zeroed<u8>(LABEL_RPF_ID_BITMAP_BYTES);
  KORD_ASSERT(engine_rsrc_ctx[FIB_HAL_PROTO_COMM]->label_rpf_id_bitmap);
}

void register_engine() {
  fib_hal_engine_registration registration{};
  registration.global_ctx = engine_global_ctx;
  registration.rsrc_ctx = engine_rsrc_ctx;
  registration.conn_error = &engine_conn_error;
  registration.prm_ipv4_hdl = &prm_ipv4_hdl;
  registration.prm_ipv6_hdl = &prm_ipv6_hdl;
  registration.hw_ready = vyn_fib_notify_common_hw_ready;
  registration.set_cfg_hash_fields = fib_hal_kord_set_cfg_hash_fields;
  registration.lsr_init = fib_hal_kord_lsr_init;
  fib_hal_common_engine_data(&registration);

  cerr_register_dll(KORD_ERROR_COMPONENT, "cerrno/libfib_hal_kord_error.dll");
}

}  // namespace

u32 fib_hal_engine_init_global_ctx(fib_hal_engine_global* global_ctx) {
  fib_hal_event_trace_auto_enable_buffer = fib_hal_get_event_trace_auto_enable_buffer();
  return fib_hal_engine_init_global_ctx_common(global_ctx);
}

u32 fib_hal_engine_init_global_ctx_common(fib_hal_engine_global* global_ctx) {
  engine_global_ctx = global_ctx;
  engine_rsrc_ctx = global_ctx->rsrc_ctx_array;

  if (!engine_rsrc_ctx) {
    engine_rsrc_ctx = allocate_zeroed<fib_hal_engine_rsrc*>(FIB_HAL_PROTO_MAX);
    if (!engine_rsrc_ctx) {
      DBG_INIT_ERROR("Shared memory allocation failed \n");
      return ENOMEM;
    }
    allocate_contexts();
    // Published last: if this start dies half-way, the next one must be a cold start again.
    global_ctx->rsrc_ctx_array = engine_rsrc_ctx;
  }

  for (u32 proto = 0; proto < FIB_HAL_PROTO_MAX; ++proto) {
    spl_adj[proto] = engine_rsrc_ctx[proto]->special_adj;
  }
  kord_evt_stats = comm_context()->kord_evt_stats;
  register_engine();
  return 0;
}

fib_hal_engine_rsrc** fib_hal_engine_get_rsrc_ctx() { return engine_rsrc_ctx; }

void fib_hal_engine_set_global_frr_ft(fib_hal_global_frr_fn** slot) {
  *slot = fib_hal_kord_global_frr_enable;
}

u32 fib_hal_shmem_global_ctx_win_lock() {
  const u32 rc = shmwin_lock(engine_global_ctx->gbl_shmwin_id);
  if (rc) DBG_ERROR("shmem global win lock failed rc=%#x", rc);
  return rc;
}

u32 fib_hal_shmem_global_ctx_win_unlock() {
  const u32 rc = shmwin_unlock(engine_global_ctx->gbl_shmwin_id);
  if (rc) DBG_ERROR("shmem global win unlock failed rc=%#x", rc);
  return rc;
}

void fib_hal_shm_ldi_free(void* element) {
  if (fib_hal_shmem_global_ctx_win_lock() != 0) return;
  shmwin_pool_free(element);
  fib_hal_shmem_global_ctx_win_unlock();
}
