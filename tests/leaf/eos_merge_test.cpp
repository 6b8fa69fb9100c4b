// Labels on NPs that keep one entry for both EOS values.

#include <functional>

#include "builders/multicast.h"
#include "card_audit.h"
#include "leaf_test.h"

namespace {

// Tests labels on a card where the leaves for EOS 0 and EOS 1 share one entry. The cases add two
// leaves for a label, remove them in either order, and compare the entry after a step with the
// bytes expected at given offsets, often along with the 40-byte hash record the engine keeps for
// the label. What a half leaves behind when it goes is the main concern, since its stack, counter
// or node is removed next. SetUp() installs the merging card, and a case that needs another one
// calls use_card() again.
constexpr u32 MAX_LABELS = 1000;

class EosMergeTest : public LeafTest {
 protected:
  void SetUp() override { use_card(merging({})); }

  // Works on a copy, so merging can be laid over any other configuration, as merging(leaf_mode())
  // does.
  static card_config merging(card_config card) {
    card.eos_merge_mode = 1;
    card.max_labels = MAX_LABELS;
    return card;
  }

  // The label steps by whole records, as it is added before the cast to bytes. The bytes are
  // copied, so an image taken before an update can be compared with the state after it. There is
  // no range check: label has to be below MAX_LABELS.
  static image hash_of(u32 label) {
    const auto* bytes = reinterpret_cast<const u8*>(ENGINE(fib_hal_label_hash) + label);
    return {bytes, bytes + 40};
  }

  /// The inline labels of a stack that counts up from `first`, and the block of its whole.
  static testing::Matcher<const image&> carries_stack(u32 first, object<hal_lspa> stack) {
    // An inline label takes five bytes, four of value and one set to 1, so they start at 18, 23,
    // 28 and 33. Of five labels from 0xFFF01 the entry shows 0xFFF01 to 0xFFF04, and the fifth is
    // found only through the block index at 40.
    return ImageHas({{18, first},
                     {22, u8{1}},
                     {23, first + 1},
                     {27, u8{1}},
                     {28, first + 2},
                     {32, u8{1}},
                     {33, first + 3},
                     {37, u8{1}},
                     {40, stack.ctx().hw_idx}});
  }

  static void expect_no_trace_of(u32 label) {
    EXPECT_EQ(card::entry_count(table::label_ufib), 0u);
    EXPECT_THAT(hash_of(label), ImageIs({}));
  }
};

TEST_F(EosMergeTest, BothHalvesShareAnEntryAcrossRestarts) {
  const auto top = hal::add(label_leaf(101, NOT_EOS, ldi));
  // The label alone is the index here. With an entry for each EOS value it would be 2 * label +
  // EOS.
  EXPECT_EQ(top.ctx().rdt_hw_idx, 101u);
  restart();
  const auto bottom = hal::add(label_leaf(101, EOS, other_ldi));

  EXPECT_EQ(card::entry_count(table::label_ufib), 1u);
  // Byte 3 has a bit for each half, 0x10 for EOS 0 and 0x20 for EOS 1, so 0x30 means that both are
  // there. Half zero has its LDI index at 8 and its path count, 2, at 12; half one has them at 13
  // and 17, with 3 paths.
  EXPECT_THAT(label_entry(101, 1), ImageIs({{1, u8{0x81}},
                                            {3, u8{0x30}},
                                            {6, u16{3}},
                                            {8, block()},
                                            {12, u8{2}},
                                            {13, other_block()},
                                            {17, u8{3}},
                                            {82, ECMP_NR_LDI}}));
  EXPECT_THAT(hash_of(101), ImageIs({{0, u8{0x0C}},
                                     {20, u32{2}},
                                     {24, block()},
                                     {28, u8{2}},
                                     {32, other_block()},
                                     {36, u8{3}}}));

  restart();
  // Removing one of two halves rewrites the entry instead of deleting it: byte 3 drops from 0x30
  // to 0x20, and the index at 8 and the count at 12 return to zero.
  ASSERT_EQ(hal::remove(top), 0u);
  EXPECT_THAT(
      label_entry(101, 1),
      ImageIs({{1, u8{0x81}}, {3, u8{0x20}}, {13, other_block()}, {17, u8{3}}, {82, ECMP_NR_LDI}}));
  ASSERT_EQ(hal::remove(bottom), 0u);
  expect_no_trace_of(101);
}

TEST_F(EosMergeTest, AMixedEntryHasTheTypeOfHalfZeroAndTheLabelsOfTheRecursiveHalf) {
  const auto rldi = hal::add(recursive_ldi({ldi}));
  const auto stack = hal::add(label_stack(labels_from(0xFFF01, 5)));
  const auto labels = carries_stack(0xFFF01, stack);

  // The bits of variant choose which half is recursive, which leaf is created first and which is
  // removed first. Variant 5 puts the recursive leaf at EOS 1, creates the plain one first and
  // removes the recursive one first.
  for (u32 variant = 0; variant < 8; ++variant) {
    const u32 recursive_eos = variant & 1;
    const bool recursive_comes_first = variant & 2;
    const bool recursive_goes_first = variant & 4;
    SCOPED_TRACE(variant);
    const auto recursive =
        hal::declare(label_leaf(100, recursive_eos, rldi).with(FIB_HAL_OBJECT_LSPA, stack));
    const auto plain = hal::declare(label_leaf(100, !recursive_eos, ldi));
    const size_t recursive_half = 8 + 5 * recursive_eos;
    const size_t plain_half = 13 - 5 * recursive_eos;

    ASSERT_EQ(hal::create(recursive_comes_first ? recursive : plain), 0u);
    ASSERT_EQ(hal::create(recursive_comes_first ? plain : recursive), 0u);
    // The type byte follows half zero in either order of creation: 0x41 if it is recursive, 0x81
    // if it is plain. A mixed pair also sets 0x40 in byte 3, which makes 0x70 out of 0x30.
    EXPECT_THAT(label_entry(100, 0), ImageHas({{1, u8(recursive_eos ? 0x81 : 0x41)},
                                               {3, u8{0x70}},
                                               {recursive_half, rldi.ctx().rldi_table_idx},
                                               {plain_half, block()}}));
    EXPECT_THAT(label_entry(100, 0), labels);
    // Labels are packed at 20 bits each: 0xFFF01, 0xFFF02 and 0xFFF03 fill bits 0 to 59 of the
    // word at 8, and 0xFFF04 the low 20 bits of the word at 16, with the four bits above it set.
    // Byte 0 adds the bit of the recursive half to 0x0C.
    EXPECT_THAT(hash_of(100), ImageHas({{0, u8(0x0C | 1 << recursive_eos)},
                                        {4, stack.ctx().hw_idx},
                                        {8, u64{0x0FFF03FFF02FFF01}},
                                        {16, u32{0xFFFF04}}}));

    ASSERT_EQ(hal::remove(recursive_goes_first ? recursive : plain), 0u);
    // With one half left the 0x40 of a mixed pair goes too. If the recursive half is EOS 1 and
    // goes first, the shift is 0 and the byte is 0x10; if it stays, the byte is 0x20.
    const u8 valid_half = 0x10 << (recursive_goes_first ? !recursive_eos : recursive_eos);
    EXPECT_THAT(label_entry(100, 0),
                ImageHas({{1, u8(recursive_goes_first ? 0x81 : 0x41)},
                          {3, valid_half},
                          {recursive_goes_first ? recursive_half : plain_half, u32{0}},
                          {82, recursive_goes_first ? ECMP_NR_LDI : ECMP_R_LDI}}));
    if (!recursive_goes_first) {
      EXPECT_THAT(label_entry(100, 0), labels);
    } else {
      // Bytes 18 to 43 span the four inline labels and the block index at 40, so nothing of the
      // stack may outlive the recursive half.
      EXPECT_THAT(label_entry(100, 0), ImageHas({{18, std::array<u8, 26>{}}}));
    }

    ASSERT_EQ(hal::remove(recursive_goes_first ? plain : recursive), 0u);
    expect_no_trace_of(100);
  }
}

// The entry has room for one label stack and one fast-switch form, those of the half written last.

TEST_F(EosMergeTest, TheHalfThatStaysKeepsItsOwnLabelStack) {
  const auto top_stack = hal::add(label_stack(labels_from(0xAAA01, 5)));
  const auto bottom_stack = hal::add(label_stack(labels_from(0xBBB01, 6)));
  const auto top = hal::add(label_leaf(100, NOT_EOS, hal::add(recursive_ldi({ldi})))
                                .with(FIB_HAL_OBJECT_LSPA, top_stack));
  hal::add(label_leaf(100, EOS, hal::add(recursive_ldi({other_ldi})))
               .with(FIB_HAL_OBJECT_LSPA, bottom_stack));
  const auto bottoms_stack = carries_stack(0xBBB01, bottom_stack);
  ASSERT_THAT(label_entry(100, 0), bottoms_stack);

  // The labels in the entry are those of the half that stays. Clearing them whenever a half with a
  // stack goes would strip the wrong leaf.
  ASSERT_EQ(hal::remove(top), 0u);
  EXPECT_THAT(label_entry(100, 0), bottoms_stack);
  ASSERT_EQ(hal::remove(top_stack), 0u);
  EXPECT_THAT(audit_card(), IsEmpty());
}

TEST_F(EosMergeTest, TheHalfThatStaysCountsIntoNoCounterOfTheHalfThatWent) {
  const auto rldi = hal::add(recursive_ldi({ldi}));
  const auto stack = hal::add(label_stack(labels_from(301, 5)));
  const auto counted_leaf = [&](u32 eos, object<hal_li> li) {
    auto leaf = label_leaf(100, eos, rldi).with(FIB_HAL_OBJECT_LSPA, stack);
    leaf.with(FIB_HAL_OBJECT_LI, li).attrs.recursive_label_stats = 1;
    return hal::add(leaf);
  };
  const auto counts_into = [](const std::function<u32(u32)>& word_of) {
    for (const u32 np : config().running_nps) {
      EXPECT_THAT(label_entry(100, 0, np), ImageHas({{78, word_of(np)}})) << "NP " << np;
    }
  };

  for (const bool last_written_goes : {true, false}) {
    SCOPED_TRACE(last_written_goes);
    const auto top_li = hal::add(swap_label(100, 200, a));
    const auto bottom_li = hal::add(swap_label(100, 201, b));
    const auto top = counted_leaf(NOT_EOS, top_li);
    const auto bottom = counted_leaf(EOS, bottom_li);
    // If both labels had the same counter, the next check could not tell whose the entry holds.
    ASSERT_NE(top_li.ctx().stats_ptr[config().running_nps.front()],
              bottom_li.ctx().stats_ptr[config().running_nps.front()]);
    counts_into([&](u32 np) { return bottom_li.ctx().stats_ptr[np]; });

    ASSERT_EQ(hal::remove(last_written_goes ? bottom : top), 0u);
    ASSERT_EQ(hal::remove(last_written_goes ? bottom_li : top_li), 0u);
    // Zero is expected in both passes, even when the bottom half, whose counter was in the entry,
    // is the one that stays. The label info of the half that went is already removed here, so its
    // counter must not be named any more.
    counts_into([](u32) { return 0u; });
    EXPECT_THAT(audit_card(), IsEmpty());

    ASSERT_EQ(hal::remove(last_written_goes ? top : bottom), 0u);
    ASSERT_EQ(hal::remove(last_written_goes ? top_li : bottom_li), 0u);
    expect_no_trace_of(100);
  }
}

TEST_F(EosMergeTest, AHalfThatGoesTakesItsFastSwitchFormWithIt) {
  const auto li = hal::add(swap_label(100, 777, b, FIB_HAL_LI_TE_MIDPOINT));
  const auto midpoint = hal::add(ldi_over({b}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, li));
  hal::add(label_leaf(100, NOT_EOS, ldi));
  const auto bottom = hal::add(label_leaf(100, EOS, midpoint));
  const u32 np = config().running_nps.front();
  ASSERT_THAT(label_entry(100, 0, np), ImageHas({{0, u8{0x20}}, {56, b.rx.ctx().rx_adj}}));

  ASSERT_EQ(hal::remove(bottom), 0u);
  for (const u32 running : config().running_nps) {
    // Read as a little-endian word, 0x10008100 puts 0x81 in byte 1 and 0x10 in byte 3 and clears
    // the 0x20 that byte 0 had in the fast-switch form. The 44 zero bytes run from 18 to 61 and so
    // include the rx_adj at 56.
    EXPECT_THAT(label_entry(100, 0, running), ImageHas({{0, u32{0x10008100}},
                                                        {4, u16{0}},
                                                        {8, block()},
                                                        {12, u8{2}},
                                                        {13, u32{0}},
                                                        {18, std::array<u8, 44>{}},
                                                        {82, ECMP_NR_LDI}}))
        << "NP " << running;
  }
}

// A P2MP image has no halves: the entry is that of the half written last, and names its node's
// LDI and output lists.
TEST_F(EosMergeTest, AHalfWithoutHalvesLeavesTheOtherNothingOfItsOwn) {
  // The leg is returned with its node because teardown needs both: first the leaf, then the leg,
  // then the node.
  const auto node_with_leg = [](u32 label, bool mldp) {
    const auto node = add_node(mldp ? with_lspvif(bud_node(label)) : midpoint_node(label));
    return std::pair(node, add_leg(node, ifh::PORT_1, 16001));
  };
  for (const u32 variant : {0, 1, 2, 3}) {
    const bool mldp = variant & 1;
    const bool last_written_goes = variant & 2;
    SCOPED_TRACE(variant);
    const auto [top_node, top_leg] = node_with_leg(24100, mldp);
    const auto [bottom_node, bottom_leg] = node_with_leg(24200, mldp);
    auto top = hal::add(p2mp_label_leaf(100, NOT_EOS, top_node));
    auto bottom = hal::add(p2mp_label_leaf(100, EOS, bottom_node));
    auto& going = last_written_goes ? bottom : top;
    auto& staying = last_written_goes ? top : bottom;
    const auto& staying_node = last_written_goes ? top_node : bottom_node;
    const auto is_own_image = [&] {
      const mol_pd_ctx& node = staying_node.ctx();
      for (const u32 np : config().running_nps) {
        EXPECT_THAT(label_entry(100, 0, np),
                    ImageHas({{8, mldp ? node.ldi_tbl_idx : 0u}, {12, node.repnode_id}}))
            << "NP " << np;
      }
    };

    ASSERT_EQ(hal::remove(going), 0u);
    ASSERT_EQ(remove_leg(last_written_goes ? bottom_leg : top_leg), 0u);
    ASSERT_EQ(hal::remove(last_written_goes ? bottom_node : top_node), 0u);
    EXPECT_THAT(audit_card(), IsEmpty());
    if (last_written_goes) {
      // The other's own image went when this one was written over it.
      for (const u32 np : config().running_nps) {
        EXPECT_THAT(label_entry(100, 0, np), ImageIs({{3, u8{0x10}}})) << "NP " << np;
      }
      // Up to here the entry has only the top leaf's bit, 0x10, and names no node; it takes an
      // update of that leaf to write its image again. In the other order the bottom image was
      // never overwritten, so no modify is needed.
      ASSERT_EQ(hal::modify(staying), 0u);
    }
    is_own_image();

    ASSERT_EQ(hal::remove(staying), 0u);
    ASSERT_EQ(remove_leg(last_written_goes ? top_leg : bottom_leg), 0u);
    ASSERT_EQ(hal::remove(staying_node), 0u);
    expect_no_trace_of(100);
  }

  // Over one node both halves have the same image.
  const auto node = add_node(midpoint_node(24100));
  hal::add(p2mp_label_leaf(100, NOT_EOS, node));
  ASSERT_EQ(hal::remove(hal::add(p2mp_label_leaf(100, EOS, node))), 0u);
  EXPECT_THAT(label_entry(100, 0), ImageHas({{3, u8{0x10}}, {12, node.ctx().repnode_id}}));
}

TEST_F(EosMergeTest, DeaggregationAtTheBottomTakesTheEntryOver) {
  const auto top = hal::add(label_leaf(100, NOT_EOS, ldi));
  const auto deag = hal::add(deag_label_leaf(100, EOS));
  // The top leaf can still be modified and removed with status 0, but neither may change the
  // entry. Byte 3 of 0x20000108 is 0x20, the bit of half one alone, although the top leaf was
  // there first.
  EXPECT_EQ(hal::modify(top), 0u);
  EXPECT_EQ(hal::remove(top), 0u);
  for (const u32 np : config().running_nps) {
    EXPECT_THAT(label_entry(100, 0, np), ImageIs({{0, u32{0x20000108}}, {76, u16{0x0200}}}));
  }
  EXPECT_EQ(hal::remove(deag), 0u);
  expect_no_trace_of(100);
}

TEST_F(EosMergeTest, OtherSubTypesDoNotShareAnEntry) {
  hal::add(label_leaf(100, NOT_EOS, ldi));
  const image hash = hash_of(100);
  const u64 writes = card::np_writes();

  calls::record();
  const auto vpn = hal::declare(vpn_label_leaf(100, EOS, ldi));
  EXPECT_EQ(hal::create(vpn), u32{EINVAL});
  EXPECT_THAT(card::operator_messages(),
              ElementsAre("ERROR_OPER: EOS0 & EOS1 type mismatch for label 100(1). shm leaf type: "
                          "2, eos leaf type: 3"));
  EXPECT_EQ(hal::remove(vpn), 0u);

  const auto li = hal::add(label_info(100));
  EXPECT_EQ(hal::remove(hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_TP, 100, EOS, li))), 0u);
  // Neither the vpn leaf, refused with EINVAL, nor the TP leaf, added and removed again, may write
  // to an NP or change the hash of the half already there.
  EXPECT_EQ(card::np_writes(), writes);
  EXPECT_EQ(hash_of(100), hash);
}

TEST_F(EosMergeTest, OnlyLabelsThatTheHashHasAreTaken) {
  hal::add(label_leaf(MAX_LABELS - 1, EOS, ldi));

  auto punted = label_leaf(MAX_LABELS, EOS, ldi);
  punted.attrs.flags = FIB_HAL_LEAF_FLAG_PUNT;
  // The limit applies to a punted leaf and to a deaggregating one alike. The message names the
  // highest usable label, 999, not the size of 1000.
  for (const auto& plan : {punted, deag_label_leaf(MAX_LABELS, EOS)}) {
    const auto leaf = hal::declare(plan);
    calls::record();
    EXPECT_EQ(hal::create(leaf), u32{ENOTSUP});
    EXPECT_THAT(
        card::operator_messages(),
        ElementsAre(
            "ERROR_NOT_SUPP: Out of range label key:1000, H/W supported max label key:999"));
    EXPECT_THAT(hal::show(leaf).text, Not(HasSubstr("Label Hash")));
    EXPECT_EQ(hal::remove(leaf), 0u);
  }

  // Start-up maps the hash in mode 1 only.
  card_config without_hash;
  without_hash.eos_merge_mode = 2;
  use_card(without_hash);
  EXPECT_EQ(hal::create(hal::declare(label_leaf(100, EOS, ldi))), u32{EINVAL});
}

TEST_F(EosMergeTest, TheHashIsAsItWasAfterARefusedRequest) {
  const auto top = hal::add(label_leaf(100, NOT_EOS, ldi));
  const auto bottom = hal::declare(label_leaf(100, EOS, other_ldi));
  // Runs one update twice: with the named call failing, when the hash must keep its bytes, and
  // then without, when it must succeed. If the update did not make that call, the first status
  // would be 0, so each use also pins the call that its step depends on.
  const auto expect_refused_once = [](const char* call, u32 status, const auto& update) {
    const image hash = hash_of(100);
    calls::fail_next(std::string("vyn_prm_srh_label_ufib_") + call);
    EXPECT_EQ(update(), status);
    EXPECT_EQ(hash_of(100), hash);
    EXPECT_EQ(update(), 0u);
  };

  // A second half goes in through add although the entry exists, one of two halves leaves through
  // mod, and the last through del. A failed del is reported as EAGAIN instead of the injected
  // status.
  expect_refused_once("add", INJECTED_FAILURE, [&] { return hal::create(bottom); });
  expect_refused_once("mod", INJECTED_FAILURE, [&] { return hal::remove(top); });
  expect_refused_once("del", EAGAIN, [&] { return hal::remove(bottom); });
  expect_no_trace_of(100);
}

TEST_F(EosMergeTest, APwheLeafThatGoesLastTakesTheEntryWithIt) {
  use_card(merging(leaf_mode()));
  for (const auto& other : {label_leaf(100, NOT_EOS, ldi), pwhe_label_leaf(100, NOT_EOS, ldi)}) {
    const auto pwhe = hal::add(pwhe_label_leaf(100, EOS, ldi));
    // The neighbour is added second and removed first, so the pwhe leaf is the last half in both
    // passes, once after a plain leaf and once after another pwhe leaf.
    ASSERT_EQ(hal::remove(hal::add(other)), 0u);
    ASSERT_EQ(hal::remove(pwhe), 0u);
    expect_no_trace_of(100);
  }
}

TEST_F(EosMergeTest, ADummyLeafGoesOnceHoweverOftenItsDeleteIsRepeated) {
  use_card(merging(leaf_mode()));
  const auto pwhe = hal::add(pwhe_label_leaf(100, EOS, ldi));
  hal::add(label_leaf(100, NOT_EOS, ldi));

  calls::fail_next("vyn_prm_srh_label_ufib_add");
  // This removal depends on the add call, not on mod as for a plain half that leaves. The repeat
  // has to finish the job without releasing the dummy leaf again.
  EXPECT_EQ(hal::remove(pwhe), INJECTED_FAILURE);
  EXPECT_EQ(hal::remove(pwhe), 0u);
  expect_clean_teardown();
  expect_no_trace_of(100);
}

}  // namespace
