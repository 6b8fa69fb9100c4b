/*
 * Takes a pseudowire's path through a TE tunnel and translates it together with a flood list, then
 * shows how a tracker follows a route. Each object is built from the ones added before it, so the
 * order of the adds matters.
 */
#include <cstdio>

#include "builders/l2vpn.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/rldi.h"
#include "builders/te.h"
#include "network.h"

using namespace standin;

void program_l2vpn() {
  heading("L2VPN");

  const next_hop port = add_next_hop(ifh::PORT_2);
  const next_hop bundle = add_next_hop(ifh::BUNDLE);
  const auto tunnel = hal::add(te_tunnel(port, {.local_label = 24600, .outlabel = 16600}));
  const ecd_object ecd = hal::add(with_tx_list(ecd_ldi(hal::add(next_hop_view(tunnel))), 1, {0}));

  say("A pseudowire prefers a TE tunnel; the L2 side learns its index and how its path leaves");
  translation told;
  // The engine prints the show's closing line itself, while the show's text waits in its buffer.
  const std::string closing = printed_by([&] {
    // The result leaves the lambda through the captured variable, while printed_by answers only
    // what was printed meanwhile.
    told = translate(ecd, igp_flood_list({{port, bundle}}), {.flags = ECD_SHOW_FLAG});
  });
  hal::require(told.status, "the translation of a flood list");
  std::fputs(told.shown.c_str(), stdout);
  std::fputs(closing.c_str(), stdout);

  const auto route = hal::add(ipv4_leaf("10.60.0.0/16", hal::add(ldi_over({port}))));
  const tracker_object tracker = hal::add(ecd_tracker());
  // This gives the tracker a user, which the walk after its modify can then reach.
  hal::add(recursive_ldi({tracker}));
  hal::require(pulse(tracker, ecdv2_pointing_at(route.ctx().rdt_hw_idx)), "a tracker's pulse");
  hal::require(hal::modify(tracker), "the tracker's modify");
  // The walk has a status of its own, so the modify's result alone would not reveal that it
  // failed.
  hal::require(hal::last_update().walk_status, "the walk of the tracker's users");
  show("A pulse gives a tracker the index at which its recursive LDI then points", tracker);
}
