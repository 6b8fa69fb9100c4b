// Label RPF lists and the bitmaps that they leave in the NPs.

#include <map>

#include "builders/multicast.h"
#include "card_test.h"
#include "fib_hal_kord_rsrc.h"

namespace {

/// By key: the block in the upper half, the RPF id in the lower.
using bitmaps = std::map<u32, u32>;

// Puts lists of interfaces through create, modify and remove, and compares what each running NP
// then holds with bitmaps worked out by hand. accepting() turns uidbs into a list and enters their
// interfaces in the card's configuration, and expect_on_each_np() reads the card back. A uidb
// selects block uidb / 32 and bit uidb % 32: for RPF id 1, uidb 40 sets bit 8 of block 1, which is
// 0x100 under key 0x00010001.
class LabelRpfTest : public CardTest {
 protected:
  void SetUp() override {
    start_card({.running_nps = {1, 3}});
    calls::record();
  }

  /// A list of interfaces that have these ingress uidbs.
  static blueprint<label_rpf_attr> accepting(const std::vector<u16>& uidbs) {
    std::vector<u32> interfaces;
    for (const u16 uidb : uidbs) {
      interfaces.push_back(0x06000000 + uidb);
      config().interfaces[interfaces.back()] = {.np = 1, .ingress_uidb = uidb};
    }
    return label_rpf(interfaces);
  }

  static void expect_on_each_np(const bitmaps& expected) {
    // Both NPs start out empty here, so one without entries still takes part in the comparison,
    // and an entry on an NP that is not running adds a key and fails it.
    std::map<u32, bitmaps> by_np{{1, {}}, {3, {}}};
    for (const auto& entry : card::entries(table::label_rpf)) {
      by_np[entry.np][entry.index()] = field_of<u32>(entry.bytes, 0);
    }
    EXPECT_EQ(by_np, (std::map<u32, bitmaps>{{1, expected}, {3, expected}}));
  }
};

TEST_F(LabelRpfTest, EachTouchedBlockIsWrittenOnceWithExactlyTheCurrentList) {
  const auto rpf = hal::add(accepting({33, 40}));
  expect_on_each_np({{0x00010001, 0x102}});
  EXPECT_EQ(calls::logged("label_rpf_").size(), 2u);

  // Each row starts from the table that the row before it left. Uidb 0 sets no bit and a repeated
  // uidb counts once, so {6, 6, 0, 31} gives 0x40 | 0x80000000. 0xFFFF falls into the last block,
  // 0x7FF, at bit 31.
  const struct {
    std::vector<u16> uidbs;
    bitmaps table;
    std::string writes;
  } steps[] = {
      {{5}, {{0x00000001, 0x20}}, "del add "},
      {{6, 6, 0, 31}, {{0x00000001, 0x80000040}}, "mod "},
      {{0xFFFF, 6}, {{0x00000001, 0x40}, {0x07FF0001, 0x80000000}}, "mod add "},
      {{0}, {}, "del del "},
      {{}, {}, ""},
      {{7}, {{0x00000001, 0x80}}, "add "},
  };
  for (const auto& step : steps) {
    calls::record();
    EXPECT_EQ(hal::modify(rpf, accepting(step.uidbs)), 0u);
    expect_on_each_np(step.table);
    std::string writes;
    for (const auto& name : calls::logged_names("label_rpf_")) {
      writes += name.substr(name.size() - 3) + ' ';
    }
    // The log shows the whole sequence of one NP and then that of the other, so the expected
    // writes appear twice in a row and not interleaved.
    EXPECT_EQ(writes, step.writes + step.writes);
  }
  expect_clean_teardown();
}

TEST_F(LabelRpfTest, IdsAreReusedLowestFirstAndOutliveTheProcess) {
  const auto first = hal::add(accepting({5}));
  hal::add(accepting({}));
  restart();
  // Ids 1 and 2 are still taken after the restart, the second by an empty list, which needs an id
  // as well.
  EXPECT_EQ(hal::add(accepting({5})).ctx().rpf_id, 3);
  EXPECT_EQ(hal::remove(first), 0u);
  EXPECT_EQ(hal::add(accepting({6})).ctx().rpf_id, 1);
  expect_on_each_np({{1, 0x40}, {3, 0x20}});

  u8* bitmap = hal::global_context().rsrc_ctx_array[FIB_HAL_PROTO_COMM]->label_rpf_id_bitmap;
  std::fill_n(bitmap, 8191, 0xFF);
  // Bit n stands for id n + 1. 0x3F leaves bits 6 and 7 of the last byte clear: bit 6 is 8191 * 8
  // + 6 + 1 = 0xFFFF, and bit 7 would be 0x10000, which does not fit the 16-bit id and is not
  // handed out.
  bitmap[8191] = 0x3F;
  EXPECT_EQ(hal::add(accepting({})).ctx().rpf_id, 0xFFFF);
  const auto one_too_many = hal::declare(accepting({5}));
  EXPECT_EQ(hal::create(one_too_many), u32{ENOENT});
  EXPECT_EQ(hal::remove(one_too_many), u32{EINVAL});
}

TEST_F(LabelRpfTest, AFailedCreateGivesBackItsBlocksAndItsId) {
  auto rpf = hal::declare(accepting({5, 40}));
  for_each_failure([&] { return hal::create(rpf); },
                   [&](u32 rc, const std::string& failed) {
                     // Only a failing platform call makes the create fail; the round in which no
                     // call fails also has to return 0.
                     EXPECT_EQ(rc != 0, failed.starts_with("vyn_"));
                     if (rc) {
                       expect_on_each_np({});
                       EXPECT_EQ(hal::create(rpf), 0u);
                     }
                     expect_on_each_np({{0x00000001, 0x20}, {0x00010001, 0x100}});
                     expect_clean_teardown();
                     rpf = hal::declare(accepting({5, 40}));
                   });

  // 64 interfaces are the most a list can have.
  rpf.attrs().ifh_count = 65;
  EXPECT_EQ(hal::create(rpf), u32{EINVAL});
}

TEST_F(LabelRpfTest, AfterAFailedModifyARetryOrADeleteLeavesTheTableRight) {
  // The last name matches no call, so fail_next() has no effect for it; that round fails through
  // the update thread set to 0 instead.
  for (const char* name : {"vyn_ifh_2_ingress_uidb_index", "vyn_prm_srh_label_rpf_add",
                           "vyn_prm_srh_label_rpf_mod", "no handle"}) {
    for (const bool retry : {true, false}) {
      SCOPED_TRACE(name);
      const auto rpf = hal::add(accepting({5, 40}));
      calls::fail_next(name);
      if (name == std::string("no handle")) hal::set_update_thread(0);
      EXPECT_NE(hal::modify(rpf, accepting({6, 70})), 0u);
      hal::set_update_thread(1);
      calls::stop_failing();

      if (retry) {
        // The retry passes no list, and the second one takes effect: 6 is bit 6 of block 0, 70 is
        // bit 6 of block 2, and block 1, which held 40, is gone.
        EXPECT_EQ(hal::modify(rpf), 0u);
        expect_on_each_np({{0x00000001, 0x40}, {0x00020001, 0x40}});
      }
      expect_clean_teardown();
    }
  }
}

TEST_F(LabelRpfTest, ABlockThatAFailedDeleteLeftIsOverwrittenByTheIdsNextOwner) {
  calls::fail_next("vyn_prm_srh_label_rpf_del");
  // The remove reports success although the block stays on the card. The next list gets id 1 again
  // and must replace the old 0x20, not add its own bit to it.
  EXPECT_EQ(hal::remove(hal::add(accepting({5}))), 0u);
  hal::add(accepting({6}));
  expect_on_each_np({{1, 0x40}});
}

TEST_F(LabelRpfTest, TheShowListsThreeUidbsToALineAsFarAsTheyFit) {
  const auto rpf = hal::add(accepting({1, 2, 0x30, 4}));
  EXPECT_THAT(hal::show(rpf).text,
              testing::MatchesRegex("Engine Label RPF Info:\n        rpf_id = 0x1  "
                                    "num_of_interfaces = 4\n        eng_rpf_ptr 0x0x[0-9a-f]+\n"
                                    " uidb.0. = 0x1 uidb.1. = 0x2 uidb.2. = 0x30\n uidb.3. = 0x4"));

  // The text of 64 uidbs is cut off at 1023 characters.
  ASSERT_EQ(hal::modify(rpf, accepting(std::vector<u16>(64, 0x1234))), 0u);
  EXPECT_EQ(hal::show(rpf).text.size(), 1023u);
  EXPECT_EQ(hal::show(rpf, {.update = [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }}).text,
            "Engine Label RPF Info:\n Could not decode Label RPF Attributes\n");
}

TEST_F(LabelRpfTest, TheChecksumWrappersNarrowTheLengthAndPassTheRestOn) {
  const auto* digits = reinterpret_cast<const u8*>("123456789");
  // The length is cut to 16 bits, so 0x10009 becomes 9, the length of the digits. 0xCBF43926 is
  // the standard CRC-32 check value for them.
  EXPECT_EQ(ENGINE(fib_hal_calc_crc32_raw_hash)(digits, 0x10009), 0xCBF43926u);
  EXPECT_EQ(ENGINE(fib_hal_get_crc32_hash)(digits, 0x10009, 3, 4, 5, 6, 7), 0xCBF43926u);
  EXPECT_THAT(calls::logged("vyn_get_crc32_hash").at(0).args, ElementsAre(9, 3, 4, 5, 6, 7));
}

}  // namespace
