/*
 * Calls the engine's strict URPF functions directly and checks the entries they leave in the
 * `rpf_strict` table. Lists come either from a set of next-hop paths or from a single interface's
 * uidb. The fixture builds the path set, and a create returns the list's index, with 0 for none,
 * which the later modify and delete calls take. The engine also remembers a default list for each
 * protocol, so the outcome of a delete can depend on which lists were made before it.
 */
#include "builders/nexthop.h"
#include "card_test.h"
#include "fib_hal_kord_urpf.h"
#include "standin_interfaces.h"

namespace {

constexpr u32 IPV4 = FIB_HAL_PROTO_IPV4;
constexpr u32 IPV6 = FIB_HAL_PROTO_IPV6;

// Wraps the engine calls so that the tests handle plain list indices, and reads the entries back
// from the card.
class UrpfTest : public CardTest {
 protected:
  /// A handle of 0 is a path without a transmit next hop.
  static urpf_info strict_over(const std::vector<u32>& interfaces) {
    urpf_info info{};
    for (const u32 ifh : interfaces) {
      const void* ctx = ifh ? add_next_hop(ifh).tx.raw_ctx() : nullptr;
      // The engine expects the URPF block that lies directly before the transmit context, hence
      // the step back by one whole block. A path without a next hop stores null but still takes
      // its slot, so later paths keep their positions.
      info.nh_tx[info.num_urpf_paths++] =
          ctx ? static_cast<const urpf_nh_block*>(ctx) - 1 : nullptr;
    }
    return info;
  }

  static urpf_info loose_of_kind(u32 kind) {
    urpf_info info = strict_over({ifh::PORT_0});
    info.loose_mode = 1;
    info.urpf_kind = kind;
    return info;
  }

  // `info` is a copy, so the index that the engine writes into it never reaches the caller's
  // structure. A caller who wants to modify the list must store the result itself.
  static u32 create(urpf_info info, u32 proto = IPV4) {
    ENGINE(fib_hal_kord_strict_urpf_create)(&info, proto);
    return info.urpf_intf_list_hw_ptr;
  }

  // The engine gets the address of a local copy, so the caller's index keeps its value after the
  // delete.
  static void remove(u32 list, u32 proto = IPV4) {
    ENGINE(fib_hal_kord_strict_urpf_delete)(&list, proto);
  }

  static image entry(u32 list) { return card::entry(table::rpf_strict, list); }
  static u32 uidb(u32 ifh) { return card::interface(ifh).egress_uidb; }
};

TEST_F(UrpfTest, AStrictListNamesEachPathsInterfaceInItsSlot) {
  urpf_info info = strict_over({ifh::PORT_0, 0, ifh::PORT_2});
  const u32 list = info.urpf_intf_list_hw_ptr = create(info);
  // Slot n starts at byte 1 + 4 * n. Path 0 is at byte 1 and path 2 at byte 9, and the missing
  // path 1 leaves its slot at byte 5 empty.
  EXPECT_THAT(entry(list), ImageIs({{1, uidb(ifh::PORT_0)}, {9, uidb(ifh::PORT_2)}}));

  // With one path left, the interface in slot 2 must vanish from the entry, not just stop being
  // counted.
  info.num_urpf_paths = 1;
  ENGINE(fib_hal_kord_strict_urpf_modify)(&info, IPV4);
  EXPECT_THAT(entry(list), ImageIs({{1, uidb(ifh::PORT_0)}}));

  calls::record();
  // Index 0 means no list, and both calls must then leave the table alone.
  info.urpf_intf_list_hw_ptr = 0;
  ENGINE(fib_hal_kord_strict_urpf_modify)(&info, IPV4);
  remove(0);
  EXPECT_THAT(calls::logged("rpf_strict"), IsEmpty());

  remove(list);
  expect_clean_teardown();
}

TEST_F(UrpfTest, OnlyTheFirstTwelvePathsAreListed) {
  std::vector<u32> interfaces(11, 0);
  interfaces.insert(interfaces.end(), {ifh::PORT_1, ifh::PORT_2});
  urpf_info info = strict_over(interfaces);
  // The count claims far more paths than were filled in. The entry stops at twelve: 1 + 12 * 4 is
  // 49 bytes. PORT_1 in slot 11 is at byte 45, and PORT_2 would have been in slot 12.
  info.num_urpf_paths = 1000;

  const image written = entry(create(info));
  EXPECT_EQ(written.size(), 49u);
  EXPECT_THAT(written, ImageIs({{45, uidb(ifh::PORT_1)}}));
}

TEST_F(UrpfTest, AProtocolsNewestDefaultListIsNeverDeleted) {
  const u32 older = create(loose_of_kind(2));
  const u32 newest = create(loose_of_kind(3));
  const u32 of_ipv6 = create(loose_of_kind(2), IPV6);
  const u32 other_kind = create(loose_of_kind(1));
  // The default lists have to be remembered across a restart, or the deletes below would take them
  // away.
  restart();

  // Kinds 2 and 3 make default lists, and kind 1 does not. The older one can go once a newer one
  // has replaced it, and IPv6 has its own, which leaves two lists.
  for (const u32 list : {older, newest, other_kind}) remove(list);
  remove(of_ipv6, IPV6);
  EXPECT_THAT(entry(newest), ImageIs({{0, u8{1}}}));
  EXPECT_THAT(entry(of_ipv6), ImageIs({{0, u8{1}}}));
  EXPECT_EQ(card::reserved_count(table::rpf_strict), 2u);
}

TEST_F(UrpfTest, AFailedCreateLeavesNoListAndTheOldDefault) {
  urpf_info info = loose_of_kind(2);
  u32 default_list = create(info);

  for_each_failure([&] { return create(info); },
                   [&](u32 list, const std::string& failed) {
                     // Only a failure of these three calls leaves the create without a list. After
                     // any other one, and in the run without a failure, the new list exists and
                     // becomes the default.
                     const bool refused = failed.ends_with("oor_lock") ||
                                          failed.ends_with("reserve") || failed.ends_with("add");
                     EXPECT_EQ(list == 0, refused);

                     // This takes the old default away only if it has been replaced.
                     remove(default_list);
                     if (list) default_list = list;
                     EXPECT_THAT(entry(default_list), ImageIs({{0, u8{1}}}));
                     EXPECT_EQ(card::reserved_count(table::rpf_strict), 1u);
                   });
}

TEST_F(UrpfTest, AnInterfacesListIsWrittenAsIpv4ButDeletedByItsProtocol) {
  // A second list stays reserved throughout, so that the count reported after the delete is 1 and
  // not 0.
  const u32 other = create({});
  u32 list = 0;
  calls::record();
  ENGINE(fib_hal_kord_idb_strict_urpf_create)(0x1234, IPV6, &list);
  ENGINE(fib_hal_kord_idb_strict_urpf_modify)(0xABCD, IPV6, &list);
  EXPECT_THAT(entry(list), ImageIs({{1, u32{0xABCD}}}));
  ENGINE(fib_hal_kord_idb_strict_urpf_delete)(&list, IPV6);

  // The calls are the reservation, the two writes, the delete and the release. The first three
  // carry the IPv4 handle although the interface is IPv6, and only the last two follow its
  // protocol.
  const auto sent = calls::logged("rpf_strict");
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_THAT(sent[0].args, ElementsAre(IPV4_PRM_HANDLE, 1));
  EXPECT_THAT(sent[1].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0x02, list));
  EXPECT_THAT(sent[2].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0x02, list));
  EXPECT_THAT(sent[3].args, ElementsAre(IPV6_PRM_HANDLE, 10, 0x02, list));
  EXPECT_THAT(sent[4].args, ElementsAre(IPV6_PRM_HANDLE, list));

  const auto verified = calls::logged("oor_verify");
  ASSERT_EQ(verified.size(), 2u);
  EXPECT_THAT(verified[1].args, ElementsAre(0, 12, 10, 1)) << "the card reports one list left";
  remove(other);
  expect_clean_teardown();
}

TEST_F(UrpfTest, AListIsReleasedEvenIfItsWriteOrDeleteFails) {
  u32 list = 0;
  // The index has already been reserved when the write fails. It must be given back, which the
  // final count of 0 confirms along with the refused delete.
  calls::fail_next("vyn_prm_srh_rpf_strict_add");
  ENGINE(fib_hal_kord_idb_strict_urpf_create)(1, IPV4, &list);
  EXPECT_EQ(list, 0u);

  ENGINE(fib_hal_kord_idb_strict_urpf_create)(1, IPV4, &list);
  calls::fail_next("vyn_prm_srh_rpf_strict_del");
  remove(list);
  EXPECT_EQ(card::reserved_count(table::rpf_strict), 0u);
}

}  // namespace
