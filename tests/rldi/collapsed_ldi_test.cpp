/*
 * Checks how a collapsed LDI spreads several paths, each with its own next hops, over consecutive
 * nr_ldi entries. The plans list the next hops per path, and the tests read the buckets relative
 * to nrldi_table_idx. A route on top keeps the bucket count in its leaf, so a change of count has
 * to reach the leaf before surplus buckets go. That is why the tests look at walks, the cleanup
 * step and the order of logged calls as well as at the entries.
 */
#include "rldi_test.h"

namespace {

class CollapsedLdiTest : public RldiTest {
 protected:
  using collapsed = object<hal_collapsed_ldi>;

  static image bucket(collapsed ldi, u32 position) {
    return card::entry(table::nr_ldi, ldi.ctx().nrldi_table_idx + position);
  }

  // The upper half of the tag is the path number plus one and the lower half the next hop's
  // position in that path. 0x21 is thus the second next hop of the second path.
  static auto Leaves(const next_hop& hop, u8 tag) {
    return ImageHas({{36, hop.tx.ctx().tx_adj}, {136, tag}});
  }

  // Calls the engine's show function directly with the LDI's own buffer, taken from an update that
  // stays alive until the output has been captured.
  static show_result show(collapsed ldi) {
    update current(ldi, FIB_HAL_ACTION_MODIFY);
    return capture_show([&](fib_hal_shbuf* shbuf) {
      return ENGINE(fib_hal_kord_collapsed_ldi_show)(
          static_cast<hal_collapsed_ldi*>(current.self_buf()), &current.obj(), shbuf);
    });
  }
};

TEST_F(CollapsedLdiTest, UnevenPathsGetEqualSharesAndAModifyTrimsTheTail) {
  // Each path gets as many buckets as the longest path has next hops, here 2 x 3 = 6. The shorter
  // path wraps around, so bucket 2 is east with tag 0x10 again.
  const auto ldi = hal::add(collapsed_ldi({{east, west}, {west, east, west}}));
  const u32 block = ldi.ctx().nrldi_table_idx;
  // The reserved block is larger than the six buckets in use, which lets a later count change stay
  // in the same block.
  EXPECT_EQ(card::block_size(table::nr_ldi, block), 64u);
  EXPECT_EQ(ldi.ctx().num_entries, 6);
  EXPECT_THAT(bucket(ldi, 0), Leaves(east, 0x10));
  EXPECT_THAT(bucket(ldi, 1), Leaves(west, 0x11));
  EXPECT_THAT(bucket(ldi, 2), Leaves(east, 0x10));
  EXPECT_THAT(bucket(ldi, 3), Leaves(west, 0x20));
  EXPECT_THAT(bucket(ldi, 4), Leaves(east, 0x21));
  EXPECT_THAT(bucket(ldi, 5), Leaves(west, 0x22));

  // The count falls to 2 x 2 = 4. Path one repeats west in bucket 1, and the old buckets 4 and 5
  // must be deleted.
  EXPECT_EQ(hal::modify(ldi, collapsed_ldi({{west}, {east, west}})), 0u);
  EXPECT_EQ(ldi.ctx().nrldi_table_idx, block);
  EXPECT_EQ(ldi.ctx().num_entries, 4);
  EXPECT_THAT(bucket(ldi, 1), Leaves(west, 0x10));
  EXPECT_THAT(bucket(ldi, 3), Leaves(west, 0x21));
  EXPECT_THAT(bucket(ldi, 4), IsEmpty());
  EXPECT_THAT(bucket(ldi, 5), IsEmpty());
  expect_clean_teardown();
}

TEST_F(CollapsedLdiTest, LeavesFollowACountChangeBeforeTheTailIsDeleted) {
  constexpr walk_request REWRITE_LEAVES{5, 0x800000, 5, 1};
  const auto ldi = hal::add(collapsed_ldi({{east}, {west}}));
  const u32 block = ldi.ctx().nrldi_table_idx;
  const auto route = route_over(ldi);
  // Reads the bucket count that the route's leaf holds at offset 4, fresh from the table at each
  // call.
  const auto spread = [&] {
    return field_of<u16>(card::entry(table::ip_leaf, route.ctx().rdt_hw_idx), 4);
  };

  // Growing from 2 to 4 buckets needs a leaf walk but no cleanup, as there is no tail. The
  // unchanged modify that follows needs neither.
  EXPECT_EQ(hal::modify(ldi, collapsed_ldi({{east, west}, {west, east}})), 0u);
  EXPECT_THAT(hal::last_update().walks, ElementsAre(REWRITE_LEAVES));
  EXPECT_FALSE(hal::last_update().cleaned_up);
  EXPECT_EQ(spread(), 4u);
  EXPECT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(hal::last_update().walks, IsEmpty());

  calls::record();
  // Shrinking from 4 buckets to 1 leaves three to delete. They may go only after the leaf has been
  // rewritten, or traffic could still be spread onto a missing bucket.
  EXPECT_EQ(hal::modify(ldi, collapsed_ldi({{west}})), 0u);
  std::vector<std::string> order;
  // Reduces the call log to the four kinds of step that matter, in the order they happened.
  for (const std::string& name : calls::logged_names()) {
    for (const char* step : {"nr_ldi_mod", "ipv4_leaf", "cleanup", "nr_ldi_del"}) {
      if (name.find(step) != name.npos) order.push_back(step);
    }
  }
  EXPECT_THAT(order, ElementsAre("nr_ldi_mod", "ipv4_leaf", "cleanup", "nr_ldi_del", "nr_ldi_del",
                                 "nr_ldi_del"));
  EXPECT_EQ(spread(), 1u);
  EXPECT_THAT(bucket(ldi, 1), IsEmpty());

  // A tail that the cleanup could not delete waits for the next one, or for the delete.
  for (const bool deleted : {false, true}) {
    EXPECT_EQ(hal::modify(ldi, collapsed_ldi({{east, west}})), 0u);
    calls::fail_next("vyn_prm_srh_nr_ldi_del");
    // The modify itself succeeds, and the failed delete appears only in the cleanup status. The
    // leftover bucket is harmless to forwarding because the leaf already spreads over one.
    EXPECT_EQ(hal::modify(ldi, collapsed_ldi({{west}})), 0u);
    EXPECT_EQ(hal::last_update().cleanup_status, INJECTED_FAILURE);
    EXPECT_THAT(bucket(ldi, 1), Leaves(west, 0x11));
    EXPECT_EQ(spread(), 1u);
    // The second round stops with the tail still in place, so the removal of the LDI has to delete
    // it.
    if (deleted) break;
    EXPECT_EQ(hal::modify(ldi), 0u);
    EXPECT_TRUE(hal::last_update().cleaned_up);
    EXPECT_THAT(bucket(ldi, 1), IsEmpty());
  }
  EXPECT_EQ(hal::remove(route), 0u);
  EXPECT_EQ(hal::remove(ldi), 0u);
  EXPECT_FALSE(card::is_reserved(table::nr_ldi, block));
  expect_clean_teardown();
}

TEST_F(CollapsedLdiTest, APathsLabelGoesIntoEachOfItsBuckets) {
  const auto stack = hal::add(label_stack({100, 101, 102}));
  // Slot 0 is marked as not valid, so the buckets of the first path carry neither the label flag
  // nor a label. The second path uses slot 2, label 102, in both its buckets.
  stack.attrs().label_flags[0].valid = 0;
  auto plan = collapsed_ldi({{east}, {east, west}}).with(FIB_HAL_OBJECT_LSPA, stack);
  plan.attrs.label_slot[1] = 2;
  const auto ldi = hal::add(plan);

  EXPECT_THAT(bucket(ldi, 1), ImageHas({{0, u8{0}}, {16, u32{0}}}));
  EXPECT_THAT(bucket(ldi, 2), ImageHas({{0, u8{0x04}}, {16, u32{102}}}));
  EXPECT_THAT(bucket(ldi, 3), ImageHas({{0, u8{0x04}}, {16, u32{102}}}));

  // A slot number of 128 is out of range and is refused with 22.
  ldi.attrs().label_slot[1] = 128;
  EXPECT_EQ(hal::modify(ldi), 22u);
}

TEST_F(CollapsedLdiTest, CountsThatDoNotFitAreRefusedWithNothingWritten) {
  for (const u16 block_size : {8, 128}) {
    card_config card;
    card.caps.collapsed_ldi_entries = block_size;
    start(card);
    using path = std::vector<object_ref>;
    // The limit is the block size but at most 64. Two paths of half that length just fit: 2 x 4 =
    // 8 for a block of 8, and 2 x 32 = 64 for a block of 128.
    const size_t half = std::min<size_t>(block_size, 64) / 2;
    const auto ldi = hal::add(collapsed_ldi({{east}, path(half, west)}));

    const u64 writes = card::np_writes();
    // One more next hop makes 10 or 66 buckets, which is too many. An empty path and 65 paths of
    // one next hop are refused as well, and the unchanged write count shows that the check
    // precedes the first write.
    EXPECT_EQ(hal::modify(ldi, collapsed_ldi({{east}, path(half + 1, west)})), 22u);
    EXPECT_EQ(hal::modify(ldi, collapsed_ldi({{east}, {}})), 22u);
    EXPECT_EQ(hal::modify(ldi, collapsed_ldi(std::vector<path>(65, {east}))), 22u);
    EXPECT_EQ(card::np_writes(), writes);
    expect_clean_teardown();
  }
}

TEST_F(CollapsedLdiTest, AFailedCreateHoldsNothing) {
  const holdings before = current_holdings();
  collapsed ldi;
  for_each_failure(
      [&] {
        // Each attempt declares a new LDI, so no context is carried over from the attempt before.
        return hal::create(ldi = hal::declare(collapsed_ldi({{east}, {west}})));
      },
      [&](u32 rc, const std::string&) {
        if (rc) {
          EXPECT_EQ(current_holdings(), before);
          // An LDI whose create failed cannot be modified, but a remove must still succeed and
          // change nothing.
          EXPECT_EQ(hal::modify(ldi), 22u);
        }
        EXPECT_EQ(hal::remove(ldi), 0u);
        EXPECT_EQ(current_holdings(), before);
      });
}

TEST_F(CollapsedLdiTest, TheShowOfALeafGoesOnPastAnEntryThatCannotBeRead) {
  const auto ldi = hal::add(collapsed_ldi({{east}, {west}}));
  const u32 block = ldi.ctx().nrldi_table_idx;
  const auto route = route_over(ldi);

  // The read of the first bucket fails. Its heading is then followed directly by the heading of
  // the second bucket, and the show still returns 0.
  calls::fail_next("vyn_prm_srh_nr_ldi_get_hw_disp");
  const show_result shown = hal::show(route);
  EXPECT_EQ(shown.status, 0u);
  const char* heading = "\nnrLDI HW data for Collapse-ldi [index: %#x (BE)] (common to all NPs):\n";
  EXPECT_THAT(shown.text, HasSubstr(text_of("\nCollapse-ldi eng ctx:\n flags: 0x1, "
                                            "nrldi_table_idx: %#x, num_entries: 0x2\n",
                                            block) +
                                    text_of(heading, block) + text_of(heading, block + 1)));
}

TEST_F(CollapsedLdiTest, WithoutTheCapabilityNothingHappens) {
  card_config card;
  card.caps.collapsed_ldi_supported = 0;
  start(card);
  const auto ldi = hal::declare(collapsed_ldi({{east}, {west}}));

  // Success alone would not show that the calls did nothing, so the log must stay empty across
  // create, modify, show and remove.
  calls::record();
  EXPECT_EQ(hal::create(ldi), 0u);
  EXPECT_EQ(hal::modify(ldi), 0u);
  EXPECT_EQ(show(ldi).text, "");
  EXPECT_EQ(hal::remove(ldi), 0u);
  EXPECT_THAT(calls::logged(), IsEmpty());
}

}  // namespace
