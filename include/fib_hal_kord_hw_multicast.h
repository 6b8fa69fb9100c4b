// The entries of the two multicast tables, as the NP reads them: `p2mp_mpls_lpbck`, which holds a
// P2MP label's output lists, and `label_rpf`.
#pragma once

#include "plat_types.h"

/// Names one copy in one generation of an NP's output list.
struct [[gnu::packed]] ol_key {
  u16 olist_index;
  u16 reserved_2;
  u32 mpls_lbl : 20;
  u32 reserved_label : 12;
  u8 table_id;
  u8 reserved_9[3];
};
ASSERT_SIZE(ol_key, 12);
ASSERT_OFFSET(ol_key, table_id, 8);

/// Where the copy goes: to a leg's NR-LDI bucket, to its R-LDI entry, or to the other rack. The
/// three forms share no field but the flags and the hash, and leave the others' fields 0.
struct [[gnu::packed]] ol_res {
  u8 irl_copy : 1;
  u8 rldi_copy : 1;
  u8 reserved_flags : 6;
  u8 p2mp_imp_null;  ///< NR-LDI form.
  u16 reserved_2;
  u32 nrldi_idx;
  u32 rldi_idx;
  u32 primary_fgid;    ///< Inter-rack form.
  u32 backup_fgid;     ///< Inter-rack form.
  u32 np_stats_base;   ///< Inter-rack form.
  u32 stats_ptr;       ///< R-LDI form.
  u32 label_raw_hash;  ///< Both forms of a leg.
};
ASSERT_SIZE(ol_res, 32);
ASSERT_OFFSET(ol_res, p2mp_imp_null, 1);
ASSERT_OFFSET(ol_res, nrldi_idx, 4);
ASSERT_OFFSET(ol_res, rldi_idx, 8);
ASSERT_OFFSET(ol_res, primary_fgid, 12);
ASSERT_OFFSET(ol_res, backup_fgid, 16);
ASSERT_OFFSET(ol_res, np_stats_base, 20);
ASSERT_OFFSET(ol_res, stats_ptr, 24);
ASSERT_OFFSET(ol_res, label_raw_hash, 28);

/// Names a block of 32 consecutive uidbs of one RPF id.
struct [[gnu::packed]] hw_label_rpf_key {
  u16 rpf_id;
  u16 uidb_idx;  ///< uidb / 32.
};
ASSERT_SIZE(hw_label_rpf_key, 4);
ASSERT_OFFSET(hw_label_rpf_key, uidb_idx, 2);

struct [[gnu::packed]] hw_label_rpf_result {
  u32 bitmap;  ///< Bit b: uidb `uidb_idx` * 32 + b is accepted.
};
ASSERT_SIZE(hw_label_rpf_result, 4);
