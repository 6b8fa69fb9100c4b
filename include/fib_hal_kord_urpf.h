// uRPF lists: the interfaces through which a source may arrive, one `rpf_strict` entry per list.
// Shared and recursive LDIs list the interfaces of their paths; an interface and a subscriber's
// transmit next hop list a single one. `proto` is a fib_hal_proto throughout.
//
// Failures are only logged, but for the delete that answers. A create that fails leaves the owner
// without a list: its pointer is 0.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_urpf.h"

struct trace_fltr_rec;

inline constexpr u32 URPF_LIST_MAX_UIDBS = 12;

/// One entry of the `rpf_strict` table, as the NP reads it.
struct [[gnu::packed]] urpf_intf_list_entry {
  u8 loose : 1;
  u8 reserved_flags : 7;
  u32 uidb[URPF_LIST_MAX_UIDBS];  ///< By path; 0 where a path has no interface.
};
ASSERT_SIZE(urpf_intf_list_entry, 49);
ASSERT_OFFSET(urpf_intf_list_entry, uidb, 1);

// An LDI's list, whose logical pointer is `info->urpf_intf_list_hw_ptr`.
KORD_EXPORT void fib_hal_kord_strict_urpf_create(urpf_info* info, u32 proto);
KORD_EXPORT void fib_hal_kord_strict_urpf_modify(const urpf_info* info, u32 proto);

// A list of one interface.
KORD_EXPORT void fib_hal_kord_idb_strict_urpf_create(u16 uidb, u32 proto, u32* list_ptr);
KORD_EXPORT void fib_hal_kord_idb_strict_urpf_modify(u16 uidb, u32 proto, const u32* list_ptr);

// Either deletes a list of either form, unless it is the protocol's default list. The caller clears
// its pointer.
KORD_EXPORT void fib_hal_kord_strict_urpf_delete(const u32* list_ptr, u32 proto);
KORD_EXPORT void fib_hal_kord_idb_strict_urpf_delete(const u32* list_ptr, u32 proto);

/// The delete for an owner that keeps a list it could not free, to try again later: answers 0 once
/// the list is gone (or is the protocol's default list, which stays), else the refusal of its
/// delete or release, with the list still reserved.
u32 fib_hal_kord_strict_urpf_delete_or_keep(const u32* list_ptr, u32 proto);

/// Accepted and ignored: uRPF lists keep no trace filter.
KORD_EXPORT void fib_hal_engine_set_rpf_fltr(trace_fltr_rec* table);
