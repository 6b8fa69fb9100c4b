// GRE tunnels and LISP's IP encapsulations. A tunnel is used through its generic view, like any
// next hop; an encapsulation is a path of encapsulation_ldi().
//
//   const gre_next_hop gre = add_gre_next_hop();
//   hal::add(ldi_over({gre}));
//   hal::modify(gre.tunnel, with_ipv6_transport(gre_tunnel()));
#pragma once

#include <string_view>

#include "fib_hal_kord_ipencap.h"
#include "fib_hal_kord_iptunl.h"
#include "standin_network.h"
#include "standin_objects.h"

namespace standin {

// ---- GRE tunnels

using gre_plan = blueprint<hal_iptunl>;
using gre_object = object<hal_iptunl>;

inline constexpr u32 GRE_MTU = 1476;

/// A complete tunnel from 192.0.2.10 to 198.51.100.20 that carries the protocol `pcode`. It counts
/// on `interface`, or without one on what interface_of() gives.
gre_plan gre_tunnel(u32 ifh = ifh::GRE_TUNNEL, u32 pcode = FIB_HAL_PCODE_IPV4,
                    object_ref interface = {});

/// The same tunnel from 2001:db8::10.
gre_plan with_ipv6_transport(gre_plan plan, std::string_view destination = "2001:db8::20");

/// Takes the place of `tunnel.ctx()`, since a tunnel's attributes lack the common head.
inline iptunl_pd_ctx& gre_ctx(gre_object tunnel) {
  return *static_cast<iptunl_pd_ctx*>(tunnel.raw_ctx());
}

/// A tunnel with its generic view, to which it converts.
struct gre_next_hop {
  gre_object tunnel = {};
  object<nh_all> view = {};

  iptunl_pd_ctx& ctx() const { return gre_ctx(tunnel); }
  operator object_ref() const { return view; }
};

gre_next_hop add_gre_next_hop(const gre_plan& plan = gre_tunnel());

// ---- IP encapsulations. Their LISP header has the instance id 0x001234 and nothing else.

using encap_plan = blueprint<hal_ipencap>;
using encap_object = object<hal_ipencap>;

inline constexpr u16 ENCAP_MTU = 1464;

/// In UDP from 192.0.2.10.
encap_plan ipv4_encapsulation(std::string_view locator = "198.51.100.20",
                              u32 table = table_id::IPV4_DEFAULT);

/// In UDP from 2001:db8::10.
encap_plan ipv6_encapsulation(std::string_view locator = "2001:db8::20",
                              u32 table = table_id::IPV6_DEFAULT);

}  // namespace standin
