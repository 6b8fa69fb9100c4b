#include "fib_hal_kord_p2mp_frr.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <span>

#include "fib_hal_kord_multicast.h"
#include "fib_hal_kord_prm.h"
#include "kord_hw.h"
#include "plat_event.h"
#include "plat_fabric.h"
#include "plat_interface.h"

TRACE_FILE(p2mp_frr);

relaxed<u32> fib_frr_glob_slotmask;

namespace {

struct hold_timer {
  std::optional<timer_t> handle;  ///< Any id, 0 too, may be somebody else's timer.
  int event_code = 0;
  relaxed<u32> cancelled{};
};

constinit hold_timer p2mp_frr_hold_timer;

/// The other rack's slots are all reached over the inter-rack link.
u32 slot_mask(bool on_other_rack, u32 slot) {
  return on_other_rack ? mol_irl_intf_slot_mask : 1u << slot % 32;
}

u32 bundle_slot_mask(const vyn_bundle_info& bundle) {
  const u32 count = std::min<u32>(bundle.member_count, VYN_BUNDLE_MAX_MEMBERS);
  u32 mask = 0;
  for (const vyn_bundle_member& member : std::span(bundle.members, count)) {
    mask |= slot_mask(member.on_other_rack, member.slot);
  }
  return mask;
}

void set_frr_active(u32 active) {
  if (fib_hal_engine_rsrc* mpls = rsrc_context(FIB_HAL_PROTO_MPLS)) mpls->frr_active = active;
}

void on_expiry(void* /*context*/) { fib_hal_kord_p2mp_frr_timer_hdlr(); }

u32 create_timer(u64 comm_hdl) {
  sigevent expiry{};
  errno = 0;
  if (event_init_sigevent(comm_hdl, p2mp_frr_hold_timer.event_code, 0, 0, &expiry) == -1 && errno) {
    return errno;
  }
  timer_t handle{};
  if (timer_create(CLOCK_REALTIME, &expiry, &handle) == -1) return errno;
  p2mp_frr_hold_timer.handle = handle;
  return 0;
}

}  // namespace

// ---- The masks

u32 fib_hal_kord_p2mp_frr_set_lcmask(u32 ifh, u32* mask, u16 lag_id) {
  if (!mask) return EINVAL;
  *mask = 0;

  if (platform_ifhandle_is_virtual(ifh)) {
    vyn_bundle_info bundle{};
    if (vyn_bmp_get_bundle_from_lagid_api(lag_id, &bundle) != 0) return 0;
    *mask = bundle_slot_mask(bundle);
  } else {
    *mask = slot_mask(fib_hal_engine_get_rackid(ifh) == mol_remote_rack_id,
                      fib_hal_engine_get_slotid(ifh));
  }
  DBG_EVENT("ifh %#x lc mask %#x\n", ifh, *mask);
  return 0;
}

u32 fib_hal_kord_p2mp_frr_set_global_mask(const u32* lc_mask) {
  u64 prm = 0;
  if (!lc_mask || fib_hal_engine_get_prm_handle(nullptr, &prm) != 0) return EINVAL;

  fib_frr_glob_slotmask |= *lc_mask;
  u32 fabric_form = 0;
  if (vyn_fab_get_fgid(fib_frr_glob_slotmask, &fabric_form) != 0) return 0;

  fib_frr_glob_slotmask = fabric_form;
  const u32 rc = kord_hw_program_p2mp_frr_slotmask(prm, fabric_form);
  if (rc == 0) DBG_EVENT("global slot mask %#x\n", fabric_form);
  return rc;
}

u32 fib_hal_kord_p2mp_frr_reset_global_mask() {
  u64 prm = 0;
  if (fib_hal_engine_get_prm_handle(nullptr, &prm) != 0) return EINVAL;
  fib_frr_glob_slotmask = 0;
  kord_hw_program_p2mp_frr_slotmask(prm, 0);
  return 0;
}

u32 fib_hal_kord_p2mp_frr_get_global_mask(u32* mask) {
  if (!mask) return EINVAL;
  *mask = fib_frr_glob_slotmask;
  return 0;
}

// ---- The hold timer

u32 fib_hal_kord_p2mp_frr_timer_init(u64 comm_hdl) {
  errno = 0;
  const int code = event_async_attach(comm_hdl, EVENT_CODE_ANY, on_expiry, nullptr);
  const bool attached = code != -1;
  if (!attached && errno) return errno;
  if (attached) p2mp_frr_hold_timer.event_code = code;

  const u32 rc = create_timer(comm_hdl);
  if (rc && attached) event_async_attach(comm_hdl, code, nullptr, nullptr);
  return rc;
}

u32 fib_hal_kord_p2mp_frr_start_timer(int seconds) {
  if (!p2mp_frr_hold_timer.handle) return EINVAL;
  p2mp_frr_hold_timer.cancelled = 0;
  itimerspec once{};
  once.it_value.tv_sec = seconds;
  return timer_settime(*p2mp_frr_hold_timer.handle, 0, &once, nullptr) == -1 ? errno : 0;
}

u32 fib_hal_kord_p2mp_frr_is_timer_running(int seconds) {
  itimerspec left{};
  return p2mp_frr_hold_timer.handle && timer_gettime(*p2mp_frr_hold_timer.handle, &left) == 0 &&
         left.it_value.tv_sec <= seconds;
}

void fib_hal_kord_p2mp_frr_stop_timer() { p2mp_frr_hold_timer.cancelled = 1; }

void fib_hal_kord_p2mp_frr_timer_hdlr() {
  if (p2mp_frr_hold_timer.cancelled) return;
  fib_hal_kord_p2mp_frr_reset_global_mask();
  fib_hal_kord_p2mp_frr_clear_frr_active();
}

void fib_hal_kord_p2mp_frr_set_frr_active() { set_frr_active(1); }

void fib_hal_kord_p2mp_frr_clear_frr_active() { set_frr_active(0); }

u32 fib_hal_kord_p2mp_frr_is_frr_active() {
  const fib_hal_engine_rsrc* mpls = rsrc_context(FIB_HAL_PROTO_MPLS);
  return mpls ? u32{mpls->frr_active} : 0;
}
