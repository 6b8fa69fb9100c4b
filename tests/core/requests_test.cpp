/*
 * Checks the helpers through which the engine reserves, writes, deletes and prints table entries.
 * A test usually reserves an index, arms a failure by the name of a call, runs the helper, and
 * then compares the status, the logged requests and the contents of the card. Handles come from
 * the update thread, so the first test settles which thread gets which one.
 */
#include "core_test.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"

namespace {

constexpr u64 HDL = IPV4_PRM_HANDLE;
using tx_image = std::array<u8, 90>;

using RequestsTest = CoreTest;

// Restarts the log after reserving, so that a test counts only the requests it makes itself.
u32 reserved(const np_table& table, u32 count = 1) {
  u32 index = 0;
  EXPECT_EQ(reserve_index(HDL, table, index, count), 0u);
  calls::record();
  return index;
}

TEST_F(RequestsTest, EachThreadGetsItsHandle) {
  prm_ipv4_hdl = 4;
  prm_ipv6_hdl = 6;
  // Thread 0 has no handle and leaves the 99 in place; thread 3 gets the IPv6 handle, and threads
  // 1, 2 and 4 the IPv4 one.
  const u64 expected[] = {99, 4, 4, 6, 4};
  fib_hal_cltn_buf cltn_buf{};
  u64 hdl = 99;
  for (cltn_buf.upd_thread = 0; cltn_buf.upd_thread < 5; ++cltn_buf.upd_thread) {
    EXPECT_EQ(fib_hal_engine_get_prm_handle(&cltn_buf, &hdl),
              cltn_buf.upd_thread ? 0 : 0x4B509200u);
    EXPECT_EQ(hdl, expected[cltn_buf.upd_thread]);
  }
  // The loop left upd_thread at 5, the first value out of range.
  EXPECT_DEATH(fib_hal_engine_get_prm_handle(&cltn_buf, &hdl),
               "cltn_buf->upd_thread < FIB_HAL_THRD_MAX -- assertion failed");

  // Without a buffer the current update thread is used, and there 5 gives an error, not an
  // assertion.
  hal::set_update_thread(5);
  EXPECT_EQ(fib_hal_engine_get_prm_handle(nullptr, &hdl), 0x4B509200u);
  hal::set_update_thread(1);
}

TEST_F(RequestsTest, AFullTableFallsBackOnItsPoolUnderTheLock) {
  // A size of 0 makes the table full from the start, so the index must come from the pool.
  config().table_size[table::tx_adj] = 0;
  const reservation outcome = reserve_block(HDL, tx_adj_table);

  EXPECT_EQ(outcome.status(), 0u);
  EXPECT_TRUE(card::is_reserved(table::tx_adj, outcome.reply.base_lptr));
  EXPECT_THAT(calls::logged_names(),
              ElementsAre("fib_hal_kord_oor_lock", "vyn_prm_srh_tx_adj_reserve",
                          "fib_hal_kord_tx_adj_pre_reserve_get", "fib_hal_kord_oor_verify",
                          "fib_hal_kord_oor_unlock"));
  EXPECT_THAT(calls::logged("verify")[0].args, ElementsAre(4, 12, 10, 0xFFFFFFFF));

  // A full rx_adj table gets no such help, and its status comes back to the caller.
  config().table_size[table::rx_adj] = 0;
  EXPECT_EQ(reserve_block(HDL, rx_adj_table).status(), 0x4B2FF000u);
}

TEST_F(RequestsTest, NoFailureAroundAReservationLosesAnIndex) {
  // The flag tells whether the caller still gets an index. Failing to lock or reserve yields none;
  // verify and unlock come after the reservation, so their failure must not hide the index that
  // was taken.
  const std::pair<const char*, bool> cases[] = {{"fib_hal_kord_oor_lock", false},
                                                {"vyn_prm_srh_te_nh_reserve", false},
                                                {"fib_hal_kord_oor_verify", true},
                                                {"fib_hal_kord_oor_unlock", true}};
  for (const auto& [call, granted] : cases) {
    SCOPED_TRACE(call);
    calls::fail_next(call);
    u32 index = 0;
    EXPECT_EQ(reserve_index(HDL, te_nh_table, index), granted ? 0 : INJECTED_FAILURE);
    EXPECT_EQ(index != 0, granted);
    if (index) release_te_nh(HDL, index);
    EXPECT_THAT(current_holdings(), IsEmpty());
  }
}

TEST_F(RequestsTest, APerNpWriteStopsByItsRulesAndReportsTheFirstFailure) {
  // The second of three requests gets the answer. By default a 5 is remembered and the third NP is
  // still written, while 0x4B2FBC00 stops the loop after two. With exists_ok, 17 (EEXIST) counts
  // as success.
  const struct {
    per_np_rules rules;
    u32 answer, status;
    size_t requests;
  } cases[] = {
      {{}, 5, 5, 3},
      {{}, 0x4B2FBC00, 0x4B2FBC00, 2},
      {{.stop = stop_at::nothing}, 0x4B2FBC00, 0x4B2FBC00, 3},
      {{.stop = stop_at::any_failure}, 17, 17, 2},
      {{.stop = stop_at::any_failure, .exists_ok = true}, 17, 0, 3},
  };
  // The order matters: NP 3 is written first, and the failure then hits NP 1.
  config().running_nps = {3, 1, 2};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const u32 index = reserved(tx_adj_table);
    calls::fail_nth("vyn_prm_srh_tx_adj_add", 2, c.answer);
    const auto build = [](u32 np) { return tx_image{7, static_cast<u8>(np)}; };

    EXPECT_EQ(write_per_np(HDL, tx_adj_table, prm_op::add, index, build, c.rules), c.status);
    EXPECT_EQ(calls::logged("tx_adj_add").size(), c.requests);
    // The image holds 7 and then the NP number, so NP 3 reads as 0x0307 in little-endian order.
    EXPECT_THAT(card::entry(table::tx_adj, index, 3), ImageIs({{0, u16{0x0307}}}));
    EXPECT_THAT(card::entry(table::tx_adj, index, 1), IsEmpty());
  }
}

TEST_F(RequestsTest, ABlockGoesFromItsLastEntryDownAndIsReleasedWithTheFirst) {
  const u32 base = reserved(nr_ldi_table, 4);
  // The failure hits the entry at base + 2. The block must stay reserved in full, so that the call
  // can be repeated.
  calls::fail_nth("vyn_prm_srh_nr_ldi_del", 2);
  EXPECT_EQ(fib_hal_kord_buddy_del_release(HDL, 10, 7, &base, 4), INJECTED_FAILURE);
  EXPECT_EQ(card::block_size(table::nr_ldi, base), 4u);

  calls::record();
  EXPECT_EQ(fib_hal_kord_buddy_del_release(HDL, 10, 7, &base, 4), 0u);
  const auto deletes = calls::logged("nr_ldi_del");
  ASSERT_EQ(deletes.size(), 4u);
  // The first delete is for base + 3. The last, for base itself, carries 0x0A instead of 0x02 and
  // the block's count of 4.
  EXPECT_THAT(deletes[0].args, ElementsAre(HDL, 10, 0x02, base + 3));
  EXPECT_THAT(deletes[3].args, ElementsAre(HDL, 10, 0x0A, base));
  EXPECT_THAT(image(deletes[3].text.begin(), deletes[3].text.end()),
              ImageIs({{0, 10}, {4, 0x0A}, {12, 4}, {20, base}, {120, 168}}));
  EXPECT_THAT(current_holdings(), IsEmpty());

  // A zero index or a zero count means there is nothing to release, which is a success; type 5 is
  // refused with 22 (EINVAL).
  const u32 zero = 0;
  EXPECT_EQ(fib_hal_kord_buddy_del_release(HDL, 10, 7, &zero, 1), 0u);
  EXPECT_EQ(fib_hal_kord_buddy_del_release(HDL, 10, 6, &base, 0), 0u);
  EXPECT_EQ(fib_hal_kord_buddy_del_release(HDL, 10, 5, &base, 1), 22u);
}

TEST_F(RequestsTest, AShowPrintsAnEntryUnderItsHeadingAndReportsARefusedLine) {
  const u32 index = reserved(tx_adj_table);
  write_entry(HDL, tx_adj_table, prm_op::add, index, tx_image{0xAB});
  prm_disp_attr disp;
  ASSERT_EQ(display_entry(HDL, tx_adj_table, index, disp, 1), 0u);

  // The third print is the line "lost", so the heading and the entry are already in the buffer
  // when it fails.
  calls::fail_nth("fib_hal_print_to_shbuf", 3, 0x1C);
  const auto shown = capture_show([&](fib_hal_shbuf* shbuf) {
    show_heading(shbuf, "at %s\n", lptr_text(tx_adj_table, 0x10, 3).text);
    show_entry(shbuf, disp);
    return report_print_failure(show_line(shbuf, "lost"), "Error printing");
  });
  EXPECT_EQ(shown.text, std::string("at 0x13 (BE)\n") + disp.disp_text);
  EXPECT_THAT(card::operator_messages(), ElementsAre("ERR_INFO_SHOW: Error printing 1c"));

  // The replacement prints its arguments, which shows what lptr_text passes: table 44, NP 10, base
  // 8, offset 1 and a text size of 80. The default must be put back, because the engine keeps the
  // pointer.
  fib_hal_engine_set_gdp_logical_ptr_display_func(
      [](u32 table, u32 np, u32 base, u32 offset, u32 size, char* text) -> u32 {
        return std::snprintf(text, size, "%u %u %u %u %u", table, np, base, offset, size);
      });
  EXPECT_STREQ(lptr_text(te_nh_table, 8, 1).text, "44 10 8 1 80");
  fib_hal_engine_set_gdp_logical_ptr_display_func(fib_hal_engine_default_logical_ptr_display);
}

}  // namespace
