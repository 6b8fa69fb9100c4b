// What holds for both fast-reroute families.

#include "fib_hal_kord_object.h"
#include "fib_hal_kord_p2mp_frr.h"
#include "frr_test.h"
#include "standin_event.h"

namespace {

class FrrFamiliesTest : public FrrTest {
 protected:
  // Only declares the objects, so each test decides when the create happens and can also act on a
  // protect that has no entry yet.
  std::vector<object_ref> declare_protects() const {
    return {hal::declare(mpls_protect(primary)), hal::declare(lfa_protect(primary))};
  }

  /// Fails each call of the create in turn, and then either retries it or deletes the object.
  template <typename Attrs>
  void expect_recovery(const blueprint<Attrs>& plan) {
    // Counts the entries of both tables together, so a retry that wrote a second copy under a new
    // index would raise the sum above that of a clean create.
    const auto copies = [] {
      return card::entries(table::rx_adj).size() + card::entries(table::te_nh).size();
    };
    // Taken before the trial add, so it describes the card without the object. Each run below must
    // come back to it once its object is removed.
    const holdings before = current_holdings();
    object_ref object = hal::add(plan);
    const size_t complete = copies();
    ASSERT_EQ(hal::remove(object), 0u);

    // The two passes check different duties of a half-made object: that a second create completes
    // it, and that a remove alone releases what it holds.
    for (const bool retry : {true, false}) {
      for_each_failure([&] { return hal::create(object = hal::declare(plan)); },
                       [&](u32 rc, const std::string& failed) {
                         // This holds in both directions: a create may return 0 only if no call
                         // failed or the failed one ends in oor_verify, and such a call must not
                         // make the create fail.
                         EXPECT_EQ(rc == 0, failed.empty() || failed.ends_with("oor_verify"));
                         if (retry) {
                           EXPECT_EQ(hal::create(object), 0u);
                           EXPECT_EQ(copies(), complete);
                         }
                         EXPECT_EQ(hal::remove(object), 0u);
                         EXPECT_EQ(current_holdings(), before);
                       });
    }
  }

  static bool expires_within(int seconds) {
    return ENGINE(fib_hal_kord_p2mp_frr_is_timer_running)(seconds);
  }
  // Takes the event attached last, so it stands for the hold timer only while nothing else has
  // been attached since.
  static void expire() { card::fire_event(card::attached_events().back()); }
};

TEST_F(FrrFamiliesTest, ACreateThatFailsAnywhereSaysSoAndLeaksNothing) {
  expect_recovery(mpls_protect(primary));
  expect_recovery(lfa_protect(primary));

  // These parents exist before the later runs start, so they are part of the baseline that each of
  // those runs takes and do not count as leaks.
  const auto tunnel = add_backup_tunnel();
  const auto mpls = hal::add(mpls_protect(primary));
  const auto lfa = hal::add(lfa_protect(primary));
  expect_recovery(mpls_backup(mpls, primary, alternate));
  expect_recovery(mpls_backup(mpls, primary, tunnel));
  expect_recovery(lfa_backup(lfa, primary, alternate));
  expect_recovery(lfa_backup(lfa, primary, tunnel));
}

TEST_F(FrrFamiliesTest, OnlyASwitchOverThatWasWrittenGrowsTheMask) {
  for (const object_ref protect : declare_protects()) {
    calls::record();
    EXPECT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR), 22u) << "no entry yet";
    EXPECT_THAT(calls::logged(RX_ADD), IsEmpty());

    ASSERT_EQ(hal::create(protect), 0u);
    // The rx write comes before the mask. When it fails, its code is returned and no slotmask call
    // may follow.
    calls::fail_next(RX_ADD);
    EXPECT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR), INJECTED_FAILURE);
    EXPECT_THAT(calls::logged("slotmask"), IsEmpty());

    // A mask that cannot be programmed does not fail the switch-over: the modify still returns 0.
    calls::fail_next("kord_hw_program_p2mp_frr_slotmask");
    EXPECT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR), 0u);

    // Without the HAL's context, the slots of the last switch-over serve.
    ENGINE(fib_hal_kord_p2mp_frr_reset_global_mask)();
    const auto forget = [](fib_hal_obj& obj) {
      self_buffer<hal_base<>>(obj)->hal_pd_ctx = nullptr;
    };
    EXPECT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR, {.update = forget}), 0u);
    EXPECT_EQ(card::p2mp_frr_slotmask(), card::fgid_of(1 << LOCAL_SLOT));
  }
}

TEST_F(FrrFamiliesTest, TheMaskOutlivesARerouteByTheHoldTimeUnlessAnotherBegins) {
  config().frr_hold_time = 100;
  for (const object_ref protect : declare_protects()) {
    ASSERT_EQ(hal::create(protect), 0u);
    ASSERT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR), 0u);

    EXPECT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR_GLOBAL_INACTIVE), 0u);
    // The two bounds bracket the timer: with a hold time of 100 it is due within 100 but not
    // within 50.
    EXPECT_TRUE(expires_within(100) && !expires_within(50));
    EXPECT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR_GLOBAL_ACTIVE), 0u);
    // The event fires although a new reroute has begun, and must then leave both the mask and the
    // active state alone.
    expire();
    EXPECT_NE(card::p2mp_frr_slotmask(), 0u);
    EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_is_frr_active)(), 1u);

    // When the hold time cannot be read a timer still starts, due within 2 instead of 100, and its
    // expiry clears the mask.
    calls::fail_next("fib_hal_access_get_platf_gbl_cfg");
    EXPECT_EQ(hal::modify(protect, FIB_HAL_ACTION_FRR_GLOBAL_INACTIVE), 0u);
    EXPECT_TRUE(expires_within(2));
    expire();
    EXPECT_EQ(card::p2mp_frr_slotmask(), 0u);
  }
}

TEST_F(FrrFamiliesTest, SlotsRefuseAMissingBufferOrContextAndAForeignType) {
  const mpls_frr_pair mpls = add_mpls_frr(primary, alternate);
  const lfa_pair lfa = add_lfa(primary, alternate);
  const tampering faults[] = {
      {.update = [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }},
      {.update = [](fib_hal_obj& obj) { self_buffer<hal_base<>>(obj)->eng_pd_ctx = nullptr; }}};

  for (const object_ref object :
       std::vector<object_ref>{mpls.protect, mpls.backup, lfa.protect, lfa.backup}) {
    SCOPED_TRACE(object.type());
    const bool is_backup = object == mpls.backup || object == lfa.backup;
    for (const tampering& fault : faults) {
      EXPECT_EQ(hal::create(object, fault), 22u);
      // The MPLS backup is the exception here: its modify returns 0 under either fault, where the
      // other three objects return 22.
      EXPECT_EQ(hal::modify(object, FIB_HAL_ACTION_FRR, fault), object == mpls.backup ? 0u : 22u);
      EXPECT_EQ(hal::show(object, fault).status, is_backup ? 22u : 0u);
      EXPECT_EQ(hal::remove(object, fault), 22u);
    }

    const fib_hal_obj_spec& slots = *hal::spec(object.type());
    // The update is built for the object's real type, then handed to the slots under type 75, so
    // the type argument alone must cause the refusal.
    update foreign(object, FIB_HAL_ACTION_FRR);
    for (const auto slot : {slots.create, slots.modify, slots.remove}) {
      EXPECT_EQ(slot(75, &foreign.obj()), 22u);
    }
    // Cleanup is judged by type even without an object: the foreign type gives 22, the slot's own
    // type gives 0.
    EXPECT_EQ(slots.cleanup(75, nullptr), 22u);
    EXPECT_EQ(slots.cleanup(object.type(), nullptr), 0u);
    EXPECT_EQ(slots.hal_flags, 1u);
  }
  expect_clean_teardown();
}

}  // namespace
