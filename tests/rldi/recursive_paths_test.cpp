// What a recursive LDI writes for each kind of path.

#include "builders/srv6.h"
#include "fib_hal_kord_l2vpn.h"
#include "rldi_test.h"
#include "standin_nhtbl.h"

namespace {

using RecursivePathTest = RldiTest;

// The status of a modify whose level does not fit the child, distinct from the 22 that an unusable
// child gives.
constexpr u32 TOO_DEEP = 0x8FF40C00;

TEST_F(RecursivePathTest, EachEntryNamesTheBlockOfItsLightWeightLdi) {
  auto plan = with_urpf(recursive_ldi({pair, triple}), {east, west});
  // Both paths get the same nhid and only path 1 is marked as MPLS, so the different values at 18
  // and the 1 at 13 come from the protocol alone.
  plan.attrs.nhid[0] = plan.attrs.nhid[1] = east.tx.attrs().nhid;
  plan.attrs.nhid_proto[1] = FIB_HAL_PCODE_MPLS;
  const auto rldi = hal::add(plan);

  const u32 nhid = east.tx.attrs().nhid, list = rldi.ctx().urpf_ptr;
  EXPECT_TRUE(card::is_reserved(table::rpf_strict, list));
  EXPECT_THAT(entry(rldi, 0), ImageIs({{0, u16{0x02A0}},
                                       {4, pair.ctx().ldi_tbl_idx},
                                       {8, u8{2}},
                                       {9, u32{0x010200C0}},
                                       {14, list},
                                       {18, nhid}}));
  EXPECT_THAT(entry(rldi, 1), ImageIs({{0, u16{0x02A0}},
                                       {2, u8{1}},
                                       {4, triple.ctx().ldi_tbl_idx},
                                       {8, u8{3}},
                                       {9, u32{0x020200C0}},
                                       {13, u8{1}},
                                       {14, list},
                                       {18, card::mpls_nhid(nhid)}}));
  EXPECT_EQ(rldi.ctx().flags, 0x1u);

  // Going from two interfaces to one rewrites the list where it is: the index stays, so entries
  // that name it remain right, and the field at 5 must read 0 so that the interface that left is
  // no longer accepted.
  EXPECT_EQ(hal::modify(rldi, with_urpf(recursive_ldi({pair, triple}), {west})), 0u);
  EXPECT_EQ(rldi.ctx().urpf_ptr, list);
  EXPECT_EQ(field_of<u32>(card::entry(table::rpf_strict, list), 5), 0u);
  expect_clean_teardown();
}

// Outside leaf mode an entry links straight to the block that a child leads to, with that block's
// number of buckets: 3 for the route over triple, 8 for the LDI with classes, which also sets
// 0x10, and 1 for the placeholder. A recursive child is linked without the 0x02 that the others
// carry.
TEST_F(RecursivePathTest, LeavesAreSkippedForTheBlockBehindThem) {
  const auto classes = hal::add(with_pbts(ldi_over({east, west}), {{0, 0, 1}, {3, 1, 1}}));
  const auto placeholder = hal::add(placeholder_ldi(east));
  const auto inner = hal::add(recursive_ldi({pair, triple, pair}));
  const auto rldi = hal::add(recursive_ldi({route_over(triple), classes, placeholder, inner}));
  const auto over_recursive_leaf = hal::add(recursive_ldi({route_over(inner)}));

  EXPECT_THAT(entry(rldi, 0), Links(0x20, 0x02, triple.ctx().ldi_tbl_idx, 3));
  EXPECT_THAT(entry(rldi, 1), Links(0x30, 0x02, classes.ctx().pbts_ldi_tbl_idx, 8));
  EXPECT_THAT(entry(rldi, 2), Links(0x20, 0x02, placeholder.ctx().nr_ldi_idx, 1));
  EXPECT_THAT(entry(rldi, 3), Links(0x20, 0x00, inner.ctx().rldi_table_idx, 3));
  // The block and the count are the same as for inner itself; reaching it through a leaf only
  // takes away the 0x20.
  EXPECT_THAT(entry(over_recursive_leaf), Links(0x00, 0x00, inner.ctx().rldi_table_idx, 3));
  expect_clean_teardown();
}

// In leaf mode the pointer names the child's leaf and the count is 1, however many paths lie
// behind it. A label leaf is named by its label with the EOS bit below it, so 16001 with EOS gives
// 16001 * 2 + 1 = 32003. A child that is itself an LDI has no leaf to name, and its path drops.
TEST_F(RecursivePathTest, LeafModePointsAtLeaves) {
  start_in_leaf_mode();
  const auto route = route_over(pair);
  const auto label = hal::add(label_leaf(16001, EOS, pair));
  const auto placeholder = hal::add(placeholder_ldi(east));
  const auto stands_for_label = hal::add(placeholder_ldi(east, label));
  const auto inner = hal::add(recursive_ldi({route}));

  const struct {
    const char* what;
    object_ref child;
    u8 flags;
    u32 next_ptr;
  } cases[] = {
      {"route", route, 0x24, route.ctx().rdt_hw_idx},
      {"label", label, 0x22, 16001 * 2 + 1},
      {"placeholder", placeholder, 0x24, placeholder.ctx().leaf_result_idx},
      {"placeholder for a label", stands_for_label, 0x22, 16001 * 2 + 1},
      {"light-weight LDI without a leaf", pair, 0x20, drop_chain()},
      {"recursive LDI without a leaf", inner, 0x20, drop_chain()},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(entry(hal::add(recursive_ldi({c.child}))), Links(c.flags, 0, c.next_ptr, 1))
        << c.what;
  }

  // Changes the leaf's sub-type in the buffer handed to the engine. A sub-type that the engine has
  // no link for must make the path drop, and the modify still succeeds.
  const auto odd_leaf = [](u32 kind, u32, void*& buffer) {
    if (kind == FIB_HAL_OBJECT_PI_LEAF) static_cast<hal_leaf*>(buffer)->sub_type = 6;
  };
  EXPECT_EQ(hal::modify(inner, FIB_HAL_ACTION_MODIFY, {.related = odd_leaf}), 0u);
  EXPECT_THAT(entry(inner), Links(0x20, 0, drop_chain(), 1));
  expect_clean_teardown();
}

// An empty child and a placeholder that was not created both give a drop entry with one bucket,
// and the create goes on to the next path. That differs from an LDI or a leaf that was not
// created, which makes the whole create fail with 22.
TEST_F(RecursivePathTest, APathWithoutAChildDropsAndTheOthersAreStillBuilt) {
  const auto never_created = hal::declare(placeholder_ldi(east));
  const auto rldi = hal::add(recursive_ldi({{}, never_created, pair}));

  // Were the chain 0, the expectations below could not tell a drop entry from one whose pointer
  // was left unset.
  ASSERT_NE(drop_chain(), 0u);
  EXPECT_THAT(entry(rldi, 0), Links(0x20, 0, drop_chain(), 1));
  EXPECT_THAT(entry(rldi, 1), Links(0x20, 0, drop_chain(), 1));
  EXPECT_THAT(entry(rldi, 2), Links(0x20, 0x02, pair.ctx().ldi_tbl_idx, 2));

  card_config without_chain;
  // With no chain to point at, the entry has the same flags and count and a pointer of 0.
  without_chain.np_words.dummy_drop_chain = 0;
  start(without_chain);
  EXPECT_THAT(entry(hal::add(recursive_ldi({object_ref{}}))), Links(0x20, 0, 0, 1));
}

TEST_F(RecursivePathTest, ATrackerIsPointedAtOnceItHasAnIndex) {
  start_in_leaf_mode();
  const auto route = route_over(pair);
  const auto tracker = hal::declare(blueprint<hal_ecdtrkr>(FIB_HAL_OBJECT_ECDTRKR));
  ecdtrkr_eng_ctx state{};
  state.ecd_ldi_idx = 0xEC0;
  // Gives the tracker an engine context of the test's own each time its buffer is handed over.
  // Other kinds and null buffers are left alone, and state must outlive the modifies that use the
  // hook.
  const tampering with_state{.related = [&](u32 kind, u32, void*& buffer) {
    if (kind != FIB_HAL_OBJECT_ECDTRKR || !buffer) return;
    static_cast<hal_ecdtrkr*>(buffer)->base.eng_pd_ctx = &state;
  }};
  // Bit 0x01 of the tracker decides whether its index is used; without it the path drops. The
  // index comes with 0 buckets. 0x20 is set at level 3 but not at level 4; 0x08 takes it away even
  // at level 2, and 0x10 on top of that brings it back even at level 4.
  const struct {
    u32 level;
    u16 tracker_flags;
    u8 entry_flags;
    u32 next_ptr;
    u8 buckets;
  } cases[] = {
      {3, 0x01, 0x24, 0xEC0, 0}, {4, 0x01, 0x04, 0xEC0, 0},        {2, 0x09, 0x04, 0xEC0, 0},
      {4, 0x19, 0x24, 0xEC0, 0}, {2, 0x00, 0x20, drop_chain(), 1},
  };

  const auto rldi = hal::add(recursive_ldi({tracker, route}));
  // Some cases use level 4, where a route is accepted only if its path is marked like this.
  // Without the mark the modify would fail on path 1 and say nothing about the tracker.
  rldi.attrs().level4_leaf[1] = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    rldi.attrs().level = c.level;
    state.flags = c.tracker_flags;
    ASSERT_EQ(hal::modify(rldi, FIB_HAL_ACTION_MODIFY, with_state), 0u);
    EXPECT_THAT(entry(rldi, 0), Links(c.entry_flags, 0, c.next_ptr, c.buckets));
    EXPECT_THAT(entry(rldi, 1), Links(0x24, 0, route.ctx().rdt_hw_idx, 1));
  }
}

TEST_F(RecursivePathTest, LeavesSeeTheSecondLevelOnlyAfterTheFirstModify) {
  auto plan = recursive_ldi({pair});
  plan.attrs.level = 3;
  const auto rldi = hal::add(plan);
  // Adds a new route on each call, because the question is what base a leaf gets when it is built,
  // not whether an existing leaf is updated.
  const auto base_of_a_new_leaf = [&] {
    return field_of<u32>(card::entry(table::ip_leaf, route_over(rldi).ctx().rdt_hw_idx), 60);
  };
  EXPECT_EQ(base_of_a_new_leaf(), card::ECMP_TABLE_BASES.r_ldi);
  ASSERT_EQ(hal::modify(rldi), 0u);
  EXPECT_EQ(base_of_a_new_leaf(), card::ECMP_TABLE_BASES.second_level_r_ldi);
}

// Each refusal must come before anything is written, which the unchanged count of writes shows,
// even though the first path, pair, is usable. The last two creates mark the limit: 65 paths are
// refused and 64 are accepted.
TEST_F(RecursivePathTest, UnusableChildrenAndTooManyPathsAreRefused) {
  const object_ref children[] = {hal::declare(ldi_over({east, west})),
                                 hal::declare(recursive_ldi({pair})),
                                 hal::declare(ipv4_leaf("10.9.0.0/16", {}))};
  const u64 writes = card::np_writes();
  for (const object_ref child : children) {
    EXPECT_EQ(hal::create(hal::declare(recursive_ldi({pair, child}))), 22u) << child.type();
  }
  EXPECT_EQ(hal::create(hal::declare(recursive_ldi(std::vector<object_ref>(65, pair)))), 22u);
  EXPECT_EQ(card::np_writes(), writes);
  EXPECT_EQ(hal::create(hal::declare(recursive_ldi(std::vector<object_ref>(64, pair)))), 0u);
}

// At level 3 the LDI stays the first one only if first_level says so. At level 4 a route needs its
// level4_leaf mark, a placeholder passes without it, and a light-weight LDI is refused even with
// it. Level 5 is refused even for a marked route.
TEST_F(RecursivePathTest, TheLevelDecidesWhatFitsAndWhichLdiIsFirst) {
  const auto route = route_over(pair);
  const auto placeholder = hal::add(placeholder_ldi(east));
  const struct {
    u32 level;
    object_ref child;
    bool first_level, level4_leaf;
    u32 status;
    u8 entry_flags;
    u32 ctx_flags;
  } cases[] = {
      {3, pair, false, false, 0, 0x00, 0x3},       {3, pair, true, false, 0, 0x20, 0x1},
      {4, route, false, true, 0, 0x00, 0x3},       {4, placeholder, false, false, 0, 0x20, 0x3},
      {4, route, false, false, TOO_DEEP, 0x20, 0}, {4, pair, false, true, TOO_DEEP, 0x20, 0},
      {5, route, false, true, TOO_DEEP, 0x20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    auto plan = recursive_ldi({c.child});
    // The LDI is created before the level is changed, so a refused modify has an earlier entry to
    // preserve: its first byte must still be the 0x20 that the create wrote. The context flags are
    // compared only after a success.
    const auto rldi = hal::add(plan);
    plan.attrs.level = c.level;
    plan.attrs.first_level = c.first_level;
    plan.attrs.level4_leaf[0] = c.level4_leaf;

    EXPECT_EQ(hal::modify(rldi, plan), c.status);
    EXPECT_EQ(entry(rldi)[0], c.entry_flags);
    if (c.status == 0) {
      EXPECT_EQ(rldi.ctx().flags, c.ctx_flags);
    }
  }
}

// Slots 0 to 3 are used as they stand, and later ones count from 4 in blocks of four. Slot 7 is 3
// past that, so block 0, offset 3; slot 9 is 5 past it, so block 1, offset 1. Slot 64 is not split
// and gets no external flags. With two groups the selector runs 0, 1, 0 over the three external
// paths, while slots 3 and 64 appear in it unchanged.
TEST_F(RecursivePathTest, LabelSlotsGiveOffsetsAndGroups) {
  const auto Slot = [](u8 flags, u8 offset, u8 block, u8 selector) {
    return ImageHas({{0, flags}, {2, offset}, {22, block}, {13, selector}});
  };
  // An NP library that reports no size of an external block gets the engine's own, 4.
  for (const u8 labels_per_block : {4, 0}) {
    SCOPED_TRACE(labels_per_block);
    card_config card;
    card.caps.lspa_cap_b = labels_per_block;
    start(card);
    auto plan = recursive_ldi({pair, pair, pair, pair, pair});
    const u8 slots[] = {7, 9, 7, 3, 64};
    std::ranges::copy(slots, plan.attrs.label_slot);
    plan.attrs.num_label_groups = 2;
    const auto rldi = hal::add(plan);

    EXPECT_THAT(entry(rldi, 0), Slot(0x61, 3, 0, 0));
    EXPECT_THAT(entry(rldi, 1), Slot(0x61, 1, 1, 1));
    EXPECT_THAT(entry(rldi, 2), Slot(0x61, 3, 0, 0));
    EXPECT_THAT(entry(rldi, 3), Slot(0x20, 3, 0, 3));
    EXPECT_THAT(entry(rldi, 4), Slot(0x20, 64, 0, 64));
  }

  // In leaf mode only a label leaf has an external label area.
  start_in_leaf_mode();
  const auto route = route_over(pair);
  auto plan = recursive_ldi({route, hal::add(label_leaf(16001, EOS, pair)), route});
  plan.with(FIB_HAL_OBJECT_LSPA, hal::add(label_stack({100})), 2);
  // The same slot 9 on a route and on a label leaf gives the same offset and block, but only the
  // label leaf gets the 0x41 that marks an external area. The route in path 2 gets 0x40 for its
  // own label stack.
  plan.attrs.label_slot[0] = plan.attrs.label_slot[1] = 9;
  const auto in_leaf_mode = hal::add(plan);
  EXPECT_THAT(entry(in_leaf_mode, 0), Slot(0x24, 1, 1, 0));
  EXPECT_THAT(entry(in_leaf_mode, 1), Slot(0x63, 1, 1, 1));
  EXPECT_THAT(entry(in_leaf_mode, 2), Slot(0x64, 2, 0, 2));
}

TEST_F(RecursivePathTest, ASkippedLeafsLabelsMoveIntoTheEntry) {
  const auto one = hal::add(label_stack({100})), three = hal::add(label_stack({200, 201, 202}));
  const auto wide = hal::add(recursive_ldi({pair, triple}));
  const auto narrow = hal::add(recursive_ldi({pair}));
  // A child with a single path needs only one label of the stack, and this slot picks it for path
  // 2: slot 1 of 200, 201, 202 is 201. It then fits into the entry as a single label.
  narrow.attrs().label_slot[2] = 1;
  auto plan = recursive_ldi({wide, wide, narrow});
  plan.with(FIB_HAL_OBJECT_LSPA, one, 0).with(FIB_HAL_OBJECT_LSPA, three, 1);
  const auto rldi = hal::add(plan.with(FIB_HAL_OBJECT_LSPA, three, 2));

  // The same word stands at 24 and at 32. It is the label itself, with the EOS byte set, if one
  // label is left, and otherwise the index of an external stack, with 0x0400 in the flags and no
  // EOS.
  const auto Carries = [](u16 flags, u32 word, u8 eos) {
    return ImageHas({{0, flags}, {24, word}, {28, eos}, {32, word}});
  };
  const u32 stack = rldi.ctx().ext_lspa[1];
  EXPECT_THAT(card::label_stack(stack), ElementsAre(200, 201, 202));
  EXPECT_THAT(entry(rldi, 0), Carries(0x0060, 100, 1));
  EXPECT_THAT(entry(rldi, 1), Carries(0x0460, stack, 0));
  EXPECT_THAT(entry(rldi, 2), Carries(0x0060, 201, 1));
  // Only path 1 holds an external stack, so only its bit is set. The mask has to match, as the
  // other paths have no stack to free.
  EXPECT_EQ(rldi.ctx().ext_lspa_mask, 0x2u);
  EXPECT_THAT(std::span(rldi.ctx().num_labels, 3), ElementsAre(1, 3, 1));

  narrow.attrs().label_slot[2] = 128;
  EXPECT_EQ(hal::modify(rldi), 22u);

  // The slot is still the 128 that was just refused. With this flag the labels are left out
  // altogether, so the modify succeeds, and the external stack of path 1 must be released.
  rldi.attrs().ldi_flags = LDI_FLAG_EXTENSION;
  EXPECT_EQ(hal::modify(rldi), 0u);
  EXPECT_THAT(entry(rldi, 1), Carries(0x0020, 0, 0));
  EXPECT_EQ(rldi.ctx().ext_lspa_mask, 0u);
  expect_clean_teardown();
}

TEST_F(RecursivePathTest, FastNrldiServesQualifiedPathsInEitherMode) {
  for (const bool leaf_mode : {false, true}) {
    SCOPED_TRACE(leaf_mode);
    if (leaf_mode) start_in_leaf_mode();
    const auto classes = with_pbts(ldi_over({east, west}), {{0, 0, 1}, {3, 1, 1}});
    const auto by_class = hal::add(with_fastnrldi(classes));
    ASSERT_EQ(hal::modify(by_class), 0u);
    ASSERT_EQ(hal::modify(triple, with_fastnrldi(ldi_over({east, west, east}))), 0u);
    auto plan = recursive_ldi({route_over(triple), route_over(by_class)});
    const auto rldi = hal::add(plan.with(FIB_HAL_OBJECT_LSPA, hal::add(label_stack({7, 8})), 0));

    // Leaf mode changes two bits of these entries: the 0x02 for a skipped leaf goes away, and 0x40
    // appears on the path with labels. The stack is named at 32 in both modes.
    const u8 skip_leaf = leaf_mode ? 0 : 0x02, label_valid = leaf_mode ? 0x40 : 0;
    EXPECT_THAT(entry(rldi, 0), Links(0x28 | label_valid, skip_leaf, triple.ctx().fastnrldi, 3));
    EXPECT_THAT(entry(rldi, 1), Links(0x38, skip_leaf, by_class.ctx().fastpbts, 8));
    EXPECT_THAT(card::label_stack(field_of<u32>(entry(rldi), 32)), ElementsAre(7, 8));
    EXPECT_EQ(rldi.ctx().flags, 0x51u);

    u8 count = 0;
    // The create already links the paths to the fastnrldi blocks, but this query says yes only
    // after a modify. The cleanup query counts both paths, and a null context gives 0.
    EXPECT_EQ(ENGINE(fib_hal_engine_rldi_qualifies_fastnrldi_case)(&rldi.ctx()), 0u);
    EXPECT_EQ(hal::modify(rldi), 0u);
    EXPECT_EQ(ENGINE(fib_hal_engine_rldi_qualifies_fastnrldi_case)(&rldi.ctx()), 1u);
    EXPECT_EQ(ENGINE(fib_hal_engine_is_rldi_fastnrldi_case)(&rldi.ctx()), 1u);
    EXPECT_EQ(ENGINE(fib_hal_engine_fastnrldi_cleanup_needed)(&rldi.ctx(), &count), 1u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ENGINE(fib_hal_engine_fastnrldi_cleanup_needed)(nullptr, &count), 0u);
    expect_clean_teardown();
  }
}

TEST_F(RecursivePathTest, AnyObjectionKeepsAPathOffFastNrldi) {
  using objection = std::function<void(rldi_object, hal_leaf&, ldi_attrs&)>;
  // Each entry turns the path away by itself, through the recursive LDI, the leaf, the LDI below
  // or the engine. One of them needs two changes together: sub-type 1 counts only with flag
  // 0x4000.
  const objection objections[] = {
      [](auto rldi, auto&, auto&) { rldi.hal_ctx().no_fastnrldi = 1; },
      [](auto rldi, auto&, auto&) { rldi.hal_ctx().fastnrldi_inhibit = 1; },
      [](auto rldi, auto&, auto&) { rldi.attrs().ldi_flags = 0x100; },
      [](auto, auto& leaf, auto&) { leaf.recursive = 1; },
      [](auto, auto& leaf, auto&) { leaf.sub_type = 2; },
      [](auto, auto&, auto& ldi) { ldi.hal_ctx.flags = 0x40; },
      [](auto, auto&, auto& ldi) { ldi.hal_ctx.flags = 0x200; },
      [](auto, auto&, auto& ldi) { ldi.hal_ctx.flags = 0x2000; },
      [](auto, auto& leaf, auto& ldi) { leaf.sub_type = 1, ldi.hal_ctx.flags = 0x4000; },
      [](auto, auto&, auto& ldi) { ldi.ldi_type = 2; },
      [](auto, auto&, auto&) {
        // This is state of the engine, not of the objects that each round makes anew, and the loop
        // does not put it back. An objection added after it would run with it still set, so it has
        // to stay last.
        ENGINE(engine_rsrc_ctx)[3]->rack_serial_present = 1;
      },
  };
  for (const objection& raise : objections) {
    SCOPED_TRACE(&raise - objections);
    const auto ldi = hal::add(with_fastnrldi(ldi_over({east, west})));
    ASSERT_EQ(hal::modify(ldi), 0u);
    const auto route = route_over(ldi);
    const auto rldi = hal::add(recursive_ldi({route}));
    // Establishes that the path was on fastnrldi before the objection is raised. Afterwards bit
    // 0x10 is gone, 0x51 to 0x41, and the entry names the ordinary block.
    ASSERT_EQ(rldi.ctx().flags, 0x51u);

    raise(rldi, route.attrs(), ldi.attrs());
    EXPECT_EQ(hal::modify(rldi), 0u);
    EXPECT_THAT(entry(rldi), Links(0x20, 0x02, ldi.ctx().ldi_tbl_idx, 2));
    EXPECT_EQ(rldi.ctx().flags, 0x41u);
  }
}

TEST_F(RecursivePathTest, OnlyASidThatExistsIsMarkedValid) {
  auto sids = sids_from(1, 8);
  // Of the eight SIDs, numbered 0 to 7, this one is emptied and is what path 1 meets. Path 2 asks
  // for 8, one past the end. Both must come out alike: no 0x10, and offset and block 0.
  sids[1] = {};
  auto plan = with_sids(recursive_ldi({pair, pair, pair}), hal::add(sid_array(sids)));
  plan.attrs.sr6a_index[0] = 6;
  plan.attrs.sr6a_index[2] = 8;
  const auto rldi = hal::add(plan);

  const auto Sid = [](u8 flags, u8 offset, u8 block) {
    return ImageHas({{1, flags}, {3, offset}, {23, block}});
  };
  // SIDs are counted in blocks of four from the very first, unlike label slots: 6 is block 1,
  // offset 2.
  EXPECT_THAT(entry(rldi, 0), Sid(0x12, 2, 1));
  EXPECT_THAT(entry(rldi, 1), Sid(0x02, 0, 0));
  EXPECT_THAT(entry(rldi, 2), Sid(0x02, 0, 0));
}

}  // namespace
