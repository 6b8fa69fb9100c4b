// The replication node of a P2MP label (MOL).
//
// An update is make-before-break: the modify writes new output lists beside the old ones and joins
// the new fabric groups, the HAL points the label leaf at them, and the cleanup removes the old.

#include "fib_hal_kord_multicast_internal.h"
#include "plat_fabric.h"
#include "plat_stats.h"

// Carries a replication node through create, modify, bind, unbind and delete, which all enter by
// fib_hal_kord_mol_action, and through the separate cleanup. The action stores the HAL object in
// the context, finishes what an earlier update left behind, and then dispatches. Create sets up
// and reserves; bind and unbind change the legs and mark the output lists as changed; modify
// writes the new state and asks for the cleanup. Roles, list state and old group ids pass between
// these calls in mol_pd_ctx, so a step that overwrites them must come after the step that still
// reads them.
TRACE_FILE(mol);

using namespace multicast;

namespace {

// If several marks are set, the first in this order counts: a node marked as both head and tail is
// a head. A node with none of them is a midpoint.
mol_p2mp_role role_of(const hal_mol& mol) {
  if (mol.is_p2mp_head) return MOL_ROLE_HEAD;
  if (mol.is_p2mp_bud) return MOL_ROLE_BUD;
  return mol.is_p2mp_tail ? MOL_ROLE_TAIL : MOL_ROLE_MIDPOINT;
}

// An overlay node needs an entry in any role; a node in mLDP form needs one only as head, bud or
// tail.
bool needs_hw_entry(const hal_mol& mol) {
  const bool p2mp_overlay = mol_is_overlay(mol);
  const bool mldp_tunnel = mol_takes_mldp_form(mol);
  const bool mol_hw_entry = p2mp_overlay || (mldp_tunnel && role_of(mol) != MOL_ROLE_MIDPOINT);
  const u32 mol_ll = mol.label;
  TRACE_DETAIL("P2MP: MOL update", mol_ll, mldp_tunnel, p2mp_overlay, mol_hw_entry);
  return mol_hw_entry;
}

u32 get_handle(const fib_hal_obj* obj, u64& prm) {
  const u32 rc = fib_hal_engine_get_prm_handle(obj ? obj->databuf : nullptr, &prm);
  if (rc) TRACE_ERROR("P2MP: MOL get_prm_handle failed", rc);
  return rc;
}

// ---- Statistics. The words of the first running NP tell whether the node has any.

void allocate_stats(const hal_mol& mol, mol_pd_ctx& ctx) {
  const running_nps nps;
  // Either word being set counts as having statistics, so a later modify of the same head
  // allocates nothing. A failed allocation is only traced, and the modify goes on.
  if (nps.empty() || ctx.np_stats_ptr[nps.front()] || ctx.np_stats_ptr2[nps.front()]) return;
  if (const u32 rc = fib_hal_kord_mol_alloc_stats(mol.base.pi_obj_identifier, &ctx)) {
    TRACE_ERROR("fib_hal_kord_mol_alloc_stats returned error", rc, ctx.label);
  }
}

void forget_stats(mol_pd_ctx& ctx) {
  for (const u32 np : running_nps()) ctx.np_stats_ptr[np] = ctx.np_stats_ptr2[np] = 0;
}

/// Whatever the role is now: a label keeps the statistics that it had as a head.
void free_stats(const hal_mol& mol, mol_pd_ctx& ctx) {
  const running_nps nps;
  if (nps.empty() || !ctx.np_stats_ptr[nps.front()] || !ctx.np_stats_ptr2[nps.front()]) return;
  if (const u32 rc = fib_hal_kord_mol_free_stats(mol.base.pi_obj_identifier, &ctx)) {
    TRACE_ERROR("fib_hal_kord_mol_free_stats returned error", rc, ctx.label);
  }
  forget_stats(ctx);
}

// ---- Output lists and groups

void remove_output_lists(mol_pd_ctx& ctx, u64 prm, olist_generation which) {
  // A failure on one NP is traced and does not keep the lists of the others from being removed.
  for (const u32 np : running_nps()) {
    if (const u32 rc = fib_hal_kord_mpi_olist_remove_entries(ctx, np, prm, which)) {
      TRACE_ERROR("P2MP: MOL failed to remove OLIST entry", rc, ctx.label, np);
    }
  }
}

enum class olist_step { add_next, remove_previous };

struct olist_outcome {
  u32 copies_rc = 0;  ///< A copy is missing: the lists hold what was written, and a retry adds it.
  // The label's MGID masks could not be updated; modify_node treats this more strictly than a
  // missing copy.
  u32 masks_rc = 0;

  // The copies' failure comes first: copies_rc 5 with masks_rc 7 gives 5, while 0 with 7 gives 7.
  u32 status() const { return copies_rc ? copies_rc : masks_rc; }
};

// The lists are touched only if they are marked as changed and the node is not replib capable. The
// masks are updated in every case, even after a failed add.
olist_outcome fib_hal_kord_mol_update_olist_info(mol_pd_ctx& ctx, u64 prm, olist_step step) {
  olist_outcome outcome;
  if (!(ctx.flags & MOL_FLAG_OLIST_CHANGED) || fib_hal_kord_is_mol_replib_capable()) {
    TRACE_EVENT("P2MP: Olist Update, skipped ", ctx.label, ctx.flags);
  } else if (step == olist_step::add_next) {
    outcome.copies_rc = for_each_np({.stop = stop_at::nothing}, [&](u32 np) {
      const u32 rc = fib_hal_kord_mpi_olist_add_entries(ctx, np, prm);
      if (rc) TRACE_ERROR("P2MP: MOL failed to add OLIST entry", rc, ctx.label, np);
      return rc;
    });
  } else {
    remove_output_lists(ctx, prm, olist_generation::previous);
  }

  outcome.masks_rc = fib_hal_kord_mol_update_label_bitmask(ctx);
  if (outcome.masks_rc) {
    TRACE_ERROR("P2MP: MOL failed to update the prim/bkup MGID masks", outcome.masks_rc, ctx.label);
  }
  return outcome;
}

u32 process_mgid_change(const hal_mol& mol, mgid_change half) {
  const u32 rc = fib_hal_kord_mol_process_mgid_changed_wrapper(mol, half);
  if (rc) TRACE_ERROR("P2MP: MOL failed to process MGID change", rc, mol.label);
  return rc;
}

// Relies on the two roles that take_role recorded. A change from midpoint to bud skips the
// clearing; when that bud is modified again its previous role is BUD too, and the clearing runs.
u32 leave_old_groups(const hal_mol& mol, const mol_pd_ctx& ctx) {
  const bool became_bud = ctx.p2mp_role == MOL_ROLE_BUD && ctx.prev_p2mp_role == MOL_ROLE_MIDPOINT;
  return became_bud ? 0 : process_mgid_change(mol, mgid_change::clear_old);
}

// ---- Create

u32 set_up_replib(u64 prm) {
  if (!fib_hal_kord_is_mol_replib_capable() || fib_hal_kord_replib_init_done) return 0;
  if (const u32 rc = fib_hal_kord_mol_replib_init(prm)) {
    TRACE_ERROR("vyn_replib_init failed", rc);
    return rc;
  }
  // Set only after success, so a failed initialization is tried again by the next create.
  fib_hal_kord_replib_init_done = 1;
  return 0;
}

/// Leaves `ldi_tbl_idx`: a create that is retried keeps an entry that it could not give back.
void init_context(const hal_mol& mol, mol_pd_ctx& ctx) {
  for (const u32 np : running_nps()) {
    mol_np_info& info = ctx.np_info[np];
    info.olist_table_id = 1;  // So that the first list gets table id 0.
    info.olist_prim_cnt = info.olist_cnt = info.olist_prev_cnt = 0;
    fib_hal_kord_mpi_np_create_list(info.prim_list, np, ctx.label);
    fib_hal_kord_mpi_np_create_list(info.bkup_list, np, ctx.label);
  }
  ctx.irl_ctx.irl_ifh_cid = MOL_NO_NP;
  ctx.irl_bkup_np_mask = 0;
  ctx.prev_p2mp_role = MOL_ROLE_NONE;
  ctx.p2mp_role = role_of(mol);
  forget_stats(ctx);
}

/// Writes nothing to the NPs or the fabric; the modify that follows does.
u32 create_node(const hal_mol& mol, mol_pd_ctx& ctx, fib_hal_obj& obj, u64 prm) {
  if (const u32 rc = set_up_fabric()) return rc;
  if (const u32 rc = set_up_replib(prm)) return rc;
  init_context(mol, ctx);

  // A node that needs no entry passes with 0; write_hw_entry reserves one later if a modify makes
  // it necessary.
  if (const u32 rc = needs_hw_entry(mol) ? fib_hal_kord_mol_alloc(obj, ctx) : 0) {
    TRACE_ERROR("P2MP MOL create, failed to reserve NPU resource in hardware. error  label ", rc,
                ctx.label);
    return rc;
  }
  if (const u32 rc = fib_hal_kord_mol_repnode_alloc(&ctx)) {
    TRACE_ERROR("P2MP MOL create, failed during MOL platform alloc.", rc, ctx.label);
    // Without a repnode the create has failed, so the entry reserved above is given back before
    // returning.
    fib_hal_kord_mol_free(obj, ctx);
    return rc;
  }
  return 0;
}

// ---- Modify

void take_role(const hal_mol& mol, mol_pd_ctx& ctx, fib_hal_obj& obj) {
  if (mol.is_p2mp_head && ctx.tunnel_ifh) allocate_stats(mol, ctx);
  if (mol.is_p2mp_head && mol.head_req_flag) obj.req_flags |= FIB_HAL_REQ_MOL_HEAD;
  // The old role must be saved before it is overwritten, since leave_old_groups compares the two.
  // A midpoint that becomes a bud leaves here with MIDPOINT as previous and BUD as current role.
  ctx.prev_p2mp_role = ctx.p2mp_role;
  ctx.p2mp_role = role_of(mol);
}

u32 write_hw_entry(const hal_mol& mol, mol_pd_ctx& ctx, fib_hal_obj& obj) {
  if (const u32 rc = fib_hal_kord_mol_alloc(obj, ctx)) {
    TRACE_ERROR("P2MP MOL Modify, failed to reserve NPU resource in hardware. error label ", rc,
                ctx.label);
    // The real cause appears only in the trace; the caller gets ENOMEM whatever it was.
    return ENOMEM;
  }
  const u32 rc = fib_hal_kord_mol_update_hw_info(mol, obj);
  if (rc) TRACE_ERROR("P2MP: MOL failed to update mol hw info", rc, ctx.label);
  return rc;
}

// The new groups are joined before the entry, the irl info and the lists are written, and nothing
// old is removed here. A failure in any step before the lists returns without asking for the
// cleanup, so the old lists and groups stay for the time being.
u32 modify_node(hal_mol& mol, mol_pd_ctx& ctx, fib_hal_obj& obj, u64 prm) {
  take_role(mol, ctx, obj);
  obj.req_flags |= FIB_HAL_REQ_MOL_UPDATED;

  fib_hal_kord_mol_compute_mgids(mol);
  if (const u32 rc = process_mgid_change(mol, mgid_change::set_new)) return rc;
  // A node that no longer needs its entry keeps it until its delete.
  if (const u32 rc = needs_hw_entry(mol) ? write_hw_entry(mol, ctx, obj) : 0) return rc;
  if (const u32 rc = fib_hal_kord_mol_update_irl_info(mol)) {
    TRACE_ERROR("P2MP: MOL failed to process irl info", rc, ctx.label);
    return rc;
  }

  const auto lists = fib_hal_kord_mol_update_olist_info(ctx, prm, olist_step::add_next);
  if (lists.status()) {
    TRACE_ERROR("P2MP: MOL failed to update OLIST info from MOL", lists.status(), ctx.label);
  }
  // Failed masks end the modify without a cleanup request, so the old lists and groups remain.
  // Missing copies alone do not: copies_rc 5 with masks_rc 0 goes on to the request below and
  // still returns 5.
  if (lists.masks_rc) return lists.status();

  // Only a direct update asks for the cleanup. After a backwalk, the old lists and groups wait for
  // finish_last_update in the node's next action.
  if (obj.origin & FIB_HAL_ORIGIN_DIRECT) {
    request_cleanup(obj, &mol);
  } else {
    TRACE_EVENT("P2MP: MOL: Skip post processing during backwalk", ctx.label);
  }
  return lists.status();
}

// ---- Delete

/// Gives back all that it can, whatever fails.
void delete_node(const hal_mol& mol, mol_pd_ctx& ctx, fib_hal_obj& obj, u64 prm) {
  free_stats(mol, ctx);
  if (!fib_hal_kord_is_mol_replib_capable()) {
    remove_output_lists(ctx, prm, olist_generation::current);
  }
  // A zero ldi_tbl_idx means that no entry is held, as for a node that never needed one;
  // repnode_id below is tested in the same way.
  if (const u32 rc = ctx.ldi_tbl_idx ? fib_hal_kord_mol_free(obj, ctx) : 0) {
    TRACE_ERROR("P2MP MOL delete, failed to free hardware resources. error %s ", rc, ctx.label);
  }
  if (const u32 rc = ctx.repnode_id ? fib_hal_kord_mol_repnode_free(&ctx) : 0) {
    TRACE_ERROR("P2MP MOL delete, failed to free repnode error %s ", rc, ctx.label);
  }
  if (const u32 rc = fib_hal_kord_mol_clear_mgid_bitmask(ctx)) {
    TRACE_ERROR("P2MP: failed to clear MGID bitmask", rc, ctx.label);
  }
  ctx.p2mp_role = ctx.prev_p2mp_role = MOL_ROLE_NONE;
}

// ---- The slots

u32 fib_hal_kord_mol_update(hal_mol& mol, fib_hal_obj& obj, u64 prm) {
  // Dereferenced without a test because fib_hal_kord_mol_action has already refused a node without
  // a context.
  mol_pd_ctx& ctx = *engine_context(&mol);
  ctx.decap_flag = mol.decap_flag;
  ctx.tunnel_ifh = mol.tunnel_ifh;
  ctx.label = mol.label;
  ctx.primary_mgid_changed = ctx.backup_mgid_changed = 0;

  if (obj.action == FIB_HAL_ACTION_CREATE) return create_node(mol, ctx, obj, prm);
  if (obj.action == FIB_HAL_ACTION_MODIFY) return modify_node(mol, ctx, obj, prm);
  // Whatever is neither create nor modify is taken as a delete, so the caller must have dealt with
  // the other actions. Failures inside are only traced, and the delete reports 0.
  delete_node(mol, ctx, obj, prm);
  return 0;
}

// A bind or an unbind writes no output list; the node's next modify does.

u32 bind_leg(const hal_mol& mol, mol_pd_ctx& ctx, fib_hal_obj& obj) {
  if (const u32 rc = fib_hal_kord_mpi_bind(mol, obj)) {
    TRACE_ERROR("P2MP: MOL (action=) mpi bind failed", obj.action, rc, ctx.label);
    return rc;
  }
  // Set only once the leg is bound. Without this flag the next modify would skip the output lists
  // and the cleanup would not look for previous ones.
  ctx.flags |= MOL_FLAG_OLIST_CHANGED;
  return fib_hal_kord_mol_mgid_changed(mol, ctx, obj.action);
}

u32 unbind_leg(const hal_mol& mol, mol_pd_ctx& ctx, fib_hal_obj& obj) {
  if (const u32 rc = fib_hal_kord_mpi_unbind(mol, obj)) {
    TRACE_ERROR("P2MP: MOL (action=) mpi unbind failed", obj.action, rc, ctx.label);
    return rc;
  }
  ctx.flags |= MOL_FLAG_OLIST_CHANGED;
  const u32 rc = fib_hal_kord_mol_mgid_changed(mol, ctx, obj.action);
  if (rc) TRACE_ERROR("P2MP: MOL (action=)) mpi unbind failed on mgid update", obj.action, rc);
  return rc;
}

// The cleanup is given only the record, so the handle comes from the HAL object that the last
// action stored in the context.
u32 remove_previous_lists(mol_pd_ctx& ctx) {
  u64 prm = 0;
  if (const u32 rc = get_handle(ctx.hal_obj, prm)) return rc;
  const u32 rc = fib_hal_kord_mol_update_olist_info(ctx, prm, olist_step::remove_previous).status();
  if (rc) TRACE_ERROR("P2MP: MOL cleanup failed to update OLIST info from MOL", rc, ctx.label);
  return rc;
}

u32 fib_hal_kord_mol_cleanup(u32 /*objtype*/, void* record) {
  const auto* mol = static_cast<const hal_mol*>(record);
  mol_pd_ctx* ctx = engine_context(mol);
  if (!ctx) {
    TRACE_ERROR("P2MP: MOL cleanup without a context", mol);
    return EINVAL;
  }

  u32 status = (ctx->flags & MOL_FLAG_OLIST_CHANGED) ? remove_previous_lists(*ctx) : 0;
  // The old groups are left even if the previous lists could not be removed; the first of the two
  // failures is the one returned.
  keep_first_failure(status, leave_old_groups(*mol, *ctx));
  return status;
}

/// A modify that failed, or that a backwalk caused, had no cleanup, and an old group may have
/// refused to let the node go. What they left must go before the next action overwrites the record
/// of it.
void finish_last_update(hal_mol& mol, const mol_pd_ctx& ctx) {
  if (!fib_hal_kord_is_mol_replib_capable()) {
    // The result is dropped, so leftovers that still cannot be removed do not block the action
    // that was asked for.
    fib_hal_kord_mol_cleanup(FIB_HAL_OBJECT_MOL, &mol);
  } else if (ctx.old_prim_mgid || ctx.old_bkup_mgid || ctx.old_prim_lbl_mgid ||
             ctx.old_bkup_lbl_mgid) {
    leave_old_groups(mol, ctx);
  }
}

u32 fib_hal_kord_mol_action(u32 objtype, fib_hal_obj* obj) {
  u64 prm = 0;
  // Any failure to get a handle is reported as EINVAL; get_handle has traced the real code.
  if (get_handle(obj, prm)) return EINVAL;
  auto* molbuf = self_buffer<hal_mol>(*obj);
  KORD_ASSERT(molbuf);
  KORD_ASSERT(objtype == FIB_HAL_OBJECT_MOL);
  mol_pd_ctx* ctx = engine_context(molbuf);
  if (!ctx) {
    TRACE_ERROR("P2MP: MOL without a context", obj->action, molbuf->label);
    return EINVAL;
  }

  // Must come before finish_last_update, whose cleanup takes its handle from this object. A create
  // is exempt from that call, since init_context has yet to set up its context.
  ctx->hal_obj = obj;
  if (obj->action != FIB_HAL_ACTION_CREATE) finish_last_update(*molbuf, *ctx);

  if (obj->action == FIB_HAL_ACTION_BIND) return bind_leg(*molbuf, *ctx, *obj);
  if (obj->action == FIB_HAL_ACTION_UNBIND) return unbind_leg(*molbuf, *ctx, *obj);
  // Higher actions succeed with nothing done beyond finishing the last update. Without this test
  // fib_hal_kord_mol_update would take them for deletes.
  if (obj->action > FIB_HAL_ACTION_UNBIND) return 0;

  const u32 rc = fib_hal_kord_mol_update(*molbuf, *obj, prm);
  if (rc) TRACE_ERROR("P2MP: MOL (action=) mol update failed", obj->action, rc, ctx->label);
  return rc;
}

}  // namespace

// The label leaf's show prints the node. The related buffers are those of a leg that is bound.
constinit fib_hal_obj_spec fib_hal_kord_mol_spec = {
    .create = fib_hal_kord_mol_action,
    .modify = fib_hal_kord_mol_action,
    .remove = fib_hal_kord_mol_action,
    .cleanup = fib_hal_kord_mol_cleanup,
    .eng_ctx_size = sizeof(mol_pd_ctx),
    .buf_types = {FIB_HAL_OBJECT_MPI, FIB_HAL_OBJECT_LI, FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_LEAF,
                  FIB_HAL_OBJECT_PI_LW_LDI},
};

u32 fib_hal_engine_mol_init(u32 type, fib_hal_obj_spec* spec) {
  if (type == FIB_HAL_OBJECT_MOL) {
    *spec = fib_hal_kord_mol_spec;
  } else {
    TRACE_ERROR("Err, bad object type ", type);
  }
  // Runs for a bad type as well, which is traced but still answered with 0.
  init_rack_ids();
  return 0;
}

void fib_hal_engine_set_mol_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }
