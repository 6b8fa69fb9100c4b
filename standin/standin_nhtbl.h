// What tests can see of next-hop ids and the slow-path table.
#pragma once

#include "hal_nhtbl.h"

namespace standin::card {

constexpr u32 mpls_nhid(u32 nhid) { return nhid + 0x80000; }

/// All zero for an entry that was never set.
nhtbl_entry slow_path_entry(u32 nhid);

}  // namespace standin::card
