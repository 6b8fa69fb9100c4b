// Builders of label information and label stacks. `next_hop` is a generic next hop.
#pragma once

#include <vector>

#include "fib_hal_kord_label.h"
#include "standin_objects.h"

namespace standin {

/// A label with no outgoing side, and so with no counters unless it is a VC label.
blueprint<hal_li> label_info(u32 local_label, u32 sub_type = FIB_HAL_LI_PLAIN);

/// A label that is swapped for `out_label`.
blueprint<hal_li> swap_label(u32 local_label, u32 out_label, object_ref next_hop,
                             u32 sub_type = FIB_HAL_LI_PLAIN);

/// A label that is popped at the penultimate hop.
blueprint<hal_li> pop_label(u32 local_label, object_ref next_hop, u32 sub_type = FIB_HAL_LI_PLAIN);

/// A swapped label that resolves through another route, and so needs no next hop.
blueprint<hal_li> recursive_label(u32 local_label, u32 out_label, u32 sub_type = FIB_HAL_LI_PLAIN);

/// The label of a point-to-point pseudowire, whose attachment circuit lies behind `next_hop`.
blueprint<hal_li> vpws_label(u32 local_label, object_ref next_hop);

/// The label of a pseudowire into a bridge domain.
blueprint<hal_li> vpls_label(u32 local_label);

/// An SR-TE label that pushes `primary`; with a `backup` stack it is protected.
blueprint<hal_li> sr_te_label(u32 local_label, const std::vector<u32>& primary,
                              const std::vector<u32>& backup = {});

/// The same label, protected by an MPLS fast-reroute backup next hop.
blueprint<hal_li> protected_by(blueprint<hal_li> label, object_ref mpls_backup);

/// A label stack push array that ends the stack.
blueprint<hal_lspa> label_stack(const std::vector<u32>& labels);

/// `count` consecutive labels, for the stacks above.
std::vector<u32> labels_from(u32 first, u32 count);

}  // namespace standin
