/*
 * Answers questions about interfaces by looking their handles up in the configuration at each
 * call, so a changed setting shows in the next answer. Queries that need a ready interface on this
 * card share the checks of look_up(); the others apply rules of their own. An adjacency record
 * holds just a handle, which leads back to the same table, and two functions use it to fill the
 * egress part of a next-hop context.
 */
#include "standin_interfaces.h"

#include <cerrno>
#include <cstring>

#include "fib_hal_kord_nexthop.h"
#include "standin_calls.h"
#include "standin_state.h"
#include "standin_stats.h"

using namespace standin;

namespace {

/// An adjacency record is nothing but the handle of its interface.
struct adjacency_records {
  // Key and value are the same handle; the address of the value is what serves as `pd_adj`.
  state_map<u32, u32> by_ifh;
};
std::mutex adjacency_mutex;

const interface_config* interface_behind(const void* pd_adj) {
  if (pd_adj) return find_interface(*static_cast<const u32*>(pd_adj));
  calls::illegal("an adjacency record is null");
  return nullptr;
}

// A virtual interface is local on whichever card asks; others must match in both rack and slot.
bool is_local(const interface_config& interface) {
  return interface.is_virtual ||
         (interface.rack == config().rack && interface.slot == config().slot);
}

/// Opens a look-up of what only the NPs that hold an interface know, and has `answer` store it.
template <typename Answer>
u32 look_up(const char* call, u32 ifh, Answer answer) {
  if (const u32 rc = calls::enter(call, {ifh})) return rc;
  const auto* interface = find_interface(ifh);
  // ENODEV means that the handle is unknown, ENOENT that the interface exists but is not ready,
  // sits on another card or is a management port. `answer` has not run in either case, so the
  // caller's outputs keep their old values.
  if (!interface) return ENODEV;
  if (!interface->ready || !is_local(*interface) || interface->is_management) return ENOENT;
  answer(*interface);
  return 0;
}

u32 look_up_channel(const char* call, u32 ifh, u32* channel) {
  return look_up(call, ifh, [&](const auto& interface) { *channel = interface.np; });
}

vyn_bundle_info describe_bundle(const interface_config& bundle) {
  vyn_bundle_info info{};
  info.lag_id = bundle.lag_id;
  for (const u32 ifh : bundle.members) {
    const auto* member = find_interface(ifh);
    if (!member) continue;
    if (is_local(*member) && member->ready) info.has_local_active_member = 1;
    // The count goes on beyond VYN_BUNDLE_MAX_MEMBERS although later members are not stored, so a
    // reader of `members` has to cap it. The local-member flag is set before this limit applies.
    // Handles without an interface are not counted.
    const u32 position = info.member_count++;
    if (position >= VYN_BUNDLE_MAX_MEMBERS) continue;
    info.members[position].on_other_rack = member->rack != config().rack;
    info.members[position].slot = member->slot;
  }
  return info;
}

void set_flag(nh_pd_ctx& ctx, u16 flag, bool on) {
  ctx.egress_flags = on ? ctx.egress_flags | flag : ctx.egress_flags & ~flag;
}

void fill_egress(nh_pd_ctx& ctx, const interface_config& interface, const hal_rx& rx) {
  // The old count must be cleared first, since setting only adds bits: a 2 over an old 1 would
  // otherwise read as 3.
  set_flag(ctx, NH_EGRESS_SFCNT_MASK, false);
  set_flag(ctx, interface.sfp_count << NH_EGRESS_SFCNT_SHIFT & NH_EGRESS_SFCNT_MASK, true);
  ctx.rhb = interface.rhb;
  ctx.rx_adj_proto = rx.base.proto;
}

}  // namespace

// Points into the configuration itself, not to a copy.
const interface_config* standin::find_interface(u32 ifh) {
  const auto found = config().interfaces.find(ifh);
  return found == config().interfaces.end() ? nullptr : &found->second;
}

u32 standin::intf_info_get(u32 ifhandle, u64* info) {
  if (const u32 rc = calls::enter(__func__, {ifhandle})) return rc;
  const auto* interface = find_interface(ifhandle);
  if (!interface) return ENODEV;
  *info = interface->port_id;
  return 0;
}

void* card::pd_adj_of(u32 ifh) {
  auto& records = persistent<adjacency_records>();
  const std::lock_guard lock(adjacency_mutex);
  // An existing record is kept, so a handle gets the same address each time. The handle need not
  // belong to an interface; whoever follows the record then finds none.
  return &records.by_ifh.try_emplace(ifh, ifh).first->second;
}

// Handle 0x12345 on NP 2 gives 0xEEC22345. Handles that agree in their low 16 bits share an
// address.
u32 card::tcam_addr_of(u32 ifh, u32 np) { return 0xEE000000 | (0xC0 + np) << 16 | (ifh & 0xFFFF); }

u32 platform_ifhandle_parse_ifhandle(u32 ifh, platform_ifhandle_parts* parts) {
  if (const u32 rc = calls::enter(__func__, {ifh})) return rc;
  const auto* interface = find_interface(ifh);
  if (!interface) return ENODEV;
  *parts = {interface->rack, interface->slot, interface->port_id};
  return 0;
}

u32 platform_ifhandle_is_virtual(u32 ifh) {
  const auto* interface = find_interface(ifh);
  return interface && interface->is_virtual;
}

u32 platform_ifhandle_is_bundle(u32 ifh) {
  const auto* interface = find_interface(ifh);
  return interface && interface->lag_id != 0;
}

u32 platform_ifhandle_is_local(u32 ifh) {
  const auto* interface = find_interface(ifh);
  return interface && is_local(*interface);
}

// An unknown handle is placed in this card's rack, and by fib_hal_engine_get_slotid() in its slot,
// although platform_ifhandle_is_local() answers 0 for it.
u32 fib_hal_engine_get_rackid(u32 ifh) {
  const auto* interface = find_interface(ifh);
  return interface ? interface->rack : config().rack;
}

u32 fib_hal_engine_get_slotid(u32 ifh) {
  const auto* interface = find_interface(ifh);
  return interface ? interface->slot : config().slot;
}

u32 fib_hal_valid_iftype(u32 if_type) {
  if (const u32 rc = calls::enter(__func__, {if_type})) return rc;
  // The result is a status, so 0 accepts the type.
  return if_type == FIB_HAL_IFTYPE_NONE || if_type == FIB_HAL_IFTYPE_TE_TUNNEL ? ENOTSUP : 0;
}

u32 vyn_fwdlib_is_mgmt_interface(const u32* ifh, u32* is_mgmt) {
  if (const u32 rc = calls::enter(__func__, {*ifh})) return rc;
  const auto* interface = find_interface(*ifh);
  // Virtual interfaces are refused like unknown handles, and `is_mgmt` is then left unset.
  if (!interface || interface->is_virtual) return ENOTSUP;
  *is_mgmt = interface->is_management;
  return 0;
}

u32 vyn_ifh_2_channel_id(u32 ifh, u32* channel) { return look_up_channel(__func__, ifh, channel); }

u32 vyn_ifh_2_ingress_uidb_index(u32 ifh, u8* count, u16* uidb) {
  return look_up(__func__, ifh, [&](const auto& interface) {
    *count = 1;
    *uidb = interface.ingress_uidb;
  });
}

u32 vyn_ifh_2_ingress_stats_array(u32 ifh, u32* channel, u32* words) {
  return look_up(__func__, ifh, [&](const auto& interface) {
    *channel = interface.np;
    // `words` needs room for `np_count` entries: it receives the base of every NP, while `channel`
    // names the one that holds the interface.
    for (u32 np = 0; np < config().np_count; ++np) words[np] = card::np_stats_base(np);
  });
}

u32 vyn_ifh_2_egress_uidb_index(u32 ifh, u16* uidb, u32 /*pcode*/) {
  return look_up(__func__, ifh, [&](const auto& interface) { *uidb = interface.egress_uidb; });
}

u32 fib_hal_eng_ifh_2_port_info(u32 ifh, u32* np_complex) {
  return look_up_channel(__func__, ifh, np_complex);
}

u32 fib_hal_eng_ifh_2_port_info_chk_port(u32 ifh, u32* np_complex) {
  return look_up_channel(__func__, ifh, np_complex);
}

// Each complex of this card is a single NP.
u32 vyn_np_complex_to_np(u32 np_complex, u32 /*position*/) { return np_complex; }

u32 vyn_ifh_2_virtual_port_id(u32 ifh, u32* port_id) {
  return look_up(__func__, ifh, [&](const auto&) { *port_id = card::virtual_port_of(ifh); });
}

u32 vyn_ifh_get_adj_info(u32 ifh, u16* sfp, u16* uidb) {
  if (const u32 rc = calls::enter(__func__, {ifh})) return rc;
  const auto* interface = find_interface(ifh);
  if (!interface) return ENODEV;
  *sfp = interface->sfp;
  *uidb = interface->egress_uidb;
  return 0;
}

u32 vyn_l2fib_global_pi_xid_2_pd_xid(u32 pi_xid) { return card::global_xid_of(pi_xid); }

u32 vyn_l2fib_local_pi_xid_2_pd_xid(u32 pi_xid, u16 sfp, u16 uidb, u64 pic) {
  calls::note(__func__, {pi_xid, sfp, uidb, pic});
  return card::local_xid_of(pi_xid);
}

u32 vyn_eth_ea_get_tcam_addr_by_ifh(u32 ifh, pwhe_tcam_addrs* addrs) {
  return look_up(__func__, ifh, [&](const auto&) {
    for (u32 np = 0; np < config().np_count; ++np) {
      const u32 addr = card::tcam_addr_of(ifh, np);
      // The bytes are copied in host order, so on a little-endian machine 0xEEC22345 is stored as
      // 45 23 C2 EE.
      std::memcpy(addrs->addr[np], &addr, sizeof addr);
    }
  });
}

u32 fib_hal_kord_uidb_ecmp_bypass_mode(u32 scope, u32 mode) {
  return calls::enter(__func__, {scope, mode});
}

u32 vyn_bmp_get_bundle_from_ifh_api(u32 ifh, vyn_bundle_info* bundle) {
  if (const u32 rc = calls::enter(__func__, {ifh})) return rc;
  const auto* interface = find_interface(ifh);
  if (!interface || interface->lag_id == 0) return ENOENT;
  *bundle = describe_bundle(*interface);
  return 0;
}

u32 vyn_bmp_get_bundle_from_lagid_api(u16 lag_id, vyn_bundle_info* bundle) {
  if (const u32 rc = calls::enter(__func__, {lag_id})) return rc;
  for (const auto& [ifh, interface] : config().interfaces) {
    // A lag id of 0 marks an interface that is no bundle, so without the first test a query for 0
    // would match an ordinary interface.
    if (lag_id == 0 || interface.lag_id != lag_id) continue;
    *bundle = describe_bundle(interface);
    return 0;
  }
  return ENOENT;
}

u32 fib_hal_engine_lagid_or_sfp(const void* pd_adj, nh_pd_ctx* ctx, const hal_rx* rx) {
  if (const u32 rc = calls::enter(__func__, {rx->ifh})) return rc;
  const auto* interface = interface_behind(pd_adj);
  // Leaves the context untouched if the adjacency does not lead to a bundle.
  if (!interface || interface->lag_id == 0) return ENOENT;

  fill_egress(*ctx, *interface, *rx);
  set_flag(*ctx, NH_EGRESS_LAG | NH_EGRESS_LAG_HASH_EN, true);
  set_flag(*ctx, NH_EGRESS_USE_SAT_LAG_HASH, interface->sat_lag_hash != 0);
  // For a bundle this field carries the lag id in place of an SFP; NH_EGRESS_LAG, set above, marks
  // the difference.
  ctx->sfp = interface->lag_id;
  ctx->sat_lag_hash = interface->sat_lag_hash;
  return 0;
}

u32 fib_hal_engine_adj_fill_rx_sfp(const void* pd_adj, nh_pd_ctx* ctx, const hal_rx* rx,
                                   const engine_caps* /*caps*/) {
  if (const u32 rc = calls::enter(__func__, {rx->ifh})) return rc;
  const auto* interface = interface_behind(pd_adj);
  if (!interface) return ENODEV;

  // The context is updated in place: the flags set or cleared here follow the interface that
  // `pd_adj` leads to, and the LAG flags are not touched. `rx` supplies the protocol, and its
  // handle is merely recorded.
  fill_egress(*ctx, *interface, *rx);
  set_flag(*ctx, NH_EGRESS_RPDRP, false);
  set_flag(*ctx, NH_EGRESS_TORP, interface->is_management);
  set_flag(*ctx, NH_EGRESS_RMT, interface->rack != config().rack);
  set_flag(*ctx, NH_EGRESS_NHID_CAPABLE, interface->nhid_capable);
  ctx->sfp = interface->sfp;
  ctx->rid = interface->rack;
  ctx->egress_port_id = interface->port_id;
  return 0;
}

u32 fib_hal_engine_nhid_capable(const void* pd_adj) {
  const auto* interface = interface_behind(pd_adj);
  return interface && interface->nhid_capable;
}

u32 fib_hal_engine_adj2uidb(u64 uidb_ref) {
  constexpr u32 NOT_PART_OF_THE_UIDB = 0x5A5A0000;
  // The cast keeps the low 32 bits, where uidb_ref_of() puts the handle. The caller must take the
  // low 16 bits of the result: uidb 0x12 comes back as 0x5A5A0012, and an unknown handle as
  // 0x5A5A0000.
  const auto* interface = find_interface(static_cast<u32>(uidb_ref));
  return NOT_PART_OF_THE_UIDB | (interface ? interface->egress_uidb : 0);
}
