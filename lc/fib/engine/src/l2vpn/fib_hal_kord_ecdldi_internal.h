// What the files of the ECD LDI share: the build, its `l2vpn_ldi` entry, and the bounds of a
// notification.
#pragma once

#include <algorithm>
#include <span>

#include "fib_hal_kord_hw_leaf.h"
#include "fib_hal_kord_l2vpn.h"

/// Builds the entry from the ECD LDI's child and, with `do_program`, writes it.
u32 fib_hal_kord_ecdldi_create_modify(u32 type, fib_hal_obj* obj, u32 do_program, u32 is_add);

/// Writes the entry at the object's index; `is_add` 1 adds it, any other value modifies it.
u32 fib_hal_kord_pgm_l2vpn_ldi(fib_hal_obj* obj, const hw_leaf_result* l2_vpn_ldi_hw,
                               const hal_ecdldi* ecdldi, u32 is_add);

/// Deletes the entry, written or not, and gives its index back.
u32 fib_hal_kord_ecdldi_clean_up_hw(fib_hal_obj* obj, u32* l2vpn_ldi_idx, ecdldi_pd_ctx* ctx);

namespace l2vpn {

/// A failed unlock fails the reservation, but leaves the index for the retry or the delete.
u32 reserve_entry(u64 hdl, ecdldi_pd_ctx& ctx);

/// The first `count` elements, or all if there are fewer. The counts in a notification are the
/// flood list's own, and may be more than it has room for.
template <typename Element, size_t room>
std::span<Element> first_of(Element (&elements)[room], u32 count) {
  return {elements, std::min<size_t>(count, room)};
}

}  // namespace l2vpn
