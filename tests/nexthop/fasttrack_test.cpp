/*
 * Puts next hops on different interfaces, copies their attributes into an nh_all and asks the
 * engine whether that copy qualifies for the IP and the MPLS fasttrack. Interface and card
 * settings decide the answer, so they are changed before the next hop in question is added. Later
 * tests pass such a copy to the engine's process calls and check which contexts get linked or
 * stored as references.
 */
#include "builders/te.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_rsrc.h"
#include "nexthop_test.h"

namespace {

using FasttrackTest = NextHopTest;
using ip_and_mpls = std::pair<u32, u32>;

nh_all buffer_of(object_ref view) {
  nh_all nh;
  view.copy_attrs(&nh);
  return nh;
}

// Both answers come from one copy, IP first, so {1, 0} means IP only. The copy is fresh on each
// call, which lets a test change an attribute and simply ask again.
ip_and_mpls qualifies(object_ref view, u8 npaths = 1) {
  const nh_all nh = buffer_of(view);
  return {ENGINE(vyn_nh_all_qualifies_for_fasttrack)(npaths, &nh),
          ENGINE(vyn_nh_all_qualifies_for_mpls_fasttrack)(npaths, &nh)};
}

TEST_F(FasttrackTest, TheReceiveSideDecidesWhatQualifies) {
  // With nhid_capable off, PORT_2 keeps its IP answer but loses the MPLS one that PORT_1 gets.
  card::interface(ifh::PORT_2).nhid_capable = false;
  card::interface(ifh::REMOTE_BUNDLE).sat_lag_hash = 1;
  const std::pair<u32, ip_and_mpls> cases[] = {
      {ifh::PORT_1, {1, 1}},           {ifh::PORT_2, {1, 0}},       {ifh::REMOTE_SLOT_PORT, {1, 1}},
      {ifh::REMOTE_RACK_PORT, {0, 0}}, {ifh::MANAGEMENT, {0, 0}},   {ifh::BUNDLE, {0, 1}},
      {ifh::BUNDLE_VLAN, {0, 1}},      {ifh::REMOTE_BUNDLE, {0, 0}}};
  for (const auto& [ifh, expected] : cases)
    EXPECT_EQ(qualifies(add_next_hop(ifh)), expected) << ifh;

  const next_hop hop = add_next_hop(ifh::PORT_1);
  // A second path alone turns the {1, 1} of this same interface into {0, 0}.
  EXPECT_EQ(qualifies(hop, 2), ip_and_mpls(0, 0));
  hop.rx.attrs().is_ipsec = 1;
  EXPECT_EQ(qualifies(hop), ip_and_mpls(0, 1));
  EXPECT_EQ(qualifies(add_glean_next_hop(ifh::PORT_1)), ip_and_mpls(0, 0));
}

TEST_F(FasttrackTest, IpNeedsTheCapabilityAndMplsASingleRack) {
  ENGINE(engine_rsrc_ctx)[FIB_HAL_PROTO_COMM]->rack_serial_present = 1;
  EXPECT_EQ(qualifies(add_next_hop(ifh::PORT_1)), ip_and_mpls(1, 0));

  card_config no_collapse;
  no_collapse.caps.lsr_midpt_collapse = 0;
  start_card(no_collapse);
  EXPECT_EQ(qualifies(add_next_hop(ifh::PORT_1)), ip_and_mpls(0, 1));
}

TEST_F(FasttrackTest, ProcessingLinksTheContexts) {
  const next_hop hop = add_next_hop(ifh::PORT_1);
  nh_all nh = buffer_of(hop);
  nh_pd_ctx* nh_ref = nullptr;
  const auto process = [&] {
    return ENGINE(vyn_fib_hal_kord_nhinfo_process_fasttrack)(&nh, &nh_ref);
  };
  EXPECT_EQ(process(), 0u);
  EXPECT_EQ(nh_ref, &hop.tx.ctx());
  EXPECT_EQ(hop.tx.ctx().linked_ctx, &hop.rx.ctx());
  EXPECT_EQ(hop.rx.ctx().phy_ifh, ifh::PORT_1);

  // Only the copy loses its context, not hop.tx. nh_ref still points to the context from the first
  // call, so the failing call has to reset it.
  nh.u.tx.base.eng_pd_ctx = nullptr;
  EXPECT_EQ(process(), 0x4B509000u);
  EXPECT_EQ(nh_ref, nullptr);
  // The copied tx context is still null here, so success shows that the RX type does not need it.
  nh.type = FIB_HAL_OBJECT_NHINFO_RX;
  EXPECT_EQ(process(), 0u);
  EXPECT_EQ(nh_ref, &hop.rx.ctx());
  nh.type = FIB_HAL_OBJECT_TE_NH;
  EXPECT_EQ(process(), 0x4B508400u);
}

TEST_F(FasttrackTest, ATeTunnelQualifiesForMplsThroughItsPath) {
  const next_hop path = add_next_hop(ifh::PORT_1);
  const auto tunnel = hal::add(te_tunnel(path));
  const auto view = hal::add(next_hop_view(tunnel));
  EXPECT_EQ(qualifies(view), ip_and_mpls(0, 1));
  EXPECT_EQ(qualifies(hal::add(next_hop_view(hal::add(incomplete_te_tunnel(BACKUP_TUNNEL))))),
            ip_and_mpls(0, 0));

  // One ldi serves both passes. The tunnel pass fills fasttrack_te_ref, so the path pass must
  // clear it as well as set fasttrack_nh_ref.
  lwldi_pd_ctx ldi{};
  for (const object_ref used : {object_ref(view), object_ref(path)}) {
    const nh_all nh = buffer_of(used);
    EXPECT_EQ(ENGINE(vyn_fib_hal_kord_nhinfo_process_mpls_fasttrack)(&nh, &ldi), 0u);
    EXPECT_EQ(ldi.fasttrack_te_ref, used == view ? &tunnel.ctx() : nullptr);
    EXPECT_EQ(ldi.fasttrack_nh_ref, used == view ? nullptr : &path.tx.ctx());
  }
}

}  // namespace
