// Next-hop ids: their MPLS form, and the HAL's table through which the slow path finds the next hop
// behind one.
#pragma once

#include "hal_nexthop.h"
#include "plat_types.h"

extern "C" {

u32 fib_hal_nhid_ip2mpls(u32 nhid, u32* mpls_nhid);

u32 fib_hal_nhtbl_open_create();
/// An entry that was never set is all zero.
u32 fib_hal_nhtbl_entry_get(u32 nhid, nhtbl_entry* entry);
u32 fib_hal_nhtbl_entry_set(u32 nhid, nhtbl_entry entry);
}
