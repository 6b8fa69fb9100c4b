// The NP hardware library's card-wide settings. Only those that are read back are kept.

#include "hal_proto_gbl.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_kord_hw.h"
#include "standin_state.h"

using namespace standin;

namespace {

struct np_settings {
  std::atomic<u8> hash_fields;
  std::atomic<u32> p2mp_frr_slotmask;
};

}  // namespace

u32 card::p2mp_frr_slotmask() { return persistent<np_settings>().p2mp_frr_slotmask; }

u32 kord_hw_ll_support() { return config().hw_linklocal; }

u32 kord_p2mp_commonization_support() { return config().p2mp_commonization; }

u32 kord_hw_ecmp_bypass_init() {
  calls::note(__func__);
  return config().ecmp_bypass;
}

void kord_hw_gal_label_init(u64 prm) { calls::note(__func__, {prm}); }

u32 kord_hw_modulo_table_init() { return calls::enter(__func__); }

u32 kord_hw_get_hash_fields_value(u8* value, u64 prm) {
  if (const u32 rc = calls::enter(__func__, {prm})) return rc;
  *value = persistent<np_settings>().hash_fields;
  return 0;
}

u32 kord_hw_program_hash_fields_value(u8 value, u64 prm) {
  if (const u32 rc = calls::enter(__func__, {value, prm})) return rc;
  persistent<np_settings>().hash_fields = value;
  return 0;
}

u32 kord_hw_program_hash_rotate_value(u8 value, fib_hal_engine_rsrc** /*contexts*/) {
  return calls::enter(__func__, {value});
}

u32 kord_hw_program_hash_fields_l4_gtp_value(u8 value, fib_hal_engine_rsrc** /*contexts*/) {
  return calls::enter(__func__, {value});
}

u32 kord_hw_program_hash_fields_ipv6_flow_label_control_value(u8 value,
                                                              fib_hal_engine_rsrc** /*contexts*/) {
  return calls::enter(__func__, {value});
}

u32 kord_hw_program_hash_fields_mpls_entropy_label_control_value(
    u8 value, u64 prm, fib_hal_engine_rsrc** /*contexts*/) {
  return calls::enter(__func__, {value, prm});
}

u32 kord_hw_set_proto_gbl(const hal_proto_gbl* proto_gbl, u64 prm) {
  return calls::enter(__func__, {proto_gbl->base.proto, proto_gbl->settings, prm});
}

u32 kord_hw_program_p2mp_frr_slotmask(u64 prm, u32 mask) {
  if (const u32 rc = calls::enter(__func__, {prm, mask})) return rc;
  persistent<np_settings>().p2mp_frr_slotmask = mask;
  return 0;
}
