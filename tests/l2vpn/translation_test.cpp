// The records that the L2 side receives.

#include "builders/multicast.h"
#include "l2vpn_test.h"

namespace {

using fields = std::vector<image_field>;

fields operator+(fields all, const fields& more) {
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

class TranslationTest : public L2vpnTest {
 protected:
  // One egress each, at an offset of the notification.
  static fields port_at(size_t at) {
    return {{at, u8{0x02}}, {at + 2, sfp_of(ifh::PORT_1)}, {at + 4, ifh::PORT_1}};
  }
  static fields bundle_at(size_t at) {
    return {{at, u8{0x07}}, {at + 1, SAT_LAG_HASH}, {at + 2, u16{0x21}}, {at + 4, ifh::BUNDLE}};
  }
  fields bvi_at(size_t at) const {
    return {{at, u8{0x0A}}, {at + 2, bvi.rx.ctx().sfp}, {at + 4, ifh::BVI}};
  }

  static fields header(ecd_object ecd, u32 size, u8 level, u16 paths) {
    return {{0, u8{1}}, {8, size}, {64, ecd.ctx().l2vpn_ldi_idx}, {69, level}, {70, paths}};
  }
};

TEST_F(TranslationTest, AnIgpListGivesEachPathsEgressAndTheTxLists) {
  const ecd_object ecd =
      hal::add(with_tx_list(with_tx_list(ecd_ldi(port), 0x1234, {0, 31, 32, 63}), 7, {1}));
  hal_ecdldi_ctx& hal_ctx = ecd.hal_ctx();
  hal_ctx.notify_byte = 0x1122;
  hal_ctx.notify_word = 0x33445566;
  hal_ctx.notify_data[0] = 0x77;
  hal_ctx.notify_data[51] = 0x88;

  calls::record();
  const translation told = translate(ecd, igp_flood_list({{port, bundle}, {bvi}, {{}, port}, {}}));
  EXPECT_EQ(told.status, 0u);
  EXPECT_EQ(told.size, 44364u);
  const fields copied = {{1, u8{0x22}}, {4, u32{0x33445566}}, {12, u8{0x77}}, {63, u8{0x88}}};
  const fields tx_lists = {{76, u8{2}},           {80, u16{0x1234}},     {82, u8{4}},
                           {84, u32{0x80000001}}, {88, u32{0x80000001}}, {92, u16{7}},
                           {94, u8{1}},           {96, u32{0x40000000}}};
  const fields backups = {{176, u8{0x02}}, {216, u8{0x02}}};
  EXPECT_THAT(told.record, ImageIs(header(ecd, 44364, 1, 4) + copied + tx_lists + backups +
                                   port_at(180) + bundle_at(188) + bvi_at(200) + port_at(228)));
  EXPECT_THAT(calls::logged("dump_ecd_info"),
              ElementsAre(call{
                  "vyn_fib_dump_ecd_info_to_tmp_file", {1, 44364, ecd.ctx().l2vpn_ldi_idx}, {}}));
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
  EXPECT_EQ(told.shown, "");
}

TEST_F(TranslationTest, PathsCarryTheirClassesAndAnUnknownInterfaceOnlyLosesItsHandle) {
  const ecd_object ecd = hal::add(ecd_ldi());
  const flood_list list = igp_flood_list({{bundle}, {port}});
  const auto plain = hal::add(ldi_over({bundle, port}));
  const auto pbts = hal::add(with_pbts(ldi_over({bundle, port}), {{0, 0, 1}, {3, 1, 1}}));

  calls::fail_next("intf_info_get");
  const fields unresolved = {{176, u8{0x01}}, {196, u8{0x01}}};
  const fields unknown = {{180, u8{0x05}}, {181, SAT_LAG_HASH}, {182, u16{0x21}}};
  EXPECT_THAT(translate(ecd, list, {.ldi = plain}).record,
              ImageIs(header(ecd, 44364, 1, 2) + unresolved + unknown + port_at(200)));

  const u8* classes = pbts.ctx().class_bitmap;
  ASSERT_NE(classes[0], classes[1]);
  EXPECT_THAT(
      translate(ecd, list, {.ldi = pbts}).record,
      ImageHas(
          {{72, u8{1}}, {176, u8{0x05}}, {177, classes[0]}, {196, u8{0x05}}, {197, classes[1]}}));
}

TEST_F(TranslationTest, ABgpListIsReportedInFullAlsoWhenItsLastPathIsEmpty) {
  const ecd_object ecd = hal::add(with_tx_list(ecd_ldi(port), 9, {33}));
  const translation told =
      translate(ecd, bgp_flood_list({{{port}, {bvi, bundle}}, {{bundle}}, {}}));

  fields expected = header(ecd, 44364, 2, 3) + port_at(184) + bvi_at(204) + bundle_at(212) +
                    bundle_at(1568) + fields{{176, u8{2}}, {200, u8{0x02}}, {1560, u8{1}}};
  for (const size_t at : {76, 1460, 2844}) {
    expected = expected +
               fields{{at, u8{1}}, {at + 4, u16{9}}, {at + 6, u8{1}}, {at + 12, u32{0x40000000}}};
  }
  EXPECT_EQ(told.size, 44364u);
  EXPECT_THAT(told.record, ImageIs(expected));
}

TEST_F(TranslationTest, ListsWithoutPathsHaveSizeZeroAndBrokenOnesNoHeaderEither) {
  const ecd_object ecd = hal::add(ecd_ldi(port));
  const fields index = {{64, ecd.ctx().l2vpn_ldi_idx}};
  flood_list bad_level = igp_flood_list({{port}});
  bad_level.level = 3;
  flood_list with_gap = bgp_flood_list({{{port}}, {}, {{port}}});
  with_gap.pathinfo->bgp.path[1] = nullptr;

  const auto expect = [&](const flood_list& list, const fields& record, size_t dumps) {
    calls::record();
    const translation told = translate(ecd, list);
    EXPECT_EQ(told.status, 0u);
    EXPECT_EQ(told.size, 0u);
    EXPECT_THAT(told.record, ImageIs(record));
    EXPECT_EQ(calls::logged("dump_ecd_info").size(), dumps);
  };
  expect(with_gap, index + fields{{69, u8{2}}, {70, u16{3}}, {176, u8{1}}} + port_at(184), 0);
  expect({}, index, 0);
  expect(bad_level, index, 0);
  expect(igp_flood_list({}), header(ecd, 0, 1, 0), 1);
  expect(bgp_flood_list({}), header(ecd, 0, 2, 0), 1);
  expect(bgp_flood_list({{}, {}}), header(ecd, 0, 2, 2), 1);

  for (const tampering& tamper : {NO_ATTRIBUTES, NO_ENGINE_CTX, NO_HAL_CTX}) {
    const translation told = translate(ecd, with_gap, {.tamper = tamper});
    EXPECT_EQ(told.status, 22u);
    EXPECT_THAT(told.record, IsEmpty());
  }
}

TEST_F(TranslationTest, CountsPastTheirLimitsAreReportedButNotFollowed) {
  const ecd_object ecd = hal::add(ecd_ldi(port));
  ecd.attrs().txl_db.num_txl = 255;
  ecd.attrs().txl_db.txl_entry[7].num_ecmp = 255;

  const flood_list igp = igp_flood_list(std::vector<flood_path>(64, {port}));
  igp.pathinfo->igp.num_path = 1000;
  EXPECT_THAT(translate(ecd, igp).record,
              ImageHas(header(ecd, 44364, 1, 1000) + port_at(1440) +
                       fields{{76, u8{255}}, {166, u8{255}}, {1456, u64{0}}}));

  flood_list bgp = bgp_flood_list(std::vector<std::vector<flood_path>>(40, {{port}}));
  bgp.igp_sets[31].num_path = 200;
  const size_t last = 76 + 31 * 1384;
  EXPECT_THAT(translate(ecd, bgp).record, ImageHas(header(ecd, 44364, 2, 40) + port_at(last + 108) +
                                                   fields{{last + 100, u8{200}}}));

  ecd.attrs().txl_db.txl_entry[7].xlate_table[63] = 64;
  EXPECT_DEATH(translate(ecd, igp), "txl_db.txl_entry.* < MAX_ECMP_PATHS -- assertion failed");
}

TEST_F(TranslationTest, AP2mpOneGivesItsNodesGroupsAndCounters) {
  card_config card{.running_nps = {0, 1, 3}};
  card.p2mp_labels[24100] = {.prim_mgid = 0x501,
                             .bkup_mgid = 0x502,
                             .prim_slots = 0x04,
                             .bkup_slots = 0x24,
                             .remote_prim_slots = 0x40,
                             .remote_bkup_slots = 0x80};
  start(card);
  mol_plan plan = head_node(24100);
  plan.attrs.mol_param = 0xABCD;
  const mol_object node = add_node(plan);
  add_leg(leg_via(node, ifh::PORT_1, 16001, ifh::PORT_3));
  const ecd_object ecd = hal::add(p2mp_ecd_ldi(node));

  mol_pd_ctx& mol = node.ctx();
  ASSERT_NE(mol.prim_mgid_np_mask, mol.bkup_mgid_np_mask);
  ASSERT_NE(mol.np_stats_ptr[2], 0u);
  mol.np_stats_ptr2[1] = 0;

  calls::record();
  const translation told = translate(ecd, igp_flood_list({{port}}), {.flags = ECD_SHOW_FLAG});
  EXPECT_EQ(told.size, 116u);
  EXPECT_TRUE(told.chain_complete);
  // This card is in rack 1.
  EXPECT_THAT(told.record, ImageIs({{4, u32{24100}},
                                    {8, u32{0x40}},
                                    {12, u32{0x04}},
                                    {16, u32{0x80}},
                                    {20, u32{0x24}},
                                    {32, u32{0x501}},
                                    {36, u32{0x502}},
                                    {40, mol.prim_mgid_np_mask},
                                    {44, mol.bkup_mgid_np_mask},
                                    {48, mol.np_stats_ptr[0]},
                                    {60, mol.np_stats_ptr[3]},
                                    {80, mol.np_stats_ptr2[0]},
                                    {92, mol.np_stats_ptr2[3]},
                                    {112, u32{0xABCD}}}));
  EXPECT_EQ(told.shown, "");
  EXPECT_THAT(calls::logged("vyn_"), IsEmpty());

  const tampering no_node{.related = [](u32, u32, void*& buffer) { buffer = nullptr; }};
  const tampering no_node_ctx{.related = [](u32, u32, void*& buffer) {
    static_cast<hal_mol*>(buffer)->base.eng_pd_ctx = nullptr;
  }};
  for (const tampering& tamper : {no_node, no_node_ctx}) {
    const translation incomplete = translate(ecd, {}, {.tamper = tamper});
    EXPECT_EQ(incomplete.status, 0u);
    EXPECT_EQ(incomplete.size, 0u);
    EXPECT_FALSE(incomplete.chain_complete);
    EXPECT_THAT(incomplete.record, ImageIs({}));
  }
  expect_clean_teardown();
}

TEST_F(TranslationTest, OnlyAPlainNodeCountsAsAnMldpTunnelByCommonization) {
  mol_plan l2vpn = midpoint_node(24100), mldp = head_node(24100);
  l2vpn.attrs.l2vpn_mol = 1;
  mldp.attrs.mldp_tunnel = 5;
  const struct {
    mol_plan node;
    u32 commonization, expected;
  } cases[] = {{midpoint_node(24100), 1, 1},
               {midpoint_node(24100), 0, 0},
               {with_lspvif(tail_node(24100)), 0, 0},
               {head_node(24100), 1, 0},
               {l2vpn, 1, 0},
               {mldp, 0, 5}};
  for (const auto& [node, commonization, expected] : cases) {
    config().p2mp_commonization = commonization;
    const ecd_object ecd = hal::add(p2mp_ecd_ldi(hal::declare(node)));
    EXPECT_THAT(translate(ecd).record, ImageHas({{0, expected}, {4, u32{24100}}}));
  }
}

}  // namespace
