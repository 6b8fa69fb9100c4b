// The show of an ECD LDI and the log of its notification.

#include "l2vpn_test.h"

namespace {

using testing::EndsWith, testing::StartsWith;

// This line goes to standard output and not into the show buffer, so the tests look for it in
// `printed`.
constexpr const char* END_LINE = "\n---- End of platform context data ----\n";

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search moves on by one character and not by the length of the part, so overlapping matches
  // would count too.
  for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class EcdShowTest : public L2vpnTest {
 protected:
  void SetUp() override {
    card_config card;
    card.interfaces[ifh::PORT_1].sfp = 0x301;
    // Starts the card directly and skips the base's `SetUp`, which would start one without this
    // sfp.
    start(card);
    ecd = hal::add(with_tx_list(ecd_ldi(), 7, {1, 63}));
  }

  s_l2fib_notify notification_of(const flood_list& list) const {
    // The notification comes from a real translation of the flood list, so what is shown is what
    // the engine itself fills in.
    return field_of<s_l2fib_notify>(translate(ecd, list).record, 0);
  }

  /// What goes to standard output is kept in `printed`.
  show_result show(const s_l2fib_notify& notify, const tampering& tamper = {}) {
    update current(ecd, FIB_HAL_ACTION_MODIFY, tamper);
    // The context is read after the tampering has been applied, so that `NO_ENGINE_CTX` reaches
    // the show as a null pointer.
    const auto* ctx = static_cast<hal_ecdldi*>(current.self_buf())->base.eng_pd_ctx;
    // The engine writes part of its output to standard output, which has to be caught separately
    // from the show buffer.
    testing::internal::CaptureStdout();
    const show_result shown = capture_show([&](fib_hal_shbuf* shbuf) {
      return ENGINE(fib_hal_engine_ecdldi_show)(ctx, shbuf, &current.obj(), notify);
    });
    printed = testing::internal::GetCapturedStdout();
    return shown;
  }

  /// Each event as its label and its values, without the one that names the object.
  std::vector<std::string> log(const s_l2fib_notify& notify) const {
    card::print_trace_points();
    calls::record();
    ENGINE(fib_hal_engine_log_notif_data)(nullptr, &ecd.attrs(), &notify, nullptr, 9);

    std::vector<std::string> events;
    for (const call& event : calls::logged("ed_print_debug")) {
      std::ostringstream line;
      line << event.text << std::hex;
      // The first value is skipped because it names the object, and the rest are in hexadecimal,
      // which is why the expected events read 420 and 5a.
      for (const u64 value : std::span(event.args).subspan(1)) line << ' ' << value;
      events.push_back(line.str());
    }
    return events;
  }

  ecd_object ecd;
  std::string printed;
};

TEST_F(EcdShowTest, PrintsTheContextTheEntryAndAnIgpNotification) {
  // The lookups run over path 0's primary, path 0's backup and path 1's primary. The third one
  // failing gives the line "Primary ifhandle is not valid" for path 1 only.
  calls::fail_nth("intf_info_get", 3);
  const show_result shown = show(notification_of(igp_flood_list({{bundle, port}, {port}})));
  EXPECT_EQ(shown.status, 0u);
  EXPECT_EQ(printed, END_LINE);
  EXPECT_THAT(shown.text, StartsWith("\n ECD LDI platform context data: (0x0x"));
  EXPECT_THAT(shown.text, HasSubstr(")\n"
                                    "     L2VPN LDI index (BE): 0xc0000 \n"
                                    "     Preferred path index (BE): 0x0 \n"
                                    "     flags=0x3 \n\n"
                                    "  0000: 00 00 00 00 01 00"));
  // The bitmap counts from the highest bit of each word. Member 1 is 0x40000000 in word 0, and
  // member 63 is bit 31 of word 1, which is 0x00000001.
  EXPECT_THAT(shown.text,
              EndsWith("\n     L3 to L2 NOTIFICATION DATA :\n\n"
                       "     l2vpn_ldi_index (BE): 0xc0000 \n"
                       "     recursion_level: 1 (RECURSION_NONE), IGP num_paths: 2\n"
                       "       Txlist info follows (Tx lists: 1):\n"
                       "         Tx list 0\n"
                       "           Tx list id: 7\n"
                       "           Num ECMP matching Tx list: 2\n"
                       "           Txlist bmap[0] 0x40000000\n"
                       "           Txlist bmap[1] 0x00000001\n\n"
                       "       IGP Paths info : \n"
                       "         IGP Path Id: 0\n"
                       "           is_unresolved: 1 \n"
                       "           Primary path: is_lag: 1, sfp_or_lagid: 0x21, \n"
                       "           use sat lag hash 1, sat lag hash 0x5a, \n"
                       "           is_bvi 0, ifhandle: 0x420\n"
                       "           Backup path: is_lag: 0, sfp_or_lagid: 0x301,  is_bvi: 0, "
                       "          ifhandle: 0x4000180 \n\n"
                       "         IGP Path Id: 1\n"
                       "           is_unresolved: 1 \n"
                       "           Primary path: is_lag: 0, sfp_or_lagid: 0x301, \n"
                       "           use sat lag hash 0, sat lag hash 0, \n"
                       "           is_bvi 0,           Primary ifhandle is not valid\n"
                       "           Bkup path: Not avalaible or Not valid \n\n"));
}

TEST_F(EcdShowTest, ATranslationShowsEachBgpPathAsItGoesInsteadOfDumping) {
  calls::record();
  testing::internal::CaptureStdout();
  const translation told =
      translate(ecd, bgp_flood_list({{{port}}, {{bvi}}}), {.flags = ECD_SHOW_FLAG});
  // The notification is shown once for each of the two BGP paths, and each showing ends with this
  // line.
  EXPECT_EQ(count_of(testing::internal::GetCapturedStdout(), END_LINE), 2u);

  EXPECT_EQ(count_of(told.shown,
                     "\n     recursion_level: 2 (RECURSION_ONE), BGP num of paths: 2"
                     "\n      BGP Path Id: 0\n"
                     "       Txlist info follows (Tx lists: 1):\n"),
            2u);
  // Path 0 is still in the record when path 1 is shown, so its port appears twice, and the BVI of
  // path 1 only once.
  EXPECT_EQ(count_of(told.shown, "is_bvi 0, ifhandle: 0x4000180"), 2u);
  EXPECT_EQ(count_of(told.shown, "is_bvi 1, ifhandle: 0x560"), 1u);
  EXPECT_THAT(told.record, ImageHas({{0, u8{1}}, {8, u32{44364}}}));
  EXPECT_THAT(calls::logged("dump_ecd_info"), IsEmpty());
}

TEST_F(EcdShowTest, StaysWithinTheRecordAndLeavesOutWhatIsNotThere) {
  s_l2fib_notify notify{};
  notify.recursion_level = 2;
  // The counts claim more than the record can hold. The show stops at 32 BGP paths and, for the
  // last of them, at 64 IGP paths instead of 200. The 9 Tx lists are printed as a number, but none
  // is listed.
  notify.num_paths = 40;
  notify.body.bgp[31].txl_db.num_txl = 9;
  notify.body.bgp[31].num_of_igp_path = 200;
  const std::string text = show(notify).text;
  EXPECT_EQ(count_of(text, "BGP Path Id"), 32u);
  EXPECT_EQ(count_of(text, "IGP Path Id"), 64u);
  EXPECT_THAT(text, HasSubstr("(Tx lists: 9):\n       IGP Paths info"));

  // A missing handle is an error, while a missing engine context gives an empty show with status
  // 0.
  EXPECT_EQ(show(notify, NO_HANDLE).status, 22u);
  const show_result without_ctx = show(notify, NO_ENGINE_CTX);
  EXPECT_EQ(without_ctx.status, 0u);
  EXPECT_EQ(without_ctx.text, "");

  ecd = hal::declare(ecd_ldi());
  EXPECT_THAT(show({}).text, EndsWith("flags=0 \n\n\n     L3 to L2 NOTIFICATION DATA :\n\n"
                                      "     l2vpn_ldi_index (BE): 0 "));
  // The complaint about the level goes to standard output, so the show buffer simply stops after
  // the index.
  EXPECT_EQ(printed, "\n     This recursion level: 0 NOT SUPPORTED\n" + std::string(END_LINE));
}

TEST_F(EcdShowTest, ARefusedLineEndsTheShowUnlessItBelongsToATxListOrAPath) {
  // A letter for each call in turn, and one for the run without a failure: the show (e)nds or
  // (g)oes on.
  const auto outcomes_of = [&](const flood_list& list) {
    // Translated before the failures start, so that only the calls of the show itself are made to
    // fail.
    const s_l2fib_notify notify = notification_of(list);
    std::string outcomes;
    for_each_failure([&] { return show(notify).status; },
                     [&](u32 rc, const std::string&) {
                       // A show that ends early must not print the closing line, and one that goes
                       // on must print it.
                       EXPECT_EQ(printed, rc ? "" : END_LINE);
                       outcomes += rc ? 'e' : 'g';
                     });
    return outcomes;
  };
  // Each string has 14 letters: 13 calls that fail in turn and the final run without a failure.
  EXPECT_EQ(outcomes_of(igp_flood_list({{port, bundle}})), "egeeeggeeggggg");
  EXPECT_EQ(outcomes_of(bgp_flood_list({{{port}}})), "egeeeeggeegggg");
}

TEST_F(EcdShowTest, TheLogRecordsEveryPathFieldByField) {
  const char* const start =
      "THIS NOT ERRORS BUT THE ECD NOTIFICATION INFOS: notif:ecdldi fromwhich 9";
  // 420, 21 and 5a are the bundle's handle, LAG id and hash, and 4000180 and 301 are the port's
  // handle and sfp. The second path does not exist here, so no events follow for it.
  EXPECT_THAT(log(notification_of(igp_flood_list({{bundle, port}}))),
              ElementsAre(start, "notif:ecdldi is regular 1 1", "notif1: 1 420 1 21 1 5a",
                          "notif2: 1 1 4000180 1 301 0", "notif3: 0 0 0 0"));
  // The first BGP path has no IGP paths and logs nothing of its own, although the count says 2.
  // The events belong to the second path.
  EXPECT_THAT(log(notification_of(bgp_flood_list({{}, {{bvi, bundle}}}))),
              ElementsAre(start, "notif:ecdldi is regular 2 2", StartsWith("notif21: 1 560 1 "),
                          "notif22: 0 1 420 1 21 1", "notif23: 5a 1 1 0"));
  EXPECT_THAT(log({}),
              ElementsAre(start, "notif:ecdldi is regular 0 0", "notif:reclevel unknown 0 0"));

  // For a P2MP object the log stops after saying so and never looks at the recursion level.
  ecd = hal::add(p2mp_ecd_ldi({}));
  EXPECT_THAT(log({}), ElementsAre(start, "notif:ecdldi is p2mp"));
}

}  // namespace
