// The ECD tracker, and the objects that follow it.

#include "builders/te.h"
#include "l2vpn_test.h"

namespace {

constexpr walk_request INDEX_WALK{28, 0x800000, 5, 1};
constexpr walk_request CHANGE_WALK{31, 0x800000, 6, 1};

class TrackerTest : public L2vpnTest {
 protected:
  static std::vector<walk_request> walks_of_modify(object_ref object) {
    EXPECT_EQ(hal::modify(object), 0u);
    EXPECT_EQ(hal::last_update().walk_status, 0u);
    return hal::last_update().walks;
  }

  static image context_of(tracker_object tracker) {
    const auto* bytes = static_cast<const u8*>(tracker.raw_ctx());
    return {bytes, bytes + hal::spec(92)->eng_ctx_size};
  }
};

TEST_F(TrackerTest, OnlyAnIpv6TePulseCopiesTheDataAndNotesAChange) {
  const tracker_object tracker = hal::add(ecd_tracker());
  ecdv2ldi_eng_ctx ecdv2{.word0 = 0xA1,
                         .reserved_4 = 0xEE,
                         .flags = 0x8002,
                         .ldi_idx = 0xB2,
                         .lwldi_tbl_idx = 0xC3,
                         .data = {0xD4}};
  ecdv2.data[115] = 0xE5;
  EXPECT_EQ(pulse(tracker, ecdv2), 0u);
  EXPECT_THAT(
      context_of(tracker),
      ImageIs({{0, u32{0xA1}}, {4, u16{0x8006}}, {8, u32{0xC3}}, {16, u8{0xD4}}, {131, u8{0xE5}}}));

  EXPECT_EQ(pulse(tracker, ecdv2), 0u);
  EXPECT_EQ(tracker.ctx().flags, 0x8002);

  ecdv2.flags = 0x11;
  ecdv2.data[0] = 0xFF;
  EXPECT_EQ(pulse(tracker, ecdv2), 0u);
  EXPECT_EQ(ENGINE(fib_hal_engine_ecdtracker_pulse_hdlr)(&tracker.ctx(), nullptr), 22u);
  EXPECT_EQ(ENGINE(fib_hal_engine_ecdtracker_pulse_hdlr)(nullptr, &ecdv2), 22u);
  EXPECT_THAT(context_of(tracker),
              ImageIs({{4, u16{0x11}}, {8, u32{0xB2}}, {16, u8{0xD4}}, {131, u8{0xE5}}}));
  EXPECT_EQ(hal::show(tracker).text, "ECDTRACKER eng ctx:\n flags=0x11, hw index=0xb2\n");
}

TEST_F(TrackerTest, AModifyAsksForTheWalkOfItsType) {
  using walks = std::vector<walk_request>;
  const struct {
    u32 type;
    walks first, second;
    u16 flags;
  } cases[] = {{1, {INDEX_WALK}, {INDEX_WALK}, 0x7},
               {2, {CHANGE_WALK}, {}, 0x3},
               {0, {}, {}, 0x7},
               {3, {}, {}, 0x7}};
  for (const auto& [type, first, second, flags] : cases) {
    const tracker_object tracker = hal::add(ecd_tracker(type));
    EXPECT_THAT(walks_of_modify(tracker), IsEmpty());
    pulse(tracker, ecdv2_pointing_at(0x2000, ECDTRKR_FLAG_V6TE));
    EXPECT_EQ(walks_of_modify(tracker), first) << type;
    EXPECT_EQ(walks_of_modify(tracker), second) << type;
    EXPECT_EQ(tracker.ctx().flags, flags) << type;
  }
}

TEST_F(TrackerTest, ARecursiveLdiPointsAtThePulsedIndex) {
  const tracker_object tracker = hal::add(ecd_tracker());
  const auto rldi = hal::add(recursive_ldi({tracker}));
  const auto entry = [&] { return card::entry(table::r_ldi, rldi.ctx().rldi_table_idx); };
  const image dropping = entry();

  const struct {
    u32 index;
    u16 flags;
    u8 entry_flags;
  } pulses[] = {{0x1A40, 0x10, 0x24}, {0x1A41, 0x08, 0x04}, {0x1A42, 0x1A, 0x24}};
  for (const auto& [index, flags, entry_flags] : pulses) {
    pulse(tracker, ecdv2_pointing_at(index, flags));
    walks_of_modify(tracker);
    EXPECT_THAT(entry(), ImageHas({{0, entry_flags}, {4, index}}));
  }

  ecdv2ldi_eng_ctx out_of_use = ecdv2_pointing_at(0x1A42);
  out_of_use.flags = 0;
  pulse(tracker, out_of_use);
  walks_of_modify(tracker);
  EXPECT_EQ(entry(), dropping);
  expect_clean_teardown();
}

TEST_F(TrackerTest, AnIpv6TeNextHopCanActOnTheChangeInItsPlace) {
  const tracker_object tracker = hal::add(ecd_tracker(ECDTRKR_TYPE_WALK_ON_CHANGE));
  const auto v6te = hal::add(v6te_next_hop(tracker));
  v6te.hal_ctx().flags = FIB_HAL_V6TE_FOLLOWS_TRACKER;

  pulse(tracker, ecdv2_pointing_at(0x2000, ECDTRKR_FLAG_V6TE));
  EXPECT_THAT(walks_of_modify(v6te), ElementsAre(walk_request{28, 0x800000, 5, 0}));
  EXPECT_THAT(walks_of_modify(tracker), IsEmpty());
}

TEST_F(TrackerTest, EverySlotReportsWhatIsMissing) {
  const tracker_object tracker = hal::add(ecd_tracker());
  const std::pair<tampering, const char*> cases[] = {
      {NO_ATTRIBUTES, "Failed to ecdtrkr self buf"},
      {changing<hal_ecdtrkr>([](hal_ecdtrkr& attrs) { attrs.base.eng_pd_ctx = nullptr; }),
       "Null ecdtrkr_eng_ctx"}};
  for (const auto& [tamper, message] : cases) {
    calls::record();
    EXPECT_EQ(hal::create(tracker, tamper), 22u);
    EXPECT_EQ(hal::modify(tracker, FIB_HAL_ACTION_MODIFY, tamper), 22u);
    EXPECT_EQ(hal::show(tracker, tamper).status, 22u);
    ASSERT_EQ(hal::remove(tracker, tamper), 22u);
    EXPECT_THAT(card::debug_messages(), ElementsAre(message, message, message, message));
  }

  calls::record();
  calls::fail_next("fib_hal_print_to_shbuf", 0x1C);
  EXPECT_EQ(hal::show(tracker).status, 0x1Cu);
  EXPECT_THAT(card::debug_messages(), ElementsAre("FIB_HAL_SPRINTF_TO_SHBUF failed rc=0x1c"));
}

TEST_F(TrackerTest, OneBitMarksAnSrTeNextHop) {
  for (const auto& [flags, expected] : {std::pair<u8, u32>{0x04, 1}, {0xFB, 0}}) {
    image bytes(49);
    bytes[48] = flags;
    const auto nh = field_of<hal_fastnrldi_nh>(bytes, 0);
    EXPECT_EQ(ENGINE(fib_hal_engine_fastnrldi_is_sr_tenh)(&nh), expected);
  }
}

}  // namespace
