#include "rldi_test.h"

namespace {

using testing::AllOf, testing::Each, testing::Pair;

/// The walk of a single-path LDI's leaves, whose uRPF list changed.
constexpr walk_request URPF_CHANGED{0, 0x20, 5, 1};

class SharedLdiTest : public RldiTest {
 protected:
  static image cache_of(object<hal_ldi> ldi) {
    const auto* cache = static_cast<const u8*>(ldi.hal_ctx().nh_cache);
    return {cache, cache + ldi.attrs().nbuckets * 1552};
  }

  static u32 first_uidb(u32 list) { return field_of<u32>(card::entry(table::rpf_strict, list), 1); }
  static u32 uidb_of(u32 ifh) { return config().interfaces.at(ifh).egress_uidb; }

  /// The list that a route over a shared LDI names for its source check.
  static u32 list_of(object<hal_leaf> route) {
    return field_of<u32>(card::entry(table::ip_leaf, route.ctx().rdt_hw_idx), 40);
  }

  /// A single-path LDI with a list of its own, and the same LDI without a list.
  blueprint<hal_ldi> owning(u32 pcode = FIB_HAL_PCODE_IPV4) const {
    return with_urpf(shared_ldi({east}, pcode), {east});
  }
  blueprint<hal_ldi> needing_none(u32 pcode = FIB_HAL_PCODE_IPV4) const {
    return with_urpf(shared_ldi({east}, pcode), {});
  }
  object<hal_ldi> add_owner(u32 pcode = FIB_HAL_PCODE_IPV4) const {
    return hal::add(owning(pcode));
  }

  struct protocol {
    const char* name;
    u32 pcode;
    u32 proto;  ///< The engine's index of it.
    u64 handle;
  };
  static constexpr protocol PROTOCOLS[] = {
      {"IPv4", FIB_HAL_PCODE_IPV4, FIB_HAL_PROTO_IPV4, IPV4_PRM_HANDLE},
      {"IPv6", FIB_HAL_PCODE_IPV6, FIB_HAL_PROTO_IPV6, IPV6_PRM_HANDLE}};

  static u32 default_list(u32 proto) { return ENGINE(engine_rsrc_ctx)[proto]->default_urpf_list; }

  using list_request = std::pair<std::string, std::vector<u64>>;

  /// The `rpf_strict` requests in the log, by name and arguments.
  static std::vector<list_request> list_requests() {
    std::vector<list_request> requests;
    for (const call& sent : calls::logged("rpf_strict")) {
      requests.emplace_back(sent.name, sent.args);
    }
    return requests;
  }

  /// Matches the requests of a list's delete and release through `handle`, and nothing else.
  static testing::Matcher<const std::vector<list_request>&> DeletedAndReleased(u64 handle,
                                                                               u32 list) {
    return ElementsAre(Pair("vyn_prm_srh_rpf_strict_del",
                            ElementsAre(handle, PRM_ALL_NPS, PRM_FLAG_RESERVED, list)),
                       Pair("vyn_prm_srh_rpf_strict_release", ElementsAre(handle, list)));
  }

  /// A refused call of a list's delete, and whether the list's entry stays written after it.
  struct refusal {
    const char* call;
    bool stays_written;
  };
  static constexpr refusal REFUSALS[] = {{"vyn_prm_srh_rpf_strict_del", true},
                                         {"vyn_prm_srh_rpf_strict_release", false},
                                         {"fib_hal_kord_oor_lock", false}};

  /// Refuses `call` the first time that the next cleanup makes it.
  static void refuse_in_next_cleanup(const char* call) {
    calls::on_call("cleanup", [call] { calls::fail_next(call); });
  }

  /// Runs `update`, and `look` after its walks but before its cleanup; answers the update's status.
  static u32 look_before_cleanup(const std::function<u32()>& update,
                                 const std::function<void()>& look) {
    bool looked = false;
    calls::on_call("cleanup", [&] {
      look();
      looked = true;
    });
    const u32 rc = update();
    if (!looked) {
      ADD_FAILURE() << "the update asked for no cleanup";
      calls::reset();
    }
    return rc;
  }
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
  EXPECT_THAT(hal::last_update().walks, ElementsAre(URPF_CHANGED));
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

TEST_F(SharedLdiTest, AListThatItLetsGoOfLivesUntilTheWalkHasMovedItsRoutes) {
  for (const auto& [protocol, pcode, proto, handle] : PROTOCOLS) {
    const u32 other =
        hal::add(with_urpf(shared_ldi({east, west}, pcode), {east, west})).ctx().urpf_ptr;
    auto borrowing = with_urpf(shared_ldi({west}, pcode), {west});
    borrowing.attrs.urpf.urpf_intf_list_hw_ptr = other;
    const struct {
      const char* name;
      blueprint<hal_ldi> plan;
      u32 next_list;
    } cases[] = {{"it takes over another", borrowing, other},
                 {"it needs none", needing_none(pcode), 0}};

    for (const auto& [name, plan, next_list] : cases) {
      SCOPED_TRACE(std::string(protocol) + ", " + name);
      const auto ldi = add_owner(pcode);
      const u32 own = ldi.ctx().urpf_ptr;
      const image written = card::entry(table::rpf_strict, own);
      const auto route = route_over(ldi, pcode);
      ASSERT_EQ(list_of(route), own);

      calls::record();
      const u32 rc = look_before_cleanup([&] { return hal::modify(ldi, plan); },
                                         [&] {
                                           EXPECT_EQ(list_of(route), next_list);
                                           EXPECT_EQ(card::entry(table::rpf_strict, own), written);
                                         });
      EXPECT_EQ(rc, 0u);
      EXPECT_THAT(hal::last_update().walks, ElementsAre(URPF_CHANGED));
      // The cleanup alone touches a list, and reaches it through its protocol's handle.
      EXPECT_THAT(list_requests(), DeletedAndReleased(handle, own));
      EXPECT_FALSE(card::is_reserved(table::rpf_strict, own));
      EXPECT_TRUE(card::is_reserved(table::rpf_strict, other));
    }
  }
  expect_clean_teardown();
}

// A loose list of the default kinds stays while it is its protocol's default, even when the LDI
// that made it lets go of it.
TEST_F(SharedLdiTest, ALetGoListThatIsItsProtocolsDefaultStays) {
  const u32 lists = card::reserved_count(table::rpf_strict);
  for (const auto& [protocol, pcode, proto, handle] : PROTOCOLS) {
    SCOPED_TRACE(protocol);
    auto loose = owning(pcode);
    loose.attrs.urpf.loose_mode = 1;
    loose.attrs.urpf.urpf_kind = URPF_KIND_DEFAULT_A;
    const auto ldi = hal::add(loose);
    const u32 own = ldi.ctx().urpf_ptr;
    ASSERT_EQ(default_list(proto), own);

    calls::record();
    EXPECT_EQ(hal::modify(ldi, needing_none(pcode)), 0u);
    EXPECT_TRUE(hal::last_update().cleaned_up);
    EXPECT_EQ(hal::remove(ldi), 0u);
    EXPECT_THAT(list_requests(), IsEmpty());
    EXPECT_EQ(default_list(proto), own);
    EXPECT_THAT(card::entry(table::rpf_strict, own), ImageIs({{0, u8{1}}}));
  }
  EXPECT_EQ(hal::remove_all(), 0u);
  EXPECT_EQ(card::reserved_count(table::rpf_strict), lists + 2);
}

// With several paths no walk moves the routes off the list, so waiting for the cleanup would spare
// them nothing: the modify deletes it, as before any bypass setting, and asks for no cleanup.
TEST_F(SharedLdiTest, AListOfSeveralPathsThatItLetsGoOfGoesInTheModify) {
  const auto ldi = hal::add(with_urpf(shared_ldi({east, west}), {east, west}));
  const u32 own = ldi.ctx().urpf_ptr;
  ASSERT_EQ(ldi.ctx().owns_urpf_list, 1u);

  calls::record();
  EXPECT_EQ(hal::modify(ldi, with_urpf(shared_ldi({east, west}), {})), 0u);
  EXPECT_FALSE(hal::last_update().cleaned_up);
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
  EXPECT_FALSE(card::is_reserved(table::rpf_strict, own));
  const auto names = calls::logged_names();
  const auto del = std::find(names.begin(), names.end(), "vyn_prm_srh_rpf_strict_del");
  const auto bypass = std::find(names.begin(), names.end(), "fib_hal_kord_uidb_ecmp_bypass_mode");
  EXPECT_LT(del, bypass);
  EXPECT_NE(bypass, names.end());
  expect_clean_teardown();
}

TEST_F(SharedLdiTest, AListWhoseDeleteIsRefusedWaitsForTheNextCleanupOrTheDelete) {
  const auto needs_none = needing_none();
  const std::pair<const char*, std::function<u32(object<hal_ldi>)>> next_steps[] = {
      {"a modify", [](object<hal_ldi> ldi) { return hal::modify(ldi); }},
      {"the delete", [](object<hal_ldi> ldi) { return hal::remove(ldi); }},
      // The list that it makes and lets go of next takes the refused one's place.
      {"another list let go of",
       [&](object<hal_ldi> ldi) {
         const u32 rc = hal::modify(ldi, owning());
         return rc ? rc : hal::modify(ldi, needs_none);
       }},
  };

  for (const auto& [call, stays_written] : REFUSALS) {
    for (const auto& [step, next_step] : next_steps) {
      SCOPED_TRACE(std::string(call) + ", then " + step);
      const auto ldi = add_owner();
      const u32 own = ldi.ctx().urpf_ptr;
      const image written = card::entry(table::rpf_strict, own);

      calls::fail_next(call);
      ASSERT_EQ(hal::modify(ldi, needs_none), 0u);
      EXPECT_TRUE(hal::last_update().cleaned_up);
      EXPECT_TRUE(card::is_reserved(table::rpf_strict, own));
      EXPECT_EQ(card::entry(table::rpf_strict, own) == written, stays_written);

      EXPECT_EQ(next_step(ldi), 0u);
      EXPECT_FALSE(card::is_reserved(table::rpf_strict, own));
      calls::stop_failing();
    }
  }
  expect_clean_teardown();
}

// The first list's walk ran before its refused cleanups, so nothing names it when the LDI lets go
// of a second: the first goes at once, the second waits for its walk.
TEST_F(SharedLdiTest, AListRefusedTwiceGoesWhenItLetsGoOfASecond) {
  const auto through = [](u64 handle) {
    return testing::ResultOf([](const list_request& sent) { return sent.second.at(0); }, handle);
  };
  for (const auto& [protocol, pcode, proto, handle] : PROTOCOLS) {
    const auto needs_none = needing_none(pcode);
    for (const auto& [call, stays_written] : REFUSALS) {
      SCOPED_TRACE(std::string(protocol) + ", " + call);
      const auto ldi = add_owner(pcode);
      const u32 first = ldi.ctx().urpf_ptr;
      refuse_in_next_cleanup(call);
      ASSERT_EQ(hal::modify(ldi, needs_none), 0u);
      refuse_in_next_cleanup(call);
      ASSERT_EQ(hal::modify(ldi, owning(pcode)), 0u);
      const u32 second = ldi.ctx().urpf_ptr;
      ASSERT_NE(second, 0u);
      ASSERT_TRUE(card::is_reserved(table::rpf_strict, first));
      EXPECT_EQ(card::entry(table::rpf_strict, first).empty(), !stays_written);
      const image written = card::entry(table::rpf_strict, second);

      // The first goes by the plain delete. The second's cleanup is refused too, which leaves it to
      // the LDI's delete.
      calls::record();
      const u32 rc =
          look_before_cleanup([&] { return hal::modify(ldi, needs_none); },
                              [&] {
                                EXPECT_THAT(list_requests(), DeletedAndReleased(handle, first));
                                EXPECT_FALSE(card::is_reserved(table::rpf_strict, first));
                                EXPECT_THAT(card::entry(table::rpf_strict, first), IsEmpty());
                                EXPECT_EQ(card::entry(table::rpf_strict, second), written);
                                calls::fail_next(call);
                              });
      EXPECT_EQ(rc, 0u);
      EXPECT_TRUE(card::is_reserved(table::rpf_strict, second));

      calls::record();
      EXPECT_EQ(hal::remove(ldi), 0u);
      EXPECT_THAT(list_requests(), AllOf(Not(IsEmpty()), Each(through(handle))));
      for (const u32 list : {first, second}) {
        EXPECT_FALSE(card::is_reserved(table::rpf_strict, list)) << list;
        EXPECT_THAT(card::entry(table::rpf_strict, list), IsEmpty()) << list;
      }
      calls::stop_failing();
    }
  }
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
