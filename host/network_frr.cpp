/*
 * Protects routes by a loop-free alternate and a label by a TE tunnel, both with the same primary
 * next hop, then fails each pair over and back. The helpers are templates so that both kinds of
 * pair go through the same steps. Each switch-over is judged by the card: its count of NP writes
 * and the mark on the primary's rx adjacency.
 */
#include <cstdio>

#include "builders/frr.h"
#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/te.h"
#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_hw_adj.h"
#include "network.h"

using namespace standin;

namespace {

constexpr u32 PROTECTED_ROUTES = 100;
constexpr u32 FIRST_ROUTE = 0x0A630000;  // 10.99.0.0

/// Whether fast reroute has marked the pair's primary path down, as the NPs see it.
template <typename Pair>
void print_primary(const Pair& pair) {
  // The engine's context gives only the index; the mark itself is read from the card's table.
  const u32 adj = pair.protect.ctx().frr.primary.rx_adj_idx;
  const bool down = read_entry<hw_rx_adj>(table::rx_adj, adj).plain.rx_adj_flag.adj_down;
  std::printf("The primary rx adjacency %#x is marked %s\n", adj, down ? "down" : "up");
}

template <typename Pair>
void fail_over(const Pair& pair) {
  // Read right before the switch-over, so that the writes of the setup are not counted.
  const u64 before = card::np_writes();
  hal::require(switch_over(pair), "the switch-over");
  std::printf("NP writes for the switch-over: %lu\n", card::np_writes() - before);
  print_primary(pair);
}

}  // namespace

void program_fast_reroute() {
  heading("Fast reroute");
  const next_hop primary = add_next_hop(ifh::PORT_2);
  const next_hop alternate = add_next_hop(ifh::PORT_3);

  say(std::to_string(PROTECTED_ROUTES) +
      " routes leave through port 2, with a loop-free alternate on port 3. Port 2 goes down");
  const lfa_pair lfa = add_lfa(primary, alternate);
  // The LDI also has a path through port 0, which the pair does not cover.
  const auto ldi = hal::add(with_lfa(ldi_over({primary, add_next_hop(ifh::PORT_0)}), lfa));
  for (u32 route = 0; route < PROTECTED_ROUTES; ++route) {
    hal::add(ipv4_leaf(FIRST_ROUTE + (route << 8), 24, ldi));
  }
  fail_over(lfa);
  show("The pair on each NP; the down mark is bit 0x10 of the primary rx adjacency's byte 1",
       lfa.backup);

  say("A label on the same port is protected by a TE tunnel, and switches too");
  const mpls_frr_pair mpls = add_mpls_frr(primary, hal::add(te_tunnel(alternate, BACKUP_TUNNEL)));
  hal::add(protected_by(swap_label(24700, 16701, primary, FIB_HAL_LI_TE_MIDPOINT), mpls.backup));
  fail_over(mpls);
  show("Its primary entry, and the tunnel's entry that it falls back on", mpls.backup);

  say("Port 2 comes back, and both paths return to it");
  // The pairs share a next hop but were switched over one by one, so each is switched back by
  // itself.
  hal::require(switch_back(lfa), "the alternate's switch back");
  hal::require(switch_back(mpls), "the tunnel's switch back");
  print_primary(lfa);
  print_primary(mpls);
}
