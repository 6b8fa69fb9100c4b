#include "standin_network.h"

#include "hal_nexthop.h"

namespace standin {

std::map<u32, interface_config> default_interfaces() {
  const auto bundle = [](u32 type, u16 lag_id, const std::vector<u32>& members) {
    return interface_config{.type = type, .is_virtual = true, .lag_id = lag_id, .members = members};
  };
  const auto on_all_nps = [](u32 type) {
    return interface_config{.type = type, .is_virtual = true};
  };
  const std::vector<u32> members = {ifh::PORT_0, ifh::PORT_1, ifh::REMOTE_SLOT_PORT};

  std::map<u32, interface_config> all = {
      {ifh::PORT_0, {.np = 0}},
      {ifh::PORT_1, {.np = 1, .sfp_count = 1}},
      {ifh::PORT_2, {.np = 2, .sfp_count = 2}},
      {ifh::PORT_3, {.np = 3, .sfp_count = 3}},
      {ifh::VLAN, {.type = FIB_HAL_IFTYPE_VLAN, .np = 1}},
      {ifh::SUBSCRIBER, {.type = FIB_HAL_IFTYPE_MAYBE_BUNDLE_A, .np = 2}},
      {ifh::BY_UIDB, {.type = FIB_HAL_IFTYPE_BY_UIDB_A, .np = 3}},
      {ifh::IFLX, {.type = FIB_HAL_IFTYPE_IFLX_A, .np = 3}},
      {ifh::MANAGEMENT, {.is_management = true}},
      {ifh::REMOTE_SLOT_PORT, {.np = 0, .slot = REMOTE_SLOT}},
      {ifh::REMOTE_RACK_PORT, {.np = 0, .rack = REMOTE_RACK, .slot = REMOTE_SLOT}},
      {ifh::BUNDLE, bundle(FIB_HAL_IFTYPE_BUNDLE, 0x21, members)},
      {ifh::REMOTE_BUNDLE,
       bundle(FIB_HAL_IFTYPE_BUNDLE, 0x22, {ifh::REMOTE_SLOT_PORT, ifh::REMOTE_RACK_PORT})},
      {ifh::BUNDLE_VLAN, bundle(FIB_HAL_IFTYPE_VLAN, 0x21, members)},
      {ifh::BUNDLE_SUBSCRIBER, bundle(FIB_HAL_IFTYPE_MAYBE_BUNDLE_A, 0x21, members)},
      {ifh::PWHE, on_all_nps(FIB_HAL_IFTYPE_NO_NHID_A)},
      {ifh::BVI, on_all_nps(FIB_HAL_IFTYPE_BVI)},
      {ifh::LSPVIF, on_all_nps(FIB_HAL_IFTYPE_NO_NHID_B)},
      {ifh::TE_TUNNEL, on_all_nps(FIB_HAL_IFTYPE_TE_TUNNEL)},
      {ifh::TE_BACKUP_TUNNEL, on_all_nps(FIB_HAL_IFTYPE_TE_TUNNEL)},
      {ifh::GRE_TUNNEL, on_all_nps(FIB_HAL_IFTYPE_GRE_TUNNEL)},
      {ifh::GRE_TUNNEL_2, on_all_nps(FIB_HAL_IFTYPE_GRE_TUNNEL)},
  };

  // No two numbers are alike, so that one taken for another shows.
  u16 serial = 0;
  for (auto& [handle, interface] : all) {
    ++serial;
    interface.ingress_uidb = 0x0100 + serial;
    interface.egress_uidb = 0x0200 + serial;
    interface.sfp = 0x0300 + serial;
    interface.port_id = 0x0040 + serial;
  }
  return all;
}

std::map<u32, u32> default_table_instances() {
  return {
      {table_id::IPV4_DEFAULT, 0x0411}, {table_id::IPV4_RED, 0x0412}, {table_id::IPV4_BLUE, 0x0413},
      {table_id::IPV6_DEFAULT, 0x0621}, {table_id::IPV6_RED, 0x0622}, {table_id::IPV6_BLUE, 0x0623},
      {table_id::MPLS_DEFAULT, 0x0731},
  };
}

}  // namespace standin
