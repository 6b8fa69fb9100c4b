// A card with a neighbour on each NP, and ways to look at the blocks of a light-weight LDI.
#pragma once

#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/nexthop.h"
#include "builders/te.h"
#include "card_test.h"

inline constexpr walk_request LEAF_WALK{0, 0x800000, 5, 1};
inline constexpr walk_request LEAF_REWRITE{5, 0x800000, 5, 1};
inline constexpr walk_request RLDI_WALK{30, 0x800000, 5, 1};

class LwldiTest : public CardTest {
 protected:
  void SetUp() override { start_with({}); }

  void start_with(const card_config& card) {
    start_card(card);
    program_special_adjacencies();
    mark_holdings();
    foreign_blocks_ = card::blocks(table::nr_ldi);
    hops.clear();
    for (const u32 port : {ifh::PORT_0, ifh::PORT_1, ifh::PORT_2, ifh::PORT_3}) {
      hops.push_back(add_next_hop(port));
    }
  }

  void start_with_fasttrack() {
    card_config card;
    card.np_words.pholdr_leaf_mode = 1;
    start_with(card);
  }

  /// Bucket b leaves through NP b % 4.
  ldi_plan paths(u32 count) const {
    std::vector<object_ref> views;
    for (u32 path = 0; path < count; ++path) views.push_back(hops[path % hops.size()]);
    return ldi_over(views);
  }

  /// The bases of the blocks that were reserved since start-up.
  std::vector<u32> live_blocks() const {
    std::vector<u32> bases;
    for (const card::block& block : card::blocks(table::nr_ldi)) {
      if (std::ranges::count(foreign_blocks_, block) == 0) bases.push_back(block.base);
    }
    return bases;
  }

  static image entry_at(u32 base, u32 offset, u32 np = PRM_ALL_NPS) {
    return card::entry(table::nr_ldi, vyn_prm_lptr_incr(base, offset), np);
  }

  static image bucket(ldi_object ldi, u32 offset = 0, u32 np = PRM_ALL_NPS) {
    return entry_at(ldi.ctx().ldi_tbl_idx, offset, np);
  }

  static const std::vector<walk_request>& walks() { return hal::last_update().walks; }

  std::vector<next_hop> hops;

 private:
  std::vector<card::block> foreign_blocks_;
};
