// The forms of a route's result.

#include "builders/srv6.h"
#include "hal_lisp.h"
#include "leaf_test.h"
#include "standin_fabric.h"
#include "standin_interfaces.h"
#include "standin_kord_hw.h"

namespace {

using ResultTest = LeafTest;

TEST_F(ResultTest, CarriesTheAttributesOfTheRouteAndOfItsLdi) {
  // The plan holds just a pointer to the record, so the record has to live until the add has read
  // it.
  static const hal_leaf_route_record record = {0, 0xA1A2A3A4};
  // The LDI is not modified after this: the leaf's own add picks the word up from the LDI's
  // attributes and puts it at byte 40.
  ldi.attrs().ldi_attr_word = 0xB1B2B3B4;
  auto plan = ipv4_leaf("10.0.0.0/8", ldi);
  plan.attrs.route_record = &record;
  const u8 attributes[] = {0x1A, 0x77, 0xF5, 0x33, 0x40, 0x44, 0xFE, 0x80, 1, 2, 3, 4};
  std::memcpy(&plan.attrs.route_attr, attributes, sizeof attributes);

  // Values are little-endian. The last four attribute bytes 1, 2, 3, 4 read as 0x04030201 at byte
  // 12, and the second byte, 0x77, stands at byte 6. The word at byte 48 is laid out as 44 B5 06
  // 08: its first byte is the sixth attribute byte, and its last, at byte 51, is the prefix length
  // of the /8.
  EXPECT_THAT(result_of(hal::add(plan)), ImageIs({{0, u8{0x44}},
                                                  {4, u16{2}},
                                                  {6, u16{0x77}},
                                                  {8, block()},
                                                  {12, u32{0x04030201}},
                                                  {19, u8{0x0E}},
                                                  {40, u32{0xB1B2B3B4}},
                                                  {44, u32{0xA1A2A3A4}},
                                                  {48, u32{0x0806B544}},
                                                  {60, ECMP_NR_LDI}}));
}

TEST_F(ResultTest, FlagsDecideBetweenPuntDiscardAndTheLink) {
  const struct {
    const char* prefix;
    u32 flags;
    u8 byte_0;
  } cases[] = {
      {"10.0.0.1/32", 0x5000, 0x01}, {"224.0.0.5/32", 0x1010, 0x03}, {"224.0.1.5/32", 0, 0x04},
      {"224.0.0.0/24", 0, 0x04},     {"10.0.0.2/32", 0x41020, 0x02}, {"10.0.0.3/32", 0x40010, 0x00},
      {"10.0.0.4/32", 0x10, 0x06},   {"10.0.0.5/32", 0x20000, 0x0C},
  };
  for (const auto& [prefix, flags, byte_0] : cases) {
    auto plan = ipv4_leaf(prefix, ldi);
    plan.attrs.flags = flags;
    // Bit 2 of byte 0 tells whether the result links to the LDI. With 0x06 or 0x0C the block's
    // index is expected at byte 8, with 0x03 or 0x01 a zero.
    EXPECT_THAT(result_of(hal::add(plan)), ImageHas({{0, byte_0}, {8, byte_0 & 4 ? block() : 0}}))
        << prefix;
  }
}

TEST_F(ResultTest, OtherNonRecursiveLinks) {
  // This LDI keeps a block of its own for the result to name: the index comes from
  // pbts_ldi_tbl_idx and not from ldi_tbl_idx, with 8 entries for the two paths.
  const auto pbts = hal::add(with_pbts(ldi_over({a, b}), {{0, 0, 1}, {3, 1, 1}}));
  EXPECT_THAT(result_of(hal::add(ipv4_leaf("1.0.0.0/8", pbts))),
              ImageIs({{0, u32{0x040004}},
                       {4, u16{8}},
                       {8, pbts.ctx().pbts_ldi_tbl_idx},
                       {51, u8{8}},
                       {60, ECMP_NR_LDI}}));

  const auto collapsed = hal::add(collapsed_ldi({{a, b}, {a}}));
  EXPECT_THAT(result_of(hal::add(ipv4_leaf("2.0.0.0/8", collapsed))),
              ImageIs({{0, u8{0x04}},
                       {4, u16{collapsed.ctx().num_entries}},
                       {8, collapsed.ctx().nrldi_table_idx},
                       {51, u8{8}},
                       {60, ECMP_NR_LDI}}));

  // Nothing but the prefix length at byte 51 is expected: no link type, no index and no ECMP
  // function.
  const auto shared = hal::add(shared_ldi({a}));
  EXPECT_THAT(result_of(hal::add(ipv4_leaf("3.0.0.0/8", shared))), ImageIs({{51, u8{8}}}))
      << "a drop";

  // Unlike the drop above, an LDI that does not forward still leaves its block's index in the
  // result; just byte 0 loses the link.
  ldi.attrs().lw_flags.forwarding = 0;
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(result_of(hal::add(ipv4_leaf("4.0.0.0/8", ldi))),
              ImageHas({{0, u8{0}}, {8, block()}}));
}

TEST_F(ResultTest, AnLdiThatEndsInATableNamesIt) {
  blueprint<hal_table> red(FIB_HAL_OBJECT_PI_TABLE);
  red.attrs.tbl_id = table_id::IPV4_RED;
  ldi.attrs().lw_type_flags.table_lookup = 1;

  const auto leaf = hal::add(ipv4_leaf("10.0.0.0/8", ldi));
  // A leaf without a table object is still installed, with the table's fields left at zero.
  // Attaching the table and modifying the leaf then fills them, with 0x0412 for the red IPv4
  // table.
  EXPECT_THAT(result_of(leaf), ImageHas({{2, u8{0}}, {16, u16{0}}}));

  hal::attach(leaf, FIB_HAL_OBJECT_TABLE, hal::add(red));
  ASSERT_EQ(hal::modify(leaf), 0u);
  EXPECT_THAT(result_of(leaf), ImageHas({{2, u8{0x03}}, {8, block()}, {16, u16{0x0412}}}));
}

TEST_F(ResultTest, OnlyAVirtualSubscribersRouteGetsItsHash) {
  // The failing call serves as a probe. A leaf that makes it ends up unprogrammed, so the success
  // with the second interface shows that the call was not made for it.
  calls::fail_always("kord_hw_subscriber_leaf_hash_set");
  auto plan = ipv4_leaf("10.0.0.1/32", ldi);
  plan.attrs.subscriber = 1;
  plan.attrs.subscriber_ifh = ifh::BUNDLE_SUBSCRIBER;
  EXPECT_FALSE(hal::add(plan).ctx().flag.hw_pgm_done);
  plan.attrs.subscriber_ifh = ifh::SUBSCRIBER;
  EXPECT_TRUE(hal::add(plan).ctx().flag.hw_pgm_done);
}

TEST_F(ResultTest, ARecursiveRouteCarriesItsLabelsAndSids) {
  const auto rldi = hal::add(recursive_ldi({ldi}));
  rldi.hal_ctx().ldi_attr_word = 0x5151;
  const auto two = hal::add(label_stack({101, 102}));
  const auto leaf = hal::add(ipv4_leaf("10.0.0.0/8", rldi).with(FIB_HAL_OBJECT_LSPA, two));
  // Each label takes five bytes from byte 8 on, a word and one more byte, so 101 stands at 8 and
  // 102 at 13. The index of the recursive LDI is at byte 28, not at 8 as for other links.
  EXPECT_THAT(result_of(leaf), ImageIs({{0, u8{0x34}},
                                        {4, u16{1}},
                                        {8, u32{101}},
                                        {12, u8{1}},
                                        {13, u32{102}},
                                        {17, u8{1}},
                                        {28, rldi.ctx().rldi_table_idx},
                                        {40, u32{0x5151}},
                                        {51, u8{8}},
                                        {60, ECMP_R_LDI}}));

  auto deeper = recursive_ldi({ldi, other_ldi});
  deeper.attrs.level = 3;
  const auto second = hal::add(deeper);
  ASSERT_EQ(hal::modify(second), 0u);  // Only a modify notes the level in the context.
  const auto six = hal::add(label_stack(labels_from(201, 6)));
  const auto sids = hal::add(sid_array(sids_from(1, 2)));
  ASSERT_EQ(hal::modify(leaf, ipv4_leaf("10.0.0.0/8", second)
                                  .with(FIB_HAL_OBJECT_LSPA, six)
                                  .with(FIB_HAL_OBJECT_SR6A, sids)),
            0u);
  // The fourth of the labels 201 to 206 stands at 8 + 3 * 5 = 23, and its extra byte at 27 is the
  // last one before the LDI's index. Six labels do not fit there. Level 3 also replaces the ECMP
  // function of the first result.
  EXPECT_THAT(result_of(leaf), ImageHas({{0, u8{0x14}},
                                         {4, u16{2}},
                                         {23, u32{204}},
                                         {27, u8{1}},
                                         {28, second.ctx().rldi_table_idx},
                                         {36, sids.ctx().sr6a_key.srv6_array_key},
                                         {60, ECMP_SECOND_LEVEL}}));
  // The word at byte 32 is the index of a separate label stack, which holds all six labels and not
  // just the two that found no room.
  EXPECT_EQ(card::label_stack(field_of<u32>(result_of(leaf), 32)), labels_from(201, 6));
  expect_clean_teardown();
}

// Although the LDI is of the recursive kind, its index goes to byte 8 with the non-recursive ECMP
// function, and not to byte 28.
TEST_F(ResultTest, ARouteOverEncapsulationsPointsAtAnNrLdiBlock) {
  const auto rldi =
      hal::add(encapsulation_ldi({add_special_next_hop(FIB_HAL_NH_SPL_DEFAULT_DROP)}));
  EXPECT_THAT(result_of(hal::add(ipv4_leaf("10.0.0.0/8", rldi))),
              ImageIs({{0, u8{0x04}},
                       {4, u16{1}},
                       {8, rldi.ctx().rldi_table_idx},
                       {51, u8{8}},
                       {60, ECMP_NR_LDI}}));
}

TEST_F(ResultTest, ASinglePathIsSwitchedStraightToItsNextHop) {
  // This has to come first: it starts the card anew and replaces the next hops and LDIs that the
  // plan below refers to.
  use_card(leaf_mode());
  auto plan = ipv4_leaf("10.0.0.0/8", hal::add(ldi_over({b})));
  plan.attrs.nhid = b.tx.attrs().nhid;
  plan.attrs.route_attr.leaf_extra = 0x99;
  plan.attrs.route_attr.leaf_extra_mode = 0x20;
  const auto leaf = hal::add(plan);
  EXPECT_THAT(hal::last_update().walks, IsEmpty()) << "on this card no leaf asks for a walk";
  EXPECT_THAT(result_of(leaf), ImageIs({{0, u16{0xC804}},
                                        {4, u16{1}},
                                        {8, b.tx.ctx().tx_adj},
                                        {12, card::interface(ifh::PORT_2).sfp},
                                        {16, card::vqi_range_of(2)},
                                        {20, ifh::PORT_2},
                                        {24, plan.attrs.nhid},
                                        {28, u32{0x99}},
                                        {32, u8{0x04}},
                                        {33, u8{0x02}},
                                        {51, u8{8}},
                                        {60, ECMP_NR_LDI}}));

  // The result is built from the port's state at each update, so a port that is not ready makes
  // even an unchanged modify fail, with a status that asks for a retry.
  card::interface(ifh::PORT_2).ready = false;
  EXPECT_EQ(hal::modify(leaf), u32{EAGAIN});

  const auto remote = hal::add(ldi_over({add_next_hop(ifh::REMOTE_SLOT_PORT)}));
  // A port on another slot has no adjacency to name here: byte 8 is zero, and bytes 0 and 32
  // differ from those of the local port.
  EXPECT_THAT(
      result_of(hal::add(ipv4_leaf("11.0.0.0/8", remote))),
      ImageHas({{0, u16{0x8804}}, {8, u32{0}}, {20, ifh::REMOTE_SLOT_PORT}, {32, u8{0x01}}}));
}

// ---- SRv6

TEST_F(ResultTest, Srv6PathsGiveOneFunctionTypeOrNoRoute) {
  // Zero can mark a refusal because no accepted case below has function type 0.
  constexpr u16 REFUSED = 0;
  const auto unipath = hal::add(recursive_ldi({ldi}));
  const auto multipath = hal::add(recursive_ldi({ldi, other_ldi}));
  const struct {
    bool is_end;
    std::vector<u32> functions;
    bool deaggregates;
    object_ref over;
    // The type is that of the whole route. Paths that agree pass on their own, as {28, 28} gives
    // 28, while the mix {3, 5} gives 29 for a route that is no local SID and is refused for one
    // that is. Deaggregation is accepted over the recursive LDI of one path, and refused over that
    // of two and over the plain LDI.
    u16 type;
  } cases[] = {
      {false, {7}, false, ldi, 35},
      {false, {3, 5}, false, ldi, 29},
      {false, {8}, false, ldi, REFUSED},
      {false, {1}, true, ldi, REFUSED},
      {false, std::vector<u32>(128, 2), false, ldi, 30},
      {false, std::vector<u32>(129, 2), false, ldi, REFUSED},
      {true, {28, 28}, false, ldi, 28},
      {true, {3, 5}, false, ldi, REFUSED},
      {true, {29}, false, ldi, REFUSED},
      {true, {0}, false, ldi, REFUSED},
      {true, {}, false, ldi, REFUSED},
      {true, {16}, false, ldi, 16},
      {true, {17}, true, unipath, 37},
      {true, {16}, true, multipath, REFUSED},
      {true, {16}, true, ldi, REFUSED},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(&one - cases);
    auto plan = local_sid_leaf("fc00::/64", 0x41, one.over);
    hal_leaf_srv6& srv6 = plan.attrs.srv6;
    srv6.is_local_sid = one.is_end;
    srv6.ldi_is_deagg = srv6.ldi_parent_is_table = one.deaggregates;
    srv6.num_paths = one.functions.size();
    // The route with 129 paths states its true number but fills just 128 elements, so that the
    // test does not write past them. The number alone has to be enough for the refusal.
    for (u32 i = 0; i < one.functions.size() && i < 128; ++i) {
      srv6.path_function[i] = {one.is_end, {}, {one.functions[i]}};
    }

    const auto leaf = hal::add(plan);
    if (one.type == REFUSED) {
      // A refused route has no entry, and yet its removal below succeeds.
      EXPECT_EQ(card::entry_count(table::ipv6_leaf), 0u);
    } else {
      const u8 srv6_flags = one.is_end ? 0x98 : 0x10;
      // 0xFFFF at byte 54 stands for a route without a local SID table; the next test names one.
      EXPECT_THAT(result_of(leaf), ImageHas({{2, srv6_flags}, {52, one.type}, {54, u16{0xFFFF}}}));
    }
    EXPECT_EQ(hal::remove(leaf), 0u);
  }
  expect_clean_teardown();
}

TEST_F(ResultTest, ALocalSidHasCountersAndAnEntryForAsLongAsItIsOne) {
  const holdings before = current_holdings();
  auto plan = local_sid_leaf("fc00::/64", 0x41, ldi, 5);
  plan.attrs.srv6.local_sid_table_id = table_id::IPV6_BLUE;
  plan.attrs.srv6.path_attr = 1;
  const auto leaf = hal::add(plan);
  const u32 index = leaf.ctx().rdt_hw_idx;
  ASSERT_NE(leaf.ctx().srv6_stats_ptr, 0u);
  EXPECT_THAT(
      result_of(leaf),
      ImageHas({{2, u8{0xF8}}, {52, u16{5}}, {54, u16{0x0623}}, {56, leaf.ctx().srv6_stats_ptr}}));
  // The local SID has an entry of its own, found by its key 0x41, that leads back to the leaf's
  // index.
  EXPECT_THAT(card::entry(table::srv6_local_sid, 0x41), ImageIs({{0, index}}));

  EXPECT_EQ(hal::modify(leaf), 0u) << "the add of an entry that exists is repeated as a modify";

  ASSERT_EQ(hal::modify(leaf, local_sid_leaf("fc00::/64", 0x42, ldi)), 0u);
  // A new key means a new entry: the one under 0x41 must go, or it would go on leading to this
  // leaf's index.
  EXPECT_THAT(card::entry(table::srv6_local_sid, 0x41), IsEmpty());
  EXPECT_THAT(card::entry(table::srv6_local_sid, 0x42), ImageIs({{0, index}}));

  ASSERT_EQ(hal::modify(leaf, ipv6_leaf("fc00::/64", ldi)), 0u);
  // The eight bytes from 52 on cover the function type, the table and the pointer to the counters,
  // so all three are cleared together.
  EXPECT_THAT(result_of(leaf), ImageHas({{2, u8{0}}, {52, u64{0}}}));
  EXPECT_EQ(card::entry_count(table::srv6_local_sid), 0u);
  ASSERT_EQ(hal::remove(leaf), 0u);
  EXPECT_EQ(current_holdings(), before);
}

TEST_F(ResultTest, NoFailureLeavesAnythingOfALocalSidBehind) {
  const holdings before = current_holdings();
  const auto plan = local_sid_leaf("fc00::/64", 0x41, ldi);
  leaf_object leaf;
  const auto expect_nothing_left = [&] {
    EXPECT_EQ(card::entry_count(table::srv6_local_sid), 0u);
    EXPECT_EQ(current_holdings(), before);
  };

  // Each run declares a fresh leaf into the outer variable, so that the callback removes the one
  // whose creation was just tried. That removal has to clear up whatever a half-done creation
  // left.
  for_each_failure([&] { return hal::create(leaf = hal::declare(plan)); },
                   [&](u32, const std::string&) {
                     EXPECT_EQ(hal::remove(leaf), 0u);
                     expect_nothing_left();
                   });

  leaf = hal::add(plan);
  for_each_failure([&] { return hal::remove(leaf); },
                   [&](u32 rc, const std::string& failed) {
                     // A delete with a failing call must report it; otherwise the caller would not
                     // know to repeat it.
                     ASSERT_EQ(rc != 0, !failed.empty());
                     if (rc) {
                       EXPECT_EQ(hal::remove(leaf), 0u);
                     }
                     expect_nothing_left();
                     // The leaf is gone by now in either case, so the next run needs a new one to
                     // delete.
                     leaf = hal::add(plan);
                   });
}

// Once the route is gone, only the leaf's context knows of its local SID's entry: a repeated
// delete that cannot rebuild the result must not report the leaf gone while that entry stays.
TEST_F(ResultTest, ALocalSidEntryThatOutlivesItsRouteWaitsForADeleteThatCanBuildTheResult) {
  const holdings before = current_holdings();
  const struct {
    const char* unbuildable;
    tampering tamper;
    const char* failing;  ///< A call of the build that fails, if any.
    u32 status;
  } cases[] = {
      {"without its LDI", without(FIB_HAL_OBJECT_PI_LW_LDI), nullptr, EINVAL},
      {"with a table that cannot be decoded", {}, "rsi_c_tbl_id_decode2", INJECTED_FAILURE},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.unbuildable);
    const auto leaf = hal::add(local_sid_leaf("fc00::/64", 0x41, ldi));
    const u32 index = leaf.ctx().rdt_hw_idx;
    ASSERT_NE(index, 0u);

    // The route goes first and its local SID entry second. Failing the second call leaves just
    // that entry, still leading to the leaf's index.
    calls::fail_next("vyn_prm_srh_srv6_local_sid_del");
    EXPECT_EQ(hal::remove(leaf), INJECTED_FAILURE);
    EXPECT_THAT(card::routes(table::ipv6_leaf), IsEmpty());
    EXPECT_THAT(card::entry(table::srv6_local_sid, 0x41), ImageIs({{0, index}}));

    // Two rounds show that a refused delete leaves the leaf's context as it was, so that it can be
    // refused again and still succeed later.
    for (int repeat = 0; repeat < 2; ++repeat) {
      calls::record();
      if (one.failing) calls::fail_next(one.failing);
      EXPECT_EQ(hal::remove(leaf, one.tamper), one.status);
      EXPECT_THAT(calls::logged_names("vyn_prm"), IsEmpty());
      EXPECT_THAT(card::entry(table::srv6_local_sid, 0x41), ImageIs({{0, index}}));
    }

    calls::record();
    EXPECT_EQ(hal::remove(leaf), 0u);
    // The final delete removes what is left and does not delete the route a second time.
    EXPECT_THAT(calls::logged_names("vyn_prm"), ElementsAre("vyn_prm_srh_srv6_local_sid_del"));
    EXPECT_EQ(current_holdings(), before);
  }
}

}  // namespace
