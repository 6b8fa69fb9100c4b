// The images of a P2MP label. They tell each NP which fabric groups carry the packet to other cards
// and how many copies it makes itself, all from the label's replication node.

#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_multicast.h"
#include "plat_fabric.h"

// Builds one MPLS leaf image for each running NP. A common image is filled first: the fabric
// groups come from the replication node's slots, then the label's own fields in either the plain
// or the mLDP form. That image is then copied to each NP and completed with the NP's copy counts
// and output list. An error ends the build before any of the caller's images is written.
TRACE_FILE(leaf);

namespace leaves {
namespace {

constexpr const char* BUILDER = "fib_hal_kord_get_mpls_leaf_result";

// Both slot sets are converted before the form is touched, so a failed conversion leaves it as it
// was.
u32 fill_fabric_groups(const hal_mol& mol, hw_mpls_leaf_p2mp& form) {
  u32 primary_slots = 0;
  u32 backup_slots = 0;
  u32 mgid = 0;
  u32 bmgid = 0;
  fib_hal_kord_mol_get_fgid(&mol, mol_my_rack_id, &primary_slots, &backup_slots);
  fib_hal_kord_mol_get_mgid(&mol, &mgid, &bmgid);

  u32 fgid = 0;
  u32 bfgid = 0;
  if (const u32 rc = vyn_fab_get_fgid(primary_slots, &fgid)) return rc;
  if (const u32 rc = vyn_fab_get_fgid(backup_slots, &bfgid)) return rc;
  form.fgid = fgid;
  form.mgid = mgid;
  form.bfgid = bfgid;
  form.bmgid = bmgid;
  return 0;
}

void fill_plain_form(const hal_mol& mol, u16 table_instance, mpls_leaf_hw& image) {
  hw_mpls_leaf_flags& flags = image.leaf_flag;
  if (mol_has_receivers(mol)) image.p2mp.rpf_id = mol.rpf_id;
  flags.p2mp_ip_lookup = mol.decap_flag != 0;
  // Tail decapsulation and the bud role exclude each other. A tail with receivers in table
  // instance 0 sets only `p2mp_tail_decap`; the same tail in instance 5 sets only `p2mp_bud_node`.
  flags.p2mp_tail_decap = mol.is_p2mp_tail && table_instance == 0;
  flags.p2mp_bud_node = mol_has_receivers(mol) && !flags.p2mp_tail_decap;
}

void fill_mldp_form(const hal_mol& mol, mpls_leaf_hw& image) {
  hw_mpls_leaf_flags& flags = image.leaf_flag;
  flags.mldp_ing_drop = mol.mldp_ing_drop;
  flags.mldp_egr_drop = mol.mldp_egr_drop;
  flags.mldp_signal = mol.mldp_signal;
  flags.mldp_peek = mol.mldp_peek;
  // A head that is not an overlay gets no IP lookup, even when its decap flag is set.
  flags.p2mp_ip_lookup = mol.decap_flag && (mol_is_overlay(mol) || !mol.is_p2mp_head);
  flags.p2mp_bud_node = mol_has_receivers(mol);

  if (mol.is_p2mp_head || mol_has_receivers(mol)) {
    flags.mldp_tunnel = 1;
    flags.non_recursive = 1;
    image.p2mp.ldi_idx = mol.base.eng_pd_ctx->ldi_tbl_idx;
    image.num_entry = 1;
  }
}

/// Fills in all but the fabric groups and what differs between NPs.
void fill_common(const hal_mol& mol, mpls_leaf_hw& image) {
  const u16 table_instance = mol_table_instance(mol);
  if (table_instance != HW_LEAF_NO_TABLE) image.table_id = table_instance;
  image.p2mp.label = {.label = mol.label & MPLS_LABEL_MAX, .valid = 1};
  image.p2mp.repnode_id = mol.base.eng_pd_ctx->repnode_id;

  if (mol_takes_mldp_form(mol)) {
    fill_mldp_form(mol, image);
  } else {
    fill_plain_form(mol, table_instance, image);
  }

  hw_mpls_leaf_flags& flags = image.leaf_flag;
  flags.p2mp_overlay = mol_is_overlay(mol);
  flags.p2mp_head = mol.is_p2mp_head & 1;
  flags.p2mp_l2vpn = mol.l2vpn_mol;
  flags.p2mp_l2vpn_disposition = mol.l2vpn_disposition;
  // An L2VPN disposition label is the one case that gets no forward flags. With receivers it
  // carries the bridge domain and the source XID instead.
  if (!mol.l2vpn_mol || !mol.l2vpn_disposition) {
    flags.p2mp_fwd = 1;
    flags.fwd = 1;
  } else if (mol_has_receivers(mol)) {
    image.p2mp.bdid = mol.bdid;
    image.p2mp.src_xid = vyn_l2fib_global_pi_xid_2_pd_xid(mol.src_xid);
  }
}

}  // namespace

u32 build_p2mp_images(const image_job& job, mpls_leaf_hw* images) {
  const auto* mol = job.fetch<hal_mol>(FIB_HAL_OBJECT_MOL);
  mol_pd_ctx* node = engine_context(mol);
  if (!node) return EINVAL;
  job.pgm_np_all = 0;

  mpls_leaf_hw common{};
  if (const u32 rc = fill_fabric_groups(*mol, common.p2mp)) {
    DBG_EVENT_AS(about(job.leaf, BUILDER), "%s: FGID conv check for Zorvath failed \n ", BUILDER);
    return rc;
  }
  fill_common(*mol, common);
  job.lsp_stats = node->np_stats_ptr;

  const running_nps nps;
  // This pass must end before the copies are made: output on one NP sets the flag in the images of
  // them all.
  for (const u32 np : nps) {
    if (node->np_info[np].olist_cnt != 0) common.leaf_flag.p2mp_local_replication = 1;
  }
  for (const u32 np : nps) {
    const mol_np_info& copies = node->np_info[np];
    images[np] = common;
    // An NP whose bit is set in the backup mask makes one copy more. With a primary count of 3 and
    // mask 0b0100, NP 2 gets 4.
    images[np].p2mp.p_cnt = copies.olist_prim_cnt + (node->irl_bkup_np_mask >> np & 1);
    images[np].p2mp.pb_cnt = copies.olist_cnt;
    images[np].p2mp.olist_tid = copies.olist_table_id;
  }
  return 0;
}

}  // namespace leaves
