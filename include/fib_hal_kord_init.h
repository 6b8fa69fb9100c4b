// Start-up. The HAL calls, in this order: the global context's init (fib_hal_kord_rsrc.h), the
// capability init (fib_hal_kord_caps.h) and hardware init. The hardware-ready event then finishes
// the start. Nothing undoes these steps, not even after a failure.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_rsrc.h"

struct sysdb_notification;

enum dllmain_reason : u32 {
  DLLMAIN_ATTACH = 0,
  DLLMAIN_DETACH = 1,
};

/// Runs when the library is loaded and closed, unless the environment has NO_DLLMAIN.
KORD_EXPORT u32 fib_hal_engine_dllmain(void* handle, u32 reason, void* reserved);

KORD_EXPORT u32 fib_hal_engine_hw_init();
/// The common part must go first. `name` introduces the engine to the platform's libraries.
KORD_EXPORT u32 fib_hal_engine_hw_init_proto(u32 proto, const char* name);

KORD_EXPORT u32 fib_hal_engine_ipv4_ctx_init();
KORD_EXPORT u32 fib_hal_engine_ipv4_ctx_init_common();
KORD_EXPORT u32 fib_hal_engine_ipv6_ctx_init_common();
KORD_EXPORT u32 fib_hal_engine_mpls_ctx_init_common();
KORD_EXPORT u32 fib_hal_kord_cluster_init();

/// The system database's callback: a rack serial number has come or gone.
KORD_EXPORT void fib_hal_rack_serial_sysdb_notify(const sysdb_notification* info);

/// The common-engine library's callback. It delivers one event at a time.
KORD_EXPORT void vyn_fib_notify_common_hw_ready(const fib_hal_hw_event* event);

/// Tells the HAL once more that the platform is ready, if it is.
KORD_EXPORT void vyn_fib_common_pi_notify_platform_ready();

/// 0 when the engine can take updates for the protocol, else EAGAIN.
KORD_EXPORT u32 fib_hal_check_engine_status(u32 proto);
KORD_EXPORT u32 fib_hal_check_engine_status_common(u32 proto);

/// Null before the contexts exist. On a card without the chain its indices are 0.
KORD_EXPORT const dummy_drop_chain* fib_hal_engine_get_dummy_drop_chain_data();

KORD_EXPORT u32 vyn_kord_get_vyn_prm_stats_con(u64* con);
