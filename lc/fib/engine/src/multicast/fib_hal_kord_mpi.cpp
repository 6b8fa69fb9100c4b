// A leg of a replication node (MPI). Its create reserves its entries; they are written, and the leg
// joins its node's member lists, when the HAL binds it.

#include "fib_hal_kord_multicast_internal.h"
#include "plat_fabric.h"

TRACE_FILE(mpi);

using namespace multicast;

namespace {

constexpr u32 MPI_FLAGS_LOCAL = MPI_FLAG_PRIM_LOCAL | MPI_FLAG_BKUP_LOCAL;

hal_mol* node_of(const fib_hal_obj& obj) {
  return related_buffer<hal_mol>(fib_hal_kord_mpi_spec.buf_types, obj.databuf, FIB_HAL_OBJECT_MOL);
}

/// The leg that a node's bind or unbind is about.
const hal_mpi& leg_of(const fib_hal_obj& obj) {
  const auto* mpibuf =
      related_buffer<hal_mpi>(fib_hal_kord_mol_spec.buf_types, obj.databuf, FIB_HAL_OBJECT_MPI);
  KORD_ASSERT(mpibuf);
  return *mpibuf;
}

u32 refuse_without_context(const fib_hal_obj& obj) {
  TRACE_ERROR("P2MP: MPI or its MOL without a context", obj.action);
  return EINVAL;
}

/// Writes the leg's entries, and moves it to the lists of the NPs that it now leaves through.
/// `changed` tells whether it got as far as changing the entries or the lists.
u32 update_membership(mol_pd_ctx& node, mpi_pd_ctx& leg, fib_hal_obj& obj, u32 action,
                      bool& changed) {
  leg.np_prim_mask_old = leg.np_prim_mask;
  leg.np_bkup_mask_old = leg.np_bkup_mask;
  if (action == FIB_HAL_ACTION_UNBIND) {
    leg.np_prim_mask = leg.np_bkup_mask = 0;
  } else if (const u32 rc = fib_hal_kord_mpi_update(&leg, obj, node.label, changed)) {
    TRACE_ERROR("P2MP: MPI Modify failed to update MPI", rc, node.label);
    return rc;
  }
  changed = true;
  if (action == FIB_HAL_ACTION_BIND) leg.np_prim_mask_old = leg.np_bkup_mask_old = 0;

  u32 rc = fib_hal_kord_mpi_update_replib(&node, &leg, &obj);
  if (rc == 0) rc = move_leg(node, leg);
  if (rc) {
    // The leg has not moved. Its masks must say so, or a retry would see nothing to do.
    leg.np_prim_mask = leg.np_prim_mask_old;
    leg.np_bkup_mask = leg.np_bkup_mask_old;
    return rc;
  }
  if (fib_hal_kord_is_mol_replib_capable()) count_members(node);
  return 0;
}

/// Also after a failure it has the HAL modify the node, since the leg's entries may have changed;
/// but not when the leg was refused for what its update lacks, before anything was written.
u32 fib_hal_kord_mpi_modify_internal(const hal_mol& mol, const hal_mpi& mpi, fib_hal_obj& obj,
                                     u32 action) {
  mol_pd_ctx* node = engine_context(&mol);
  if (!node) return refuse_without_context(obj);
  node->flags |= MOL_FLAG_OLIST_CHANGED;

  mpi_pd_ctx& leg = *engine_context(&mpi);
  assign_bits(leg.flags, MPI_FLAG_PRIM_LOCAL, mpi.is_prim);
  assign_bits(leg.flags, MPI_FLAG_BKUP_LOCAL, mpi.is_bkup);
  bool changed = false;
  const u32 rc = update_membership(*node, leg, obj, action, changed);
  if (changed) obj.req_flags |= FIB_HAL_REQ_MPI_UPDATED;
  return rc;
}

u32 create_leg(const hal_mpi& mpi, mpi_pd_ctx& ctx, fib_hal_obj& obj) {
  const hal_mol* molbuf = node_of(obj);
  if (!molbuf) {
    TRACE_ERROR("P2MP: Mol buf is NULL", mpi.base.pi_obj_identifier);
    return 0;
  }

  // The form is fixed here: the attributes of later updates do not change it.
  ctx.mol_ll = molbuf->label;
  assign_bits(ctx.flags, MPI_FLAG_MLDP_LFA, mpi.is_mldp_lfa);
  assign_bits(ctx.flags, MPI_FLAG_IMP_NULL, mpi.imp_null_mpi);
  ctx.prim_olist_idx = ctx.bkup_olist_idx = MPI_OLIST_IDX_NONE;

  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm)) {
    TRACE_ERROR("MPI Alloc: get_prm_handle failed", rc, ctx.mol_ll);
    return rc;
  }
  const u32 rc = reserve_leg_entries(prm, ctx);
  if (rc) {
    raise_status(tav_msg_rec_plat_fib_err_str_rt_prm, "Failed to reserve ldi h/w entries", rc);
    TRACE_ERROR("MPI Alloc: Failed to reserve ldi h/w entries", rc, ctx.mol_ll);
  }
  return rc;
}

u32 modify_leg(const hal_mpi& mpi, const mpi_pd_ctx& ctx, fib_hal_obj& obj) {
  const hal_mol* molbuf = node_of(obj);
  KORD_ASSERT(molbuf);

  if (!(ctx.flags & MPI_FLAGS_LOCAL)) {
    TRACE_ERROR("P2MP: MPI Modify, received update for MPI that WAS not prim or bkup", ctx.mol_ll);
    return KORD_ERR_MPI_WAS_NOT_LOCAL;
  }
  if (!mpi.is_prim && !mpi.is_bkup) {
    TRACE_ERROR("P2MP: MPI Modify, received update for MPI that IS not prim or bkup", ctx.mol_ll);
    return KORD_ERR_MPI_IS_NOT_LOCAL;
  }
  if (!(ctx.flags & MPI_FLAG_BOUND)) {
    TRACE_ERROR("P2MP: MPI modify received without receiving MPI Bind", ctx.mol_ll);
    return 0;
  }
  return fib_hal_kord_mpi_modify_internal(*molbuf, mpi, obj, FIB_HAL_ACTION_MODIFY);
}

u32 delete_leg(const hal_mpi& mpi, mpi_pd_ctx& ctx, fib_hal_obj& obj) {
  const u32 mol_ll = ctx.mol_ll;
  if (ctx.flags & MPI_FLAG_BOUND) {
    TRACE_ERROR("P2MP MPI delete, received for MPI that is still bound. ", mol_ll);
  }
  // An unbound leg is still a member if its unbind could not dequeue it.
  const bool is_member =
      (ctx.flags & MPI_FLAG_BOUND) || ctx.prim_list_node.list || ctx.bkup_list_node.list;
  if (const hal_mol* molbuf = is_member ? node_of(obj) : nullptr) {
    fib_hal_kord_mpi_modify_internal(*molbuf, mpi, obj, FIB_HAL_ACTION_UNBIND);
  }
  // However that went, no list may keep a link into a context that the HAL is about to free.
  unlink_leg(ctx);

  for (const u32 np : running_nps()) ctx.stats_ptr[np] = 0;
  if (const u32 rc = fib_hal_kord_mpi_free(obj, ctx)) {
    TRACE_ERROR("P2MP MPI delete, failed to free hardware resources. ", rc, mol_ll);
  }
  return 0;
}

u32 fib_hal_kord_mpi_action(u32 /*objtype*/, fib_hal_obj* obj) {
  if (obj->action > FIB_HAL_ACTION_DELETE) return 0;
  const auto* mpibuf = self_buffer<hal_mpi>(*obj);
  KORD_ASSERT(mpibuf);
  mpi_pd_ctx* ctx = engine_context(mpibuf);
  if (!ctx) return refuse_without_context(*obj);

  if (obj->action == FIB_HAL_ACTION_CREATE) return create_leg(*mpibuf, *ctx, *obj);
  if (obj->action == FIB_HAL_ACTION_MODIFY) return modify_leg(*mpibuf, *ctx, *obj);
  return delete_leg(*mpibuf, *ctx, *obj);
}

u32 fib_hal_kord_mpi_cleanup(u32 /*objtype*/, void* /*record*/) { return 0; }

}  // namespace

u32 multicast::fib_hal_kord_mpi_bind(const hal_mol& mol, fib_hal_obj& obj) {
  const hal_mpi& mpi = leg_of(obj);
  mpi_pd_ctx* ctx = engine_context(&mpi);
  if (!ctx) return refuse_without_context(obj);

  if (!mpi.is_prim && !mpi.is_bkup) {
    TRACE_ERROR("P2MP: MPI bind, received bind for MPI that is not primary or backup ", mol.label);
    return EINVAL;
  }
  if (ctx->flags & MPI_FLAG_BOUND) {
    TRACE_ERROR("P2MP: MPI primary bind, received for an already bound MPI ", mol.label);
    return 0;
  }

  ctx->mol_ll = mol.label;
  if (const u32 rc = fib_hal_kord_mpi_modify_internal(mol, mpi, obj, FIB_HAL_ACTION_BIND)) {
    TRACE_ERROR("Mpi bind failed", rc, mol.label);
    return rc;
  }
  ctx->flags |= MPI_FLAG_BOUND;
  return 0;
}

u32 multicast::fib_hal_kord_mpi_unbind(const hal_mol& mol, fib_hal_obj& obj) {
  const hal_mpi& mpi = leg_of(obj);
  mpi_pd_ctx* ctx = engine_context(&mpi);
  if (!ctx) return refuse_without_context(obj);

  if (!(ctx->flags & MPI_FLAG_BOUND)) {
    TRACE_ERROR("P2MP: MPI primary unbind, received for MPI that is not bound", mol.label);
    return 0;
  }
  if (!(ctx->flags & MPI_FLAGS_LOCAL)) {
    TRACE_ERROR("P2MP: MPI unbind, received bind for MPI that is not primary or backup ",
                mol.label);
  }

  if (const u32 rc = fib_hal_kord_mpi_modify_internal(mol, mpi, obj, FIB_HAL_ACTION_UNBIND)) {
    TRACE_ERROR("P2MP: MPI unbind, failed", rc, mol.label);
    return rc;
  }
  ctx->flags &= ~MPI_FLAG_BOUND;
  return 0;
}

// The engine fetches neither of the last two related buffers; they are listed for the HAL.
constinit fib_hal_obj_spec fib_hal_kord_mpi_spec = {
    .create = fib_hal_kord_mpi_action,
    .modify = fib_hal_kord_mpi_action,
    .remove = fib_hal_kord_mpi_action,
    .cleanup = fib_hal_kord_mpi_cleanup,
    .eng_ctx_size = sizeof(mpi_pd_ctx),
    .buf_types = {FIB_HAL_OBJECT_MOL, FIB_HAL_OBJECT_LI, FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_LEAF,
                  FIB_HAL_OBJECT_PI_LW_LDI, FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH, FIB_HAL_OBJECT_TE_NH},
    .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_DEFAULT, BUF_MODE_DEFAULT, BUF_MODE_DEFAULT,
                      BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL},
};

u32 fib_hal_engine_mpi_init(u32 type, fib_hal_obj_spec* spec) {
  if (type == FIB_HAL_OBJECT_MPI) {
    *spec = fib_hal_kord_mpi_spec;
  } else {
    TRACE_ERROR("Error, bad type", type);
  }
  return 0;
}

void fib_hal_engine_set_mpi_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }
