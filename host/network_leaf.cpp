/*
 * Programs an IPv4 route, an IPv6 route and an MPLS label leaf over LDIs, then withdraws all three
 * and counts the table entries that this gives back. The IPv4 route is read back before and after
 * its LDI grows and is not modified itself, so the second read shows whether the new block reached
 * the leaf.
 */
#include <cstdio>

#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/nexthop.h"
#include "network.h"
#include "standin_prm.h"

using namespace standin;

namespace {

/// Reads the route back from the NPs.
void print_target(object<hal_leaf> route) {
  // The index comes from the engine's context, but the bucket count and base come from the table
  // entry, so a stale entry would show in the output.
  const u32 index = route.ctx().rdt_hw_idx;
  const auto result = read_entry<hw_leaf_result>(table::ip_leaf, index);
  std::printf("Leaf %#x points at the %u buckets at %#x\n", index, result.num_entry,
              result.ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index);
}

}  // namespace

void program_routes_and_labels() {
  heading("Routes and labels");
  const next_hop a = add_next_hop(ifh::PORT_0);
  const next_hop b = add_next_hop(ifh::PORT_1);
  const auto ldi = hal::add(ldi_over({a, b}));

  const auto route = hal::add(ipv4_leaf("10.1.0.0/16", ldi));
  show("The route 10.1.0.0/16 over two neighbours, and the buckets that it points at", route);
  print_target(route);

  say("A third path moves the LDI to a larger block, and the route follows under the same index");
  hal::require(hal::modify(ldi, ldi_over({a, b, add_next_hop(ifh::PORT_2)})), "the LDI's growth");
  print_target(route);

  const next_hop v6 = add_next_hop(ifh::PORT_3, FIB_HAL_PCODE_IPV6);
  const auto v6_route =
      hal::add(ipv6_leaf("2001:db8:1::/48", hal::add(ldi_over({v6}, FIB_HAL_PCODE_IPV6))));
  show("The route 2001:db8:1::/48", v6_route);

  const auto label = hal::add(label_leaf(16001, EOS, hal::add(ldi_over({a}, FIB_HAL_PCODE_MPLS))));
  show("The label 16001, at the bottom of the stack", label);

  say("All three are withdrawn");
  // Both counts must be taken before the removals, because the figures printed below are before
  // minus after.
  const u32 leaves_before = card::reserved_count(table::ip_leaf);
  const u32 labels_before = card::entry_count(table::label_ufib);
  // The braced list compiles only because the three leaves share one object type.
  for (const auto leaf : {route, v6_route, label})
    hal::require(hal::remove(leaf), "a leaf's delete");
  std::printf("Leaf indices freed by the routes: %u; label entries removed: %u\n",
              leaves_before - card::reserved_count(table::ip_leaf),
              labels_before - card::entry_count(table::label_ufib));
}
