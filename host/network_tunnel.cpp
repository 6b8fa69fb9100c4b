/*
 * Points an IPv4 route at a GRE tunnel, then modifies the tunnel to IPv6 transport without
 * touching the route. A second route uses an encapsulation LDI with one IPv4 and one IPv6 locator.
 */
#include <cstdio>

#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/rldi.h"
#include "builders/tunnel.h"
#include "network.h"

using namespace standin;

void program_tunnels() {
  heading("GRE tunnels and LISP encapsulation");

  say("A route leads into a GRE tunnel over IPv4");
  const gre_next_hop gre = add_gre_next_hop();
  hal::add(ipv4_leaf("172.20.0.0/16", hal::add(ldi_over({gre}))));
  std::printf("Its adjacencies: rx %#x, tx %#x\n", gre.ctx().rx_adj_idx, gre.ctx().tx_adj_idx);

  hal::require(hal::modify(gre.tunnel, with_ipv6_transport(gre_tunnel())), "IPv6 transport");
  show("The tunnel has moved to IPv6 transport; its adjacencies are rewritten in place",
       gre.tunnel);

  // A braced list is evaluated from left to right, so the IPv4 encapsulation is added before the
  // IPv6 one.
  const auto locators =
      hal::add(encapsulation_ldi({hal::add(ipv4_encapsulation()), hal::add(ipv6_encapsulation())}));
  hal::add(ipv4_leaf("172.21.0.0/16", locators));
  show("A LISP route spreads its traffic over an IPv4 and an IPv6 locator", locators);
}
