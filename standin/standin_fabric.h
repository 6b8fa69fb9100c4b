// What tests can see of the fabric.
#pragma once

#include "plat_fabric.h"
#include "standin_config.h"

namespace standin::card {

/// The fabric numbers its ports apart from the slots.
constexpr u32 fgid_of(u32 slot_mask) { return slot_mask << 2; }

/// A single queue has range 0.
constexpr u32 vqi_range_of(u32 sfp_count) { return sfp_count == 0 ? 0 : 2u << sfp_count; }

/// What is configured for the label. Otherwise it has two groups of its own, primary legs in this
/// slot, backup legs in REMOTE_SLOT and none in the other rack.
p2mp_fabric fabric_of(u32 label);

/// The NPs that receive a multicast group's packets.
u16 mgid_mask(u32 mgid);

/// How many (label, NP) pairs the NP-mask library counts for the RPF id, primary and backup alike.
u32 np_mask_shares(u32 rpf_id);

}  // namespace standin::card
