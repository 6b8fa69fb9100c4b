#include "builders/interface.h"

#include "card_test.h"
#include "plat_stats.h"
#include "standin_interfaces.h"
#include "standin_stats.h"
#include "standin_uidb.h"

namespace {

using record = std::array<u32, 5>;
using request = std::vector<record>;

// Keeps the decoding of uidb messages in one place, so that the tests can compare whole requests
// as lists of five-word records.
class InterfaceTest : public CardTest {
 protected:
  /// The uidb requests since the last look, all of which must be for `ifh`.
  static std::vector<request> sent(u32 ifh) {
    // Each logged call carries its raw message as text: the interface handle at byte 0, a 16-bit
    // record count at byte 4, and the records from byte 8. A message with a count of 0 still gives
    // one empty request, which differs from no message at all.
    std::vector<request> requests;
    for (const call& made : calls::logged("vyn_uidb_set_feature")) {
      EXPECT_EQ(made.args[0], card::UIDB_CONNECTION);
      const image bytes(made.text.begin(), made.text.end());
      EXPECT_EQ(field_of<u32>(bytes, 0), ifh);
      request& records = requests.emplace_back();
      for (u32 i = 0; i < field_of<u16>(bytes, 4); ++i) {
        // A record is five 32-bit words, so records start at bytes 8, 28, 48 and so on.
        records.push_back(field_of<record>(bytes, 8 + 20 * i));
      }
    }
    // Starting the log afresh is what limits the next look to newer requests. It also drops the
    // other logged calls, so a test that wants their names must read them before it calls this.
    calls::record();
    return requests;
  }

  static bool has_counters(object<hal_idb> interface) {
    // Only the first statistics pointer is looked at. The extra kinds that `add_counters`
    // allocates are followed through `stats_kinds` instead.
    return card::is_counter(interface.ctx().stats_ptr[0]);
  }

  /// As the next hops over an interface do.
  static void add_counters(object<hal_idb> interface, idb_stats_kind kind) {
    // The allocator is given a local copy of the attributes, as a caller outside the interface
    // code would have. A failed assertion below leaves only this helper, and the calling test goes
    // on.
    hal_idb idb;
    interface.copy_attrs(&idb);
    ASSERT_EQ(fib_hal_kord_idb_alloc_stats(nullptr, &idb, kind, 0, 0), 0u);
  }
};

TEST_F(InterfaceTest, BindUnbindAndMtuSendTheIpFeatures) {
  constexpr record MTU = {2, 2, 123, 1500, 0};
  constexpr record DEFAULT_TABLE = {2, 2, 265, 0, 0};
  const auto vrf = [](u32 id) { return record{0, 2, 267, id, 0}; };
  // In `requests`, `{}` means that no message is sent, while `{request{}}` means one message
  // without records. The default-table record appears only for pcode 12 in the IPv4 default table:
  // pcode 19 in that same table gets the VRF and MTU records alone.
  const struct {
    u32 pcode, table, action, status;
    std::vector<request> requests;
  } cases[] = {
      {12, table_id::IPV4_DEFAULT, 3, 0, {{vrf(0x411), DEFAULT_TABLE, MTU}}},
      {12, table_id::IPV4_DEFAULT, 4, 0, {{vrf(0x411), DEFAULT_TABLE}}},
      {12, table_id::IPV4_RED, 11, 0, {{vrf(0x412), MTU}}},
      {19, table_id::IPV6_DEFAULT, 4, 0, {{vrf(0x621)}}},
      {19, table_id::IPV4_DEFAULT, 3, 0, {{vrf(0x411), MTU}}},
      {12, 0, 4, 0, {request{}}},
      {12, table_id::UNKNOWN, 3, EAGAIN, {request{MTU}}},
      {13, table_id::MPLS_DEFAULT, 3, 0, {}},
  };
  for (const auto& expected : cases) {
    // The trace is the row's index in `cases`, which tells the otherwise similar rows apart when
    // one fails.
    SCOPED_TRACE(&expected - cases);
    auto plan = ip_interface(ifh::PORT_2, expected.pcode);
    plan.attrs.tblid = expected.table;
    const auto port = hal::add(plan);
    // The log starts after the add, so that only the requests of the action itself are compared.
    calls::record();
    EXPECT_EQ(hal::modify(port, expected.action), expected.status);
    EXPECT_EQ(sent(ifh::PORT_2), expected.requests);
    // Action 3 sets the flag even where the status is EAGAIN or nothing is sent. The other actions
    // leave the new object's flag at 0.
    EXPECT_EQ(port.ctx().flag, expected.action == 3 ? 1u : 0u);
  }
  expect_clean_teardown();
}

TEST_F(InterfaceTest, AVrfIdOverTheLimitIsReportedMaskedAndSent) {
  const auto port = hal::add(ip_interface(ifh::PORT_0));
  calls::record();
  // 8191 is 0x1FFF and still within the limit, so it brings no message. 0x4005 is 16389: it brings
  // the single message expected below, and losing its high bit leaves the 5 that the card ends up
  // with.
  for (const u32 vrf_id : {8191, 0x4005}) {
    // The id is changed on the card and not in the object, so each bind has to look it up again.
    config().table_instances[table_id::IPV4_DEFAULT] = vrf_id;
    EXPECT_EQ(hal::modify(port, FIB_HAL_ACTION_BIND), 0u);
  }
  EXPECT_EQ(card::uidb_feature(ifh::PORT_0, UIDB_FEATURE_VRF_ID), 5u);
  EXPECT_THAT(card::operator_messages(),
              ElementsAre(HasSubstr("VRF id being programmed is greater than 8k")));
}

TEST_F(InterfaceTest, OnlyAnUnbindToleratesAMissingUidb) {
  const auto port = hal::add(ip_interface(ifh::PORT_0));
  // The first two codes stand for a uidb that is not there, and an unbind turns them into 0. A
  // bind reports 11 for all three codes, and an unbind does so for the injected one.
  for (const u32 refusal : {0x4B2F8800u, 2u, INJECTED_FAILURE}) {
    // The failure has to last, because both the bind and the unbind below must meet it.
    calls::fail_always("vyn_uidb_set_feature", refusal);
    EXPECT_EQ(hal::modify(port, FIB_HAL_ACTION_BIND), 11u);
    EXPECT_EQ(hal::modify(port, FIB_HAL_ACTION_UNBIND), refusal == INJECTED_FAILURE ? 11u : 0u);
    // A refused bind must not leave the object marked as bound.
    EXPECT_EQ(port.ctx().flag, 0u);
    calls::stop_failing();
  }
}

TEST_F(InterfaceTest, SomeTypesGetNoIpFeatures) {
  const auto port = hal::add(ip_interface(ifh::PORT_0));
  std::vector<u32> left_alone;
  calls::record();
  for (u32 type = 0; type < 128; ++type) {
    // The type is changed in the object's own attributes, so a single object serves for all 128
    // types.
    port.attrs().if_type = type;
    EXPECT_EQ(hal::modify(port, FIB_HAL_ACTION_BIND), 0u);
    // Reading the requests also empties the log, so each type is judged by its own bind alone. The
    // bind returns 0 for the types left alone too.
    if (sent(ifh::PORT_0).empty()) left_alone.push_back(type);
  }
  EXPECT_THAT(left_alone, ElementsAre(0, 16, 17, 23, 27, 36, 64, 85, 97, 98));
}

TEST_F(InterfaceTest, OnlyTheProtocolLessObjectSetsTheExternalBit) {
  // Here the log starts before the adds. The single request expected at the end therefore shows
  // that neither the adds nor the three objects with a protocol sent anything.
  calls::record();
  for (const u32 pcode : {12u, 13u, 19u, PCODE_NONE}) {
    auto plan = ip_interface(ifh::PORT_0, pcode);
    plan.attrs.ext_intf = 1;
    EXPECT_EQ(hal::modify(hal::add(plan)), 0u);
  }
  EXPECT_THAT(sent(ifh::PORT_0), ElementsAre(request{{0, 11, 640, 1, 0}}));
}

TEST_F(InterfaceTest, StrictUrpfIsNeverOnWithoutItsList) {
  // The records are compared in this order. The one with 300 is 1 for strict and loose mode alike,
  // and only the first three tell the modes apart.
  const auto features = [](u32 strict, u32 flag0, u32 flag1) {
    return request{{0, 11, 303, strict, 0},
                   {0, 11, 301, flag0, 0},
                   {0, 11, 302, flag1, 0},
                   {0, 11, 300, 1, 0}};
  };
  // Keeps the cleanup and the uidb and PRM calls, whose relative order is the point here, and
  // drops other logged names.
  const auto steps = [] {
    auto names = calls::logged_names();
    std::erase_if(names, [](const std::string& name) {
      return name != "cleanup" && !name.starts_with("vyn_uidb") && !name.starts_with("vyn_prm");
    });
    return names;
  };
  const auto port = hal::add(ip_interface(ifh::PORT_1));

  calls::record();
  EXPECT_EQ(set_urpf(port, {1, 2, 0}), 0u);
  // The list is reserved and written during the update, and the feature is sent only after the
  // cleanup. The other way round, the card would check against a list that does not exist yet.
  EXPECT_THAT(steps(), ElementsAre("vyn_prm_srh_rpf_strict_reserve", "vyn_prm_srh_rpf_strict_add",
                                   "cleanup", "vyn_uidb_set_feature"));
  EXPECT_THAT(sent(ifh::PORT_1), ElementsAre(features(1, 0, 1)));
  EXPECT_THAT(card::entry(table::rpf_strict, port.ctx().idb_urpf_ptr),
              ImageIs({{1, u32{card::interface(ifh::PORT_1).ingress_uidb}}}));

  // The list made before the restart is kept and used again: the next change neither reserves nor
  // writes one, and sends only the feature request, with no cleanup before it.
  restart();
  calls::record();
  EXPECT_EQ(set_urpf(port, {1, 1, 0}), 0u);
  EXPECT_THAT(steps(), ElementsAre("vyn_uidb_set_feature"));
  EXPECT_THAT(sent(ifh::PORT_1), ElementsAre(features(1, 1, 0)));

  EXPECT_EQ(set_urpf(port, LOOSE_URPF), 0u);
  // Going to loose mode runs in the opposite order. Strict checking is switched off first, and
  // only then is the list deleted and its index released.
  EXPECT_THAT(steps(), ElementsAre("vyn_uidb_set_feature", "vyn_prm_srh_rpf_strict_del",
                                   "vyn_prm_srh_rpf_strict_release"));
  EXPECT_THAT(sent(ifh::PORT_1), ElementsAre(features(0, 0, 0)));
  EXPECT_EQ(port.ctx().idb_urpf_ptr, 0u);

  EXPECT_EQ(set_urpf(port, NO_URPF), 0u);
  EXPECT_EQ(card::uidb_feature(ifh::PORT_1, UIDB_FEATURE_URPF_ENABLE), 0u);
  expect_clean_teardown();
}

TEST_F(InterfaceTest, StrictUrpfWaitsForTheUidbAndNeedsASuitableType) {
  const auto port = hal::add(ip_interface(ifh::PORT_0));
  // An interface whose uidb is not ready yet fails the update itself with 2, and no cleanup
  // follows.
  card::interface(ifh::PORT_0).ready = false;
  EXPECT_EQ(set_urpf(port, STRICT_URPF), 2u);
  EXPECT_FALSE(hal::last_update().cleaned_up);

  card::interface(ifh::PORT_0).ready = true;
  // The type is checked only in the cleanup. The update has already returned 0 by then, so the
  // refusal shows in the cleanup status and in the feature that stays off.
  calls::fail_next("fib_hal_valid_iftype");
  EXPECT_EQ(set_urpf(port, STRICT_URPF), 0u);
  EXPECT_EQ(hal::last_update().cleanup_status, INJECTED_FAILURE);
  EXPECT_FALSE(card::uidb_feature(ifh::PORT_0, UIDB_FEATURE_URPF_ENABLE));
}

TEST_F(InterfaceTest, AnIpv6InterfaceGetsAListButNoFeaturesAndLosesItWhenDeleted) {
  hal::set_update_thread(3);
  const auto port = hal::add(ip_interface(ifh::PORT_0, FIB_HAL_PCODE_IPV6));
  calls::record();
  EXPECT_EQ(set_urpf(port, STRICT_URPF), 0u);
  EXPECT_NE(port.ctx().idb_urpf_ptr, 0u);
  // For IPv6 the list is reserved although no uidb request goes out, so the delete still has an
  // index to give back.
  EXPECT_THAT(sent(ifh::PORT_0), IsEmpty());
  // Each protocol has its own post-processing instance. The IPv6 one must point at this object's
  // context, and the IPv4 one must stay untouched.
  EXPECT_EQ(ENGINE(ipv6_idb_post_proc_instance).actn_params.ext_ctx, &port.ctx());
  EXPECT_EQ(ENGINE(ipv4_idb_post_proc_instance).actn_params.ext_ctx, nullptr);
  expect_clean_teardown();
}

TEST_F(InterfaceTest, TheCountersOfBundlesAndTheirKinFollowTheProtocol) {
  for (const u32 handle : {ifh::BUNDLE, ifh::BUNDLE_VLAN, ifh::BUNDLE_SUBSCRIBER, ifh::BY_UIDB}) {
    const auto interface = hal::add(ip_interface(handle));
    // With a second kind allocated, disabling the protocol has to free more than the basic
    // counters, which the zero in `stats_kinds` confirms.
    add_counters(interface, IDB_STATS_RSVP);
    EXPECT_EQ(set_protocol_enabled(interface, false), 0u);
    EXPECT_TRUE(hal::last_update().cleaned_up);
    EXPECT_FALSE(has_counters(interface));
    EXPECT_EQ(interface.ctx().stats_kinds, 0u);

    calls::fail_next("fib_hal_kord_idb_alloc_stats");
    EXPECT_EQ(set_protocol_enabled(interface, true), INJECTED_FAILURE);
    // An allocation refused with EAGAIN does not fail the update, unlike the injected failure
    // before it. The call after it meets no failure, and the counters are there by then.
    calls::fail_next("fib_hal_kord_idb_alloc_stats", EAGAIN);
    EXPECT_EQ(set_protocol_enabled(interface, true), 0u);
    EXPECT_EQ(set_protocol_enabled(interface, true), 0u);
    EXPECT_TRUE(hal::last_update().cleaned_up);
    EXPECT_TRUE(has_counters(interface));
  }
  // These interfaces keep their counters whatever the protocol does, and the request to disable it
  // is refused with 22.
  for (const u32 handle : {ifh::PORT_0, ifh::VLAN, ifh::SUBSCRIBER}) {
    const auto interface = hal::add(ip_interface(handle));
    EXPECT_EQ(set_protocol_enabled(interface, false), 22u);
    EXPECT_TRUE(has_counters(interface));
  }
  expect_clean_teardown();
}

TEST_F(InterfaceTest, PwheCountersNeedTheProtocolAndForIpv4Replication) {
  const auto ipv4 = hal::add(ip_interface(ifh::PWHE));
  const auto ipv6 = hal::add(ip_interface(ifh::PWHE, FIB_HAL_PCODE_IPV6));
  EXPECT_FALSE(has_counters(hal::add(ip_interface(ifh::PWHE, FIB_HAL_PCODE_MPLS))));

  for (const auto interface : {ipv4, ipv6}) {
    EXPECT_TRUE(has_counters(interface));
    EXPECT_EQ(set_replicated(interface, false), 0u);
    // Losing replication costs only the IPv4 object its counters. Enabling the protocol afterwards
    // does not bring them back while replication is off.
    EXPECT_EQ(has_counters(interface), interface == ipv6);
    EXPECT_EQ(set_protocol_enabled(interface, true), 0u);
    EXPECT_EQ(has_counters(interface), interface == ipv6);

    // The address lookup is made for both protocols, so its failure is reported even for IPv6,
    // which still has its counters. Repeating the request succeeds.
    calls::fail_next("vyn_eth_ea_get_tcam_addr_by_ifh");
    EXPECT_EQ(set_replicated(interface, true), INJECTED_FAILURE);
    EXPECT_EQ(set_replicated(interface, true), 0u);
    EXPECT_TRUE(has_counters(interface));
    EXPECT_EQ(set_protocol_enabled(interface, false), 0u);
    EXPECT_FALSE(has_counters(interface));
  }
  expect_clean_teardown();
}

TEST_F(InterfaceTest, AFailedCreateOrDeleteCanBeRepeated) {
  object<hal_idb> port;
  // Each run declares a new object and stores it in `port`, so that the check can repeat the
  // create on the very object that failed.
  const auto create = [&] { return hal::create(port = hal::declare(ip_interface(ifh::PORT_0))); };
  for_each_failure(create, [&](u32 rc, const std::string& failed) {
    EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
    // This also runs after the create that did not fail, so creating an existing object again must
    // succeed as well.
    EXPECT_EQ(hal::create(port), 0u);
    EXPECT_TRUE(has_counters(port));
    expect_clean_teardown();
  });

  port = hal::add(ip_interface(ifh::PORT_0));
  for (const auto kind : {IDB_STATS_RSVP, IDB_STATS_SR, IDB_STATS_V4OV6}) add_counters(port, kind);
  EXPECT_EQ(set_urpf(port, STRICT_URPF), 0u);
  // The first and third frees are refused with different codes, so the status shows which failure
  // the delete reports.
  calls::fail_nth("fib_hal_kord_idb_free_stats", 1, 101);
  calls::fail_nth("fib_hal_kord_idb_free_stats", 3, 103);
  EXPECT_EQ(hal::remove(port), 103u) << "segment routing's failure comes first";
  // One bit is left although two frees were refused. The teardown must still get everything back
  // from this state.
  EXPECT_EQ(port.ctx().stats_kinds, 0x04u);
  expect_clean_teardown();
}

TEST_F(InterfaceTest, AManagementInterfaceIsLeftAlone) {
  // Logging starts before the add, so the whole life of the object, from create to delete, must
  // leave the three libraries alone.
  calls::record();
  const auto management = hal::add(ip_interface(ifh::MANAGEMENT));
  EXPECT_EQ(hal::modify(management, FIB_HAL_ACTION_BIND), 0u);
  EXPECT_EQ(set_urpf(management, STRICT_URPF), 0u);
  EXPECT_EQ(management.ctx().flag, 0u);
  EXPECT_EQ(hal::remove(management), 0u);
  for (const char* library : {"uidb", "stats", "prm"})
    EXPECT_THAT(calls::logged(library), IsEmpty());
}

TEST_F(InterfaceTest, MissingBuffersAreRefusedAndUnknownActionsIgnored) {
  const auto bundle = hal::add(ip_interface(ifh::BUNDLE));
  // Here the buffer pointers stay in place and only the valid mask is cleared, so the code has to
  // look at the mask. The second tampering keeps the buffer but takes both contexts out of it.
  const tampering no_buffer{.update = [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }};
  const tampering no_contexts{.update = [](fib_hal_obj& obj) {
    auto& base = static_cast<hal_idb*>(obj.databuf->attr_bufs[FIB_HAL_SELF_BUF])->base;
    base.eng_pd_ctx = nullptr;
    base.hal_pd_ctx = nullptr;
  }};
  for (const tampering& tamper : {no_buffer, no_contexts}) {
    EXPECT_EQ(hal::create(bundle, tamper), 22u);
    for (const u32 action : {3, 4, 11, 12, 14, 16}) {
      EXPECT_EQ(hal::modify(bundle, action, tamper), 22u) << action;
    }
    EXPECT_EQ(hal::remove(bundle, tamper), 22u);
  }
  // A cleanup without parameters has nothing to do and returns 0.
  EXPECT_EQ(hal::spec(82)->cleanup(82, nullptr), 0u);

  calls::record();
  // A delete that arrives as a modify is not carried out: it returns 0 and leaves only a debug
  // message.
  EXPECT_EQ(hal::modify(bundle, FIB_HAL_ACTION_DELETE), 0u);
  EXPECT_THAT(card::debug_messages(), Contains("Action not supported: DELETE"));
}

}  // namespace
