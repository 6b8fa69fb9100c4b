// Recursive, shared, placeholder and collapsed LDIs. A leaf attaches any of them as
// FIB_HAL_OBJECT_PI_LDI. What else a recursive path has joins it through the blueprint:
//
//   auto rldi = hal::add(recursive_ldi({igp_route, other_ldi}).with(FIB_HAL_OBJECT_LSPA, stack,
//   0)); hal::modify(rldi, recursive_ldi({igp_route}));
#pragma once

#include <vector>

#include "fib_hal_kord_rldi.h"
#include "standin_objects.h"

namespace standin {

using rldi_plan = blueprint<hal_rec_shldi_attr>;
using rldi_object = object<hal_rec_shldi_attr>;

/// One path for each child: a light-weight LDI, a leaf (which brings the LDI that it is attached
/// to), a placeholder LDI, an ECD tracker or a recursive LDI; an empty child is an unresolved path.
/// Path p has label slot p and the next hop 192.0.2.(p + 1) or 2001:db8:ffff::(p + 1).
rldi_plan recursive_ldi(const std::vector<object_ref>& children, u32 pcode = FIB_HAL_PCODE_IPV4);

/// The IP-encapsulation kind. A path is an IP encapsulation, the generic view of a special next
/// hop, or a placeholder LDI.
rldi_plan encapsulation_ldi(const std::vector<object_ref>& paths, u32 pcode = FIB_HAL_PCODE_IPV4);

/// Path p takes SID p of the SR6A.
rldi_plan with_sids(rldi_plan plan, object_ref sid_array);

/// One path and one bucket for each generic next hop.
blueprint<hal_ldi> shared_ldi(const std::vector<object_ref>& next_hops,
                              u32 pcode = FIB_HAL_PCODE_IPV4);

// A strict uRPF list over the interfaces of these generic next hops. The HAL remembers the list
// that the engine makes, unless the attributes name one to take over.
rldi_plan with_urpf(rldi_plan plan, const std::vector<object_ref>& next_hops);
blueprint<hal_ldi> with_urpf(blueprint<hal_ldi> plan, const std::vector<object_ref>& next_hops);

/// In `pholdr_leaf_mode`, one with a parent leaf stands for that leaf and programs nothing.
blueprint<hal_pholdr_ldi> placeholder_ldi(object_ref next_hop, object_ref parent_leaf = {},
                                          u32 pcode = FIB_HAL_PCODE_IPV4);

/// Each path is a run of generic next hops. Entry j of path p has the tag 0x10 * (p + 1) + j, and
/// path p has label slot p.
blueprint<hal_collapsed_ldi> collapsed_ldi(const std::vector<std::vector<object_ref>>& paths,
                                           u32 pcode = FIB_HAL_PCODE_IPV4);

}  // namespace standin
