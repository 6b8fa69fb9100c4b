// What kind of card the stand-in plays.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plat_types.h"

namespace standin {

struct card_config {
  // ---- NPs
  u32 np_count = 4;
  std::vector<u32> running_nps = {0, 1, 2, 3};

  // ---- NP tables
};

/// The configuration of the card that is up. A test may change it between calls into the engine.
card_config& config();

}  // namespace standin
