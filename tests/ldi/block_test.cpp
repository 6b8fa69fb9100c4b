/*
 * Exercises the functions that reserve, delete and clean up blocks of NR-LDI entries, called
 * directly on a hand-made object instead of through a whole LDI. The fixture's `index` and `flags`
 * are the shared state: a reservation writes the base of its block into `index`, and deleting and
 * cleaning up start from there. A test that needs `index` left alone sets it by hand first.
 */
#include "card_test.h"
#include "fib_hal_kord_ldi_build.h"

namespace {

class LdiBlockTest : public CardTest {
 protected:
  LdiBlockTest() {
    cltn_buf.upd_thread = 3;
    obj.databuf = &cltn_buf;
  }

  u32 reserve(u32 kind, u32 count) {
    return ENGINE(fib_hal_kord_reserve_hw_ldi_entries)(IPV4_PRM_HANDLE, kind, &index, count);
  }
  u32 delete_entries(u32 is_lw_ldi, u32 count) {
    return ENGINE(fib_hal_kord_delete_hw_ldi_entries)(&obj, is_lw_ldi, &index, count);
  }
  u32 clean_up(u32 count) {
    return ENGINE(fib_hal_kord_ldi_clean_up_hw)(&obj, 1, &index, &flags, count);
  }

  fib_hal_cltn_buf cltn_buf{};
  fib_hal_obj obj{};
  u32 index = 0;
  u32 flags = 0x101;
};

TEST_F(LdiBlockTest, EveryReservationIsANewBlockFromTheTableOrItsPool) {
  ASSERT_EQ(reserve(2, 5), 0u);
  const u32 first = index;
  // Five entries round up to a block of 8, the next power of two.
  EXPECT_EQ(card::block_size(table::nr_ldi, first), 8u);

  // An empty table makes the next reservation fall back on the pool; with the pool empty too,
  // further down, it fails and tells the operator.
  config().table_size[table::nr_ldi] = 0;
  calls::record();
  ASSERT_EQ(reserve(1, 1), 0u);
  EXPECT_NE(index, first);
  EXPECT_THAT(calls::logged("oor_verify").at(0).args, ElementsAre(5, 12, 10, 0xFFFFFFFF));

  config().pool_size[table::nr_ldi] = 0;
  EXPECT_EQ(reserve(1, 1), 0x4B2FF000u);
  EXPECT_THAT(
      card::operator_messages(),
      ElementsAre("ERR_STR_RT_PRM: nr ldi buddy reserve:failed : Platform error (4b2ff000)"));
  EXPECT_EQ(reserve(3, 1), 22u);
}

TEST_F(LdiBlockTest, ARefusedBlockIsGivenBack) {
  index = 77;
  for (const u32 kind : {0, 2}) {
    calls::fail_next("fib_hal_kord_oor_unlock");
    EXPECT_EQ(reserve(kind, 3), INJECTED_FAILURE);
  }
  // Three entries need a block of 4, but the card now hands out 8: kind 2 refuses the mismatch,
  // kind 0 takes it.
  config().min_block_size = 8;
  EXPECT_EQ(reserve(2, 3), 22u);
  EXPECT_EQ(index, 77u);
  expect_clean_teardown();

  EXPECT_EQ(reserve(0, 3), 0u) << "the size of an R-LDI block is taken as it comes";
}

TEST_F(LdiBlockTest, EntriesAreDeletedUpwardsAndReleasedOnlyOnRequest) {
  ASSERT_EQ(reserve(2, 2), 0u);
  calls::record();
  EXPECT_EQ(delete_entries(1, 2), 0u);
  EXPECT_EQ(delete_entries(0, 1), 0u);

  const auto deletes = calls::logged("nr_ldi_del");
  ASSERT_EQ(deletes.size(), 3u);
  EXPECT_THAT(image(deletes[1].text.begin(), deletes[1].text.end()),
              ImageIs({{0, 10u}, {4, 2u}, {12, 4u}, {16, 1u}, {20, index + 1}, {120, 32u}}));
  EXPECT_THAT(deletes[2].args, ElementsAre(IPV6_PRM_HANDLE, 10, 0x0A, index));
  expect_clean_teardown();
}

TEST_F(LdiBlockTest, ACleanUpThatFailsCanBeRepeated) {
  ASSERT_EQ(reserve(2, 3), 0u);
  // Nothing is set up again between runs, so a failed run has to keep `index` and `flags` for the
  // next one.
  for_each_failure([&] { return clean_up(3); },
                   [&](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc != 0, !failed.empty());
                     EXPECT_EQ(flags, rc ? 0x101u : 0x180u);
                     EXPECT_EQ(index != 0, rc != 0);
                   });
  expect_clean_teardown();
}

TEST_F(LdiBlockTest, NothingIsDeletedAtIndexZeroOrOfABlockThatIsNotProgrammed) {
  calls::record();
  EXPECT_EQ(delete_entries(0, 2), 0u);
  EXPECT_EQ(clean_up(4), 0u);
  EXPECT_EQ(flags, 0x180u);

  // The flags are still 0x180 from the clean-up above, so the block counts as not programmed and
  // its index is left alone.
  index = 77;
  EXPECT_EQ(clean_up(4), 0u);
  EXPECT_EQ(index, 77u);
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
}

TEST_F(LdiBlockTest, TheTailCountsOnlyWhileTheBlockIsKeptOrHalved) {
  // Rows are before, after, tail. 7 to 5 stays in a block of 8 and leaves 2 entries; 8 to 4 halves
  // the block and leaves 4; 9 to 4 would go from 16 to 4, so no tail counts.
  const u32 cases[][3] = {{7, 5, 2}, {8, 4, 4}, {5, 7, 0}, {9, 4, 0}, {64, 64, 0}, {1, 0, 1}};
  for (const auto& [before, after, tail] : cases) {
    EXPECT_EQ(ENGINE(vyn_fib_num_entries_to_invalidate)(before, after), tail) << before;
  }
}

}  // namespace
