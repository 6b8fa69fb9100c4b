#include "builders/tunnel.h"

#include "builders/address.h"
#include "builders/nexthop.h"

namespace standin {
namespace {

constexpr std::string_view IPV4_SOURCE = "192.0.2.10";
constexpr std::string_view IPV6_SOURCE = "2001:db8::10";
constexpr u8 OUTER_TTL = 255;

void complete_tunnel(object_ref object, void* attrs) {
  auto& tunnel = *static_cast<hal_iptunl*>(attrs);
  complete_base(object, &tunnel.rx);
  complete_base(object, &tunnel.tx);
}

const class_registration tunnel_class({.type = FIB_HAL_OBJECT_IPTUNL_NH,
                                       .complete = complete_tunnel});
const class_registration encapsulation_class({.type = FIB_HAL_OBJECT_IPENCAP});

encap_plan encapsulation(u32 pcode, u32 table) {
  encap_plan plan(FIB_HAL_OBJECT_IPENCAP);
  hal_ipencap& encap = plan.attrs;
  encap.base.proto = pcode;
  encap.l3_mtu = ENCAP_MTU;
  encap.tbl_id = table;
  encap.lisp.instance_id_present = 1;
  encap.lisp.instance_id_and_status[1] = 0x12;
  encap.lisp.instance_id_and_status[2] = 0x34;
  return plan;
}

}  // namespace

gre_plan gre_tunnel(u32 ifh, u32 pcode, object_ref interface) {
  gre_plan plan(FIB_HAL_OBJECT_IPTUNL_NH);
  hal_iptunl& tunnel = plan.attrs;
  tunnel.rx = rx_next_hop(ifh, pcode).attrs;
  tunnel.tx.base.proto = pcode;
  tunnel.tx.ifh = ifh;
  tunnel.tx.iftype = tunnel.rx.iftype;
  tunnel.tx.mtu = GRE_MTU;
  parse_address(AF_INET, IPV4_SOURCE, &tunnel.addrs.v4.src);
  parse_address(AF_INET, "198.51.100.20", &tunnel.addrs.v4.dst);
  tunnel.rx_param_ipv4 = tunnel.addrs.v4.dst;
  return plan.with(FIB_HAL_OBJECT_IDB, interface ? interface : interface_of(ifh, pcode));
}

gre_plan with_ipv6_transport(gre_plan plan, std::string_view destination) {
  hal_iptunl& tunnel = plan.attrs;
  tunnel.gre_ipv6_transport = tunnel.rx_ipv6_transport = 1;
  parse_address(AF_INET6, IPV6_SOURCE, tunnel.addrs.v6.src);
  parse_address(AF_INET6, destination, tunnel.addrs.v6.dst);
  return plan;
}

gre_next_hop add_gre_next_hop(const gre_plan& plan) {
  const gre_object tunnel = hal::add(plan);
  return {tunnel, hal::add(next_hop_view(tunnel))};
}

encap_plan ipv4_encapsulation(std::string_view locator, u32 table) {
  encap_plan plan = encapsulation(FIB_HAL_PCODE_IPV4, table);
  hal_ipencap_ipv4_header& header = plan.attrs.outer.ipv4.header;
  header.version_ihl = 0x45;
  header.ttl = OUTER_TTL;
  header.protocol = IPPROTO_UDP;
  parse_address(AF_INET, IPV4_SOURCE, header.src);
  parse_address(AF_INET, locator, header.dst);
  return plan;
}

encap_plan ipv6_encapsulation(std::string_view locator, u32 table) {
  encap_plan plan = encapsulation(FIB_HAL_PCODE_IPV6, table);
  hal_ipencap_ipv6_header& header = plan.attrs.outer.ipv6.header;
  header.version_class_flow[0] = 0x60;
  header.next_header = IPPROTO_UDP;
  header.hop_limit = OUTER_TTL;
  parse_address(AF_INET6, IPV6_SOURCE, header.src);
  parse_address(AF_INET6, locator, header.dst);
  return plan;
}

}  // namespace standin
