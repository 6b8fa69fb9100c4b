// The card's interfaces, as the HAL and tests need them. They are configured in standin_network.h.
#pragma once

#include "plat_interface.h"
#include "standin_config.h"

namespace standin {

/// The callback of the HAL's global record.
u32 intf_info_get(u32 ifhandle, u64* info);

/// Null for a handle that no interface has.
const interface_config* find_interface(u32 ifh);

namespace card {

/// Throws std::out_of_range for a handle that no interface has.
inline interface_config& interface(u32 ifh) { return config().interfaces.at(ifh); }

/// For a next hop's `pd_adj`. It stays valid across restarts.
void* pd_adj_of(u32 ifh);

/// For the `uidb_ref` of an adjacency record; it leads to the interface's egress uidb.
constexpr u64 uidb_ref_of(u32 ifh) { return u64{0xAD1} << 32 | ifh; }

/// What vyn_eth_ea_get_tcam_addr_by_ifh stores for an NP, low byte first.
u32 tcam_addr_of(u32 ifh, u32 np);

constexpr u32 virtual_port_of(u32 ifh) { return 0x7700'0000 | (ifh & 0xFFFF); }

// The NPs' ids of a cross-connect.
constexpr u32 global_xid_of(u32 pi_xid) { return 0x8000'0000 | pi_xid; }
constexpr u32 local_xid_of(u32 pi_xid) { return 0x4000'0000 | pi_xid; }

}  // namespace card
}  // namespace standin
