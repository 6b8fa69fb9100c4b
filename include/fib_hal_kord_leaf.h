// The leaf object, which installs prefixes in the route tables and labels in the label table.
// Recursive and placeholder LDIs and multicast legs read its context to point at its entry, the
// L2VPN LDI calls its label image builder, and start-up maps its label hash.
#pragma once

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_hw_leaf.h"
#include "fib_hal_kord_hw_mpls_leaf.h"
#include "hal_leaf.h"
#include "plat_interface.h"

struct trace_fltr_rec;

struct pd_leaf_flags {
  u8 hw_pgm_done : 1;  ///< The leaf's own entry is installed.
  u8 srv6_stats_allocated : 1;
  u8 reserved : 6;
};

struct pd_leaf_ctx {
  pd_leaf_flags flag;
  u8 reserved_1;
  u16 local_sid_opcode;  ///< Under which the leaf has an `srv6_local_sid` entry; 0 for none.
  /// The `ip_leaf` index of an IP or PW-HE leaf; for a route without `hw_pgm_done`, one that a
  /// failed add could not give back. For any other label its key: label * 2 + EOS, or the label
  /// alone when the EOS halves are merged.
  u32 rdt_hw_idx;
  u32 srv6_stats_ptr;  ///< The forwarding counter, set by the platform; the drop counter is next.
  u8 reserved_12[12];
};
ASSERT_SIZE(pd_leaf_ctx, 24);
ASSERT_OFFSET(pd_leaf_ctx, rdt_hw_idx, 4);
ASSERT_OFFSET(pd_leaf_ctx, srv6_stats_ptr, 8);

/// The key of a route, passed by value. Its length travels in the leaf result.
struct [[gnu::packed]] rdt_key {
  u16 vrfid_16;   ///< HW_LEAF_NO_TABLE for a link-local prefix, or one without a table.
  u8 prefix[20];  ///< Network byte order: 4 bytes for IPv4, 16 for IPv6, 20 for link-local.
};
ASSERT_SIZE(rdt_key, 22);
ASSERT_OFFSET(rdt_key, prefix, 2);

/// What the EOS merge remembers of a label, so that an update of one half can write both. All zero
/// when neither half is known. The entries outlive the process, so the layout is a file format.
struct label_hash_entry {
  u8 eos0_recursive : 1;
  u8 eos1_recursive : 1;
  u8 eos0_valid : 1;
  u8 eos1_valid : 1;
  u8 reserved_flags : 4;
  u8 reserved_1[3];
  u32 ext_lsp_ptr;  ///< Of the recursive half, as are the inline labels.
  u64 inline_label0 : 20;
  u64 inline_label1 : 20;
  u64 inline_label2 : 20;
  u64 reserved_15 : 4;
  u32 inline_label3 : 20;
  u32 inline_valid : 4;  ///< Bit i belongs to label i.
  u32 reserved_19 : 8;
  u32 sub_type;  ///< The fib_hal_leaf_sub_type that owns the entry.
  u32 eos0_ldi_ptr;
  u8 eos0_num_paths;
  u8 reserved_29[3];
  u32 eos1_ldi_ptr;
  u8 eos1_num_paths;
  u8 reserved_37[3];
};
ASSERT_SIZE(label_hash_entry, 40);
ASSERT_OFFSET(label_hash_entry, ext_lsp_ptr, 4);
ASSERT_OFFSET(label_hash_entry, sub_type, 20);
ASSERT_OFFSET(label_hash_entry, eos0_ldi_ptr, 24);
ASSERT_OFFSET(label_hash_entry, eos0_num_paths, 28);
ASSERT_OFFSET(label_hash_entry, eos1_ldi_ptr, 32);
ASSERT_OFFSET(label_hash_entry, eos1_num_paths, 36);

/// `max_labels` entries, indexed by label. Start-up maps it, in merge mode 1 only.
KORD_EXPORT label_hash_entry* fib_hal_label_hash;

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_leaf_spec;

KORD_EXPORT u32 fib_hal_engine_leaf_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_leaf_fltr(trace_fltr_rec* table);
KORD_EXPORT void fib_hal_engine_set_ipv6_ll_fltr(trace_fltr_rec* table);

/// Gives the calling thread a trace id if it has none.
KORD_EXPORT void fib_hal_kord_leaf_ensure_tid();

/// Builds a label leaf into HW_MPLS_LEAF_IMAGES zeroed images, fetching what the leaf points at
/// through the caller's `spec`. `pgm_np_all` receives 1 when the first running NP's image serves
/// all NPs, and `lsp_stats` the label's statistics words by NP number, if it has any. `pwhe_tcam`
/// may be null.
KORD_EXPORT u32 fib_hal_kord_get_mpls_leaf_result(mpls_leaf_hw* images, hal_leaf* leaf,
                                                  u32* pgm_np_all, u32** lsp_stats,
                                                  const fib_hal_obj_spec* spec,
                                                  fib_hal_cltn_buf* cltn_buf,
                                                  pwhe_tcam_addrs* pwhe_tcam, u32 pbts_allowed);

/// Looks an IPv4 route up. `leaf_hw` brings the prefix length and receives the stored result.
KORD_EXPORT u32 fib_hal_kord_get_rdt_prefix_2_leafresult(u32 np_id, hw_leaf_result* leaf_hw,
                                                         rdt_key key);

/// Writes the keyless `ip_leaf` entry that a PW-HE label gets in place of a label entry.
KORD_EXPORT u32 fib_hal_engine_pwhe_dummy_leaf(mpls_leaf_hw* org_mpls_leaf_hw, hal_leaf* leaf,
                                               u32 pgm_np_all, fib_hal_obj* obj);
KORD_EXPORT u32 fib_hal_engine_pwhe_dummy_leaf_delete(u32 type, pd_leaf_ctx* ctx, fib_hal_obj* obj);

/// Prints the blocks of the light-weight LDI that a non-recursive leaf points at.
KORD_EXPORT u32 fib_hal_get_nrldi_hw_data(fib_hal_obj* obj, hal_leaf* leaf, fib_hal_shbuf* shbuf);

/// Writes the low 24 bits of an LDI pointer into three key bytes, most significant first.
KORD_EXPORT void fib_hal_kord_ldi_ptr_to_key(u32 ldi_ptr, u8* key);
