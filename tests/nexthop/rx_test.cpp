/*
 * Adds receive-side next hops and reads back the rx_adj entry that the index in their context
 * points to. The first tests compare its image for different kinds of interface. The later ones
 * follow its lifetime: users of one interface share an entry, the last remove frees it, and failed
 * or repeated calls must neither leak an index nor take the entry from a remaining user. Many of
 * them end with a clean teardown to show that nothing is left over.
 */
#include "nexthop_test.h"
#include "standin_fabric.h"

namespace {

using RxNextHopTest = NextHopTest;

image adjacency(object<hal_rx> rx) { return card::entry(table::rx_adj, rx.ctx().rx_adj); }

TEST_F(RxNextHopTest, APortIsReachedByItsQueues) {
  interface_config& port = card::interface(ifh::PORT_2);
  port.rhb = 7;
  // Recording starts right before the add, so at(0) below reads the call made by this add.
  calls::record();
  const auto rx = hal::add(rx_next_hop(ifh::PORT_2));
  // The pairs are an offset and the value expected there, whose type gives the width: the rhb of 7
  // set above must appear as one byte at offset 28.
  EXPECT_THAT(adjacency(rx), ImageIs({{1, u8{0x84}},
                                      {4, port.sfp},
                                      {8, card::vqi_range_of(2)},
                                      {12, port.port_id},
                                      {24, ifh::PORT_2},
                                      {28, u8{7}},
                                      {30, u8{LOCAL_RACK}}}));
  EXPECT_THAT(calls::logged("ecmp_bypass_mode").at(0).args, ElementsAre(0, 3));
  EXPECT_THAT(calls::logged("inline_svc").at(0).args,
              ElementsAre(ifh::PORT_2, port.sfp, 15, config().card_type));
}

TEST_F(RxNextHopTest, ABundleIsReachedByItsLagId) {
  // All three expect the same id 0x21 at offset 4, while offset 24 holds the handle of the one in
  // use.
  for (const u32 bundle : {ifh::BUNDLE, ifh::BUNDLE_VLAN, ifh::BUNDLE_SUBSCRIBER}) {
    card::interface(bundle).sat_lag_hash = 9;
    calls::record();
    EXPECT_THAT(adjacency(hal::add(rx_next_hop(bundle))), ImageIs({{1, u8{0x03}},
                                                                   {4, u16{0x21}},
                                                                   {8, card::vqi_range_of(0)},
                                                                   {24, bundle},
                                                                   {29, u8{9}}}));
    EXPECT_THAT(calls::logged("ecmp_bypass_mode").at(0).args, ElementsAre(0, 2));
  }
}

TEST_F(RxNextHopTest, OtherInterfacesHaveTheirOwnForms) {
  const auto added = [](const blueprint<hal_rx>& plan) { return adjacency(hal::add(plan)); };
  EXPECT_THAT(added(rx_next_hop(ifh::REMOTE_RACK_PORT)), ImageHas({{1, u8{0xA0}}, {30, u8{0}}}));
  EXPECT_THAT(added(rx_next_hop(ifh::SUBSCRIBER)), ImageHas({{12, u32{0}}}));
  card::interface(ifh::BVI).rack = REMOTE_RACK;
  EXPECT_THAT(added(rx_next_hop(ifh::BVI)), ImageHas({{1, u8{0x80}}}));

  EXPECT_THAT(added(rx_next_hop(ifh::MANAGEMENT)), ImageHas({{0, u8{0x08}}}));
  auto not_to_the_rp = rx_next_hop(ifh::MANAGEMENT);
  // The interface is still MANAGEMENT. Changing pd_adj alone moves the first byte from 0x08 to
  // 0x04.
  not_to_the_rp.attrs.pd_adj = card::pd_adj_of(ifh::PORT_0);
  EXPECT_THAT(added(not_to_the_rp), ImageHas({{0, u8{0x04}}}));

  auto by_uidb = rx_next_hop(ifh::BY_UIDB);
  // A port without pd_adj is answered with EAGAIN, but this interface can do without one. Its
  // egress_uidb then takes offset 24, where the port and bundle images have the handle.
  by_uidb.attrs.pd_adj = nullptr;
  EXPECT_THAT(added(by_uidb), ImageIs({{1, u8{0x40}},
                                       {8, card::vqi_range_of(0)},
                                       {24, card::interface(ifh::BY_UIDB).egress_uidb}}));

  auto pwhe = rx_next_hop(ifh::PWHE);
  pwhe.attrs.pwhe_vc_ll = 0x2469;
  pwhe.attrs.pwhe_option = 5;
  EXPECT_THAT(added(pwhe), ImageHas({{0, u32{0x088800}},
                                     {12, u32{0x2469}},
                                     {16, card::label_hash(0x1234)},
                                     {24, ifh::PWHE}}));
}

TEST_F(RxNextHopTest, AllUsersOfAnInterfaceShareOneEntryUntilTheLastGoes) {
  constexpr u32 PCODES[] = {FIB_HAL_PCODE_IPV4, FIB_HAL_PCODE_IPV6, FIB_HAL_PCODE_MPLS};
  std::vector<object<hal_rx>> users;
  for (u32 i = 0; i < 300; ++i) {
    // Users 0 to 99 are added before the restart and 100 to 299 after it, and all must get the
    // same index. A new process therefore has to find the existing entry instead of reserving
    // another.
    if (i == 100) restart();
    users.push_back(hal::add(rx_next_hop(ifh::PORT_1, PCODES[i % 3])));
  }
  const u32 index = users[0].ctx().rx_adj;
  EXPECT_NE(hal::add(rx_next_hop(ifh::PORT_2)).ctx().rx_adj, index);
  // Repeating a create must not count as another user. If it did, the index would still be
  // reserved after the 300 removes below.
  EXPECT_EQ(hal::create(users[0]), 0u);

  // The log covers only the removes, so the single request_del found below stands for all 300
  // users.
  calls::record();
  for (const auto& user : users) {
    ASSERT_EQ(user.ctx().rx_adj, index);
    // Read before each remove, so the entry is seen to survive the first 299 and to be there for
    // the last user.
    ASSERT_THAT(adjacency(user), Not(IsEmpty()));
    ASSERT_EQ(hal::remove(user), 0u);
  }
  EXPECT_FALSE(card::is_reserved(table::rx_adj, index));
  EXPECT_EQ(calls::logged("vyn_inline_svc_fib_request_del").size(), 1u);
  expect_clean_teardown();
}

TEST_F(RxNextHopTest, AFailedCreateLeavesNothingAndCanBeRetried) {
  expect_creates_roll_back(rx_next_hop(ifh::PWHE));
  expect_creates_roll_back(rx_next_hop(ifh::BUNDLE));
  expect_creates_roll_back(rx_next_hop(ifh::PORT_1));

  const auto first_user = hal::add(rx_next_hop(ifh::PORT_1));
  // The interface already has a user here. Undoing a failed create for a second protocol must give
  // up only that user's share and leave the entry of first_user written.
  expect_creates_roll_back(rx_next_hop(ifh::PORT_1, FIB_HAL_PCODE_MPLS));
  EXPECT_THAT(adjacency(first_user), Not(IsEmpty()));
  expect_clean_teardown();
}

TEST_F(RxNextHopTest, RefusalsBecomeARetryUnlessTheDataIsInvalid) {
  const auto rx = hal::declare(rx_next_hop(ifh::PORT_1));
  // The same object goes through all four refusals. An ordinary failure becomes EAGAIN so that the
  // create is tried again, while INVALID_DATA is passed on unchanged.
  for (const char* call : {"vyn_prm_srh_rx_adj_reserve", "vyn_prm_srh_rx_adj_add"}) {
    calls::fail_next(call);
    EXPECT_EQ(hal::create(rx), u32{EAGAIN});
    calls::fail_next(call, INVALID_DATA);
    EXPECT_EQ(hal::create(rx), INVALID_DATA);
  }
  // An entry that already exists counts as success, so the create that was refused four times now
  // completes.
  calls::fail_next("vyn_prm_srh_rx_adj_add", EEXIST);
  EXPECT_EQ(hal::create(rx), 0u);

  EXPECT_EQ(hal::create(hal::declare(rx_next_hop(ifh::PORT_1, 99))), 0x4B508A00u);
  auto unknown = rx_next_hop(ifh::PORT_2);
  unknown.attrs.pd_adj = nullptr;
  EXPECT_EQ(hal::create(hal::declare(unknown)), u32{EAGAIN});
  expect_clean_teardown();
}

TEST_F(RxNextHopTest, AFailedRepeatedCreateUndoesNothing) {
  const auto rx = hal::add(rx_next_hop(ifh::PORT_1));
  // The first create already wrote the entry, so a failure in the repeat must be reported without
  // rolling that entry back.
  calls::fail_next("vyn_inline_svc_fib_request_add");
  EXPECT_EQ(hal::create(rx), INJECTED_FAILURE);
  EXPECT_THAT(adjacency(rx), Not(IsEmpty()));
  expect_clean_teardown();
}

TEST_F(RxNextHopTest, ARepeatedDeleteLeavesTheInterfacesNewNodeAlone) {
  const auto leaving = hal::add(rx_next_hop(ifh::PORT_1));
  const u32 old_index = leaving.ctx().rx_adj;
  // The remove fails at the hardware delete and leaving has to be removed again, by which time the
  // interface has a new user.
  calls::fail_next("vyn_prm_srh_rx_adj_del");
  ASSERT_EQ(hal::remove(leaving), u32{EAGAIN});

  const auto newcomer = hal::add(rx_next_hop(ifh::PORT_1));
  EXPECT_EQ(hal::remove(leaving), 0u);
  // The old index is free while the newcomer's entry is still written, so the two were at
  // different indices and the second remove touched only its own.
  EXPECT_FALSE(card::is_reserved(table::rx_adj, old_index));
  EXPECT_THAT(adjacency(newcomer), Not(IsEmpty()));
  expect_clean_teardown();
}

TEST_F(RxNextHopTest, ANodeThatCannotBeRemovedKeepsItsEntryForTheNextUser) {
  const auto leaving = hal::add(rx_next_hop(ifh::PORT_1));
  const u32 index = leaving.ctx().rx_adj;
  // The remove still answers 0, but the node stays in the tree. Its entry must stay too, because
  // the next user finds the node and takes over its index.
  calls::fail_next("avl_tree_delete");
  EXPECT_EQ(hal::remove(leaving), 0u);
  EXPECT_THAT(card::entry(table::rx_adj, index), Not(IsEmpty()));

  EXPECT_EQ(hal::add(rx_next_hop(ifh::PORT_1)).ctx().rx_adj, index);
  expect_clean_teardown();
}

TEST_F(RxNextHopTest, IncompleteAndAncestorNextHopsHoldAnIndexButWriteNothing) {
  auto plan = rx_next_hop(ifh::PORT_1);
  plan.attrs.incomplete = 1;
  const auto rx = hal::add(plan);
  EXPECT_TRUE(card::is_reserved(table::rx_adj, rx.ctx().rx_adj));

  // Moving from incomplete to ancestor still writes no entry. Only when both flags are off does
  // the modify fill the index reserved at the start.
  rx.attrs().incomplete = 0;
  rx.attrs().is_ancestor = 1;
  EXPECT_EQ(hal::modify(rx), 0u);
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{19, 0x20, 5, 1}));
  EXPECT_THAT(adjacency(rx), IsEmpty());

  rx.attrs().is_ancestor = 0;
  EXPECT_EQ(hal::modify(rx), 0u);
  EXPECT_THAT(adjacency(rx), Not(IsEmpty()));
}

TEST_F(RxNextHopTest, IpsecAsksForPostProcessingUntilItIsOff) {
  const auto rx = hal::add(rx_next_hop(ifh::PORT_1));
  // The order matters: the modify that turns ipsec off still asks for clean-up, and only the next
  // one, with ipsec off before and after, does not.
  for (const auto& [ipsec, asks] : {std::pair{true, true}, {false, true}, {false, false}}) {
    rx.attrs().is_ipsec = ipsec;
    ASSERT_EQ(hal::modify(rx), 0u);
    EXPECT_EQ(hal::last_update().cleaned_up, asks);
    EXPECT_THAT(adjacency(rx), ImageHas({{2, u8(ipsec ? 0x04 : 0)}}));
  }
}

}  // namespace
