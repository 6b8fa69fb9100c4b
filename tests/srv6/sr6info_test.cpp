#include "builders/srv6.h"
#include "card_test.h"
#include "fib_hal_kord_hw_ldi.h"

namespace {

using Sr6InfoTest = CardTest;

constexpr u32 BUF_TYPES[] = {FIB_HAL_OBJECT_SR6INFO, 0};

u32 key_of(object<hal_sr6info> info) { return info.ctx().key.srv6_info_key; }

image entry_of(object<hal_sr6info> info) { return card::entry(table::srv6_info, key_of(info)); }

/// Something whose paths have these SR6Infos, as an LDI or a leaf would.
object_ref user_of(const std::vector<object_ref>& paths) {
  blueprint<hal_base<>> plan(FIB_HAL_OBJECT_PI_LDI);
  for (u32 path = 0; path < paths.size(); ++path) {
    plan.with(FIB_HAL_OBJECT_SR6INFO, paths[path], path);
  }
  return hal::declare(plan);
}

TEST_F(Sr6InfoTest, EntryIsAddedRewrittenInPlaceAndReleased) {
  calls::record();
  const auto info = hal::add(sr6info_end(5, {sid(1), sid(2)}));
  const u32 key = key_of(info);
  EXPECT_THAT(entry_of(info), ImageIs({{1, u8{2}}, {4, u32{5}}, {12, sid(1)}, {28, sid(2)}}));

  EXPECT_EQ(hal::modify(info, sr6info_transit(7, sids_from(3, 3))), 0u);
  EXPECT_THAT(entry_of(info),
              ImageIs({{1, u8{3}}, {4, u32{35}}, {12, sid(3)}, {28, sid(4)}, {44, sid(5)}}));
  EXPECT_EQ(hal::modify(info, FIB_HAL_ACTION_BIND), 95u);
  expect_clean_teardown();

  EXPECT_THAT(calls::logged("srv6_info_add").at(0).args, ElementsAre(IPV4_PRM_HANDLE, 10, 2, key));
  EXPECT_THAT(calls::logged("srv6_info_mod").at(0).args, ElementsAre(IPV4_PRM_HANDLE, 10, 2, key));
  EXPECT_THAT(calls::logged("srv6_info_del").at(0).args, ElementsAre(IPV4_PRM_HANDLE, 10, 10, key));
  EXPECT_THAT(calls::logged("oor"), IsEmpty());
}

TEST_F(Sr6InfoTest, FunctionsAreNumberedForTheNp) {
  const std::pair<blueprint<hal_sr6info>, u32> cases[] = {{sr6info_transit(0, {}), 0},
                                                          {sr6info_transit(1, {}), 29},
                                                          {as_backup(sr6info_end(0)), 0},
                                                          {protected_by(sr6info_end(28), {}), 28}};
  for (const auto& [plan, function_type] : cases) {
    EXPECT_THAT(entry_of(hal::add(plan)), ImageIs({{4, function_type}}));
  }
}

TEST_F(Sr6InfoTest, SkippedAndRefusedPathsSendNothing) {
  auto recursive = sr6info_transit(1, {sid(1)});
  recursive.attrs.primary.is_recursive = 1;
  const std::pair<blueprint<hal_sr6info>, u32> cases[] = {
      {recursive, 0},
      {sr6info_end(5), 0},
      {sr6info_end(29, {sid(1)}), EINVAL},
      {sr6info_transit(8, {}), EINVAL},
      {sr6info_transit(1, sids_from(1, 4)), ERANGE}};
  calls::record();
  for (const auto& [plan, status] : cases) {
    const auto info = hal::declare(plan);
    EXPECT_EQ(hal::create(info), status);
    EXPECT_EQ(hal::modify(info), status);
    EXPECT_EQ(hal::show(info).text, "");
    EXPECT_EQ(hal::remove(info), 0u);
  }
  EXPECT_THAT(calls::logged("srv6_info"), IsEmpty());
}

TEST_F(Sr6InfoTest, EntryIsDeletedAlsoWhenThePathNoLongerNeedsOne) {
  const auto info = hal::add(sr6info_end(5, {sid(1)}));
  EXPECT_EQ(hal::modify(info, sr6info_end(5)), 0u);
  calls::fail_next("vyn_prm_srh_srv6_info_del");
  EXPECT_EQ(hal::remove(info), INJECTED_FAILURE);
  expect_clean_teardown();
}

TEST_F(Sr6InfoTest, FailedAddLeavesNothingAndCanBeRetried) {
  const auto info = hal::declare(sr6info_transit(1, {sid(1)}));
  for_each_failure([&] { return hal::create(info); },
                   [&](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                     EXPECT_EQ(card::reserved_count(table::srv6_info), rc ? 0u : 1u);
                   });
  EXPECT_EQ(hal::create(info), u32{EINVAL});
  expect_clean_teardown();
}

TEST_F(Sr6InfoTest, BucketPointsAtThePrimaryAndTheBackupThatAreWritten) {
  const auto plan = sr6info_transit(1, {sid(1)});
  const auto backup = hal::add(as_backup(plan));
  const auto guarded = hal::add(protected_by(plan, backup));
  const auto early = hal::add(protected_by(plan, hal::declare(as_backup(plan))));
  const auto orphan = hal::add(protected_by(plan, {}));
  update ldi(user_of({guarded, early, hal::add(sr6info_end(5)), {}, orphan}), 0);

  const auto populated = [&](u32 path, u32 status = 0) {
    hw_nr_ldi bucket{};
    bucket.srv6.prim_valid = bucket.srv6.bkup_valid = 1;
    EXPECT_EQ(
        ENGINE(vyn_kord_sr6info_populate_nrldi_entry)(&bucket, BUF_TYPES, &ldi.cltn_buf(), path),
        status);
    return image_field(0, bucket).bytes;
  };
  EXPECT_THAT(populated(0), ImageIs({{156, u8{3}}, {160, key_of(guarded)}, {164, key_of(backup)}}));
  EXPECT_THAT(populated(1), ImageIs({{156, u8{1}}, {160, key_of(early)}}));
  EXPECT_THAT(populated(2), ImageIs({{156, u8{2}}}));
  EXPECT_THAT(populated(3), ImageIs({{156, u8{3}}}));
  populated(4, EINVAL);
}

TEST_F(Sr6InfoTest, ShowNamesThePathAndItsRole) {
  const auto primary = hal::add(sr6info_transit(1, {sid(1)}));
  const auto backup = hal::add(as_backup(sr6info_end(2)));
  EXPECT_THAT(hal::show(primary).text,
              testing::MatchesRegex("\nSR6Info H/W Result \\[index: 0x[0-9a-f]+ \\(BE\\), primary, "
                                    "common to all NPs]:\n  0000: 00 01 00 00 1d .*"));

  update leaf(user_of({primary, {}, backup}), 0);
  const auto show_paths = [&](u32 paths) {
    return capture_show([&](fib_hal_shbuf* shbuf) {
      return ENGINE(vyn_kord_sr6info_show_from_leaf)(shbuf, BUF_TYPES, &leaf.cltn_buf(), paths);
    });
  };
  EXPECT_THAT(show_paths(64).text,
              testing::ContainsRegex("Result for path 0 \\[.*primary.*for path 2 \\[.*backup"));
  EXPECT_EQ(show_paths(65).status, u32{ERANGE});
  for_each_failure([&] { return show_paths(3).status; },
                   [](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                   });
}

}  // namespace
