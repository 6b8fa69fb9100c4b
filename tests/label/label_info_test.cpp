#include "builders/label.h"
#include "builders/nexthop.h"
#include "builders/te.h"
#include "card_test.h"
#include "standin_stats.h"

namespace {

using LabelInfoTest = CardTest;

image context_of(object_ref label) {
  const auto* bytes = static_cast<const u8*>(label.raw_ctx());
  return {bytes, bytes + 160};
}

const image_field NO_CHANNEL{20, u32{255}};

/// The statistics words of a label that has counters of its own.
image_field counters_of(object<hal_li> label) {
  for (const u32 np : config().running_nps) {
    EXPECT_TRUE(card::is_counter(label.ctx().stats_ptr[np])) << "NP " << np;
  }
  return {32, label.ctx().stats_ptr};
}

TEST_F(LabelInfoTest, UncountedLabelsKeepAnEmptyContext) {
  for (const auto& plan :
       {recursive_label(100, 200, 1), recursive_label(100, 200, 2), recursive_label(100, 200, 7),
        recursive_label(100, 200, 5), label_info(0, 3), label_info(2, 4)}) {
    EXPECT_THAT(context_of(hal::add(plan)), ImageIs({NO_CHANNEL})) << plan.attrs.sub_type;
  }
  calls::record();
  expect_clean_teardown();
  EXPECT_THAT(calls::logged("stats"), IsEmpty());
}

TEST_F(LabelInfoTest, LabelWithoutOutgoingSideSharesTheDefaultCountersOfRunningNps) {
  card_config card;
  card.running_nps = {1, 3};
  start_card(card);

  EXPECT_THAT(context_of(hal::add(label_info(100))),
              ImageIs({NO_CHANNEL, {36, card::np_stats_base(1)}, {44, card::np_stats_base(3)}}));
  expect_clean_teardown();
}

TEST_F(LabelInfoTest, VcLabelsAreCounted) {
  for (const u32 sub_type : {3, 5, 6, 13}) {
    auto plan = label_info(100, sub_type);
    plan.attrs.own_stats = 1;
    plan.attrs.vc_attr = sub_type == 6;
    const auto label = hal::add(plan);
    EXPECT_THAT(context_of(label), ImageIs({{0, sub_type == 6 ? 3u : 2u},
                                            {12, u32{100}},
                                            NO_CHANNEL,
                                            counters_of(label),
                                            {140, u8(sub_type == 5 ? 4 : 0)}}))
        << sub_type;
  }
  restart();
  expect_clean_teardown();
}

TEST_F(LabelInfoTest, VpwsLabelRemembersItsAttachmentCircuit) {
  const std::pair<next_hop, u32> circuits[] = {{add_next_hop(ifh::PORT_1), ifh::PORT_1},
                                               {add_rx_next_hop(ifh::PORT_2), ifh::PORT_2},
                                               {add_glean_next_hop(ifh::PORT_3), ifh::PORT_3}};
  for (const auto& [hop, handle] : circuits) {
    EXPECT_THAT(context_of(hal::add(vpws_label(100, hop))), ImageHas({{4, handle}}));
  }
}

TEST_F(LabelInfoTest, VpwsLabelWithoutCircuitGivesItsCountersBack) {
  const object_ref tunnel = hal::add(next_hop_view(hal::declare(incomplete_te_tunnel())));
  const holdings before = current_holdings();
  for (const object_ref hop : {object_ref{}, tunnel}) {
    const auto label = hal::declare(vpws_label(100, hop));
    EXPECT_EQ(hal::create(label), u32{EINVAL});
    EXPECT_EQ(current_holdings(), before);
    EXPECT_EQ(hal::remove(label), 0u);
  }
}

TEST_F(LabelInfoTest, OutgoingLabelsAreCountedOnTheirNextHopIfTheyHaveOne) {
  const next_hop hop = add_next_hop(ifh::PORT_1);
  calls::record();
  for (const auto& plan :
       {swap_label(100, 200, hop), pop_label(101, hop), recursive_label(102, 202)}) {
    const auto label = hal::add(plan);
    EXPECT_THAT(context_of(label), ImageIs({{0, u32{2}}, NO_CHANNEL, counters_of(label)}));
  }
  EXPECT_THAT(calls::logged_names("li_stats"),
              ElementsAre("vyn_fib_li_stats_alloc_nhinfo", "vyn_fib_li_stats_alloc_nhinfo",
                          "vyn_fib_li_stats_alloc"));
  expect_clean_teardown();
}

TEST_F(LabelInfoTest, OutgoingLabelWithoutNextHop) {
  const struct {
    u32 sub_type;
    bool uhp, out_lbl_valid, nh_optional;
    u32 status;
  } cases[] = {{0, false, true, false, EINVAL}, {0, true, false, false, EAGAIN},
               {0, true, true, false, EINVAL},  {8, false, true, true, 0},
               {8, false, true, false, EINVAL}, {9, false, true, true, EINVAL}};
  for (const auto& one : cases) {
    auto plan = label_info(100, one.sub_type);
    plan.attrs.uhp = one.uhp;
    plan.attrs.out_lbl_valid = one.out_lbl_valid;
    plan.attrs.nh_optional = one.nh_optional;
    EXPECT_EQ(hal::create(hal::declare(plan)), one.status) << "case " << &one - cases;
  }
  expect_clean_teardown();
}

TEST_F(LabelInfoTest, MidpointKeepsItsLabelsAndOutlivesAMissingBackup) {
  auto plan = protected_by(recursive_label(100, 200, FIB_HAL_LI_TE_MIDPOINT), {});
  plan.attrs.bkup_label = 300;
  plan.attrs.bkup_lbl_valid = 1;
  const auto label = hal::add(plan);

  EXPECT_THAT(context_of(label), ImageIs({{0, u32{2}},
                                          NO_CHANNEL,
                                          counters_of(label),
                                          {132, u32{100}},
                                          {136, u32{200}},
                                          {140, u8{3}},
                                          {152, u32{300}}}));
  EXPECT_EQ(hal::modify(label), 0u);
}

TEST_F(LabelInfoTest, OnlyATeHeadAsksForAWalk) {
  const auto label = hal::add(recursive_label(100, 200));
  const image before = context_of(label);
  EXPECT_EQ(hal::modify(label), 0u);
  EXPECT_THAT(hal::last_update().walks, IsEmpty());

  label.attrs().li_te_head = 1;
  EXPECT_EQ(hal::modify(label), 0u);
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{0, 0x100, 8, 1}));
  EXPECT_EQ(context_of(label), before);
}

TEST_F(LabelInfoTest, DebugMessagesNameTheLabel) {
  calls::record();
  const auto label = hal::add(label_info(100));
  const call first = calls::logged("buginf").at(0);
  EXPECT_THAT(first.args, ElementsAre(3, 2, 84, 2, label.id()));
  EXPECT_THAT(first.text, testing::MatchesRegex("fib_hal_kord_li_create.*:LL:100, sub_type: 0"));
}

TEST_F(LabelInfoTest, MissingBufferOrContextIsRefused) {
  const auto label = hal::declare(recursive_label(100, 200));
  const tampering faults[] = {
      {[](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }}, {[](fib_hal_obj& obj) {
        static_cast<hal_li*>(obj.databuf->attr_bufs[2])->base.eng_pd_ctx = nullptr;
      }}};
  for (const tampering& fault : faults) {
    EXPECT_EQ(hal::create(label, fault), u32{EINVAL});
    EXPECT_EQ(hal::modify(label, FIB_HAL_ACTION_MODIFY, fault), u32{EINVAL});
    EXPECT_EQ(hal::remove(label, fault), u32{EINVAL});
  }
  expect_clean_teardown();
}

}  // namespace
