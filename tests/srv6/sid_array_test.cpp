#include <sstream>

#include "builders/srv6.h"
#include "card_test.h"

namespace {

using SidArrayTest = CardTest;

u32 index_of(object<hal_sr6a> array) { return array.ctx().sr6a_key.srv6_array_key; }

std::string heading(u32 index, const std::string& block) {
  std::ostringstream text;
  text << "\nSR6A H/W Result [index: 0x" << std::hex << index << " (BE), block: " << block
       << ", common to all NPs]:\n";
  return text.str();
}

TEST_F(SidArrayTest, FourSidsToAnEntryWrittenAndDeletedFromTheLast) {
  calls::record();
  const u32 index = index_of(hal::add(sid_array({sid(1), {}, sid(3), sid(4), sid(5)})));
  EXPECT_THAT(card::entry(table::srv6_array, index),
              ImageIs({{0, u8{0x0D}}, {1, sid(1)}, {33, sid(3)}, {49, sid(4)}}));
  EXPECT_THAT(card::entry(table::srv6_array, index + 1), ImageIs({{0, u8{0x01}}, {1, sid(5)}}));
  expect_clean_teardown();

  const auto requests = calls::logged("srv6_array");
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_THAT(requests[0].args, ElementsAre(IPV4_PRM_HANDLE, 2));
  EXPECT_THAT(requests[1].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0, index + 1));
  EXPECT_THAT(requests[3].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0, index + 1));
  EXPECT_THAT(requests[4].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0x08, index));
  EXPECT_THAT(calls::logged("oor_verify"), IsEmpty());
}

TEST_F(SidArrayTest, NinthEntryHoldsTheLastSid) {
  for (const u32 count : {33, 36}) {
    const u32 index = index_of(hal::add(sid_array(sids_from(1, count))));
    EXPECT_EQ(card::entry_count(table::srv6_array), 9u);
    EXPECT_THAT(card::entry(table::srv6_array, index + 8), ImageIs({{0, u8{1}}, {1, sid(33)}}));
    expect_clean_teardown();
  }
}

TEST_F(SidArrayTest, ArraysThatAreNotProgrammedSendNothing) {
  const struct {
    u64 num_paths;
    u32 program_in_hw;
    u32 status;
  } cases[] = {{0, 1, 0}, {5, 0, 0}, {37, 1, ERANGE}, {(1ull << 32) + 1, 1, ERANGE}};
  calls::record();
  for (const auto& one : cases) {
    const auto array = hal::declare(sid_array(sids_from(1, 5)));
    array.attrs().num_paths = one.num_paths;
    array.attrs().program_in_hw = one.program_in_hw;
    EXPECT_EQ(hal::create(array), one.status);
    EXPECT_EQ(hal::show(array).text, "\nSR6A H/W Result [Null Pointer]\n");
    EXPECT_EQ(hal::remove(array), 0u);
  }
  EXPECT_THAT(calls::logged("srv6_array"), IsEmpty());
}

TEST_F(SidArrayTest, FailedCreateCanBeDeletedOrRetried) {
  for (const bool retry : {false, true}) {
    object<hal_sr6a> array;
    for_each_failure([&] { return hal::create(array = hal::declare(sid_array(sids_from(1, 9)))); },
                     [&](u32 rc, const std::string& failed) {
                       EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                       if (retry && rc) {
                         array.attrs().num_paths = 2;
                         EXPECT_EQ(hal::create(array), 0u);
                         EXPECT_EQ(card::reserved_count(table::srv6_array), 1u);
                       }
                       expect_clean_teardown();
                     });
  }
}

TEST_F(SidArrayTest, DeleteFindsTheBlockAfterAFailureAndWhateverTheAttributesSay) {
  config().table_size[table::srv6_array] = 0;
  const auto array = hal::add(sid_array(sids_from(1, 5)));
  EXPECT_EQ(card::pool_use(table::srv6_array), 2u);

  EXPECT_EQ(hal::modify(array, sid_array({})), 0u);
  calls::fail_nth("vyn_prm_srh_srv6_array_del", 2);
  EXPECT_EQ(hal::remove(array), INJECTED_FAILURE);
  expect_clean_teardown();
}

TEST_F(SidArrayTest, LeafIsGivenTheBlock) {
  const auto array = hal::add(sid_array({sid(1)}));
  hal_sr6a attrs;
  array.copy_attrs(&attrs);
  u32 word = 0;
  EXPECT_EQ(ENGINE(kord_hw_write_sr6a)(&attrs, &word, 0), 0u);
  EXPECT_EQ(word, card::entries(table::srv6_array).at(0).index());
  EXPECT_EQ(ENGINE(kord_hw_write_sr6a)(&attrs, nullptr, 0), u32{EINVAL});

  attrs.base.eng_pd_ctx = nullptr;
  word = 7;
  EXPECT_EQ(ENGINE(kord_hw_write_sr6a)(&attrs, &word, 0), 0u);
  EXPECT_EQ(word, 7u);
}

TEST_F(SidArrayTest, ShowPrintsEachEntryUntilOneCannotBeRead) {
  const auto array = hal::add(sid_array(sids_from(1, 5)));
  const std::string first = heading(index_of(array), "1/2") + "  0000: 0f fc";
  const std::string second = heading(index_of(array) + 1, "2/2") + "  0000: 01 fc";

  show_result shown = hal::show(array);
  EXPECT_EQ(shown.status, 0u);
  EXPECT_THAT(shown.text, testing::StartsWith(first));
  EXPECT_THAT(shown.text, HasSubstr(second));

  calls::fail_nth("vyn_prm_srh_srv6_array_get_hw_disp", 2);
  shown = hal::show(array);
  EXPECT_EQ(shown.status, INJECTED_FAILURE);
  EXPECT_THAT(shown.text, HasSubstr("\nSR6A H/W Result [H/W Display Error ("));
  EXPECT_THAT(shown.text, Not(HasSubstr("2/2")));
}

}  // namespace
