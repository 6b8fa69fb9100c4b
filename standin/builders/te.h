// Traffic-engineering tunnels. A `path` is the generic view of a next hop (see nexthop.h, which
// also has the view of a tunnel); a `protect` is an MPLS fast-reroute protect next hop.
#pragma once

#include "fib_hal_kord_te.h"
#include "standin_network.h"
#include "standin_objects.h"

namespace standin {

struct te_options {
  u32 ifh = ifh::TE_TUNNEL;
  u32 local_label = 24001;
  u32 outlabel = 16001;  ///< 0 for none.
};

/// For a second tunnel beside one with the defaults.
inline constexpr te_options BACKUP_TUNNEL{ifh::TE_BACKUP_TUNNEL, 24002, 16002};

// The further labels of a protected tunnel.
inline constexpr u32 TE_MERGE_POINT_LABEL = 17001;
inline constexpr u32 TP_BACKUP_LABEL = 25001;

/// The nhid that the builders give a tunnel.
constexpr u32 te_nhid(u32 local_label) { return 0x40000 + local_label; }

blueprint<hal_te_nh> te_tunnel(object_ref path, const te_options& options = {});

/// A tunnel that has no path yet.
blueprint<hal_te_nh> incomplete_te_tunnel(const te_options& options = {});

blueprint<hal_te_nh> protected_te_tunnel(object_ref path, object_ref protect,
                                         object<hal_te_nh> backup, const te_options& options = {});

blueprint<hal_te_nh> te_tunnel_over(object<hal_te_nh> carrier, object_ref path,
                                    const te_options& options = {});

blueprint<hal_te_nh> tp_tunnel(object_ref path, const te_options& options = {});

/// `selector` is the protect whose special rx adjacency chooses between the two paths.
blueprint<hal_te_nh> protected_tp_tunnel(object_ref path, object_ref protect,
                                         object_ref backup_path, object_ref selector,
                                         const te_options& options = {});

/// A Segment Routing tunnel over two light-weight LDIs, of which `ldi` has `paths` paths.
blueprint<hal_te_nh> sr_te_tunnel(object_ref ldi, object_ref lsp_ldi, u32 paths,
                                  object_ref backup_path = {}, const te_options& options = {});

/// The IPv6 side of a tunnel, with its ECD tracker. Set `hal_ctx().flags` to
/// FIB_HAL_V6TE_FOLLOWS_TRACKER to have it act on the tracker's changes.
blueprint<hal_v6te_nh> v6te_next_hop(object_ref tracker = {}, u32 tunnel_ifh = ifh::TE_TUNNEL);

}  // namespace standin
