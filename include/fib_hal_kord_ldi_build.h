// The machinery behind every load-distribution block: reserving and releasing blocks, resolving a
// path, building buckets and writing them. All LDI types use it, as do start-up, the multicast
// nodes and legs and the ECD LDI. Its records belong to the caller and last for one build.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_hw_ldi.h"
#include "fib_hal_kord_relaxed.h"
#include "hal_ldi.h"
#include "hal_object.h"
#include "kord_hw.h"

struct hal_v6te_nh;
struct label_pd_ctx;
struct nh_all;

// An egress channel (`txcid`) is an NP number, the card's NP count for every NP, or one of these.
inline constexpr u32 LDI_TXCID_COMMON = 10;
inline constexpr u32 LDI_TXCID_NONE = 255;

// Bits of `ldi_build_buf::build_flags`, set only on NPs that cannot carry MPLS over a BVI.
inline constexpr u8 LDI_BUILD_ANY_PATH_BVI = 0x4;
inline constexpr u8 LDI_BUILD_LAST_PATH_BVI = 0x8;

/// The buckets of one NR-LDI block, and what decides how each of them is written.
struct ldi_build_buf {
  u8 npaths;
  u8 nbuckets;
  u8 reserved_2[66];
  u32 txcid[LDI_MAX_BUCKETS];
  u8 reserved_324[384];
  /// 1: a bucket written once takes the first running NP's statistics word, not its channel's.
  u8 stats_np0[LDI_MAX_BUCKETS];
  u8 per_np_map[LDI_MAX_BUCKETS / 8];  ///< A bit per bucket: written on each running NP in turn.
  u8 build_flags;
  u8 reserved_781[3];
  label_pd_ctx* bvi_li_ctx;                       ///< Label of the first path over a BVI.
  u32 statsptr[LDI_MAX_BUCKETS][FIB_HAL_MAX_NP];  ///< For buckets in the FastNRLDI form.
  u32 proto;                                      ///< A fib_hal_proto.
  union {
    hw_nr_ldi ldi[LDI_MAX_BUCKETS];
  } u;
  u32 reserved_13596;
};
ASSERT_SIZE(ldi_build_buf, 13600);
ASSERT_OFFSET(ldi_build_buf, nbuckets, 1);
ASSERT_OFFSET(ldi_build_buf, txcid, 68);
ASSERT_OFFSET(ldi_build_buf, stats_np0, 708);
ASSERT_OFFSET(ldi_build_buf, per_np_map, 772);
ASSERT_OFFSET(ldi_build_buf, build_flags, 780);
ASSERT_OFFSET(ldi_build_buf, bvi_li_ctx, 784);
ASSERT_OFFSET(ldi_build_buf, statsptr, 792);
ASSERT_OFFSET(ldi_build_buf, proto, 2840);
ASSERT_OFFSET(ldi_build_buf, u, 2844);

inline bool ldi_bucket_is_per_np(const ldi_build_buf& lbuf, u32 bucket) {
  return (lbuf.per_np_map[bucket / 8] >> (bucket % 8)) & 1;
}

inline void ldi_set_bucket_per_np(ldi_build_buf& lbuf, u32 bucket) {
  lbuf.per_np_map[bucket / 8] |= static_cast<u8>(1u << (bucket % 8));
}

/// The labels and statistics words of a build. The block write reads only `statsptr`.
struct lbl_stats_info {
  u32 local_label;  ///< Of the bucket being built.
  u32 local_label_valid;
  u32 out_label_valid[LDI_MAX_BUCKETS];
  u32 out_label[LDI_MAX_BUCKETS];
  u32 statsptr[LDI_MAX_BUCKETS][FIB_HAL_MAX_NP];
};
ASSERT_SIZE(lbl_stats_info, 2568);
ASSERT_OFFSET(lbl_stats_info, local_label_valid, 4);
ASSERT_OFFSET(lbl_stats_info, out_label_valid, 8);
ASSERT_OFFSET(lbl_stats_info, out_label, 264);
ASSERT_OFFSET(lbl_stats_info, statsptr, 520);

/// How one side of a path resolved. Most values stand for a type of special next hop.
enum ldi_status : u32 {
  LDI_STATUS_UNRESOLVED = 0,  ///< The dummy drop chain stands in for this side.
  LDI_STATUS_NO_ADJ = 1,      ///< Also the drop and default-drop next hops.
  LDI_STATUS_PUNT = 2,        ///< Also the encapsulation punt.
  LDI_STATUS_NULL = 3,
  LDI_STATUS_GLEAN = 4,
  LDI_STATUS_UNPROGRAMMED = 6,
  LDI_STATUS_UNKNOWN_SPECIAL = 7,
  LDI_STATUS_ALT_DROP = 8,  ///< The only special one whose statistics words are copied.
  LDI_STATUS_RESOLVED = 9,
  LDI_STATUS_ALT_PUNT = 10,
};

/// The receive side of a resolved path.
struct ldi_path_rx {
  u32 is_lag;
  u32 caller_word;  ///< Supplied by the caller of the path fill.
  u8 reserved_8[8];
  u16 sfp_or_lagid;
  u16 reserved_18;
  u32 rx_adj_idx;
  u32 is_drop;
  u32 is_rpdestined;
};

/// The transmit side of a path that resolved to an adjacency.
struct ldi_path_tx_adj {
  u32 statsptr[FIB_HAL_MAX_NP];
  u32 txadj_idx;
  u16 adj_l3_mtu;
  u16 adj_uidb_idx;
  u8 mac[6];
  u8 reserved_46[70];
};
ASSERT_SIZE(ldi_path_tx_adj, 116);

/// One path's next hop in hardware words, on its way into a bucket. Zeroed before each path.
struct ldi_path_fill {
  u32 proto;      ///< A fib_hal_proto.
  u32 rx_status;  ///< An ldi_status.
  u32 tx_status;  ///< An ldi_status.
  u8 reserved_12[44];
  u32 ifh;
  u32 teadjptr;  ///< Non-zero: the path resolved through a TE next hop.
  u8 reserved_64[8];
  u32 isbvi;
  u32 ip_tunnel;
  ldi_path_rx rx;
  u32 txcid;
  u32 reserved_116;
  u32 te_nh_tbl_idx;
  struct {
    union {
      ldi_path_tx_adj adj;
      fastnrldi_path_info fastnrldi;  ///< A TE path of a FastNRLDI build.
    } u;
  } tx;
  // The next-hop id of a TE path outside a FastNRLDI build.
  u32 nhid_copy;
  u32 nhid_proto_copy;
  u32 nhid_capable_copy;
  u32 reserved_252;
};
ASSERT_SIZE(ldi_path_fill, 256);
ASSERT_OFFSET(ldi_path_fill, rx_status, 4);
ASSERT_OFFSET(ldi_path_fill, tx_status, 8);
ASSERT_OFFSET(ldi_path_fill, ifh, 56);
ASSERT_OFFSET(ldi_path_fill, teadjptr, 60);
ASSERT_OFFSET(ldi_path_fill, isbvi, 72);
ASSERT_OFFSET(ldi_path_fill, ip_tunnel, 76);
ASSERT_OFFSET(ldi_path_fill, rx.is_lag, 80);
ASSERT_OFFSET(ldi_path_fill, rx.caller_word, 84);
ASSERT_OFFSET(ldi_path_fill, rx.sfp_or_lagid, 96);
ASSERT_OFFSET(ldi_path_fill, rx.rx_adj_idx, 100);
ASSERT_OFFSET(ldi_path_fill, rx.is_drop, 104);
ASSERT_OFFSET(ldi_path_fill, rx.is_rpdestined, 108);
ASSERT_OFFSET(ldi_path_fill, txcid, 112);
ASSERT_OFFSET(ldi_path_fill, te_nh_tbl_idx, 120);
ASSERT_OFFSET(ldi_path_fill, tx.u, 124);
ASSERT_OFFSET(ldi_path_fill, tx.u.adj.txadj_idx, 156);
ASSERT_OFFSET(ldi_path_fill, tx.u.adj.adj_l3_mtu, 160);
ASSERT_OFFSET(ldi_path_fill, tx.u.adj.adj_uidb_idx, 162);
ASSERT_OFFSET(ldi_path_fill, tx.u.adj.mac, 164);
ASSERT_OFFSET(ldi_path_fill, nhid_copy, 240);
ASSERT_OFFSET(ldi_path_fill, nhid_proto_copy, 244);
ASSERT_OFFSET(ldi_path_fill, nhid_capable_copy, 248);

/// What the resolution of a path needs to know of the object being built.
struct ldi_path_rec {
  u8 reserved_0[8];
  u64 obj_id;
  u32 afi_proto;  ///< A fib_hal_pcode, or 0. IPv6 selects a TE tunnel's companion entry.
  u8 bucket;
  u8 reserved_21[3];
  u32 statsptr[LDI_MAX_BUCKETS][FIB_HAL_MAX_NP];  ///< For buckets in the FastNRLDI form.
};
ASSERT_SIZE(ldi_path_rec, 2072);
ASSERT_OFFSET(ldi_path_rec, obj_id, 8);
ASSERT_OFFSET(ldi_path_rec, afi_proto, 16);
ASSERT_OFFSET(ldi_path_rec, bucket, 20);
ASSERT_OFFSET(ldi_path_rec, statsptr, 24);

// Blocks.

/// The table that a block is reserved in. The two NR-LDI kinds are handled alike.
enum ldi_block_kind : u32 {
  LDI_BLOCK_R_LDI = 0,
  LDI_BLOCK_NR_LDI = 1,     ///< Start-up and multicast.
  LDI_BLOCK_LW_NR_LDI = 2,  ///< Light-weight, IP-encapsulation and ECD LDIs.
};

// Bits of the flag word that fib_hal_kord_ldi_clean_up_hw works on.
inline constexpr u32 LDI_BLOCK_IN_HW = 0x1;
inline constexpr u32 LDI_BLOCK_RELEASED = 0x80;

/// What an entry that points at an NR-LDI block carries as its ECMP table base. The NP library is
/// asked only while the caller's `cache` is 0.
inline u32 nr_ldi_ecmp_table_base(relaxed<u32>& cache) {
  if (cache == 0) {
    kord_ecmp_table_bases bases{};
    kord_hw_init_ecmp_table_base(&bases);
    cache = bases.nr_ldi;
  }
  return cache;
}

/// The size of the block that holds `n` entries; 0 for 0. Defined up to 2^31.
KORD_EXPORT u32 vyn_fib_get_power2(u32 n);

/// How many entries fall out of use when an LDI changes size; 0 if it has to change blocks.
KORD_EXPORT u32 vyn_fib_num_entries_to_invalidate(u32 old_count, u32 new_count);

/// Always reserves a new block, whatever `*ldi_tbl_idx` holds; a failure leaves it unchanged.
KORD_EXPORT u32 fib_hal_kord_reserve_hw_ldi_entries(u64 prm_handle, u32 ldi_type, u32* ldi_tbl_idx,
                                                    u32 num_entries);

/// 1 when a release would hit the single NR-LDI entry at index 0, which nobody owns.
KORD_EXPORT u32 fib_hal_kord_nrlwldi_fast_free_abort(u32 num_entries, const u32* base);

/// Deletes a run of NR-LDI entries; with `is_lw_ldi` 0 each of them is released as well.
KORD_EXPORT u32 fib_hal_kord_delete_hw_ldi_entries(fib_hal_obj* obj, u32 is_lw_ldi,
                                                   const u32* ldi_tbl_idx, u32 num_entries);

/// Deletes and releases the NR-LDI block if `*flags` has LDI_BLOCK_IN_HW, then zeroes the index and
/// marks it LDI_BLOCK_RELEASED. `is_lw_ldi` has no effect.
KORD_EXPORT u32 fib_hal_kord_ldi_clean_up_hw(fib_hal_obj* obj, u32 is_lw_ldi, u32* ldi_tbl_idx,
                                             u32* flags, u32 num_entries);

// Path resolution. EAGAIN means that the next hop is not ready yet.

/// Resolves a next hop of any type. The caller has zeroed `fill` and set its protocol.
KORD_EXPORT u32 fib_hal_kord_fill_ldi_entry(ldi_path_fill* fill, nh_all* nh, u8 bucket, u32 proto,
                                            ldi_path_rec* path_rec, u32 is_fastnrldi);

/// The tx side and the egress channel of an rx or tx next hop.
KORD_EXPORT u32 fib_hal_kord_get_tx_adj(ldi_path_fill* fill, const nh_all* nh);
/// The egress channel alone, of a special or tx next hop.
KORD_EXPORT u32 fib_hal_kord_get_tx_cid(ldi_path_fill* fill, const nh_all* nh);
/// The rx side of an rx or tx next hop.
KORD_EXPORT u32 fib_hal_kord_check_nh_pd_ctx(ldi_path_fill* fill, const nh_all* nh);
/// Both sides of an IP tunnel next hop.
KORD_EXPORT u32 fib_hal_kord_get_iptun_adj(ldi_path_fill* fill, const nh_all* nh);

/// Resolves an IPv6 TE path from its adjacency record, which may be null.
KORD_EXPORT u32 fib_hal_kord_get_v6te_nh_adj(ldi_path_fill* fill, const hal_v6te_adj* adj,
                                             u32 is_fastnrldi);

/// Fills `adj` from the next hop's engine context, which must be laid out as a hal_v6te_adj. That
/// takes 130 bytes, more than the HAL allocates for an object of type FIB_HAL_OBJECT_V6TE_NH: the
/// caller must bring a context of that size.
KORD_EXPORT u32 fib_hal_kord_get_v6teadj(hal_v6te_adj* adj, hal_v6te_nh* v6te_nh);

KORD_EXPORT u32 fib_hal_bundle_has_local_active_member(u32 ifh);
KORD_EXPORT u32 fib_hal_is_local_interface(u32 ifh);

// NR-LDI buckets.

/// Zeroes the buffer and starts a build. EINVAL for an unknown protocol or too many buckets.
KORD_EXPORT u32 fib_hal_kord_ldi_init_lbuf(u32 proto, u32 npaths, u32 nbuckets,
                                           ldi_build_buf* lbuf);

/// Builds all buckets, bucket b from entry b of the object's related buffers. `ldi_attr_word`,
/// `nhid` and `path_adj` may be null. `obj_caller_type` is the caller's object type, except that
/// FIB_HAL_OBJECT_REC_SHLDI stands for the FastNRLDI build of a light-weight LDI.
KORD_EXPORT u32 fib_hal_kord_lw_ldi_build_hw_entries(
    ldi_build_buf* lbuf, fib_hal_cltn_buf* cltn_buf, lbl_stats_info* lsp, const u32* buf_types,
    const u32* ldi_attr_word, const u32* nhid, hal_path_adj* const* path_adj, u32 obj_caller_type);

/// Resolves a next hop into a bucket, and notes the egress channel in the next hop's context.
/// `lwldi` is null for objects that are no light-weight LDI.
KORD_EXPORT u32 fib_hal_kord_nr_ldi_fill_path(ldi_build_buf* lbuf, u8 bucket, nh_all* nh,
                                              u32 caller_word, u32 proto, ldi_path_rec* path_rec,
                                              u32 is_fastnrldi, u64 obj_id, const hal_lwldi* lwldi);

/// Turns a resolved path into the adjacency fields of a bucket.
KORD_EXPORT u32 fib_hal_kord_nr_ldi_fill_hw_info(ldi_build_buf* lbuf, const ldi_path_fill* fill,
                                                 u8 bucket, u32 is_fastnrldi, u64 obj_id,
                                                 const hal_lwldi* lwldi);

/// The adjacencies of the dummy drop chain, or zeros without one. Either pointer may be null.
KORD_EXPORT void fib_hal_kord_nr_ldi_get_dummy_drop_adj(u32* rx_out, u32* tx_out);

/// Writes the first `count` buckets, always with add, and stops at the first failure.
KORD_EXPORT u32 fib_hal_kord_nr_ldi_pgm_hw(fib_hal_obj* obj, ldi_build_buf* lbuf,
                                           const u32* base_lptr, u32 count,
                                           const lbl_stats_info* stats);

/// Writes one bucket on one NP or on all, after storing its statistics word in the image.
KORD_EXPORT u32 fib_hal_kord_nr_ldi_pgm_hw_path(fib_hal_obj* obj, ldi_build_buf* lbuf,
                                                const u32* key, u32 np_id, u32 bucket,
                                                const lbl_stats_info* stats, u32 per_np);
