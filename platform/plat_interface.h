// What the platform knows about an interface: what kind it is, where it lies, its uidbs and its
// bundle. Predicates answer non-zero for yes. A look-up answers ENOENT while the interface is not
// available on this card, and then writes nothing.
#pragma once

#include "plat_types.h"

struct engine_caps;
struct hal_rx;
struct nh_pd_ctx;

/// The channel of an interface that no single NP holds.
inline constexpr u32 VYN_CHANNEL_ALL_NPS = 10;

struct vyn_bundle_member {
  u8 on_other_rack;
  u8 slot;
};

inline constexpr u32 VYN_BUNDLE_MAX_MEMBERS = 128;

struct vyn_bundle_info {
  u8 has_local_active_member : 1;
  u8 reserved_flags : 7;
  u8 member_count;  ///< Can exceed the size of `members`.
  u16 lag_id;
  vyn_bundle_member members[VYN_BUNDLE_MAX_MEMBERS];
};
ASSERT_SIZE(vyn_bundle_info, 260);
ASSERT_OFFSET(vyn_bundle_info, member_count, 1);
ASSERT_OFFSET(vyn_bundle_info, lag_id, 2);
ASSERT_OFFSET(vyn_bundle_info, members, 4);

/// The TCAM address of a PW-HE interface, by NP number. The NP takes the first three bytes.
struct pwhe_tcam_addrs {
  u8 addr[10][4];
};
ASSERT_SIZE(pwhe_tcam_addrs, 40);

/// The fields of an interface handle.
struct platform_ifhandle_parts {
  u32 rack;
  u32 slot;
  u32 instance;
};

extern "C" {

// ---- What the handle tells

u32 platform_ifhandle_parse_ifhandle(u32 ifh, platform_ifhandle_parts* parts);

u32 platform_ifhandle_is_virtual(u32 ifh);
/// A bundle, or an interface on one.
u32 platform_ifhandle_is_bundle(u32 ifh);
u32 platform_ifhandle_is_local(u32 ifh);
u32 fib_hal_engine_get_rackid(u32 ifh);
u32 fib_hal_engine_get_slotid(u32 ifh);

/// 0 for a type of interface that may carry uRPF.
u32 fib_hal_valid_iftype(u32 if_type);

/// ENOTSUP when the question does not apply to the interface.
u32 vyn_fwdlib_is_mgmt_interface(const u32* ifh, u32* is_mgmt);

// ---- The interface on this card's NPs

u32 vyn_ifh_2_channel_id(u32 ifh, u32* channel);
u32 vyn_ifh_2_ingress_uidb_index(u32 ifh, u8* count, u16* uidb);
/// `words` receives the interface's ingress statistics words, by NP number; it has room for 24.
u32 vyn_ifh_2_ingress_stats_array(u32 ifh, u32* channel, u32* words);
/// Only tunnels name a protocol code; other callers pass 0.
u32 vyn_ifh_2_egress_uidb_index(u32 ifh, u16* uidb, u32 pcode);

/// `np_complex` receives the interface's channel.
u32 fib_hal_eng_ifh_2_port_info(u32 ifh, u32* np_complex);
u32 fib_hal_eng_ifh_2_port_info_chk_port(u32 ifh, u32* np_complex);
u32 vyn_np_complex_to_np(u32 np_complex, u32 position);

u32 vyn_ifh_2_virtual_port_id(u32 ifh, u32* port_id);
u32 vyn_eth_ea_get_tcam_addr_by_ifh(u32 ifh, pwhe_tcam_addrs* addrs);

/// Tells the uidb library that traffic of a kind now needs load balancing. `scope` is always 0.
u32 fib_hal_kord_uidb_ecmp_bypass_mode(u32 scope, u32 mode);

// ---- Bundles

u32 vyn_bmp_get_bundle_from_ifh_api(u32 ifh, vyn_bundle_info* bundle);
u32 vyn_bmp_get_bundle_from_lagid_api(u16 lag_id, vyn_bundle_info* bundle);

// ---- The way across the fabric. `pd_adj` is the platform's adjacency record of the interface.

/// Fills the LAG data of a receive context; non-zero when there is none.
u32 fib_hal_engine_lagid_or_sfp(const void* pd_adj, nh_pd_ctx* ctx, const hal_rx* rx);
/// Fills the fabric-port data of a receive context.
u32 fib_hal_engine_adj_fill_rx_sfp(const void* pd_adj, nh_pd_ctx* ctx, const hal_rx* rx,
                                   const engine_caps* caps);
u32 fib_hal_engine_nhid_capable(const void* pd_adj);
/// The low 16 bits of the answer are the uidb.
u32 fib_hal_engine_adj2uidb(u64 uidb_ref);
/// The fabric port and the egress uidb of an interface on any card.
u32 vyn_ifh_get_adj_info(u32 ifh, u16* sfp, u16* uidb);

// ---- The NPs' id of a cross-connect: one that all cards know, or one that belongs to a port.

u32 vyn_l2fib_global_pi_xid_2_pd_xid(u32 pi_xid);
u32 vyn_l2fib_local_pi_xid_2_pd_xid(u32 pi_xid, u16 sfp, u16 uidb, u64 pic);
}
