// The NP tables that take the common request records, each with the calls and constants that the
// shared helpers need. A call that the resource manager lacks for a table is null. A table's image
// size is that of the record which the engine writes to it.
#pragma once

#include "fib_hal_kord_hw_adj.h"
#include "fib_hal_kord_hw_ldi.h"
#include "fib_hal_kord_hw_leaf.h"
#include "fib_hal_kord_hw_mpls_leaf.h"
#include "fib_hal_kord_iptunl.h"
#include "fib_hal_kord_label.h"
#include "fib_hal_kord_srv6.h"
#include "fib_hal_kord_te.h"
#include "fib_hal_kord_urpf.h"
#include "hal_object.h"
#include "oor.h"
#include "prm.h"

/// The class of a table whose reservations the out-of-resource accounting is not told about.
inline constexpr u32 OOR_NOT_VERIFIED = ~0u;

// One record per NP table lets the shared helpers work on any of them through the same members.
// The tables below set members by name, and C++ requires such initialisers to follow declaration
// order, so moving a member here means reordering every table that sets it.
struct np_table {
  // Bytes of a written entry, which can differ from `display_size`: a `te_nh` entry is 68 bytes,
  // yet its display requests ask for 32.
  u32 image_size = 0;
  // The three writes have one function type, so the compiler does not notice an add placed in the
  // slot of a delete.
  prm_write_fn* add = nullptr;
  prm_write_fn* mod = nullptr;
  prm_write_fn* del = nullptr;

  // Null where the resource manager hands out no index for the table. `srv6_local_sid`, for
  // example, is keyed by an opcode that the caller already has.
  prm_reserve_fn* reserve = nullptr;
  // Two tables may name the same pool, as `tx_adj_table` and `gre_encap_table` do.
  oor_pool_fn* pool = nullptr;
  // Having a `reserve` does not imply a class: `srv6_array_table` and `srv6_info_table` reserve
  // entries but keep the default.
  u32 oor_class = OOR_NOT_VERIFIED;
  u32 oor_pcode = FIB_HAL_PCODE_IPV4;
  bool verify_empty_pool = true;  ///< The accounting also hears of a refusal by the pool.

  // `display_entry` calls this without a null test, so only a table that sets it may be passed
  // there.
  prm_display_fn* display = nullptr;
  u32 display_size = 0;  ///< The `result_size` of a display request.
  u32 display_id = 0;    ///< The table's number for the logical-pointer display hook.
};

// There is no display call, so this table cannot be handed to `display_entry`.
inline constexpr np_table rpf_strict_table{
    .image_size = sizeof(urpf_intf_list_entry),
    .add = vyn_prm_srh_rpf_strict_add,
    .mod = vyn_prm_srh_rpf_strict_mod,
    .del = vyn_prm_srh_rpf_strict_del,
    .reserve = vyn_prm_srh_rpf_strict_reserve,
    .oor_class = KORD_OOR_RPF_STRICT,
};

// `gre_encap_table` names the same pool and out-of-resource class, so a change to either here has
// to be weighed for GRE entries too.
inline constexpr np_table tx_adj_table{
    .image_size = sizeof(hw_tx_adj),
    .add = vyn_prm_srh_tx_adj_add,
    .mod = vyn_prm_srh_tx_adj_mod,
    .del = vyn_prm_srh_tx_adj_del,
    .reserve = vyn_prm_srh_tx_adj_reserve,
    .pool = fib_hal_kord_tx_adj_pre_reserve_get,
    .oor_class = KORD_OOR_TX_ADJ,
    .display = vyn_prm_srh_tx_adj_get_hw_disp,
    .display_size = 32,
    .display_id = 41,
};

// It reserves without a pool, unlike the tx side.
inline constexpr np_table rx_adj_table{
    .image_size = sizeof(hw_rx_adj),
    .add = vyn_prm_srh_rx_adj_add,
    .mod = vyn_prm_srh_rx_adj_mod,
    .del = vyn_prm_srh_rx_adj_del,
    .reserve = vyn_prm_srh_rx_adj_reserve,
    .oor_class = KORD_OOR_RX_ADJ,
    .display = vyn_prm_srh_rx_adj_get_hw_disp,
    .display_size = 16,
    .display_id = 40,
};

// With no `reserve`, the index of an entry has to come from the caller.
inline constexpr np_table nhindex_table{
    .image_size = sizeof(hw_nhindex),
    .add = vyn_prm_srh_nhindex_add,
    .mod = vyn_prm_srh_nhindex_mod,
    .del = vyn_prm_srh_nhindex_del,
    .display = vyn_prm_srh_nhindex_get_hw_disp,
    .display_size = 32,
    .display_id = 38,
};

// IPv6 companion entries and fast-reroute entries are `te_nh` entries as well, so this record
// serves more than plain tunnels.
inline constexpr np_table te_nh_table{
    .image_size = sizeof(hw_te_nh),
    .add = vyn_prm_srh_te_nh_add,
    .mod = vyn_prm_srh_te_nh_mod,
    .del = vyn_prm_srh_te_nh_del,
    .reserve = vyn_prm_srh_te_nh_reserve,
    .oor_class = KORD_OOR_TE_NH,
    .display = vyn_prm_srh_te_nh_get_hw_disp,
    .display_size = 32,
    .display_id = 44,
};

// Without a `mod`, an entry cannot be rewritten in place through this record. It is the one table
// here accounted under the MPLS protocol code instead of the IPv4 default. `display_size` stays 0,
// so `display_entry` sends a `result_size` of 0.
inline constexpr np_table sr_te_lspa_table{
    .image_size = sizeof(sr_te_lspa_entry),
    .add = vyn_prm_srh_sr_te_lspa_add,
    .del = vyn_prm_srh_sr_te_lspa_del,
    .reserve = vyn_prm_srh_sr_te_lspa_reserve,
    .pool = fib_hal_kord_sr_te_lspa_pre_reserve_get,
    .oor_class = KORD_OOR_SR_TE_LSPA,
    .oor_pcode = FIB_HAL_PCODE_MPLS,
    .display = vyn_prm_srh_sr_te_lspa_get_hw_disp,
    .display_id = 45,
};

// An entry is 65 bytes, a bitmap byte and four 16-byte SIDs, so an array of six SIDs takes two
// entries. There is no `mod` to change an entry in place.
inline constexpr np_table srv6_array_table{
    .image_size = sizeof(hw_srv6_array),
    .add = vyn_prm_srh_srv6_array_add,
    .del = vyn_prm_srh_srv6_array_del,
    .reserve = vyn_prm_srh_srv6_array_reserve,
    .pool = fib_hal_kord_srv6_array_pre_reserve_get,
    .display = vyn_prm_srh_srv6_array_get_hw_disp,
    .display_size = 32,
    .display_id = 145,
};

// The table has a single entry, so there is nothing to reserve. All three tables that use display
// id 145 look the same to the logical-pointer display hook, which gets only that number to tell
// tables apart.
inline constexpr np_table srv6_glb_encap_table{
    .image_size = sizeof(hw_srv6_glb_encap),
    .add = vyn_prm_srh_srv6_glb_encap_add,
    .del = vyn_prm_srh_srv6_glb_encap_del,
    .display = vyn_prm_srh_srv6_glb_encap_get_hw_disp,
    .display_size = 32,
    .display_id = 145,
};

// Unlike the other two tables with display id 145, this one has a `mod`, so a path's entry can
// change while its index stays the same.
inline constexpr np_table srv6_info_table{
    .image_size = sizeof(hw_srv6_info),
    .add = vyn_prm_srh_srv6_info_add,
    .mod = vyn_prm_srh_srv6_info_mod,
    .del = vyn_prm_srh_srv6_info_del,
    .reserve = vyn_prm_srh_srv6_info_reserve,
    .display = vyn_prm_srh_srv6_info_get_hw_disp,
    .display_id = 145,
};

// The key comes from the low 16 bits of the function opcode, hence no `reserve`. The result is
// just a 4-byte `ip_leaf` index, so the leaf must keep that index for as long as the mapping
// exists.
inline constexpr np_table srv6_local_sid_table{
    .image_size = sizeof(u32),  ///< The leaf's pointer.
    .add = vyn_prm_srh_srv6_local_sid_add,
    .mod = vyn_prm_srh_srv6_local_sid_mod,
    .del = vyn_prm_srh_srv6_local_sid_del,
    .display = vyn_prm_srh_srv6_local_sid_get_hw_disp,
};

// Its display requests ask for 32 bytes, against 16 for `r_ldi_table`; the two sizes are not
// interchangeable.
inline constexpr np_table nr_ldi_table{
    .image_size = sizeof(hw_nr_ldi),
    .add = vyn_prm_srh_nr_ldi_add,
    .mod = vyn_prm_srh_nr_ldi_mod,
    .del = vyn_prm_srh_nr_ldi_del,
    .reserve = vyn_prm_srh_nr_ldi_reserve,
    .pool = fib_hal_kord_nr_ldi_pre_reserve_get,
    .oor_class = KORD_OOR_NR_LDI,
    .display = vyn_prm_srh_nr_ldi_get_hw_disp,
    .display_size = 32,
    .display_id = 43,
};

inline constexpr np_table r_ldi_table{
    .image_size = sizeof(hw_r_ldi),
    .add = vyn_prm_srh_r_ldi_add,
    .mod = vyn_prm_srh_r_ldi_mod,
    .del = vyn_prm_srh_r_ldi_del,
    .reserve = vyn_prm_srh_r_ldi_reserve,
    .pool = fib_hal_kord_r_ldi_pre_reserve_get,
    .oor_class = KORD_OOR_R_LDI,
    .display = vyn_prm_srh_r_ldi_get_hw_disp,
    .display_size = 16,
    .display_id = 42,
};

// `display_id` stays 0, so an `lptr_text` built from this table would pass table number 0 to the
// display hook.
inline constexpr np_table ip_leaf_table{
    .image_size = sizeof(hw_leaf_result),
    .add = vyn_prm_srh_ip_leaf_add,
    .mod = vyn_prm_srh_ip_leaf_mod,
    .del = vyn_prm_srh_ip_leaf_del,
    .reserve = vyn_prm_srh_ip_leaf_reserve,
    .pool = fib_hal_kord_ip_leaf_pre_reserve_get,
    .oor_class = KORD_OOR_IP_LEAF,
    .display = vyn_prm_srh_ip_leaf_get_hw_disp,
    .display_size = 32,
};

// There is no `reserve` or pool, so none of the out-of-resource members are set.
inline constexpr np_table label_ufib_table{
    .image_size = sizeof(mpls_leaf_hw),
    .add = vyn_prm_srh_label_ufib_add,
    .mod = vyn_prm_srh_label_ufib_mod,
    .del = vyn_prm_srh_label_ufib_del,
    .display = vyn_prm_srh_label_ufib_get_hw_disp,
    .display_size = 91,
};

/// Its deletes name no result, so it has no `image_size`.
inline constexpr np_table p2mp_mpls_lpbck_table{
    .add = vyn_prm_srh_p2mp_mpls_lpbck_add,
    .del = vyn_prm_srh_p2mp_mpls_lpbck_del,
    .display = vyn_prm_srh_p2mp_mpls_lpbck_get_hw_disp,
    .display_size = 32,
};

// The image size is a named constant here, not the `sizeof` of a record, so it has to be kept in
// step with the entry's layout by hand.
inline constexpr np_table l2vpn_ldi_table{
    .image_size = L2VPN_LDI_ENTRY_SIZE,
    .add = vyn_prm_srh_l2vpn_ldi_add,
    .mod = vyn_prm_srh_l2vpn_ldi_mod,
    .del = vyn_prm_srh_l2vpn_ldi_del,
    .reserve = vyn_prm_srh_l2vpn_ldi_reserve,
    .oor_class = KORD_OOR_L2VPN_LDI,
    .display = vyn_prm_srh_l2vpn_ldi_get_hw_disp,
};

// Entries come from a buddy reserve but use the pool and class of `tx_adj_table`, so both kinds
// are accounted together. There is no `del`, so a helper cannot remove an entry through this
// record.
inline constexpr np_table gre_encap_table{
    .image_size = sizeof(hw_gre_encap),
    .add = vyn_prm_srh_gre_encap_add,
    .mod = vyn_prm_srh_gre_encap_mod,
    .reserve = vyn_prm_srh_gre_encap_buddy_reserve,
    .pool = fib_hal_kord_tx_adj_pre_reserve_get,
    .oor_class = KORD_OOR_TX_ADJ,
};

// It has neither `reserve` nor `display`: callers bring the key, and `display_entry` must not be
// used.
inline constexpr np_table gre_ifh2index_table{
    .image_size = sizeof(hw_gre_ifh2index),
    .add = vyn_prm_srh_gre_ifh2index_add,
    .mod = vyn_prm_srh_gre_ifh2index_mod,
    .del = vyn_prm_srh_gre_ifh2index_del,
};

// `image_size` stays 0, so no result length may be taken from this record.
inline constexpr np_table lisp_inst_hash_table{
    .add = vyn_prm_srh_lisp_inst_hash_add,
    .mod = vyn_prm_srh_lisp_inst_hash_mod,
    .del = vyn_prm_srh_lisp_inst_hash_del,
};
