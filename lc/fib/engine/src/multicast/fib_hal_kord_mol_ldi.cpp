// The NR-LDI entry of a replication node that takes packets into a table or out of it. In place of
// a next hop it names the LSPVIF interface, the RPF id and the table; the label leaf points at it.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_hw_leaf.h"
#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_multicast_internal.h"
#include "plat_interface.h"
#include "plat_system.h"

// Keeps one NR-LDI entry per node, whose index in the node's context ties the steps together. The
// allocation reserves the index, the update resolves the interface and the table, builds a single
// bucket and programs it at that index, and the free takes the entry out of hardware. An update
// therefore needs an earlier successful allocation.
TRACE_FILE(mol);

// A nonzero value on the node wins. Otherwise the answer is 1 only for a node that is neither a
// P2MP head nor L2VPN, on an engine that answers exactly 1 for commonization.
u32 mol_effective_mldp_tunnel(const hal_mol& mol) {
  if (mol.mldp_tunnel) return mol.mldp_tunnel;
  return !mol.is_p2mp_head && !mol.l2vpn_mol && fib_hal_engine_supports_p2mp_commonization() == 1;
}

bool mol_takes_mldp_form(const hal_mol& mol) {
  return mol_is_overlay(mol) || mol_effective_mldp_tunnel(mol);
}

// With tbl_id 0 and tbl_id_alt 7, table 7 is decoded. If both are 0 or the decoding fails, the
// answer is HW_LEAF_NO_TABLE, so that an unknown table is not taken for instance 0.
u16 mol_table_instance(const hal_mol& mol) {
  const u32 table_id = mol.tbl_id ? mol.tbl_id : mol.tbl_id_alt;
  u32 instance = 0;
  const bool known = table_id && rsi_c_tbl_id_decode2(table_id, nullptr, nullptr, &instance) == 0;
  return known ? instance : HW_LEAF_NO_TABLE;
}

namespace multicast {
namespace {

hw_nr_ldi build_bucket(const hal_mol& mol, u16 ingress_uidb_index, u16 table_instance) {
  hw_nr_ldi image{};
  image.nr_ldi_flag.mol = 1;
  // An encap id of 0 counts as no word at all.
  image.nr_ldi_flag.mol_word_valid = mol.encap_id != 0;
  image.np_bit_map = HW_NR_LDI_ALL_NPS;
  image.adj.lspvif_ifh = mol.lspvif_ifh;
  image.rpf_id = mol.rpf_id;
  image.mol_ingress = {ingress_uidb_index, table_instance};
  image.mol_table_instance = table_instance;
  image.mol_word = mol.encap_id;
  return image;
}

// Either failure becomes EAGAIN, with the library's own code kept only in the trace. The caller
// then returns before it programs the entry.
u32 look_up_lspvif(u32 ifh, mol_pd_ctx& ctx, u16& ingress_uidb_index) {
  u8 u_count = 0;
  if (const u32 rc = vyn_ifh_2_ingress_uidb_index(ifh, &u_count, &ingress_uidb_index)) {
    TRACE_ERROR("P2MP: Error getting uidb_index for intf ifh ", ifh, rc);
    return EAGAIN;
  }
  u32 channel = MOL_NO_NP;
  if (const u32 rc = vyn_ifh_2_ingress_stats_array(ifh, &channel, ctx.lspvif_stats)) {
    TRACE_ERROR("P2MP: Error getting stats ptr for intf ifh 0x%x  rc: %s ", ifh, rc);
    return EAGAIN;
  }
  return 0;
}

}  // namespace

u32 fib_hal_kord_mol_alloc(fib_hal_obj& obj, mol_pd_ctx& ctx) {
  // Index 0 means none reserved, so a repeated call keeps the entry it has.
  if (ctx.ldi_tbl_idx != 0) return 0;

  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm)) {
    TRACE_ERROR("get_prm_handle failed. ", rc);
    return EINVAL;
  }
  if (const u32 rc =
          fib_hal_kord_reserve_hw_ldi_entries(prm, LDI_BLOCK_NR_LDI, &ctx.ldi_tbl_idx, 1)) {
    DBG_ERROR("prmReserve failed");
    raise_status(tav_msg_rec_plat_fib_err_str_rt_prm, "Failed to reserve ldi h/w entries", rc);
    return rc;
  }
  TRACE_EVENT("P2MP: MOL label ldi_tbl_idx is allocated", ctx.label, ctx.ldi_tbl_idx);
  return 0;
}

u32 fib_hal_kord_mol_update_hw_info(const hal_mol& mol, fib_hal_obj& obj) {
  mol_pd_ctx& ctx = *engine_context(&mol);
  const u16 table_instance = mol_table_instance(mol);
  u16 ingress_uidb_index = 0;
  if (mol.lspvif_ifh) {
    if (const u32 rc = look_up_lspvif(mol.lspvif_ifh, ctx, ingress_uidb_index)) return rc;
  }

  ldi_build_buf lbuf{};
  lbuf.npaths = 1;
  lbuf.proto = FIB_HAL_PROTO_MPLS;
  lbuf.txcid[0] = LDI_TXCID_COMMON;
  lbuf.u.ldi[0] = build_bucket(mol, ingress_uidb_index, table_instance);
  ldi_set_bucket_per_np(lbuf, 0);

  // The interface's statistics pointers stay in the context; the entry is programmed with empty
  // ones.
  const lbl_stats_info no_stats{};
  return fib_hal_kord_nr_ldi_pgm_hw(&obj, &lbuf, &ctx.ldi_tbl_idx, 1, &no_stats);
}

u32 fib_hal_kord_mol_free(fib_hal_obj& obj, mol_pd_ctx& ctx) {
  u32 state = LDI_BLOCK_IN_HW;
  if (const u32 rc = fib_hal_kord_ldi_clean_up_hw(&obj, 1, &ctx.ldi_tbl_idx, &state, 1)) {
    raise_status(tav_msg_rec_plat_fib_err_str_rt_prm, "Failed to delete ldi h/w entries", rc);
    return rc;
  }
  TRACE_EVENT("P2MP: MOL label ldi_tbl_idx is deleted", ctx.label);
  return 0;
}

}  // namespace multicast
