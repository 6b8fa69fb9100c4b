// The next hops that the HAL attaches to an update besides those that fib_hal_get_object_buffer
// finds. Each call answers null when there is none.
#pragma once

#include "hal_nexthop.h"
#include "hal_object.h"

extern "C" {

/// The primary path of a fast-reroute protect, or the backup path of an MPLS-TP tunnel.
nh_all* fib_hal_get_helper_nh_all_object_buffer(u32 index, u32* found_type,
                                                fib_hal_cltn_buf* cltn_buf);

/// The tunnel that protects or carries a TE tunnel.
hal_te_nh* fib_hal_get_helper_te_nh_object_buffer(u32 index, u32* found_type,
                                                  fib_hal_cltn_buf* cltn_buf);
}
