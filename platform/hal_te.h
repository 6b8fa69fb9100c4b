// The HAL's attribute buffers of a traffic-engineering tunnel: the TE next hop, which the generic
// next hop also embeds, and its IPv6 side.
#pragma once

#include "hal_object.h"

struct te_eng_pdctx;
struct v6te_eng_ctx;

enum hal_te_subtype : u32 {
  FIB_HAL_TE_SUBTYPE_TE = 0,
  FIB_HAL_TE_SUBTYPE_TP = 1,  ///< MPLS-TP.
  FIB_HAL_TE_SUBTYPE_SR = 3,  ///< Segment Routing TE.
};

/// FIB_HAL_OBJECT_TE_NH. The words from `is_protected` to `merge_point_label_valid` are booleans.
struct hal_te_nh {
  hal_base<te_eng_pdctx> base;
  u32 reserved_40;
  u32 is_protected;  ///< By fast reroute; for MPLS-TP, by a backup path of its own.
  u32 tunnel_over_tunnel;
  u32 is_backup_tunnel;  ///< SR-TE: the related next hop is a backup path.
  u32 incomplete;        ///< Not resolved yet, so only a placeholder entry is written.
  u32 outlabel_valid;
  u32 merge_point_label_valid;
  u8 reserved_68[12];
  u32 local_label;
  u32 outlabel;
  u32 merge_point_label;
  u32 tunnel_ifh;
  u32 proto;         ///< The fib_hal_pcode of the statistics; the slow path goes by `base.proto`.
  u32 subtype;       ///< A hal_te_subtype.
  u32 bkup_ll;       ///< MPLS-TP: the local label of the backup path.
  u32 nhid;          ///< Of the tunnel's slow-path entry.
  u32 l2nh_tx_nhid;  ///< Of the L2 next hop under the tunnel; 0 for none.
  u32 is_l2nh_rsvp;
  u32 keep_path;  ///< Non-zero: an LDI that skips paths still gives this one a bucket.
  u8 reserved_124[276];
  u32 sr_num_path;
  u8 reserved_404[52];
  te_eng_pdctx* bkup_pd_space;  ///< The backup tunnel's context, or null.
};
ASSERT_SIZE(hal_te_nh, 464);
ASSERT_OFFSET(hal_te_nh, is_protected, 44);
ASSERT_OFFSET(hal_te_nh, tunnel_over_tunnel, 48);
ASSERT_OFFSET(hal_te_nh, is_backup_tunnel, 52);
ASSERT_OFFSET(hal_te_nh, incomplete, 56);
ASSERT_OFFSET(hal_te_nh, outlabel_valid, 60);
ASSERT_OFFSET(hal_te_nh, merge_point_label_valid, 64);
ASSERT_OFFSET(hal_te_nh, local_label, 80);
ASSERT_OFFSET(hal_te_nh, outlabel, 84);
ASSERT_OFFSET(hal_te_nh, merge_point_label, 88);
ASSERT_OFFSET(hal_te_nh, tunnel_ifh, 92);
ASSERT_OFFSET(hal_te_nh, proto, 96);
ASSERT_OFFSET(hal_te_nh, subtype, 100);
ASSERT_OFFSET(hal_te_nh, bkup_ll, 104);
ASSERT_OFFSET(hal_te_nh, nhid, 108);
ASSERT_OFFSET(hal_te_nh, l2nh_tx_nhid, 112);
ASSERT_OFFSET(hal_te_nh, is_l2nh_rsvp, 116);
ASSERT_OFFSET(hal_te_nh, keep_path, 120);
ASSERT_OFFSET(hal_te_nh, sr_num_path, 400);
ASSERT_OFFSET(hal_te_nh, bkup_pd_space, 456);

/// The HAL's own context of an IPv6 TE next hop.
struct hal_v6te_pdctx {
  u32 flags;
};

/// With both of these bits in `flags`, a change of the tracked ECD LDI index calls for a walk.
inline constexpr u32 FIB_HAL_V6TE_FOLLOWS_TRACKER = 0x3;

/// FIB_HAL_OBJECT_V6TE_NH.
struct hal_v6te_nh {
  hal_base<v6te_eng_ctx, hal_v6te_pdctx> base;
  u32 reserved_40;
  i32 incomplete;
  u32 tunnel_ifh;
  u32 reserved_52;
};
ASSERT_OFFSET(hal_v6te_nh, incomplete, 44);
ASSERT_OFFSET(hal_v6te_nh, tunnel_ifh, 48);
