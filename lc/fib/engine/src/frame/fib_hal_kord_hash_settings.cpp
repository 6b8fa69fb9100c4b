// The load-balancing hash's settings, on their way from the HAL to the NP hardware library.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_prm.h"
#include "kord_hw.h"

namespace {

// Passes the status through so that callers can return it directly; 0 raises no message. `text`
// needs one conversion for the status.
u32 report(u32 rc, const char* text) {
  if (rc) raise_message(tav_msg_rec_plat_fib_err_info_prm, text, rc);
  return rc;
}

u32 own_handle(u64& prm, const char* failure = "failed to get prm handle %x") {
  return report(fib_hal_engine_get_prm_handle(nullptr, &prm), failure);
}

}  // namespace

// The value is cut to its low 8 bits, here and in the setters below: 256 would program 0.
u32 fib_hal_engine_set_hash_rotate_value(u32 value) {
  return kord_hw_program_hash_rotate_value(static_cast<u8>(value), engine_rsrc_ctx);
}

u32 fib_hal_engine_set_hashfields_l4_gtp_value(u32 value) {
  return kord_hw_program_hash_fields_l4_gtp_value(static_cast<u8>(value), engine_rsrc_ctx);
}

u32 fib_hal_engine_set_hashfields_ipv6_flow_label_control_value(u32 value) {
  return kord_hw_program_hash_fields_ipv6_flow_label_control_value(static_cast<u8>(value),
                                                                   engine_rsrc_ctx);
}

u32 fib_hal_engine_set_hashfields_value(u32 value) {
  u64 prm = 0;
  if (const u32 rc = own_handle(prm)) return rc;
  return kord_hw_program_hash_fields_value(static_cast<u8>(value), prm);
}

u32 fib_hal_engine_set_hashfields_mpls_entropy_label_control_value(u32 value) {
  u64 prm = 0;
  // Any failure to get the handle comes back as EINVAL here, whereas
  // fib_hal_engine_set_hashfields_value returns the original status. The message with that status
  // has been raised already.
  if (own_handle(prm) != 0) return EINVAL;
  return kord_hw_program_hash_fields_mpls_entropy_label_control_value(static_cast<u8>(value), prm,
                                                                      engine_rsrc_ctx);
}

u32 fib_hal_kord_set_cfg_hash_fields() {
  // Lack of support counts as success, so the caller need not ask first.
  if (!fib_hal_engine_cfg_hash_fields_supported()) return 0;

  u64 prm = 0;
  if (const u32 rc = own_handle(prm, "set cfg hash fields:failed to get prm handle %x")) return rc;

  u8 programmed = 1;
  if (const u32 rc = kord_hw_get_hash_fields_value(&programmed, prm)) {
    return report(rc, "set cfg hash fields:failed to get prm hashval %x");
  }

  // Narrowed before the comparison, so that both sides have the width that is programmed: a
  // configured 0x103 compares as 3, and if the NPs already hold 3 nothing is written.
  const auto configured = static_cast<u8>(fib_hal_get_cfg_hash_fields());
  if (configured == programmed) return 0;
  return report(kord_hw_program_hash_fields_value(configured, prm),
                "pgm cfg hash fields:failed to set hashval %x");
}
