// The life of IPv4, IPv6 and link-local routes.

#include "card_audit.h"
#include "fib_hal_kord_rsrc.h"
#include "leaf_test.h"
#include "oor.h"

namespace {

// One row of the parameterized tests: how to plan a route of this kind, and what the table should
// then hold for it. The same checks can thus run for each table, with the names of the driver's
// calls built from the table's name.
struct route_kind {
  const char* name;
  table which;
  blueprint<hal_leaf> (*plan)(object_ref ldi);
  card::route key;  ///< As the table has it.
  u8 prefix_length;
  u64 handle;

  std::string call(const char* operation) const {
    return std::string("vyn_prm_srh_") + name_of(which) + "_" + operation;
  }
};

// Found by GoogleTest when it prints a parameter. PrintToStringParamName builds the test names
// from it too, so the names in KINDS must keep to letters, digits and underscores.
void PrintTo(const route_kind& kind, std::ostream* out) { *out << kind.name; }

// The link-local key is the address followed by the interface, 0x04000180, in little-endian bytes
// 80 01 00 04. That makes 20 bytes, hence the prefix length of 160 in its result, although the
// table's own length field is 0. The order matters to a later test, which takes the first two
// rows.
const route_kind KINDS[] = {
    {"Ipv4",
     table::ipv4_leaf,
     [](object_ref ldi) { return ipv4_leaf("10.1.0.0/16", ldi, table_id::IPV4_RED); },
     {0x0412, {10, 1, 0, 0}, 16, 0, {}},
     16,
     IPV4_PRM_HANDLE},
    {"Ipv6",
     table::ipv6_leaf,
     [](object_ref ldi) { return ipv6_leaf("2001:db8::7/128", ldi); },
     {0x0621, {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}, 128, 0, {}},
     128,
     IPV6_PRM_HANDLE},
    {"LinkLocal",
     table::ipv6_ll_leaf,
     [](object_ref ldi) { return link_local_leaf("fe80::1", 0x04000180, ldi); },
     {0, {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x80, 0x01, 0, 0x04}, 0, 0, {}},
     160,
     IPV6_PRM_HANDLE},
};

class RouteTest : public LeafTest, public testing::WithParamInterface<route_kind> {
 protected:
  void expect_route(u32 index, u32 block, u16 buckets) const {
    const auto routes = card::routes(kind.which);
    // Exactly one route may exist, so a stale entry left under another key fails here as well.
    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].vrf, kind.key.vrf);
    EXPECT_EQ(routes[0].prefix, kind.key.prefix);
    EXPECT_EQ(routes[0].length, kind.key.length);
    EXPECT_EQ(routes[0].leaf_index, index);
    EXPECT_THAT(routes[0].result, ImageIs({{0, u8{0x04}},
                                           {4, buckets},
                                           {8, block},
                                           {51, kind.prefix_length},
                                           {60, ECMP_NR_LDI}}));
  }

  const route_kind& kind = GetParam();
};

INSTANTIATE_TEST_SUITE_P(, RouteTest, testing::ValuesIn(KINDS), testing::PrintToStringParamName());

TEST_P(RouteTest, KeepsOneIndexAndFollowsItsLdi) {
  const auto leaf = hal::add(kind.plan(ldi));
  const u32 index = leaf.ctx().rdt_hw_idx;
  expect_route(index, block(), 2);
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{30, 0x8000040, 6, 1}));

  const u32 old_block = block();
  // Five buckets need another block, so the LDI's modify has to rewrite the leaf too. The leaf
  // keeps its index and follows to the new block without an update of its own.
  ASSERT_EQ(hal::modify(ldi, ldi_over({a, b, a, b, a})), 0u);
  ASSERT_NE(block(), old_block);
  expect_route(index, block(), 5);

  restart();
  calls::record();
  ASSERT_EQ(hal::modify(leaf, kind.plan(other_ldi)), 0u);
  expect_route(index, other_block(), 3);
  // After the restart the leaf must still be known as installed: the update is a single modify,
  // with no new index and no accounting.
  EXPECT_THAT(calls::logged_names("vyn_prm_srh"), ElementsAre(kind.call("mod")));
  EXPECT_THAT(calls::logged("oor"), IsEmpty());

  calls::record();
  ASSERT_EQ(hal::remove(leaf), 0u);
  // The delete of the entry gives up the index as well, so no release call is expected here.
  EXPECT_THAT(calls::logged_names("vyn_prm_srh"), ElementsAre(kind.call("del")));
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
  EXPECT_THAT(card::routes(kind.which), IsEmpty());
  expect_clean_teardown();
}

TEST_P(RouteTest, NoFailureLosesAnIndexOrHidesAnEntry) {
  const holdings before = current_holdings();
  leaf_object leaf;
  const auto create = [&] { return hal::create(leaf = hal::declare(kind.plan(ldi))); };
  for_each_failure(create, [&](u32 rc, const std::string& failed) {
    // These failures come before the route is in the table, so the creation has to undo itself
    // completely and ask for a retry. Other failures may leave more behind, as long as the context
    // tells truly whether an entry exists.
    if (failed == kind.call("add") || failed.ends_with("lock") || failed.ends_with("reserve")) {
      EXPECT_EQ(rc, u32{EAGAIN});
      EXPECT_EQ(leaf.ctx().rdt_hw_idx, 0u);
      EXPECT_EQ(current_holdings(), before);
    }
    EXPECT_EQ(card::entry_count(kind.which), u32{leaf.ctx().flag.hw_pgm_done});
    EXPECT_EQ(hal::remove(leaf), 0u);
    EXPECT_EQ(current_holdings(), before);
  });

  leaf = hal::add(kind.plan(ldi));
  for_each_failure([&] { return hal::remove(leaf); },
                   [&](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc != 0, !failed.empty());
                     // A failed delete leaves the entry installed, so the next run can delete the
                     // same leaf again without adding it anew.
                     EXPECT_EQ(card::entry_count(kind.which), u32{rc != 0});
                   });
  EXPECT_EQ(current_holdings(), before);
}

TEST_P(RouteTest, AnIndexThatCannotBeGivenBackIsWrittenByTheRetryOrFreedByTheDelete) {
  const holdings before = current_holdings();
  const std::string release = "vyn_prm_srh_ip_leaf_release";
  // Both the write and the giving back of the index fail. The index then stays reserved, and the
  // leaf's context must remember it, or nothing could free it later.
  const auto create_refused_twice = [&](std::string_view refused) {
    leaf_object leaf = hal::declare(kind.plan(ldi));
    calls::fail_next(refused);
    calls::fail_next(release);
    EXPECT_EQ(hal::create(leaf), u32{EAGAIN});
    EXPECT_NE(leaf.ctx().rdt_hw_idx, 0u);
    EXPECT_EQ(card::reserved_count(table::ip_leaf), 1u);
    return leaf;
  };

  // The retry writes at the index that it kept, and reserves no other.
  for (const std::string& refused : {kind.call("add"), std::string("fib_hal_kord_oor_unlock")}) {
    SCOPED_TRACE(refused);
    const leaf_object leaf = create_refused_twice(refused);
    const u32 kept = leaf.ctx().rdt_hw_idx;
    calls::record();
    EXPECT_EQ(hal::create(leaf), 0u);
    // Neither a reserve nor a release may appear: the retry starts from the index it already owns.
    EXPECT_THAT(calls::logged_names("ip_leaf"), IsEmpty());
    EXPECT_THAT(calls::logged("oor"), IsEmpty());
    expect_route(kept, block(), 2);
    EXPECT_EQ(hal::remove(leaf), 0u);
    EXPECT_EQ(current_holdings(), before);
  }

  // The delete gives it back, and keeps it for the next delete when that is refused too.
  const leaf_object leaf = create_refused_twice(kind.call("add"));
  const u32 kept = leaf.ctx().rdt_hw_idx;
  calls::fail_next(release);
  EXPECT_EQ(hal::remove(leaf), u32{EAGAIN});
  // The context must not forget the index before the release has succeeded.
  EXPECT_EQ(leaf.ctx().rdt_hw_idx, kept);
  calls::record();
  EXPECT_EQ(hal::remove(leaf), 0u);
  const auto released = calls::logged(release);
  ASSERT_EQ(released.size(), 1u);
  // The release takes the handle of the route's family, although indexes of both families come
  // from the same table.
  EXPECT_THAT(released[0].args, ElementsAre(kind.handle, kept));
  EXPECT_EQ(current_holdings(), before);
  EXPECT_THAT(card::routes(kind.which), IsEmpty());

  // Giving it back needs no result, so a delete without the LDI does it too. A link-local delete
  // whose result cannot be built is refused, and repeated.
  if (kind.which != table::ipv6_ll_leaf) {
    const leaf_object bare = create_refused_twice(kind.call("add"));
    EXPECT_EQ(hal::remove(bare, without(FIB_HAL_OBJECT_PI_LW_LDI)), 0u);
    EXPECT_EQ(current_holdings(), before);
  }
}

TEST_P(RouteTest, AFullTableLendsFromItsPoolAndThenRefuses) {
  config().table_size[table::ip_leaf] = 0;
  config().pool_size[table::ip_leaf] = 0;
  const auto leaf = hal::declare(kind.plan(ldi));
  // With neither a free entry nor a pool, the creation fails in a way that can be repeated: the
  // same leaf goes in once the pool has an entry to lend.
  EXPECT_EQ(hal::create(leaf), u32{EAGAIN});

  config().pool_size[table::ip_leaf] = 1;
  EXPECT_EQ(hal::create(leaf), 0u);
  EXPECT_EQ(card::pool_use(table::ip_leaf), 1u);
  expect_clean_teardown();
}

TEST_P(RouteTest, AnEntryThatExistsIsTakenOver) {
  // The add answers that the entry is there already, and the leaf still counts as programmed. The
  // same status from a delete is an error, since the entry would stay.
  calls::fail_next(kind.call("add"), EEXIST);
  const auto leaf = hal::add(kind.plan(ldi));
  EXPECT_TRUE(leaf.ctx().flag.hw_pgm_done);

  calls::fail_next(kind.call("del"), EEXIST);
  EXPECT_EQ(hal::remove(leaf), u32{EAGAIN}) << "for a delete it is a failure";
}

TEST_P(RouteTest, WaitsForAnLdiThatIsNotProgrammed) {
  const u32 expected = kind.which == table::ipv4_leaf ? EINVAL : 0;
  // The LDI is declared but not created, so it has no block that a result could point at.
  const auto leaf = hal::declare(kind.plan(hal::declare(ldi_over({a, b}))));
  const tampering no_ldi_context = {.related = [](u32 wanted, u32, void*& buffer) {
    if (wanted == FIB_HAL_OBJECT_PI_LW_LDI)
      static_cast<hal_lwldi*>(buffer)->base.eng_pd_ctx = nullptr;
  }};

  // An LDI without any context has to be treated just like one that is not programmed. In both
  // cases IPv4 alone reports an error, but no kind reserves an index or asks for a walk.
  for (const tampering& tamper : {tampering{}, no_ldi_context}) {
    EXPECT_EQ(hal::create(leaf, tamper), expected);
    EXPECT_THAT(hal::last_update().walks, IsEmpty());
    EXPECT_EQ(card::reserved_count(table::ip_leaf), 0u);
  }
  EXPECT_EQ(hal::remove(leaf), 0u);
}

TEST_P(RouteTest, AnInstalledRouteWhoseKeyCannotBeBuiltIsNotReportedGone) {
  const auto leaf = hal::add(kind.plan(ldi));
  // The route is still in the table, so the delete has to fail and leave the entry for a later
  // one.
  EXPECT_EQ(hal::remove(leaf, without(FIB_HAL_OBJECT_PI_LW_LDI)), u32{EINVAL});
  EXPECT_EQ(card::entry_count(kind.which), 1u);
  expect_clean_teardown();
}

// A link-local key names no table, so only the other two can fail to decode theirs.
TEST_F(LeafTest, AnInstalledRouteThatCannotBeRebuiltSaysSoAndFollowsItsLdiOnTheRepeat) {
  for (const route_kind& kind : std::span(KINDS).first(2)) {
    SCOPED_TRACE(kind.name);
    const auto under = hal::add(ldi_over({a, b}));
    const auto leaf = hal::add(kind.plan(under));

    // The LDI moves to a larger block, and lets go of the old one once its walk is over.
    calls::fail_next("rsi_c_tbl_id_decode2");
    // The decode fails once during the walk that this modify starts. The walk repeats the leaf's
    // update and ends well; otherwise the leaf would go on pointing at a block that the LDI has
    // let go.
    ASSERT_EQ(hal::modify(under, ldi_over({a, b, a, b, a})), 0u);
    EXPECT_EQ(hal::last_update().walk_status, 0u);
    EXPECT_THAT(result_of(leaf), ImageHas({{4, u16{5}}, {8, under.ctx().ldi_tbl_idx}}));
    EXPECT_THAT(audit_card(), IsEmpty());

    const image installed = result_of(leaf);
    calls::fail_next("rsi_c_tbl_id_decode2");
    // A modify of the leaf itself is not repeated: the failure reaches the caller, and the result
    // installed before stays untouched until the next modify.
    EXPECT_EQ(hal::modify(leaf, kind.plan(other_ldi)), INJECTED_FAILURE);
    EXPECT_EQ(result_of(leaf), installed);
    EXPECT_EQ(hal::modify(leaf, kind.plan(other_ldi)), 0u);
    EXPECT_THAT(result_of(leaf), ImageHas({{8, other_block()}}));

    // Where the repeat fails too, the walk's failure reaches the HAL.
    calls::fail_always("rsi_c_tbl_id_decode2");
    EXPECT_EQ(hal::walk_users(other_ldi), INJECTED_FAILURE);
    calls::stop_failing();
    EXPECT_EQ(hal::remove(leaf), 0u);
  }
}

TEST_P(RouteTest, TheHandleIsTheFamilysWhateverTheThread) {
  // The thread number is chosen against the family, and the other family's handle is made 0xBAD,
  // so picking a handle by thread or by the wrong family would show up.
  hal::set_update_thread(kind.handle == IPV4_PRM_HANDLE ? 3 : 1);
  ENGINE(prm_ipv4_hdl) = kind.handle == IPV4_PRM_HANDLE ? IPV4_PRM_HANDLE : 0xBAD;
  ENGINE(prm_ipv6_hdl) = kind.handle == IPV6_PRM_HANDLE ? IPV6_PRM_HANDLE : 0xBAD;
  const auto leaf = hal::add(kind.plan(ldi));
  EXPECT_EQ(hal::modify(leaf), 0u);
  EXPECT_EQ(hal::remove(leaf), 0u);
}

TEST_F(LeafTest, RoutesThatCannotBeKeyedOrBuiltAnswerZeroAndClaimNothing) {
  auto recursive_over_lwldi = ipv4_leaf("10.0.0.0/8", ldi);
  recursive_over_lwldi.attrs.recursive = 1;

  // The plans have table 0 for either family, an unknown table, no LDI, and a recursive route over
  // an LDI that is not recursive. Each creation answers 0 but must reserve nothing, so that the
  // delete has nothing to give back.
  for (const auto& plan : {ipv4_leaf("10.0.0.0/8", ldi, 0), ipv6_leaf("2001::/16", ldi, 0),
                           ipv4_leaf("10.0.0.0/8", ldi, table_id::UNKNOWN),
                           ipv4_leaf("10.0.0.0/8", {}), recursive_over_lwldi}) {
    const auto leaf = hal::declare(plan);
    EXPECT_EQ(hal::create(leaf), 0u);
    EXPECT_THAT(hal::last_update().walks, IsEmpty());
    EXPECT_EQ(card::reserved_count(table::ip_leaf), 0u);
    EXPECT_EQ(hal::remove(leaf), 0u);
  }
}

TEST_F(LeafTest, TheAccountingHearsOfOneRouteIn200AndOfEveryLinkLocalOne) {
  const auto verified_classes = [] {
    std::vector<u64> classes;
    for (const call& verify : calls::logged("oor_verify")) {
      // Packs both arguments into one number: 3 and 12 become 312, 11 and 19 become 1119.
      classes.push_back(verify.args[0] * 100 + verify.args[1]);
    }
    calls::record();
    return classes;
  };

  calls::record();
  for (u32 n = 0; n < 200; ++n) hal::add(ipv4_leaf(0x0A000000 + n, 32, ldi));
  EXPECT_THAT(verified_classes(), ElementsAre(312, 112));
  hal::add(ipv6_leaf("2001::/16", ldi));
  hal::add(ipv6_leaf("2002::/16", ldi));
  EXPECT_THAT(verified_classes(), ElementsAre(319, 219));
  hal::add(ipv4_leaf("11.0.0.0/8", ldi));
  EXPECT_THAT(verified_classes(), ElementsAre(312, 112));

  hal::add(link_local_leaf("fe80::1", ifh::PORT_1, ldi));
  const auto last = hal::add(link_local_leaf("fe80::2", ifh::PORT_1, ldi));
  // Two link-local routes give two pairs of calls, so none of them is skipped.
  EXPECT_THAT(verified_classes(), ElementsAre(319, 1119, 319, 1119));

  hal::remove(last);
  EXPECT_THAT(card::debug_messages(),
              Contains(HasSubstr("prefix fe80::2/0 Decrement ipv6_ll_oor_count - 1")));
}

TEST_F(LeafTest, MessagesReadOnlyTheKeysOwnBytes) {
  // On the heap, so that a sanitizer sees a read past its end.
  const auto key = std::make_unique<u8[]>(16);
  key[0] = 0xFE, key[1] = 0x80, key[15] = 9;
  const tampering short_key = {.update = [&](fib_hal_obj& obj) {
    static_cast<hal_leaf*>(obj.databuf->attr_bufs[FIB_HAL_SELF_BUF])->key.bytes = key.get();
  }};

  calls::record();
  // Without an LDI the result cannot be built, which brings up the message that prints the key.
  const auto leaf = hal::declare(link_local_leaf("fe80::1", ifh::PORT_1, {}));
  EXPECT_EQ(hal::create(leaf, short_key), u32{EINVAL});
  EXPECT_THAT(
      card::debug_messages(),
      Contains(HasSubstr("prefix fe80::9/160 fib_hal_kord_get_leaf_result() failed, rc = 22")));
}

TEST_F(LeafTest, TheHalCanLookARouteUp) {
  hal::add(ipv4_leaf("10.1.0.0/16", ldi));
  hw_leaf_result result{};
  // The length goes in through the result structure; the key itself carries the table and the
  // address bytes.
  result.prefix_length = 16;
  const auto look_up = ENGINE(fib_hal_kord_get_rdt_prefix_2_leafresult);

  EXPECT_EQ(look_up(10, &result, {0x0411, {10, 2}}), PRM_NOT_FOUND);
  // A lookup that finds nothing must leave no entries in the result, so that it cannot be taken
  // for a route.
  EXPECT_EQ(result.num_entry, 0);
  EXPECT_EQ(look_up(10, &result, {0x0411, {10, 1}}), 0u);
  EXPECT_EQ(result.ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index, block());
}

TEST_F(LeafTest, MissingBuffersAndContextsAreRefused) {
  const tampering no_attributes = {.update = [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }};
  for (const auto& plan :
       {ipv4_leaf("10.0.0.0/8", ldi), ipv6_leaf("2001::/16", ldi),
        link_local_leaf("fe80::1", ifh::PORT_1, ldi), label_leaf(99, EOS, ldi)}) {
    const auto leaf = hal::add(plan);
    // The count of writes is taken after the add and compared at the end, so that a refused update
    // which still touched the hardware is noticed.
    const u64 writes = card::np_writes();
    EXPECT_EQ(hal::modify(leaf, FIB_HAL_ACTION_MODIFY, no_attributes), u32{EINVAL});
    EXPECT_EQ(hal::remove(leaf, no_attributes), u32{EINVAL});
    EXPECT_EQ(hal::show(leaf, no_attributes).status, u32{EINVAL});

    auto** const contexts = std::exchange(ENGINE(engine_rsrc_ctx), nullptr);
    EXPECT_EQ(hal::modify(leaf), u32{EAGAIN});
    EXPECT_EQ(hal::remove(leaf), u32{EAGAIN});
    EXPECT_EQ(hal::show(leaf).status, u32{EAGAIN});
    // The contexts have to be back before the next plan is added, which needs them again.
    ENGINE(engine_rsrc_ctx) = contexts;
    EXPECT_EQ(card::np_writes(), writes);
  }
}

}  // namespace
