/*
 * Settles what the engine tells the HAL it can do, and answers later questions about it.
 * Initialisation writes defaults, lets the hardware library adjust them, then lets the
 * configuration withdraw the LER and LSR features. Two views remain: `hal_caps` points at the
 * caller's structure, while `engine_cap_info` is a copy taken at the end. Queries made before
 * initialisation find the pointer null or the copy zeroed.
 */
#include "fib_hal_kord_caps.h"

#include <array>
#include <cstring>
#include <numeric>

#include "fib_hal_kord_frame_internal.h"
#include "hal_label.h"
#include "kord_hw.h"

TRACE_FILE(init);

engine_caps engine_cap_info;
np_specific_words np_specific;
u32 card_type;

namespace {

constexpr size_t IPV6_LL_KEY_SIZE = 20;

/// The NPs can balance over any number of buckets, so no count is rounded.
constexpr auto BUCKET_COUNTS = [] {
  // Entry n holds n, so a request for 7 buckets gets 7. The entries are u8, so a table of more
  // than 256 would wrap round to 0.
  std::array<u8, ENGINE_CAPS_BUCKET_TABLE_SIZE> counts{};
  std::iota(counts.begin(), counts.end(), 0);
  return counts;
}();

const engine_caps* hal_caps;

void write_defaults(engine_caps& caps) {
  caps.bucket_count_table = BUCKET_COUNTS.data();
  caps.hal_setting_a = 1;
  caps.hal_setting_b = 12;
  caps.hal_setting_c = 1;
  caps.hal_setting_d = 1;
  caps.hal_setting_e = 1;
  caps.hal_setting_f = 0;
  caps.hal_setting_g = 0;
  caps.hal_setting_h = 0;
  caps.hal_setting_i = 0;
  caps.tx_nhinfo_pgm_always = 0;
  caps.lspa_cap_a = 4;
  caps.lspa_cap_b = 4;
}

}  // namespace

u32 fib_hal_engine_init_capabilities(engine_caps* caps) {
  fib_hal_event_trace_auto_enable_buffer = fib_hal_get_event_trace_auto_enable_buffer();
  register_trace_points();
  return fib_hal_engine_init_capabilities_common(caps);
}

u32 fib_hal_engine_init_capabilities_common(engine_caps* caps) {
  // The defaults must come first, or they would overwrite what the hardware library sets.
  write_defaults(*caps);
  const u32 rc = kord_hw_init_common_capabilities(caps);
  // The pointer is kept, not the contents, so the caller's structure must outlive the engine's use
  // of it.
  hal_caps = caps;

  // A configuration that cannot be read leaves the features as the hardware offers them.
  if (caps->default_ler) frame::fib_hal_engine_hw_init_ler_profile(*caps);
  if (caps->lsr_midpt_collapse) frame::fib_hal_engine_hw_init_lsr_profile(*caps);

  if (rc) DBG_STEP_FAILED(__func__, "kord_hw_init_common_capabilities failed", rc);
  // Copied after the profiles, so that it shows the features they withdrew, and copied even when
  // the hardware step failed; the caller still gets that status.
  engine_cap_info = *caps;
  return rc;
}

u32 fib_hal_kord_is_default_ler_supported() {
  return hal_caps && hal_caps->default_ler_capable && hal_caps->default_ler;
}

u32 fib_hal_kord_is_lsr_midpt_collapse_supported() {
  return hal_caps && hal_caps->lsr_midpt_collapse;
}

void fib_hal_get_engine_lspa_caps(u8* inline_slots, u8* labels_per_block) {
  *inline_slots = engine_cap_info.lspa_cap_a;
  *labels_per_block = engine_cap_info.lspa_cap_b;
}

u32 fib_hal_engine_get_li_prog_type(i32 sub_type) {
  return sub_type == i32{FIB_HAL_LI_UNCOUNTED_PROG};
}

u32 fib_hal_engine_supports_hw_linklocal() { return kord_hw_ll_support(); }

u32 fib_hal_engine_supports_p2mp_commonization() { return kord_p2mp_commonization_support(); }

u32 fib_hal_engine_support_idb_urpf_ptr() { return 1; }

u32 fib_hal_engine_get_ipv6_ll_pd_format(const void* key, u32 key_bits, void* out, u32* out_bits) {
  // The length follows the key: 128 bits copy 17 bytes, so both buffers must have room for
  // `key_bits / 8 + 1`.
  std::memcpy(out, key, key_bits / 8 + 1);
  *out_bits = key_bits;
  return 0;
}

u32 fib_hal_engine_get_ipv6_ll_pi_format(const void* key, u32 key_bits, void* out, u32* out_bits) {
  std::memcpy(out, key, IPV6_LL_KEY_SIZE);
  *out_bits = key_bits;
  return 0;
}
