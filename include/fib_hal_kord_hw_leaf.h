// What the NPs find at the end of an IP lookup. The leaf builds it for every prefix; the
// placeholder LDI and the L2VPN LDI build results of their own.
#pragma once

#include "plat_types.h"

/// One label that the NP pushes.
struct [[gnu::packed]] hw_leaf_label {
  u32 label;
  u8 valid;
};
ASSERT_SIZE(hw_leaf_label, 5);

/// Labels that fit in a leaf result or a label image; a longer stack also goes to an LSPA block.
inline constexpr u32 HW_LEAF_INLINE_LABELS = 4;

/// The `num_entry` of a leaf that points at a PBTS class block.
inline constexpr u16 HW_LEAF_PBTS_ENTRIES = 8;

/// A table instance, or the VRF id of a route key, that names no table.
inline constexpr u16 HW_LEAF_NO_TABLE = 0xFFFF;

struct hw_leaf_flags {
  u8 punt : 1;
  u8 discard : 1;
  u8 fwd : 1;  ///< An LDI index is valid.
  u8 hal_attr : 1;
  u8 recursive : 1;  ///< Selects `recursive_fwd_entry`.
  u8 single_rldi_path : 1;
  u8 attr_valid : 1;  ///< `route_attr_id` is not 0.
  u8 reserved_0_7 : 1;

  u8 reserved_1_0 : 3;
  u8 fast_switch : 1;  ///< Selects `fast_switch`.
  u8 reserved_1_4 : 2;
  u8 nhid_valid : 1;
  u8 port_flag : 1;  ///< The receive side qualifies for fast switching.

  u8 table_lookup : 2;  ///< 0 or HW_LEAF_TABLE_LOOKUP.
  u8 pbts : 1;          ///< `nr_ldi_index` is a PBTS class block.
  u8 srv6_local_sid : 1;
  u8 srv6_func_type_valid : 1;
  u8 srv6_path_attr : 1;
  u8 srv6_table_instance_valid : 1;
  u8 srv6_stats_valid : 1;

  u8 reserved_3;
};
ASSERT_SIZE(hw_leaf_flags, 4);

/// The LDI ends in a lookup in `lookup_table_instance`.
inline constexpr u8 HW_LEAF_TABLE_LOOKUP = 3;

struct hw_leaf_extra_flags {
  u8 reserved_0 : 1;
  u8 mode_valid : 1;  ///< The route's mode is basic or extended.
  u8 mode_extended : 1;
  u8 leaf_extra_flag : 1;
  u8 reserved_4 : 4;
};
ASSERT_SIZE(hw_leaf_extra_flags, 1);

/// The link to an NR-LDI block: plain, PBTS, collapsed or IP encapsulation.
struct hw_leaf_non_recursive {
  u32 nr_ldi_index;
  u32 leaf_extra;
  u16 lookup_table_instance;
  u8 reserved_18;
  hw_leaf_extra_flags leaf_extra_flags;
  u8 reserved_20[20];
};
ASSERT_SIZE(hw_leaf_non_recursive, 32);

/// The fabric queues of an egress port.
struct hw_leaf_vqi {
  u16 vqi_base;
  u16 reserved_2;
  u32 vqi_range;
};

/// The link straight to a next hop, with no LDI between.
struct hw_leaf_fast_switch {
  u32 tx_adj_index;
  hw_leaf_vqi vqi;
  u32 if_handle;
  u32 nhid;
  u32 leaf_extra;
  u8 np_bit_map;
  hw_leaf_extra_flags leaf_extra_flags;
  u8 reserved_34[6];
};
ASSERT_SIZE(hw_leaf_fast_switch, 32);

/// The link to an R-LDI, with what is pushed on the way.
struct hw_leaf_recursive {
  hw_leaf_label inline_label[HW_LEAF_INLINE_LABELS];
  u32 rldi_index;
  u32 ext_lspa_ptr;
  u32 sr6a_index;
};
ASSERT_SIZE(hw_leaf_recursive, 32);

/// The NP's copy of hal_leaf_route_attr.
struct hw_leaf_route_attr {
  u8 mark;
  u8 group : 4;
  u8 mark_valid : 1;
  u8 group_valid : 1;
  u8 reserved_1_6 : 1;
  u8 attr_class_valid : 1;
  u8 attr_class : 3;
  u8 reserved_2_3 : 5;
};
ASSERT_SIZE(hw_leaf_route_attr, 3);

/// The bounds of `srv6_func_type`. An End function's type is its code, and the transit functions
/// follow them.
enum hw_leaf_srv6_func : u16 {
  HW_LEAF_SRV6_FUNC_NONE = 0,
  HW_LEAF_SRV6_FUNC_END_FIRST = 1,
  HW_LEAF_SRV6_FUNC_END_DX_FIRST = 16,  ///< The two End.DX functions...
  HW_LEAF_SRV6_FUNC_END_DX_LAST = 17,
  HW_LEAF_SRV6_FUNC_END_LAST = 28,
  HW_LEAF_SRV6_FUNC_TRANSIT_FIRST = 29,
  HW_LEAF_SRV6_FUNC_TRANSIT_LAST = 35,
  HW_LEAF_SRV6_FUNC_END_DX_DEAGG_FIRST = 36,  ///< ...and the same two when they deaggregate.
  HW_LEAF_SRV6_FUNC_END_DX_DEAGG_LAST = 37,
  HW_LEAF_SRV6_FUNC_INVALID = 38,
};

/// The result of a route-tree or link-local entry, and an entry of `ip_leaf`. An entry of
/// `l2vpn_ldi` is its first L2VPN_LDI_ENTRY_SIZE bytes. It is not packed, because the LSPA and SR6A
/// writers are given the addresses of their words.
struct hw_leaf_result {
  hw_leaf_flags leaf_flag;
  u16 num_entry;  ///< Buckets of the linked LDI.
  u16 route_attr_id;
  union {
    hw_leaf_non_recursive non_recursive_fwd_entry;
    hw_leaf_fast_switch fast_switch;
    hw_leaf_recursive recursive_fwd_entry;
  } ldi_entry_type;
  u32 ldi_attr_word;
  u32 route_attr_word;
  hw_leaf_route_attr route_attr;
  u8 prefix_length;
  u16 srv6_func_type;  ///< See hw_leaf_srv6_func.
  u16 srv6_table_instance;
  u32 srv6_stats_ptr;
  u32 ecmp_table_base;
};
ASSERT_SIZE(hw_leaf_result, 64);
ASSERT_OFFSET(hw_leaf_result, num_entry, 4);
ASSERT_OFFSET(hw_leaf_result, route_attr_id, 6);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index, 8);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.non_recursive_fwd_entry.leaf_extra, 12);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.non_recursive_fwd_entry.lookup_table_instance, 16);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.non_recursive_fwd_entry.leaf_extra_flags, 19);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.tx_adj_index, 8);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.vqi.vqi_base, 12);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.vqi.vqi_range, 16);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.if_handle, 20);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.nhid, 24);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.leaf_extra, 28);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.np_bit_map, 32);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.fast_switch.leaf_extra_flags, 33);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.recursive_fwd_entry.inline_label, 8);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.recursive_fwd_entry.rldi_index, 28);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.recursive_fwd_entry.ext_lspa_ptr, 32);
ASSERT_OFFSET(hw_leaf_result, ldi_entry_type.recursive_fwd_entry.sr6a_index, 36);
ASSERT_OFFSET(hw_leaf_result, ldi_attr_word, 40);
ASSERT_OFFSET(hw_leaf_result, route_attr_word, 44);
ASSERT_OFFSET(hw_leaf_result, route_attr, 48);
ASSERT_OFFSET(hw_leaf_result, prefix_length, 51);
ASSERT_OFFSET(hw_leaf_result, srv6_func_type, 52);
ASSERT_OFFSET(hw_leaf_result, srv6_table_instance, 54);
ASSERT_OFFSET(hw_leaf_result, srv6_stats_ptr, 56);
ASSERT_OFFSET(hw_leaf_result, ecmp_table_base, 60);

/// The head of a leaf result that an entry of `l2vpn_ldi` holds.
inline constexpr u32 L2VPN_LDI_ENTRY_SIZE = 32;
static_assert(L2VPN_LDI_ENTRY_SIZE <= sizeof(hw_leaf_result));
