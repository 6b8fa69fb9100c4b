// The resource manager, which owns the NP tables: its requests and one call per table and
// operation. Every call answers 0 or a status; the `count` of a request is always 1.
#pragma once

#include "plat_types.h"

/// The `np_id` of an entry that is common to all NPs.
inline constexpr u32 PRM_ALL_NPS = 10;

inline constexpr u32 PRM_NO_SUFFICIENT_BLOCK = 0x4B2FF000;
inline constexpr u32 PRM_INVALID_DATA = 0x4B2FBC00;

// Bits of prm_attr::flags.
inline constexpr u32 PRM_FLAG_SPECIAL = 0x01;        ///< An adjacency without a neighbour.
inline constexpr u32 PRM_FLAG_RESERVED = 0x02;       ///< The key is a reserved index.
inline constexpr u32 PRM_FLAG_LAST_OF_BATCH = 0x04;  ///< The last copy of an output list.
inline constexpr u32 PRM_FLAG_RELEASE = 0x08;        ///< A delete that gives the index back.

/// One add, modify or delete.
struct prm_attr {
  u32 np_id;
  u32 flags;
  u32 reserved_8;
  u32 key_size;
  u32 bucket;  ///< The entry's position in its block, for the tables that want it.
  u8 key[100];
  u32 result_size;
  u8 result[512];
};
ASSERT_SIZE(prm_attr, 636);
ASSERT_OFFSET(prm_attr, key_size, 12);
ASSERT_OFFSET(prm_attr, key, 20);
ASSERT_OFFSET(prm_attr, result_size, 120);
ASSERT_OFFSET(prm_attr, result, 124);

/// A reservation and, from `base_lptr` on, its reply.
struct prm_rsv_attr {
  u32 np_id;
  u32 num_request;
  u32 base_lptr;
  u32 num_rsvd;
  u32 num_logical_rsvd;
  u32 hw_index;  ///< What the out-of-resource accounting is told.
  u32 table_max;
  u32 reserved_28;
};
ASSERT_SIZE(prm_rsv_attr, 32);
ASSERT_OFFSET(prm_rsv_attr, base_lptr, 8);
ASSERT_OFFSET(prm_rsv_attr, num_rsvd, 12);
ASSERT_OFFSET(prm_rsv_attr, hw_index, 20);

/// Asks for an entry rendered as text.
struct prm_disp_attr {
  u32 np_id;
  u32 reserved_4;
  u32 key_size;
  u32 bucket;
  u8 key[100];
  u32 result_size;
  char disp_text[6144];
};
ASSERT_SIZE(prm_disp_attr, 6264);
ASSERT_OFFSET(prm_disp_attr, key_size, 8);
ASSERT_OFFSET(prm_disp_attr, key, 16);
ASSERT_OFFSET(prm_disp_attr, result_size, 116);
ASSERT_OFFSET(prm_disp_attr, disp_text, 120);

/// Reads an entry back.
struct prm_get_attr {
  u32 np_id;
  u32 key_size;
  u8 key[104];
  u32 result_size;
  u8 result[512];  ///< Reply: the whole image, whatever `result_size` asks for.
};
ASSERT_SIZE(prm_get_attr, 628);
ASSERT_OFFSET(prm_get_attr, key, 8);
ASSERT_OFFSET(prm_get_attr, result_size, 112);
ASSERT_OFFSET(prm_get_attr, result, 116);

// A release gives back an index without touching the NPs. Its record comes in two forms.

/// The release of the tables that hand out single entries.
struct prm_entry_release_attr {
  u32 np_id;
  u32 count;  ///< 1; `rx_adj` leaves it 0.
  u32 base_lptr;
  u32 reserved_12;
  u32 hw_index;  ///< Reply: what the out-of-resource accounting is told.
  u32 reserved_20;
};
ASSERT_SIZE(prm_entry_release_attr, 24);
ASSERT_OFFSET(prm_entry_release_attr, base_lptr, 8);
ASSERT_OFFSET(prm_entry_release_attr, hw_index, 16);

/// The release of the tables that hand out buddy blocks.
struct prm_block_release_attr {
  u32 np_id;
  u32 base_lptr;
  u32 count;  ///< 1 for `ip_leaf`; the others leave it 0.
  u32 reserved_12[3];
  u32 flags;  ///< PRM_BLOCK_FLAG_BUDDY.
};
ASSERT_SIZE(prm_block_release_attr, 28);
ASSERT_OFFSET(prm_block_release_attr, base_lptr, 4);
ASSERT_OFFSET(prm_block_release_attr, count, 8);
ASSERT_OFFSET(prm_block_release_attr, flags, 24);

/// Set in every release and resize of a block.
inline constexpr u32 PRM_BLOCK_FLAG_BUDDY = 0x01;

using prm_rpf_strict_release_attr = prm_entry_release_attr;
using prm_rx_adj_release_attr = prm_entry_release_attr;
using prm_te_nh_release_attr = prm_entry_release_attr;
using prm_tx_adj_release_attr = prm_block_release_attr;
using prm_nr_ldi_release_attr = prm_block_release_attr;
using prm_ip_leaf_release_attr = prm_block_release_attr;

/// Keeps the lower half of a block and gives the upper half back; from `num_released` to
/// `tbl_max_entr`, the reply.
struct lwldi_resize_req {
  u32 np_id;
  u32 base_lptr;
  u32 num_released;
  u32 lognum_rsvd;
  u32 tbl_num_rsvd;
  u32 tbl_max_entr;
  u32 flags;  ///< PRM_BLOCK_FLAG_BUDDY.
};
ASSERT_SIZE(lwldi_resize_req, 28);
ASSERT_OFFSET(lwldi_resize_req, base_lptr, 4);
ASSERT_OFFSET(lwldi_resize_req, num_released, 8);
ASSERT_OFFSET(lwldi_resize_req, flags, 24);

/// One add, modify or delete of `label_rpf`, which does not take a prm_attr.
struct label_rpf_prm_entry {
  u32 np_id;
  u32 key_size;
  u32 reserved_8;
  u8 key[100];
  u32 result_size;
  u32 reserved_116;
  u8 result[256];
};
ASSERT_SIZE(label_rpf_prm_entry, 376);
ASSERT_OFFSET(label_rpf_prm_entry, key, 12);
ASSERT_OFFSET(label_rpf_prm_entry, result_size, 112);
ASSERT_OFFSET(label_rpf_prm_entry, result, 120);

using prm_reserve_fn = u32(u64 hdl, prm_rsv_attr* request);
using prm_write_fn = u32(u64 hdl, prm_attr* request, u32 count);
using prm_display_fn = u32(u64 hdl, prm_disp_attr* request, u32 count);
using prm_get_fn = u32(u64 hdl, prm_get_attr* request, u32 count);
using prm_label_rpf_fn = u32(u64 hdl, label_rpf_prm_entry* request, u32 count);

extern "C" {

/// The logical pointer of entry `offset` of the block at `base`.
u32 vyn_prm_lptr_incr(u32 base, u32 offset);

prm_reserve_fn vyn_prm_srh_rpf_strict_reserve;
prm_write_fn vyn_prm_srh_rpf_strict_add;
prm_write_fn vyn_prm_srh_rpf_strict_mod;
prm_write_fn vyn_prm_srh_rpf_strict_del;
u32 vyn_prm_srh_rpf_strict_release(u64 hdl, prm_rpf_strict_release_attr* request);

prm_reserve_fn vyn_prm_srh_tx_adj_reserve;
prm_write_fn vyn_prm_srh_tx_adj_add;
prm_write_fn vyn_prm_srh_tx_adj_mod;
prm_write_fn vyn_prm_srh_tx_adj_del;
u32 vyn_prm_srh_tx_adj_release(u64 hdl, prm_tx_adj_release_attr* request);
prm_display_fn vyn_prm_srh_tx_adj_get_hw_disp;

prm_reserve_fn vyn_prm_srh_rx_adj_reserve;
prm_write_fn vyn_prm_srh_rx_adj_add;
prm_write_fn vyn_prm_srh_rx_adj_mod;
prm_write_fn vyn_prm_srh_rx_adj_del;
u32 vyn_prm_srh_rx_adj_release(u64 hdl, prm_rx_adj_release_attr* request);
prm_display_fn vyn_prm_srh_rx_adj_get_hw_disp;

prm_write_fn vyn_prm_srh_nhindex_add;
prm_write_fn vyn_prm_srh_nhindex_mod;
prm_write_fn vyn_prm_srh_nhindex_del;
prm_display_fn vyn_prm_srh_nhindex_get_hw_disp;

prm_reserve_fn vyn_prm_srh_te_nh_reserve;
prm_write_fn vyn_prm_srh_te_nh_add;
prm_write_fn vyn_prm_srh_te_nh_mod;
prm_write_fn vyn_prm_srh_te_nh_del;
u32 vyn_prm_srh_te_nh_release(u64 hdl, prm_te_nh_release_attr* request);
prm_get_fn vyn_prm_srh_te_nh_get;
prm_display_fn vyn_prm_srh_te_nh_get_hw_disp;

prm_reserve_fn vyn_prm_srh_sr_te_lspa_reserve;
prm_write_fn vyn_prm_srh_sr_te_lspa_add;
prm_write_fn vyn_prm_srh_sr_te_lspa_del;
prm_display_fn vyn_prm_srh_sr_te_lspa_get_hw_disp;

prm_reserve_fn vyn_prm_srh_srv6_array_reserve;
prm_write_fn vyn_prm_srh_srv6_array_add;
prm_write_fn vyn_prm_srh_srv6_array_del;
prm_display_fn vyn_prm_srh_srv6_array_get_hw_disp;

prm_write_fn vyn_prm_srh_srv6_glb_encap_add;
prm_write_fn vyn_prm_srh_srv6_glb_encap_del;
prm_display_fn vyn_prm_srh_srv6_glb_encap_get_hw_disp;

prm_reserve_fn vyn_prm_srh_srv6_info_reserve;
prm_write_fn vyn_prm_srh_srv6_info_add;
prm_write_fn vyn_prm_srh_srv6_info_mod;
prm_write_fn vyn_prm_srh_srv6_info_del;
prm_display_fn vyn_prm_srh_srv6_info_get_hw_disp;

prm_write_fn vyn_prm_srh_srv6_local_sid_add;
prm_write_fn vyn_prm_srh_srv6_local_sid_mod;
prm_write_fn vyn_prm_srh_srv6_local_sid_del;
prm_display_fn vyn_prm_srh_srv6_local_sid_get_hw_disp;

prm_reserve_fn vyn_prm_srh_nr_ldi_reserve;
prm_write_fn vyn_prm_srh_nr_ldi_add;
prm_write_fn vyn_prm_srh_nr_ldi_mod;
prm_write_fn vyn_prm_srh_nr_ldi_del;
u32 vyn_prm_srh_nr_ldi_release(u64 hdl, prm_nr_ldi_release_attr* request);
u32 vyn_prm_srh_nr_ldi_buddy_resize_to_half(u64 hdl, lwldi_resize_req* request);
prm_get_fn vyn_prm_srh_nr_ldi_get;
prm_display_fn vyn_prm_srh_nr_ldi_get_hw_disp;

prm_reserve_fn vyn_prm_srh_r_ldi_reserve;
prm_write_fn vyn_prm_srh_r_ldi_add;
prm_write_fn vyn_prm_srh_r_ldi_mod;
prm_write_fn vyn_prm_srh_r_ldi_del;
prm_display_fn vyn_prm_srh_r_ldi_get_hw_disp;

prm_reserve_fn vyn_prm_srh_ip_leaf_reserve;
prm_write_fn vyn_prm_srh_ip_leaf_add;
prm_write_fn vyn_prm_srh_ip_leaf_mod;
prm_write_fn vyn_prm_srh_ip_leaf_del;
u32 vyn_prm_srh_ip_leaf_release(u64 hdl, prm_ip_leaf_release_attr* request);
prm_display_fn vyn_prm_srh_ip_leaf_get_hw_disp;

prm_write_fn vyn_prm_srh_label_ufib_add;
prm_write_fn vyn_prm_srh_label_ufib_mod;
prm_write_fn vyn_prm_srh_label_ufib_del;
prm_display_fn vyn_prm_srh_label_ufib_get_hw_disp;

prm_label_rpf_fn vyn_prm_srh_label_rpf_add;
prm_label_rpf_fn vyn_prm_srh_label_rpf_mod;
prm_label_rpf_fn vyn_prm_srh_label_rpf_del;

prm_write_fn vyn_prm_srh_p2mp_mpls_lpbck_add;
prm_write_fn vyn_prm_srh_p2mp_mpls_lpbck_del;
prm_display_fn vyn_prm_srh_p2mp_mpls_lpbck_get_hw_disp;

prm_reserve_fn vyn_prm_srh_l2vpn_ldi_reserve;
prm_write_fn vyn_prm_srh_l2vpn_ldi_add;
prm_write_fn vyn_prm_srh_l2vpn_ldi_mod;
prm_write_fn vyn_prm_srh_l2vpn_ldi_del;
prm_display_fn vyn_prm_srh_l2vpn_ldi_get_hw_disp;

prm_reserve_fn vyn_prm_srh_gre_encap_buddy_reserve;
prm_write_fn vyn_prm_srh_gre_encap_add;
prm_write_fn vyn_prm_srh_gre_encap_mod;

prm_write_fn vyn_prm_srh_gre_ifh2index_add;
prm_write_fn vyn_prm_srh_gre_ifh2index_mod;
prm_write_fn vyn_prm_srh_gre_ifh2index_del;

prm_write_fn vyn_prm_srh_lisp_inst_hash_add;
prm_write_fn vyn_prm_srh_lisp_inst_hash_mod;
prm_write_fn vyn_prm_srh_lisp_inst_hash_del;
}
