// What tests can see of the HAL's services for recursive and placeholder LDIs.
#pragma once

#include "hal_rldi.h"

namespace standin::card {

/// What fib_hal_get_pholdr_mod_table answers.
inline constexpr u32 IGP_ECMP_TABLE_BASE = 0xEC0400;

/// How many references there are to a compressed IPv6 next hop; 0 for an index that is not in use.
u32 compressed_next_hop_refs(u32 index);

}  // namespace standin::card
