// Interface objects.
//
//   const auto port = hal::add(ip_interface(ifh::PORT_1));
//   hal::modify(port, FIB_HAL_ACTION_BIND);
//   set_urpf(port, STRICT_URPF);
#pragma once

#include "fib_hal_kord_interface.h"
#include "standin_network.h"
#include "standin_objects.h"

namespace standin {

/// The protocol code of the object that stands for an interface as a whole.
inline constexpr u32 PCODE_NONE = 0;

inline constexpr u32 DEFAULT_MTU = 1500;

/// The type that the card's configuration gives a handle; an unknown one is Ethernet.
u32 interface_type(u32 ifh);

u32 default_table(u32 pcode);

/// An interface in its protocol's default table, without uRPF. On ifh::PWHE it starts out enabled
/// and replicated, so that it has counters.
blueprint<hal_idb> ip_interface(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4);

inline constexpr hal_idb_urpf NO_URPF{};
inline constexpr hal_idb_urpf STRICT_URPF{.urpf_enable = 1, .urpf_options = 0, .urpf_no_list = 0};
inline constexpr hal_idb_urpf LOOSE_URPF{.urpf_enable = 1, .urpf_options = 0, .urpf_no_list = 1};

// Each changes the HAL's state of an interface and runs the modify that announces it.
u32 set_urpf(object<hal_idb> interface, const hal_idb_urpf& settings);
u32 set_protocol_enabled(object<hal_idb> interface, bool enabled);
u32 set_replicated(object<hal_idb> interface, bool replicated);

}  // namespace standin
