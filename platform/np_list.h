// Which NPs the card has and which of them run. The running list may have gaps and need not start
// with NP 0.
#pragma once

#include "plat_types.h"

struct fib_hal_engine_rsrc;

extern "C" {

u32 vyn_np_how_many();
u32 fib_hal_kord_is_np_up(u32 np);

u32 fib_hal_kord_running_np_create_list(fib_hal_engine_rsrc* comm_ctx);
u32 fib_hal_kord_running_np_total();
u32 fib_hal_kord_running_np_at_idx(u32 position);
}
