#include "rldi_test.h"

namespace {

class SharedLdiTest : public RldiTest {
 protected:
  static image cache_of(object<hal_ldi> ldi) {
    const auto* cache = static_cast<const u8*>(ldi.hal_ctx().nh_cache);
    return {cache, cache + ldi.attrs().nbuckets * 1552};
  }

  static u32 first_uidb(u32 list) { return field_of<u32>(card::entry(table::rpf_strict, list), 1); }
  static u32 uidb_of(u32 ifh) { return config().interfaces.at(ifh).egress_uidb; }
};

TEST_F(SharedLdiTest, TheCacheHoldsTheUsableNextHops) {
  const next_hop special = add_special_next_hop(FIB_HAL_NH_SPL_DROP);
  const next_hop remote = add_rx_next_hop(ifh::REMOTE_SLOT_PORT);
  calls::record();
  const auto ldi = hal::add(shared_ldi({special, west, remote}));
  EXPECT_THAT(calls::logged("ecmp_bypass_mode").at(0).args, ElementsAre(0, 1));
  EXPECT_EQ(ldi.ctx().flags, 0x1u);

  const image cache = cache_of(ldi);
  EXPECT_EQ(image(cache.begin(), cache.begin() + 1552), image(1552));
  EXPECT_THAT(cache, ImageHas({{1552, u64{1}}, {1560, u32{72}}, {1560 + 184, ifh::PORT_1}}));
  EXPECT_THAT(cache, ImageHas({{3104, u64{1}}, {3112, u32{71}}}));

  west.tx.attrs().incomplete = 1;
  calls::record();
  EXPECT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(calls::logged("shm"), IsEmpty());
  EXPECT_THAT(cache_of(ldi), ImageHas({{1552, u32{0}}, {1560, u32{0}}, {3104, u32{1}}}));

  auto wider = shared_ldi({east, east, east, east});
  wider.attrs.num_paths = 70;
  EXPECT_EQ(hal::modify(ldi, wider), 0u);
  EXPECT_EQ(calls::logged("fib_hal_shm_alloc").at(0).args[1], 4 * 1552u);
  EXPECT_EQ(ldi.ctx().num_paths, 64);

  EXPECT_EQ(hal::modify(ldi, shared_ldi({special, west})), 0u);
  EXPECT_EQ(ldi.hal_ctx().nh_cache, nullptr);
  expect_clean_teardown();
}

TEST_F(SharedLdiTest, ItsOwnUrpfListFollowsThePathsAndGoesWithIt) {
  const auto ldi = hal::add(with_urpf(shared_ldi({east, west}), {east, west}));
  const u32 list = ldi.ctx().urpf_ptr;
  EXPECT_EQ(first_uidb(list), uidb_of(ifh::PORT_0));

  EXPECT_EQ(hal::modify(ldi, with_urpf(shared_ldi({west, east}), {west, east})), 0u);
  EXPECT_EQ(first_uidb(list), uidb_of(ifh::PORT_1));

  EXPECT_EQ(hal::modify(ldi, with_urpf(shared_ldi({west, east}), {})), 0u);
  EXPECT_FALSE(card::is_reserved(table::rpf_strict, list));

  // The attributes no longer name the deleted list, so this makes a new one.
  EXPECT_EQ(hal::modify(ldi, with_urpf(shared_ldi({west}), {west})), 0u);
  EXPECT_EQ(first_uidb(ldi.ctx().urpf_ptr), uidb_of(ifh::PORT_1));
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{0, 32, 5, 1}));
  expect_clean_teardown();
}

TEST_F(SharedLdiTest, AListThatItTookOverIsNeverDeleted) {
  const u32 list = hal::add(with_urpf(shared_ldi({east, west}), {east, west})).ctx().urpf_ptr;
  auto borrowing = with_urpf(shared_ldi({east}), {east});
  borrowing.attrs.urpf.urpf_intf_list_hw_ptr = list;

  for (const bool grows : {false, true}) {
    const auto ldi = hal::add(borrowing);
    EXPECT_EQ(ldi.ctx().urpf_ptr, list);
    if (grows) {
      ldi.attrs().num_paths = 2;
      ldi.attrs().urpf.num_urpf_paths = 0;
      EXPECT_EQ(hal::modify(ldi), 0u);
    }
    EXPECT_EQ(hal::remove(ldi), 0u);
    EXPECT_TRUE(card::is_reserved(table::rpf_strict, list));
  }

  // Its own list gives way to one that it is told to take over.
  EXPECT_EQ(hal::modify(hal::add(with_urpf(shared_ldi({west}), {west})), borrowing), 0u);
  expect_clean_teardown();
}

TEST_F(SharedLdiTest, AFailedCreateIsReportedAndCanBeRetried) {
  for (const auto& [call, status] : {std::pair{"fib_hal_shm_alloc", 12u},
                                     {"fib_hal_kord_uidb_ecmp_bypass_mode", INJECTED_FAILURE}}) {
    const auto ldi = hal::declare(with_urpf(shared_ldi({east, west}), {east, west}));
    calls::fail_next(call);
    EXPECT_EQ(hal::create(ldi), status);
    EXPECT_EQ(hal::create(ldi), 0u);
    EXPECT_EQ(hal::create(ldi), 22u);
  }
  expect_clean_teardown();
}

TEST_F(SharedLdiTest, TheAttributesMarkTheContextAndAskForCleanup) {
  auto plan = shared_ldi({east});
  plan.attrs.hal_attr = 1;
  plan.attrs.flags = 0x2000;
  const auto ldi = hal::add(plan);
  EXPECT_EQ(ldi.ctx().flags, 0x41u);
  EXPECT_EQ(hal::remove(ldi), 0u);
  EXPECT_TRUE(hal::last_update().cleaned_up);
}

}  // namespace
