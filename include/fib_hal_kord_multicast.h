// P2MP labels: the engine contexts of a replication node (MOL) and of its legs (MPIs). Both layouts
// are fixed, because the platform's replication and statistics libraries receive them whole. The
// label leaf and the L2VPN flood-list translation read the node's context.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_multicast.h"
#include "plat_list.h"

struct trace_fltr_rec;

/// The channel id or NP number that stands for none.
inline constexpr u32 MOL_NO_NP = 255;

/// The length of a node's statistics arrays, which are indexed by NP number.
inline constexpr u32 MOL_STATS_WORDS = 24;

/// A node's legs on one NP, and the output list that was last built from them.
struct mol_np_info {
  plat_list prim_list;  ///< Of mpi_pd_ctx, linked by `prim_list_node`.
  plat_list bkup_list;  ///< Of mpi_pd_ctx, linked by `bkup_list_node`.
  u32 olist_table_id;   ///< 0 or 1; the previous list lies under the other id.
  u32 olist_prim_cnt;   ///< How many leading copies are primary ones.
  u32 olist_cnt;        ///< All copies, primary and backup.
  u32 olist_prev_cnt;   ///< The copies of the previous list, until it is removed.
};
ASSERT_SIZE(mol_np_info, 560);
ASSERT_OFFSET(mol_np_info, bkup_list, 272);
ASSERT_OFFSET(mol_np_info, olist_table_id, 544);
ASSERT_OFFSET(mol_np_info, olist_prim_cnt, 548);
ASSERT_OFFSET(mol_np_info, olist_cnt, 552);
ASSERT_OFFSET(mol_np_info, olist_prev_cnt, 556);

/// The copy that crosses the inter-rack link.
struct mol_irl_ctx {
  u32 irl_local;    ///< 1: this card makes the copy.
  u32 irl_primary;  ///< 1: the copy carries the primary path; 0: the backup path.
  u32 irl_ifh_cid;  ///< The NP of the link's interface, or MOL_NO_NP.
  u32 irl_ifh;
  u32 remote_primary_slotmask;  ///< The leaf's show prints the two masks as fabric group ids.
  u32 remote_backup_slotmask;
};
ASSERT_SIZE(mol_irl_ctx, 24);

enum mol_p2mp_role : u32 {
  MOL_ROLE_HEAD = 0,
  MOL_ROLE_TAIL = 1,
  MOL_ROLE_MIDPOINT = 2,
  MOL_ROLE_BUD = 3,
  MOL_ROLE_NONE = 4,
};

// Bits of a node's `flags`.
inline constexpr u8 MOL_FLAG_OLIST_CHANGED = 0x01;      ///< Never cleared once set.
inline constexpr u8 MOL_FLAG_NPMASK_REGISTERED = 0x08;  ///< With the NP-mask library, as `rpfid`.

struct mol_pd_ctx {
  mol_np_info np_info[FIB_HAL_MAX_NP];
  u32 np_stats_ptr[MOL_STATS_WORDS];
  u32 np_stats_ptr2[MOL_STATS_WORDS];
  u32 lspvif_stats[MOL_STATS_WORDS];
  u32 ldi_tbl_idx;  ///< The label's own NR-LDI entry; 0: none.
  u32 repnode_id;   ///< The replication library's node, which the label leaf carries; 0: none.
  mol_irl_ctx irl_ctx;
  u16 prim_old_group_mask;  ///< What `old_prim_mgid` keeps once the node has left it.
  u16 bkup_old_group_mask;
  u32 old_prim_lbl_mgid;  ///< A label group that the node is leaving, as `old_prim_mgid`; 0: none.
  u32 decap_flag;
  u32 tunnel_ifh;
  u32 label;
  u32 old_bkup_lbl_mgid;
  u32 prim_mgid;      ///< Fabric multicast groups; 0: none.
  u32 old_prim_mgid;  ///< A group that the node is leaving, until the fabric has let it go; 0:
                      ///< none.
  u32 bkup_mgid;
  u32 old_bkup_mgid;
  u32 prim_lbl_mgid;
  u32 bkup_lbl_mgid;
  u32 rpfid;
  u32 old_rpfid;
  u32 prim_mgid_np_mask;  ///< The masks use their low 16 bits.
  u32 bkup_mgid_np_mask;
  u32 prim_mgid_np_mask_old;
  u32 bkup_mgid_np_mask_old;
  u8 flags;              ///< MOL_FLAG_*.
  u8 prim_unprogrammed;  ///< 1: the fabric refused the group's stored mask, and is to get it again.
  u8 bkup_unprogrammed;
  u8 shares_masks;  ///< 1: the latest MGID computation found a tail or bud with an MGID RPF id.
  u8 reserved_4876[4];
  fib_hal_obj* hal_obj;  ///< Of the latest action, for the cleanup that follows it.
  u16 irl_bkup_np_mask;  ///< Bit n: NP n's inter-rack copy is a backup copy.
  u16 irl_copy_np_mask;  ///< Bit n: NP n's current output list begins with that copy.
  u32 primary_mgid_changed;
  u32 backup_mgid_changed;
  u32 rpfid_changed;  ///< 1: the masks are still registered under `old_rpfid`.
  mol_p2mp_role p2mp_role;
  mol_p2mp_role prev_p2mp_role;
};
ASSERT_SIZE(mol_pd_ctx, 4912);
ASSERT_OFFSET(mol_pd_ctx, np_stats_ptr, 4480);
ASSERT_OFFSET(mol_pd_ctx, np_stats_ptr2, 4576);
ASSERT_OFFSET(mol_pd_ctx, lspvif_stats, 4672);
ASSERT_OFFSET(mol_pd_ctx, ldi_tbl_idx, 4768);
ASSERT_OFFSET(mol_pd_ctx, repnode_id, 4772);
ASSERT_OFFSET(mol_pd_ctx, irl_ctx, 4776);
ASSERT_OFFSET(mol_pd_ctx, prim_old_group_mask, 4800);
ASSERT_OFFSET(mol_pd_ctx, bkup_old_group_mask, 4802);
ASSERT_OFFSET(mol_pd_ctx, old_prim_lbl_mgid, 4804);
ASSERT_OFFSET(mol_pd_ctx, decap_flag, 4808);
ASSERT_OFFSET(mol_pd_ctx, tunnel_ifh, 4812);
ASSERT_OFFSET(mol_pd_ctx, label, 4816);
ASSERT_OFFSET(mol_pd_ctx, old_bkup_lbl_mgid, 4820);
ASSERT_OFFSET(mol_pd_ctx, prim_mgid, 4824);
ASSERT_OFFSET(mol_pd_ctx, old_prim_mgid, 4828);
ASSERT_OFFSET(mol_pd_ctx, bkup_mgid, 4832);
ASSERT_OFFSET(mol_pd_ctx, old_bkup_mgid, 4836);
ASSERT_OFFSET(mol_pd_ctx, prim_lbl_mgid, 4840);
ASSERT_OFFSET(mol_pd_ctx, bkup_lbl_mgid, 4844);
ASSERT_OFFSET(mol_pd_ctx, rpfid, 4848);
ASSERT_OFFSET(mol_pd_ctx, old_rpfid, 4852);
ASSERT_OFFSET(mol_pd_ctx, prim_mgid_np_mask, 4856);
ASSERT_OFFSET(mol_pd_ctx, bkup_mgid_np_mask, 4860);
ASSERT_OFFSET(mol_pd_ctx, prim_mgid_np_mask_old, 4864);
ASSERT_OFFSET(mol_pd_ctx, bkup_mgid_np_mask_old, 4868);
ASSERT_OFFSET(mol_pd_ctx, flags, 4872);
ASSERT_OFFSET(mol_pd_ctx, prim_unprogrammed, 4873);
ASSERT_OFFSET(mol_pd_ctx, bkup_unprogrammed, 4874);
ASSERT_OFFSET(mol_pd_ctx, shares_masks, 4875);
ASSERT_OFFSET(mol_pd_ctx, hal_obj, 4880);
ASSERT_OFFSET(mol_pd_ctx, irl_bkup_np_mask, 4888);
ASSERT_OFFSET(mol_pd_ctx, irl_copy_np_mask, 4890);
ASSERT_OFFSET(mol_pd_ctx, primary_mgid_changed, 4892);
ASSERT_OFFSET(mol_pd_ctx, backup_mgid_changed, 4896);
ASSERT_OFFSET(mol_pd_ctx, rpfid_changed, 4900);
ASSERT_OFFSET(mol_pd_ctx, p2mp_role, 4904);
ASSERT_OFFSET(mol_pd_ctx, prev_p2mp_role, 4908);

// Bits of a leg's `flags`.
inline constexpr u32 MPI_FLAG_BOUND = 0x02;
inline constexpr u32 MPI_FLAG_PRIM_LOCAL = 0x04;
inline constexpr u32 MPI_FLAG_BKUP_LOCAL = 0x08;
inline constexpr u32 MPI_FLAG_MLDP_LFA = 0x10;  ///< The leg is an R-LDI entry.
inline constexpr u32 MPI_FLAG_IMP_NULL = 0x20;  ///< The leg has two NR-LDI buckets.

/// A leg's output-list index until the replication library assigns one.
inline constexpr u16 MPI_OLIST_IDX_NONE = 0xFFFF;

struct mpi_pd_ctx {
  plat_list_node prim_list_node;
  plat_list_node bkup_list_node;
  u32 flags;      ///< MPI_FLAG_*.
  u32 nrldi_idx;  ///< 0: none.
  u8 reserved_72[28];
  u32 rldi_idx;  ///< 0: none.
  u8 reserved_104[28];
  u32 stats_ptr[FIB_HAL_MAX_NP];
  u16 prim_olist_idx;
  u16 bkup_olist_idx;
  u16 np_prim_mask;  ///< The bit of the NP that holds the primary interface, if it is local.
  u16 np_bkup_mask;  ///< Likewise, but 0 when that is the primary's NP.
  u16 np_prim_mask_old;
  u16 np_bkup_mask_old;
  u32 li_aux_word;  ///< From the label information's context; the engine never reads it back.
  u32 primary_out_ifh;
  u32 backup_out_ifh;
  u8 reserved_188[8];
  u32 mpi_prim_ol;  ///< Primary out label.
  u32 mpi_bkup_ol;  ///< Backup out label of a protected TE leg.
  u32 mol_ll;       ///< The node's local label.
};
ASSERT_SIZE(mpi_pd_ctx, 208);
ASSERT_OFFSET(mpi_pd_ctx, bkup_list_node, 32);
ASSERT_OFFSET(mpi_pd_ctx, flags, 64);
ASSERT_OFFSET(mpi_pd_ctx, nrldi_idx, 68);
ASSERT_OFFSET(mpi_pd_ctx, rldi_idx, 100);
ASSERT_OFFSET(mpi_pd_ctx, stats_ptr, 132);
ASSERT_OFFSET(mpi_pd_ctx, prim_olist_idx, 164);
ASSERT_OFFSET(mpi_pd_ctx, bkup_olist_idx, 166);
ASSERT_OFFSET(mpi_pd_ctx, np_prim_mask, 168);
ASSERT_OFFSET(mpi_pd_ctx, np_bkup_mask, 170);
ASSERT_OFFSET(mpi_pd_ctx, np_prim_mask_old, 172);
ASSERT_OFFSET(mpi_pd_ctx, np_bkup_mask_old, 174);
ASSERT_OFFSET(mpi_pd_ctx, li_aux_word, 176);
ASSERT_OFFSET(mpi_pd_ctx, primary_out_ifh, 180);
ASSERT_OFFSET(mpi_pd_ctx, backup_out_ifh, 184);
ASSERT_OFFSET(mpi_pd_ctx, mpi_prim_ol, 196);
ASSERT_OFFSET(mpi_pd_ctx, mpi_bkup_ol, 200);
ASSERT_OFFSET(mpi_pd_ctx, mol_ll, 204);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_mol_spec;
KORD_EXPORT fib_hal_obj_spec fib_hal_kord_mpi_spec;

/// This card's rack and the other one; set by the node's init.
KORD_EXPORT u32 mol_my_rack_id;
KORD_EXPORT u32 mol_remote_rack_id;

/// The slot mask that stands for the inter-rack link; set by the platform.
KORD_EXPORT u32 mol_irl_intf_slot_mask;

KORD_EXPORT u32 fib_hal_engine_mol_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_mpi_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_mol_fltr(trace_fltr_rec* table);
KORD_EXPORT void fib_hal_engine_set_mpi_fltr(trace_fltr_rec* table);

// What a node's own LDI entry and its label leaf must agree on.

inline bool mol_is_overlay(const hal_mol& mol) { return mol.lspvif_ifh && !mol.mldp_tunnel; }
inline bool mol_has_receivers(const hal_mol& mol) { return mol.is_p2mp_tail || mol.is_p2mp_bud; }

/// The node's `mldp_tunnel`, or 1 where the card treats plain P2MP labels as mLDP tunnels too.
u32 mol_effective_mldp_tunnel(const hal_mol& mol);

/// Whether the label is an mLDP tunnel, or is treated like one.
bool mol_takes_mldp_form(const hal_mol& mol);

/// The instance of the table that the node names, or HW_LEAF_NO_TABLE.
u16 mol_table_instance(const hal_mol& mol);

/// Prints the node's legs on every running NP, each with its output-list entry. Always answers 0.
KORD_EXPORT u32 fib_hal_kord_show_mpi_olist_info(const mol_pd_ctx* mol, u32 unused,
                                                 fib_hal_shbuf* shbuf);
