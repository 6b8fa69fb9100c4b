// The features that the uidb library was told to set. They last across restarts.
#pragma once

#include <optional>

#include "hal_interface.h"
#include "plat_uidb.h"

namespace standin::card {

inline constexpr u64 UIDB_CONNECTION = 0x1DBC0;

// Empty for a feature that was never set.
std::optional<u32> uidb_feature(u32 ifh, uidb_feature_id feature);
std::optional<u32> uidb_feature(uidb_generic_feature_id feature);

}  // namespace standin::card
