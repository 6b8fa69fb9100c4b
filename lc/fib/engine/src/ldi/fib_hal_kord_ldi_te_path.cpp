// Resolves a path over a TE tunnel. Its bucket points at the tunnel's `te_nh` entry or, in a
// FastNRLDI block, carries the tunnel's labels and physical egress itself.

#include <algorithm>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_ldi_internal.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_te.h"

// Fills one path of an LDI build from a tunnel's next hop. For a `te_nh` the entry point sets the
// status fields, makes the tunnel's IPv6 entry on first need and, with FastNRLDI enabled, has the
// helpers copy either the full tunnel description or just the NHID fields. For a v6 TE tunnel
// there are two steps: one call snapshots the tunnel's record into an adjacency, and the other
// fills the path from that snapshot. A tunnel without an entry is reported through `tx_status`
// with a return of 0; a missing context or a failed IPv6 entry gives an error code.
TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

/// From here on the entry belongs to the tunnel, which rewrites and deletes it.
u32 create_ipv6_companion(te_eng_pdctx& ctx, const hal_te_nh& tunnel) {
  // Refused before anything is reserved, so there is nothing to undo.
  if (tunnel.subtype == FIB_HAL_TE_SUBTYPE_TP) return EINVAL;

  u32 lptr = 0;
  if (const u32 rc = fib_hal_kord_te_reserve_hwent(&lptr)) {
    TRACE_ERROR("reserve_hw_ldi_entries failed.", rc, tunnel.tunnel_ifh);
    // Only this code becomes EAGAIN, which tells the caller that a retry may work; other
    // reservation failures end as EINVAL.
    if (rc != PRM_INVALID_DATA) return EINVAL;
    forget_companion(ctx);
    return EAGAIN;
  }

  // Stored before the write because the context itself is passed to the call below.
  ctx.v6te_nh_idx = lptr;
  const u32 rc = fib_hal_kord_v6_tenh_createmodif(0, &lptr, &ctx, &tunnel);
  if (rc == 0) return 0;

  // Later paths would take a stored index for a written entry.
  const u32 release_rc = fib_hal_kord_v6_tenh_del(lptr);
  forget_companion(ctx);
  TRACE_ERROR("v6tenh createmodif failed", rc, release_rc, lptr);
  // The caller sees the write's own failure; the result of the release is only traced.
  return rc == EAGAIN ? EAGAIN : EINVAL;
}

void copy_nhid(ldi_path_fill& fill, const te_eng_pdctx& ctx, const hal_te_nh& tunnel) {
  const nh_pd_ctx* port = nh_port_ctx(ctx.nh_pd);
  // Without a port context the NHID is 0 and not capable, and the protocol field keeps what it
  // held.
  fill.nhid_copy = port ? tunnel.l2nh_tx_nhid : 0;
  fill.nhid_capable_copy = port && (port->egress_flags & NH_EGRESS_NHID_CAPABLE);
  if (port) fill.nhid_proto_copy = port->rx_adj_proto;
}

void copy_primary_egress(fastnrldi_path_info& fast, const nh_pd_ctx* next_hop) {
  if (!next_hop) {
    // A tunnel without a next hop is no error: the egress fields stay as they were and the labels
    // are still copied later.
    TRACE_EVENT("rx_adj is NULL");
    return;
  }
  // Only traced; the copy goes on with the port context found below.
  if (!next_hop->linked_ctx) TRACE_EVENT("getfastnrldi: rxadj null1 ", next_hop);

  const nh_pd_ctx& port = *nh_port_ctx(next_hop);
  fast.sfp_or_lagid = port.sfp;
  fast.sfp_count = nh_sfp_count(port);
  fast.is_lag = (port.egress_flags & NH_EGRESS_LAG) != 0;
  fast.is_rhb = port.rhb != 0;
  fast.is_drop = (port.egress_flags & NH_EGRESS_RPDRP) != 0;
  fast.is_rpdestined = (port.egress_flags & NH_EGRESS_TORP) != 0;
  fast.rx_adj_proto = port.rx_adj_proto;
  fast.nhid_capable = (port.egress_flags & NH_EGRESS_NHID_CAPABLE) != 0;
  fast.pri_phy_ifh = port.phy_ifh;
}

void copy_backup_egress(fastnrldi_path_info& fast, const te_eng_pdctx& backup) {
  // The transmit adjacency comes from the backup's own context, so it is set even when the backup
  // has no next hop and the interface below is skipped.
  fast.tx_adj = backup.collapse_tx_adj_idx;
  if (!backup.nh_pd) return;
  if (!backup.nh_pd->linked_ctx) TRACE_EVENT("getfastnrldi: bkup rxadj is null ", backup.nh_pd);
  fast.bkup_phy_ifh = nh_port_ctx(backup.nh_pd)->phy_ifh;
}

/// Only a transmit context has a linked one.
void copy_own_tx_adj(fastnrldi_path_info& fast, const nh_pd_ctx* next_hop) {
  TRACE_EVENT("bkup_pd_space is NULL");
  if (next_hop && next_hop->linked_ctx) {
    fast.tx_adj = next_hop->tx_adj;
  } else {
    TRACE_EVENT("Tx_adj is NULL");
  }
}

void copy_statistics(fastnrldi_path_info& fast, const te_eng_pdctx& ctx, u32 afi_proto) {
  // Stays null for a protocol other than IPv4 and IPv6, which makes the loop below write zeros.
  const u32* words = nullptr;
  if (afi_proto == FIB_HAL_PCODE_IPV4) {
    words = ctx.stats_ptr;
  } else if (afi_proto == FIB_HAL_PCODE_IPV6) {
    words = ctx.v6_stats_ptr;
  } else {
    TRACE_EVENT("afi proto is notv4 or v6", afi_proto);
  }

  // Bounded by the array size as well as by the channel count, so `statsptr` is not overrun; slots
  // from `np_count` on are not touched.
  const u32 np_count = std::min<u32>(every_np_channel(), FIB_HAL_MAX_NP);
  for (u32 np = 0; np < np_count; ++np) fast.statsptr[np] = words ? words[np] : 0;
}

void copy_labels(fastnrldi_path_info& fast, const hal_te_nh& tunnel) {
  // A protected tunnel is reported as not running over another tunnel, whatever its own field
  // says. The trace below shows both values.
  fast.tunnel_over_tunnel = tunnel.is_protected ? 0 : tunnel.tunnel_over_tunnel;
  fast.outlabel_valid = tunnel.outlabel_valid;
  fast.mpl_valid = tunnel.merge_point_label_valid;
  fast.local_label = tunnel.local_label;
  fast.outlabel = tunnel.outlabel;
  fast.merge_point_label = tunnel.merge_point_label;
  fast.l2nh_tx_nhid = tunnel.l2nh_tx_nhid;
  fast.is_l2nh_rsvp = tunnel.is_l2nh_rsvp;
  // Also prints interfaces and protocol that the egress helpers fill, so the labels are copied
  // after them.
  TRACE_EVENT("getfastnrldi: label info", fast.local_label, fast.outlabel, tunnel.is_protected,
              fast.merge_point_label, tunnel.tunnel_over_tunnel, fast.tunnel_over_tunnel,
              fast.pri_phy_ifh, fast.bkup_phy_ifh, fast.l2nh_tx_nhid, fast.is_l2nh_rsvp,
              fast.rx_adj_proto);
}

void copy_tunnel(fastnrldi_path_info& fast, te_eng_pdctx& ctx, const hal_te_nh& tunnel,
                 u32 afi_proto) {
  ctx.flags |= TE_FLAG_FASTNRLDI;
  if (tunnel.incomplete) {
    // The adjacencies of the path it had may be freed by now; its own entry drops meanwhile.
    fast.is_drop = 1;
  } else {
    fast.rx_adj = ctx.rx_adj;
    copy_primary_egress(fast, ctx.nh_pd);
    // The backup decides where `tx_adj` comes from: its collapsed adjacency if there is one,
    // otherwise the tunnel's own next hop.
    if (tunnel.bkup_pd_space) {
      copy_backup_egress(fast, *tunnel.bkup_pd_space);
    } else {
      copy_own_tx_adj(fast, ctx.nh_pd);
    }
  }
  // Statistics and labels are filled for an incomplete tunnel too; only the adjacencies are left
  // out.
  copy_statistics(fast, ctx, afi_proto);
  copy_labels(fast, tunnel);
}

}  // namespace

u32 fib_hal_kord_get_te_nh_adj(ldi_path_fill* fill, const nh_all* nh, u32 /*proto*/, u32 fastnrldi,
                               const ldi_path_rec* path_rec) {
  // Another kind of next hop is left alone: 0 is returned and `fill` is unchanged.
  if (nh->type != FIB_HAL_OBJECT_TE_NH) return 0;
  fill->teadjptr = 1;
  // The receive side counts as resolved from here on, even if the transmit side turns out to have
  // no adjacency or an error is returned.
  fill->rx_status = LDI_STATUS_RESOLVED;

  const hal_te_nh& tunnel = nh->u.te_nh;
  te_eng_pdctx* ctx = engine_context(&tunnel);
  if (!ctx || !path_rec) {
    TRACE_ERROR("get te_nh_adj pd space is null", tunnel.tunnel_ifh);
    return EINVAL;
  }
  // Index 0 means that the tunnel has no entry yet. That is a normal state, not a failure, and it
  // is tested before the IPv6 step so that no companion is made for such a tunnel.
  if (ctx->te_nh_idx == 0) {
    fill->tx_status = LDI_STATUS_NO_ADJ;
    return 0;
  }

  const bool is_ipv6 = path_rec->afi_proto == FIB_HAL_PCODE_IPV6;
  // The companion is made by the first IPv6 path that needs it; later ones find the index in the
  // context and reuse it.
  if (is_ipv6 && ctx->v6te_nh_idx == 0) {
    if (const u32 rc = create_ipv6_companion(*ctx, tunnel)) {
      TRACE_ERROR("lwldi createmodif v6te failed", rc, path_rec->obj_id);
      return rc;
    }
  }
  fill->te_nh_tbl_idx = is_ipv6 ? ctx->v6te_nh_idx : ctx->te_nh_idx;

  // A path of a FastNRLDI block takes the whole tunnel, while a path of an ordinary block takes
  // only the NHID fields beside its `te_nh` index.
  if (np_specific.fastnrldi_enabled) {
    if (fastnrldi) {
      copy_tunnel(fill->tx.u.fastnrldi, *ctx, tunnel, path_rec->afi_proto);
    } else {
      copy_nhid(*fill, *ctx, tunnel);
    }
  }
  fill->txcid = ctx->chan_id;
  // Set last, so a path whose companion could not be made is not marked resolved on the transmit
  // side.
  fill->tx_status = LDI_STATUS_RESOLVED;
  return 0;
}

u32 fib_hal_kord_get_v6te_nh_adj(ldi_path_fill* fill, const hal_v6te_adj* adj, u32 is_fastnrldi) {
  fill->teadjptr = 1;
  fill->rx_status = LDI_STATUS_RESOLVED;
  // A missing or pending adjacency is a normal answer: the path has no transmit adjacency and the
  // call succeeds.
  if (!adj || adj->pending) {
    fill->tx_status = LDI_STATUS_NO_ADJ;
    return 0;
  }

  fill->te_nh_tbl_idx = adj->te_adj;
  fill->txcid = adj->cid;
  fill->tx_status = LDI_STATUS_RESOLVED;
  if (is_fastnrldi) {
    fill->tx.u.fastnrldi = adj->fastnrldi;
    // Replaces the tunnel's own channel set just above, so a FastNRLDI path uses the value for all
    // channels instead.
    fill->txcid = every_np_channel();
  } else if (np_specific.fastnrldi_enabled) {
    fill->nhid_copy = adj->fastnrldi.l2nh_tx_nhid;
    fill->nhid_proto_copy = adj->fastnrldi.rx_adj_proto;
    fill->nhid_capable_copy = adj->fastnrldi.nhid_capable;
  }
  return 0;
}

// Snapshots the tunnel's record into `adj`, which is what fib_hal_kord_get_v6te_nh_adj later
// reads.
u32 fib_hal_kord_get_v6teadj(hal_v6te_adj* adj, hal_v6te_nh* v6te_nh) {
  // The engine context of a v6 TE next hop is read here with the layout of a `hal_v6te_adj`.
  auto* ctx = reinterpret_cast<hal_v6te_adj*>(engine_context(v6te_nh));
  if (adj->pending || !ctx) {
    // Index and channel are zeroed so that no older tunnel's values remain; the `fastnrldi` part
    // is not reset.
    adj->te_adj = 0;
    adj->cid = 0;
    return 0;
  }
  adj->te_adj = ctx->te_adj;
  adj->cid = ctx->cid;
  adj->fastnrldi = ctx->fastnrldi;
  // Marks the tunnel's own record, not the copy, and only once its values have been handed out.
  ctx->v6te_flags |= HAL_V6TE_ADJ_IN_USE;
  return 0;
}
