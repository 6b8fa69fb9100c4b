// What the engine asks of the platform while it is loaded and started.
#pragma once

#include <sys/types.h>

#include "plat_types.h"

struct fib_hal_engine_rsrc;

extern "C" {

// ---- The process

void _init_libc_globals();

/// Non-zero while a library is being closed, as opposed to the process ending.
int __in_dlclose();

/// Optional, and referred to weakly: where this card keeps a file that has a well-known path. A
/// card's process that does not define it keeps the file at that path.
const char* platform_file_path(const char* path);

/// As mmap.
void* qnos_mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset);

/// Has the HAL program the card afresh.
u32 fib_hal_catastrophic_recovery();

// ---- Connections to the platform's libraries. `name` is the client's.

/// The external data manager.
u32 fib_hal_kord_edm_init(u64 event_manager);

/// Fills the context's `uidb_conn`.
u32 vyn_fib_uidb_init(fib_hal_engine_rsrc* comm_ctx, const char* name);

/// Fills the context's two resource-manager handles.
u32 vyn_fib_prm_init(fib_hal_engine_rsrc* comm_ctx, const char* name);
u32 vyn_fib_prm_set_attributes(u64 prm, u64 proto_hdl);

/// The process manager. EAGAIN: it is not up yet, and the library goes on trying.
u32 vyn_pmlib_server_connect(u64 proto_hdl);

void vyn_fib_ecd_allow_ecd_file_log(u32 allow, const char* name);

/// Fills `np_stats_base` of the common and the MPLS context.
u32 vyn_fib_dummy_stat_allocate(fib_hal_engine_rsrc* comm_ctx);
}
