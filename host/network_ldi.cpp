/*
 * Takes one LDI from three paths to five and then to four by modifying the same object, and prints
 * its bucket count, block size and base after each step, so that a move to another block shows. A
 * separate LDI at the end carries an SR-TE label object on its path.
 */
#include <cstdio>

#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/nexthop.h"
#include "network.h"
#include "standin_prm.h"

using namespace standin;

namespace {

void print_block(ldi_object ldi) {
  const u32 base = ldi.ctx().ldi_tbl_idx;
  std::printf("%u buckets in a block of %u entries at %#x\n", ldi.ctx().nbuckets,
              card::block_size(table::nr_ldi, base), base);
}

}  // namespace

void program_load_balancing() {
  heading("Load balancing");
  const next_hop a = add_next_hop(ifh::PORT_0);
  const next_hop b = add_next_hop(ifh::PORT_1);
  const next_hop c = add_next_hop(ifh::BUNDLE);

  say("An LDI spreads traffic over three neighbours, one bucket for each");
  const auto ldi = hal::add(ldi_over({a, b, c}));
  print_block(ldi);

  say("With five paths it moves to a larger block; the old one is freed after its users have "
      "moved");
  // Next hops a and b are listed twice, so five paths need only three neighbours.
  hal::require(hal::modify(ldi, ldi_over({a, b, c, a, b})), "the LDI's growth");
  print_block(ldi);

  say("With four it stays, and gives back the upper half");
  hal::require(hal::modify(ldi, ldi_over({a, b, c, a})), "the LDI's shrinking");
  print_block(ldi);

  const auto label = hal::add(sr_te_label(24600, {16601, 16602}));
  show("An LDI whose path follows an SR-TE policy shows the label stack that it pushes",
       hal::add(ldi_over({a}).with(FIB_HAL_OBJECT_LI, label)));
}
