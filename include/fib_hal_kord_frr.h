// Fast-reroute next hops. A protected path gets a special rx adjacency of its own, so that a
// switch-over rewrites that one entry however many routes use the path. TE next hops, label
// information and label leaves read the MPLS contexts; LDI buckets read the IP/LDP ones.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_hw_adj.h"
#include "hal_frr.h"

struct te_eng_pdctx;
struct trace_fltr_rec;

/// The special rx adjacency of one path.
struct frr_path_adj {
  u32 rx_adj_idx;  ///< 0 for none.
};

struct frr_protect_adj {
  frr_path_adj primary;
};

// Bits of `flags` in the two MPLS contexts.
inline constexpr u32 MPLS_FRR_FLAG_BKUP_ENTRY = 0x02;  ///< The dummy pair has a backup entry.
inline constexpr u32 MPLS_FRR_FLAG_BKUP_SET_UP = 0x04;
inline constexpr u32 MPLS_FRR_FLAG_PROT_SET_UP = 0x08;
/// The resource manager refused to delete the pair, whose indices stay for the next create or
/// delete to finish it.
inline constexpr u32 MPLS_FRR_FLAG_PAIR_UNWRITTEN = 0x10;

struct mpls_frr_prot_eng_ctx {
  u32 flags;
  u32 frr_lc_bitmask;  ///< The slots behind the protected interface, as of the last switch-over.
  frr_protect_adj frr;
  hw_rx_adj frr_special_rx_entry;
  u8 reserved_43[5];
};
ASSERT_SIZE(mpls_frr_prot_eng_ctx, 48);
ASSERT_OFFSET(mpls_frr_prot_eng_ctx, frr.primary.rx_adj_idx, 8);
ASSERT_OFFSET(mpls_frr_prot_eng_ctx, frr_special_rx_entry, 12);

struct mpls_frr_bkup_eng_ctx {
  u32 flags;
  u32 reserved_4;
  u32 dummy_te_nh_idx;       ///< The primary entry of the dummy `te_nh` pair; 0 for none.
  u32 dummy_bkup_te_nh_idx;  ///< The entry after it, when the backup is a plain next hop.
  u32 bkup_te_chan_id;       ///< The backup tunnel's channel, or all NPs for a plain next hop.
  u32 reserved_20;
  te_eng_pdctx* bkup_te_nh_pd;        ///< Null when the backup is a plain next hop.
  mpls_frr_prot_eng_ctx* prot_nh_pd;  ///< Where a fast-switched label finds its special rx entry.
  u8 reserved_40[8];
};
ASSERT_SIZE(mpls_frr_bkup_eng_ctx, 48);
ASSERT_OFFSET(mpls_frr_bkup_eng_ctx, dummy_te_nh_idx, 8);
ASSERT_OFFSET(mpls_frr_bkup_eng_ctx, dummy_bkup_te_nh_idx, 12);
ASSERT_OFFSET(mpls_frr_bkup_eng_ctx, bkup_te_chan_id, 16);
ASSERT_OFFSET(mpls_frr_bkup_eng_ctx, bkup_te_nh_pd, 24);
ASSERT_OFFSET(mpls_frr_bkup_eng_ctx, prot_nh_pd, 32);

/// The backup tunnel's collapse entry, which fast-switched labels copy into their entries; 0 for a
/// plain next hop or a backup without its pair.
u32 mpls_frr_copied_tunnel_adj(const mpls_frr_bkup_eng_ctx& backup);

// Bits of `flags` in the two IP/LDP contexts: which entries are programmed.
inline constexpr u32 IPLDP_FRR_FLAG_SPECIAL_RX = 0x1;
inline constexpr u32 IPLDP_FRR_FLAG_PRI_TE_NH = 0x2;
inline constexpr u32 IPLDP_FRR_FLAG_BKUP_TE_NH = 0x4;  ///< Its own entry, never a tunnel's.

struct ipldp_frr_prot_eng_ctx {
  u32 flags;
  u32 frr_lc_bitmask;  ///< The slots behind the protected interface, as of the last switch-over.
  frr_protect_adj frr;
  hw_rx_adj frr_special_rx_entry;  ///< LDI buckets read its `adj_down` and its interface handle.
  u8 reserved_43;
  u32 tx_adj;  ///< Of the primary path; the backup's create writes it.
  u8 reserved_48[12];
};
ASSERT_SIZE(ipldp_frr_prot_eng_ctx, 60);
ASSERT_OFFSET(ipldp_frr_prot_eng_ctx, frr.primary.rx_adj_idx, 8);
ASSERT_OFFSET(ipldp_frr_prot_eng_ctx, frr_special_rx_entry, 12);
ASSERT_OFFSET(ipldp_frr_prot_eng_ctx, tx_adj, 44);

struct ipldp_frr_bkup_eng_ctx {
  u32 flags;
  u32 frr_lc_bitmask;  ///< Only shown.
  u32 pri_te_nh;       ///< The `te_nh` entry that LDI buckets point at; 0 for none.
  u32 bakup_te;        ///< The backup's own `te_nh` entry, or the backup tunnel's.
  u32 rx_adj;          ///< The ordinary rx adjacency of the backup path.
  hw_rx_adj frr_special_rx_entry;
  u8 reserved_51;
  u32 tx_adj;
  frr_path_adj backup;
};
ASSERT_SIZE(ipldp_frr_bkup_eng_ctx, 60);
ASSERT_OFFSET(ipldp_frr_bkup_eng_ctx, pri_te_nh, 8);
ASSERT_OFFSET(ipldp_frr_bkup_eng_ctx, frr_special_rx_entry, 20);
ASSERT_OFFSET(ipldp_frr_bkup_eng_ctx, tx_adj, 52);
ASSERT_OFFSET(ipldp_frr_bkup_eng_ctx, backup.rx_adj_idx, 56);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_mpls_frr_protect_nh_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_mpls_frr_backup_nh_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_ipldp_frr_protect_nh_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_ipldp_frr_backup_nh_spec;

// `type` chooses between a family's protect and backup tables.
KORD_EXPORT u32 fib_hal_engine_mpls_frr_nh_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_ipldp_frr_nh_init(u32 type, fib_hal_obj_spec* spec);

KORD_EXPORT void fib_hal_engine_set_mpls_frr_fltr(trace_fltr_rec* table);
KORD_EXPORT void fib_hal_engine_set_ipldp_frr_fltr(trace_fltr_rec* table);
KORD_EXPORT u32 fib_hal_kord_ipldp_frr_get_tid();
