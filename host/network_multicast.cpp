/*
 * Builds a replication node with two legs and puts a P2MP label leaf over it, then moves the
 * second leg to another port and compares the multicast group's NP mask before and after. A
 * reverse-path check on two interfaces is added last.
 */
#include <cstdio>
#include <limits>

#include "builders/leaf.h"
#include "builders/multicast.h"
#include "network.h"
#include "standin_fabric.h"

using namespace standin;

namespace {

/// The NPs whose bits are set, in order.
std::string nps_in(u16 mask) {
  std::string listed;
  for (u32 np = 0; np < std::numeric_limits<u16>::digits; ++np) {
    // The shift binds tighter than the &, so this tests bit np: mask 0x6 gives "1 2", and mask 0
    // gives an empty string.
    if (mask >> np & 1) listed += (listed.empty() ? "" : " ") + std::to_string(np);
  }
  return listed;
}

}  // namespace

void program_multicast() {
  heading("Multicast labels");

  constexpr u32 LABEL = 24500;
  const mol_object node = add_node(midpoint_node(LABEL));
  add_leg(node, ifh::PORT_1, 16501);
  const mpi_object second = add_leg(node, ifh::PORT_2, 16502);
  const auto leaf = hal::add(p2mp_label_leaf(LABEL, EOS, node));
  show("A P2MP label is copied to neighbours on NP 1 and NP 2", leaf);

  // Reads the mask anew at each call, so `before` keeps the value from ahead of the move.
  const auto receiving_nps = [&] { return card::mgid_mask(node.ctx().prim_mgid); };
  const u16 before = receiving_nps();
  hal::require(hal::modify(second, leg_via(node, ifh::PORT_3, 16503)), "the move of a leg");
  // A second status, checked separately from the result of the leg's own modify.
  hal::require(hal::last_update().walk_status, "the modify of a replication node");
  say("The second leg moves to NP 3, and the fabric follows");
  std::printf("NPs that receive multicast group %#x: %s (were %s)\n", node.ctx().prim_mgid,
              nps_in(receiving_nps()).c_str(), nps_in(before).c_str());

  show("A reverse-path check accepts multicast labels on two interfaces only",
       hal::add(label_rpf({ifh::PORT_0, ifh::VLAN})));
}
