// Routes and labels. `ldi` is a light-weight, shared, recursive or collapsed LDI, and a leaf over a
// recursive one is recursive. What else a leaf points at is attached under its own type number:
//
//   hal::add(ipv4_leaf("10.1.0.0/16", ldi));
//   hal::add(label_leaf(16001, EOS, recursive_ldi).with(FIB_HAL_OBJECT_LSPA, stack));
//
// A prefix that cannot be read throws std::invalid_argument.
#pragma once

#include <array>
#include <string_view>

#include "fib_hal_kord_leaf.h"
#include "standin_network.h"
#include "standin_objects.h"

namespace standin {

using ipv6_address = std::array<u8, 16>;

// The end-of-stack bit of a label.
inline constexpr u32 NOT_EOS = 0;
inline constexpr u32 EOS = 1;

// ---- Routes

blueprint<hal_leaf> ipv4_leaf(std::string_view prefix, object_ref ldi,
                              u32 table = table_id::IPV4_DEFAULT);
/// `address` is in host order: 0x0A010000 is 10.1.0.0.
blueprint<hal_leaf> ipv4_leaf(u32 address, u32 length, object_ref ldi,
                              u32 table = table_id::IPV4_DEFAULT);

blueprint<hal_leaf> ipv6_leaf(std::string_view prefix, object_ref ldi,
                              u32 table = table_id::IPV6_DEFAULT);
blueprint<hal_leaf> ipv6_leaf(const ipv6_address& address, u32 length, object_ref ldi,
                              u32 table = table_id::IPV6_DEFAULT);

/// The key is the address, such as "fe80::1", followed by the interface's handle.
blueprint<hal_leaf> link_local_leaf(std::string_view address, u32 ifh, object_ref ldi);

/// An SRv6 local SID with one path, whose End function has the code `function`.
blueprint<hal_leaf> local_sid_leaf(std::string_view prefix, u16 opcode, object_ref ldi,
                                   u32 function = 1);

// ---- Labels

blueprint<hal_leaf> label_leaf(u32 label, u32 eos, object_ref ldi);
blueprint<hal_leaf> vpn_label_leaf(u32 label, u32 eos, object_ref ldi,
                                   u32 table = table_id::IPV4_RED);

/// A label that ends in a lookup in `table`. Without label information it is not counted.
blueprint<hal_leaf> deag_label_leaf(u32 label, u32 eos, u32 table = table_id::IPV4_RED,
                                    object_ref li = {});

/// A label that its label information describes: VPLS, VPWS, PW-HE disposition, MPLS-TP or, with an
/// LDI too, a multi-segment pseudowire.
blueprint<hal_leaf> li_label_leaf(fib_hal_leaf_sub_type sub_type, u32 label, u32 eos, object_ref li,
                                  object_ref ldi = {});

/// A label that gets a dummy leaf in place of a label entry.
blueprint<hal_leaf> pwhe_label_leaf(u32 label, u32 eos, object_ref ldi);

blueprint<hal_leaf> p2mp_label_leaf(u32 label, u32 eos, object_ref mol);

// ---- For a load too big to keep a record of each leaf: these give one buffer another key.

void set_ipv4_key(hal_leaf& leaf, u32 address, u32 length);
void set_ipv6_key(hal_leaf& leaf, const ipv6_address& address, u32 length);
void set_label_key(hal_leaf& leaf, u32 label, u32 eos);

}  // namespace standin
