#include "lives.h"

#include "builders/frr.h"
#include "builders/interface.h"
#include "builders/l2vpn.h"
#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/lisp.h"
#include "builders/multicast.h"
#include "builders/nexthop.h"
#include "builders/proto_gbl.h"
#include "builders/rldi.h"
#include "builders/srv6.h"
#include "builders/te.h"
#include "builders/tunnel.h"

namespace {

constexpr u32 IPV4 = FIB_HAL_PCODE_IPV4, IPV6 = FIB_HAL_PCODE_IPV6, MPLS = FIB_HAL_PCODE_MPLS;
constexpr u32 LABEL = 24100;

next_hop east(u32 pcode = IPV4) { return add_next_hop(ifh::PORT_0, pcode); }
next_hop west(u32 pcode = IPV4) { return add_next_hop(ifh::PORT_1, pcode); }
object_ref one_path(u32 pcode = IPV4) { return hal::add(ldi_over({east(pcode)}, pcode)); }
object_ref two_paths(u32 pcode = IPV4) {
  return hal::add(ldi_over({east(pcode), west(pcode)}, pcode));
}
object_ref long_stack() { return hal::add(label_stack(labels_from(17001, 6))); }

void route_over(object_ref ldi) { hal::add(ipv4_leaf("10.1.0.0/16", ldi)); }
void route_via(object_ref hop) { route_over(hal::add(ldi_over({hal::add(next_hop_view(hop))}))); }
void label_over(object_ref node) { hal::add(p2mp_label_leaf(LABEL, EOS, node)); }

void leaf_mode(card_config& card) { card.np_words.pholdr_leaf_mode = 1; }
void merge_mode(card_config& card) { card.eos_merge_mode = 1; }
void replication_library(card_config& card) { card.replib_capable = true; }

template <typename Attrs, typename Edit>
blueprint<Attrs> edited(blueprint<Attrs> plan, Edit edit) {
  edit(plan.attrs);
  return plan;
}

auto urpf_change(const hal_idb_urpf& settings) {
  return [&settings](object_ref interface, const tampering& tamper) {
    object<hal_idb>(interface).attrs().urpf = const_cast<hal_idb_urpf*>(&settings);
    return hal::modify(interface, FIB_HAL_ACTION_MODIFY_RPF, tamper);
  };
}

course tx_life(u32 ifh) {
  const auto plan = tx_next_hop(ifh);
  return course(plan)
      .then(edited(plan, [](hal_tx& tx) { tx.mtu = 9000; }))
      .then(edited(plan, [](hal_tx& tx) { tx.nhid = fresh_nhid(); }));
}

/// A leaf that moves from one LDI to another.
template <typename Plan>
course leaf_life(Plan plan, u32 pcode) {
  const object_ref first = one_path(pcode), second = two_paths(pcode);
  return course(plan(first)).then(plan(second));
}

/// A leg joins its node, moves to another NP and leaves.
course leg_life(const mpi_plan& first, const mpi_plan& second) {
  const auto action = [](u32 code) {
    return [=](object_ref leg, const tampering& t) { return send_leg_action(leg, code, t); };
  };
  const auto node_follows = [](object_ref leg, const tampering& tamper) {
    return hal::modify(leg.related(FIB_HAL_OBJECT_MOL), FIB_HAL_ACTION_MODIFY, tamper);
  };
  return course(first)
      .then(action(FIB_HAL_ACTION_BIND))
      .then(node_follows)
      .then(second)
      .then(action(FIB_HAL_ACTION_UNBIND))
      .then(node_follows);
}

course plain_leg_life(u32 out_label) {
  const mol_object node = add_node(midpoint_node(LABEL));
  label_over(node);
  return leg_life(leg_via(node, ifh::PORT_1, out_label), leg_via(node, ifh::PORT_2, out_label));
}

course node_life(const mol_plan& plan) {
  return course(plan).then(FIB_HAL_ACTION_MODIFY).then(FIB_HAL_ACTION_MODIFY);
}

constexpr life LIVES[] = {
    // ---- Settings and interfaces
    {"ProtocolSettings",
     [] { return course(protocol_settings(IPV4, 1)).then(protocol_settings(IPV4, 2)); }},
    {"Interface",
     [] {
       return course(ip_interface(ifh::VLAN))
           .then(FIB_HAL_ACTION_BIND)
           .then(FIB_HAL_ACTION_MODIFY_MTU)
           .then(FIB_HAL_ACTION_UNBIND);
     }},
    {"PwheInterface",
     [] { return course(ip_interface(ifh::PWHE)).then(FIB_HAL_ACTION_INTF_REPLICATE_STATUS); }},
    {"UrpfInterface",
     [] {
       return course(ip_interface(ifh::VLAN))
           .then(urpf_change(STRICT_URPF))
           .then(urpf_change(NO_URPF))
           .then(urpf_change(STRICT_URPF));
     }},

    // ---- Next hops
    {"RxNextHop", [] { return course(rx_next_hop(ifh::PORT_1)).then(FIB_HAL_ACTION_MODIFY); }},
    {"SharedRxNextHop",
     [] {
       west();
       return course(rx_next_hop(ifh::PORT_1)).then(FIB_HAL_ACTION_MODIFY);
     }},
    {"BundleRxNextHop",
     [] { return course(rx_next_hop(ifh::BUNDLE)).then(FIB_HAL_ACTION_MODIFY); }},
    {"TxNextHop", [] { return tx_life(ifh::PORT_1); }},
    {"BundleTxNextHop", [] { return tx_life(ifh::BUNDLE); }},
    {"PwheTxNextHop", [] { return tx_life(ifh::PWHE); }},
    {"SpecialNextHop",
     [] { return course(special_next_hop(FIB_HAL_NH_SPL_PUNT)).then(FIB_HAL_ACTION_MODIFY); }},
    {"GleanNextHop",
     [] {
       const next_hop glean = add_glean_next_hop(ifh::PORT_1);
       return course(special_next_hop(FIB_HAL_NH_SPL_GLEAN, IPV4, glean.rx))
           .then(FIB_HAL_ACTION_MODIFY);
     }},

    // ---- Traffic engineering
    {"TeTunnel",
     [] {
       const next_hop a = east(), b = west();
       return course(te_tunnel(a)).used_by(route_via).then(te_tunnel(b));
     }},
    {"IncompleteTeTunnel",
     [] {
       const next_hop path = east();
       return course(incomplete_te_tunnel()).then(te_tunnel(path));
     }},
    {"ProtectedTeTunnel",
     [] {
       const next_hop path = east();
       const auto backup = hal::add(te_tunnel(west(), BACKUP_TUNNEL));
       const auto plan = protected_te_tunnel(path, add_mpls_frr(path, backup).protect, backup);
       return course(plan).then(te_tunnel(path)).then(plan);
     }},
    {"ProtectedTpTunnel",
     [] {
       const next_hop a = east(), b = west();
       return course(protected_tp_tunnel(a, hal::add(mpls_tp_protect(a)), b,
                                         hal::add(mpls_tp_protect(b))))
           .then(FIB_HAL_ACTION_MODIFY);
     }},
    {"SrTeTunnel",
     [] {
       return course(sr_te_tunnel(two_paths(MPLS), two_paths(MPLS), 2)).then(FIB_HAL_ACTION_MODIFY);
     }},
    {"Ipv6SideOfTunnel",
     [] {
       hal::add(te_tunnel(east()));
       return course(v6te_next_hop()).then(FIB_HAL_ACTION_MODIFY);
     }},

    // ---- Labels and SRv6
    {"SwapLabel",
     [] {
       const next_hop a = east(MPLS), b = west(MPLS);
       return course(swap_label(LABEL, 16001, a)).then(swap_label(LABEL, 16002, b));
     }},
    {"VpwsLabel", [] { return course(vpws_label(LABEL, east())).then(FIB_HAL_ACTION_MODIFY); }},
    {"SrTeLabel",
     [] {
       return course(sr_te_label(LABEL, {16001, 16002}, {16003})).then(FIB_HAL_ACTION_MODIFY);
     }},
    {"LabelStack", [] { return course(label_stack(labels_from(17001, 6))); }},
    {"SidArray", [] { return course(sid_array(sids_from(1, 5))); }},
    {"Sr6Info",
     [] { return course(sr6info_transit(1, {sid(1)})).then(sr6info_transit(1, sids_from(2, 2))); }},
    {"Srv6Settings",
     [] { return course(srv6_encap(sid(1), {sid(0x100)})).then(FIB_HAL_ACTION_GBL_UPDATE); }},

    // ---- Load balancing
    {"Ldi",
     [] {
       const next_hop a = east(), b = west();
       return course(ldi_over({a, b}))
           .used_by(route_over)
           .then(ldi_over({a, b, a, b, a}))
           .then(ldi_over({b, a, b}))
           .then(ldi_over({b}));
     }},
    {"FasttrackLdi",
     [] {
       const next_hop a = east(), b = west();
       return course(ldi_over({a})).used_by(route_over).then(ldi_over({a, b})).then(ldi_over({b}));
     },
     leaf_mode},
    {"LdiWithSideBlocks",
     [] {
       const next_hop a = east(), b = west();
       return course(with_pbts(ldi_over({a, b}), {{0, 0, 1}, {1, 1, 1}}))
           .used_by(route_over)
           .then(with_fastnrldi(with_pbts(ldi_over({a, b, a}), {{0, 0, 2}, {1, 2, 1}})))
           .then(ldi_over({a, b}));
     }},
    {"LabelledLdi",
     [] {
       const next_hop a = east(MPLS), b = west(MPLS);
       const auto plan = ldi_over({a, b}, MPLS)
                             .with(FIB_HAL_OBJECT_LI, hal::add(swap_label(LABEL, 16001, a)), 0)
                             .with(FIB_HAL_OBJECT_LI, hal::add(sr_te_label(24101, {16002})), 1);
       const lfa_pair lfa = add_lfa(a, b);
       return course(plan).then(with_lfa(plan, lfa));
     }},
    {"SharedLdi",
     [] {
       const next_hop a = east(), b = west();
       // Down to one path, it lets go of its own list for this one, which it takes over.
       auto borrowing = with_urpf(shared_ldi({b}), {b});
       borrowing.attrs.urpf.urpf_intf_list_hw_ptr =
           hal::add(with_urpf(shared_ldi({a}), {a})).ctx().urpf_ptr;
       return course(with_urpf(shared_ldi({a, b}), {a, b}))
           .used_by(route_over)
           .then(with_urpf(shared_ldi({b, a}), {b, a}))
           .then(borrowing);
     }},
    {"RecursiveLdi",
     [] {
       const object_ref a = one_path(), b = hal::add(ipv4_leaf("192.0.2.2/32", two_paths()));
       return course(recursive_ldi({a}))
           .used_by(route_over)
           .then(recursive_ldi({a, b, a}))
           .then(recursive_ldi({b, a, b}))
           .then(recursive_ldi({b}));
     }},
    {"RecursiveIpv6Ldi",
     [] {
       const object_ref a = hal::add(ipv6_leaf("2001:db8:ffff::1/128", one_path(IPV6)));
       const object_ref b = hal::add(ipv6_leaf("2001:db8:ffff::2/128", two_paths(IPV6)));
       const object_ref sids = hal::add(sid_array(sids_from(1, 2)));
       return course(recursive_ldi({a}, IPV6)).then(with_sids(recursive_ldi({b, a}, IPV6), sids));
     },
     leaf_mode},
    {"LabelledRecursiveLdi",
     [] {
       const object_ref a = one_path(), stack = long_stack();
       return course(recursive_ldi({a}).with(FIB_HAL_OBJECT_LSPA, stack))
           .then(recursive_ldi({a, a}).with(FIB_HAL_OBJECT_LSPA, stack));
     }},
    {"EncapsulationLdi",
     [] {
       const object_ref a = hal::add(ipv4_encapsulation()), b = hal::add(ipv6_encapsulation());
       return course(encapsulation_ldi({a})).used_by(route_over).then(encapsulation_ldi({a, b}));
     }},
    {"PlaceholderLdi",
     [] {
       const next_hop a = east(), b = west();
       return course(placeholder_ldi(a)).then(placeholder_ldi(b));
     }},
    {"CollapsedLdi",
     [] {
       const next_hop a = east(), b = west();
       return course(collapsed_ldi({{a}, {b}}))
           .used_by(route_over)
           .then(collapsed_ldi({{a, b}, {b, a}}))
           .then(collapsed_ldi({{b}}));
     }},

    // ---- Leaves
    {"Ipv4Route",
     [] { return leaf_life([](object_ref ldi) { return ipv4_leaf("10.1.0.0/16", ldi); }, IPV4); }},
    {"Ipv6Route",
     [] {
       return leaf_life([](object_ref ldi) { return ipv6_leaf("2001:db8::/48", ldi); }, IPV6);
     }},
    {"LinkLocalRoute",
     [] {
       return leaf_life([](object_ref ldi) { return link_local_leaf("fe80::1", ifh::PORT_0, ldi); },
                        IPV6);
     }},
    {"LocalSid",
     [] {
       const object_ref ldi = one_path(IPV6);
       return course(local_sid_leaf("fc00::/64", 1, ldi)).then(local_sid_leaf("fc00::/64", 2, ldi));
     }},
    {"RecursiveRoute",
     [] {
       const object_ref ldi = hal::add(recursive_ldi({one_path()}));
       const object_ref collapsed = hal::add(collapsed_ldi({{east()}})), stack = long_stack();
       return course(ipv4_leaf("10.1.0.0/16", ldi).with(FIB_HAL_OBJECT_LSPA, stack))
           .then(ipv4_leaf("10.1.0.0/16", collapsed));
     }},
    {"Label",
     [] { return leaf_life([](object_ref ldi) { return label_leaf(LABEL, EOS, ldi); }, MPLS); }},
    {"MergedLabel",
     [] {
       hal::add(label_leaf(LABEL, NOT_EOS, one_path(MPLS)));
       return leaf_life([](object_ref ldi) { return label_leaf(LABEL, EOS, ldi); }, MPLS);
     },
     merge_mode},
    {"RecursiveLabel",
     [] {
       const object_ref ldi = hal::add(recursive_ldi({one_path()}));
       return course(vpn_label_leaf(LABEL, EOS, ldi).with(FIB_HAL_OBJECT_LSPA, long_stack()))
           .then(FIB_HAL_ACTION_MODIFY);
     }},
    {"PwheLabel",
     [] {
       return leaf_life([](object_ref ldi) { return pwhe_label_leaf(LABEL, EOS, ldi); }, MPLS);
     }},
    {"DeaggregationLabel",
     [] {
       return course(deag_label_leaf(LABEL, EOS))
           .then(deag_label_leaf(LABEL, EOS, table_id::IPV4_BLUE));
     }},
    {"PseudowireLabel",
     [] {
       const object_ref li = hal::add(vpws_label(LABEL, east()));
       return course(li_label_leaf(FIB_HAL_LEAF_MPLS_VPWS, LABEL, EOS, li))
           .then(FIB_HAL_ACTION_MODIFY);
     }},
    {"P2mpLabel",
     [] {
       const mol_object node = add_node(midpoint_node(LABEL));
       add_leg(node, ifh::PORT_1, 16001);
       return course(p2mp_label_leaf(LABEL, EOS, node)).then(FIB_HAL_ACTION_MODIFY);
     }},

    // ---- Fast reroute
    {"MplsProtect",
     [] {
       return course(mpls_protect(east())).then(FIB_HAL_ACTION_FRR).then(FIB_HAL_ACTION_MODIFY);
     }},
    {"MplsBackup",
     [] {
       const next_hop primary = east();
       return course(mpls_backup(hal::add(mpls_protect(primary)), primary, west()))
           .then(FIB_HAL_ACTION_FRR)
           .then(FIB_HAL_ACTION_MODIFY);
     }},
    {"MplsBackupOverTunnel",
     [] {
       const next_hop primary = east();
       const auto tunnel = hal::add(te_tunnel(west(), BACKUP_TUNNEL));
       return course(mpls_backup(hal::add(mpls_protect(primary)), primary, tunnel))
           .then(FIB_HAL_ACTION_FRR)
           .then(FIB_HAL_ACTION_MODIFY);
     }},
    {"LfaProtect",
     [] {
       const auto plan = lfa_protect(east());
       return course(plan)
           .then(edited(plan, [](auto& protect) { protect.frrActive = 1; }), FIB_HAL_ACTION_FRR)
           .then(plan, FIB_HAL_ACTION_FRR_INTF_UP);
     }},
    {"LfaBackup",
     [] {
       const next_hop primary = east();
       const auto plan = lfa_backup(hal::add(lfa_protect(primary)), primary, west());
       return course(plan)
           .then(edited(plan, [](auto& backup) { backup.frrActive = 1; }), FIB_HAL_ACTION_FRR)
           .then(plan, FIB_HAL_ACTION_FRR_INTF_UP)
           .then(FIB_HAL_ACTION_MODIFY);
     }},

    // ---- Multicast
    {"HeadNode", [] { return node_life(head_node(LABEL)); }},
    {"OverlayTailNode", [] { return node_life(with_lspvif(tail_node(LABEL))); }},
    {"BudNode", [] { return node_life(bud_node(LABEL)); }, replication_library},
    {"Leg", [] { return plain_leg_life(16001); }},
    {"ImplicitNullLeg", [] { return plain_leg_life(MPLS_LABEL_IMPLICIT_NULL); }},
    {"RecursiveLeg",
     [] {
       const mol_object node = add_node(midpoint_node(LABEL));
       const object_ref li = hal::add(recursive_label(LABEL, 16001, FIB_HAL_LI_P2MP));
       return leg_life(lfa_leg_of(node, li, one_path(MPLS), ifh::PORT_0),
                       lfa_leg_of(node, li, two_paths(MPLS), ifh::PORT_1));
     }},
    {"LabelRpf",
     [] {
       return course(label_rpf({ifh::PORT_0, ifh::VLAN}))
           .then(label_rpf({ifh::PORT_0, ifh::BUNDLE}));
     }},

    // ---- L2VPN
    {"EcdLdi",
     [] {
       const object_ref te = hal::add(next_hop_view(hal::add(te_tunnel(east()))));
       const object_ref gre = add_gre_next_hop();
       const object_ref label = hal::add(label_leaf(LABEL, EOS, two_paths(MPLS)));
       return course(ecd_ldi(te)).then(ecd_ldi(gre)).then(ecd_ldi(label)).then(ecd_ldi());
     }},
    {"EcdTracker", [] { return course(ecd_tracker()).then(FIB_HAL_ACTION_MODIFY); }},

    // ---- Tunnels, LISP and VRF tables
    {"GreTunnel",
     [] {
       const gre_plan plan = gre_tunnel();
       return course(plan).used_by(route_via).then(with_ipv6_transport(plan)).then(plan);
     }},
    {"Ipv6GreTunnel",
     [] { return course(with_ipv6_transport(gre_tunnel())).then(FIB_HAL_ACTION_MODIFY); }},
    {"Ipv4Encapsulation",
     [] { return course(ipv4_encapsulation()).then(ipv4_encapsulation("198.51.100.21")); }},
    {"Ipv6Encapsulation",
     [] { return course(ipv6_encapsulation()).then(ipv6_encapsulation("2001:db8::21")); }},
    {"VrfTable",
     [] {
       const auto plan = decapsulating_table();
       return course(plan)
           .then(edited(plan, [](hal_table& vrf) { vrf.ipv6_decap = 0; }))
           .then(plan);
     }},
    {"InstanceMapping", [] { return course(instance_mapping(100)).then(FIB_HAL_ACTION_MODIFY); }},
    {"SourceFilter", [] { return course(source_filter(100)).then(FIB_HAL_ACTION_MODIFY); }},
};

}  // namespace

std::span<const life> all_lives() { return LIVES; }
