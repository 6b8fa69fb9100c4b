// Finds the adjacencies and the channel of the next hop under a tunnel or a fast-reroute path.

#include "fib_hal_kord_iptunl.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_te_internal.h"
#include "plat_interface.h"

// Turns a next hop of any handled type into adjacency indices in the engine context, with the
// channel and the egress port where the type has them. The entry point clears the old indices and
// dispatches on the type; a transmit next hop is resolved first and then passes on to its receive
// side. A failure can leave the context partly filled.
TRACE_FILE(te_nh);

namespace {

void fib_hal_kord_te_nh_get_tx_channel(u32 ifh, u32 iftype, te_eng_pdctx& ctx) {
  // Cleared first, so that a tunnel that moved off a bundle does not keep the flag.
  ctx.flags &= ~TE_FLAG_TX_CHANNEL;
  if (is_bundle_egress(ifh, iftype)) ctx.flags |= TE_FLAG_TX_CHANNEL;
}

u32 resolve_rx(te_eng_pdctx& ctx, const hal_rx& rx) {
  nh_pd_ctx* rx_ctx = engine_context(&rx);
  if (!rx_ctx) {
    TRACE_ERROR("te_nh_get_nh_rx_tx: null rx nh_pd_ctx", rx.ifh);
    return EINVAL;
  }
  ctx.rx_adj = rx_ctx->rx_adj;

  // The receive context describes the egress port; the tunnel's users reach it over these links.
  if (ctx.nh_pd) {
    // Set here only if resolve_tx has just stored its context. The caller must therefore clear
    // nh_pd beforehand, as the tunnel's modify does, or the old path's context would be linked to
    // the new port.
    ctx.nh_pd->linked_ctx = rx_ctx;
  } else {
    ctx.nh_pd = rx_ctx;
  }
  rx_ctx->phy_ifh = rx.ifh;
  return 0;
}

u32 resolve_tx(te_eng_pdctx& ctx, const hal_tx& tx, const hal_rx& rx) {
  ctx.flags |= TE_FLAG_TX_NH;
  nh_pd_ctx* tx_ctx = engine_context(&tx);
  if (!tx_ctx) {
    TRACE_ERROR("te_nh_get_nh_rx_tx: null tx nh_pd_ctx", tx.ifh);
    return EINVAL;
  }
  ctx.tx_adj = tx_ctx->tx_adj;
  ctx.chan_id = tx_ctx->pd_cid;
  fib_hal_kord_te_nh_get_tx_channel(tx.ifh, tx.iftype, ctx);
  ctx.nh_pd = tx_ctx;
  return resolve_rx(ctx, rx);
}

u32 resolve_special(te_eng_pdctx& ctx, const nh_sp& special) {
  const spl_adj_rec* records = spl_adj[fib_hal_kord_proto_from_pcode(special.base.proto)];
  if (!records || special.nh_spl_type >= SPL_ADJ_TYPES) {
    TRACE_ERROR("te_nh_get_nh_rx_tx: no such special adjacency", special.nh_spl_type);
    return EINVAL;
  }
  if (special.nh_spl_type != FIB_HAL_NH_SPL_GLEAN) {
    ctx.tx_adj = records[special.nh_spl_type].tx_adj;
    ctx.rx_adj = records[special.nh_spl_type].rx_adj;
    return 0;
  }

  ctx.flags |= TE_FLAG_TX_NH;
  // A glean next hop mixes two sources: it transmits through the punt record but receives through
  // the adjacency of its own interface.
  ctx.tx_adj = records[FIB_HAL_NH_SPL_PUNT].tx_adj;
  fib_hal_kord_te_nh_get_tx_channel(special.sp_rx.ifh, special.sp_rx.iftype, ctx);
  if (const nh_pd_ctx* rx_ctx = engine_context(&special.sp_rx)) {
    ctx.rx_adj = rx_ctx->rx_adj;
  } else {
    TRACE_ERROR("te_nh_get_nh_rx_tx: null spec nh_pd_ctx", special.sp_rx.ifh);
  }
  return 0;
}

// Leaves nh_pd untouched, so after the modify has cleared it the collapse entry is built without a
// port.
u32 resolve_ip_tunnel(te_eng_pdctx& ctx, const hal_iptunl& tunnel) {
  const iptunl_pd_ctx* tx_ctx = iptunl_tx_ctx(tunnel);
  if (!tx_ctx) {
    TRACE_ERROR("te_nh_get_nh_rx_tx: null tx nh_pd_ctx", tunnel.tx.ifh);
    return EINVAL;
  }
  ctx.tx_adj = tx_ctx->tx_adj_idx;
  ctx.chan_id = tx_ctx->cid;
  fib_hal_kord_te_nh_get_tx_channel(tunnel.tx.ifh, tunnel.tx.iftype, ctx);

  const iptunl_pd_ctx* rx_ctx = iptunl_rx_ctx(tunnel);
  if (!rx_ctx) {
    TRACE_ERROR("te_nh_get_nh_rx_tx: null rx nhpdctx", tunnel.rx.ifh);
    return EINVAL;
  }
  ctx.rx_adj = rx_ctx->rx_adj_idx;
  return 0;
}

}  // namespace

u32 fib_hal_kord_te_nh_get_nh_rx_tx(te_eng_pdctx* ctx, const nh_all* nh) {
  if (!ctx) return EINVAL;
  ctx->flags &= ~TE_FLAG_TX_NH;
  if (!nh) {
    TRACE_ERROR("te_nh_get_nh_rx_tx: null nh_all");
    return EINVAL;
  }

  // Zeroed before the dispatch, so a type that no case handles ends in success with both indices 0
  // instead of the previous path's.
  ctx->tx_adj = 0;
  ctx->rx_adj = 0;
  switch (nh->type) {
    case FIB_HAL_OBJECT_NHINFO_RX:
      return resolve_rx(*ctx, nh->u.rx);
    case FIB_HAL_OBJECT_NHINFO_TX:
      return resolve_tx(*ctx, nh->u.tx, nh->u.rx);
    case FIB_HAL_OBJECT_NHINFO_SPECIAL:
      return resolve_special(*ctx, nh->u.sp);
    case FIB_HAL_OBJECT_IPTUNL_NH:
      return resolve_ip_tunnel(*ctx, nh->u.iptunl);
    default:
      return 0;
  }
}
