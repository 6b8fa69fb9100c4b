// What the tests of routes and labels start from: a card with a few neighbours and LDIs.
#pragma once

#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "card_test.h"

using leaf_object = object<hal_leaf>;

// What the card's NP hardware library reports.
inline constexpr u32 ECMP_NR_LDI = 0xEC0100;
inline constexpr u32 ECMP_R_LDI = 0xEC0200;
inline constexpr u32 ECMP_SECOND_LEVEL = 0xEC0300;

class LeafTest : public CardTest {
 protected:
  void SetUp() override { use_card({}); }

  void use_card(const card_config& card) {
    start_card(card);
    a = add_next_hop(ifh::PORT_1);
    b = add_next_hop(ifh::PORT_2);
    ldi = hal::add(ldi_over({a, b}));
    other_ldi = hal::add(ldi_over({a, b, a}));
  }

  /// A card whose recursive paths point at leaves.
  static card_config leaf_mode() {
    card_config card;
    card.np_words.pholdr_leaf_mode = 1;
    return card;
  }

  /// Hides one kind of related buffer from an update.
  static tampering without(u32 hidden_kind) {
    return {.related = [=](u32 kind, u32, void*& buffer) {
      if (kind == hidden_kind) buffer = nullptr;
    }};
  }

  static image result_of(leaf_object leaf) {
    return card::entry(table::ip_leaf, leaf.ctx().rdt_hw_idx);
  }

  static image label_entry(u32 label, u8 eos_field, u32 np = PRM_ALL_NPS) {
    const image key = {u8(label), u8(label >> 8), u8(label >> 16), 0, eos_field};
    return card::entry(table::label_ufib, key, np);
  }

  u32 block() const { return ldi.ctx().ldi_tbl_idx; }
  u32 other_block() const { return other_ldi.ctx().ldi_tbl_idx; }

  next_hop a, b;
  ldi_object ldi;        ///< Of two buckets.
  ldi_object other_ldi;  ///< Of three.
};
