// The fabric multicast groups (MGIDs) through which a replication node's packets reach the NPs.
//
// The primary group goes to the NPs that make primary copies, the backup group to those that make
// any. Tails and buds with the same RPF id share their groups: each registers its own mask with the
// NP-mask library, and programs what the library answers for all of them (the collapsed mask).

#include <unistd.h>

#include "fib_hal_kord_multicast_internal.h"
#include "plat_fabric.h"

TRACE_FILE(mol);

namespace multicast {
namespace {

constexpr u32 REGISTRATION_ATTEMPTS = 30;
constexpr u32 REGISTRATION_PAUSE_SECONDS = 5;

relaxed<u32> fib_hal_kord_fabric_mcast_init_done;
relaxed<u32> fib_hal_kord_npmask_init_done;

u32 register_with_fabric() {
  const fib_hal_engine_rsrc* ectx_com = comm_context();
  KORD_ASSERT(ectx_com);

  u32 rc = 0;
  for (u32 attempt = 0; attempt < REGISTRATION_ATTEMPTS; ++attempt) {
    rc = vyn_register_fabric_mcast("p2mp");
    if (rc == 0) return 0;
    sleep(REGISTRATION_PAUSE_SECONDS);
  }
  raise_message(tav_msg_rec_plat_fib_error_init,
                "Fabric MGID programming lib init failed for P2MP\n");
  return rc;
}

u32 start_npmask_library() {
  const fib_hal_engine_rsrc* ectx_com = comm_context();
  KORD_ASSERT(ectx_com);

  const u32 rc = vyn_mol_npmask_lib_init(ectx_com->npmask_lib_word);
  if (rc) raise_status(tav_msg_rec_plat_fib_err_str_init, "NP Mask lib init failed", rc);
  return rc;
}

/// The words of a node's context that belong to its primary or to its backup group.
struct fabric_group {
  bool is_primary;
  u32& mgid;
  u32& old_mgid;
  u32& lbl_mgid;  ///< A second group with the same mask, unless it is `mgid`.
  u32& changed;
  u32& np_mask;
  u32& np_mask_old;
  u8& unprogrammed;
  u16& old_group_mask;  ///< What the old groups keep once the node has left them.
  u32& old_lbl_mgid;
  // What the set half of a change finds before it programs either group, since programming one
  // group marks the node registered.
  bool leaves_rpf_id = false;  ///< The group withdraws its mask from the old RPF id's share.
  bool registered = false;     ///< The group's mask is in the share of the current RPF id.
};

fabric_group primary_group(mol_pd_ctx& ctx) {
  return {true,
          ctx.prim_mgid,
          ctx.old_prim_mgid,
          ctx.prim_lbl_mgid,
          ctx.primary_mgid_changed,
          ctx.prim_mgid_np_mask,
          ctx.prim_mgid_np_mask_old,
          ctx.prim_unprogrammed,
          ctx.prim_old_group_mask,
          ctx.old_prim_lbl_mgid};
}

fabric_group backup_group(mol_pd_ctx& ctx) {
  return {false,
          ctx.bkup_mgid,
          ctx.old_bkup_mgid,
          ctx.bkup_lbl_mgid,
          ctx.backup_mgid_changed,
          ctx.bkup_mgid_np_mask,
          ctx.bkup_mgid_np_mask_old,
          ctx.bkup_unprogrammed,
          ctx.bkup_old_group_mask,
          ctx.old_bkup_lbl_mgid};
}

/// Such a node shares its masks, and has the first running NP (the default MNP) in them.
bool fib_hal_kord_mol_needs_default_mnp(const hal_mol& mol) {
  return mol.mol_data.rpf_id != 0 && mol_has_receivers(mol);
}

u32 fib_hal_kord_mol_program_fabric_mgid(const mol_pd_ctx& ctx, u32 mgid, u16 np_mask,
                                         bool is_primary) {
  if (mgid == 0) return 0;
  const u16 all_nps = np_bit(vyn_np_how_many()) - 1;
  const u16 to_set = np_mask & all_nps;
  const u16 to_clear = all_nps ^ to_set;

  const u32 clear_rc = to_clear ? vyn_clear_fabric_mgid_bits(mgid, to_clear) : 0;
  const u32 set_rc = to_set ? vyn_set_fabric_mgid_bits(mgid, to_set) : 0;
  const u32 rc = set_rc ? set_rc : clear_rc;
  if (rc) {
    TRACE_ERROR("P2MP: MGID FIA failed: ", rc, ctx.label, is_primary, mgid, np_mask);
  } else {
    TRACE_EVENT("P2MP: MGID FIA succeeded: ", ctx.label, is_primary, mgid, np_mask);
  }
  return rc;
}

u32 program_mgid(const mol_pd_ctx& ctx, const fabric_group& group, u16 np_mask) {
  return fib_hal_kord_mol_program_fabric_mgid(ctx, group.mgid, np_mask, group.is_primary);
}

/// The group that the node programs besides its MGID, with the same mask; 0: none.
u32 label_group(const fabric_group& group) {
  return group.lbl_mgid == group.mgid ? 0 : group.lbl_mgid;
}

u32 program_label_mgid(const mol_pd_ctx& ctx, const fabric_group& group, u16 np_mask) {
  return fib_hal_kord_mol_program_fabric_mgid(ctx, label_group(group), np_mask, group.is_primary);
}

/// What a node asks of the NP-mask library.
struct mask_request {
  vyn_npmask_action action;
  u16 new_mask;
  u16 old_mask = 0;
};

constexpr mask_request request_for_change(u16 old_mask, u16 new_mask) {
  if (new_mask && !old_mask) return {VYN_NPMASK_ADD, new_mask};
  if (old_mask && !new_mask) return {VYN_NPMASK_CLEAR, old_mask};
  return {VYN_NPMASK_MODIFY, new_mask, old_mask};
}

/// Leaves `collapsed` alone for RPF id 0.
u32 fib_hal_kord_mol_get_collapsed_npmask(mol_pd_ctx& ctx, u32 rpf_id, bool is_primary,
                                          const mask_request& request, u16& collapsed) {
  if (rpf_id == 0) return 0;
  collapsed = 0;
  const u32 rc = vyn_mol_npmask_get_collapsed_bitmask(rpf_id, is_primary, request.new_mask,
                                                      request.old_mask, request.action, &collapsed);
  if (rc == 0 && request.action != VYN_NPMASK_CLEAR) ctx.flags |= MOL_FLAG_NPMASK_REGISTERED;
  return rc;
}

// ---- A change of group
//
// The node joins its new group (or its new RPF id's share) in the modify, and leaves the old group
// in the cleanup, once the label leaf has moved. The NP-mask library hears of both in the first
// half, so that the second only programs the old group, and can simply be repeated.

void trace_change_failure(const mol_pd_ctx& ctx, const fabric_group& group, u32 rc) {
  if (group.is_primary) {
    TRACE_ERROR("P2MP: failed to process primary MGID change", rc, ctx.label);
  } else {
    TRACE_ERROR("P2MP: failed to proces backup MGID change", rc, ctx.label);
  }
}

/// Answers 0 once the node has left its old MGID and old label group, or if it is leaving none. A
/// failure keeps the group, for the next cleanup or the delete. A group that the node uses again is
/// forgotten, since it is programmed as the node's own.
u32 leave_old_group(const mol_pd_ctx& ctx, const fabric_group& group) {
  u32 status = 0;
  for (u32* old : {&group.old_mgid, &group.old_lbl_mgid}) {
    if (*old == 0) continue;
    const bool in_use = *old == group.mgid || *old == group.lbl_mgid;
    const u32 rc = in_use ? 0
                          : fib_hal_kord_mol_program_fabric_mgid(ctx, *old, group.old_group_mask,
                                                                 group.is_primary);
    if (rc == 0) *old = 0;
    keep_first_failure(status, rc);
  }
  return status;
}

/// The first report of an MGID is no change, and neither is a report of none. The label group is
/// reported afresh each time, and a new one is a change of group as a new MGID is.
void follow_mgid(const mol_pd_ctx& ctx, const fabric_group& group, u32 reported,
                 u32 reported_label) {
  const u32 old_mgid = group.mgid;
  const u32 old_label = label_group(group);
  if (reported != 0) group.mgid = reported;
  group.lbl_mgid = reported_label;
  // Before its first MGID the node has programmed no group.
  if (old_mgid == 0 || (group.mgid == old_mgid && label_group(group) == old_label)) return;

  // A group that could not be left yet would be forgotten by this change.
  if (const u32 rc = leave_old_group(ctx, group)) {
    TRACE_ERROR("P2MP: MOL failed to leave a replaced MGID", rc, ctx.label, group.old_mgid);
  }
  group.old_mgid = group.mgid == old_mgid ? 0 : old_mgid;
  group.old_lbl_mgid = old_label;
  group.old_group_mask = 0;
  group.changed = 1;
}

/// Takes the node's mask out of the share of the RPF id that it is leaving. What the other labels
/// of that id still need is what the old group keeps.
u32 leave_rpf_id(mol_pd_ctx& ctx, const fabric_group& group) {
  const u16 np_mask = group.np_mask;
  u16 remaining = 0;
  const u32 rc = np_mask
                     ? fib_hal_kord_mol_get_collapsed_npmask(ctx, ctx.old_rpfid, group.is_primary,
                                                             {VYN_NPMASK_CLEAR, np_mask}, remaining)
                     : 0;
  if (rc) {
    TRACE_ERROR("P2MP: MOL failed to withdraw its mask from the old RPF id", rc, ctx.label,
                ctx.old_rpfid);
  }
  if (!group.changed) return rc;
  // With nothing withdrawn, the old groups stay as the other labels have them.
  if (np_mask == 0 || rc) group.old_mgid = group.old_lbl_mgid = 0;
  group.old_group_mask = remaining;
  return rc;
}

/// Gives the stored mask to a group that is new, or that refused it before, and registers it under
/// the RPF id unless it is registered there already.
u32 set_new_group(mol_pd_ctx& ctx, const fabric_group& group, bool registered) {
  u16 np_mask = group.np_mask;
  bool refused = false;
  if (ctx.shares_masks && np_mask != 0) {
    // The library already counts a mask that the fabric refused, so a retry changes nothing there.
    const mask_request request = request_for_change(registered ? np_mask : 0, np_mask);
    u16 collapsed = np_mask;
    if (!fib_hal_kord_mol_get_collapsed_npmask(ctx, ctx.rpfid, group.is_primary, request,
                                               collapsed)) {
      np_mask = collapsed;
    } else {
      refused = !registered;
    }
  }

  u32 status = program_mgid(ctx, group, np_mask);
  keep_first_failure(status, program_label_mgid(ctx, group, np_mask));
  group.unprogrammed = status != 0;
  // The library counts nothing of a mask that it refused to register, even when the other group's
  // registration marked the node registered; so the node counts nothing either, and the next mask
  // update adds the mask whole.
  if (refused) group.np_mask = 0;
  return status;
}

/// Change processing of one group. The set half programs the group if it changed, refused its mask
/// before, left the old RPF id's share or joins the current one; the clear half leaves the group's
/// old MGIDs.
u32 fib_hal_kord_mol_process_mgid_changed(const hal_mol& /*mol*/, mol_pd_ctx& ctx,
                                          const fabric_group& group, mgid_change half) {
  u32 rc = 0;
  if (half == mgid_change::clear_old) {
    rc = leave_old_group(ctx, group);
  } else {
    if (group.registered) ctx.flags |= MOL_FLAG_NPMASK_REGISTERED;
    const bool joins_share = ctx.shares_masks && !group.registered && group.np_mask != 0;
    if (!(group.changed || group.unprogrammed || group.leaves_rpf_id || joins_share)) return 0;
    rc = set_new_group(ctx, group, group.registered);
  }
  if (rc) trace_change_failure(ctx, group, rc);
  return rc;
}

/// The set half: a group that changed, or whose share the node left, is withdrawn from the share
/// of the old RPF id; then each group that needs it is programmed, and joins the share of the new.
u32 join_new_groups(const hal_mol& mol, mol_pd_ctx& ctx) {
  // The MGID computation has turned the registration into `rpfid_changed`.
  const bool was_registered = ctx.rpfid_changed || (ctx.flags & MOL_FLAG_NPMASK_REGISTERED);
  const bool left_share = ctx.rpfid_changed && (ctx.old_rpfid != ctx.rpfid || !ctx.shares_masks);
  fabric_group groups[] = {primary_group(ctx), backup_group(ctx)};

  u32 status = 0;
  for (fabric_group& group : groups) {
    group.leaves_rpf_id = ctx.rpfid_changed && (group.changed || left_share);
    group.registered = was_registered && !group.leaves_rpf_id;
    if (group.leaves_rpf_id) keep_first_failure(status, leave_rpf_id(ctx, group));
  }
  ctx.rpfid_changed = ctx.old_rpfid = 0;

  for (const fabric_group& group : groups) {
    keep_first_failure(
        status, fib_hal_kord_mol_process_mgid_changed(mol, ctx, group, mgid_change::set_new));
  }
  return status;
}

/// The clear half. The group changes and the RPF ids are forgotten; a group that has not been left
/// is not.
u32 drop_old_groups(const hal_mol& mol, mol_pd_ctx& ctx) {
  u32 status = 0;
  for (const fabric_group& group : {primary_group(ctx), backup_group(ctx)}) {
    keep_first_failure(
        status, fib_hal_kord_mol_process_mgid_changed(mol, ctx, group, mgid_change::clear_old));
  }
  ctx.primary_mgid_changed = ctx.backup_mgid_changed = ctx.rpfid_changed = 0;
  ctx.old_rpfid = 0;
  return status;
}

// ---- A change of mask

u32 fib_hal_kord_mol_dispatch_bitmask_collapse(mol_pd_ctx& ctx, const fabric_group& group) {
  const mask_request request = request_for_change(group.np_mask_old, group.np_mask);
  u16 np_mask = request.new_mask;
  if (ctx.shares_masks) {
    np_mask = 0;
    if (const u32 rc = fib_hal_kord_mol_get_collapsed_npmask(ctx, ctx.rpfid, group.is_primary,
                                                             request, np_mask)) {
      // Library and fabric still have the old mask, so the next update must find the change again.
      group.np_mask = group.np_mask_old;
      return rc;
    }
  }

  u32 rc = program_mgid(ctx, group, np_mask);
  if (rc == 0) rc = program_label_mgid(ctx, group, np_mask);
  group.unprogrammed = rc != 0;
  return rc;
}

u32 follow_mask(mol_pd_ctx& ctx, const fabric_group& group, u16 np_mask) {
  if (np_mask == group.np_mask) return 0;
  group.np_mask_old = group.np_mask;
  group.np_mask = np_mask;
  return fib_hal_kord_mol_dispatch_bitmask_collapse(ctx, group);
}

/// The NP that receives the groups even without copies.
u16 default_np_bit(const mol_pd_ctx& ctx, const running_nps& nps) {
  if (nps.empty()) return 0;
  if (!ctx.shares_masks) return np_bit(0);
  const u32 mnp_id = nps.front();
  TRACE_EVENT("P2MP: Including default MNP bitmask for bud/tail label with RPF ID set", ctx.label,
              mnp_id);
  return np_bit(mnp_id);
}

/// Takes the node's mask out of the library, and answers what the other labels still need.
u16 withdraw_mask(mol_pd_ctx& ctx, const fabric_group& group) {
  u16 remaining = 0;
  if (ctx.flags & MOL_FLAG_NPMASK_REGISTERED) {
    const mask_request request{VYN_NPMASK_CLEAR, static_cast<u16>(group.np_mask)};
    fib_hal_kord_mol_get_collapsed_npmask(ctx, ctx.rpfid, group.is_primary, request, remaining);
  }
  group.np_mask = 0;
  return remaining;
}

}  // namespace

u32 set_up_fabric() {
  if (!fib_hal_kord_fabric_mcast_init_done) {
    if (const u32 rc = register_with_fabric()) return rc;
    fib_hal_kord_fabric_mcast_init_done = 1;
  }
  if (!fib_hal_kord_npmask_init_done) {
    if (const u32 rc = start_npmask_library()) return rc;
    fib_hal_kord_npmask_init_done = 1;
  }
  return 0;
}

void fib_hal_kord_mol_compute_mgids(const hal_mol& mol) {
  mol_pd_ctx& ctx = *engine_context(&mol);
  u32 prim_mgid = 0;
  u32 bkup_mgid = 0;
  fib_hal_kord_mol_get_mgid(&mol, &prim_mgid, &bkup_mgid);
  u32 prim_lbl_mgid = 0;
  u32 bkup_lbl_mgid = 0;
  fib_hal_kord_mol_get_lbl_mgid(&mol, &prim_lbl_mgid, &bkup_lbl_mgid);
  follow_mgid(ctx, primary_group(ctx), prim_mgid, prim_lbl_mgid);
  follow_mgid(ctx, backup_group(ctx), bkup_mgid, bkup_lbl_mgid);

  const bool group_changed = ctx.primary_mgid_changed || ctx.backup_mgid_changed;
  const bool registered = ctx.flags & MOL_FLAG_NPMASK_REGISTERED;
  // Until the next computation, the masks follow what it finds here, also in a cleanup that an
  // update with other attributes runs first.
  ctx.shares_masks = fib_hal_kord_mol_needs_default_mnp(mol);
  // A node that no longer shares its masks leaves the share as if its RPF id had changed.
  const bool leaves_share = registered && !ctx.shares_masks;
  if (ctx.rpfid == mol.mol_data.rpf_id && !group_changed && !leaves_share) return;
  if (registered) {
    ctx.old_rpfid = ctx.rpfid;
    ctx.rpfid_changed = 1;
  }
  ctx.rpfid = mol.mol_data.rpf_id;
  ctx.flags &= ~MOL_FLAG_NPMASK_REGISTERED;
}

u32 fib_hal_kord_mol_process_mgid_changed_wrapper(const hal_mol& mol, mgid_change half) {
  mol_pd_ctx& ctx = *engine_context(&mol);
  return half == mgid_change::set_new ? join_new_groups(mol, ctx) : drop_old_groups(mol, ctx);
}

u32 fib_hal_kord_mol_mgid_changed(const hal_mol& mol, mol_pd_ctx& ctx, u32 action) {
  fib_hal_kord_mol_compute_mgids(mol);
  u32 status = fib_hal_kord_mol_process_mgid_changed_wrapper(mol, mgid_change::set_new);
  if (status) {
    TRACE_ERROR("P2MP: MOL (action=) failed to process MGID change", action, status, ctx.label);
  }
  keep_first_failure(status,
                     fib_hal_kord_mol_process_mgid_changed_wrapper(mol, mgid_change::clear_old));
  return status;
}

u32 fib_hal_kord_mol_update_label_bitmask(mol_pd_ctx& ctx) {
  if (ctx.prim_mgid == 0 || ctx.bkup_mgid == 0) {
    TRACE_ERROR("P2MP: Primary or backup MGID is zero in mol pd ctx", ctx.label, ctx.prim_mgid,
                ctx.bkup_mgid);
    return EINVAL;
  }
  if (static_cast<u16>(vyn_np_how_many()) == 0) {
    TRACE_ERROR("P2MP: vyn_np_how_many returned a zero value", ctx.label);
    return EINVAL;
  }

  const running_nps nps;
  u16 prim_mask = default_np_bit(ctx, nps);
  u16 bkup_mask = prim_mask;
  for (const u32 np : nps) {
    const mol_np_info& info = ctx.np_info[np];
    if (info.olist_prim_cnt) prim_mask |= np_bit(np);
    if (info.olist_prim_cnt || info.olist_cnt) bkup_mask |= np_bit(np);
  }

  const u32 prim_rc = follow_mask(ctx, primary_group(ctx), prim_mask);
  const u32 bkup_rc = follow_mask(ctx, backup_group(ctx), bkup_mask);
  return bkup_rc ? bkup_rc : prim_rc;
}

u32 fib_hal_kord_mol_clear_mgid_bitmask(mol_pd_ctx& ctx) {
  const fabric_group primary = primary_group(ctx);
  const fabric_group backup = backup_group(ctx);
  const u16 prim_remaining = withdraw_mask(ctx, primary);
  const u16 bkup_remaining = withdraw_mask(ctx, backup);
  ctx.flags &= ~MOL_FLAG_NPMASK_REGISTERED;

  u32 status = program_mgid(ctx, primary, prim_remaining);
  keep_first_failure(status, program_mgid(ctx, backup, bkup_remaining));
  keep_first_failure(status, program_label_mgid(ctx, primary, prim_remaining));
  keep_first_failure(status, program_label_mgid(ctx, backup, bkup_remaining));
  // Groups that a cleanup did not get to, or that refused it.
  keep_first_failure(status, leave_old_group(ctx, primary));
  keep_first_failure(status, leave_old_group(ctx, backup));
  return status;
}

}  // namespace multicast
