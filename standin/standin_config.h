// What kind of card the stand-in plays.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plat_types.h"
#include "standin_tables.h"

namespace standin {

struct card_config {
  // ---- NPs
  u32 np_count = 4;
  std::vector<u32> running_nps = {0, 1, 2, 3};

  // ---- NP tables
  /// How many indices may be reserved, or keys written, at once. Lowering a size takes nothing
  /// away, so 0 makes any table full. An indexed table also ends with its range of pointers.
  per_table<u32> table_size{1u << 21};
  /// How many more indices the out-of-resource library may lend, for the tables that have a pool.
  per_table<u32> pool_size{128};
};

/// The configuration of the card that is up. A test may change it between calls into the engine.
card_config& config();

}  // namespace standin
