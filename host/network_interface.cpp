/*
 * Adds a VLAN interface with a VRF and an MTU, binds it, and then turns on strict uRPF. The VRF,
 * MTU and uRPF state are read back from the uidb library, and the interface list from the engine's
 * context, so the printed line joins both views of one interface.
 */
#include <cstdio>

#include "builders/interface.h"
#include "network.h"
#include "standin_uidb.h"

using namespace standin;

void program_interfaces() {
  heading("Interfaces");

  auto plan = ip_interface(ifh::VLAN);
  plan.attrs.tblid = table_id::IPV4_RED;
  plan.attrs.mtu = 9000;
  const auto vlan = hal::add(plan);
  hal::require(hal::modify(vlan, FIB_HAL_ACTION_BIND), "the bind of an interface");
  hal::require(set_urpf(vlan, STRICT_URPF), "strict uRPF on an interface");

  // An interface has no show, so this is what the uidb library was told.
  const auto feature = [](uidb_feature_id id) { return card::uidb_feature(ifh::VLAN, id).value(); };
  say("A VLAN joins a VRF and checks the source address of what it receives (strict uRPF)");
  std::printf("VRF id %#x, MTU %u, uRPF %s with interface list %#x\n", feature(UIDB_FEATURE_VRF_ID),
              feature(UIDB_FEATURE_MTU), feature(UIDB_FEATURE_URPF_ENABLE) ? "on" : "off",
              vlan.ctx().idb_urpf_ptr);
}
