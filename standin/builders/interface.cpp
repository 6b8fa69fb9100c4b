/*
 * Builds interface objects and changes their uRPF, protocol and replication settings. Each setter
 * first stores the new value in the interface's HAL context, then calls hal::modify with the
 * action that names the change. A stored value stays even if that modify fails.
 */
#include "builders/interface.h"

#include "standin_interfaces.h"

namespace standin {
namespace {

/// The HAL's context of an interface, with the settings that its attributes point at.
struct interface_state {
  // Being first, it shares its address with the whole context.
  hal_idb_pd_ctx flags;
  hal_idb_urpf urpf;
};

interface_state& state_of(object_ref interface) {
  return *static_cast<interface_state*>(interface.raw_hal_ctx());
}

void complete_interface(object_ref interface, void* attrs) {
  complete_base(interface, attrs);
  hal_idb_pd_ctx& flags = state_of(interface).flags;
  // The defaults apply only while is_pwhe is 0. After set_protocol_enabled(false), a further
  // completion finds is_pwhe at 1 and leaves proto_en at 0.
  if (static_cast<hal_idb*>(attrs)->ifhandle == ifh::PWHE && !flags.is_pwhe) {
    flags.is_pwhe = flags.proto_en = flags.replicate_state = 1;
  }
}

const class_registration interface_class({.type = FIB_HAL_OBJECT_IDB,
                                          .hal_ctx_size = sizeof(interface_state),
                                          .complete = complete_interface});

}  // namespace

u32 interface_type(u32 ifh) {
  const interface_config* interface = find_interface(ifh);
  // A handle without a configuration counts as Ethernet.
  return interface ? interface->type : IFTYPE_ETHERNET;
}

u32 default_table(u32 pcode) {
  if (pcode == FIB_HAL_PCODE_MPLS) return table_id::MPLS_DEFAULT;
  // Any code other than MPLS and IPv6 gets the IPv4 table.
  return pcode == FIB_HAL_PCODE_IPV6 ? table_id::IPV6_DEFAULT : table_id::IPV4_DEFAULT;
}

blueprint<hal_idb> ip_interface(u32 ifh, u32 pcode) {
  blueprint<hal_idb> plan(FIB_HAL_OBJECT_IDB);
  plan.attrs.base.proto = pcode;
  plan.attrs.ifhandle = ifh;
  plan.attrs.if_type = interface_type(ifh);
  plan.attrs.mtu = DEFAULT_MTU;
  plan.attrs.tblid = default_table(pcode);
  return plan;
}

u32 set_urpf(object<hal_idb> interface, const hal_idb_urpf& settings) {
  // The attributes point at this copy, so the caller's settings need not outlive the call.
  state_of(interface).urpf = settings;
  interface.attrs().urpf = &state_of(interface).urpf;
  return hal::modify(interface, FIB_HAL_ACTION_MODIFY_RPF);
}

u32 set_protocol_enabled(object<hal_idb> interface, bool enabled) {
  interface.hal_ctx().proto_en = enabled;
  return hal::modify(interface, FIB_HAL_ACTION_PROTO_ENABLE_INTF);
}

u32 set_replicated(object<hal_idb> interface, bool replicated) {
  interface.hal_ctx().replicate_state = replicated;
  return hal::modify(interface, FIB_HAL_ACTION_INTF_REPLICATE_STATUS);
}

}  // namespace standin
