// Resolves the next hop of one path into hardware words: adjacencies, egress channel and counters.

#include "fib_hal_kord_iptunl.h"
#include "fib_hal_kord_ldi_internal.h"
#include "fib_hal_kord_nexthop.h"
#include "plat_interface.h"

TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

/// An egress interface, with the traits for which it need not be a port of this card.
struct egress_intf {
  u32 ifh;
  bool all_nps;
  bool bundle_intf;
  bool iflx_intf;
  bool by_uidb_intf;
  bool bvi_intf;
};

egress_intf classify(u32 ifh, u32 iftype, bool all_nps) {
  return {
      .ifh = ifh,
      .all_nps = all_nps,
      .bundle_intf = is_bundle_egress(ifh, iftype) && !(iftype == FIB_HAL_IFTYPE_VLAN && all_nps),
      .iflx_intf = iftype == FIB_HAL_IFTYPE_IFLX_A || iftype == FIB_HAL_IFTYPE_IFLX_B,
      .by_uidb_intf = iftype == FIB_HAL_IFTYPE_BY_UIDB_A || iftype == FIB_HAL_IFTYPE_BY_UIDB_B,
      .bvi_intf = iftype == FIB_HAL_IFTYPE_BVI};
}

/// The interface whose channel alone is asked for.
egress_intf channel_intf(const nh_all& nh) {
  const hal_rx& sp_rx = nh.u.sp.sp_rx;
  switch (nh.type) {
    case FIB_HAL_OBJECT_NHINFO_SPECIAL:
      return classify(sp_rx.ifh, sp_rx.iftype, sp_rx.is_pwhe);
    case FIB_HAL_OBJECT_NHINFO_TX:
      return classify(nh.u.tx.ifh, nh.u.tx.iftype, nh.u.tx.is_pwhe);
    default:
      return {};
  }
}

bool is_receive_only(const nh_all& nh) {
  return nh.type == FIB_HAL_OBJECT_NHINFO_RX ||
         (nh.type == FIB_HAL_OBJECT_NHINFO_TX && nh.u.tx.is_bm_nh &&
          nh.u.tx.iftype == FIB_HAL_IFTYPE_NONE);
}

void set_no_egress(ldi_path_fill& fill) {
  fill.txcid = LDI_TXCID_NONE;
  fill.tx_status = LDI_STATUS_NO_ADJ;
}

/// A port that is not there yet may still come.
u32 port_lookup_failure(u32 rc, u32 ifh) {
  TRACE_ERROR("ifh_2_port_info failed", rc, ifh);
  return rc == ENOENT ? EAGAIN : rc;
}

u32 nh_spl_type_to_ldi_status(u32 spl_type) {
  switch (spl_type) {
    case FIB_HAL_NH_SPL_DROP:
    case FIB_HAL_NH_SPL_DEFAULT_DROP:
      return LDI_STATUS_NO_ADJ;
    case FIB_HAL_NH_SPL_NULL:
      return LDI_STATUS_NULL;
    case FIB_HAL_NH_SPL_PUNT:
    case FIB_HAL_NH_SPL_ENCAP_PUNT:
      return LDI_STATUS_PUNT;
    case FIB_HAL_NH_SPL_GLEAN:
      return LDI_STATUS_GLEAN;
    case FIB_HAL_NH_SPL_UNPROGRAMMED:
      return LDI_STATUS_UNPROGRAMMED;
    case FIB_HAL_NH_SPL_ALT_PUNT:
      return LDI_STATUS_ALT_PUNT;
    case FIB_HAL_NH_SPL_ALT_DROP:
      return LDI_STATUS_ALT_DROP;
    default:
      TRACE_ERROR("Engine nh_spl_type_to_ldi_status: Unexpected default case", spl_type);
      return LDI_STATUS_UNKNOWN_SPECIAL;
  }
}

u32 copy_rx_side(ldi_path_fill& fill, const hal_rx& rx) {
  const nh_pd_ctx* ctx = engine_context(&rx);
  if (!ctx) {
    TRACE_ERROR("NH pd ctx NULL", rx.ifh);
    return EINVAL;
  }
  fill.ifh = rx.ifh;
  fill.rx.is_lag = (ctx->egress_flags & NH_EGRESS_LAG) != 0;
  fill.rx.is_drop = (ctx->egress_flags & NH_EGRESS_RPDRP) != 0;
  fill.rx.is_rpdestined = (ctx->egress_flags & NH_EGRESS_TORP) != 0;
  fill.rx.sfp_or_lagid = ctx->sfp;
  fill.rx.rx_adj_idx = ctx->rx_adj;
  fill.rx_status = LDI_STATUS_RESOLVED;
  return 0;
}

u32 copy_tx_side(ldi_path_fill& fill, const hal_tx& tx) {
  const nh_pd_ctx* ctx = engine_context(&tx);
  if (!ctx) return EINVAL;

  ldi_path_tx_adj& adj = fill.tx.u.adj;
  adj.adj_l3_mtu = tx.mtu;
  std::memcpy(adj.mac, tx.mac, sizeof adj.mac);
  adj.adj_uidb_idx = ctx->uidb;
  adj.txadj_idx = ctx->tx_adj;
  copy_stats_words(adj.statsptr, ctx->stats_ptr, unset_words::kept);
  fill.tx_status = LDI_STATUS_RESOLVED;
  return 0;
}

u32 resolve_rx(ldi_path_fill& fill, const nh_all& nh, u8 bucket) {
  if (nh.u.rx.incomplete) {
    TRACE_EVENT("NH rx is incomplete, returning EGAIN", bucket, nh.u.rx.ifh);
    return EAGAIN;
  }
  const u32 rc = fib_hal_kord_check_nh_pd_ctx(&fill, &nh);
  if (rc) TRACE_ERROR("get_rx_adj failed", rc, bucket);
  return rc;
}

u32 resolve_tx(ldi_path_fill& fill, const nh_all& nh, u8 bucket) {
  const u32 rc = fib_hal_kord_get_tx_adj(&fill, &nh);
  if (rc) TRACE_ERROR("get_tx_adj failed", rc, bucket);
  return rc;
}

u32 resolve_neighbour(ldi_path_fill& fill, const nh_all& nh, u8 bucket) {
  if (is_receive_only(nh)) {
    const u32 rc = resolve_rx(fill, nh, bucket);
    return rc ? rc : resolve_tx(fill, nh, bucket);
  }
  const u32 rc = resolve_tx(fill, nh, bucket);
  return rc ? rc : resolve_rx(fill, nh, bucket);
}

/// Gleaned traffic crosses the fabric to its interface and is punted there.
u32 resolve_glean(ldi_path_fill& fill, const nh_all& nh, const spl_adj_rec& punt, u8 bucket) {
  fill.tx_status = LDI_STATUS_GLEAN;
  fill.txcid = every_np_channel();
  if (const u32 rc = fib_hal_kord_get_tx_cid(&fill, &nh)) {
    TRACE_ERROR("get_tx_cid failed", rc, bucket);
    return rc;
  }
  fill.tx.u.adj.txadj_idx = punt.tx_adj;
  return copy_rx_side(fill, nh.u.sp.sp_rx);
}

u32 resolve_special(ldi_path_fill& fill, const nh_all& nh, u8 bucket) {
  const spl_adj_rec* records = fill.proto < FIB_HAL_PROTO_MAX ? spl_adj[fill.proto] : nullptr;
  if (!records) return EINVAL;

  const u32 spl_type = nh.u.sp.nh_spl_type;
  if (spl_type == FIB_HAL_NH_SPL_GLEAN) {
    return resolve_glean(fill, nh, records[FIB_HAL_NH_SPL_PUNT], bucket);
  }
  const bool has_record = spl_type < SPL_ADJ_TYPES;
  fill.rx_status = fill.tx_status = nh_spl_type_to_ldi_status(spl_type);
  fill.rx.rx_adj_idx = has_record ? records[spl_type].rx_adj : 0;
  fill.tx.u.adj.txadj_idx = has_record ? records[spl_type].tx_adj : 0;
  return 0;
}

/// Both members of a tunnel are typed as ordinary next hops, but point at the tunnel's context.
const iptunl_pd_ctx* tunnel_context(const nh_pd_ctx* ctx) {
  return reinterpret_cast<const iptunl_pd_ctx*>(ctx);
}

bool is_tunnel_intf(u32 iftype) {
  if (iftype == FIB_HAL_IFTYPE_GRE_TUNNEL) return true;
  TRACE_ERROR("No valid tunnel intf found", iftype);
  return false;
}

u32 resolve_tunnel_rx(ldi_path_fill& fill, const hal_rx& rx) {
  const iptunl_pd_ctx* ctx = tunnel_context(rx.base.eng_pd_ctx);
  if (!ctx) {
    TRACE_ERROR("IP tunnel rx NH pd ctx NULL", rx.ifh);
    return EINVAL;
  }
  if (!is_tunnel_intf(rx.iftype)) return EINVAL;

  fill.ip_tunnel = 1;
  fill.rx.rx_adj_idx = ctx->rx_adj_idx;
  fill.rx_status = LDI_STATUS_RESOLVED;
  return 0;
}

u32 resolve_tunnel_tx(ldi_path_fill& fill, const hal_tx& tx) {
  const iptunl_pd_ctx* ctx = tunnel_context(tx.base.eng_pd_ctx);
  if (!ctx) {
    TRACE_ERROR("IP tunnel tx NH pd ctx NULL", tx.ifh);
    return EINVAL;
  }
  if (!is_tunnel_intf(tx.iftype)) return EINVAL;

  fill.ip_tunnel = 1;
  fill.tx.u.adj.txadj_idx = ctx->tx_adj_idx;
  fill.txcid = every_np_channel();
  fill.tx_status = LDI_STATUS_RESOLVED;
  fill.ifh = ctx->gre_ifhandle;
  return 0;
}

}  // namespace

u32 fib_hal_kord_fill_ldi_entry(ldi_path_fill* fill, nh_all* nh, u8 bucket, u32 proto,
                                ldi_path_rec* path_rec, u32 is_fastnrldi) {
  if (!fill) {
    TRACE_ERROR("ldi_fill_ctx NULL", bucket);
    return EINVAL;
  }
  if (!nh) {
    TRACE_ERROR("nh_all ptr NULL", bucket);
    return EINVAL;
  }
  fill->rx_status = fill->tx_status = LDI_STATUS_UNRESOLVED;

  u32 rc = 0;
  switch (nh->type) {
    case FIB_HAL_OBJECT_NHINFO_RX:
    case FIB_HAL_OBJECT_NHINFO_TX:
      return resolve_neighbour(*fill, *nh, bucket);
    case FIB_HAL_OBJECT_NHINFO_SPECIAL:
      return resolve_special(*fill, *nh, bucket);
    case FIB_HAL_OBJECT_IPTUNL_NH:
      rc = fib_hal_kord_get_iptun_adj(fill, nh);
      if (rc) TRACE_ERROR("get_iptunl_adj failed", rc, bucket);
      return rc;
    case FIB_HAL_OBJECT_TE_NH:
      rc = fib_hal_kord_get_te_nh_adj(fill, nh, proto, is_fastnrldi, path_rec);
      if (rc) TRACE_ERROR("get_te_nh_adj failed", rc, bucket);
      return rc;
    default:
      return 0;
  }
}

u32 fib_hal_kord_get_tx_adj(ldi_path_fill* fill, const nh_all* nh) {
  if (is_receive_only(*nh)) {
    fill->tx.u.adj.txadj_idx = 0;
    set_no_egress(*fill);
    return 0;
  }

  const hal_tx& tx = nh->u.tx;
  const egress_intf intf = classify(tx.ifh, tx.iftype, tx.is_pwhe);
  const bool spans_nps = intf.bundle_intf || intf.by_uidb_intf || intf.bvi_intf || intf.all_nps;
  const bool needs_local_port = !spans_nps && !intf.iflx_intf;
  if (needs_local_port && !platform_ifhandle_is_local(tx.ifh)) {
    set_no_egress(*fill);
    return EAGAIN;
  }

  u32 channel = 0;
  if (const u32 rc = fib_hal_eng_ifh_2_port_info(tx.ifh, &channel)) {
    fill->txcid = spans_nps ? every_np_channel() : LDI_TXCID_NONE;
    if (needs_local_port || (rc != ENOENT && rc != EAGAIN)) return port_lookup_failure(rc, tx.ifh);
    if (!tx.is_ip_subscriber) {
      fill->tx_status = LDI_STATUS_NO_ADJ;
      return 0;
    }
    TRACE_EVENT("subscriber bundle fall through for none blc case", rc, tx.ifh);
  } else {
    fill->txcid = channel == VYN_CHANNEL_ALL_NPS ? every_np_channel() : channel;
  }

  if (const u32 rc = copy_tx_side(*fill, tx)) return rc;
  if (intf.bvi_intf) {
    fill->isbvi = 1;
    DBG_EVENT("IRB: %s() bvi interface. adj_idx = 0x%x ", __func__, fill->tx.u.adj.txadj_idx);
  }
  return 0;
}

// Unlike fib_hal_kord_get_tx_adj, this takes a remote interface for a path without egress, keeps
// the common channel as it is, and forgives fewer failures of the look-up.
u32 fib_hal_kord_get_tx_cid(ldi_path_fill* fill, const nh_all* nh) {
  if (!nh) {
    TRACE_ERROR("nh_all NULL pointer");
    return EINVAL;
  }
  if (nh->type == FIB_HAL_OBJECT_NHINFO_SPECIAL && nh->u.sp.nh_spl_type != FIB_HAL_NH_SPL_GLEAN) {
    fill->txcid = every_np_channel();
    fill->tx_status = nh_spl_type_to_ldi_status(nh->u.sp.nh_spl_type);
    return 0;
  }

  const egress_intf intf = channel_intf(*nh);
  const bool spans_nps = intf.bundle_intf || intf.all_nps;
  const bool may_lack_port = spans_nps || intf.iflx_intf;
  if (!may_lack_port && !intf.bvi_intf && !platform_ifhandle_is_local(intf.ifh)) {
    set_no_egress(*fill);
    return 0;
  }

  u32 channel = 0;
  if (const u32 rc = fib_hal_eng_ifh_2_port_info_chk_port(intf.ifh, &channel)) {
    fill->txcid = spans_nps ? every_np_channel() : LDI_TXCID_NONE;
    if (rc != ENOENT || !may_lack_port) return port_lookup_failure(rc, intf.ifh);
    fill->tx_status = LDI_STATUS_NO_ADJ;
  } else if (intf.bvi_intf) {
    fill->isbvi = 1;
    fill->txcid = every_np_channel();
  } else {
    fill->txcid = channel;
    DBG_EVENT("channel_id = %d\n", channel);
  }
  return 0;
}

u32 fib_hal_kord_check_nh_pd_ctx(ldi_path_fill* fill, const nh_all* nh) {
  return copy_rx_side(*fill, nh->u.rx);
}

u32 fib_hal_kord_get_iptun_adj(ldi_path_fill* fill, const nh_all* nh) {
  if (nh->type != FIB_HAL_OBJECT_IPTUNL_NH) return 0;

  const hal_iptunl& tunnel = nh->u.iptunl;
  if (tunnel.nhtype == FIB_HAL_IPTUNL_NH_TX) {
    if (const u32 rc = resolve_tunnel_tx(*fill, tunnel.tx)) return rc;
  } else if (tunnel.nhtype != FIB_HAL_IPTUNL_NH_RX) {
    TRACE_ERROR("GRE invalid nhtype", tunnel.nhtype);
    return EINVAL;
  }
  return resolve_tunnel_rx(*fill, tunnel.rx);
}

u32 fib_hal_bundle_has_local_active_member(u32 ifh) {
  vyn_bundle_info bundle{};
  return vyn_bmp_get_bundle_from_ifh_api(ifh, &bundle) == 0 && bundle.has_local_active_member;
}

u32 fib_hal_is_local_interface(u32 ifh) { return platform_ifhandle_is_local(ifh); }
