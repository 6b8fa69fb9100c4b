// Receive, transmit and special next hops, in which every forwarding chain ends. LDIs, TE tunnels,
// fast reroute and fast-switch leaves read a next hop's engine context through `nh_all`, so its
// layout is as much an interface as the functions below.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_hw_adj.h"
#include "fib_hal_kord_relaxed.h"
#include "hal_nexthop.h"
#include "hal_nhtbl.h"
#include "hal_object.h"
#include "plat_interface.h"
#include "plat_types.h"

struct fib_hal_engine_rsrc;
struct lwldi_pd_ctx;
struct prm_attr;
struct trace_fltr_rec;

// Bits of `nh_pd_ctx::flags`.
inline constexpr u16 NH_FLAG_IN_HW = 0x0001;
inline constexpr u16 NH_FLAG_RX_ADJ = 0x0004;          ///< Only tunnels set it; deletes clear it.
inline constexpr u16 NH_FLAG_TX_ADJ = 0x0008;          ///< Likewise.
inline constexpr u16 NH_FLAG_IP_FASTTRACK = 0x0400;    ///< Never cleared.
inline constexpr u16 NH_FLAG_MPLS_FASTTRACK = 0x0800;  ///< Never cleared.

// Bits of `nh_pd_ctx::egress_flags` in a transmit context.
inline constexpr u16 NH_EGRESS_OUTPUT_STATS = 0x0001;  ///< The next hop owns its `stats_ptr`.
inline constexpr u16 NH_EGRESS_STATS_MARK = 0x0002;    ///< The platform's; only traced.
inline constexpr u16 NH_EGRESS_STRICT_URPF = 0x0020;   ///< The next hop owns its `urpf_ptr`.

// Bits of `nh_pd_ctx::egress_flags` in a receive context, most of them from the platform's fillers.
inline constexpr u16 NH_EGRESS_LAG = 0x0004;
inline constexpr u16 NH_EGRESS_RPDRP = 0x0008;  ///< Drop.
inline constexpr u16 NH_EGRESS_TORP = 0x0010;   ///< Destined to the route processor.
inline constexpr u16 NH_EGRESS_USE_SAT_LAG_HASH = 0x0040;
inline constexpr u16 NH_EGRESS_SFCNT_MASK = 0x0180;
inline constexpr u32 NH_EGRESS_SFCNT_SHIFT = 7;
inline constexpr u16 NH_EGRESS_RMT = 0x0200;  ///< Remote.
inline constexpr u16 NH_EGRESS_NHID_CAPABLE = 0x0400;
inline constexpr u16 NH_EGRESS_IS_BVI = 0x0800;
inline constexpr u16 NH_EGRESS_IPSEC = 0x2000;
inline constexpr u16 NH_EGRESS_LAG_HASH_EN = 0x4000;

/// The engine context of all three kinds of next hop.
struct nh_pd_ctx {
  u16 flags;  ///< NH_FLAG_*.
  u16 uidb;
  u16 egress_port_id;
  u16 reserved_6;
  /// The NP with the tx adjacency; the NP count for all of them, 255 for none. The LDIs over the
  /// next hop also record it, each on its own update thread.
  relaxed<u32> egress_np;
  u32 pd_cid;           ///< The egress interface's channel; the NP count for bundles and PW-HE.
  u32 output_stats_id;  ///< The statistics library's; it outlasts a rewrite of `stats_ptr`.
  u32 stats_ptr[FIB_HAL_MAX_NP];
  u8 reserved_52[164];
  u16 egress_flags;  ///< NH_EGRESS_*.
  u16 sfp;           ///< The LAG id of a LAG, else the VQI base.
  u8 rid;            ///< Rack id.
  u8 rhb;
  u8 sat_lag_hash;
  u8 rx_node_removed;  ///< A delete took the shared node away but has yet to free `rx_adj`.
  u32 rx_adj;
  u32 tx_adj;
  u32 nhid_tbl_idx;  ///< The nhid whose entries are held, in its MPLS form for an MPLS next hop.
  u32 rx_adj_proto;  ///< The receive next hop's fib_hal_pcode.
  u8 reserved_240[8];
  u32 urpf_ptr;
  // Written by the fasttrack LDIs and TE tunnels that run over the next hop, on their own update
  // threads and without a lock. All of them write the same values, so any recent one will do.
  relaxed<u32> phy_ifh;            ///< In a receive context: its interface.
  relaxed<nh_pd_ctx*> linked_ctx;  ///< In a transmit context: the receive context.
};
ASSERT_SIZE(nh_pd_ctx, 264);
ASSERT_OFFSET(nh_pd_ctx, uidb, 2);
ASSERT_OFFSET(nh_pd_ctx, egress_port_id, 4);
ASSERT_OFFSET(nh_pd_ctx, egress_np, 8);
ASSERT_OFFSET(nh_pd_ctx, pd_cid, 12);
ASSERT_OFFSET(nh_pd_ctx, stats_ptr, 20);
ASSERT_OFFSET(nh_pd_ctx, egress_flags, 216);
ASSERT_OFFSET(nh_pd_ctx, sfp, 218);
ASSERT_OFFSET(nh_pd_ctx, rid, 220);
ASSERT_OFFSET(nh_pd_ctx, rhb, 221);
ASSERT_OFFSET(nh_pd_ctx, sat_lag_hash, 222);
ASSERT_OFFSET(nh_pd_ctx, rx_adj, 224);
ASSERT_OFFSET(nh_pd_ctx, tx_adj, 228);
ASSERT_OFFSET(nh_pd_ctx, nhid_tbl_idx, 232);
ASSERT_OFFSET(nh_pd_ctx, rx_adj_proto, 236);
ASSERT_OFFSET(nh_pd_ctx, urpf_ptr, 248);
ASSERT_OFFSET(nh_pd_ctx, phy_ifh, 252);
ASSERT_OFFSET(nh_pd_ctx, linked_ctx, 256);

/// The SFP count of a receive context, 0 to 3.
constexpr u32 nh_sfp_count(const nh_pd_ctx& ctx) {
  return (ctx.egress_flags & NH_EGRESS_SFCNT_MASK) >> NH_EGRESS_SFCNT_SHIFT;
}

/// The context that describes the egress port: the one linked to `ctx`, else `ctx`, null included.
inline const nh_pd_ctx* nh_port_ctx(const nh_pd_ctx* ctx) {
  if (!ctx) return nullptr;
  const nh_pd_ctx* linked = ctx->linked_ctx;
  return linked ? linked : ctx;
}

/// Whether traffic to the interface leaves over a bundle, and so through no one NP.
inline bool is_bundle_egress(u32 ifh, u32 iftype) {
  switch (iftype) {
    case FIB_HAL_IFTYPE_BUNDLE:
    case FIB_HAL_IFTYPE_BUNDLE_NO_TX:
      return true;
    case FIB_HAL_IFTYPE_MAYBE_BUNDLE_A:
    case FIB_HAL_IFTYPE_MAYBE_BUNDLE_B:
      return platform_ifhandle_is_virtual(ifh);
    case FIB_HAL_IFTYPE_VLAN:
      return platform_ifhandle_is_bundle(ifh);
    default:
      return false;
  }
}

/// The rx adjacency that all receive next hops of one interface share, as a node of the tree in
/// shared memory. A search record is a node of which only `ifh` counts.
struct shared_rx_adj_node {
  u32 ifh;
  u32 rx_adj_idx;
  u32 cnt;
};
ASSERT_SIZE(shared_rx_adj_node, 12);
ASSERT_OFFSET(shared_rx_adj_node, rx_adj_idx, 4);
ASSERT_OFFSET(shared_rx_adj_node, cnt, 8);

/// What vyn_kord_nh_nhid_op does to an `nhindex` entry.
enum nh_nhid_oper : u32 {
  NH_NHID_ADD = 1,
  NH_NHID_MODIFY = 2,
  NH_NHID_DELETE = 3,
};

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_nhinfo_spec_rx;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_nhinfo_spec_tx;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_nhinfo_spec_sp;

KORD_EXPORT u32 fib_hal_engine_nhinfo_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_nhinfo_fltr(trace_fltr_rec* table);
KORD_EXPORT u32 fib_hal_kord_nhinfo_ensure_tid();

// The tree of shared rx adjacencies. The common context holds it and must be set up first.
KORD_EXPORT u32 vyn_fib_shared_rx_adj_init(fib_hal_engine_rsrc* rsrc);
KORD_EXPORT u32 vyn_fib_shared_rx_adj_wrlock(fib_hal_engine_rsrc* comm);
KORD_EXPORT u32 vyn_fib_shared_rx_adj_unlock(fib_hal_engine_rsrc* comm);
/// The tree frees its own nodes; this is for one that never got into it.
void vyn_fib_shared_rx_adj_shm_free(void* block);

// Writing the entries. The progress words tell a failed create how much there is to undo.
KORD_EXPORT u32 fib_hal_kord_adj_fill_rx_lagid_or_sfp(hal_rx* fill_adj);
KORD_EXPORT u32 vyn_fib_program_rx_adj(hal_rx* rx, fib_hal_obj* obj, u32* progress);
KORD_EXPORT u32 vyn_fib_program_tx_adj(hal_tx* tx, u64 proto_handle, fib_hal_obj* obj,
                                       u32* tx_progress);

/// `mapped_nhid` keeps the key across one pass over the NPs: 0 at first, unused by a delete.
KORD_EXPORT u32 vyn_kord_nh_nhid_op(u32 oper, u32 pcode, u64 prm, u32 nhid, prm_attr* attr,
                                    u32 num_entries, u32* mapped_nhid);

// The special adjacencies: written once for each protocol index and type, and never deleted.
KORD_EXPORT u32 vyn_fib_pgm_special_adj(u32 proto, u32 spl_type, fib_hal_obj* obj);
KORD_EXPORT u32 vyn_fib_pgm_rx_special_adj(u32 proto, u32 spl_type, u64 prm, const hw_rx_adj* image,
                                           u32* index);
KORD_EXPORT u32 vyn_fib_pgm_tx_special_adj(u32 proto, u32 spl_type, u64 prm, const hw_tx_adj* image,
                                           u32* index);

/// Moves the slow-path entry of a `hal_tx` or a `hal_te_nh` from one nhid to another (0 for none).
/// The out-words are only ever set to 1, so the caller zeroes them.
KORD_EXPORT u32 fib_hal_kord_pgm_slowpath_nhtbl_entry(u32 object_type, const void* hal_attr,
                                                      u32 old_nhid, u32 new_nhid, u32* old_kept,
                                                      u32* new_was_valid);

/// Whether an NP entry may forward by this nhid, given in its IP form.
KORD_EXPORT u32 fib_hal_kord_is_nhid_fwd_allowed(u32 nhid);

/// Sets `nhid` to the form of `ip_nhid` that names a path's `nhindex` entries: an MPLS path keys
/// them by the MPLS form, any other path by the IP form. On a failure `nhid` is left at the IP form
/// and the status is the platform's, for the caller to trace and answer in its own way.
inline u32 path_nhid(u32 pcode, u32 ip_nhid, u32& nhid) {
  nhid = ip_nhid;
  return pcode == FIB_HAL_PCODE_MPLS ? fib_hal_nhid_ip2mpls(ip_nhid, &nhid) : 0;
}

// Fasttrack: the leaves of a one-path LDI point straight at the next hop. The predicates answer 1
// or 0; the two `process` calls link the next hop's contexts and return a status.
KORD_EXPORT u32 vyn_nhinfo_supports_fasttrack(u32 iftype, u32 ifh);
KORD_EXPORT u32 vyn_nhinfo_supports_mpls_fasttrack(const nh_pd_ctx* rx_ctx, u32 iftype, u32 ifh);
KORD_EXPORT u32 vyn_nh_all_qualifies_for_fasttrack(u8 npaths, const nh_all* nh);
KORD_EXPORT u32 vyn_nh_all_qualifies_for_mpls_fasttrack(u8 npaths, const nh_all* nh);
KORD_EXPORT u32 vyn_fib_hal_kord_nhinfo_process_fasttrack(const nh_all* nh, nh_pd_ctx** nh_ref);
KORD_EXPORT u32 vyn_fib_hal_kord_nhinfo_process_mpls_fasttrack(const nh_all* nh,
                                                               lwldi_pd_ctx* ldi_ctx);

// The show slots, which the HAL also calls by name.
KORD_EXPORT u32 vyn_fib_rx_nhinfo_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);
KORD_EXPORT u32 vyn_fib_tx_nhinfo_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);
KORD_EXPORT u32 vyn_fib_special_nhinfo_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);
