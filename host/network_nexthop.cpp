/*
 * Adds an ordinary neighbour and a glean next hop on the same port, and shows the neighbour's
 * receive and transmit adjacencies separately before the glean's special one.
 */
#include "builders/nexthop.h"
#include "network.h"

using namespace standin;

void program_next_hops() {
  heading("Next hops");

  say("A neighbour on a port: its receive side leads across the fabric, its transmit side out");
  const next_hop neighbour = add_next_hop(ifh::PORT_1);
  show("The rx adjacency, which every next hop on that port shares", neighbour.rx);
  show("The tx adjacency and the nhid entry, with each NP's own counter", neighbour.tx);

  const next_hop glean = add_glean_next_hop(ifh::PORT_1);
  show(
      "A special next hop punts packets for unknown neighbours to the CPU. It has one entry for "
      "all NPs, which the show calls NP:10",
      glean.special);
}
