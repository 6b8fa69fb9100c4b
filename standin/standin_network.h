// The interfaces and VRF tables of the router that the card is part of, and the set that a card has
// unless it is configured otherwise.
#pragma once

#include <map>
#include <vector>

#include "plat_interface.h"
#include "plat_types.h"

namespace standin {

inline constexpr u32 LOCAL_RACK = 1;
inline constexpr u32 REMOTE_RACK = 0;
inline constexpr u32 LOCAL_SLOT = 2;
inline constexpr u32 REMOTE_SLOT = 5;

/// An interface type that the engine has no rule for.
inline constexpr u32 IFTYPE_ETHERNET = 15;

struct interface_config {
  u32 type = IFTYPE_ETHERNET;
  u32 np = VYN_CHANNEL_ALL_NPS;
  u32 rack = LOCAL_RACK;
  u32 slot = LOCAL_SLOT;
  u16 ingress_uidb = 0;
  u16 egress_uidb = 0;
  bool ready = true;  ///< Until it is, its uidbs and its NP are "not available yet".
  bool is_virtual = false;
  bool is_management = false;
  u16 session_id = 0;  ///< A subscriber's; 0 for none.

  // A bundle, or an interface on one.
  u16 lag_id = 0;  ///< 0 for any other interface.
  std::vector<u32> members = {};
  u8 sat_lag_hash = 0;  ///< 0: not behind a satellite.

  // The way across the fabric.
  u16 sfp = 0;
  u8 sfp_count = 0;  ///< 0 to 3.
  u8 rhb = 0;
  u16 port_id = 0;
  bool nhid_capable = true;
};

/// The handles of the default interfaces.
namespace ifh {

inline constexpr u32 PORT_0 = 0x04000140;  ///< On NP 0, and so on.
inline constexpr u32 PORT_1 = 0x04000180;
inline constexpr u32 PORT_2 = 0x040001C0;
inline constexpr u32 PORT_3 = 0x04000200;
inline constexpr u32 VLAN = 0x04000240;        ///< On PORT_1.
inline constexpr u32 SUBSCRIBER = 0x04000280;  ///< On PORT_2.
inline constexpr u32 BY_UIDB = 0x040002C0;     ///< On PORT_3.
inline constexpr u32 IFLX = 0x04000300;        ///< On PORT_3.
inline constexpr u32 MANAGEMENT = 0x04000340;  ///< On no NP.

inline constexpr u32 REMOTE_SLOT_PORT = 0x0A000140;
inline constexpr u32 REMOTE_RACK_PORT = 0x4A000140;

inline constexpr u32 BUNDLE = 0x00000420;         ///< Of PORT_0, PORT_1 and REMOTE_SLOT_PORT.
inline constexpr u32 REMOTE_BUNDLE = 0x00000460;  ///< Of REMOTE_SLOT_PORT and REMOTE_RACK_PORT.
inline constexpr u32 BUNDLE_VLAN = 0x000004A0;
inline constexpr u32 BUNDLE_SUBSCRIBER = 0x000004E0;
inline constexpr u32 PWHE = 0x00000520;
inline constexpr u32 BVI = 0x00000560;
inline constexpr u32 LSPVIF = 0x000005A0;
inline constexpr u32 TE_TUNNEL = 0x000005E0;
inline constexpr u32 TE_BACKUP_TUNNEL = 0x00000620;
inline constexpr u32 GRE_TUNNEL = 0x00000660;
inline constexpr u32 GRE_TUNNEL_2 = 0x000006A0;

inline constexpr u32 UNKNOWN = 0x0BAD0000;  ///< No interface has it.

}  // namespace ifh

/// The ids of the default tables.
namespace table_id {

inline constexpr u32 IPV4_DEFAULT = 0x51000100;
inline constexpr u32 IPV4_RED = 0x51000200;
inline constexpr u32 IPV4_BLUE = 0x51000300;
inline constexpr u32 IPV6_DEFAULT = 0x52000100;
inline constexpr u32 IPV6_RED = 0x52000200;
inline constexpr u32 IPV6_BLUE = 0x52000300;
inline constexpr u32 MPLS_DEFAULT = 0x53000100;

inline constexpr u32 UNKNOWN = 0x5BAD0000;  ///< No table has it.

}  // namespace table_id

std::map<u32, interface_config> default_interfaces();
std::map<u32, u32> default_table_instances();

}  // namespace standin
