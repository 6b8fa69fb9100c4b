// The connection through which the resource manager reads the NPs' counters. The engine passes 0
// for every option and selector.
#pragma once

#include "plat_types.h"

extern "C" {

u32 vyn_prm_mgr_open(u64 event_manager, u32 flags, const char* client_name, u64 option_1,
                     u64 option_2, u64 option_3, u64* conn);

u32 vyn_prm_stats_cl_bind(u64 conn, u32 flags);

/// Reads `*count` consecutive counters from `stats_ptr` on into `packets` and `bytes`. The engine
/// passes 1 for `mode`.
u32 vyn_prm_stats_cl_read(u64 conn, u32 stats_ptr, u32 selector_1, u32 selector_2, u32* count,
                          u64* packets, u64* bytes, u32 mode);
}
