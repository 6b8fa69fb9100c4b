/*
 * Checks how the engine fills in its capabilities, how two configuration switches turn features
 * off, and how hash settings reach the hardware library. The engine writes the HAL's structure and
 * keeps a copy, so both are compared. The switches are read while a card starts and must be in its
 * configuration before that.
 */
#include "card_test.h"
#include "fib_hal_kord_caps.h"

namespace {

class CapabilitiesTest : public CardTest {
 protected:
  static image bytes_of(const engine_caps& caps) {
    const auto bytes = calls::bytes_of(caps);
    return {bytes.begin(), bytes.end()};
  }
};

TEST_F(CapabilitiesTest, TheDefaultsAreWrittenAndCopiedEvenWhenTheHardwareLibraryFails) {
  load_card({});
  // Before the capabilities are initialised, both features are reported as unsupported.
  EXPECT_EQ(ENGINE(fib_hal_kord_is_default_ler_supported)(), 0u);
  EXPECT_EQ(ENGINE(fib_hal_kord_is_lsr_midpt_collapse_supported)(), 0u);

  engine_caps& caps = hal::capabilities();
  // The filler shows which fields the engine leaves alone: the word at offset 28 is still
  // 0xEEEEEEEE afterwards.
  std::memset(&caps, 0xEE, sizeof caps);
  // The failure is returned, yet the defaults must be in place in both structures.
  calls::fail_next("kord_hw_init_common_capabilities", 5);
  EXPECT_EQ(ENGINE(fib_hal_engine_init_capabilities)(&caps), 5u);

  EXPECT_THAT(bytes_of(caps), ImageHas({{8, 1u},
                                        {12, u16{12}},
                                        {16, 1u},
                                        {20, 1u},
                                        {24, 1u},
                                        {28, 0xEEEEEEEEu},
                                        {36, 0u},
                                        {52, 0u},
                                        {56, 0u},
                                        {68, 0u},
                                        {124, 0u},
                                        {264, u16{0x0404}}}));
  EXPECT_EQ(caps.bucket_count_table[64], 64);
  EXPECT_EQ(bytes_of(ENGINE(engine_cap_info)), bytes_of(caps));
  EXPECT_THAT(card::trace_points(), Not(IsEmpty()));

  // Clearing the flag in the HAL's structure is enough to turn the answer to 0; the engine's copy
  // is not changed here.
  caps.default_ler_capable = 0;
  EXPECT_EQ(ENGINE(fib_hal_kord_is_default_ler_supported)(), 0u);
}

TEST_F(CapabilitiesTest, EachSwitchHasOneValueThatTurnsItsFeatureOff) {
  struct setting {
    u32 ler, lsr;
    // Both switches get the same value in a round. 3 turns LER off and leaves LSR on, and 5 does
    // the reverse.
    u32 ler_on, lsr_on;
  };
  for (const setting each : {setting{3, 3, 0, 1}, setting{5, 5, 1, 0}}) {
    card_config card;
    card.sysdb_items = {{"/cfg/gl/pdfib/feature_ler", each.ler},
                        {"/cfg/gl/pdfib/feature_lsr", each.lsr}};
    start_card(card);

    EXPECT_EQ(ENGINE(fib_hal_kord_is_default_ler_supported)(), each.ler_on);
    EXPECT_EQ(ENGINE(engine_cap_info).default_ler, each.ler_on);
    // The fast NR-LDI setting follows the LER switch.
    EXPECT_EQ(ENGINE(np_specific).fastnrldi_enabled, each.ler_on);
    EXPECT_EQ(ENGINE(fib_hal_kord_is_lsr_midpt_collapse_supported)(), each.lsr_on);
    EXPECT_EQ(ENGINE(engine_cap_info).lsr_midpt_collapse, each.lsr_on);
  }
}

TEST_F(CapabilitiesTest, HashSettingsPassOnTheirLowByteAndSomeNeedAHandle) {
  auto& set_fields = ENGINE(fib_hal_engine_set_hashfields_value);
  auto& set_entropy = ENGINE(fib_hal_engine_set_hashfields_mpls_entropy_label_control_value);
  // The last two setters pass on a handle, and thread 3 supplies the IPv6 one.
  hal::set_update_thread(3);
  calls::record();
  // Bit 8 is set in each value to show that it is dropped: 0x101 arrives as 1.
  ENGINE(fib_hal_engine_set_hash_rotate_value)(0x101);
  ENGINE(fib_hal_engine_set_hashfields_l4_gtp_value)(0x102);
  ENGINE(fib_hal_engine_set_hashfields_ipv6_flow_label_control_value)(0x103);
  set_fields(0x104);
  set_entropy(0x105);
  const std::string hash = "kord_hw_program_hash_";
  EXPECT_THAT(
      calls::logged(),
      ElementsAre(
          call{hash + "rotate_value", {1}, ""}, call{hash + "fields_l4_gtp_value", {2}, ""},
          call{hash + "fields_ipv6_flow_label_control_value", {3}, ""},
          call{hash + "fields_value", {4, IPV6_PRM_HANDLE}, ""},
          call{hash + "fields_mpls_entropy_label_control_value", {5, IPV6_PRM_HANDLE}, ""}));

  // Without a handle the two setters differ: one returns the handle's error and the other 22. Both
  // send the same message to the operator.
  hal::set_update_thread(0);
  EXPECT_EQ(set_fields(1), 0x4B509200u);
  EXPECT_EQ(set_entropy(1), 22u);
  EXPECT_THAT(card::operator_messages(),
              Contains("ERR_INFO_PRM: failed to get prm handle %x 4b509200").Times(2));
}

TEST_F(CapabilitiesTest, TheConfiguredHashFieldsAreProgrammedOnlyWhenTheyDiffer) {
  const auto apply = hal::registration().set_cfg_hash_fields;
  config().hash_fields = 0x107;
  // Runs the hook with one call failing at a time and also without a failure, when the name is
  // empty. The setting ends up programmed as 7.
  for_each_failure(apply, [](u32 rc, const std::string& failed) {
    EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
  });

  calls::record();
  // The low byte is again 7, so the hook reads the hardware's value and writes nothing.
  config().hash_fields = 0x207;
  EXPECT_EQ(apply(), 0u);
  // With nothing configured it does not even read, so the log holds a single call for both runs.
  config().hash_fields.reset();
  EXPECT_EQ(apply(), 0u);
  EXPECT_THAT(calls::logged_names(), ElementsAre("kord_hw_get_hash_fields_value"));
}

TEST_F(CapabilitiesTest, LinkLocalKeysAreCopiedByTheirLengthOneWayAndWholeTheOther) {
  const image key(24, 0xFE);
  image out(24);
  u32 bits = 0;
  ENGINE(fib_hal_engine_get_ipv6_ll_pd_format)(key.data(), 64, out.data(), &bits);
  // 64 bits are 8 bytes of key, and one more byte is copied with them.
  EXPECT_EQ(std::ranges::count(out, 0xFE), 9);
  EXPECT_EQ(bits, 64u);
  ENGINE(fib_hal_engine_get_ipv6_ll_pi_format)(key.data(), 8, out.data(), &bits);
  // In this direction 20 bytes are copied although the length is only 8 bits; the length itself is
  // passed through.
  EXPECT_EQ(std::ranges::count(out, 0xFE), 20);
  EXPECT_EQ(bits, 8u);
}

}  // namespace
