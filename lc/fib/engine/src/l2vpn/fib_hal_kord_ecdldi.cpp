// The slots of the ECD LDI. It holds one `l2vpn_ldi` entry from create to delete and, from its
// first TE or GRE child on, a one-bucket NR-LDI. Both are rewritten in place, so the L2 side never
// has to move. A P2MP ECD LDI holds nothing.

#include "fib_hal_kord_ecdldi_internal.h"
#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_prm.h"

TRACE_FILE(ecdldi);

namespace {

u32 ensure_entry_index(const fib_hal_obj& obj, ecdldi_pd_ctx& ctx) {
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl)) {
    TRACE_ERROR("fib_hal_engine_get_prm_handle Failed ", rc);
    return EINVAL;
  }
  if (ctx.l2vpn_ldi_idx != 0) {
    TRACE_EVENT("ecdldi tblidx valid", ctx.l2vpn_ldi_idx);
    return 0;
  }
  const u32 rc = l2vpn::reserve_entry(hdl, ctx);
  if (rc) TRACE_ERROR("reserve ecdldi idx", rc, ctx.l2vpn_ldi_idx);
  return rc;
}

u32 fib_hal_kord_ecdldi_create(u32 type, fib_hal_obj* obj) {
  const auto* ecdldi = self_buffer<hal_ecdldi>(*obj);
  if (!ecdldi) {
    TRACE_ERROR("ECD hal_ecdldi NULL");
    return EINVAL;
  }
  if (!hal_context(ecdldi)) {
    TRACE_ERROR("ECD hal_pd_ctx NULL");
    return EINVAL;
  }
  if (ecdldi->is_p2mp) {
    TRACE_EVENT("ECD: p2mp ecd info ", hal_context(ecdldi));
    const u32 rc = fib_hal_kord_ecdldi_create_modify(type, obj, /*do_program=*/0, /*is_add=*/0);
    if (rc) TRACE_ERROR("ECD: fib_hal_kord_ecdldi_create_modify failed ", rc);
    return rc;
  }

  ecdldi_pd_ctx* ctx = engine_context(ecdldi);
  if (!ctx) {
    TRACE_ERROR("NULL ecdldi_pd_ctx ");
    return EINVAL;
  }
  if (const u32 rc = ensure_entry_index(*obj, *ctx)) return rc;
  return fib_hal_kord_ecdldi_create_modify(type, obj, /*do_program=*/1, /*is_add=*/1);
}

u32 fib_hal_kord_ecdldi_modify(u32 type, fib_hal_obj* obj) {
  const u32 rc = fib_hal_kord_ecdldi_create_modify(type, obj, /*do_program=*/1, /*is_add=*/0);
  if (rc) TRACE_ERROR("fib_hal_kord_ecdldi_create_modify Failed ", rc);
  return rc;
}

u32 free_preferred_path(fib_hal_obj& obj, ecdldi_pd_ctx& ctx) {
  if (ctx.pref_path_ldi_idx == 0) return 0;
  if (const u32 rc = fib_hal_kord_delete_hw_ldi_entries(&obj, 0, &ctx.pref_path_ldi_idx, 1)) {
    TRACE_ERROR("Error deleting Dummy NRLDI for preferred path", rc, ctx.pref_path_ldi_idx);
    return rc;
  }
  ctx.pref_path_ldi_idx = 0;
  return 0;
}

u32 fib_hal_kord_ecdldi_delete(u32 /*type*/, fib_hal_obj* obj) {
  const auto* ecdldi = self_buffer<hal_ecdldi>(*obj);
  if (!ecdldi) {
    TRACE_ERROR("fib_hal_get_self_buf Failed");
    return EINVAL;
  }
  if (!hal_context(ecdldi)) {
    TRACE_ERROR("ECD hal_pd_ctx NULL");
    return EINVAL;
  }

  // One that a modify made P2MP still holds what it had before.
  ecdldi_pd_ctx* ctx = engine_context(ecdldi);
  if (ecdldi->is_p2mp && (!ctx || ctx->l2vpn_ldi_idx == 0)) {
    TRACE_EVENT(" P2MP return.");
    return 0;
  }
  if (!ctx) {
    TRACE_ERROR("NULL ecdldi_pd_ctx ");
    return EINVAL;
  }

  // A create that failed may have left either index.
  if (!(ctx->flags & ECDLDI_FLAG_PROGRAMMED)) {
    TRACE_ERROR("ecdldi Error ecd ldi's pd context is marked invalid engact", ctx->flags);
  }
  if (const u32 rc = free_preferred_path(*obj, *ctx)) return rc;
  return fib_hal_kord_ecdldi_clean_up_hw(obj, &ctx->l2vpn_ldi_idx, ctx);
}

u32 fib_hal_engine_ecdldi_cleanup(u32 type, void* /*record*/) {
  TRACE_EVENT("hal obj type", type);
  return 0;
}

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_ecdldi_spec{
    .create = fib_hal_kord_ecdldi_create,
    .modify = fib_hal_kord_ecdldi_modify,
    .remove = fib_hal_kord_ecdldi_delete,
    .cleanup = fib_hal_engine_ecdldi_cleanup,
    .pi_buf_type = FIB_HAL_OBJECT_PI_LEAF,
    .pi_parent_buf_type = FIB_HAL_OBJECT_PI_LEAF,
    .eng_ctx_size = sizeof(ecdldi_pd_ctx),
    .buf_types = {FIB_HAL_OBJECT_PI_LDI, FIB_HAL_OBJECT_PI_LW_LDI, FIB_HAL_OBJECT_PI_NH,
                  FIB_HAL_OBJECT_PI_LEAF, FIB_HAL_OBJECT_LSPA, FIB_HAL_OBJECT_MOL},
    .buf_type_mode = {BUF_MODE_OPTIONAL, BUF_MODE_OPTIONAL, BUF_MODE_OPTIONAL, BUF_MODE_OPTIONAL,
                      BUF_MODE_DEFAULT, BUF_MODE_DEFAULT},
};

u32 fib_hal_engine_ecdldi_init(fib_hal_obj_spec* spec) {
  fib_hal_kord_ecdldi_spec.hal_flags = FIB_HAL_SPEC_FLAG_BIT0;
  *spec = fib_hal_kord_ecdldi_spec;
  return 0;
}

void fib_hal_engine_set_ecdldi_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}

u32 fib_hal_kord_ecdldi_ensure_tid() { return trace_thread_id(); }
