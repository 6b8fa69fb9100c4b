/*
 * Builds routes in two levels: an IGP route over two neighbours, then a BGP route whose recursive
 * LDI has the IGP route as its path and later gains a placeholder as a second. A shared LDI with a
 * uRPF list and a collapsed LDI follow, over the same two neighbours. Objects are added from the
 * bottom up, because a plan takes the handles of what it rests on.
 */
#include <cstdio>

#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "fib_hal_kord_rldi.h"
#include "fib_hal_kord_urpf.h"
#include "network.h"

using namespace standin;

namespace {

/// A shared LDI has no show, so this reads its list from the NPs.
void print_urpf_list(u32 list) {
  std::printf("uRPF list %#x holds the uidbs", list);
  for (const u32 uidb : read_entry<urpf_intf_list_entry>(table::rpf_strict, list).uidb) {
    // Zero slots are left out, so an all-zero list prints just its heading.
    if (uidb) std::printf(" %#x", uidb);
  }
  std::putchar('\n');
}

}  // namespace

void program_recursive_routes() {
  heading("Recursive routes");
  const next_hop east = add_next_hop(ifh::PORT_0), west = add_next_hop(ifh::PORT_1);

  say("A BGP route resolves through the IGP route to its peer");
  const auto igp = hal::add(ldi_over({east, west}));
  const auto to_peer = hal::add(ipv4_leaf("192.0.2.1/32", igp));
  std::printf("The IGP route's buckets, where the BGP route's first path leads, are at %#x\n",
              igp.ctx().ldi_tbl_idx);
  const auto recursive = hal::add(recursive_ldi({to_peer}));
  hal::add(ipv4_leaf("203.0.113.0/25", recursive));

  const auto placeholder = hal::add(placeholder_ldi(west));
  show("A placeholder stands in for a second peer, whose route is not known yet", placeholder);

  // Formatted before the modify, because the context's index and size change when the LDI moves
  // and the old block could no longer be named.
  char first_block[64];
  std::snprintf(first_block, sizeof first_block, "its block of %u at %#x",
                recursive.ctx().num_entries, recursive.ctx().rldi_table_idx);
  hal::require(hal::modify(recursive, recursive_ldi({to_peer, placeholder})), "a second path");
  show(std::string("With two paths the recursive LDI moves from ") + first_block +
           " to a larger block",
       recursive);

  say("A shared LDI keeps the uRPF list of the interfaces behind its paths");
  const auto shared = hal::add(with_urpf(shared_ldi({east, west}), {east, west}));
  // The cast relies on this object being a shared LDI, whose raw context is a shldi_eng_ctx.
  print_urpf_list(static_cast<const shldi_eng_ctx*>(shared.raw_ctx())->urpf_ptr);

  const auto collapsed = hal::add(collapsed_ldi({{east}, {west}}));
  show("A route over a collapsed LDI, which flattens both levels into one block",
       hal::add(ipv4_leaf("203.0.113.128/25", collapsed)));
}
