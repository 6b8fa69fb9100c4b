// LISP decapsulation: the `lisp_inst_hash` table, which maps an arriving packet's VRF and instance
// id to the VRF of its inner packet, and the three objects that write it: VRF tables, instance-id
// mappings and source filters.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_lisp.h"
#include "hal_object.h"

struct trace_fltr_rec;

enum lisp_entry_type : u32 {
  LISP_ENTRY_IPV6_DECAP = 0,
  LISP_ENTRY_SRC_FILTER = 2,
  LISP_ENTRY_INSTANCE = 3,  ///< Also a table's IPv4 decapsulation entries.
};

enum lisp_family : u32 {
  LISP_FAMILY_IPV4 = 1,
  LISP_FAMILY_IPV6 = 2,
};

struct hw_lisp_inst_key {
  u8 i_flag;  ///< 1: matches packets whose LISP header carries an instance id.
  u8 type;    ///< A lisp_entry_type.
  u8 family;  ///< The lisp_family of the inner packet.
  u8 reserved_3;
  u32 instance_id;
  u16 rloc_vrf_id;
  u8 reserved_10[7];
  u8 address[16];  ///< Source filters only.
  u8 reserved_33[3];
};
ASSERT_SIZE(hw_lisp_inst_key, 36);
ASSERT_OFFSET(hw_lisp_inst_key, type, 1);
ASSERT_OFFSET(hw_lisp_inst_key, family, 2);
ASSERT_OFFSET(hw_lisp_inst_key, instance_id, 4);
ASSERT_OFFSET(hw_lisp_inst_key, rloc_vrf_id, 8);
ASSERT_OFFSET(hw_lisp_inst_key, address, 17);

struct hw_lisp_inst_result {
  u16 reserved_0;
  u16 eid_vrf_id;
  u8 reserved_4[4];
  u8 src_filtering : 1;  ///< Instance entries: source filtering is on.
  u8 src_filter_entry : 1;
  u8 reserved_flags : 6;
  u8 reserved_9[3];
};
ASSERT_SIZE(hw_lisp_inst_result, 12);
ASSERT_OFFSET(hw_lisp_inst_result, eid_vrf_id, 2);
ASSERT_OFFSET(hw_lisp_inst_result, reserved_9, 9);

// The sizes that a request states. It carries the whole key and result even where they are longer.
inline constexpr u32 LISP_KEY_SIZE = 22;
inline constexpr u32 LISP_RESULT_SIZE = 8;
inline constexpr u32 LISP_IPV6_DECAP_KEY_SIZE = 36;
inline constexpr u32 LISP_IPV6_DECAP_RESULT_SIZE = 12;

/// The VRF id that stands for no table.
inline constexpr u32 LISP_NO_VRF = 0xFFFF;

struct table_eng_ctx {
  u8 ipv4_decap;  ///< Non-zero: the family's pair of entries is installed.
  u8 ipv6_decap;
  /// Bit i: the family's entry with I flag i is in the NP. It outlasts a pair that failed halfway,
  /// so that a retry or a delete sends only what is outstanding.
  u8 ipv4_entries;
  u8 ipv6_entries;
  u32 tbl_id;
  u32 vrf_id;
  u32 ipv4_decap_vrf_id;
  u32 ipv6_decap_vrf_id;
  u32 reserved_20;
};
ASSERT_SIZE(table_eng_ctx, 24);

struct iid_ctx {
  u8 ipv4_installed;
  u8 ipv6_installed;
  u8 reserved_2[2];
  u32 ipv4_eid_table_instance;
  u32 ipv6_eid_table_instance;
};
ASSERT_SIZE(iid_ctx, 12);

struct src_filter_ctx {
  u8 installed;
  u8 reserved_1[3];
  u32 eid_table_instance;
};
ASSERT_SIZE(src_filter_ctx, 8);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_table_spec;
KORD_EXPORT u32 fib_hal_engine_table_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_table_fltr(trace_fltr_rec* table);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_lisp_iid_mapping_spec;
KORD_EXPORT u32 fib_hal_engine_lisp_iid_map_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_lisp_iid_mapping_fltr(trace_fltr_rec* table);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_lisp_src_filter_spec;
KORD_EXPORT u32 fib_hal_engine_lisp_iid_src_filter_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_lisp_src_filter_fltr(trace_fltr_rec* table);

/// Adds a source-filter entry. Bit 0 of `flag` becomes the result's `src_filtering`.
KORD_EXPORT u32 fib_lisp_program_hash_table_add(u8 type, u32 instance_id, u8 family,
                                                u16 rloc_vrf_id, const u8* address, u16 eid_vrf_id,
                                                u8 flag, u64 prm_handle);
KORD_EXPORT u32 fib_lisp_program_hash_table_del(u8 type, u32 instance_id, u8 family,
                                                u16 rloc_vrf_id, const u8* address, u64 prm_handle);
