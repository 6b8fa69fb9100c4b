// Next hops, and the generic view through which other objects use them.
//
//   const next_hop neighbour = add_next_hop(ifh::PORT_1);
//   user.with(FIB_HAL_OBJECT_PI_NH, neighbour.view);
//   neighbour.tx.ctx().tx_adj;
#pragma once

#include "fib_hal_kord_nexthop.h"
#include "hal_interface.h"
#include "hal_l2vpn.h"
#include "hal_nexthop.h"
#include "standin_network.h"
#include "standin_objects.h"

namespace standin {

// ---- The parts. Interface type and kind follow from the card's configuration of `ifh`.

blueprint<hal_rx> rx_next_hop(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4);

/// A resolved neighbour with an MTU of 1500 and an nhid, a MAC and an address that no other has.
/// It counts on `interface`, or without one on what interface_of() gives.
blueprint<hal_tx> tx_next_hop(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4, object_ref interface = {});

/// A glean next hop (FIB_HAL_NH_SPL_GLEAN) takes its interface from the receive next hop `rx`.
blueprint<nh_sp> special_next_hop(u32 spl_type, u32 pcode = FIB_HAL_PCODE_IPV4, object_ref rx = {});

/// The generic view of a receive, transmit, special, IP tunnel or TE next hop, which a look-up
/// reports as that type. A transmit next hop comes with its receive next hop, `rx`.
blueprint<nh_all> next_hop_view(object_ref next_hop, object_ref rx = {});

/// The interface object of a handle and protocol, added if there is none. It searches all objects,
/// so it is neither for use in bulk nor while another thread removes objects.
object<hal_idb> interface_of(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4);

/// A receive or transmit next hop as a flood list points at it.
hal_flood_nh<nh_pd_ctx>* flood_record_of(object_ref hop);

/// An nhid that nothing else on this card has been given.
u32 fresh_nhid();

// ---- Whole next hops

/// A next hop's objects; those that it lacks are empty. It converts to its view.
struct next_hop {
  object<hal_rx> rx = {};
  object<hal_tx> tx = {};
  object<nh_sp> special = {};
  object<nh_all> view = {};

  operator object_ref() const { return view; }
};

/// A complete neighbour. One on a port of another card has a receive side only.
next_hop add_next_hop(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4, object_ref interface = {});
next_hop add_next_hop(const blueprint<hal_rx>& rx, const blueprint<hal_tx>& tx);

/// A next hop with a receive side only.
next_hop add_rx_next_hop(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4);

/// The first of a type and protocol reserves entries that the engine never frees.
next_hop add_special_next_hop(u32 spl_type, u32 pcode = FIB_HAL_PCODE_IPV4);

/// Also has the protocol's punt adjacencies programmed, which it borrows.
next_hop add_glean_next_hop(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4);

/// Has the special adjacencies of all types programmed for IPv4, IPv6 and MPLS, and leaves no
/// object behind. They stay for good, so a test marks its holdings afterwards.
void program_special_adjacencies();

/// Removes all but the interface object, and answers the first failure.
u32 remove_next_hop(const next_hop& hop);

}  // namespace standin
