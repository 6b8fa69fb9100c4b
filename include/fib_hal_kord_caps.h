// What this card can do, as every object type consults it, and the HAL's questions and settings
// that need no object: capability predicates, load-balancing hash settings and key formats.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_caps.h"

/// The engine's copy of the HAL's capability record, taken once at start-up.
KORD_EXPORT engine_caps engine_cap_info;

/// Filled by the recursive shared LDI's init. Capability initialisation may then turn FastNRLDI
/// off.
KORD_EXPORT np_specific_words np_specific;

/// Set by the receive next hop's init, for its inline-service requests.
KORD_EXPORT u32 card_type;

/// `caps` must stay valid for the life of the process.
KORD_EXPORT u32 fib_hal_engine_init_capabilities(engine_caps* caps);
KORD_EXPORT u32 fib_hal_engine_init_capabilities_common(engine_caps* caps);

// These two read the HAL's record, not the copy: they answer 0 before capability initialisation
// and follow what the HAL changes later.
KORD_EXPORT u32 fib_hal_kord_is_default_ler_supported();
KORD_EXPORT u32 fib_hal_kord_is_lsr_midpt_collapse_supported();

KORD_EXPORT void fib_hal_get_engine_lspa_caps(u8* inline_slots, u8* labels_per_block);
KORD_EXPORT u32 fib_hal_engine_get_li_prog_type(i32 sub_type);
KORD_EXPORT u32 fib_hal_engine_supports_hw_linklocal();
KORD_EXPORT u32 fib_hal_engine_supports_p2mp_commonization();
KORD_EXPORT u32 fib_hal_engine_support_idb_urpf_ptr();

// Hash settings. Only the low byte of a value reaches the NPs.
KORD_EXPORT u32 fib_hal_engine_set_hash_rotate_value(u32 value);
KORD_EXPORT u32 fib_hal_engine_set_hashfields_value(u32 value);
KORD_EXPORT u32 fib_hal_engine_set_hashfields_l4_gtp_value(u32 value);
KORD_EXPORT u32 fib_hal_engine_set_hashfields_ipv6_flow_label_control_value(u32 value);
KORD_EXPORT u32 fib_hal_engine_set_hashfields_mpls_entropy_label_control_value(u32 value);

/// The common-engine library's callback: brings the NPs' hash fields in line with configuration.
KORD_EXPORT u32 fib_hal_kord_set_cfg_hash_fields();

// An IPv6 link-local key, converted to the NP's format (pd) and back to the HAL's (pi).
KORD_EXPORT u32 fib_hal_engine_get_ipv6_ll_pd_format(const void* key, u32 key_bits, void* out,
                                                     u32* out_bits);
KORD_EXPORT u32 fib_hal_engine_get_ipv6_ll_pi_format(const void* key, u32 key_bits, void* out,
                                                     u32* out_bits);
