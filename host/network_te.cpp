/*
 * Takes a TE tunnel from incomplete to resolved. The tunnel and its IPv6 side are first added
 * without a path, then both are modified in place, the tunnel first, and an IPv6 LDI is put over
 * the tunnel.
 */
#include <cstdio>

#include "builders/ldi.h"
#include "builders/nexthop.h"
#include "builders/te.h"
#include "fib_hal_kord_te.h"
#include "network.h"

using namespace standin;

void program_te_tunnels() {
  heading("Traffic engineering");

  say("A TE tunnel comes up before its path is known, and gets a placeholder entry");
  const auto tunnel = hal::add(incomplete_te_tunnel());
  const u32 entry = tunnel.ctx().te_nh_idx;
  std::printf("TE-NH entry %#x has its incomplete bit %s\n", entry,
              read_entry<hw_te_nh>(table::te_nh, entry).incomplete ? "set" : "clear");
  // The same builder supplies the final plan further down; only the incomplete attribute differs
  // here.
  auto ipv6_plan = v6te_next_hop();
  ipv6_plan.attrs.incomplete = 1;
  const auto ipv6_side = hal::add(ipv6_plan);
  show("Its IPv6 side waits for it", ipv6_side);

  say("The path resolves to a neighbour on port 1, and IPv6 traffic takes the tunnel too");
  hal::require(hal::modify(tunnel, te_tunnel(add_next_hop(ifh::PORT_1))), "the tunnel's modify");
  hal::require(hal::modify(ipv6_side, v6te_next_hop()), "the IPv6 side's modify");
  // The inner call adds the tunnel's next-hop view first, since the LDI's plan needs its handle.
  hal::add(ldi_over({hal::add(next_hop_view(tunnel))}, FIB_HAL_PCODE_IPV6));
  show("The tunnel: its IPv6 companion, its own entry and its adjacencies", tunnel);
}
