// What a random network is made of, from the interfaces up to the routes.

#include "builders/frr.h"
#include "builders/interface.h"
#include "builders/l2vpn.h"
#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/lisp.h"
#include "builders/multicast.h"
#include "builders/proto_gbl.h"
#include "builders/rldi.h"
#include "builders/srv6.h"
#include "builders/te.h"
#include "builders/tunnel.h"
#include "random_network.h"
#include "standin_fabric.h"

using namespace standin;

namespace {

constexpr u32 PCODES[] = {FIB_HAL_PCODE_IPV4, FIB_HAL_PCODE_IPV6, FIB_HAL_PCODE_MPLS};
constexpr u32 PORTS[] = {ifh::PORT_0, ifh::PORT_1,     ifh::PORT_2, ifh::PORT_3, ifh::VLAN,
                         ifh::BUNDLE, ifh::SUBSCRIBER, ifh::BVI,    ifh::PWHE};
constexpr u32 PORT_COUNT = std::size(PORTS);
constexpr u32 PHYSICAL_PORTS = 6;  ///< The first ones, which tunnels and fast reroute can take.
constexpr u32 INTERFACES = PORT_COUNT * std::size(PCODES);

u32 port_of(u32 number) { return PORTS[number % PORT_COUNT]; }
u32 pcode_of(u32 number) { return PCODES[number / PORT_COUNT]; }
u32 ip_pcode_of(u32 number) { return PCODES[number % 2]; }
u32 out_label(place& at) { return at.between(16000, 16999); }

/// Mostly small, and now and then as large as can be.
u32 path_count(place& at, u32 most) { return at.between(1, at.one_in(8) ? most : 4); }

// ---- Objects that stand alone

const family settings("protocol settings", 3,
                      [](place& at) { at.put(protocol_settings(PCODES[at.number], at.below(4))); });

const family tables("VRF table", 2, [](place& at) {
  auto plan = decapsulating_table(at.number ? table_id::IPV4_BLUE : table_id::IPV4_DEFAULT);
  plan.attrs.ipv4_decap = at.below(2);
  plan.attrs.ipv6_decap = at.below(2);
  at.put(plan);
});

const family mappings("LISP instance", 3, [](place& at) {
  auto plan = instance_mapping(100 + at.number);
  plan.attrs.iid_data.src_filtering = at.below(2);
  at.put(plan);
});

const family filters("source filter", 4, [](place& at) {
  auto plan = source_filter(100 + at.number / 2, std::vector<u8>(at.number % 2 ? 16 : 4, 0x20));
  plan.attrs.table.iid_data.src_filtering = at.below(2);
  at.put(plan);
});

// A node names a list's id, and an id without interfaces has no bitmaps for that name to lead to.
const family rpf_lists("label RPF", 3, [](place& at) {
  std::vector<u32> accepted{PORTS[at.below(PHYSICAL_PORTS)]};
  for (u32 port = 0; port < PHYSICAL_PORTS; ++port) {
    if (at.one_in(2) && PORTS[port] != accepted.front()) accepted.push_back(PORTS[port]);
  }
  at.put(label_rpf(accepted));
});

const family srv6_settings("SRv6 settings", 1, [](place& at) {
  const auto plan = srv6_encap(sid(at.between(1, 9)), sids_from(0x100, at.between(1, 2)));
  if (!at.existing()) return at.put(plan);
  at.modify([&] {
    return hal::modify(object<hal_sr6g>(at.existing()), plan, FIB_HAL_ACTION_GBL_UPDATE);
  });
});

// The HAL never resizes a stack or a SID array: it makes another.

const family stacks("label stack", 6, [](place& at) {
  at.put(label_stack(labels_from(out_label(at), 1 + at.number * 2)));
});

const family sid_arrays("SID array", 3, [](place& at) {
  at.put(sid_array(sids_from(at.between(0x200, 0x2FF), 4 + at.number * 3)));
});

const family srv6_backups("SRv6 backup path", 2, [](place& at) {
  at.put(as_backup(sr6info_transit(at.between(1, 7), sids_from(0x300, at.between(1, 3)))));
});

const family srv6_paths("SRv6 path", 4, [](place& at) {
  const auto plan = sr6info_transit(at.between(1, 7), sids_from(0x400, at.between(1, 3)));
  at.put(at.number % 2 ? protected_by(plan, at.member(srv6_backups, at.number / 2)) : plan);
});

// ---- Interfaces and next hops

const family interfaces("interface", INTERFACES, [](place& at) {
  const object<hal_idb> interface(at.existing());
  if (!interface) return at.put(ip_interface(port_of(at.number), pcode_of(at.number)));
  at.modify([&] {
    constexpr hal_idb_urpf URPF_MODES[] = {NO_URPF, STRICT_URPF, LOOSE_URPF};
    if (at.one_in(2)) return set_urpf(interface, URPF_MODES[at.below(3)]);
    interface.attrs().mtu = at.between(1280, 9000);
    return hal::modify(interface, at.one_in(2) ? FIB_HAL_ACTION_BIND : FIB_HAL_ACTION_MODIFY_MTU);
  });
});

const family rx_sides("rx next hop", INTERFACES, [](place& at) {
  at.put(rx_next_hop(port_of(at.number), pcode_of(at.number)));
});

/// A fast-switched route names its next hop's nhid, and the HAL would modify the route when that
/// changed; the network does not follow such changes, so the next hops under those routes keep
/// their nhids for life.
constexpr u32 STEADY_NHID_PORTS = 2;
bool keeps_its_nhid(u32 number) {
  return number % PORT_COUNT < STEADY_NHID_PORTS && pcode_of(number) != FIB_HAL_PCODE_MPLS;
}

const family tx_sides("tx next hop", INTERFACES, [](place& at) {
  auto plan =
      tx_next_hop(port_of(at.number), pcode_of(at.number), at.member(interfaces, at.number));
  plan.attrs.mtu = at.between(1280, 9000);
  plan.attrs.incomplete = at.one_in(6);
  const object<hal_tx> old(at.existing());
  if (old && (at.one_in(2) || keeps_its_nhid(at.number))) plan.attrs.nhid = old.attrs().nhid;
  at.put(plan);
});

const family neighbours("neighbour", INTERFACES, [](place& at) {
  at.put(next_hop_view(at.member(tx_sides, at.number), at.member(rx_sides, at.number)));
});

const family remote_sides("remote next hop", 4, [](place& at) {
  const u32 port = at.number < 2 ? ifh::REMOTE_SLOT_PORT : ifh::REMOTE_RACK_PORT;
  at.put(rx_next_hop(port, ip_pcode_of(at.number)));
});

const family remote_neighbours("remote neighbour", remote_sides.size, [](place& at) {
  at.put(next_hop_view(at.member(remote_sides, at.number)));
});

next_hop neighbour_on(place& at, u32 port) {
  return {.rx = object<hal_rx>(at.member(rx_sides, port)),
          .tx = object<hal_tx>(at.member(tx_sides, port)),
          .view = object<nh_all>(at.member(neighbours, port))};
}

next_hop any_physical_neighbour(place& at) { return neighbour_on(at, at.below(PHYSICAL_PORTS)); }

const family specials("special next hop", FIB_HAL_NH_SPL_MAX, [](place& at) {
  const bool is_glean = at.number == FIB_HAL_NH_SPL_GLEAN;
  at.put(special_next_hop(at.number, FIB_HAL_PCODE_IPV4,
                          is_glean ? at.member(rx_sides, 1) : object_ref()));
});

const family special_views("special view", specials.size, [](place& at) {
  at.put(next_hop_view(at.member(specials, at.number)));
});

// ---- Tunnels and fast reroute. Protect n and backup n guard the neighbour on port n. A backup
// rewrites its own entries when its alternate changes, and walks the buckets, or the labels of the
// fast-switched leaves, that copied its adjacencies.

constexpr u32 GRE_PORTS[] = {ifh::GRE_TUNNEL, ifh::GRE_TUNNEL_2};

const family gre_interfaces("GRE interface", 2,
                            [](place& at) { at.put(ip_interface(GRE_PORTS[at.number])); });

const family gre_tunnels("GRE tunnel", 2, [](place& at) {
  const gre_plan plan =
      gre_tunnel(GRE_PORTS[at.number], FIB_HAL_PCODE_IPV4, at.member(gre_interfaces, at.number));
  at.put(at.one_in(2) ? with_ipv6_transport(plan) : plan);
});

const family gre_views("GRE view", 2,
                       [](place& at) { at.put(next_hop_view(at.member(gre_tunnels, at.number))); });

const family encapsulations("IP encapsulation", 4, [](place& at) {
  encap_plan plan = at.number % 2 ? ipv6_encapsulation() : ipv4_encapsulation();
  plan.attrs.l3_mtu = at.between(1280, 1464);
  at.put(plan);
});

const family bypasses("bypass tunnel", 3, [](place& at) {
  const te_options options{ifh::TE_BACKUP_TUNNEL, 24000 + at.number, out_label(at)};
  at.put(te_tunnel(any_physical_neighbour(at), options));
});

object<hal_te_nh> bypass(place& at, u32 number) {
  return object<hal_te_nh>(at.member(bypasses, number));
}
object<hal_te_nh> any_bypass(place& at) { return bypass(at, at.below(bypasses.size)); }

const family mpls_protects("MPLS protect", 4, [](place& at) {
  if (!at.existing() || at.one_in(2)) return at.put(mpls_protect(neighbour_on(at, at.number)));
  at.modify([&] { return hal::modify(at.existing(), FIB_HAL_ACTION_FRR); });
});

const family mpls_backups("MPLS backup", 4, [](place& at) {
  const object_ref protect = at.member(mpls_protects, at.number);
  const next_hop primary = neighbour_on(at, at.number);
  at.put(at.number % 2
             ? mpls_backup(protect, primary, any_bypass(at))
             : mpls_backup(protect, primary, neighbour_on(at, at.number + at.between(1, 2))));
});

const family lfa_protects("LFA protect", 4,
                          [](place& at) { at.put(lfa_protect(neighbour_on(at, at.number))); });

lfa_pair lfa_of(object_ref backup) {
  return {object<hal_ipldp_frr_protect>(backup.related(FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH)),
          object<hal_ipldp_frr_backup>(backup)};
}

const family lfa_backups("LFA backup", 4, [](place& at) {
  if (at.existing() && at.one_in(2)) {
    const lfa_pair pair = lfa_of(at.existing());
    return at.modify([&] { return at.one_in(2) ? switch_over(pair) : switch_back(pair); });
  }
  const object_ref protect = at.member(lfa_protects, at.number);
  const next_hop primary = neighbour_on(at, at.number);
  const next_hop alternate = neighbour_on(at, at.number + at.between(1, 2));
  if (at.number % 2 == 0) return at.put(lfa_backup(protect, primary, alternate));
  at.put(lfa_backup(protect, primary, any_bypass(at)).with(FIB_HAL_OBJECT_NHINFO_RX, alternate.rx));
});

const family te_tunnels("TE tunnel", 4, [](place& at) {
  const te_options options{ifh::TE_TUNNEL, 24100 + at.number, at.one_in(4) ? 0 : out_label(at)};
  const u32 port = at.below(mpls_protects.size);
  const next_hop path = neighbour_on(at, port);
  switch (at.below(4)) {
    case 0:
      return at.put(te_tunnel_over(any_bypass(at), path, options));
    case 1:
      return at.put(
          protected_te_tunnel(path, at.member(mpls_protects, port), any_bypass(at), options));
    default:
      return at.put(te_tunnel(path, options));
  }
});

const family te_views("TE view", te_tunnels.size,
                      [](place& at) { at.put(next_hop_view(at.member(te_tunnels, at.number))); });

// While a tunnel is incomplete, its own entry, its collapse entry and its IPv6 companion hold
// placeholders, and a bucket that copied its path drops.
const family flapping_tunnels("flapping tunnel", 2, [](place& at) {
  const te_options options{ifh::TE_TUNNEL, 24150 + at.number, out_label(at)};
  at.put(at.one_in(2) ? incomplete_te_tunnel(options)
                      : te_tunnel(any_physical_neighbour(at), options));
});

const family flapping_views("flapping view", flapping_tunnels.size, [](place& at) {
  at.put(next_hop_view(at.member(flapping_tunnels, at.number)));
});

const family tp_tunnels("MPLS-TP tunnel", 2, [](place& at) {
  const te_options options{ifh::TE_TUNNEL, 24200 + at.number, out_label(at)};
  const next_hop path = neighbour_on(at, at.number);
  // One that lost its protection would keep its backup entry, which nothing points at any more.
  at.put(at.number == 0
             ? tp_tunnel(path, options)
             : protected_tp_tunnel(path, at.member(mpls_protects, at.number),
                                   any_physical_neighbour(at), at.any(mpls_protects), options));
});

// ---- Label information

const family path_labels("path label", 8, [](place& at) {
  const u32 label = 25000 + at.number;
  const object_ref hop = at.any({&neighbours, &neighbours, &te_views, &flapping_views});
  at.put(at.one_in(4) ? pop_label(label, hop) : swap_label(label, out_label(at), hop));
});

const family midpoint_labels("protected label", mpls_backups.size, [](place& at) {
  const auto plan = swap_label(25100 + at.number, out_label(at), neighbour_on(at, at.number),
                               FIB_HAL_LI_TE_MIDPOINT);
  at.put(protected_by(plan, at.member(mpls_backups, at.number)));
});

const family sr_te_labels("SR-TE label", 3, [](place& at) {
  const auto primary = labels_from(out_label(at), at.between(1, 10));
  at.put(sr_te_label(25200 + at.number, primary, labels_from(17000, at.below(3))));
});

const family vc_labels("VC label", 4, [](place& at) {
  const u32 label = 25300 + at.number;
  at.put(at.number % 2 ? vpls_label(label) : vpws_label(label, any_physical_neighbour(at)));
});

// ---- Load balancing

std::vector<object_ref> any_paths(place& at, u32 count) {
  return at.several(count, {&neighbours, &neighbours, &neighbours, &remote_neighbours,
                            &special_views, &gre_views, &te_views, &flapping_views});
}

void decorate_path(place& at, ldi_plan& plan, u32 path, object_ref hop) {
  if (at.one_in(3)) {
    plan.with(FIB_HAL_OBJECT_LI,
              at.any({&path_labels, &path_labels, &midpoint_labels, &sr_te_labels}), path);
  }
  for (u32 port = 0; port < lfa_backups.size; ++port) {
    if (hop == at.member(neighbours, port) && at.one_in(2)) {
      plan = with_lfa(plan, lfa_of(at.member(lfa_backups, port)), path);
    }
  }
  if (at.one_in(8)) plan.with(FIB_HAL_OBJECT_SR6INFO, at.any(srv6_paths), path);
}

ldi_plan any_ldi(place& at, u32 pcode, u32 fewest = 1) {
  const u32 count = std::max(fewest, path_count(at, LDI_MAX_BUCKETS));
  const auto hops = any_paths(at, count);
  ldi_plan plan = ldi_over(hops, pcode);
  for (u32 path = 0; path < count; ++path) decorate_path(at, plan, path, hops[path]);
  if (at.one_in(3)) plan = with_fastnrldi(plan);
  if (count > 1 && at.one_in(4)) {
    const u8 split = at.between(1, count - 1);
    plan = with_pbts(plan, {{0, 0, split}, {3, split, static_cast<u8>(count - split)}});
  }
  return plan;
}

/// Member 2n + i of the single-path LDIs is over the neighbour on port n, of IPv4 when i is 0 and
/// of IPv6 when it is 1.
u32 neighbour_of_path(u32 number) { return number / 2 + number % 2 * PORT_COUNT; }

/// Over one neighbour whose nhid never changes.
const family single_path_ldis("single-path LDI", 2 * STEADY_NHID_PORTS, [](place& at) {
  at.put(ldi_over({at.member(neighbours, neighbour_of_path(at.number))}, ip_pcode_of(at.number)));
});

const family ip_ldis("IP LDI", 8, [](place& at) { at.put(any_ldi(at, ip_pcode_of(at.number))); });

const family label_ldis("label LDI", 6, [](place& at) { at.put(any_ldi(at, FIB_HAL_PCODE_MPLS)); });

/// A label over one of these is never fast-switched.
const family ecmp_ldis("ECMP label LDI", 3,
                       [](place& at) { at.put(any_ldi(at, FIB_HAL_PCODE_MPLS, 2)); });

const family protected_ldis("protected LDI", lfa_backups.size, [](place& at) {
  ldi_plan plan = ldi_over({neighbour_on(at, at.number)});
  plan.attrs.sub_type = HAL_LWLDI_SUB_TYPE_FRR_PROTECTED;
  at.put(with_lfa(plan, lfa_of(at.member(lfa_backups, at.number))));
});

const family plain_ldis("plain LDI", 2, [](place& at) {
  at.put(ldi_over(at.several(path_count(at, 8), {&neighbours, &flapping_views}),
                  ip_pcode_of(at.number)));
});

const family shared_ldis("shared LDI", 4, [](place& at) {
  const auto paths = at.several(path_count(at, 12), {&neighbours, &remote_neighbours});
  const auto plan = shared_ldi(paths, ip_pcode_of(at.number));
  at.put(at.one_in(3) ? plan : with_urpf(plan, paths));
});

const family collapsed_ldis("collapsed LDI", 3, [](place& at) {
  std::vector<std::vector<object_ref>> paths(at.between(1, 1 + at.number));
  for (auto& path : paths) path = at.several(at.between(1, 3), {&neighbours});
  at.put(collapsed_ldi(paths));
});

/// A leaf cannot point at one on a card that does not collapse.
const family* collapsed_or(const family& other) {
  return config().caps.collapsed_ldi_supported ? &collapsed_ldis : &other;
}

const family sr_te_tunnels("SR-TE tunnel", 2, [](place& at) {
  const object_ref backup = at.one_in(2) ? any_physical_neighbour(at) : object_ref();
  at.put(sr_te_tunnel(at.any(label_ldis), at.any(label_ldis), 1, backup,
                      {ifh::TE_TUNNEL, 24300 + at.number, out_label(at)}));
});

// ---- Routes and labels of the IGP

blueprint<hal_leaf> route(u8 block, u32 number, object_ref ldi) {
  if (ip_pcode_of(number) == FIB_HAL_PCODE_IPV4)
    return ipv4_leaf(block << 24 | number << 8, 24, ldi);
  return ipv6_leaf(ipv6_address{0x20, 0x01, block, static_cast<u8>(number)}, 32, ldi);
}

const family igp_routes("IGP route", 8, [](place& at) {
  at.put(route(10, at.number, at.member(ip_ldis, 2 * at.below(ip_ldis.size / 2) + at.number % 2)));
});

const family igp_labels("IGP label", 8, [](place& at) {
  at.put(label_leaf(26000 + at.number / 2, at.number % 2, at.any(label_ldis)));
});

const family link_local_routes("link-local route", 3, [](place& at) {
  at.put(link_local_leaf("fe80::1", PORTS[at.number], at.any(ip_ldis)));
});

const family local_sids("local SID", 3, [](place& at) {
  const u16 opcode = 0x40 + at.number * 2 + at.below(2);
  at.put(local_sid_leaf("fc00:" + std::to_string(at.number) + "::/64", opcode, at.any(ip_ldis)));
});

const family deag_labels("deaggregation label", 4, [](place& at) {
  const u32 table = at.one_in(2) ? table_id::IPV4_RED : table_id::IPV4_BLUE;
  at.put(deag_label_leaf(26100 + at.number / 2, at.number % 2, table));
});

const family transit_labels("MSPW or MPLS-TP label", 4, [](place& at) {
  const bool is_tp = at.number >= 2;
  at.put(li_label_leaf(is_tp ? FIB_HAL_LEAF_MPLS_TP : FIB_HAL_LEAF_MPLS_MSPW, 26150 + is_tp,
                       at.number % 2, at.any(path_labels),
                       is_tp ? object_ref() : at.any(ecmp_ldis)));
});

const family pw_labels("pseudowire label", vc_labels.size, [](place& at) {
  at.put(li_label_leaf(at.number % 2 ? FIB_HAL_LEAF_MPLS_VPLS : FIB_HAL_LEAF_MPLS_VPWS,
                       25300 + at.number, EOS, at.member(vc_labels, at.number)));
});

// A PW-HE label has no entry of its own, so it cannot share one with another half.
const family pwhe_labels("PW-HE label", 2, [](place& at) {
  at.put(pwhe_label_leaf(26200 + at.number, EOS, at.any(label_ldis)));
});

// ---- L2VPN

// One that left its tunnel would keep the bucket over it, which nothing points at any more.
const family ecd_ldis("ECD LDI", 4, [](place& at) {
  if (at.number % 2) return at.put(ecd_ldi(at.any({&te_views, &gre_views, &flapping_views})));
  at.put(ecd_ldi(at.one_in(4) ? object_ref() : at.any(igp_labels)));
});

const family trackers("ECD tracker", 2, [](place& at) {
  const ecd_object tracked(at.any(ecd_ldis));
  // It is attached only so that it outlives the tracker.
  const auto plan = ecd_tracker().with(FIB_HAL_OBJECT_ECDLDI, tracked);
  if (!at.existing()) at.put(plan);
  const auto state = ecdv2_pointing_at(tracked.ctx().l2vpn_ldi_idx);
  hal::require(pulse(tracker_object(at.existing()), state), "a pulse");
  at.put(plan);
});

const family ipv6_tunnel_sides("IPv6 TE next hop", 2, [](place& at) {
  auto plan = v6te_next_hop(at.any(trackers));
  plan.attrs.incomplete = at.one_in(3);
  at.put(plan);
});

// ---- Recursion

const family placeholders("placeholder LDI", 4, [](place& at) {
  const object_ref parent = at.number % 2 ? at.member(igp_routes, at.number) : object_ref();
  at.put(placeholder_ldi(at.any({&neighbours, &special_views}), parent));
});

rldi_plan any_recursive_ldi(place& at, std::initializer_list<const family*> children) {
  auto paths = at.several(path_count(at, 16), children);
  if (at.one_in(8)) paths.back() = {};
  rldi_plan plan = recursive_ldi(paths, ip_pcode_of(at.number));
  for (u32 path = 0; path < paths.size(); ++path) {
    if (at.one_in(3)) plan.with(FIB_HAL_OBJECT_LSPA, at.any(stacks), path);
  }
  if (paths.size() <= 4 && at.one_in(4)) plan = with_sids(plan, at.any(sid_arrays));
  return at.one_in(3)
             ? with_urpf(plan, at.several(path_count(at, 12), {&neighbours, &remote_neighbours}))
             : plan;
}

const family recursive_ldis("recursive LDI", 6, [](place& at) {
  at.put(any_recursive_ldi(at, {&igp_routes, &igp_labels, &placeholders, &trackers}));
});

const family locator_ldis("encapsulation LDI", 3, [](place& at) {
  at.put(encapsulation_ldi(at.several(path_count(at, 8), {&encapsulations})));
});

const family bgp_routes("BGP route", 6, [](place& at) {
  auto plan = route(20, at.number, at.any(recursive_ldis));
  if (at.one_in(2)) plan.with(FIB_HAL_OBJECT_LSPA, at.any(stacks));
  at.put(at.one_in(4) ? plan.with(FIB_HAL_OBJECT_SR6A, at.any(sid_arrays)) : plan);
});

const family outer_ldis("second-level LDI", 3, [](place& at) {
  at.put(any_recursive_ldi(at, {&bgp_routes, &igp_routes}));
});

const family other_routes("route", 12, [](place& at) {
  at.put(route(30, at.number,
               at.any({&ip_ldis, &plain_ldis, &protected_ldis, &shared_ldis, collapsed_or(ip_ldis),
                       &locator_ldis, &outer_ldis})));
});

// The HAL gives a route over one next hop that next hop's nhid, by which the NP can switch it.
const family fast_routes("fast-switched route", 4, [](place& at) {
  const u32 path = 2 * at.below(STEADY_NHID_PORTS) + at.number % 2;
  auto plan = route(40, at.number, at.member(single_path_ldis, path));
  plan.attrs.nhid = object<hal_tx>(at.member(tx_sides, neighbour_of_path(path))).attrs().nhid;
  at.put(plan);
});

const family vpn_labels("VPN label", 8, [](place& at) {
  const object_ref ldi = at.any({&ecmp_ldis, &recursive_ldis, collapsed_or(ecmp_ldis)});
  // A merged entry has room for one label stack, that of the half written last. When that half
  // goes, the other keeps it, since nothing kept the other's own. So both halves push the same.
  const u32 pair = at.number / 2;
  at.put(vpn_label_leaf(26300 + pair, at.number % 2, ldi)
             .with(FIB_HAL_OBJECT_LSPA, pair ? at.member(stacks, pair) : object_ref()));
});

// ---- Multicast. A node changes its role, its RPF ids and its groups, but shares no id under which
// NP masks are pooled, since labels that share one must share their groups too.

/// Gives the label the other of its two pairs of groups, or gives its label groups alone the other
/// of theirs, which lies apart from its MGIDs.
void regroup(u32 label, bool label_groups_only) {
  constexpr u32 OTHER_PAIR = 0x2000;
  constexpr u32 OTHER_LABEL_PAIR = 0x4000;
  p2mp_fabric groups = card::fabric_of(label);
  for (u32* mgid : {&groups.prim_lbl_mgid, &groups.bkup_lbl_mgid}) {
    *mgid ^= label_groups_only ? OTHER_LABEL_PAIR : OTHER_PAIR;
  }
  if (!label_groups_only) {
    groups.prim_mgid ^= OTHER_PAIR;
    groups.bkup_mgid ^= OTHER_PAIR;
  }
  config().p2mp_labels[label] = groups;
}

const family nodes("replication node", 5, [](place& at) {
  const u32 label = 27000 + at.number;
  const bool is_new = !at.existing();
  if (!is_new && at.one_in(4)) regroup(label, at.one_in(2));
  mol_plan roles[] = {midpoint_node(label), head_node(label), tail_node(label), bud_node(label),
                      with_lspvif(bud_node(label))};
  mol_plan& plan = roles[is_new ? at.number : at.below(std::size(roles))];
  plan.attrs.mol_data.rpf_id = at.one_in(3) ? 0 : label + 0x10000 * at.below(2);
  // The id that the NP checks is a label RPF list's, which is attached only so that it outlives
  // the node. Nodes may share one: it pools nothing. A node keeps its entry once it has one, with
  // the id it had when it last needed the entry, so from then on it keeps its list.
  const mol_object old(at.existing());
  const bool keeps_list = old && old.ctx().ldi_tbl_idx != 0;
  const object<label_rpf_attr> accepted(keeps_list
                                            ? old.related(FIB_HAL_OBJECT_LABEL_RPF)
                                            : (at.one_in(3) ? object_ref() : at.any(rpf_lists)));
  plan.attrs.rpf_id = accepted ? accepted.ctx().rpf_id : 0;
  plan.with(FIB_HAL_OBJECT_LABEL_RPF, accepted);
  // Its first modify gives it its groups and masks.
  if (is_new) at.put(plan);
  at.put(plan);
});

const family leg_labels("leg label", 10, [](place& at) {
  const u32 label = at.number % 4 ? out_label(at) : MPLS_LABEL_IMPLICIT_NULL;
  at.put(swap_label(27000 + at.number % nodes.size, label,
                    neighbour_on(at, at.number % PHYSICAL_PORTS), FIB_HAL_LI_P2MP));
});

const family legs("multicast leg", leg_labels.size, [](place& at) {
  const object_ref node = at.member(nodes, at.number % nodes.size);
  const object<hal_li> li(at.member(leg_labels, at.number));
  const u32 primary = PORTS[at.below(PHYSICAL_PORTS)];
  const u32 backup = at.one_in(3) ? PORTS[at.below(PHYSICAL_PORTS)] : 0;
  const bool is_new = !at.existing();
  if (at.number % 3) {
    at.put(leg_of(node, li, primary, backup));
  } else {
    const family& children = config().np_words.pholdr_leaf_mode ? igp_labels : label_ldis;
    at.put(lfa_leg_of(node, li, at.any(children), primary, backup));
  }
  if (is_new) at.modify([&] { return bind_leg(at.existing()); });
});

const family p2mp_ecd_ldis("P2MP ECD LDI", 2,
                           [](place& at) { at.put(p2mp_ecd_ldi(at.any(nodes))); });

// The last two are the other halves of the first two labels, over any node.
const family p2mp_labels("P2MP label", nodes.size + 2, [](place& at) {
  if (at.number >= nodes.size) {
    return at.put(p2mp_label_leaf(27000 + at.number - nodes.size, NOT_EOS, at.any(nodes)));
  }
  at.put(p2mp_label_leaf(27000 + at.number, EOS, at.member(nodes, at.number)));
});

}  // namespace
