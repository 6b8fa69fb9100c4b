// The HAL's attribute buffers for P2MP labels: the replication node (MOL), its legs (MPIs) and the
// label RPF lists. The label leaf and the L2VPN flood-list translation read the node's buffer too.
#pragma once

#include "hal_object.h"

struct label_rpf_eng_ctx;
struct mol_pd_ctx;
struct mpi_pd_ctx;

struct hal_mol_data {
  u32 rpf_id;  ///< Under which the node's fabric NP masks are shared with other labels; 0: none.
};

/// The replication node of one P2MP label.
struct hal_mol {
  hal_base<mol_pd_ctx> base;
  u32 label;  ///< The local label, in the low 20 bits.
  u8 reserved_44[12];
  u32 mol_param;  ///< Handed to the L2 side unchanged.
  u32 reserved_60;
  u32 is_p2mp_head;
  u32 is_p2mp_tail;
  u32 is_p2mp_bud;
  u32 decap_flag;
  u32 reserved_80;
  u32 tunnel_ifh;
  u32 head_req_flag;  ///< Non-zero: a head's modify sets FIB_HAL_REQ_MOL_HEAD.
  u32 rpf_id;         ///< The id that the NP checks; not the one in `mol_data`.
  u32 lspvif_ifh;     ///< 0: none.
  u32 reserved_flags_0 : 8;
  u32 mldp_ing_drop : 1;
  u32 mldp_peek : 1;
  u32 mldp_signal : 1;
  u32 mldp_egr_drop : 1;
  u32 l2vpn_mol : 1;
  u32 l2vpn_disposition : 1;  ///< With `l2vpn_mol`: packets go to `bdid` and are not forwarded.
  u32 reserved_flags_14 : 18;
  hal_mol_data mol_data;
  u8 reserved_108[20];
  u32 tbl_id;
  u32 tbl_id_alt;  ///< Used when `tbl_id` is 0.
  u32 reserved_136;
  u32 mldp_tunnel;
  u32 reserved_144;
  u32 bdid;  ///< Bridge domain.
  u8 reserved_152[8];
  u32 src_xid;  ///< Source cross-connect, as the HAL numbers it.
  u8 reserved_164[692];
  u32 encap_id;
  u32 reserved_860;
};
ASSERT_OFFSET(hal_mol, label, 40);
ASSERT_OFFSET(hal_mol, mol_param, 56);
ASSERT_OFFSET(hal_mol, is_p2mp_head, 64);
ASSERT_OFFSET(hal_mol, is_p2mp_tail, 68);
ASSERT_OFFSET(hal_mol, is_p2mp_bud, 72);
ASSERT_OFFSET(hal_mol, decap_flag, 76);
ASSERT_OFFSET(hal_mol, tunnel_ifh, 84);
ASSERT_OFFSET(hal_mol, head_req_flag, 88);
ASSERT_OFFSET(hal_mol, rpf_id, 92);
ASSERT_OFFSET(hal_mol, lspvif_ifh, 96);
ASSERT_OFFSET(hal_mol, mol_data, 104);
ASSERT_OFFSET(hal_mol, tbl_id, 128);
ASSERT_OFFSET(hal_mol, tbl_id_alt, 132);
ASSERT_OFFSET(hal_mol, mldp_tunnel, 140);
ASSERT_OFFSET(hal_mol, bdid, 148);
ASSERT_OFFSET(hal_mol, src_xid, 160);
ASSERT_OFFSET(hal_mol, encap_id, 856);

/// One outgoing leg of a replication node.
struct hal_mpi {
  hal_base<mpi_pd_ctx> base;
  u32 is_prim;       ///< Non-zero: the primary path leaves through an interface of this card.
  u32 is_bkup;       ///< The same for the backup path.
  u32 is_mldp_lfa;   ///< Non-zero: the leg is one R-LDI entry over a leaf or a light-weight LDI.
  u32 imp_null_mpi;  ///< Non-zero: an implicit-null leg, which takes two buckets.
  u32 primary_out_ifh;
  u32 backup_out_ifh;
};
ASSERT_OFFSET(hal_mpi, is_prim, 40);
ASSERT_OFFSET(hal_mpi, is_bkup, 44);
ASSERT_OFFSET(hal_mpi, is_mldp_lfa, 48);
ASSERT_OFFSET(hal_mpi, imp_null_mpi, 52);
ASSERT_OFFSET(hal_mpi, primary_out_ifh, 56);
ASSERT_OFFSET(hal_mpi, backup_out_ifh, 60);

inline constexpr u32 FIB_RPF_PD_MAX_INTF_CNT = 64;

/// The interfaces on which the labels of one RPF id are accepted.
struct label_rpf_attr {
  hal_base<label_rpf_eng_ctx> base;
  u32 ifh_count;
  u32 ifhandles[FIB_RPF_PD_MAX_INTF_CNT];
  u32 reserved_300;
};
ASSERT_OFFSET(label_rpf_attr, ifh_count, 40);
ASSERT_OFFSET(label_rpf_attr, ifhandles, 44);
