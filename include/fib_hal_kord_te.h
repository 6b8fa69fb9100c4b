// TE tunnel next hops: the `te_nh` entry, which fast reroute writes too, and the engine context
// that LDI paths, labels, fasttrack and fast reroute read.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_te.h"

struct fib_hal_shbuf;
struct nh_all;
struct nh_pd_ctx;
struct trace_fltr_rec;

/// One entry of the `te_nh` table, as the NP reads it.
struct [[gnu::packed]] hw_te_nh {
  u8 incomplete : 1;  ///< A placeholder, which holds nothing else but `stats_ptr`.
  u8 tunnel_over_tunnel : 1;
  u8 path_ss_valid : 1;
  u8 reserved_0_3 : 1;
  u8 frr_backup : 1;  ///< The backup entry of an MPLS fast-reroute pair.
  u8 srte_no_backup : 1;
  u8 reserved_0_6 : 2;
  u8 nhid_valid : 1;
  u8 reserved_1_1 : 7;
  u8 reserved_2[2];
  u32 rx_adj_idx;  ///< For a protected path, the protect object's special rx adjacency.
  u32 tx_adj_idx;
  u32 path_ss_idx;  ///< The MPLS-TP path selector.
  u32 bkup_te_nh_idx;
  u32 label1;
  u8 label1_valid;
  u32 label2;
  u8 label2_valid;  ///< Also set, with or without a label, for SR-TE with a backup path.
  u32 label3;
  u8 label3_valid;
  u8 reserved_35[5];
  u32 stats_ptr;  ///< The only word that differs between NPs.
  u32 srte_nrldi_idx;
  u32 srte_lsp_nrldi_idx;
  u8 reserved_52[4];
  u32 nhid;
  u8 sr_num_path;
  u8 reserved_61[3];
  u32 ecmp_table_base;
};
ASSERT_SIZE(hw_te_nh, 68);
ASSERT_OFFSET(hw_te_nh, rx_adj_idx, 4);
ASSERT_OFFSET(hw_te_nh, tx_adj_idx, 8);
ASSERT_OFFSET(hw_te_nh, path_ss_idx, 12);
ASSERT_OFFSET(hw_te_nh, bkup_te_nh_idx, 16);
ASSERT_OFFSET(hw_te_nh, label1, 20);
ASSERT_OFFSET(hw_te_nh, label1_valid, 24);
ASSERT_OFFSET(hw_te_nh, label2, 25);
ASSERT_OFFSET(hw_te_nh, label2_valid, 29);
ASSERT_OFFSET(hw_te_nh, label3, 30);
ASSERT_OFFSET(hw_te_nh, label3_valid, 34);
ASSERT_OFFSET(hw_te_nh, stats_ptr, 40);
ASSERT_OFFSET(hw_te_nh, srte_nrldi_idx, 44);
ASSERT_OFFSET(hw_te_nh, srte_lsp_nrldi_idx, 48);
ASSERT_OFFSET(hw_te_nh, nhid, 56);
ASSERT_OFFSET(hw_te_nh, sr_num_path, 60);
ASSERT_OFFSET(hw_te_nh, ecmp_table_base, 64);

/// The channel id of a tunnel whose egress NP is not known.
inline constexpr u32 TE_CHAN_ID_NONE = 255;

// Bits of `te_eng_pdctx::flags`.
inline constexpr u16 TE_FLAG_TX_NH = 0x0002;  ///< The path has a transmit side.
inline constexpr u16 TE_FLAG_PROTECTED = 0x0004;
inline constexpr u16 TE_FLAG_INCOMPLETE = 0x0020;  ///< Was incomplete once; never cleared.
inline constexpr u16 TE_FLAG_TX_CHANNEL = 0x0040;  ///< Leaves over a bundle or virtual interface.
inline constexpr u16 TE_FLAG_TP_BKUP = 0x0200;     ///< The MPLS-TP backup entry is written.
inline constexpr u16 TE_FLAG_STATS = 0x0400;
inline constexpr u16 TE_FLAG_V6_STATS = 0x0800;
inline constexpr u16 TE_FLAG_V6_PGMD = 0x1000;    ///< The IPv6 companion follows the tunnel.
inline constexpr u16 TE_FLAG_FASTNRLDI = 0x2000;  ///< A FastNRLDI bucket has copied the tunnel.

/// The engine context of a TE next hop. An index of 0 means no entry.
struct te_eng_pdctx {
  u32 chan_id;
  u32 te_nh_idx;
  u32 v6te_nh_idx;  ///< The IPv6 companion entry, reserved by the first IPv6 path.
  u16 flags;
  u16 reserved_14;
  u32 path_ss;
  u32 rx_adj;
  u32 tx_adj;
  u32 bkup_te_nh;  ///< Owned only by an MPLS-TP tunnel; else it is the related tunnel's entry.
  u32 tp_bkup_rx_adj;
  u32 tp_bkup_tx_adj;
  u32 nhid;  ///< The one whose slow-path entry was last written.
  u32 stats_ptr[FIB_HAL_MAX_NP];
  u8 reserved_76[68];
  u32* v6_stats_ptr;  ///< The companion's word per NP, supplied by the platform; may be null.
  u8 reserved_152[8];
  nh_pd_ctx* nh_pd;  ///< The next hop under the tunnel: its tx context, else its rx context.
  u32 collapse_tx_adj_idx;
  u32 srte_nrldi_idx;
  u32 srte_lsp_nrldi_idx;
  u32 reserved_180;
};
ASSERT_SIZE(te_eng_pdctx, 184);
ASSERT_OFFSET(te_eng_pdctx, te_nh_idx, 4);
ASSERT_OFFSET(te_eng_pdctx, v6te_nh_idx, 8);
ASSERT_OFFSET(te_eng_pdctx, flags, 12);
ASSERT_OFFSET(te_eng_pdctx, path_ss, 16);
ASSERT_OFFSET(te_eng_pdctx, rx_adj, 20);
ASSERT_OFFSET(te_eng_pdctx, tx_adj, 24);
ASSERT_OFFSET(te_eng_pdctx, bkup_te_nh, 28);
ASSERT_OFFSET(te_eng_pdctx, tp_bkup_rx_adj, 32);
ASSERT_OFFSET(te_eng_pdctx, tp_bkup_tx_adj, 36);
ASSERT_OFFSET(te_eng_pdctx, nhid, 40);
ASSERT_OFFSET(te_eng_pdctx, stats_ptr, 44);
ASSERT_OFFSET(te_eng_pdctx, v6_stats_ptr, 144);
ASSERT_OFFSET(te_eng_pdctx, nh_pd, 160);
ASSERT_OFFSET(te_eng_pdctx, collapse_tx_adj_idx, 168);
ASSERT_OFFSET(te_eng_pdctx, srte_nrldi_idx, 172);
ASSERT_OFFSET(te_eng_pdctx, srte_lsp_nrldi_idx, 176);

/// For a companion entry that was given back or never granted.
inline void forget_companion(te_eng_pdctx& ctx) {
  ctx.v6te_nh_idx = 0;
  ctx.flags &= ~TE_FLAG_V6_PGMD;
}

/// In `v6te_pd_flags`: the tunnel was incomplete at its last update.
inline constexpr u16 V6TE_FLAG_INCOMPLETE = 0x100;

/// The engine context of an IPv6 TE next hop, which owns no NP entry.
struct v6te_eng_ctx {
  u16 v6te_pd_flags;
  u8 reserved_2[6];
};
ASSERT_SIZE(v6te_eng_ctx, 8);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_nhinfo_te_nh_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_nhinfo_v6te_nh_spec;

KORD_EXPORT u32 fib_hal_engine_te_nh_init(u32 object_type, fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_v6te_nh_init(u32 object_type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_tenh_fltr(trace_fltr_rec* table);
KORD_EXPORT void fib_hal_engine_set_v6tenh_fltr(trace_fltr_rec* table);
KORD_EXPORT u32 fib_hal_kord_te_nh_get_tid();

/// Takes the adjacency indices and the channel of `nh` into `ctx`, which may be a zeroed scratch
/// record. It also links the next hop's tx context to its rx context.
KORD_EXPORT u32 fib_hal_kord_te_nh_get_nh_rx_tx(te_eng_pdctx* ctx, const nh_all* nh);

/// Says in a show that a `te_nh` entry names no adjacency on its `side`, in a line of up to `size`
/// bytes. A failed print is told to the operator in the words `print_failed`.
void show_unprogrammed_adjacency(fib_hal_shbuf* shbuf, u32 size, const char* label,
                                 const char* side, const char* print_failed);

/// Reserves one `te_nh` entry.
KORD_EXPORT u32 fib_hal_kord_te_reserve_hwent(u32* lptr_out);

/// Adds (`modify` 0) or rewrites the IPv6 companion entry. An add reserves the entry itself unless
/// `*reserved` names one, which the caller has then stored in `v6te_nh_idx`.
KORD_EXPORT u32 fib_hal_kord_v6_tenh_createmodif(u32 modify, const u32* reserved, te_eng_pdctx* ctx,
                                                 const hal_te_nh* te_nh);

/// Deletes a companion entry and gives its index back; 0 sends nothing.
KORD_EXPORT u32 fib_hal_kord_v6_tenh_del(u32 lptr);
