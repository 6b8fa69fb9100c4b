// The line card's P2MP fast-reroute state: the slots that the fabric must also replicate to while
// a reroute is in force, and the hold timer that withdraws them afterwards. Both fast-reroute
// families drive it; start-up creates the timer and restores the state after a restart.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_relaxed.h"

/// The mask as the NPs were last given it. Update threads and the timer share it without a lock.
KORD_EXPORT relaxed<u32> fib_frr_glob_slotmask;

/// The hold time after a restart, and when the configuration cannot be read.
inline constexpr int P2MP_FRR_DEFAULT_HOLD_SECONDS = 2;

/// The slots behind an interface; `lag_id` counts only for a bundle.
KORD_EXPORT u32 fib_hal_kord_p2mp_frr_set_lcmask(u32 ifh, u32* mask, u16 lag_id);

/// Adds slots to the global mask and programs it. The mask only grows until it is reset.
KORD_EXPORT u32 fib_hal_kord_p2mp_frr_set_global_mask(const u32* lc_mask);
KORD_EXPORT u32 fib_hal_kord_p2mp_frr_reset_global_mask();
KORD_EXPORT u32 fib_hal_kord_p2mp_frr_get_global_mask(u32* mask);

KORD_EXPORT u32 fib_hal_kord_p2mp_frr_timer_init(u64 comm_hdl);
KORD_EXPORT u32 fib_hal_kord_p2mp_frr_start_timer(int seconds);
/// 1 when at most `seconds` whole seconds are left, as they are of a timer that is not armed.
KORD_EXPORT u32 fib_hal_kord_p2mp_frr_is_timer_running(int seconds);
/// Makes the pending expiry do nothing; the timer stays armed.
KORD_EXPORT void fib_hal_kord_p2mp_frr_stop_timer();
KORD_EXPORT void fib_hal_kord_p2mp_frr_timer_hdlr();

// Whether a reroute is in force. The answer survives a restart.
KORD_EXPORT void fib_hal_kord_p2mp_frr_set_frr_active();
KORD_EXPORT void fib_hal_kord_p2mp_frr_clear_frr_active();
KORD_EXPORT u32 fib_hal_kord_p2mp_frr_is_frr_active();
