// What the tests of replication nodes and their legs look at on the card.
#pragma once

#include "builders/label.h"
#include "builders/leaf.h"
#include "builders/multicast.h"
#include "builders/nexthop.h"
#include "card_test.h"
#include "plat_bits.h"
#include "standin_fabric.h"
#include "standin_stats.h"

// The low byte first, 0x24 and 0x5E, this label is also written out in the keys of copy() and
// leaf_entry(), which have to change with it.
inline constexpr u32 LABEL = 0x5E24;
inline constexpr u32 MGID = 0x210;
inline constexpr u32 BACKUP_MGID = 0x211;

// Starts a card that knows the fabric groups of one label, and reads back what a replication node
// leaves there: copies, leaf entries and group masks.
class MulticastTest : public CardTest {
 protected:
  void SetUp() override { start_multicast_card({}); }

  void start_multicast_card(card_config card) {
    card.p2mp_labels[LABEL] = {
        .prim_mgid = MGID, .bkup_mgid = BACKUP_MGID, .prim_slots = 0x04, .bkup_slots = 0x20};
    start_card(card);
    // The log starts after the card is up, so it does not contain the calls of the start.
    calls::record();
  }

  static p2mp_fabric& fabric() { return config().p2mp_labels[LABEL]; }

  /// An entry of the label's output list.
  static image copy(u32 np, u8 table_id, u8 index) {
    return card::entry(table::p2mp_mpls_lpbck, {index, 0, 0, 0, 0x24, 0x5E, 0, 0, table_id}, np);
  }
  static image current_copy(mol_object node, u32 np, u8 index) {
    // The table id changes from one list to the next, so it is read from the node at each call.
    return copy(np, node.ctx().np_info[np].olist_table_id, index);
  }
  static size_t copies() { return card::entries(table::p2mp_mpls_lpbck).size(); }

  static testing::Matcher<const image&> IsCopyFor(mpi_object leg) {
    // Does not fit legs over an RLDI, whose copies keep their index elsewhere.
    return ImageIs({{4, leg.ctx().nrldi_idx}, {28, vyn_fib_vc_label_to_raw_hash(LABEL)}});
  }

  static image leaf_entry(u32 np) {
    return card::entry(table::label_ufib, {0x24, 0x5E, 0, 0, EOS}, np);
  }

  /// Of the primary and of the backup group.
  static std::vector<u16> masks(u32 mgid = MGID) {
    // Relies on the backup group having the number after the primary one.
    return {card::mgid_mask(mgid), card::mgid_mask(mgid + 1)};
  }
};
