// The router-wide SRv6 settings, and a card without SRv6 encapsulation.

#include "builders/srv6.h"
#include "card_test.h"

namespace {

using Srv6EncapTest = CardTest;

u32 update(object_ref settings) { return hal::modify(settings, FIB_HAL_ACTION_GBL_UPDATE); }

image encap_entry() { return card::entry(table::srv6_glb_encap, 0); }

TEST_F(Srv6EncapTest, OnlyAGlobalUpdateWithNewSettingsWrites) {
  const auto settings = hal::add(srv6_encap(sid(1), {sid(2), sid(3)}));
  settings.attrs().default_loc_set = 0x105;
  settings.attrs().default_loc_idx = 1;
  EXPECT_EQ(hal::modify(settings), 0u);
  EXPECT_THAT(encap_entry(), IsEmpty());
  EXPECT_EQ(hal::show(settings).text, "\n SR6G not initialized \n");

  calls::record();
  EXPECT_EQ(update(settings), 0u);
  EXPECT_THAT(
      encap_entry(),
      ImageIs({{0, std::array<u8, 4>{1, 2, 5, 1}}, {4, sid(1)}, {20, sid(2)}, {36, sid(3)}}));
  EXPECT_THAT(card::debug_messages(),
              Contains("SR6G: build entry num_sa:1 num_loc:2  def_loc_set:5 def_locator:1 "
                       "src_addr:fc00::1 loc[0]:fc00::2 loc[1]:fc00::3 delete:0 "));
  EXPECT_THAT(hal::show(settings).text,
              testing::StartsWith("\n SRv6 Global encap data (init:1) (common to all NPs):\n"
                                  "  0000: 01 02 05 01 fc"));

  restart();
  const u64 writes = card::np_writes();
  EXPECT_EQ(update(settings), 0u);
  EXPECT_EQ(card::np_writes(), writes);

  settings.attrs().locator_cnt = 1;
  calls::fail_next("vyn_prm_srh_srv6_glb_encap_add");
  EXPECT_EQ(update(settings), INJECTED_FAILURE);
  EXPECT_EQ(update(settings), 0u);
  EXPECT_THAT(encap_entry(), ImageHas({{1, u8{1}}, {36, srv6_sid{}}}));
  expect_clean_teardown();
}

TEST_F(Srv6EncapTest, UpdateWithoutSettingsDeletes) {
  const auto plan = srv6_encap(sid(1), {sid(2)});
  const auto settings = hal::add(plan);
  for (const bool by_flags : {true, false}) {
    EXPECT_EQ(hal::modify(settings, plan, FIB_HAL_ACTION_GBL_UPDATE), 0u);
    EXPECT_THAT(encap_entry(), Not(IsEmpty()));

    settings.attrs().upd_flags = !by_flags;
    settings.attrs().srv6_enabled = by_flags;
    settings.attrs().first_locator.fmt = 2;
    EXPECT_EQ(hal::modify(settings), 0u);
    EXPECT_THAT(encap_entry(), IsEmpty());
  }
}

TEST_F(Srv6EncapTest, LocatorsMustFitTheCardAndTheEntry) {
  for (const auto& [supported, locators] : {std::pair{1, 2}, {8, 3}}) {
    card_config card;
    card.caps.srv6_max_num_locators_supported = supported;
    start_card(card);
    const auto settings = hal::add(srv6_encap(sid(1), sids_from(2, locators)));
    EXPECT_EQ(update(settings), 95u);
    EXPECT_THAT(encap_entry(), IsEmpty());
    expect_clean_teardown();
  }
}

TEST_F(Srv6EncapTest, UnknownLocatorFormatIsRefused) {
  const auto settings = hal::add(srv6_encap(sid(1), {sid(2), sid(3)}));
  settings.attrs().second_locator.fmt = 2;
  EXPECT_EQ(update(settings), u32{EINVAL});
  EXPECT_THAT(encap_entry(), IsEmpty());
}

TEST_F(Srv6EncapTest, CardWithoutTheCapabilityIgnoresEveryObject) {
  card_config card;
  card.caps.srv6_encap_supported = 0;
  start_card(card);

  calls::record();
  const object_ref objects[] = {hal::add(srv6_encap(sid(1), {sid(2)})),
                                hal::add(sid_array({sid(1)})),
                                hal::add(sr6info_transit(1, {sid(1)}))};
  for (const object_ref object : objects) {
    EXPECT_EQ(update(object), 0u);
    const show_result shown = hal::show(object);
    EXPECT_EQ(shown.status, 0u);
    EXPECT_EQ(shown.text, "");
  }
  EXPECT_EQ(ENGINE(kord_hw_write_sr6a)(nullptr, nullptr, 0), 0u);
  EXPECT_EQ(ENGINE(vyn_kord_sr6info_populate_nrldi_entry)(nullptr, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(ENGINE(vyn_kord_sr6info_show_from_leaf)(nullptr, nullptr, nullptr, 1), 0u);
  expect_clean_teardown();
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
}

}  // namespace
