// The stacks of SR-TE labels, and label stack push arrays.

#include "builders/label.h"
#include "card_test.h"
#include "standin_kord_hw.h"

namespace {

using SrTeStackTest = CardTest;
using LabelStackTest = CardTest;

constexpr const char* ADD = "vyn_prm_srh_sr_te_lspa_add";
constexpr const char* DEL = "vyn_prm_srh_sr_te_lspa_del";

/// Holds a block of two entries and counters of its own.
blueprint<hal_li> counted_and_protected() {
  auto plan = sr_te_label(100, {16}, {17});
  plan.attrs.out_lbl_valid = plan.attrs.recursive = 1;
  return plan;
}

TEST_F(SrTeStackTest, LabelsThatAreNotPushedLeaveTheirSlotsEmpty) {
  auto plan = sr_te_label(100, {16, 3, 17, 0x100000, 0xFFFFF});
  plan.attrs.bkup_lbl_cnt = 11;  // Not looked at while the label is unprotected.
  const u32 index = hal::add(plan).ctx().sr_te_lspa_tbl_idx;

  EXPECT_EQ(card::block_size(table::sr_te_lspa, index), 1u);
  EXPECT_THAT(card::entry(table::sr_te_lspa, index),
              ImageIs({{2, std::array<u8, 5>{1, 0, 1, 0, 1}},
                       {12, std::array<u32, 5>{16, 0, 17, 0, 0xFFFFF}}}));
  expect_clean_teardown();
}

TEST_F(SrTeStackTest, BackupStackFollowsThePrimaryAndIsDeletedFirst) {
  const auto label = hal::add(sr_te_label(100, labels_from(20, 10), {40}));
  const u32 index = label.ctx().sr_te_lspa_tbl_idx;
  EXPECT_THAT(card::entry(table::sr_te_lspa, index), ImageHas({{11, u8{1}}, {48, u32{29}}}));
  EXPECT_THAT(card::entry(table::sr_te_lspa, index + 1), ImageIs({{2, u8{1}}, {12, u32{40}}}));

  calls::record();
  expect_clean_teardown();
  const auto deletes = calls::logged(DEL);
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_THAT(deletes[0].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0x02, index + 1));
  EXPECT_THAT(deletes[1].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0x0A, index));
}

TEST_F(SrTeStackTest, DeleteGoesByWhatWasReservedWhateverAModifyChanged) {
  const auto grown = hal::add(sr_te_label(100, {16}));
  hal::add(sr_te_label(101, {17}));
  const auto shrunk = hal::add(sr_te_label(102, {18}, {19}));

  const u64 writes = card::np_writes();
  EXPECT_EQ(hal::modify(grown, sr_te_label(100, {20}, {21})), 0u);
  EXPECT_EQ(hal::modify(shrunk, sr_te_label(102, {22})), 0u);
  EXPECT_EQ(card::np_writes(), writes);

  EXPECT_EQ(hal::remove(grown), 0u);
  EXPECT_EQ(hal::remove(shrunk), 0u);
  const auto left = card::entries(table::sr_te_lspa);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_THAT(left[0].bytes, ImageHas({{12, u32{17}}}));
  expect_clean_teardown();
}

TEST_F(SrTeStackTest, StackOfMoreThanTenLabelsIsRefused) {
  const holdings before = current_holdings();
  for (const auto& plan :
       {sr_te_label(100, labels_from(20, 11)), sr_te_label(100, {16}, labels_from(20, 11))}) {
    EXPECT_EQ(hal::create(hal::declare(plan)), u32{EINVAL});
    EXPECT_EQ(current_holdings(), before);
  }
  expect_clean_teardown();
}

TEST_F(SrTeStackTest, FullTableFallsBackOnThePool) {
  config().table_size[table::sr_te_lspa] = 0;
  calls::record();
  hal::add(counted_and_protected());
  EXPECT_EQ(card::pool_use(table::sr_te_lspa), 2u);
  EXPECT_THAT(calls::logged("oor_verify").at(0).args, ElementsAre(12, 13, 10, 0xFFFFFFFF));
  expect_clean_teardown();
}

TEST_F(SrTeStackTest, FailedCreateLeavesNothing) {
  const holdings before = current_holdings();
  object_ref label;
  for_each_failure([&] { return hal::create(label = hal::declare(counted_and_protected())); },
                   [&](u32 rc, const std::string& failed) {
                     const bool harmless = failed.empty() || failed.ends_with("oor_verify");
                     EXPECT_EQ(rc, harmless ? 0 : INJECTED_FAILURE);
                     EXPECT_EQ(current_holdings() == before, rc != 0);
                     expect_clean_teardown();
                   });
}

TEST_F(SrTeStackTest, RetryDoesNotLoseABlockThatCouldNotBeGivenBack) {
  for (const bool still_protected : {true, false}) {
    const auto label = hal::declare(counted_and_protected());
    calls::fail_next(ADD);
    calls::fail_next(DEL);
    EXPECT_EQ(hal::create(label), INJECTED_FAILURE);

    label.attrs().is_protected = still_protected;
    EXPECT_EQ(hal::create(label), 0u);
    EXPECT_EQ(card::reserved_count(table::sr_te_lspa), still_protected ? 2u : 1u);
    expect_clean_teardown();
  }
}

TEST_F(SrTeStackTest, FailedDeleteIsReportedAndCanBeRepeated) {
  object_ref label = hal::add(counted_and_protected());
  for_each_failure([&] { return hal::remove(label); },
                   [&](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                     EXPECT_EQ(current_holdings()["label statistics"], failed.ends_with("free"));
                     expect_clean_teardown();
                     label = hal::add(counted_and_protected());
                   });
}

TEST_F(LabelStackTest, StackThatFitsInlineNeverReachesTheLibrary) {
  calls::record();
  hal::add(label_stack(labels_from(20, 4)));
  expect_clean_teardown();
  EXPECT_THAT(calls::logged("kord_hw_alloc_lspa"), IsEmpty());
}

TEST_F(LabelStackTest, LongerStacksHaveAnExternalArrayUntilTheirDelete) {
  // The context stores 66 as 2, which looks like a stack that fits inline.
  for (const u32 count : {5, 66}) {
    const auto stack = hal::add(label_stack(labels_from(20, count)));
    EXPECT_EQ(card::label_stack(stack.ctx().hw_idx), labels_from(20, count));
    EXPECT_EQ(stack.ctx().num_labels, count % 64);
    EXPECT_THAT(hal::show(stack).text, HasSubstr(": 20 21 22 23 24"));
    expect_clean_teardown();
  }
}

TEST_F(LabelStackTest, FailuresArePassedOn) {
  const auto stack = hal::declare(label_stack(labels_from(20, 5)));
  calls::fail_next("kord_hw_alloc_lspa");
  EXPECT_EQ(hal::create(stack), INJECTED_FAILURE);
  EXPECT_EQ(hal::create(stack), 0u);
  calls::fail_next("kord_hw_alloc_lspa");
  EXPECT_EQ(hal::remove(stack), INJECTED_FAILURE);

  hal::set_update_thread(0);
  EXPECT_EQ(hal::create(hal::declare(label_stack(labels_from(20, 5)))), 0x4B509200u);
  EXPECT_EQ(hal::remove(stack), 0x4B509200u);
  EXPECT_EQ(hal::show(stack).status, u32{EINVAL});
  hal::set_update_thread(1);
  expect_clean_teardown();
}

}  // namespace
