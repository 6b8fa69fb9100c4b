/*
 * Answers what the HAL asks about this engine, largely with constants. The fixed answers and the
 * empty filter setters keep no state, and the gtrie query goes straight to its common form. The
 * one real lookup finds an object's uRPF list pointer in the context that belongs to its type.
 */
#include "fib_hal_kord_api.h"

#include <cerrno>

#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_rldi.h"
#include "fib_hal_kord_urpf.h"

u32 fib_hal_engine_debug_en() { return 0; }
u32 fib_hal_engine_retry_start() { return 0; }
u32 fib_hal_engine_update_eod() { return 0; }
u32 fib_hal_engine_overwrite_gtrie_function_vector() { return 0; }
u32 fib_hal_engine_extend_fib_terminate_action() { return 0; }
u32 fib_hal_show_eng_additional_info_get() { return 0; }
u32 fib_hal_engine_ldi_fill_supported() { return 0; }
u32 fib_hal_engine_ldi_fill_buckets() { return 0; }
u32 fib_hal_engine_set_li_ctx_for_all_li_flag_type() { return 0; }
u32 fib_hal_engine_skip_extra_lwldi_update() { return 0; }
u32 fib_hal_engine_send_nrlwldi_for_via_table() { return 0; }
u32 fib_hal_engine_rsrc_mon_info_get() { return ENOTSUP; }

// These object families have no trace points to filter.
void fib_hal_engine_set_shldi_fltr(trace_fltr_rec* /*table*/) {}
void fib_hal_engine_set_pholdi_fltr(trace_fltr_rec* /*table*/) {}
void fib_hal_engine_set_rpf_fltr(trace_fltr_rec* /*table*/) {}
void fib_hal_engine_set_proto_gbl_fltr(trace_fltr_rec* /*table*/) {}

u32 fib_hal_engine_get_gtrie_spec(u64 a, u64 b, u64 c, u64 d, u64 e, u64 f) {
  return fib_hal_engine_get_gtrie_spec_common(a, b, c, d, e, f);
}

// `type` alone decides the cast, so it must match the context handed in. Another attribute, or a
// type without a case, also answers 0 but leaves `*val` as it was, so the caller must set it
// beforehand.
u32 fib_hal_engine_get_attribute(u32 type, i32 attribute, const void* eng_pd_ctx, u32* val) {
  KORD_ASSERT(eng_pd_ctx);
  KORD_ASSERT(val);
  if (attribute != FIB_HAL_ATTR_URPF_PTR) return 0;

  switch (type) {
    case FIB_HAL_OBJECT_SHLDI:
      *val = static_cast<const shldi_eng_ctx*>(eng_pd_ctx)->urpf_ptr;
      break;
    case FIB_HAL_OBJECT_REC_SHLDI:
      *val = static_cast<const rldi_pd_ctx*>(eng_pd_ctx)->urpf_ptr;
      break;
    case FIB_HAL_OBJECT_IDB:
      *val = static_cast<const idb_pd_ctx*>(eng_pd_ctx)->idb_urpf_ptr;
      break;
    case FIB_HAL_OBJECT_NHINFO_TX: {
      // The stored pointer counts only while the next hop's strict uRPF flag is set; without the
      // flag the answer is 0, whatever `urpf_ptr` holds.
      const auto* ctx = static_cast<const nh_pd_ctx*>(eng_pd_ctx);
      *val = ctx->egress_flags & NH_EGRESS_STRICT_URPF ? ctx->urpf_ptr : 0;
      break;
    }
  }
  return 0;
}
