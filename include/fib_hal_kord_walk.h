// Walks: a slot that changes something which the object's users have copied asks the HAL to update
// them once it has returned.
#pragma once

#include "hal_object.h"

/// A walk in the HAL's terms.
struct walk_terms {
  u32 kind;
  u32 reasons;
  u32 priority;
};

inline void request_walk(fib_hal_obj& obj, const walk_terms& walk, u32 add = 1) {
  fib_hal_add_walk_reason(walk.kind, walk.reasons, walk.priority, add, &obj);
}

/// The walk of the users that copy an object's adjacencies or labels into their own entries, so
/// that they copy them afresh.
inline constexpr walk_terms COPIES_WALK{.kind = 30, .reasons = 0x20, .priority = 5};
