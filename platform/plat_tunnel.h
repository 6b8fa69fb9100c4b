// What the platform does for GRE tunnels and IP encapsulations.
#pragma once

#include "hal_nexthop.h"

extern "C" {

/// Must succeed before a tunnel's rx adjacency is written.
u32 fib_hal_engine_ipsec_processing(hal_iptunl* tunnel, fib_hal_obj* obj);

/// Must succeed before the rx adjacency of a tunnel that has an adjacency record is deleted.
u32 fib_hal_engine_process_iptunl_nh_delete_rx(hal_rx* rx, hal_iptunl* tunnel,
                                               hal_rx_adj_rec* adj_rec);

/// The uidb of adjacencies that belong to no interface.
u16 vyn_pm_get_dummy_uidb();

/// The checksum of an IPv4 header, with its two bytes in network order.
u16 ipv4_checksum(const void* header, u32 length);
}
