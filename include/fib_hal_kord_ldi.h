// The light-weight LDI (object type 78): one NR-LDI block with a bucket per path and, when needed,
// a FastNRLDI copy for recursive users and PBTS class blocks. Leaves, recursive LDIs, TE next hops
// and multicast legs read its engine context to point at these blocks.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_ldi_build.h"
#include "hal_ldi.h"
#include "hal_object.h"

struct hal_li;
struct hal_sr6info;
struct label_pd_ctx;
struct nh_pd_ctx;
struct te_eng_pdctx;
struct trace_fltr_rec;

// Bits of `lwldi_pd_ctx::flags` that describe the present state.
inline constexpr u32 LWLDI_FLAG_IN_HW = LDI_BLOCK_IN_HW;
inline constexpr u32 LWLDI_FLAG_FASTTRACK = 0x40;  ///< No block; leaves use `fasttrack_nh_ref`.
inline constexpr u32 LWLDI_FLAG_RELEASED = LDI_BLOCK_RELEASED;
inline constexpr u32 LWLDI_FLAG_LEAF_UPDATE = 0x100;
inline constexpr u32 LWLDI_FLAG_DEFERRED = 0x1000;    ///< Create reserved nothing.
inline constexpr u32 LWLDI_FLAG_NO_FORWARD = 0x8000;  ///< Leaves over this LDI do not forward.
inline constexpr u32 LWLDI_FLAG_PBTS = 0x10000;
inline constexpr u32 LWLDI_FLAG_MPLS_FASTTRACK = 0x80000;
inline constexpr u32 LWLDI_FLAG_FASTNRLDI_WANTED = 0x100000;
inline constexpr u32 LWLDI_FLAG_FAST_PBTS = 0x800000;

// Bits that a modify sets and the cleanup clears, once the users have moved.
inline constexpr u32 LWLDI_FLAG_TAIL_INVALIDATE = 0x200;
inline constexpr u32 LWLDI_FLAG_PREV_BLOCK_FREE = 0x400;
inline constexpr u32 LWLDI_FLAG_PREV_BLOCK_FREE_PBTS = 0x20000;  ///< The main block, under PBTS.
inline constexpr u32 LWLDI_FLAG_PREV_PBTS_FREE = 0x40000;
inline constexpr u32 LWLDI_FLAG_PREV_FASTNRLDI_FREE = 0x200000;
inline constexpr u32 LWLDI_FLAG_BKWK_TO_RLDI = 0x400000;
inline constexpr u32 LWLDI_FLAG_PREV_FAST_PBTS_FREE = 0x1000000;

/// The engine context. A non-zero block index owns its block; a `prev_` index names something to
/// free only while its cleanup flag is set.
struct lwldi_pd_ctx {
  u8 proto;  ///< A fib_hal_proto.
  u8 npaths;
  u8 nbuckets;
  u8 created_nbuckets;  ///< What the create reserved for; it counts while `nbuckets` is 0.
  u8 prev_nbuckets;
  /// A path leaves over a BVI that cannot carry MPLS, so label leaves do that label's counting.
  u8 need_mpls_leaf_vpn_special;
  u8 reserved_6[2];
  u32 flags;
  u32 ldi_tbl_idx;
  u32 prev_ldi_tbl_idx;  ///< The old main block, or the first entry of the tail to delete.
  u32 pbts_ldi_tbl_idx;
  u32 prev_pbts_ldi_tbl_idx;
  u32 ecd_ref_cft;
  fib_hal_obj* hal_obj;  ///< The update that is running or waiting for its cleanup.
  nh_pd_ctx* fasttrack_nh_ref;
  te_eng_pdctx* fasttrack_te_ref;  ///< MPLS fasttrack over a TE tunnel.
  label_pd_ctx* mpls_special_val;  ///< The label of an MPLS fasttrack, or of the path over a BVI.
  u32 fastnrldi;
  u32 prev_fastnrldi;
  u32 fastpbts;
  u32 prev_fast_pbts;
  u8 class_bitmap[LDI_MAX_BUCKETS];  ///< Per bucket: bit c is set when class c uses it.
};
ASSERT_SIZE(lwldi_pd_ctx, 144);
ASSERT_OFFSET(lwldi_pd_ctx, npaths, 1);
ASSERT_OFFSET(lwldi_pd_ctx, nbuckets, 2);
ASSERT_OFFSET(lwldi_pd_ctx, prev_nbuckets, 4);
ASSERT_OFFSET(lwldi_pd_ctx, need_mpls_leaf_vpn_special, 5);
ASSERT_OFFSET(lwldi_pd_ctx, flags, 8);
ASSERT_OFFSET(lwldi_pd_ctx, ldi_tbl_idx, 12);
ASSERT_OFFSET(lwldi_pd_ctx, prev_ldi_tbl_idx, 16);
ASSERT_OFFSET(lwldi_pd_ctx, pbts_ldi_tbl_idx, 20);
ASSERT_OFFSET(lwldi_pd_ctx, prev_pbts_ldi_tbl_idx, 24);
ASSERT_OFFSET(lwldi_pd_ctx, ecd_ref_cft, 28);
ASSERT_OFFSET(lwldi_pd_ctx, hal_obj, 32);
ASSERT_OFFSET(lwldi_pd_ctx, fasttrack_nh_ref, 40);
ASSERT_OFFSET(lwldi_pd_ctx, fasttrack_te_ref, 48);
ASSERT_OFFSET(lwldi_pd_ctx, mpls_special_val, 56);
ASSERT_OFFSET(lwldi_pd_ctx, fastnrldi, 64);
ASSERT_OFFSET(lwldi_pd_ctx, prev_fastnrldi, 68);
ASSERT_OFFSET(lwldi_pd_ctx, fastpbts, 72);
ASSERT_OFFSET(lwldi_pd_ctx, prev_fast_pbts, 76);
ASSERT_OFFSET(lwldi_pd_ctx, class_bitmap, 80);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_nrlwldi_spec;

KORD_EXPORT u32 fib_hal_engine_nrlwldi_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_nrlwldi_fltr(trace_fltr_rec* table);

/// 1 when the LDI wants a FastNRLDI block and has none. `ctx` may be null.
KORD_EXPORT u32 fib_hal_engine_fastnrldi_needed(const lwldi_pd_ctx* ctx);
/// 1 when the recursive LDIs over this LDI must be walked. `ctx` may be null.
KORD_EXPORT u32 fib_hal_engine_fastnrldi_bkwk_to_rldi_needed(const lwldi_pd_ctx* ctx);

/// The LDI's half of the IP fasttrack test; the next hop has its own. `li` and `sr6info` may be
/// null.
KORD_EXPORT u8 vyn_lwldi_qualifies_for_fasttrack(u8 nbuckets, const hal_lwldi* lwldi,
                                                 const hal_li* li, const hal_sr6info* sr6info);

/// Prints the SR-TE label stacks of one path.
KORD_EXPORT u32 fib_hal_get_sr_te_li_hw_data(fib_hal_obj* obj, const hal_lwldi* lwldi,
                                             u16 path_index, const hal_li* li,
                                             fib_hal_shbuf* shbuf);
