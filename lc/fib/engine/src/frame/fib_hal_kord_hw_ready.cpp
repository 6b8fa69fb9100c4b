// The end of start-up, once the NPs answer. What must happen only once in the life of the NP tables
// is guarded by a flag in shared memory; a step that fails leaves its flag for the next event.

#include "fib_hal_kord_frame_internal.h"
#include "fib_hal_kord_init.h"
#include "fib_hal_kord_ldi_build.h"
#include "kord_hw.h"
#include "np_list.h"
#include "oor.h"
#include "plat_startup.h"

TRACE_FILE(init);

namespace {

/// The operation in whose name the steps below log.
constexpr const char* HW_READY = "vyn_fib_notify_common_hw_ready";

// The first block of each LDI table stays out of circulation.
constexpr u32 FIRST_NR_LDI_ENTRIES = 63;
constexpr u32 FIRST_R_LDI_ENTRIES = 31;

/// What the last readiness event found.
relaxed<u32> hw_all_ready;

u32 set_block_aside(ldi_block_kind kind, u32 entries) {
  u32 unused_index = 0;
  return fib_hal_kord_reserve_hw_ldi_entries(prm_ipv4_hdl, kind, &unused_index, entries);
}

u32 prepare_tables(fib_hal_engine_rsrc& comm) {
  if (!comm.ldi_prersv_done) {
    if (const u32 rc = set_block_aside(LDI_BLOCK_NR_LDI, FIRST_NR_LDI_ENTRIES)) return rc;
    comm.ldi_prersv_done = 1;
    comm.ecmp_bypass = kord_hw_ecmp_bypass_init();
    kord_hw_gal_label_init(prm_ipv4_hdl);
  }
  if (!comm.ldi_prersv2_done) {
    if (const u32 rc = set_block_aside(LDI_BLOCK_R_LDI, FIRST_R_LDI_ENTRIES)) return rc;
    comm.ldi_prersv2_done = 1;
  }
  if (!np_specific.dummy_drop_chain) return 0;

  const u32 rc = frame::build_dummy_drop_chain(comm);
  if (rc) DBG_STEP_FAILED(HW_READY, "dummy drop chain creation \n", rc);
  return rc;
}

void init_modulo_table(fib_hal_engine_rsrc& comm) {
  if (comm.modulo_tbl_done) return;
  if (const u32 rc = kord_hw_modulo_table_init()) {
    raise_status(tav_msg_rec_plat_fib_err_str_init, "modulo table init:failed ", rc);
    DBG_STEP_FAILED(HW_READY, "modulo table init \n", rc);
    return;
  }
  comm.modulo_tbl_done = 1;
}

}  // namespace

void vyn_fib_notify_common_hw_ready(const fib_hal_hw_event* event) {
  if (!event) {
    DBG_INIT_ERROR("HAL engine Ctx missing \n");
    return;
  }
  fib_hal_engine_rsrc* comm = comm_context();
  if (!comm) {
    DBG_INIT_ERROR("HAL engine Rsrc ctx missing \n");
    return;
  }
  if (event->kind > FIB_HAL_HW_EVENT_READINESS) return;

  u32 ready = 0;
  if (event->kind == FIB_HAL_HW_EVENT_READINESS) {
    ready = frame::is_ready(*comm);
    if (ready == hw_all_ready) return;
    hw_all_ready = ready;
  }

  if (const u32 rc = fib_hal_kord_running_np_create_list(comm)) {
    DBG_STEP_FAILED(HW_READY, "Failed to create running NP list \n", rc);
  }
  if (const u32 rc = fib_hal_kord_init_oor_subsys(engine_global_ctx)) {
    DBG_STEP_FAILED(HW_READY, "oor subsys init failed \n", rc);
  }
  if (prepare_tables(*comm) != 0) {
    if (ready) hw_all_ready = 0;  // Or the next event would be dropped as a repeat.
    return;
  }

  if (ready) vyn_fib_common_pi_notify_platform_ready();
  init_modulo_table(*comm);
  if (vyn_fib_dummy_stat_allocate(comm) != 0) DBG_INIT_ERROR("Failed to allocate fib stats \n");
}

void vyn_fib_common_pi_notify_platform_ready() {
  if (!hw_all_ready || !engine_global_ctx->platform_ready) return;
  for (const u32 proto : {FIB_HAL_PROTO_IPV4, FIB_HAL_PROTO_IPV6, FIB_HAL_PROTO_MPLS}) {
    if (rsrc_context(proto)) engine_global_ctx->platform_ready(proto);
  }
}
