// Label information and label stack push arrays. Neither writes a label entry: label leaves, LDI
// buckets and multicast legs build theirs from the contexts declared here.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_label.h"

struct mpls_frr_bkup_eng_ctx;
struct trace_fltr_rec;

// Bits of `label_pd_ctx::flags`.
inline constexpr u32 LABEL_FLAG_VC = 0x1;     ///< From `hal_li::vc_attr`, or set by a VPLS leaf.
inline constexpr u32 LABEL_FLAG_STATS = 0x2;  ///< Statistics are allocated and must be freed.
inline constexpr u32 LABEL_FLAG_STATS_ALL_NP = 0x4;  ///< One statistics word serves every NP.

// Bits of `label_pd_ctx::fast_switch_flags`.
inline constexpr u8 LABEL_FAST_SWITCH_WORD1_VALID = 0x1;
inline constexpr u8 LABEL_FAST_SWITCH_WORD2_VALID = 0x2;
inline constexpr u8 LABEL_FAST_SWITCH_OWN_STATS = 0x4;  ///< A counted FIB_HAL_LI_VC_OPTIONAL_STATS.

/// The engine context of label information.
struct label_pd_ctx {
  u32 flags;
  u32 ifh;     ///< The attachment circuit of a VPWS label.
  u32 pi_xid;  ///< Written by the leaf of a VPLS label.
  u32 vc_label;
  u32 midpt_tenh_idx;    ///< The dummy TE next hop of the fast-reroute backup; 0 for none.
  u32 midpt_te_chan_id;  ///< The channel of the backup tunnel; 255 for none.
  /// The backup tunnel's collapse entry as the label last handed it to fast-switched leaves.
  u32 midpt_te_adj;
  u32 reserved_28;
  u32 stats_ptr[FIB_HAL_MAX_NP];  ///< 0 for an NP without a counter.
  u8 reserved_64[64];
  u32 aux_word;  ///< The platform's; a multicast leg copies it with the statistics words.

  // What the fast-switch label entry of a TE midpoint carries.
  u32 local_label;
  u32 fast_switch_word1;  ///< `hal_li::out_label`.
  u8 fast_switch_flags;

  u8 sr_te_lspa_cnt;  ///< Entries reserved at `sr_te_lspa_tbl_idx`; protection may change later.
  u8 reserved_142[2];
  mpls_frr_bkup_eng_ctx* bkup_frr_nh_pd;
  u32 fast_switch_word2;   ///< `hal_li::bkup_label`.
  u32 sr_te_lspa_tbl_idx;  ///< The primary SR-TE stack, followed by the backup; 0 for none.
};
ASSERT_SIZE(label_pd_ctx, 160);
ASSERT_OFFSET(label_pd_ctx, ifh, 4);
ASSERT_OFFSET(label_pd_ctx, pi_xid, 8);
ASSERT_OFFSET(label_pd_ctx, vc_label, 12);
ASSERT_OFFSET(label_pd_ctx, midpt_tenh_idx, 16);
ASSERT_OFFSET(label_pd_ctx, midpt_te_chan_id, 20);
ASSERT_OFFSET(label_pd_ctx, midpt_te_adj, 24);
ASSERT_OFFSET(label_pd_ctx, stats_ptr, 32);
ASSERT_OFFSET(label_pd_ctx, aux_word, 128);
ASSERT_OFFSET(label_pd_ctx, local_label, 132);
ASSERT_OFFSET(label_pd_ctx, fast_switch_word1, 136);
ASSERT_OFFSET(label_pd_ctx, fast_switch_flags, 140);
ASSERT_OFFSET(label_pd_ctx, bkup_frr_nh_pd, 144);
ASSERT_OFFSET(label_pd_ctx, fast_switch_word2, 152);
ASSERT_OFFSET(label_pd_ctx, sr_te_lspa_tbl_idx, 156);

/// One entry of the `sr_te_lspa` table. A label that is not pushed leaves its slot empty.
struct [[gnu::packed]] sr_te_lspa_entry {
  u8 reserved_0[2];
  u8 valid[FIB_HAL_LI_MAX_STACK_LABELS];
  u32 label[FIB_HAL_LI_MAX_STACK_LABELS];
};
ASSERT_SIZE(sr_te_lspa_entry, 52);
ASSERT_OFFSET(sr_te_lspa_entry, valid, 2);
ASSERT_OFFSET(sr_te_lspa_entry, label, 12);

/// The stacks of one SR-TE label: the primary and, for a protected label, the backup.
struct [[gnu::packed]] sr_te_li_hw_entries {
  u8 num_entries;
  sr_te_lspa_entry entry[2];
};
ASSERT_SIZE(sr_te_li_hw_entries, 105);
ASSERT_OFFSET(sr_te_li_hw_entries, entry, 1);

/// The engine context of a label stack push array; it stays zero for a stack that fits inline.
struct lspa_eng_ctx {
  u32 hw_idx;         ///< The external array, stored by the NP library; 0 for none.
  u8 num_labels : 6;  ///< Only the low bits of the count.
  u8 reserved_4_6 : 2;
  u8 reserved_5[3];
};
ASSERT_SIZE(lspa_eng_ctx, 8);
ASSERT_OFFSET(lspa_eng_ctx, reserved_5, 5);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_li_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_lspa_spec;

KORD_EXPORT u32 fib_hal_engine_li_init(u32 object_type, fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_lspa_init(u32 object_type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_li_fltr(trace_fltr_rec* table);

/// Hands the table on to the NP library as well, and returns the library's status.
KORD_EXPORT u32 fib_hal_engine_set_lspa_fltr(trace_fltr_rec* table);
