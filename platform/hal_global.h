// The HAL's global record, its shared memory, and the common-engine library with which the engine
// registers at start-up.
#pragma once

#include "plat_types.h"

struct fib_hal_engine_rsrc;

/// The HAL keeps this record across restarts of the process.
struct fib_hal_engine_global {
  u64 comm_hdl;  ///< The event manager.
  u64 ipv4_hdl;  ///< Also serves MPLS.
  u64 ipv6_hdl;
  u32 gbl_shmwin_id;
  u32 ipv4_shm_id;
  u32 ipv6_shm_id;
  u32 mpls_shm_id;
  u32 comm_shm_id;
  u8 reserved_44[20];
  void (*platform_ready)(u32 proto);
  u8 reserved_72[24];
  u32 (*intf_info_get)(u32 ifhandle, u64* info);  ///< 0 when the HAL knows the interface.
  u8 reserved_104[24];
  fib_hal_engine_rsrc** rsrc_ctx_array;  ///< Null until the engine first starts on the card.
};
ASSERT_OFFSET(fib_hal_engine_global, ipv6_hdl, 16);
ASSERT_OFFSET(fib_hal_engine_global, gbl_shmwin_id, 24);
ASSERT_OFFSET(fib_hal_engine_global, comm_shm_id, 40);
ASSERT_OFFSET(fib_hal_engine_global, platform_ready, 64);
ASSERT_OFFSET(fib_hal_engine_global, intf_info_get, 96);
ASSERT_OFFSET(fib_hal_engine_global, rsrc_ctx_array, 128);

/// What the common-engine library reports about the NPs.
struct fib_hal_hw_event {
  u8 reserved_0[12];
  u32 kind;
};
ASSERT_OFFSET(fib_hal_hw_event, kind, 12);

/// The readiness of all NPs may have changed. Lower kinds are steps on the way there.
inline constexpr u32 FIB_HAL_HW_EVENT_READINESS = 3;

/// The engine's registration with the common-engine library, which copies it.
struct fib_hal_engine_registration {
  fib_hal_engine_global* global_ctx;
  fib_hal_engine_rsrc** rsrc_ctx;
  u8* conn_error;
  u64* prm_ipv4_hdl;
  u64* prm_ipv6_hdl;
  void (*hw_ready)(const fib_hal_hw_event* event);
  u32 (*set_cfg_hash_fields)();
  u32 (*lsr_init)(int reason);
};
ASSERT_SIZE(fib_hal_engine_registration, 64);

using fib_hal_global_frr_fn = u32(u32 enable);

/// Its arguments are a matter between the HAL and the common-engine library. These are all that fit
/// the argument registers, so a call can be passed on without knowing them.
using fib_hal_gtrie_spec_fn = u32(u64, u64, u64, u64, u64, u64);

extern "C" {

/// Only the HAL calls this; the engine just hands it the address.
fib_hal_global_frr_fn fib_hal_kord_global_frr_enable;

void fib_hal_common_engine_data(const fib_hal_engine_registration* registration);

fib_hal_gtrie_spec_fn fib_hal_engine_get_gtrie_spec_common;

/// Whether the load-balancing hash's fields can be configured, and what is.
u32 fib_hal_engine_cfg_hash_fields_supported();
u32 fib_hal_get_cfg_hash_fields();

/// Shared memory outlives the process. A fresh block is not zeroed; null when there is none left.
void* fib_hal_shm_alloc(u32 shm_id, u64 size);
void fib_hal_shm_free(void* block, u64 size);
void fib_hal_shm_free_v2(void* block);

u32 shmwin_lock(u32 window);
u32 shmwin_unlock(u32 window);
u32 shmwin_pool_create_v2(u32 window, const char* name, u32 element_size, u32 count, u64* pool);
u32 shmwin_pool_free(void* element);
}

/// The answer of shmwin_pool_create_v2 when the window already has a pool of that name.
inline constexpr u32 SHMWIN_POOL_EXISTS = 0x41D6CC00;
