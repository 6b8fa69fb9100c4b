#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "network.h"

using namespace standin;

void program_recursive_routes() {
  heading("Recursive routes");
  const next_hop east = add_next_hop(ifh::PORT_0), west = add_next_hop(ifh::PORT_1);

  say("A BGP route resolves through the IGP route to its peer");
  const auto to_peer = hal::add(ipv4_leaf("192.0.2.1/32", hal::add(ldi_over({east, west}))));
  const auto recursive = hal::add(recursive_ldi({to_peer}));
  hal::add(ipv4_leaf("203.0.113.0/25", recursive));

  const auto placeholder = hal::add(placeholder_ldi(west));
  show("A placeholder stands in for a second peer, whose route is not known yet", placeholder);

  hal::require(hal::modify(recursive, recursive_ldi({to_peer, placeholder})), "a second path");
  show("With two paths the recursive LDI has moved to a larger block", recursive);

  say("A shared LDI keeps the uRPF list of the interfaces behind its paths");
  hal::add(with_urpf(shared_ldi({east, west}), {east, west}));

  const auto collapsed = hal::add(collapsed_ldi({{east}, {west}}));
  show("A route over a collapsed LDI, which flattens both levels into one block",
       hal::add(ipv4_leaf("203.0.113.128/25", collapsed)));
}
