// The NPs' LSR feature, which must be off while any deaggregation leaf exists. Label leaves count
// themselves in and out, start-up creates the locks and the retry timer, and the common-engine
// library asks for a fresh evaluation.
#pragma once

#include "fib_hal_kord_export.h"

struct osag_mutex;
struct trace_fltr_rec;

/// Guards the deaggregation counts and keeps the feature calls in their order.
KORD_EXPORT osag_mutex fib_hal_kord_lsr_mutex;
/// Guards the retry timer.
KORD_EXPORT osag_mutex fib_hal_kord_timer_mutex;

KORD_EXPORT void fib_hal_engine_set_lsr_fltr(trace_fltr_rec* table);

/// Creates both mutexes and the retry timer, once per process.
KORD_EXPORT u32 fib_hal_kord_lsr_mutex_init(u64 comm_hdl);

/// Sets the LSR feature from the count, then switches LSR match on. `reason` is only traced.
KORD_EXPORT u32 fib_hal_kord_lsr_init(int reason);

/// Count a deaggregation leaf in or out. `sum` receives the engine-wide count before the change and
/// `changed` whether the feature was switched; either may be null.
KORD_EXPORT u32 fib_hal_kord_lsrcnt_inc(u32 upd_thread, u32* sum, u32* changed);
KORD_EXPORT u32 fib_hal_kord_lsrcnt_dec(u32 upd_thread, u32* sum, u32* changed);

/// The engine-wide count, which leaves thread 0 out.
KORD_EXPORT u32 fib_hal_kord_lsrcnt_get(u32* deag_cnt);
