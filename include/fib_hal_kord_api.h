// The entry points that the HAL expects of every engine besides start-up, capabilities and the
// operations tables; and the protocol-global object.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_global.h"
#include "hal_object.h"

struct trace_fltr_rec;

// Hooks that this engine does not need. They ignore whatever the HAL passes and answer 0.
KORD_EXPORT u32 fib_hal_engine_debug_en();
KORD_EXPORT u32 fib_hal_engine_retry_start();
KORD_EXPORT u32 fib_hal_engine_update_eod();
KORD_EXPORT u32 fib_hal_engine_overwrite_gtrie_function_vector();
KORD_EXPORT u32 fib_hal_engine_extend_fib_terminate_action();
KORD_EXPORT u32 fib_hal_show_eng_additional_info_get();
KORD_EXPORT u32 fib_hal_engine_ldi_fill_supported();
KORD_EXPORT u32 fib_hal_engine_ldi_fill_buckets();
KORD_EXPORT u32 fib_hal_engine_set_li_ctx_for_all_li_flag_type();
KORD_EXPORT u32 fib_hal_engine_skip_extra_lwldi_update();
KORD_EXPORT u32 fib_hal_engine_send_nrlwldi_for_via_table();

/// Answers ENOTSUP.
KORD_EXPORT u32 fib_hal_engine_rsrc_mon_info_get();

KORD_EXPORT fib_hal_gtrie_spec_fn fib_hal_engine_get_gtrie_spec;

/// The only attribute that is answered: the logical pointer of the object's uRPF list.
inline constexpr i32 FIB_HAL_ATTR_URPF_PTR = 0;

/// Leaves `*val` alone when the type has no such attribute.
KORD_EXPORT u32 fib_hal_engine_get_attribute(u32 type, i32 attribute, const void* eng_pd_ctx,
                                             u32* val);

// ---- The HAL's lightweight-trace buffers

/// The selectors and the sizes mean something to the HAL alone.
KORD_EXPORT u32 fib_hal_engine_get_ltrace_maxbufsz(u32 first, u32 second, u32 third, u64* size_1,
                                                   u64* size_2, u64* size_3, u64* size_4);
KORD_EXPORT u32 fib_hal_engine_get_ltrace_decoder_dllname(char* name, u32 size);

/// Writes the two values into a sample of the buffers.
KORD_EXPORT u32 fib_hal_engine_test_ltrace_infra(u32 value_1, u32 value_2);

/// The upper half of `word` is the number of u64 values that follow.
KORD_EXPORT u32 fib_hal_engine_ltrace_printf(u64 word, i32 whichbuf, ...);

// ---- The protocol-global object

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_proto_gbl_spec;
KORD_EXPORT u32 fib_hal_engine_proto_gbl_init(u32 type, fib_hal_obj_spec* spec);
/// Accepted and ignored: the type keeps no trace filter.
KORD_EXPORT void fib_hal_engine_set_proto_gbl_fltr(trace_fltr_rec* table);
