// The connections and files that the engine opens at start-up.

#include <sys/mman.h>

#include <cerrno>
#include <span>

#include "fib_hal_kord_rsrc.h"
#include "plat_startup.h"
#include "standin_calls.h"
#include "standin_hal.h"
#include "standin_prm.h"
#include "standin_state.h"
#include "standin_stats.h"
#include "standin_uidb.h"

using namespace standin;

namespace {

struct process_files {
  ~process_files() {
    for (const auto mapping : mappings) munmap(mapping.data(), mapping.size());
  }

  std::vector<std::span<u8>> mappings;
};

}  // namespace

void _init_libc_globals() { calls::note(__func__); }

void* qnos_mmap(void* address, size_t size, int protection, int flags, int fd, off_t offset) {
  if (const u32 rc = calls::enter(__func__, {size})) {
    errno = static_cast<int>(rc);
    return MAP_FAILED;
  }
  void* mapping = mmap(address, size, protection, flags, fd, offset);
  if (mapping != MAP_FAILED) {
    process_local<process_files>().mappings.emplace_back(static_cast<u8*>(mapping), size);
  }
  return mapping;
}

u32 fib_hal_catastrophic_recovery() { return calls::enter(__func__); }

u32 fib_hal_kord_edm_init(u64 event_manager) {
  if (const u32 rc = calls::enter(__func__, {event_manager})) return rc;
  hal::global_context().rsrc_ctx_array[FIB_HAL_PROTO_COMM]->hw_state = config().hw_state;
  return 0;
}

u32 vyn_fib_uidb_init(fib_hal_engine_rsrc* comm_ctx, const char* name) {
  if (const u32 rc = calls::enter(__func__, {}, name)) return rc;
  comm_ctx->uidb_conn = card::UIDB_CONNECTION;
  return 0;
}

u32 vyn_fib_prm_init(fib_hal_engine_rsrc* comm_ctx, const char* name) {
  if (const u32 rc = calls::enter(__func__, {}, name)) return rc;
  comm_ctx->prm_ipv4_hdl = IPV4_PRM_HANDLE;
  comm_ctx->prm_ipv6_hdl = IPV6_PRM_HANDLE;
  return 0;
}

u32 vyn_fib_prm_set_attributes(u64 prm, u64 proto_hdl) {
  return calls::enter(__func__, {prm, proto_hdl});
}

u32 vyn_pmlib_server_connect(u64 proto_hdl) { return calls::enter(__func__, {proto_hdl}); }

void vyn_fib_ecd_allow_ecd_file_log(u32 allow, const char* name) {
  calls::note(__func__, {allow}, name);
}

u32 vyn_fib_dummy_stat_allocate(fib_hal_engine_rsrc* comm_ctx) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  fib_hal_engine_rsrc* mpls_ctx = hal::global_context().rsrc_ctx_array[FIB_HAL_PROTO_MPLS];
  for (u32 np = 0; np < FIB_HAL_MAX_NP; ++np) {
    comm_ctx->np_stats_base[np] = mpls_ctx->np_stats_base[np] = card::np_stats_base(np);
  }
  return 0;
}
