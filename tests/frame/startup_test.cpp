/*
 * Takes a card through its start: hardware init, the label hash, the hardware-ready event and the
 * loading of the engine. Hardware init connects the libraries and sets up a context per protocol;
 * the ready event then reserves table blocks, writes the drop chain and tells the HAL. The order
 * is fixed, so the fixture stops just before hardware init and the tests go on from there. Many of
 * them inject a failure and check that the next attempt completes the start.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "card_test.h"
#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_init.h"
#include "fib_hal_kord_leaf.h"
#include "standin_stats.h"
#include "standin_sysdb.h"
#include "standin_uidb.h"

namespace {

using testing::EndsWith, testing::Field, testing::IsSupersetOf, testing::SizeIs;

// Items are named by this prefix and a number, so several can be present at once.
const std::string RACK_SERIAL = "/admin/cfg/gl/dsc/rack_info/serial/";

class StartupTest : public CardTest {
 protected:
  void SetUp() override { prepare({}); }

  /// A cold card, up to the point of hardware init.
  void prepare(const card_config& card) {
    load_card(card);
    hal::init_global_context();
    hal::init_object_types();
    hal::init_capabilities();
    calls::record();
  }

  static u32 hw_init() { return ENGINE(fib_hal_engine_hw_init)(); }
  static u32 status(u32 proto) { return ENGINE(fib_hal_check_engine_status)(proto); }
  static fib_hal_engine_rsrc& context(u32 proto) { return *ENGINE(engine_rsrc_ctx)[proto]; }
  static dummy_drop_chain chain() { return *ENGINE(fib_hal_engine_get_dummy_drop_chain_data)(); }

  // Lists the protocols in the order in which they were told, since the log was last restarted.
  static std::vector<u64> protocols_told_ready() {
    std::vector<u64> protos;
    for (const call& told : calls::logged("platform_ready")) protos.push_back(told.args[0]);
    return protos;
  }

  // In this mode hardware init also maps the label hash, sized for 100 labels.
  static card_config merging_card() {
    card_config card;
    card.eos_merge_mode = 1;
    card.max_labels = 100;
    return card;
  }

  static std::filesystem::path label_hash_file() {
    return state_dir() / "fib_hal_engine_common_label_hash";
  }
};

// ---- Hardware init

TEST_F(StartupTest, HardwareInitConnectsTheCommonPartBeforeTheProtocols) {
  // Adds the replication calls to the sequence, which are left out otherwise.
  config().replib_capable = true;
  // Keeps the debug output from mixing its own calls into the list of names.
  card::enable_debug_messages(false);
  ASSERT_EQ(hw_init(), 0u);

  auto names = calls::logged_names();
  // Leaves out calls whose place in the sequence is not what this test is about.
  std::erase_if(names, [](const std::string& name) {
    return name.starts_with("osag_") || name == "fib_hal_shm_alloc";
  });
  // The common part runs up to the slot mask. After it come IPv4, IPv6 and MPLS, each allocating
  // an object; only the first two connect to the pmlib server. The attributes are set once all
  // three exist.
  EXPECT_THAT(
      names,
      ElementsAre("shmwin_pool_create_v2", "avl_tree_init_shm", "fib_hal_kord_edm_init",
                  "fib_hal_nhtbl_open_create", "_sysdb_bind", "sysdb_datalist",
                  "_sysdb_register_notification", "vyn_prm_mgr_open", "vyn_prm_stats_cl_bind",
                  "event_async_attach", "event_init_sigevent", "vyn_fib_uidb_init",
                  "vyn_fib_prm_init", "event_async_attach", "event_init_sigevent",
                  "fib_hal_kord_mol_replib_init", "kord_hw_program_p2mp_frr_slotmask",
                  "avl_tree_allocate_object", "vyn_pmlib_server_connect",
                  "avl_tree_allocate_object", "vyn_pmlib_server_connect",
                  "avl_tree_allocate_object", "vyn_fib_prm_set_attributes",
                  "vyn_fib_prm_set_attributes", "vyn_fib_ecd_allow_ecd_file_log"));
  EXPECT_THAT(calls::logged("pool_create"),
              ElementsAre(call{"shmwin_pool_create_v2", {7, 168, 1024}, "pd_fib_shldi_pool"}));

  const fib_hal_engine_global& global = hal::global_context();
  EXPECT_THAT(calls::logged("set_attributes")[1].args,
              ElementsAre(IPV6_PRM_HANDLE, global.ipv6_hdl));
  // MPLS has a shared memory id of its own but works with the IPv4 handle.
  EXPECT_EQ(context(2).proto_hdl, global.ipv4_hdl);
  EXPECT_EQ(context(2).shm_id, global.mpls_shm_id);
  EXPECT_EQ(context(1).uidb_conn, card::UIDB_CONNECTION);
  EXPECT_EQ(context(3).np_count, 4u);
  EXPECT_EQ(ENGINE(prm_ipv6_hdl), IPV6_PRM_HANDLE);
  EXPECT_EQ(ENGINE(fib_hal_kord_replib_init_done), 1u);
  // Without the merge mode no label hash file is made.
  EXPECT_FALSE(std::filesystem::exists(label_hash_file()));
}

TEST_F(StartupTest, AFailedStepIsReportedAndEndsHardwareInit) {
  // One failing call: which occurrence of it fails, the debug message expected, or null if none is
  // checked, and the start of the operator's message.
  struct failure {
    const char* call;
    u32 nth;
    const char* logged;
    const char* raised;
  };
  // The same allocation is listed three times because its first, second and third calls serve
  // IPv4, IPv6 and MPLS.
  const failure failures[] = {
      {"shmwin_pool_create_v2", 1, "SHLDI Shared memory creation failed \n",
       "common failed error,"},
      {"avl_tree_init_shm", 1, "Shared RX ADJ Init failed \n", "common failed error,"},
      {"fib_hal_kord_edm_init", 1, "edm init failed \n", "common failed error,"},
      {"fib_hal_nhtbl_open_create", 1, "nhtbl init failed \n", "common failed error,"},
      {"_sysdb_bind", 1, "sysdb_bind() failed", "common failed error,"},
      {"_sysdb_register_notification", 1, "sysdb notif init failed \n", "common failed error,"},
      {"vyn_prm_mgr_open", 1, "vyn prm mgr open failed \n", "common failed error,"},
      {"vyn_prm_stats_cl_bind", 1, "vyn prm stats cl bind failed \n", "common failed error,"},
      {"vyn_fib_uidb_init", 1, nullptr, "common failed error,"},
      {"vyn_fib_prm_init", 1, nullptr, "common failed error,"},
      {"event_init_sigevent", 2, nullptr, "common failed error,"},
      {"fib_hal_kord_mol_replib_init", 1, "vyn_replib_init failed \n", "common failed error,"},
      {"avl_tree_allocate_object", 1, "IPv4 Ctx Init failed \n", "ipv4_fib failed error,"},
      {"avl_tree_allocate_object", 2, "IPv6 Ctx Init failed \n", "ipv6_fib failed error,"},
      {"avl_tree_allocate_object", 3, "MPLS Protocol Init failed \n", "mpls_fib failed error,"},
      {"vyn_fib_prm_set_attributes", 2, nullptr, "prm set ipv6 attrib failed error, "},
  };
  for (const failure& each : failures) {
    SCOPED_TRACE(each.call);
    // Each case needs a cold card, as the previous round ended with a complete init.
    prepare({});
    config().replib_capable = true;
    calls::fail_nth(each.call, each.nth, 5);

    EXPECT_EQ(hw_init(), 5u);
    const std::string rc = "rc=0x5 (Input/output error)";
    if (each.logged) {
      EXPECT_THAT(card::debug_messages(), Contains(each.logged + rc + "\n"));
    }
    EXPECT_THAT(card::operator_messages(),
                ElementsAre("ERROR_INIT: engine hw init " + std::string(each.raised) + " " + rc));
    // This call closes a successful init, so its absence shows that the failure ended the
    // sequence.
    EXPECT_THAT(calls::logged("ecd_file_log"), IsEmpty());
    // The injected failure is used up, so a second attempt on the same card must get through
    // whatever the first one left.
    EXPECT_EQ(hw_init(), 0u);
  }
}

TEST_F(StartupTest, WhatTheEngineCanDoWithoutDoesNotFailHardwareInit) {
  // With this status the missing pool is tolerated, while a status of 5 ends hardware init in the
  // test above.
  calls::fail_next("shmwin_pool_create_v2", 0x41D6CC00);
  // 11 (EAGAIN) passes in silence. The 5 further down does not fail the init either, but the
  // operator hears of it.
  calls::fail_next("vyn_pmlib_server_connect", 11);
  // Turns off the capability, so neither handle gets its attributes set.
  ENGINE(engine_cap_info).prm_set_attributes = 0;
  EXPECT_EQ(hw_init(), 0u);
  EXPECT_THAT(card::operator_messages(), IsEmpty());
  EXPECT_THAT(calls::logged("set_attributes"), IsEmpty());

  calls::fail_next("vyn_pmlib_server_connect", 5);
  EXPECT_EQ(hw_init(), 0u);
  EXPECT_THAT(card::operator_messages(), ElementsAre(EndsWith("connect failed. rc =  5")));
}

TEST_F(StartupTest, HardwareState3EndsTheCommonPartAfterTheStatisticsConnection) {
  config().hw_state = 3;
  EXPECT_EQ(ENGINE(fib_hal_engine_hw_init_proto)(3, "fib_hal_common"), 0u);
  // In the normal sequence the event setup would follow here.
  EXPECT_EQ(calls::logged_names().back(), "vyn_prm_stats_cl_bind");
  // Protocol numbers end at 3, the common part, so 4 is refused with 22.
  EXPECT_EQ(ENGINE(fib_hal_engine_hw_init_proto)(4, ""), 22u);
}

TEST_F(StartupTest, WithoutTheSystemDatabaseTheFeaturesStayOnButHardwareInitFails) {
  card_config card;
  card.has_sysdb_library = false;
  prepare(card);
  // Runs a second time because prepare() restarted the log after the first, and the messages are
  // wanted here.
  hal::init_capabilities();
  EXPECT_THAT(calls::logged("syslog"),
              ElementsAre(call{"qn_syslog", {3}, "error to bind sysdb LER"},
                          call{"qn_syslog", {3}, "error to bind sysdb LSR"}));
  // A switch that cannot be read leaves its feature on.
  EXPECT_EQ(ENGINE(fib_hal_kord_is_default_ler_supported)(), 1u);
  EXPECT_EQ(hw_init(), 0x8081C200u);
  EXPECT_THAT(calls::logged("sysdb"), IsEmpty());
}

TEST_F(StartupTest, OnlyAChangeInRackSerialPresenceCallsTheRecovery) {
  // Present before hardware init, so the context starts out with a serial known.
  config().sysdb_items[RACK_SERIAL + "0"] = 1;
  hal::init_hardware();
  hal::init_hardware();  // Must not leave two registrations.
  EXPECT_EQ(context(3).rack_serial_present, 1u);

  calls::record();
  card::change_sysdb_item(RACK_SERIAL + "1", 1);
  // One message per event shows that the second init replaced the first registration. Two serials
  // are now listed.
  EXPECT_THAT(card::debug_messages(), ElementsAre("info->whichevent: 0x1\n", "dlist_count 2"));
  EXPECT_THAT(calls::logged("buginf")[0].args, ElementsAre(3, 4, 117, 2, 0));
  // One of the two serials remains, so presence has not changed and the recovery is not called.
  card::change_sysdb_item(RACK_SERIAL + "0", {});
  EXPECT_THAT(calls::logged("recovery"), IsEmpty());

  // Removing the last one is the change from present to absent, which calls the recovery exactly
  // once.
  card::change_sysdb_item(RACK_SERIAL + "1", {});
  EXPECT_THAT(calls::logged("recovery"), SizeIs(1));
  EXPECT_EQ(context(3).rack_serial_present, 0u);

  // Set in the configuration without an event, so that the handler called by hand below sees a
  // change from absent to present. A recovery that returns a failure trips the assertion.
  config().sysdb_items[RACK_SERIAL + "0"] = 1;
  calls::fail_next("fib_hal_catastrophic_recovery");
  const sysdb_notification info{};
  EXPECT_DEATH(ENGINE(fib_hal_rack_serial_sysdb_notify)(&info), " 0 -- assertion failed");
}

// ---- The label hash

TEST_F(StartupTest, TheLabelHashOutlivesTheProcess) {
  prepare(merging_card());
  hal::init_hardware();
  // The engine asks for a path under /tmp, and the file turns up in the test's own state
  // directory.
  EXPECT_EQ(calls::logged("file_path").at(0).text, "/tmp/fib_hal_engine_common_label_hash");
  // 100 labels at 40 bytes each.
  EXPECT_EQ(std::filesystem::file_size(label_hash_file()), 4000u);
  // Index 99 is the last label, so the whole length of the mapping is usable.
  ENGINE(fib_hal_label_hash)[99].eos1_ldi_ptr = 0x1234;

  // The new process maps the existing file without clearing it.
  restart();
  EXPECT_EQ(ENGINE(fib_hal_label_hash)[99].eos1_ldi_ptr, 0x1234u);

  calls::record();
  // Hardware init reports 11 whatever the mapping's own error was; the 12 appears only in the
  // message. The pointer must be null rather than hold a failed mapping.
  calls::fail_next("qnos_mmap", 12);
  EXPECT_EQ(hw_init(), 11u);
  EXPECT_EQ(ENGINE(fib_hal_label_hash), nullptr);
  EXPECT_EQ(card::operator_messages().at(0),
            "ERR_INFO_INIT: mmap for label hash failed. cerrno =  12");
}

TEST_F(StartupTest, WhatIsPlantedUnderTheLabelHashsNameIsLeftAlone) {
  using planter = int (*)(const char* victim, const char* name);
  // Puts a symbolic link, a hard link and a FIFO in the file's place, one per round. The FIFO has
  // no victim, so its function ignores that argument.
  for (const planter plant : std::initializer_list<planter>{
           symlink, link, [](const char*, const char* name) { return mkfifo(name, 0600); }}) {
    prepare(merging_card());
    const auto victim = state_dir() / "victim";
    std::ofstream(victim) << "precious";
    ASSERT_EQ(plant(victim.c_str(), label_hash_file().c_str()), 0);

    EXPECT_EQ(hw_init(), 11u);
    EXPECT_THAT(card::operator_messages().at(0), HasSubstr("File open for label hash failed."));
    // The 8 bytes of "precious" are intact, so the file was neither cut nor extended to the size
    // of the hash.
    EXPECT_EQ(std::filesystem::file_size(victim), 8u);
    EXPECT_EQ(ENGINE(fib_hal_label_hash), nullptr);
  }
}

// ---- Hardware ready

TEST_F(StartupTest, TheReadyEventFinishesAColdStart) {
  hal::init_hardware();
  // Until the ready event has been handled, the status is 11 (EAGAIN).
  EXPECT_EQ(status(0), 11u);
  hal::set_ready_bits();
  hal::send_hw_event();

  EXPECT_THAT(card::blocks(table::nr_ldi), Contains(Field(&card::block::size, 64)));
  EXPECT_THAT(card::blocks(table::r_ldi), Contains(Field(&card::block::size, 32)));
  // The chain leads from the R-LDI to the NR-LDI and from there to both adjacencies; the images
  // below hold those indexes.
  const dummy_drop_chain drop = chain();
  EXPECT_THAT(card::entry(table::rx_adj, drop.rx_adj), ImageIs({{0, u8{0x04}}}));
  EXPECT_THAT(card::entry(table::tx_adj, drop.tx_adj), ImageIs({{0, u8{0x14}}}));
  EXPECT_THAT(card::entry(table::nr_ldi, drop.nr_ldi),
              ImageIs({{2, u8{0x04}}, {36, drop.tx_adj}, {40, drop.rx_adj}}));
  EXPECT_THAT(card::entry(table::r_ldi, drop.r_ldi),
              ImageIs({{1, u8{0x02}}, {4, drop.nr_ldi}, {8, u8{1}}}));

  // An entry is added only after those it points at, so the hardware never sees a link to an
  // unwritten entry.
  const auto adds = calls::logged("_add");
  ASSERT_THAT(adds, SizeIs(4));
  EXPECT_THAT(adds[0].args, ElementsAre(IPV4_PRM_HANDLE, 10, 1, drop.rx_adj));
  EXPECT_THAT(adds[1].args, ElementsAre(IPV4_PRM_HANDLE, 10, 1, drop.tx_adj));
  EXPECT_THAT(adds[2].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0, drop.nr_ldi));
  EXPECT_THAT(adds[3].args, ElementsAre(IPV4_PRM_HANDLE, 10, 0, drop.r_ldi));

  EXPECT_THAT(protocols_told_ready(), ElementsAre(0, 1, 2));
  EXPECT_EQ(context(3).ecmp_bypass, 1u);
  EXPECT_EQ(context(2).np_stats_base[3], card::np_stats_base(3));
  EXPECT_EQ(status(0), 0u);
  *hal::registration().conn_error = 1;
  // A connection error outweighs a card that is otherwise ready.
  EXPECT_EQ(status(0), 11u);
}

TEST_F(StartupTest, AWarmRestartReservesNothingAndReportsReadyAgain) {
  start_card({});
  const holdings before = current_holdings();
  const dummy_drop_chain drop = chain();

  calls::record();
  // After a restart the entry is still on the card, so the add answers 17 (EEXIST). That must
  // count as success, without a message.
  calls::fail_always("vyn_prm_srh_nr_ldi_add", 17);
  restart();

  // Equal holdings mean that nothing was reserved twice and nothing was given back.
  EXPECT_EQ(current_holdings(), before);
  for (const char* once : {"_reserve", "pool_create", "modulo", "gal_label", "shm_alloc"}) {
    EXPECT_THAT(calls::logged(once), IsEmpty());
  }
  // The chain is written again at the same indexes, which the engine has found from before the
  // restart.
  EXPECT_EQ(calls::logged("_add").at(3).args[3], drop.r_ldi);
  EXPECT_THAT(protocols_told_ready(), ElementsAre(0, 1, 2));
  EXPECT_THAT(card::operator_messages(), IsEmpty());
}

TEST_F(StartupTest, OnlyAChangeToReadyTellsTheHal) {
  // Switches the drop chain off, so its indexes stay 0 even when the card becomes ready.
  ENGINE(np_specific).dummy_drop_chain = 0;
  hal::init_hardware();
  // One bit is not enough; the card counts as ready with a value of 3. Until then neither events
  // nor the direct call have any effect.
  hal::set_ready_bits(1);
  calls::record();
  hal::send_hw_event();
  hal::send_hw_event(4);
  ENGINE(vyn_fib_common_pi_notify_platform_ready)();
  EXPECT_THAT(calls::logged(), IsEmpty());
  EXPECT_EQ(status(1), 11u);

  hal::set_ready_bits(3);
  // An event sent with 0 reserves the blocks but tells no protocol.
  hal::send_hw_event(0);
  EXPECT_EQ(card::reserved_count(table::nr_ldi), 64u);
  EXPECT_EQ(chain().rx_adj, 0u);
  EXPECT_THAT(protocols_told_ready(), IsEmpty());

  // Only the first of these two events is a change, so three protocols are told and not six.
  hal::send_hw_event();
  hal::send_hw_event();
  EXPECT_THAT(protocols_told_ready(), SizeIs(3));
  // The direct call does not look for a change and tells all three again.
  ENGINE(vyn_fib_common_pi_notify_platform_ready)();
  EXPECT_THAT(protocols_told_ready(), SizeIs(6));

  // Losing the bits tells nobody, but it makes the next ready event count as a change again.
  hal::set_ready_bits(0);
  hal::send_hw_event();
  EXPECT_THAT(protocols_told_ready(), SizeIs(6));
  hal::set_ready_bits(3);
  hal::send_hw_event();
  EXPECT_THAT(protocols_told_ready(), SizeIs(9));
}

TEST_F(StartupTest, TheNextReadyEventFinishesWhatAFailureLeft) {
  start_card({});
  // What an undisturbed start holds; each repaired start must end with exactly the same, with no
  // block lost or reserved twice.
  const holdings started = current_holdings();
  // Brings up a new card to the point where only the ready event is missing.
  const auto cold_card_awaiting_its_event = [&] {
    prepare({});
    hal::init_hardware();
    hal::set_ready_bits();
  };

  std::vector<std::string> raised;
  cold_card_awaiting_its_event();
  // The event has no status of its own, so 0 is given; the outcome is judged by what the card
  // holds.
  for_each_failure([] { return hal::send_hw_event(), 0u; },
                   [&](u32, const std::string&) {
                     // By now the failure has happened, and this second event must finish the work
                     // that was left.
                     hal::send_hw_event();
                     EXPECT_THAT(protocols_told_ready(), ElementsAre(0, 1, 2));
                     EXPECT_EQ(current_holdings(), started);
                     for (const call& message : calls::logged("tav_errmsg")) {
                       // Keeps the number before the text, so the comparison also covers how
                       // severe each message is.
                       raised.push_back(std::to_string(message.args[1]) + " " + message.text);
                     }
                     // The next failure must start from the same point, so the finished card is
                     // replaced.
                     cold_card_awaiting_its_event();
                   });

  EXPECT_THAT(
      raised,
      IsSupersetOf(
          {"6 INFO: dummy RX_ADJ drop entry reservation error, rc=0x4b2f0200 (Platform error)",
           "3 ERROR_INIT: dummy R-LDI drop entry reservation error, rc=0x4b2f0200 (Platform error)",
           "3 ERROR_INIT: dummy NR_LDI drop programming error, rc=0x4b2f0200 (Platform error)",
           "3 ERR_STR_INIT: modulo table init:failed : Platform error (4b2f0200)"}));
}

// ---- Loading

TEST_F(StartupTest, TheHooksRunAtLoadAndCloseUnlessTheEnvironmentForbidsIt) {
  // A reload closes the engine and loads it again, so the hook for closing is logged before the
  // two for loading.
  hal::reload();
  EXPECT_THAT(calls::logged_names(),
              ElementsAre("fib_hal_invalidate_dbg_variable", "_init_libc_globals",
                          "fib_hal_init_dbg_variables"));

  calls::record();
  // An empty value will do: it is the presence of the variable that suppresses the hooks, at close
  // and at load.
  setenv("NO_DLLMAIN", "", 1);
  hal::reload();
  // Removed again so that later loads in this process run their hooks.
  unsetenv("NO_DLLMAIN");
  EXPECT_THAT(calls::logged(), IsEmpty());
}

}  // namespace
