// Label stack push arrays. Leaves and LDIs carry the first labels of a stack themselves; this
// object owns the external array that a longer stack needs, which the NP library keeps.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_label.h"
#include "fib_hal_kord_prm.h"
#include "kord_hw.h"

TRACE_FILE(lspa);

fib_hal_obj_spec fib_hal_kord_lspa_spec;

namespace {

bool fits_inline(const hal_lspa& lspa) {
  u8 lspa_cap_a = 0;
  u8 lspa_cap_b = 0;
  fib_hal_get_engine_lspa_caps(&lspa_cap_a, &lspa_cap_b);
  return lspa.num_labels <= lspa_cap_a;
}

u32 allocate_external(const hal_lspa& lspa, const fib_hal_obj& obj) {
  lspa_eng_ctx* ctx = engine_context(&lspa);
  if (!ctx) {
    TRACE_ERROR("cant get lspa ctx", lspa.base.pi_obj_identifier);
    return EINVAL;
  }
  ctx->num_labels = lspa.num_labels;

  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm_hdl)) {
    TRACE_ERROR("cant get prm hdl", rc);
    return rc;
  }
  const u32 rc = kord_hw_alloc_lspa(ctx, &lspa, prm_hdl, KORD_LSPA_ALLOC);
  if (rc) TRACE_ERROR("alloc lspa fail", rc, lspa.num_labels);
  return rc;
}

u32 fib_hal_kord_lspa_create(u32 /*type*/, fib_hal_obj* obj) {
  const auto* lspa = self_buffer<hal_lspa>(*obj);
  if (!lspa) {
    TRACE_ERROR("cant get hal lspa", obj->action);
    return EINVAL;
  }

  u32 rc = 0;
  if (fits_inline(*lspa)) {
    TRACE_EVENT("no ext lspa", lspa->num_labels);
  } else {
    rc = allocate_external(*lspa, *obj);
  }
  TRACE_EVENT("lspa collect", rc, lspa->num_labels);
  return rc;
}

u32 fib_hal_kord_lspa_modify(u32 /*type*/, fib_hal_obj* /*obj*/) { return 0; }

u32 fib_hal_kord_lspa_delete(u32 /*type*/, fib_hal_obj* obj) {
  const auto* lspa = self_buffer<hal_lspa>(*obj);
  lspa_eng_ctx* ctx = engine_context(lspa);
  if (!ctx) {
    TRACE_ERROR("self lspa get fail", lspa);
    return EINVAL;
  }
  // The index decides: the context's count is too narrow for a very long stack.
  if (ctx->hw_idx == 0) {
    TRACE_EVENT("no ext lspa", ctx->num_labels);
    return 0;
  }

  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("prm hdl get fail", rc);
    return rc;
  }
  const u32 rc = kord_hw_alloc_lspa(ctx, lspa, prm_hdl, KORD_LSPA_FREE);
  if (rc) TRACE_ERROR("alloc lspa fail", rc, ctx->hw_idx);
  return rc;
}

u32 fib_hal_kord_lspa_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 fib_hal_kord_lspa_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  const auto* lspa = self_buffer<hal_lspa>(*obj);
  if (!engine_context(lspa)) {
    TRACE_ERROR("self lspa get fail", lspa);
    return EINVAL;
  }
  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("prm hdl get fail", rc);
    return EINVAL;
  }
  return kord_hw_lspa_show(obj, lspa, shbuf, prm_hdl);
}

}  // namespace

u32 fib_hal_engine_lspa_init(u32 /*object_type*/, fib_hal_obj_spec* spec) {
  fib_hal_kord_lspa_spec = {
      .create = fib_hal_kord_lspa_create,
      .modify = fib_hal_kord_lspa_modify,
      .remove = fib_hal_kord_lspa_delete,
      .cleanup = fib_hal_kord_lspa_cleanup,
      .show = fib_hal_kord_lspa_show,
      .eng_ctx_size = sizeof(lspa_eng_ctx),
      .hal_flags = FIB_HAL_SPEC_FLAG_BIT0,
  };
  *spec = fib_hal_kord_lspa_spec;
  return 0;
}

u32 fib_hal_engine_set_lspa_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
  return kord_hw_set_lspa_fltr(table);
}
