// The racks between which P2MP traffic is replicated, which fast reroute consults too, and the copy
// of a label's packets that crosses the link between them (IRL).

#include "fib_hal_kord_multicast_internal.h"
#include "plat_fabric.h"
#include "plat_interface.h"
#include "plat_system.h"

// Works out, for one replication node, whether the inter-rack link is local and which remote slots
// its copy is to reach. The result is built in a local context and replaces the node's stored one
// only when it differs, and the node is flagged for a new output list where a local copy is
// involved. The rack ids are shared globals, so init_rack_ids has to run before the first update.
TRACE_FILE(mol);

u32 mol_my_rack_id;
u32 mol_remote_rack_id;
u32 mol_irl_intf_slot_mask;

namespace multicast {
namespace {

u32 find_link(const hal_mol& mol, mol_irl_ctx& irl) {
  fib_hal_kord_mol_get_irl_intf(&mol, mol_my_rack_id, &irl.irl_ifh);
  if (!platform_ifhandle_is_local(irl.irl_ifh)) {
    irl.irl_ifh_cid = MOL_NO_NP;
    return 0;
  }

  u32 cid = MOL_NO_NP;
  if (const u32 rc = fib_hal_eng_ifh_2_port_info(irl.irl_ifh, &cid)) {
    TRACE_ERROR("P2MP: MOL irl_ctx: failed to get irl port_info ", rc, mol.label, irl.irl_ifh);
    // Leaving before the node's context is touched keeps its previous link state in force.
    return EAGAIN;
  }
  if (mol.l2vpn_mol) {
    TRACE_EVENT("P2MP: irl_ctx: irl intf is local, but skipping as L2VPN adds it", mol.label);
    return 0;
  }
  irl.irl_ifh_cid = cid;
  irl.irl_local = 1;
  return 0;
}

bool same_copy(const mol_irl_ctx& a, const mol_irl_ctx& b) {
  return a.irl_ifh == b.irl_ifh && a.irl_local == b.irl_local && a.irl_primary == b.irl_primary &&
         a.remote_primary_slotmask == b.remote_primary_slotmask &&
         a.remote_backup_slotmask == b.remote_backup_slotmask;
}

}  // namespace

void init_rack_ids() {
  u32 chassis = 0;
  if (const u32 rc = vyn_cctl_get_local_chassis_number(&chassis)) {
    TRACE_ERROR("P2MP: failed to get local rack id", rc);
    return;
  }
  fib_hal_kord_mol_init_rack_id(chassis, &mol_my_rack_id, &mol_remote_rack_id);
}

u32 fib_hal_kord_mol_update_irl_info(const hal_mol& mol) {
  mol_irl_ctx irl{};
  if (const u32 rc = find_link(mol, irl)) return rc;

  fib_hal_kord_mol_get_remote_rack_fgid(&mol, mol_my_rack_id, mol_remote_rack_id,
                                        &irl.remote_primary_slotmask, &irl.remote_backup_slotmask);
  irl.irl_primary = irl.remote_primary_slotmask != 0;
  // With no remote slot to reach, primary or backup, even a local link gets no copy.
  if (!irl.remote_primary_slotmask && !irl.remote_backup_slotmask) irl.irl_local = 0;

  mol_pd_ctx& ctx = *engine_context(&mol);
  if (same_copy(irl, ctx.irl_ctx)) return 0;
  // A change between two states without a local copy needs no new list, so it is stored without
  // the flag.
  if (irl.irl_local || ctx.irl_ctx.irl_local) ctx.flags |= MOL_FLAG_OLIST_CHANGED;
  ctx.irl_ctx = irl;
  return 0;
}

}  // namespace multicast
