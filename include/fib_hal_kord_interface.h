// The interface object. It has no NP entry of its own: it holds the counters that adjacencies over
// the interface share and the interface's uRPF list, and it sets the features of the uidb.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_interface.h"
#include "hal_object.h"

struct trace_fltr_rec;

/// The statistics library fills the per-NP arrays and `stats_kinds`; adjacencies copy the words.
struct idb_pd_ctx {
  u32 flag;         ///< IDB_FLAG_*.
  u32 stats_kinds;  ///< The idb_stats_bit of each further kind that is allocated.
  u32 rpf_mode;
  u8 reserved_12[8];
  u32 idb_urpf_ptr;  ///< The interface's strict uRPF list, or 0.
  u32 stats_ptr[FIB_HAL_MAX_NP];
  u8 reserved_56[72];
  u32 rsvp_stats_ptr[FIB_HAL_MAX_NP];
  u32 sr_stats_ptr[FIB_HAL_MAX_NP];
  u32 v4ov6_stats_ptr[FIB_HAL_MAX_NP];
};
ASSERT_SIZE(idb_pd_ctx, 224);
ASSERT_OFFSET(idb_pd_ctx, stats_kinds, 4);
ASSERT_OFFSET(idb_pd_ctx, rpf_mode, 8);
ASSERT_OFFSET(idb_pd_ctx, idb_urpf_ptr, 20);
ASSERT_OFFSET(idb_pd_ctx, stats_ptr, 24);
ASSERT_OFFSET(idb_pd_ctx, rsvp_stats_ptr, 128);
ASSERT_OFFSET(idb_pd_ctx, sr_stats_ptr, 160);
ASSERT_OFFSET(idb_pd_ctx, v4ov6_stats_ptr, 192);

inline constexpr u32 IDB_FLAG_BOUND = 0x1;

constexpr u32 idb_stats_bit(idb_stats_kind kind) { return 1u << kind; }

/// An update that the modify slot saved for the cleanup slot.
struct idb_post_proc_instance {
  fib_hal_obj actn_params;  ///< A copy, except that `ext_ctx` holds the idb_pd_ctx.
  hal_idb idb;
};
ASSERT_SIZE(idb_post_proc_instance, 792);
ASSERT_OFFSET(idb_post_proc_instance, actn_params.action, 680);
ASSERT_OFFSET(idb_post_proc_instance, actn_params.ext_ctx, 704);
ASSERT_OFFSET(idb_post_proc_instance, idb, 712);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_idb_spec;
KORD_EXPORT u32 fib_hal_engine_idb_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_idb_fltr(trace_fltr_rec* table);
KORD_EXPORT u32 fib_hal_kord_idb_get_tid();

// The IPv6 update thread has an instance of its own; all other threads share the IPv4 one.
KORD_EXPORT idb_post_proc_instance ipv4_idb_post_proc_instance;
KORD_EXPORT idb_post_proc_instance ipv6_idb_post_proc_instance;
KORD_EXPORT idb_post_proc_instance* fib_hal_kord_idb_post_proc_instance(u32 thread);

/// Sends an interface's VRF id, default-table mark and, with `set_mtu`, its MTU to the uidb
/// library. `proto` is a fib_hal_proto; only IPv4 and IPv6 send anything.
KORD_EXPORT u32 fib_hal_kord_ip_program_uidb(u32 proto, u32 ifhandle, u32 mtu, u32 tblid,
                                             u32 set_mtu);

/// An interface to which the question does not apply is no management interface.
[[nodiscard]] u32 ask_is_management(u32 ifh, bool& is_management);

/// 1 for the interface types whose uidb the engine leaves alone.
KORD_EXPORT u32 fib_hal_kord_ignore_uidb_update(u32 if_type);
