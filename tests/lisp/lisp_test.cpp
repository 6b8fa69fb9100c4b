/*
 * Checks the LISP instance entries that tables, instance mappings and source filters keep on the
 * card. A test builds a plan, sends it through create, modify or remove, and hands the expected
 * requests to expect_requests, which compares them with the log and restarts it. Each list
 * therefore covers just the calls since the previous look, and the order of the steps in a test
 * matters. The failure tests repeat an operation with injected failures and require that a retry
 * or the teardown leaves the right number of entries.
 */
#include "builders/lisp.h"

#include "card_test.h"

namespace {

using LispTest = CardTest;

// The VRF ids of the default card's tables.
constexpr u16 DEFAULT = 0x0411, RED = 0x0412, BLUE = 0x0413, RED_V6 = 0x0622;

// One expected request. The defaults are no result flags, the default table's VRF as RLOC and a
// zero address, so a row gives only what differs.
struct request {
  const char* op;
  u8 i_flag, type, family;
  u32 instance;
  u16 eid_vrf;
  u8 result_flags = 0;
  u16 rloc_vrf = DEFAULT;
  std::array<u8, 16> address = {};
};

/// Compares the requests since the last look, byte for byte.
void expect_requests(const std::vector<request>& expected) {
  const auto sent = calls::logged("lisp_inst_hash");
  // Restarted before the size check, because ASSERT_EQ only leaves this helper: the test runs on,
  // and its next list must not see these requests again.
  calls::record();
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    const request& r = expected[i];
    // Type 0 is the long form: 36 instead of 22 at offset 12, and 12 instead of 8 at offset 120.
    const bool is_long = r.type == 0;
    EXPECT_THAT(sent[i].name, testing::EndsWith(r.op)) << i;
    EXPECT_THAT(image(sent[i].text.begin(), sent[i].text.end()), ImageIs({{0, 10},
                                                                          {4, 2},
                                                                          {12, is_long ? 36 : 22},
                                                                          {20, r.i_flag},
                                                                          {21, r.type},
                                                                          {22, r.family},
                                                                          {24, r.instance},
                                                                          {28, r.rloc_vrf},
                                                                          {37, r.address},
                                                                          {120, is_long ? 12 : 8},
                                                                          {126, r.eid_vrf},
                                                                          {132, r.result_flags}}))
        << i;
  }
}

TEST_F(LispTest, ATableKeepsAPairOfEntriesPerConfiguredFamily) {
  calls::record();
  const auto vrf = hal::add(decapsulating_table());
  // IPv4 uses type 3 and IPv6 type 0, each as a pair with i_flag 0 and 1, so two families make
  // four requests.
  expect_requests({{"add", 0, 3, 1, 0, RED},
                   {"add", 1, 3, 1, 0, RED},
                   {"add", 0, 0, 2, 0, RED},
                   {"add", 1, 0, 2, 0, RED}});

  // Another decapsulation table alone changes nothing.
  vrf.attrs().decap_tbl_id = table_id::IPV4_BLUE;
  vrf.attrs().ipv6_decap = 0;
  EXPECT_EQ(hal::modify(vrf), 0u);
  expect_requests({{"del", 0, 0, 2, 0, RED}, {"del", 1, 0, 2, 0, RED}});
  EXPECT_EQ(vrf.ctx().ipv4_decap_vrf_id, 0xFFFFu);

  EXPECT_EQ(hal::remove(vrf), 0u);
  // The IPv6 pair went with the modify, so only the IPv4 pair is left. These deletes carry EID VRF
  // 0, whereas the ones sent by the modify still named RED.
  expect_requests({{"del", 0, 3, 1, 0, 0}, {"del", 1, 3, 1, 0, 0}});

  auto nameless = decapsulating_table(0);
  nameless.attrs.ipv6_decap = 0;
  hal::add(nameless);
  expect_requests({{"add", 0, 3, 1, 0, RED, 0, 0xFFFF}, {"add", 1, 3, 1, 0, RED, 0, 0xFFFF}});
  expect_clean_teardown();
}

TEST_F(LispTest, AHalfDonePairIsFinishedByARetryOrUndoneByTheDelete) {
  for (const bool retry : {true, false}) {
    for (const u8 wanted : {1, 0}) {
      object<hal_table> vrf;
      for_each_failure(
          [&] {
            vrf = hal::declare(decapsulating_table());
            if (const u32 rc = hal::create(vrf)) return rc;
            vrf.attrs().ipv4_decap = vrf.attrs().ipv6_decap = wanted;
            return hal::modify(vrf);
          },
          [&](u32 rc, const std::string& failed) {
            EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
            if (retry) {
              EXPECT_EQ(hal::modify(vrf), 0u);
              // Reads the attribute and not wanted: if the create failed, the new values were
              // never set, and the retry completes all four entries, two per family. After a
              // create that worked, wanted 0 gives none.
              EXPECT_EQ(card::entry_count(table::lisp_inst_hash), 4u * vrf.attrs().ipv4_decap);
            }
            expect_clean_teardown();
          });
    }
  }

  const auto vrf = hal::add(decapsulating_table());
  calls::fail_nth("vyn_prm_srh_lisp_inst_hash_del", 2);
  EXPECT_EQ(hal::remove(vrf), INJECTED_FAILURE);
  expect_clean_teardown();
}

TEST_F(LispTest, AMappingAddsRewritesAndWithdrawsItsFamilies) {
  calls::record();
  const auto mapping = hal::add(instance_mapping(0x10203));
  expect_requests({{"add", 1, 3, 1, 0x10203, RED}, {"add", 1, 3, 2, 0x10203, RED_V6}});

  hal_lisp_iid_data& instance = mapping.attrs().iid_data;
  instance.ipv4.tbl_id = table_id::IPV4_BLUE;
  instance.ipv6.enabled = 0;
  instance.src_filtering = 1;
  EXPECT_EQ(hal::modify(mapping), 0u);
  // IPv4 stays enabled with another table and is rewritten in place. IPv6 is switched off and
  // deleted, with its old VRF and the new filtering flag still in the request.
  expect_requests({{"mod", 1, 3, 1, 0x10203, BLUE, 1}, {"del", 1, 3, 2, 0x10203, RED_V6, 1}});

  EXPECT_EQ(hal::remove(mapping), 0u);
  expect_requests({{"del", 1, 3, 1, 0x10203, 0}});

  auto of_ipv6 = instance_mapping(7);
  of_ipv6.attrs.base.proto = 19;
  auto without_rloc = instance_mapping(7);
  without_rloc.attrs.rloc_tbl_id = 0;
  // Both plans are accepted but make no entry, so the remove has nothing to withdraw either.
  for (const auto& plan : {of_ipv6, without_rloc}) EXPECT_EQ(hal::remove(hal::add(plan)), 0u);
  expect_requests({});

  // An entry that is there already is a failure, and stays its owner's.
  hal::add(instance_mapping(0));
  expect_requests({{"add", 0, 3, 1, 0, RED}, {"add", 0, 3, 2, 0, RED_V6}});
  EXPECT_EQ(hal::create(hal::declare(instance_mapping(0))), 17u);
  expect_clean_teardown();
}

TEST_F(LispTest, ASourceFilterFollowsItsInstance) {
  const std::array<u8, 16> v6 = {0x20, 1, 0x0D, 0xB8, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  auto plan = source_filter(9, {v6.begin(), v6.end()});
  // Without a table id the filter is created but only marked pending; a modify adds its entry once
  // the id is known.
  plan.attrs.table.iid_data.ipv4.tbl_id = plan.attrs.table.iid_data.ipv6.tbl_id = 0;
  calls::record();
  const auto filter = hal::add(plan);
  hal_lisp_filter_tbl_ctx& instance = filter.attrs().table;
  EXPECT_EQ(instance.eid_pending, 1);

  instance.iid_data.ipv6.tbl_id = table_id::IPV6_RED;
  EXPECT_EQ(hal::modify(filter), 0u);
  EXPECT_EQ(hal::modify(filter), 0u);
  instance.iid_data.src_filtering = 0;
  EXPECT_EQ(hal::modify(filter), 0u);
  // Three modifies make two requests: the first adds, the repeat finds nothing to do, and turning
  // the filtering off deletes.
  expect_requests(
      {{"add", 1, 2, 2, 9, RED_V6, 2, DEFAULT, v6}, {"del", 1, 2, 2, 9, 0, 0, DEFAULT, v6}});

  // As an IPv4 filter it takes four bytes of the address, and the IPv4 table before the other.
  instance.proto = 12;
  instance.iid_data.src_filtering = 1;
  instance.iid_data.ipv4.tbl_id = table_id::IPV4_RED;
  EXPECT_EQ(hal::modify(filter), 0u);
  instance.iid_data.ipv4.enabled = instance.iid_data.ipv6.enabled = 0;
  EXPECT_EQ(hal::modify(filter), 0u);
  expect_requests({{"add", 1, 2, 1, 9, RED, 2, DEFAULT, {0x20, 1, 0x0D, 0xB8}},
                   {"del", 1, 2, 1, 9, 0, 0, DEFAULT, {0x20, 1, 0x0D, 0xB8}}});
  expect_clean_teardown();
}

TEST_F(LispTest, AMappingOrFilterReportsEachFailureAndGoesOnFromThere) {
  const auto check = [&](const auto& plan, size_t entries) {
    auto subject = hal::declare(plan);
    for_each_failure([&] { return hal::create(subject); },
                     [&](u32 rc, const std::string& failed) {
                       EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                       // This also runs after the round without a failure, so a repeated create of
                       // the same object must succeed and add nothing.
                       EXPECT_EQ(hal::create(subject), 0u);
                       EXPECT_EQ(card::entry_count(table::lisp_inst_hash), entries);
                       expect_clean_teardown();
                       subject = hal::declare(plan);
                     });

    ASSERT_EQ(hal::create(subject), 0u);
    for_each_failure([&] { return hal::remove(subject); },
                     [&](u32 rc, const std::string& failed) {
                       EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                       expect_clean_teardown();
                       EXPECT_EQ(card::entry_count(table::lisp_inst_hash), 0u);
                       // Each round needs an entry to delete, so the handler adds the object
                       // again; the last one goes in the teardown below.
                       subject = hal::add(plan);
                     });
    expect_clean_teardown();
  };
  check(instance_mapping(5), 2);
  check(source_filter(5), 1);
}

TEST_F(LispTest, AnInitForAnotherTypeComplainsAndHandsOutNothing) {
  fib_hal_obj_spec spec{};
  calls::record();
  // The init returns 0 even for a wrong type. What tells the caller is the create pointer, which
  // stays null, and the message.
  EXPECT_EQ(ENGINE(fib_hal_engine_table_init)(104, &spec), 0u);
  EXPECT_EQ(ENGINE(fib_hal_engine_lisp_iid_map_init)(105, &spec), 0u);
  EXPECT_EQ(ENGINE(fib_hal_engine_lisp_iid_src_filter_init)(81, &spec), 0u);
  EXPECT_EQ(spec.create, nullptr);
  EXPECT_THAT(card::operator_messages(),
              ElementsAre(HasSubstr("engine table init Error, bad type 104"),
                          HasSubstr("engine lisp iid mapping init Error, bad type 105"),
                          HasSubstr("engine src filter error, bad type 81")));
}

TEST_F(LispTest, AFilterWithoutItsInstanceCanBeDeletedOnlyIfItHasNoEntry) {
  const tampering without_instance{.update = [](fib_hal_obj& obj) {
    static_cast<hal_lisp_src_filter*>(obj.databuf->attr_bufs[2])
        ->base.hal_pd_ctx->p_filter_tbl_ctx = nullptr;
  }};
  const auto waiting = hal::declare(source_filter(1));
  EXPECT_EQ(hal::create(waiting, without_instance), 0u);
  EXPECT_EQ(hal::remove(waiting, without_instance), 0u);

  // This filter has an entry, and without the instance its delete is refused with 22. The teardown
  // goes without the hook and can still remove it.
  EXPECT_EQ(hal::remove(hal::add(source_filter(2)), without_instance), 22u);
  expect_clean_teardown();
}

}  // namespace
