// The platform's statistics library. An allocation gives an object one counter on each NP and
// stores their words, by NP number, in the object's engine context. Allocating what the context
// already holds changes nothing.
#pragma once

#include "plat_types.h"

struct engine_caps;
struct fib_hal_obj;
struct hal_idb;
struct hal_leaf;
struct hal_li;
struct label_pd_ctx;
struct mol_pd_ctx;
struct nh_all;
struct nh_pd_ctx;
struct te_eng_pdctx;

extern "C" {

// An interface's counters of one idb_stats_kind; the library also keeps `stats_kinds`. Only PW-HE
// interfaces name a protocol index and a trace tag; other callers pass 0. Freeing a kind that the
// interface does not have succeeds.
u32 fib_hal_kord_idb_alloc_stats(fib_hal_obj* obj, const hal_idb* idb, u32 kind, u32 proto,
                                 u32 ltrace_tag);
u32 fib_hal_kord_idb_free_stats(fib_hal_obj* obj, const hal_idb* idb, u32 kind, u32 proto,
                                u32 ltrace_tag);

// The counters of a transmit next hop that does not share its interface's. The options are 0.
u32 fib_adj_kord_lc_alloc_output_stats(u64 proto_hdl, u32 ifh, u32 pcode, nh_pd_ctx* ctx,
                                       const u8* nh_addr, u32 nh_addr_len, u64 pi_obj_identifier,
                                       u64 option_1, u64 option_2, u64 option_3);
u32 vyn_fib_free_adj_stats_ptr(u64 proto_hdl, u32 ifh, u32 pcode, nh_pd_ctx* ctx, const u8* nh_addr,
                               u32 nh_addr_len, u64 pi_obj_identifier, u64 option_1, u64 option_2);

// A TE tunnel's `stats_ptr` or, for the IPv6 protocol code, the array at its `v6_stats_ptr`.
// Freeing what was never allocated succeeds.
u32 fib_hal_kord_te_nh_alloc_stats(u32 tunnel_ifh, u32 pcode, te_eng_pdctx* ctx,
                                   u64 pi_obj_identifier);
u32 fib_hal_kord_te_nh_free_stats(u32 tunnel_ifh, u32 pcode, te_eng_pdctx* ctx,
                                  u64 pi_obj_identifier);

// A label's counters; the library also sets and clears LABEL_FLAG_STATS.
u32 vyn_fib_li_stats_alloc(label_pd_ctx* ctx, const hal_li* li);
u32 vyn_fib_li_stats_alloc_nhinfo(label_pd_ctx* ctx, const hal_li* li, const nh_all* nh,
                                  const engine_caps* caps);
u32 vyn_fib_li_stats_free(label_pd_ctx* ctx, const hal_li* li);

// The forwarding and drop counters of an SRv6 local SID: one pair for all NPs.
u32 vyn_fib_srv6_leaf_stats_alloc(const hal_leaf* leaf);
u32 vyn_fib_srv6_leaf_stats_free(const hal_leaf* leaf);

// Both statistics arrays of a replication node.
u32 fib_hal_kord_mol_alloc_stats(u64 pi_obj_identifier, mol_pd_ctx* ctx);
u32 fib_hal_kord_mol_free_stats(u64 pi_obj_identifier, mol_pd_ctx* ctx);
}
