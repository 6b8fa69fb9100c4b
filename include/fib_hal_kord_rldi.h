// The recursive, shared, placeholder and collapsed LDIs, and access to the `r_ldi` table.
//
// A recursive LDI is the first level of a two-level load balance: a block of R-LDI entries, one per
// path, each naming what the path resolves through. Leaves read the engine contexts below to point
// at these objects, and multicast legs write R-LDI entries of their own.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_hw_ldi.h"
#include "hal_object.h"
#include "hal_rldi.h"

struct trace_fltr_rec;

// ---- Recursive shared LDI ----

/// The references to compressed IPv6 next hops that one build of a recursive LDI took.
struct rldi_v6_next_hops {
  u32 v6_nh_idx[HAL_RLDI_MAX_PATHS];
  u32 nh_valid[17];  ///< Path p holds an index when bit p % 4 of word p / 4 is set.
};
ASSERT_SIZE(rldi_v6_next_hops, 324);

struct rldi_pd_ctx {
  u32 flags;           ///< RLDI_FLAG_*.
  u32 rldi_table_idx;  ///< Keeps its value after the block is released.
  u8 num_entries;      ///< Of the block, which may have been kept for fewer paths.
  u8 num_labels[HAL_RLDI_MAX_PATHS];
  u8 reserved_73[3];
  u32 urpf_ptr;
  u64 ext_lspa_mask;                 ///< Bit p: path p holds an external label stack.
  u32 ext_lspa[HAL_RLDI_MAX_PATHS];  ///< The NP hardware library stores the index here.
  rldi_v6_next_hops v6;
  u32 reserved_668;
};
ASSERT_SIZE(rldi_pd_ctx, 672);
ASSERT_OFFSET(rldi_pd_ctx, rldi_table_idx, 4);
ASSERT_OFFSET(rldi_pd_ctx, num_entries, 8);
ASSERT_OFFSET(rldi_pd_ctx, num_labels, 9);
ASSERT_OFFSET(rldi_pd_ctx, urpf_ptr, 76);
ASSERT_OFFSET(rldi_pd_ctx, ext_lspa_mask, 80);
ASSERT_OFFSET(rldi_pd_ctx, ext_lspa, 88);
ASSERT_OFFSET(rldi_pd_ctx, v6.v6_nh_idx, 344);
ASSERT_OFFSET(rldi_pd_ctx, v6.nh_valid, 600);

/// `rldi_table_idx` names a reserved block.
inline constexpr u32 RLDI_FLAG_ALLOCATED = 0x01;
/// Not the first R-LDI of its chain: leaves give it an ECMP table base of its own.
inline constexpr u32 RLDI_FLAG_SECOND_LEVEL = 0x02;
/// The block is an NR-LDI block of encapsulations.
inline constexpr u32 RLDI_FLAG_IPENCAP = 0x04;
/// Some path is served by a FastNRLDI.
inline constexpr u32 RLDI_FLAG_FASTNRLDI = 0x10;
inline constexpr u32 RLDI_FLAG_FASTNRLDI_QUALIFIED = 0x20;
inline constexpr u32 RLDI_FLAG_FASTNRLDI_CLEANUP = 0x40;
/// Only in the saved context: its label stacks are those of entries that the LDI has replaced, and
/// the cleanup frees them.
inline constexpr u32 RLDI_FLAG_RETIRED_STACKS = 0x80;

/// The extended context: where a move to a new block leaves the old one for the cleanup slot.
/// What the cleanup could not release stays here until an update or the delete releases it.
struct rldi_ext_ctx {
  rldi_pd_ctx previous;
  /// A move asked for a cleanup that has not run yet (RLDI_CLEANUP_*): leaves may still use the
  /// saved block, so only that cleanup, or the delete, releases it.
  u8 cleanup_due;
  u8 reserved_673[519];
};
ASSERT_SIZE(rldi_ext_ctx, 1192);
ASSERT_OFFSET(rldi_ext_ctx, cleanup_due, 672);

/// The cleanup is due to an earlier update.
inline constexpr u8 RLDI_CLEANUP_DUE = 1;
/// The update that is running saved the block, for the cleanup that it asks for. The next update
/// finds it due to an earlier one; the HAL's `post_process_req` cannot tell, since the HAL resets
/// it only after the cleanup.
inline constexpr u8 RLDI_CLEANUP_THIS_UPDATE = 2;

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_rec_shldi_spec;
/// Also fills `np_specific`.
KORD_EXPORT u32 fib_hal_engine_rec_shldi_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_rec_shldi_fltr(trace_fltr_rec* table);
KORD_EXPORT u32 fib_hal_kord_rec_shldi_ensure_tid();

/// The forwarding chain is deeper than the NPs can follow.
inline constexpr u32 KORD_ERR_CHAIN_TOO_DEEP = 0x8FF40C00;

// The HAL's FastNRLDI questions. A null context answers 0.
KORD_EXPORT u32 fib_hal_engine_rec_shldi_fastnrldi_supported();
KORD_EXPORT u32 fib_hal_engine_rldi_qualifies_fastnrldi_case(const rldi_pd_ctx* ctx);
KORD_EXPORT u32 fib_hal_engine_is_rldi_fastnrldi_case(const rldi_pd_ctx* ctx);
/// When it answers 1 and `count` is given, `count` receives the block's entry count.
KORD_EXPORT u32 fib_hal_engine_fastnrldi_cleanup_needed(const rldi_pd_ctx* ctx, u8* count);

// ---- The r_ldi table ----

/// The entries of one R-LDI block on their way from the builder to the NPs.
struct rldi_fill_buf {
  u8 npaths;
  u8 bucket_map[HAL_RLDI_MAX_PATHS];  ///< Entry i of the block is `r_ldi[bucket_map[i]]`.
  u8 reserved_65[7];
  rldi_pd_ctx* ctx;
  hw_r_ldi r_ldi[HAL_RLDI_MAX_PATHS];
  u32 ldi_flags;  ///< This and the next two are copies of the attributes of the same names.
  u32 lspa_in_ctx;
  u32 prev_lspa;
  u32 flags;  ///< The RLDI_FLAG_* with which a create starts the context.
  rldi_v6_next_hops v6;
  u32 reserved_2724;
};
ASSERT_SIZE(rldi_fill_buf, 2728);
ASSERT_OFFSET(rldi_fill_buf, bucket_map, 1);
ASSERT_OFFSET(rldi_fill_buf, ctx, 72);
ASSERT_OFFSET(rldi_fill_buf, r_ldi, 80);
ASSERT_OFFSET(rldi_fill_buf, ldi_flags, 2384);
ASSERT_OFFSET(rldi_fill_buf, lspa_in_ctx, 2388);
ASSERT_OFFSET(rldi_fill_buf, prev_lspa, 2392);
ASSERT_OFFSET(rldi_fill_buf, flags, 2396);
ASSERT_OFFSET(rldi_fill_buf, v6.v6_nh_idx, 2400);
ASSERT_OFFSET(rldi_fill_buf, v6.nh_valid, 2656);

/// Reserves a block, unless `*rldi_tbl_idx` already names one.
KORD_EXPORT u32 fib_hal_kord_hw_reserve_rldi_entries(u64 prm_hdl, u32* rldi_tbl_idx, u32 count);

/// Writes the first `count` entries in ascending order, and stops at the first that fails.
KORD_EXPORT u32 fib_hal_kord_hw_program_rldi_entries(u64 prm_hdl, const rldi_fill_buf* fill_buf,
                                                     const u32* rldi_tbl_idx, u32 count, u32 add);

/// Deletes and releases a block. The caller clears its index.
KORD_EXPORT u32 fib_hal_kord_hw_delete_rldi_entries(u64 prm_hdl, u32* rldi_tbl_idx, u32 count);

/// Stores the dummy drop chain's R-LDI index, or 0 on a card without that chain.
KORD_EXPORT void fib_hal_engine_direct_r_ldi_to_drop(u32* next_ptr);

// ---- Shared LDI ----

/// A shared LDI has no buckets in the NPs; its light-weight LDIs carry them.
struct shldi_eng_ctx {
  u32 flags;  ///< SHLDI_FLAG_*.
  u8 num_paths;
  u8 nbuckets;
  u8 owns_urpf_list;      ///< It created the list itself, rather than taking over another object's.
  u8 retired_urpf_proto;  ///< The fib_hal_proto of `retired_urpf_ptr`.
  u8 reserved_8[4];
  u32 urpf_ptr;
  u32 retired_urpf_ptr;  ///< An own list that it let go of, which the cleanup frees after the walk.
};
ASSERT_SIZE(shldi_eng_ctx, 20);
ASSERT_OFFSET(shldi_eng_ctx, owns_urpf_list, 6);
ASSERT_OFFSET(shldi_eng_ctx, retired_urpf_proto, 7);
ASSERT_OFFSET(shldi_eng_ctx, urpf_ptr, 12);
ASSERT_OFFSET(shldi_eng_ctx, retired_urpf_ptr, 16);

/// The last create or modify succeeded.
inline constexpr u32 SHLDI_FLAG_VALID = 0x01;
/// The attributes had `hal_attr` at create.
inline constexpr u32 SHLDI_FLAG_HAL_ATTR = 0x40;
inline constexpr u32 SHLDI_FLAG_DELETED = 0x80;

/// A shared LDI's `nh_cache` holds one of these per bucket.
struct shldi_nh_cache_slot {
  u32 valid;
  u32 reserved_4;
  u8 nh_all_head[1544];  ///< The leading bytes of the bucket's `nh_all`.
};
ASSERT_SIZE(shldi_nh_cache_slot, 1552);
ASSERT_OFFSET(shldi_nh_cache_slot, nh_all_head, 8);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_shldi_spec;
KORD_EXPORT u32 fib_hal_engine_shldi_init(u32 type, fib_hal_obj_spec* spec);
/// Accepted and ignored: the type keeps no trace filter.
KORD_EXPORT void fib_hal_engine_set_shldi_fltr(trace_fltr_rec* table);

// ---- Placeholder LDI ----

/// Stands in a recursive path for a prefix whose forwarding is not known yet or lies in a leaf.
struct pholdr_ldi_eng_ctx {
  u32 flags;  ///< PHOLDR_FLAG_*.
  u32 nr_ldi_idx;
  u32 leaf_result_idx;  ///< Only in `pholdr_leaf_mode`.
  u32 parent_leaf_key;  ///< An IP leaf index or a label key.
  u32 parent_is_ip_leaf;
};
ASSERT_SIZE(pholdr_ldi_eng_ctx, 20);
ASSERT_OFFSET(pholdr_ldi_eng_ctx, nr_ldi_idx, 4);
ASSERT_OFFSET(pholdr_ldi_eng_ctx, leaf_result_idx, 8);
ASSERT_OFFSET(pholdr_ldi_eng_ctx, parent_leaf_key, 12);
ASSERT_OFFSET(pholdr_ldi_eng_ctx, parent_is_ip_leaf, 16);

inline constexpr u32 PHOLDR_FLAG_RESERVED = 0x1;
inline constexpr u32 PHOLDR_FLAG_PROGRAMMED = 0x2;
/// Nothing is programmed: recursive paths point at the parent leaf itself.
inline constexpr u32 PHOLDR_FLAG_LEAF_PARENT = 0x4;

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_pholdr_ldi_spec;
KORD_EXPORT u32 fib_hal_engine_pholdr_ldi_init(u32 type, fib_hal_obj_spec* spec);
/// Accepted and ignored: the type keeps no trace filter.
KORD_EXPORT void fib_hal_engine_set_pholdi_fltr(trace_fltr_rec* table);

// ---- Collapsed LDI ----

/// The entries of all its paths, flattened into one NR-LDI block of `collapsed_ldi_entries`.
struct coll_ldi_pd_ctx {
  u32 flags;  ///< COLL_LDI_FLAG_*.
  u32 nrldi_table_idx;
  u8 num_entries;  ///< How many of the block's entries its users spread over.
  /// The entries past `num_entries` up to here were a longer version's. They stay written until
  /// the users have followed the shorter one, and the cleanup deletes them.
  u8 written_entries;
  u8 reserved_10[2];
};
ASSERT_SIZE(coll_ldi_pd_ctx, 12);
ASSERT_OFFSET(coll_ldi_pd_ctx, nrldi_table_idx, 4);
ASSERT_OFFSET(coll_ldi_pd_ctx, num_entries, 8);
ASSERT_OFFSET(coll_ldi_pd_ctx, written_entries, 9);

inline constexpr u32 COLL_LDI_FLAG_PROGRAMMED = 0x1;

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_collapsed_ldi_spec;
KORD_EXPORT u32 fib_hal_engine_collapsed_ldi_init(u32 type, fib_hal_obj_spec* spec);

/// The type has no show slot: the show of a leaf over it calls this.
KORD_EXPORT u32 fib_hal_kord_collapsed_ldi_show(const hal_collapsed_ldi* ldi, fib_hal_obj* leaf_obj,
                                                fib_hal_shbuf* shbuf);
