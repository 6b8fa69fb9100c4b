#include "builders/nexthop.h"

#include <atomic>
#include <cstring>

#include "builders/interface.h"
#include "fib_hal_kord_object.h"
#include "hal_urpf.h"
#include "standin_interfaces.h"
#include "standin_state.h"

namespace standin {
namespace {

constexpr u32 FIRST_NHID = 0x1000;

struct next_hop_records {
  std::atomic<u32> nhids_given;
  state_map<u32, hal_rx_adj_rec> adjacencies;  ///< By interface handle.
};
std::mutex records_mutex;

hal_rx_adj_rec* adjacency_of(u32 ifh) {
  auto& records = persistent<next_hop_records>();
  const std::lock_guard lock(records_mutex);
  const hal_rx_adj_rec fresh{.reserved_0 = {}, .uidb_ref = card::uidb_ref_of(ifh)};
  return &records.adjacencies.try_emplace(ifh, fresh).first->second;
}

/// 02:00:00:00:nn:nn, and 10.0.n.n or 2001:db8::nnnn, from the low half of the nhid.
void give_addresses(hal_tx& tx) {
  const u8 high = tx.nhid >> 8, low = tx.nhid;
  const u8 mac[] = {0x02, 0, 0, 0, high, low};
  const u8 ipv4[16] = {10, 0, high, low};
  const u8 ipv6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, high, low};
  const bool is_ipv6 = tx.base.proto == FIB_HAL_PCODE_IPV6;
  std::memcpy(tx.mac, mac, sizeof tx.mac);
  std::memcpy(tx.nh_addr, is_ipv6 ? ipv6 : ipv4, sizeof tx.nh_addr);
  tx.nh_addr_len = is_ipv6 ? 16 : 4;
}

template <typename Member>
void copy_member(object_ref holder, u32 type, Member& member) {
  const object_ref source = holder.related(type);
  if (!source) return;
  std::vector<u8> attrs(std::max(source.attrs_size(), sizeof member));
  source.copy_attrs(attrs.data());
  std::memcpy(&member, attrs.data(), sizeof member);
}

void complete_view(object_ref view, void* attrs) {
  auto& members = static_cast<nh_all*>(attrs)->u;
  copy_member(view, FIB_HAL_OBJECT_NHINFO_RX, members.rx);
  copy_member(view, FIB_HAL_OBJECT_NHINFO_TX, members.tx);
  copy_member(view, FIB_HAL_OBJECT_NHINFO_SPECIAL, members.sp);
  copy_member(view, FIB_HAL_OBJECT_IPTUNL_NH, members.iptunl);
  copy_member(view, FIB_HAL_OBJECT_TE_NH, members.te_nh);
}

void complete_special(object_ref special, void* attrs) {
  complete_base(special, attrs);
  copy_member(special, FIB_HAL_OBJECT_NHINFO_RX, static_cast<nh_sp*>(attrs)->sp_rx);
}

/// Flood lists find the interface handle in the block, ahead of the engine context.
template <typename Attrs>
void keep_ifh(object_ref hop, const void* attrs) {
  u32& kept = flood_record_of(hop)->ifh;
  const u32 ifh = static_cast<const Attrs*>(attrs)->ifh;
  if (kept != ifh) kept = ifh;
}

constexpr size_t CTX_OFFSET = sizeof(urpf_nh_block);

const class_registration rx_class({.type = FIB_HAL_OBJECT_NHINFO_RX,
                                   .ctx_offset = CTX_OFFSET,
                                   .keep = keep_ifh<hal_rx>});
const class_registration tx_class({.type = FIB_HAL_OBJECT_NHINFO_TX,
                                   .ctx_offset = CTX_OFFSET,
                                   .keep = keep_ifh<hal_tx>});
const class_registration special_class({.type = FIB_HAL_OBJECT_NHINFO_SPECIAL,
                                        .ctx_offset = CTX_OFFSET,
                                        .complete = complete_special});
const class_registration view_class({.type = FIB_HAL_OBJECT_PI_NH,
                                     .complete = complete_view,
                                     .viewed_type = [](object_ref view) {
                                       return object<nh_all>(view).attrs().type;
                                     }});

void program_special_adjacency(u32 spl_type, u32 pcode) {
  hal::require(hal::remove(hal::add(special_next_hop(spl_type, pcode))), "a special delete");
}

}  // namespace

hal_flood_nh<nh_pd_ctx>* flood_record_of(object_ref hop) {
  using record = hal_flood_nh<nh_pd_ctx>;
  return reinterpret_cast<record*>(static_cast<u8*>(hop.raw_ctx()) - offsetof(record, eng_ctx));
}

u32 fresh_nhid() { return FIRST_NHID + ++persistent<next_hop_records>().nhids_given; }

object<hal_idb> interface_of(u32 ifh, u32 pcode) {
  for (const object_ref candidate : hal::objects()) {
    if (candidate.type() != FIB_HAL_OBJECT_IDB) continue;
    const object<hal_idb> interface(candidate);
    if (interface.attrs().ifhandle == ifh && interface.attrs().base.proto == pcode)
      return interface;
  }
  return hal::add(ip_interface(ifh, pcode));
}

blueprint<hal_rx> rx_next_hop(u32 ifh, u32 pcode) {
  blueprint<hal_rx> plan(FIB_HAL_OBJECT_NHINFO_RX);
  hal_rx& rx = plan.attrs;
  rx.base.proto = pcode;
  rx.ifh = ifh;
  rx.iftype = interface_type(ifh);
  rx.pd_adj = card::pd_adj_of(ifh);
  rx.adj_rec = adjacency_of(ifh);
  rx.is_pwhe = ifh == ifh::PWHE;
  return plan;
}

blueprint<hal_tx> tx_next_hop(u32 ifh, u32 pcode, object_ref interface) {
  blueprint<hal_tx> plan(FIB_HAL_OBJECT_NHINFO_TX);
  hal_tx& tx = plan.attrs;
  tx.base.proto = pcode;
  tx.ifh = ifh;
  tx.iftype = interface_type(ifh);
  tx.mtu = DEFAULT_MTU;
  tx.table_id = default_table(pcode);
  tx.nhid = fresh_nhid();
  tx.is_pwhe = ifh == ifh::PWHE;
  tx.is_ip_subscriber = ifh == ifh::SUBSCRIBER || ifh == ifh::BUNDLE_SUBSCRIBER;
  tx.bundle_is_local = ifh != ifh::REMOTE_BUNDLE;
  give_addresses(tx);
  return plan.with(FIB_HAL_OBJECT_IDB, interface ? interface : interface_of(ifh, pcode));
}

blueprint<nh_sp> special_next_hop(u32 spl_type, u32 pcode, object_ref rx) {
  blueprint<nh_sp> plan(FIB_HAL_OBJECT_NHINFO_SPECIAL);
  plan.attrs.base.proto = pcode;
  plan.attrs.nh_spl_type = spl_type;
  plan.attrs.glean_adj = spl_type == FIB_HAL_NH_SPL_GLEAN;
  return plan.with(FIB_HAL_OBJECT_NHINFO_RX, rx);
}

blueprint<nh_all> next_hop_view(object_ref next_hop, object_ref rx) {
  blueprint<nh_all> plan(FIB_HAL_OBJECT_PI_NH);
  plan.attrs.type = next_hop.type();
  return plan.with(FIB_HAL_OBJECT_NHINFO_RX, rx).with(next_hop.type(), next_hop);
}

next_hop add_next_hop(u32 ifh, u32 pcode, object_ref interface) {
  if (!platform_ifhandle_is_local(ifh)) return add_rx_next_hop(ifh, pcode);
  return add_next_hop(rx_next_hop(ifh, pcode), tx_next_hop(ifh, pcode, interface));
}

next_hop add_next_hop(const blueprint<hal_rx>& rx, const blueprint<hal_tx>& tx) {
  next_hop hop{.rx = hal::add(rx), .tx = hal::add(tx)};
  hop.view = hal::add(next_hop_view(hop.tx, hop.rx));
  return hop;
}

next_hop add_rx_next_hop(u32 ifh, u32 pcode) {
  next_hop hop{.rx = hal::add(rx_next_hop(ifh, pcode))};
  hop.view = hal::add(next_hop_view(hop.rx));
  return hop;
}

next_hop add_special_next_hop(u32 spl_type, u32 pcode) {
  next_hop hop{.special = hal::add(special_next_hop(spl_type, pcode))};
  hop.view = hal::add(next_hop_view(hop.special));
  return hop;
}

next_hop add_glean_next_hop(u32 ifh, u32 pcode) {
  program_special_adjacency(FIB_HAL_NH_SPL_PUNT, pcode);
  next_hop hop{.rx = hal::add(rx_next_hop(ifh, pcode))};
  hop.special = hal::add(special_next_hop(FIB_HAL_NH_SPL_GLEAN, pcode, hop.rx));
  hop.view = hal::add(next_hop_view(hop.special));
  return hop;
}

void program_special_adjacencies() {
  for (const u32 pcode : {FIB_HAL_PCODE_IPV4, FIB_HAL_PCODE_IPV6, FIB_HAL_PCODE_MPLS}) {
    for (u32 spl_type = 0; spl_type < FIB_HAL_NH_SPL_MAX; ++spl_type) {
      program_special_adjacency(spl_type, pcode);
    }
  }
}

u32 remove_next_hop(const next_hop& hop) {
  u32 status = 0;
  for (const object_ref part :
       {object_ref(hop.view), object_ref(hop.special), object_ref(hop.tx), object_ref(hop.rx)}) {
    if (part) keep_first_failure(status, hal::remove(part));
  }
  return status;
}

}  // namespace standin
