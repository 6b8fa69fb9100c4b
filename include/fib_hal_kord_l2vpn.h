// L2VPN load information: the ECD LDI, whose `l2vpn_ldi` entry gives the L2 side one index into an
// L3 forwarding chain, the helpers that describe that chain to the L2 side, and the ECD tracker.
// The IPv6 TE next hop and the recursive LDI read the tracker's context.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_walk.h"
#include "hal_l2vpn.h"

struct hal_lwldi;
struct trace_fltr_rec;

// Bits of an ECD LDI's `flags`.
inline constexpr u16 ECDLDI_FLAG_PROGRAMMED = 0x0001;
inline constexpr u16 ECDLDI_FLAG_UNRESOLVED = 0x0002;
inline constexpr u16 ECDLDI_FLAG_RESOLVED = 0x0020;
inline constexpr u16 ECDLDI_FLAG_DELETED = 0x0080;  ///< Never cleared.

struct ecdldi_pd_ctx {
  u16 flags;  ///< ECDLDI_FLAG_*.
  u16 reserved_2;
  u32 l2vpn_ldi_idx;      ///< 0: none.
  u32 pref_path_ldi_idx;  ///< The one-bucket NR-LDI over a TE or GRE tunnel; 0: none.
  u8 reserved_12[8];
};
ASSERT_SIZE(ecdldi_pd_ctx, 20);

/// The state of an ECDv2 LDI as of its last pulse.
struct ecdtrkr_eng_ctx {
  u32 ecdv2_word0;  ///< 0 unless that was an IPv6 TE pulse.
  u16 flags;        ///< ECDTRKR_FLAG_*.
  u16 reserved_6;
  u32 ecd_ldi_idx;  ///< What the tracker's dependants point at.
  u32 reserved_12;
  u8 ecdv2_data[ECDV2_DATA_SIZE];  ///< From the last IPv6 TE pulse.
};
ASSERT_SIZE(ecdtrkr_eng_ctx, 132);
ASSERT_OFFSET(ecdtrkr_eng_ctx, flags, 4);
ASSERT_OFFSET(ecdtrkr_eng_ctx, ecd_ldi_idx, 8);
ASSERT_OFFSET(ecdtrkr_eng_ctx, ecdv2_data, 16);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_ecdldi_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_ecdtrkr_spec;

KORD_EXPORT u32 fib_hal_engine_ecdldi_init(fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_ecdtrkr_init(fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_ecdldi_fltr(trace_fltr_rec* table);
KORD_EXPORT void fib_hal_engine_set_ecdtrkr_fltr(trace_fltr_rec* table);

/// The calling thread's trace id; a thread that has none is given one.
KORD_EXPORT u32 fib_hal_kord_ecdldi_ensure_tid();

/// Describes an ECD LDI's paths to the L2 side. `notify_data` receives a p2mp_ecd_notify for a P2MP
/// ECD LDI and a s_l2fib_notify otherwise. Both are static and hold until the next call, so callers
/// take turns. `flags` may carry ECD_SHOW_FLAG; `hal_ldi`, which may be null, gives the PBTS
/// classes.
KORD_EXPORT u32 fib_hal_engine_translate_flooding_list(hal_ecdldi* ecdldi, void** notify_data,
                                                       u32* engine_notify_data_size,
                                                       fib_hal_obj* obj, fib_hal_shbuf* shbuf,
                                                       u32 flags, const hal_lwldi* hal_ldi);

/// Adds the primary and the backup egress of one path to `info`. Always answers 0.
KORD_EXPORT u32 fib_hal_engine_get_path_info(ecd_l2_path_info* info, const nrldi_path* paths,
                                             u32 index);

/// Prints the context, its NP entry and a notification, which the HAL passes by value.
KORD_EXPORT u32 fib_hal_engine_ecdldi_show(const ecdldi_pd_ctx* ctx, fib_hal_shbuf* shbuf,
                                           fib_hal_obj* obj, s_l2fib_notify notify);

/// Records a notification as trace events.
KORD_EXPORT void fib_hal_engine_log_notif_data(const void* unused_first, const hal_ecdldi* ecdldi,
                                               const s_l2fib_notify* notify,
                                               const void* unused_fourth, i32 fromwhichplace);

/// Copies an ECDv2 LDI's state into a tracker; the tracker's next modify asks for the walk.
KORD_EXPORT u32 fib_hal_engine_ecdtracker_pulse_hdlr(ecdtrkr_eng_ctx* tracker,
                                                     const ecdv2ldi_eng_ctx* ecdv2);

KORD_EXPORT u32 fib_hal_engine_fastnrldi_is_sr_tenh(const hal_fastnrldi_nh* nh);
