// The protocol-global object. It keeps nothing: each modify hands all of the HAL's settings to the
// NP hardware library.

#include "fib_hal_kord_api.h"
#include "fib_hal_kord_prm.h"
#include "hal_proto_gbl.h"
#include "kord_hw.h"

fib_hal_obj_spec fib_hal_kord_proto_gbl_spec;

namespace {

u32 fib_hal_kord_proto_gbl_create(u32 /*type*/, fib_hal_obj* /*obj*/) { return 0; }

u32 fib_hal_kord_proto_gbl_modify(u32 /*type*/, fib_hal_obj* obj) {
  const auto* settings = obj ? self_buffer<hal_proto_gbl>(*obj) : nullptr;
  if (!settings) return EINVAL;

  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm)) return rc;
  return kord_hw_set_proto_gbl(settings, prm);
}

u32 fib_hal_kord_proto_gbl_delete(u32 /*type*/, fib_hal_obj* /*obj*/) { return 0; }

u32 fib_hal_kord_proto_gbl_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 fib_hal_kord_proto_gbl_show(u32 /*type*/, fib_hal_obj* /*obj*/, fib_hal_shbuf* /*shbuf*/) {
  return ENOTSUP;
}

}  // namespace

u32 fib_hal_engine_proto_gbl_init(u32 /*type*/, fib_hal_obj_spec* spec) {
  if (!spec) return EINVAL;
  fib_hal_kord_proto_gbl_spec = {
      .create = fib_hal_kord_proto_gbl_create,
      .modify = fib_hal_kord_proto_gbl_modify,
      .remove = fib_hal_kord_proto_gbl_delete,
      .cleanup = fib_hal_kord_proto_gbl_cleanup,
      .show = fib_hal_kord_proto_gbl_show,
  };
  *spec = fib_hal_kord_proto_gbl_spec;
  return 0;
}
