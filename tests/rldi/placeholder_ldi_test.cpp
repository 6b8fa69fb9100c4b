/*
 * Checks the two shapes of a placeholder LDI. Outside leaf mode it is a single nr_ldi bucket; in
 * leaf mode an ip_leaf entry is added that leads to the bucket, unless a parent leaf is given, in
 * which case the LDI only notes the parent's key. The flags in the context tell which parts are
 * held. The failure tests rely on this to check that create, delete and update can each follow an
 * attempt that stopped half way.
 */
#include "rldi_test.h"

namespace {

using PlaceholderLdiTest = RldiTest;

TEST_F(PlaceholderLdiTest, OutsideLeafModeItIsOneBucket) {
  // The route is passed as a parent but has no effect outside leaf mode: a bucket is still made,
  // and no parent key is recorded.
  const auto ldi = hal::add(placeholder_ldi(east, route_over(pair)));
  const u32 index = ldi.ctx().nr_ldi_idx;
  EXPECT_EQ(ldi.ctx().flags, 0x3u);
  EXPECT_EQ(ldi.ctx().leaf_result_idx, 0u);
  EXPECT_THAT(card::entry(table::nr_ldi, index), ImageHas({{36, east.tx.ctx().tx_adj}}));

  // The bucket keeps its index and only the adjacency at offset 36 changes from east to west.
  EXPECT_EQ(hal::modify(ldi, placeholder_ldi(west)), 0u);
  EXPECT_THAT(card::entry(table::nr_ldi, index), ImageHas({{36, west.tx.ctx().tx_adj}}));

  // A bucket that cannot be read does not fail the show. The context and the heading are printed,
  // with no data after them.
  calls::fail_next("vyn_prm_srh_nr_ldi_get_hw_disp");
  const show_result shown = hal::show(ldi);
  EXPECT_EQ(shown.status, 0u);
  EXPECT_EQ(shown.text,
            text_of("\nPholdr-ldi eng ctx:\n flags: 0x3, nr_ldi_idx: %#x, leaf_result_idx: 0\n"
                    " parent_leaf_key: 0, parent_is_ip_leaf: 0\n"
                    "\nnrLDI HW data for pholdr-ldi [index: %#x (BE) (BE)] (common to all NPs):\n",
                    index, index));
  expect_clean_teardown();
}

TEST_F(PlaceholderLdiTest, InLeafModeALeafResultLeadsToTheBucket) {
  start_in_leaf_mode();
  const auto ldi = hal::add(placeholder_ldi(east));
  const u32 leaf = ldi.ctx().leaf_result_idx;
  // Offset 8 of the leaf result holds the index of the bucket, which links the two entries. The 1
  // at offset 4 is the number of buckets.
  EXPECT_THAT(card::entry(table::ip_leaf, leaf), ImageIs({{0, u8{0x04}},
                                                          {4, u16{1}},
                                                          {8, ldi.ctx().nr_ldi_idx},
                                                          {60, card::IGP_ECMP_TABLE_BASE}}));

  calls::record();
  // An unchanged modify rewrites the leaf result in place, with one mod call and no new
  // reservation.
  EXPECT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(calls::logged_names("ip_leaf"), ElementsAre("vyn_prm_srh_ip_leaf_mod"));
  EXPECT_THAT(calls::logged("pholdr_mod_table"), IsEmpty());

  EXPECT_THAT(hal::show(ldi).text,
              HasSubstr(text_of("\nLeaf-result HW data for pholdr-ldi [index: %#x (BE)]", leaf)));
  // Unlike a failed bucket read, a failed read of the leaf result is returned as the status of the
  // show.
  calls::fail_next("vyn_prm_srh_ip_leaf_get_hw_disp");
  EXPECT_EQ(hal::show(ldi).status, INJECTED_FAILURE);
  expect_clean_teardown();
}

TEST_F(PlaceholderLdiTest, AParentLeafIsOnlyRecorded) {
  start_in_leaf_mode();
  const auto route = route_over(pair);
  const holdings before = current_holdings();
  const auto ldi = hal::add(placeholder_ldi(east, route));
  // Equal holdings show that neither a bucket nor a leaf result was reserved. The LDI stores just
  // the parent's hardware index and its kind.
  EXPECT_EQ(current_holdings(), before);
  EXPECT_EQ(ldi.ctx().flags, 0x4u);
  EXPECT_EQ(ldi.ctx().parent_leaf_key, route.ctx().rdt_hw_idx);
  EXPECT_EQ(ldi.ctx().parent_is_ip_leaf, 1u);

  // A parent of this sub type is not accepted. The modify fails with 22 and clears the flags, so
  // the earlier parent no longer counts as recorded.
  route.attrs().sub_type = FIB_HAL_LEAF_MPLS_VPLS;
  EXPECT_EQ(hal::modify(ldi), 22u);
  EXPECT_EQ(ldi.ctx().flags, 0u);
}

TEST_F(PlaceholderLdiTest, AFailedCreateCanBeRetriedOrDeleted) {
  start_in_leaf_mode();
  const holdings before = current_holdings();
  for (const bool retry : {false, true}) {
    object<hal_pholdr_ldi> ldi;
    for_each_failure([&] { return hal::create(ldi = hal::declare(placeholder_ldi(east))); },
                     [&](u32 rc, const std::string& failed) {
                       // When the leaf result cannot be reserved, the create has to give back
                       // whatever it took before that. For the other failures the holdings are
                       // compared only after the remove.
                       if (failed == "vyn_prm_srh_ip_leaf_reserve") {
                         EXPECT_EQ(rc, INJECTED_FAILURE);
                         EXPECT_EQ(current_holdings(), before);
                       }
                       if (rc && retry) {
                         // The retry works on the same object, so the leaf result must end up
                         // pointing to the bucket held after the second attempt.
                         EXPECT_EQ(hal::create(ldi), 0u);
                         EXPECT_THAT(card::entry(table::ip_leaf, ldi.ctx().leaf_result_idx),
                                     ImageHas({{8, ldi.ctx().nr_ldi_idx}}));
                       }
                       EXPECT_EQ(hal::remove(ldi), 0u);
                       EXPECT_EQ(current_holdings(), before);
                     });
  }
}

TEST_F(PlaceholderLdiTest, AFailedDeleteIsReportedAndCanBeRepeatedOrFollowedByAnUpdate) {
  start_in_leaf_mode();
  // A failed delete of the leaf result is reported as it came, while one of the bucket is reported
  // as 22.
  for (const auto& [call, status] :
       {std::pair{"vyn_prm_srh_ip_leaf_del", INJECTED_FAILURE}, {"vyn_prm_srh_nr_ldi_del", 22u}}) {
    for (const bool updated : {false, true}) {
      const auto ldi = hal::add(placeholder_ldi(east));
      calls::fail_next(call);
      ASSERT_EQ(hal::remove(ldi), status);
      // In this round the half-deleted LDI is left alone, and the final teardown has to finish the
      // job.
      if (!updated) continue;

      // An update after a failed delete must restore what the delete had already released: the
      // bucket is reserved again and the leaf result leads to it.
      EXPECT_EQ(hal::modify(ldi), 0u);
      EXPECT_TRUE(card::is_reserved(table::nr_ldi, ldi.ctx().nr_ldi_idx));
      EXPECT_THAT(card::entry(table::ip_leaf, ldi.ctx().leaf_result_idx),
                  ImageHas({{8, ldi.ctx().nr_ldi_idx}}));
    }
  }
  expect_clean_teardown();
}

}  // namespace
