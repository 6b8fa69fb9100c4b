// The HAL's records of a light-weight LDI (object type 78, buffer kind 18): the non-recursive
// load-balancing object under a leaf. The LDI code builds its buckets from them; leaves, recursive
// LDIs, TE next hops, multicast legs and the L2VPN translation read a few fields.
#pragma once

#include "hal_object.h"

struct lwldi_pd_ctx;

/// The most buckets, and so the most paths, that one LDI can have.
inline constexpr u32 LDI_MAX_BUCKETS = 64;
/// Forwarding classes of policy-based tunnel selection; also the size of a PBTS block.
inline constexpr u32 PBTS_NUM_CLASSES = 8;

/// What a light-weight LDI knows of the LDI that it belongs to.
struct hal_ldi_header {
  u32 flags;  ///< HAL_LDI_HEADER_*.
  u8 npaths;
  u8 nbuckets;
  u8 reserved_6[14];
};
ASSERT_SIZE(hal_ldi_header, 20);
ASSERT_OFFSET(hal_ldi_header, npaths, 4);
ASSERT_OFFSET(hal_ldi_header, nbuckets, 5);

inline constexpr u32 HAL_LDI_HEADER_VALID = 0x1;
/// Written by the engine's modify: the inverse of `lw_flags.forwarding`.
inline constexpr u32 HAL_LDI_HEADER_NO_FORWARD = 0x2;

/// The HAL's own context of a light-weight LDI.
struct nrlwldi_hal_pd_ctx {
  u32 reserved_0;
  u32 flags;       ///< HAL_LWLDI_*.
  u16 attr_flags;  ///< See HAL_LWLDI_BUCKET_ATTR_MASK.
  u16 reserved_10;
};
ASSERT_OFFSET(nrlwldi_hal_pd_ctx, flags, 4);
ASSERT_OFFSET(nrlwldi_hal_pd_ctx, attr_flags, 8);

// Bits of `nrlwldi_hal_pd_ctx::flags`. Each NO_FASTNRLDI bit rules a FastNRLDI out for the
// protocols that it names.
inline constexpr u32 HAL_LWLDI_NO_FASTNRLDI_IP = 0x40;
inline constexpr u32 HAL_LWLDI_PBTS = 0x100;
inline constexpr u32 HAL_LWLDI_NO_FASTNRLDI_IPV4 = 0x200;
inline constexpr u32 HAL_LWLDI_FORCE_RLDI_WALK = 0x400;
/// A FastNRLDI is wanted even without dependents, and recursive LDIs need no walk for it.
inline constexpr u32 HAL_LWLDI_FASTNRLDI_NO_WALK = 0x800;
inline constexpr u32 HAL_LWLDI_NO_FASTNRLDI_ANY = 0x2000;
inline constexpr u32 HAL_LWLDI_NO_FASTNRLDI_IPV6 = 0x4000;

/// Either bit in `attr_flags` sets `lwldi_attr` in the buckets of an LDI over a subset of paths.
inline constexpr u16 HAL_LWLDI_BUCKET_ATTR_MASK = 0x108;

/// The buckets that serve one forwarding class. Used entries come first, in ascending class order.
struct hal_pbts_class_entry {
  u8 start : 7;
  u8 reserved_0 : 1;
  u8 count : 7;  ///< 0: the class has no range.
  u8 reserved_1 : 1;
  u8 fwd_class : 7;
  u8 reserved_2 : 1;
  u8 reserved_3[8];
};
ASSERT_SIZE(hal_pbts_class_entry, 11);
ASSERT_OFFSET(hal_pbts_class_entry, reserved_3, 3);

/// The adjacency record of one path.
struct hal_path_adj {
  u8 reserved_0[24];
  void* pd_adj;  ///< Opaque; only handed to fib_hal_engine_nhid_capable.
};
ASSERT_OFFSET(hal_path_adj, pd_adj, 24);

enum hal_lwldi_sub_type : u32 {
  HAL_LWLDI_SUB_TYPE_PLAIN = 0,
  HAL_LWLDI_SUB_TYPE_DEFERRED = 1,  ///< Takes no block for as long as it has this sub type.
  HAL_LWLDI_SUB_TYPE_FRR_PROTECTED = 6,
};

/// In an LDI of this `ldi_type`, an unprotected path without an out label carries no label at all.
inline constexpr u32 HAL_LDI_TYPE_LABEL_OPTIONAL = 1;
/// The values of `ldi_type` that may have a FastNRLDI.
inline constexpr u32 HAL_LDI_TYPES_WITH_FASTNRLDI[] = {1, 3, 4};

struct hal_lwldi_type_flags {
  u8 reserved_low : 2;
  u8 is_ip_ldi : 1;
  u8 no_fasttrack : 1;
  u8 table_lookup : 1;  ///< The LDI ends in a lookup in the related table.
  u8 reserved_high : 3;
};

struct hal_lwldi_flags {
  u8 ip_leaf_has_dependents : 1;
  u8 reserved_low : 2;
  u8 forwarding : 1;  ///< Clear: leaves over this LDI do not forward.
  /// The LDI covers a subset of the paths: a non-zero `lw_nbuckets` replaces the header's counts,
  /// and the paths outside the subset are skipped.
  u8 path_subset : 1;
  u8 reserved_high : 3;
};

/// The attribute buffer of a light-weight LDI.
struct hal_lwldi {
  hal_base<lwldi_pd_ctx, nrlwldi_hal_pd_ctx> base;
  u32 sub_type;  ///< A hal_lwldi_sub_type.
  u32 ldi_type;
  u8 reserved_48[2];
  u8 lw_nbuckets;
  u8 reserved_51;
  u32 ldi_attr_word;  ///< Copied into every bucket and into the leaf's result.
  hal_ldi_header* ldi_pd_ctx;
  hal_lwldi_type_flags lw_type_flags;
  hal_lwldi_flags lw_flags;
  u8 reserved_66[262];
  u32 nhid[LDI_MAX_BUCKETS];  ///< Per bucket; 0 for none.
  hal_path_adj* path_adj[LDI_MAX_BUCKETS];
  hal_pbts_class_entry* pbts_class_map;  ///< PBTS_NUM_CLASSES entries.
  u8 reserved_1104[288];
  u32 afi_proto;  ///< A fib_hal_pcode: the address family of the traffic.
  u32 reserved_1396;
};
ASSERT_OFFSET(hal_lwldi, sub_type, 40);
ASSERT_OFFSET(hal_lwldi, ldi_type, 44);
ASSERT_OFFSET(hal_lwldi, lw_nbuckets, 50);
ASSERT_OFFSET(hal_lwldi, ldi_attr_word, 52);
ASSERT_OFFSET(hal_lwldi, ldi_pd_ctx, 56);
ASSERT_OFFSET(hal_lwldi, lw_type_flags, 64);
ASSERT_OFFSET(hal_lwldi, lw_flags, 65);
ASSERT_OFFSET(hal_lwldi, nhid, 328);
ASSERT_OFFSET(hal_lwldi, path_adj, 584);
ASSERT_OFFSET(hal_lwldi, pbts_class_map, 1096);
ASSERT_OFFSET(hal_lwldi, afi_proto, 1392);

/// All that a FastNRLDI bucket needs to forward over a TE tunnel without the tunnel's own entry.
struct fastnrldi_path_info {
  u32 rx_adj;
  u32 tx_adj;
  u16 sfp_or_lagid;
  u16 reserved_10;
  u32 is_lag;
  u32 is_rhb;
  u32 is_drop;
  u32 is_rpdestined;
  u32 tunnel_over_tunnel;
  u32 nhid_capable;
  u8 sfp_count : 2;
  u8 reserved_36 : 6;
  u8 reserved_37[3];
  u32 outlabel_valid;
  u32 mpl_valid;  ///< `merge_point_label` is valid.
  u32 local_label;
  u32 outlabel;
  u32 merge_point_label;
  u32 l2nh_tx_nhid;
  u32 rx_adj_proto;  ///< The fib_hal_pcode of `l2nh_tx_nhid`.
  u32 pri_phy_ifh;
  u32 bkup_phy_ifh;
  u32 reserved_76;
  u32 is_l2nh_rsvp;
  u32 statsptr[FIB_HAL_MAX_NP];
};
ASSERT_SIZE(fastnrldi_path_info, 116);
ASSERT_OFFSET(fastnrldi_path_info, tx_adj, 4);
ASSERT_OFFSET(fastnrldi_path_info, sfp_or_lagid, 8);
ASSERT_OFFSET(fastnrldi_path_info, is_lag, 12);
ASSERT_OFFSET(fastnrldi_path_info, is_rhb, 16);
ASSERT_OFFSET(fastnrldi_path_info, is_drop, 20);
ASSERT_OFFSET(fastnrldi_path_info, is_rpdestined, 24);
ASSERT_OFFSET(fastnrldi_path_info, tunnel_over_tunnel, 28);
ASSERT_OFFSET(fastnrldi_path_info, nhid_capable, 32);
ASSERT_OFFSET(fastnrldi_path_info, outlabel_valid, 40);
ASSERT_OFFSET(fastnrldi_path_info, mpl_valid, 44);
ASSERT_OFFSET(fastnrldi_path_info, local_label, 48);
ASSERT_OFFSET(fastnrldi_path_info, outlabel, 52);
ASSERT_OFFSET(fastnrldi_path_info, merge_point_label, 56);
ASSERT_OFFSET(fastnrldi_path_info, l2nh_tx_nhid, 60);
ASSERT_OFFSET(fastnrldi_path_info, rx_adj_proto, 64);
ASSERT_OFFSET(fastnrldi_path_info, pri_phy_ifh, 68);
ASSERT_OFFSET(fastnrldi_path_info, bkup_phy_ifh, 72);
ASSERT_OFFSET(fastnrldi_path_info, is_l2nh_rsvp, 80);
ASSERT_OFFSET(fastnrldi_path_info, statsptr, 84);

/// The adjacency of an IPv6 TE path, as the HAL exchanges it with the engine's IPv6 TE getters.
struct hal_v6te_adj {
  u32 cid;      ///< Egress channel.
  u32 pending;  ///< Non-zero: not resolved yet.
  u32 te_adj;   ///< Index of the `te_nh` entry.
  fastnrldi_path_info fastnrldi;
  u16 v6te_flags;
  u16 reserved_130;
};
ASSERT_OFFSET(hal_v6te_adj, pending, 4);
ASSERT_OFFSET(hal_v6te_adj, te_adj, 8);
ASSERT_OFFSET(hal_v6te_adj, fastnrldi, 12);
ASSERT_OFFSET(hal_v6te_adj, v6te_flags, 128);

/// In `v6te_flags`: the adjacency was handed to an LDI.
inline constexpr u16 HAL_V6TE_ADJ_IN_USE = 0x1;
