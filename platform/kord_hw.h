// The NP hardware library: what differs between generations of NPs. It reports their capabilities,
// keeps the label stacks that do not fit into an entry, and takes entries apart for the shows.
#pragma once

#include "plat_types.h"

struct engine_caps;
struct fib_hal_cltn_buf;
struct fib_hal_engine_rsrc;
struct fib_hal_obj;
struct fib_hal_shbuf;
struct hal_leaf;
struct hal_lspa;
struct hal_proto_gbl;
struct hal_rec_shldi_attr;
struct hw_leaf_result;
struct lspa_eng_ctx;
struct np_specific_words;
struct rldi_pd_ctx;
struct trace_fltr_rec;

/// What an entry carries as `ecmp_table_base`, by the kind of block that it points at. None is 0.
struct kord_ecmp_table_bases {
  u32 nr_ldi;
  u32 r_ldi;
  u32 second_level_r_ldi;
};

enum kord_lspa_op : u32 {
  KORD_LSPA_FREE = 0,
  KORD_LSPA_ALLOC = 1,  ///< Rewrites the stack that the context already holds.
};

extern "C" {

// ---- Capabilities

u32 kord_hw_init_common_capabilities(engine_caps* caps);
u32 kord_hw_rec_shldi_init(np_specific_words* words);
/// Non-zero: the recursive LDI has more paths than the NPs can spread traffic over.
u32 kord_hw_check_max_paths(const hal_rec_shldi_attr* attr);
u32 kord_hw_get_max_labels();
/// The VRF id that stands for none.
u32 kord_hw_get_invalid_vrf_id();
u32 kord_hw_is_mpls_bvi_supported();
/// Non-zero: the two end-of-stack halves of a label share one entry.
u32 kord_hw_eos_merge_init();
void kord_hw_init_ecmp_table_base(kord_ecmp_table_bases* bases);

// ---- Subscribers

/// Adds to the result of a route over a virtual subscriber interface what its flows are hashed by.
u32 kord_hw_subscriber_leaf_hash_set(const hal_leaf* leaf, hw_leaf_result* result);

// ---- GRE tunnels

/// Non-zero: the NPs keep outer IPv6 addresses in the `gre_encap` and `gre_ifh2index` tables.
u32 kord_hw_iptunl_gre_encap_used();
/// Non-zero: tunnels have no rx adjacency of their own.
u32 kord_hw_iptunl_rx_adj_not_used();
/// Deletes a `gre_encap` block and gives it back.
u32 kord_hw_buddy_del_release_gre_encap(u64 prm, u32 np, u32 base, u32 count);

// ---- Start-up and card-wide settings

u32 kord_hw_ll_support();
u32 kord_p2mp_commonization_support();

/// Non-zero: the NPs skip load balancing until the uidb library is told that it is needed.
u32 kord_hw_ecmp_bypass_init();
void kord_hw_gal_label_init(u64 prm);
u32 kord_hw_modulo_table_init();

u32 kord_hw_get_hash_fields_value(u8* value, u64 prm);
u32 kord_hw_program_hash_fields_value(u8 value, u64 prm);
u32 kord_hw_program_hash_rotate_value(u8 value, fib_hal_engine_rsrc** contexts);
u32 kord_hw_program_hash_fields_l4_gtp_value(u8 value, fib_hal_engine_rsrc** contexts);
u32 kord_hw_program_hash_fields_ipv6_flow_label_control_value(u8 value,
                                                              fib_hal_engine_rsrc** contexts);
u32 kord_hw_program_hash_fields_mpls_entropy_label_control_value(u8 value, u64 prm,
                                                                 fib_hal_engine_rsrc** contexts);

u32 kord_hw_set_proto_gbl(const hal_proto_gbl* proto_gbl, u64 prm);

/// `mask` is in the fabric's form.
u32 kord_hw_program_p2mp_frr_slotmask(u64 prm, u32 mask);

// ---- External label stacks

/// The stack of a label stack object. The library stores and clears the context's `hw_idx`.
u32 kord_hw_alloc_lspa(lspa_eng_ctx* ctx, const hal_lspa* lspa, u64 prm, u32 op);
/// Stores the pointer to that stack in `lspa_word`. `leaf_result` is null for a label entry.
u32 kord_hw_write_lspa(fib_hal_cltn_buf* cltn_buf, const hal_lspa* lspa, void* leaf_result,
                       u32* lspa_word, u64 prm);
u32 kord_hw_lspa_show(fib_hal_obj* obj, const hal_lspa* lspa, fib_hal_shbuf* shbuf, u64 prm);
u32 kord_hw_set_lspa_fltr(trace_fltr_rec* table);

// The stack of one path of a recursive LDI, in the context's `ext_lspa[path]`. An allocation
// overwrites that word; freeing leaves it as it is.
u32 kord_hw_ldi_alloc_lspa(rldi_pd_ctx* ctx, u32 path, const hal_lspa* lspa);
u32 kord_hw_ldi_free_lspa(rldi_pd_ctx* ctx, u32 path);

// ---- The keys in an entry that was read back; 0 when it has none

// Of an SR-TE tunnel's NR-LDI bucket.
void kord_hw_get_rx_adj_key_from_te_nh_srte_nrldi(const void* result, u32* key);
void kord_hw_get_tx_adj_key_from_te_nh_srte_nrldi(const void* result, u32* key);

// Of a `te_nh` entry.
void kord_hw_get_rx_adj_key_from_te_nh_mpls_frr_prim(const void* result, u32* key);
void kord_hw_get_tx_adj_key_from_te_nh_mpls_frr_prim(const void* result, u32* key);
void kord_hw_get_bkup_te_nh_index_from_pri_te_nh(const void* result, u32* key);
}
