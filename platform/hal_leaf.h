// The HAL's view of a leaf: one IPv4, IPv6 or link-local prefix, or one MPLS label with its
// end-of-stack (EOS) bit. The leaf object programs it; recursive, placeholder and L2VPN LDIs and
// multicast legs fetch it as a related buffer.
#pragma once

#include "hal_object.h"

struct pd_leaf_ctx;

enum fib_hal_leaf_sub_type : u32 {
  FIB_HAL_LEAF_IPV4,
  FIB_HAL_LEAF_IPV6,
  FIB_HAL_LEAF_MPLS,
  FIB_HAL_LEAF_MPLS_VPN,
  FIB_HAL_LEAF_MPLS_MSPW,
  FIB_HAL_LEAF_MPLS_DEAG,
  FIB_HAL_LEAF_MPLS_VPLS,
  FIB_HAL_LEAF_MPLS_VPWS,
  FIB_HAL_LEAF_MPLS_PWHE_DISPO,
  FIB_HAL_LEAF_MPLS_PWHE_IMPOS,
  FIB_HAL_LEAF_MPLS_TP,
  FIB_HAL_LEAF_MPLS_P2MP,
  FIB_HAL_LEAF_MPLS_P2PTE,
  FIB_HAL_LEAF_IPV6_LL,
  FIB_HAL_LEAF_INVALID,
};
static_assert(FIB_HAL_LEAF_INVALID == 14);

/// The HAL's own context of a leaf. The engine writes `is_deag` and nothing else.
struct leaf_hal_pd_ctx {
  u8 reserved_0;
  u8 recursive : 1;
  u8 is_deag : 1;  ///< The leaf is counted in its thread's deaggregation count.
  u8 reserved_flags : 6;
  u16 pd_sub_type;
};
ASSERT_OFFSET(leaf_hal_pd_ctx, pd_sub_type, 2);

/// The `pd_sub_type` that makes a label leaf a deaggregation leaf whatever its `sub_type`.
inline constexpr u16 FIB_HAL_LEAF_PD_SUB_TYPE_DEAG = 10;

/// A hal_base in which the HAL also names the thread that owns the leaf.
struct hal_leaf_base {
  u32 reserved_0;
  u32 upd_thread;
  u32 proto;  ///< A fib_hal_pcode.
  u32 reserved_12;
  leaf_hal_pd_ctx* hal_pd_ctx;
  pd_leaf_ctx* eng_pd_ctx;
  u64 pi_obj_identifier;
};
ASSERT_SIZE(hal_leaf_base, sizeof(hal_base<>));
ASSERT_OFFSET(hal_leaf_base, upd_thread, 4);
ASSERT_OFFSET(hal_leaf_base, proto, 8);
ASSERT_OFFSET(hal_leaf_base, hal_pd_ctx, 16);
ASSERT_OFFSET(hal_leaf_base, eng_pd_ctx, 24);
ASSERT_OFFSET(hal_leaf_base, pi_obj_identifier, 32);

struct hal_leaf_key {
  u32 proto;  ///< A fib_hal_pcode or FIB_HAL_LEAF_KEY_PCODE_*; any other code is IPv4.
  u32 reserved_4;
  u64 length;       ///< In bits.
  const u8* bytes;  ///< The prefix in network byte order, or one u32 for a label.
};

// Further codes under which the HAL hands over IPv6 and label keys.
inline constexpr u32 FIB_HAL_LEAF_KEY_PCODE_IPV6_ALT = 32;
inline constexpr u32 FIB_HAL_LEAF_KEY_PCODE_MPLS_ALT = 35;

// Where the word of a label key holds its two parts.
inline constexpr u32 FIB_HAL_LEAF_KEY_LABEL_SHIFT = 12;
inline constexpr u32 FIB_HAL_LEAF_KEY_EOS_SHIFT = 11;

/// The key length of a link-local prefix, whose address is followed by 4 bytes of the HAL's.
inline constexpr u64 FIB_HAL_LEAF_LL_KEY_LENGTH = 160;

// Bits of `hal_leaf::flags`.
inline constexpr u32 FIB_HAL_LEAF_FLAG_DISCARD = 0x1000;
inline constexpr u32 FIB_HAL_LEAF_FLAG_PUNT = 0x4000;
inline constexpr u32 FIB_HAL_LEAF_FLAG_NO_LINK = 0x40000;  ///< Programmed without an LDI.
/// Discards too, but only for a leaf that is neither punted nor left without a link.
inline constexpr u32 FIB_HAL_LEAF_FLAG_LINKED_DISCARD = 0x10;
/// Any of these sets `hal_attr` in the leaf result.
inline constexpr u32 FIB_HAL_LEAF_FLAGS_HAL_ATTR = 0x10024020;

/// What the HAL keeps beside an IP prefix.
struct hal_leaf_route_record {
  u32 reserved_0;
  u32 route_attr_word;
};
ASSERT_OFFSET(hal_leaf_route_record, route_attr_word, 4);

/// The key of a label leaf.
struct hal_leaf_label {
  u32 label;
  u32 eos;  ///< 0 or 1.
};

/// Attributes of an IP route, which only the NP interprets.
struct hal_leaf_route_attr {
  u8 reserved_flag : 1;
  u8 group_valid : 1;
  u8 mark_valid : 1;
  u8 alt_mark_valid : 1;  ///< `alt_mark` stands in for `mark`.
  u8 attr_class_valid : 1;
  u8 reserved_flags : 3;
  u8 id;
  u8 group;  ///< The low 4 bits count.
  u8 mark;
  u8 leaf_extra_mode;  ///< FIB_HAL_LEAF_EXTRA_MODE_*.
  u8 alt_mark;
  u8 attr_class;  ///< The low 3 bits count.
  u8 reserved_7 : 7;
  u8 leaf_extra_flag : 1;  ///< Counts only with a `leaf_extra`.
  u32 leaf_extra;
};

inline constexpr u8 FIB_HAL_LEAF_EXTRA_MODE_BASIC = 0x20;
inline constexpr u8 FIB_HAL_LEAF_EXTRA_MODE_EXTENDED = 0x40;

/// The SRv6 function of one path.
struct hal_leaf_srv6_path {
  u8 is_end_oper;
  u8 reserved_1[3];
  union {
    u32 end;
    u32 transit;
  } u;  ///< The function code.
};
ASSERT_SIZE(hal_leaf_srv6_path, 8);
ASSERT_OFFSET(hal_leaf_srv6_path, u, 4);

inline constexpr u32 FIB_MAX_PATHS = 128;

struct hal_leaf_srv6 {
  u32 is_local_sid;
  u8 path_attr : 1;  ///< Handed to the NP when the leaf has SRv6 paths.
  u8 reserved_flags : 7;
  u8 reserved_5[3];
  u32 ldi_is_deagg;
  u32 ldi_parent_is_table;
  u64 num_paths;  ///< Also the number of the leaf's SR6Info objects.
  u16 local_sid_opcode;
  u16 reserved_26;
  u32 local_sid_table_id;
  u32 reserved_32;
  hal_leaf_srv6_path path_function[FIB_MAX_PATHS];
  u32 reserved_1060;
};

/// The attribute buffer of FIB_HAL_OBJECT_LEAF, also found as FIB_HAL_OBJECT_PI_LEAF.
struct hal_leaf {
  hal_leaf_base base;
  u32 sub_type;  ///< A fib_hal_leaf_sub_type.
  u32 reserved_44;
  hal_leaf_key key;
  u8 key_buf[20];  ///< Where the HAL may point `key.bytes`.
  u8 reserved_92[20];
  u32 flags;  ///< FIB_HAL_LEAF_FLAG_*.
  u8 reserved_116[12];
  u32 table_id;  ///< 0 for none.
  u32 reserved_132;
  u8 recursive : 1;   ///< The leaf resolves through an R-LDI.
  u8 has_lw_ldi : 1;  ///< The show prints the blocks of the light-weight LDI.
  u8 pwhe : 1;        ///< The label gets a dummy leaf in place of a label entry.
  u8 reserved_136_3 : 3;
  u8 self_label : 1;  ///< The label entry carries the leaf's own label.
  u8 reserved_136_7 : 1;
  u8 reserved_137[23];
  union {
    const hal_leaf_route_record* route_record;  ///< IP leaves; may be null.
    hal_leaf_label mpls;                        ///< Label leaves.
  };
  u8 reserved_168_0 : 2;
  u8 recursive_label_stats : 1;  ///< A labelled recursive leaf that counts its traffic.
  u8 reserved_168_3 : 5;
  u8 reserved_169[15];
  const u16* label_attr;  ///< Copied into the label entry; may be null.
  u8 reserved_192[640];
  hal_leaf_route_attr route_attr;
  u8 reserved_844[12];
  hal_leaf_srv6 srv6;
  u32 subscriber;  ///< Non-zero for a subscriber's route.
  u32 subscriber_ifh;
  u8 reserved_1928[8];
  u32 nhid;
  u32 reserved_1940;
};
ASSERT_OFFSET(hal_leaf, sub_type, 40);
ASSERT_OFFSET(hal_leaf, key.proto, 48);
ASSERT_OFFSET(hal_leaf, key.length, 56);
ASSERT_OFFSET(hal_leaf, key.bytes, 64);
ASSERT_OFFSET(hal_leaf, flags, 112);
ASSERT_OFFSET(hal_leaf, table_id, 128);
ASSERT_OFFSET(hal_leaf, reserved_137, 137);
ASSERT_OFFSET(hal_leaf, route_record, 160);
ASSERT_OFFSET(hal_leaf, mpls.label, 160);
ASSERT_OFFSET(hal_leaf, mpls.eos, 164);
ASSERT_OFFSET(hal_leaf, reserved_169, 169);
ASSERT_OFFSET(hal_leaf, label_attr, 184);
ASSERT_OFFSET(hal_leaf, route_attr, 832);
ASSERT_OFFSET(hal_leaf, route_attr.id, 833);
ASSERT_OFFSET(hal_leaf, route_attr.group, 834);
ASSERT_OFFSET(hal_leaf, route_attr.mark, 835);
ASSERT_OFFSET(hal_leaf, route_attr.leaf_extra_mode, 836);
ASSERT_OFFSET(hal_leaf, route_attr.alt_mark, 837);
ASSERT_OFFSET(hal_leaf, route_attr.attr_class, 838);
ASSERT_OFFSET(hal_leaf, route_attr.leaf_extra, 840);
ASSERT_OFFSET(hal_leaf, srv6.is_local_sid, 856);
ASSERT_OFFSET(hal_leaf, srv6.ldi_is_deagg, 864);
ASSERT_OFFSET(hal_leaf, srv6.ldi_parent_is_table, 868);
ASSERT_OFFSET(hal_leaf, srv6.num_paths, 872);
ASSERT_OFFSET(hal_leaf, srv6.local_sid_opcode, 880);
ASSERT_OFFSET(hal_leaf, srv6.local_sid_table_id, 884);
ASSERT_OFFSET(hal_leaf, srv6.path_function, 892);
ASSERT_OFFSET(hal_leaf, subscriber, 1920);
ASSERT_OFFSET(hal_leaf, subscriber_ifh, 1924);
ASSERT_OFFSET(hal_leaf, nhid, 1936);
