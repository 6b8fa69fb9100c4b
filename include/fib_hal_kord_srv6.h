// SRv6: SID arrays, the global encapsulation, per-path SR6Info and local SIDs. Leaves and LDI
// buckets link to their entries through the functions at the end.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_srv6.h"

struct hw_leaf_result;
struct hw_nr_ldi;
struct trace_fltr_rec;

/// SID `i` of an array lies in slot `i % 4` of entry `i / 4` of its block.
inline constexpr u32 SR6A_SIDS_PER_ENTRY = 4;
inline constexpr u32 SR6A_MAX_ENTRIES = 9;

/// One entry of the `srv6_array` table.
struct [[gnu::packed]] hw_srv6_array {
  u8 bitmap;  ///< One bit for each slot whose SID is not all zero.
  srv6_sid sids[SR6A_SIDS_PER_ENTRY];
};
ASSERT_SIZE(hw_srv6_array, 65);
ASSERT_OFFSET(hw_srv6_array, sids, 1);

struct sr6a_eng_ctx {
  struct {
    u32 srv6_array_key;  ///< The first entry of the block; 0 for none.
  } sr6a_key;
  u8 num_sids;
  u8 reserved_5[3];
};
ASSERT_SIZE(sr6a_eng_ctx, 8);
ASSERT_OFFSET(sr6a_eng_ctx, num_sids, 4);

/// The only entry of the `srv6_glb_encap` table.
struct [[gnu::packed]] hw_srv6_glb_encap {
  u8 num_sa;
  u8 srv6_num_loc;
  u8 srv6_default_loc_set;
  u8 srv6_default_loc_idx;
  srv6_sid src_addr;
  srv6_sid locator[FIB_HAL_SR6G_MAX_LOCATORS];

  bool operator==(const hw_srv6_glb_encap&) const = default;
};
ASSERT_SIZE(hw_srv6_glb_encap, 52);
ASSERT_OFFSET(hw_srv6_glb_encap, srv6_num_loc, 1);
ASSERT_OFFSET(hw_srv6_glb_encap, srv6_default_loc_set, 2);
ASSERT_OFFSET(hw_srv6_glb_encap, srv6_default_loc_idx, 3);
ASSERT_OFFSET(hw_srv6_glb_encap, src_addr, 4);
ASSERT_OFFSET(hw_srv6_glb_encap, locator, 20);

/// What was last written, so that a repeated update can be skipped; all zero after a delete.
struct sr6g_eng_ctx {
  u8 locator_cnt;
  u8 source_addr_cnt;
  u8 reserved_2[2];
  u32 sr6g_init;
  hw_srv6_glb_encap entry;
};
ASSERT_SIZE(sr6g_eng_ctx, 60);
ASSERT_OFFSET(sr6g_eng_ctx, source_addr_cnt, 1);
ASSERT_OFFSET(sr6g_eng_ctx, sr6g_init, 4);
ASSERT_OFFSET(sr6g_eng_ctx, entry, 8);

inline constexpr u32 VYN_SRV6_MAX_NUM_SR6I_SID_PER_PATH = 3;

// The NP numbers the endpoint functions from 1, and the transit functions after them.
inline constexpr u32 SRV6_NUM_END_FUNCS = 28;
inline constexpr u32 SRV6_NUM_TRANSIT_FUNCS = 7;

/// One entry of the `srv6_info` table.
struct [[gnu::packed]] hw_srv6_info {
  u8 num_sid_valid : 1;  ///< Always written as 0.
  u8 reserved_flags : 7;
  u8 num_sids;
  u8 reserved_2[2];
  u32 function_type;
  u8 reserved_8[4];
  srv6_sid sids[4];  ///< The last slot is never used.
};
ASSERT_SIZE(hw_srv6_info, 76);
ASSERT_OFFSET(hw_srv6_info, num_sids, 1);
ASSERT_OFFSET(hw_srv6_info, function_type, 4);
ASSERT_OFFSET(hw_srv6_info, sids, 12);

struct sr6info_ctx {
  struct {
    u32 srv6_info_key;  ///< 0 while there is no entry.
  } key;
};
ASSERT_SIZE(sr6info_ctx, 4);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_sr6a_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_sr6g_spec;

KORD_EXPORT u32 fib_hal_engine_sr6a_init(u32 object_type, fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_sr6g_init(u32 object_type, fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_sr6info_init(u32 object_type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_sr6a_fltr(trace_fltr_rec* table);
KORD_EXPORT void fib_hal_engine_set_sr6g_fltr(trace_fltr_rec* table);
KORD_EXPORT void fib_hal_engine_set_sr6info_fltr(trace_fltr_rec* table);

/// Stores the index of the array's block in `*sr6a_index`. The handle is not used.
KORD_EXPORT u32 kord_hw_write_sr6a(const hal_sr6a* sr6a, u32* sr6a_index, u64 prm_hdl);
KORD_EXPORT u32 kord_hw_sr6a_show(const hal_sr6a* sr6a, fib_hal_shbuf* shbuf, u64 prm_hdl);

/// Points a bucket at the SR6Info entries of its path; a path without one leaves it as it is.
KORD_EXPORT u32 vyn_kord_sr6info_populate_nrldi_entry(hw_nr_ldi* bucket, const u32* buf_types,
                                                      fib_hal_cltn_buf* cltn_buf, u32 path_index);
KORD_EXPORT u32 vyn_kord_sr6info_show_from_leaf(fib_hal_shbuf* shbuf, const u32* buf_types,
                                                fib_hal_cltn_buf* cltn_buf, u64 num_paths);

/// Maps the low 16 bits of `function_opcode` to the leaf's `ip_leaf` index, or removes the mapping.
/// `action` is FIB_HAL_ACTION_CREATE, FIB_HAL_ACTION_MODIFY or FIB_HAL_ACTION_DELETE.
KORD_EXPORT u32 vyn_kord_srv6_local_sid_program_hw(u64 prm_hdl, const hw_leaf_result* leaf_result,
                                                   u32 function_opcode, u32 leaf_ptr, u32 action);
KORD_EXPORT u32 vyn_kord_srv6_local_sid_show_from_leaf(u64 prm_hdl, fib_hal_shbuf* shbuf,
                                                       const hw_leaf_result* leaf_result,
                                                       u32 function_opcode);
