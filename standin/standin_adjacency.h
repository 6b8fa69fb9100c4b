// What tests can know of the platform's services to next hops.
#pragma once

#include "plat_adjacency.h"

namespace standin::card {

/// The hash that vyn_fib_hash_func gives for a well-formed input with one label.
constexpr u32 label_hash(u32 label) { return 0xA5000000 ^ label; }

}  // namespace standin::card
