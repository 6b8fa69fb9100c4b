// What tests can see of the NP hardware library.
#pragma once

#include <vector>

#include "kord_hw.h"

namespace standin::card {

inline constexpr kord_ecmp_table_bases ECMP_TABLE_BASES = {
    .nr_ldi = 0xEC0100, .r_ldi = 0xEC0200, .second_level_r_ldi = 0xEC0300};

/// The labels of an external stack; empty when there is no stack at that index.
std::vector<u32> label_stack(u32 index);

/// The P2MP fast-reroute mask that the NPs hold.
u32 p2mp_frr_slotmask();

}  // namespace standin::card
