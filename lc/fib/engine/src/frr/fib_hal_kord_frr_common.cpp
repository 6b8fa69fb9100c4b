// The steps, other than writing entries, that the slots of both fast-reroute families take.

#include "fib_hal_kord_frr_internal.h"
#include "fib_hal_kord_p2mp_frr.h"
#include "fib_hal_kord_show.h"
#include "hal_helper.h"
#include "plat_system.h"

TRACE_FILE(mpls_frr);

namespace frr {

const nh_all* primary_path(const fib_hal_obj& backup) {
  u32 found_type = 0;
  return fib_hal_get_helper_nh_all_object_buffer(0, &found_type, backup.databuf);
}

const nh_pd_ctx* neighbour_context(const nh_all& nh) {
  switch (nh.type) {
    case FIB_HAL_OBJECT_NHINFO_RX:
      return engine_context(&nh.u.rx);
    case FIB_HAL_OBJECT_NHINFO_TX:
      return engine_context(&nh.u.tx);
    default:
      return nullptr;
  }
}

bool lacks_context(const nh_all& nh) {
  // neighbour_context() also gives null for other types, so null alone does not show that a
  // context is missing.
  const bool neighbour = nh.type == FIB_HAL_OBJECT_NHINFO_RX || nh.type == FIB_HAL_OBJECT_NHINFO_TX;
  return neighbour && !neighbour_context(nh);
}

void global_reroute_began() {
  // However far off, the expiry from an earlier reroute would withdraw the mask of this one.
  fib_hal_kord_p2mp_frr_stop_timer();
  fib_hal_kord_p2mp_frr_set_frr_active();
}

// Leaves the mask in place and starts the hold timer, whose expiry withdraws it. A reroute that
// begins before then stops the timer in global_reroute_began().
void global_reroute_ended() {
  fib_hal_platf_gbl_cfg cfg{};
  if (const u32 rc = fib_hal_access_get_platf_gbl_cfg(0, &cfg)) {
    TRACE_ERROR("Failed to access frr holdtime. Resort to 2 second default", rc);
    // A failed read must not keep the timer from starting, or the mask would stay.
    cfg.frr_hold_time = P2MP_FRR_DEFAULT_HOLD_SECONDS;
  }
  if (const u32 rc = fib_hal_kord_p2mp_frr_start_timer(cfg.frr_hold_time)) {
    TRACE_ERROR("failed to start p2mp frr inactive timer", rc, cfg.frr_hold_time);
  }
}

u32 show_np_entry(u64 hdl, const entry_address& entry, const entry_wording& wording,
                  const char* label, fib_hal_shbuf* shbuf) {
  prm_disp_attr disp;
  // A common entry is read as the copy for all NPs, though the heading still names `entry.np`.
  const u32 copy = entry.common ? PRM_ALL_NPS : entry.np;
  if (const u32 rc = display_entry(hdl, entry.table, entry.index, disp, copy)) return rc;

  const lptr_text index(entry.table, entry.index, 0, entry.index_np);
  show_entry_under(
      shbuf, show_sized(shbuf, wording.heading_size, wording.heading, label, entry.np, index.text),
      wording.heading_failed, disp, wording.text_failed);
  // Print failures have been reported by now and do not count, so show_tx_entry() adds its "No TX
  // Adj" line only when the entry could not be displayed.
  return 0;
}

void show_tx_entry(u64 hdl, u32 index, u32 np, const entry_wording& wording, const char* label,
                   fib_hal_shbuf* shbuf) {
  if (show_np_entry(hdl, {tx_adj_table, index, np}, wording, label, shbuf) == 0) return;
  report_print_failure(show_heading(shbuf, "\n No TX Adj found on NP:%d\n", np),
                       wording.heading_failed);
}

}  // namespace frr
