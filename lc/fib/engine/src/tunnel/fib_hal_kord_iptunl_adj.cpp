// A GRE tunnel's adjacencies: the tx adjacency on every running NP, each with its own counter, and
// the rx adjacency that is common to all.

#include "fib_hal_kord_hw_adj.h"
#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_tunnel_internal.h"
#include "kord_hw.h"
#include "plat_interface.h"
#include "plat_tunnel.h"

TRACE_FILE(iptunl);

using namespace tunnel;

namespace {

constexpr u32 NO_CHANNEL = 255;

// ---- The images

/// fe80::/10. Such a destination says nothing about the way out, so the CPU has to find it.
bool has_link_local_destination(const hal_iptunl& tunnel) {
  const u8* dst = tunnel.addrs.v6.dst;
  return dst[0] == 0xFE && (dst[1] & 0xC0) == 0x80;
}

/// Leaves out the statistics word.
hw_tx_adj_gre build_tx_adj(const hal_iptunl& tunnel, const iptunl_pd_ctx& ctx) {
  hw_tx_adj_gre image{};
  image.adj_flag.tx_punt = tunnel.gre_ipv6_transport && has_link_local_destination(tunnel);
  if (tunnel.tx.incomplete) {
    image.adj_flag.tx_drop = 1;
    return image;
  }

  const bool alt_form = tunnel.tunnel_mode == FIB_HAL_IPTUNL_MODE_ALT_FORM_A ||
                        tunnel.tunnel_mode == FIB_HAL_IPTUNL_MODE_ALT_FORM_B;
  image.adj_flag.resolved = 1;
  image.adj_flag.tunnel = 1;
  image.adj_flag.gre = !alt_form;
  image.adj_flag.gre_alt_form = alt_form;
  image.uidb = ctx.uidb;
  image.l3_mtu = tunnel.tx.mtu;

  image.gre_ipv6_transport = tunnel.gre_ipv6_transport;
  if (tunnel.gre_ipv6_transport) {
    std::memcpy(image.ipv6_src, tunnel.addrs.v6.src, sizeof image.ipv6_src);
    std::memcpy(image.ipv6_dst, tunnel.addrs.v6.dst, sizeof image.ipv6_dst);
    image.gre_encap_idx = ctx.gre_encap_idx;
  } else {
    image.ipv4_src = tunnel.addrs.v4.src;
    image.ipv4_dst = tunnel.addrs.v4.dst;
  }

  image.tx_param_a = tunnel.tx_param_a;
  image.tx_param_b = tunnel.tx_param_b;
  image.tx_param_c = tunnel.tx_param_c;
  image.tx_param_d = tunnel.tx_param_d;
  image.tx_param_e = tunnel.tx_param_e;
  image.tx_param_f = tunnel.tx_param_f;
  image.tx_option_a = tunnel.tx_option_a;
  image.tx_option_b = tunnel.tx_option_b;
  image.tx_option_c = tunnel.tx_option_c;
  image.tx_option_d = tunnel.tx_option_d;
  return image;
}

hw_rx_adj_gre build_rx_adj(const hal_iptunl& tunnel, const iptunl_pd_ctx& ctx) {
  hw_rx_adj_gre image{};
  if (tunnel.rx.incomplete) {
    image.rx_adj_flag.rx_drop = 1;
    return image;
  }

  image.rx_adj_flag.tunnel = 1;
  image.rx_adj_flag.gre = 1;
  image.rx_adj_flag.rx_punt = tunnel.rx_ipv6_transport && has_link_local_destination(tunnel);
  image.rx_adj_flag.gre_ipv6_transport = tunnel.rx_ipv6_transport;
  image.transport = tunnel.rx_ipv6_transport ? ctx.gre_encap_idx : tunnel.rx_param_ipv4;
  image.rx_param_a = tunnel.rx_param_a;
  image.rx_param_b = tunnel.rx_param_b;
  image.ifh = tunnel.rx.ifh;
  return image;
}

// ---- Steps

/// A side that is incomplete drops, whatever kind of tunnel it belongs to.
bool can_build(const hal_iptunl& tunnel, bool incomplete) {
  if (incomplete || tunnel.subtype == FIB_HAL_IPTUNL_SUBTYPE_GRE) return true;
  DBG_ERROR("Invalid subtype:%d", tunnel.subtype);
  return false;
}

void mark_written(iptunl_pd_ctx& ctx, u16 side) {
  constexpr u16 BOTH_SIDES = IPTUNL_FLAG_RX_ADJ | IPTUNL_FLAG_TX_ADJ;
  ctx.flags |= side;
  if ((ctx.flags & BOTH_SIDES) == BOTH_SIDES) ctx.flags |= IPTUNL_FLAG_IN_HW;
}

void mark_deleted(iptunl_pd_ctx& ctx, u16 side) {
  ctx.cid = NO_CHANNEL;
  ctx.flags &= ~(side | IPTUNL_FLAG_IN_HW);
}

u32 reserve_tx(u64 hdl, u32& index) {
  const reservation outcome = reserve_or_release(hdl, tx_adj_table, release_tx_adj);
  const u32 rc = tx_space_status(outcome, {.function = __func__});
  if (rc == 0) index = outcome.reply.base_lptr;
  return rc;
}

u32 reserve_rx(u64 hdl, u32& index, const hal_rx& rx) {
  if (kord_hw_iptunl_rx_adj_not_used()) {
    index = default_drop_adjacencies(rx.base.proto).rx_adj;
    return 0;
  }
  const reservation outcome = reserve_or_release(hdl, rx_adj_table, release_rx_adj);
  log_oor_failures(outcome, {.function = __func__});
  if (const u32 rc = outcome.status() ? outcome.status() : outcome.unlock_rc) {
    DBG_STATUS("rx_adj_reserve failed. ", rc);
    return invalid_or_retry(rc);
  }
  index = outcome.reply.base_lptr;
  return 0;
}

u32 delete_own_rx_adj(u64 hdl, hal_iptunl& tunnel, u32 index) {
  hal_rx& rx = tunnel.rx;
  if (rx.adj_rec) {
    if (const u32 rc = fib_hal_engine_process_iptunl_nh_delete_rx(&rx, &tunnel, rx.adj_rec)) {
      DBG_STATUS("fib_hal_engine_process_iptunl_nh_delete_rx  failed. ", rc);
      return rc;
    }
  }
  rx.pd_adj = nullptr;
  if (const u32 rc = delete_entry(hdl, rx_adj_table, index, DELETE_AND_RELEASE)) {
    DBG_STATUS("rx_adj_del failed. ", rc);
    return invalid_or_retry(rc);
  }
  return 0;
}

}  // namespace

const idb_pd_ctx* tunnel::interface_of(const fib_hal_obj& obj) {
  u32 buf_type = 0;
  const auto* idb = related_buffer<hal_idb>(fib_hal_kord_iptunl_nhinfo_spec.buf_types, obj.databuf,
                                            FIB_HAL_OBJECT_IDB, 0, &buf_type);
  const idb_pd_ctx* interface = buf_type == FIB_HAL_OBJECT_IDB ? engine_context(idb) : nullptr;
  if (!interface) {
    DBG_ERROR("Error with either hal_idb or buf_type hal_idb: %p buf_type:%d",
              static_cast<const void*>(idb), buf_type);
  }
  return interface;
}

u32 tunnel::tx_space_status(const reservation& outcome, const dbg_context& caller) {
  log_oor_failures(outcome, caller);
  const u32 rc = outcome.reserve_rc;
  if (rc == 0) return oor_status(outcome);
  DBG_ERROR_AS(caller, "tx_adj_reserve failed. rc:(%d) %s", rc, cerr_strerror(rc));
  return invalid_or_retry(rc);
}

u32 tunnel::lookup_status(u32 rc, const hal_iptunl& tunnel) {
  if (rc == 0 || (rc == ENOENT && tunnel.tx.incomplete)) return 0;
  if (rc == ENOENT) {
    DBG_STATUS("vyn_ifh_2_channel_id failed. uidb not yet available. Will retry.", rc);
    return EAGAIN;
  }
  DBG_STATUS("vyn_ifh_2_channel_id failed. ", rc);
  return rc;
}

u32 fib_hal_kord_iptunl_alloc_adj(u64 hdl, u32* index, const hal_iptunl& tunnel, u32 kind) {
  *index = 0;
  if (kind == FIB_HAL_IPTUNL_NH_TX) return reserve_tx(hdl, *index);
  if (kind == FIB_HAL_IPTUNL_NH_RX) return reserve_rx(hdl, *index, tunnel.rx);
  DBG_ERROR("Invalid nhtype:%d ", kind);
  return EINVAL;
}

u32 fib_hal_kord_iptunl_program_tx_adj(u64 hdl, const hal_iptunl& tunnel, iptunl_pd_ctx& ctx,
                                       const idb_pd_ctx& interface, const fib_hal_obj& obj) {
  if (ctx.tx_adj_idx == 0) {
    DBG_ERROR("tx adj_ptr NULL");
    return EINVAL;
  }
  // Every NP serves a tunnel; the look-up only tells whether its interface is available.
  u32 channel = 0;
  if (const u32 rc = lookup_status(vyn_ifh_2_channel_id(tunnel.tx.ifh, &channel), tunnel))
    return rc;
  ctx.cid = comm_context()->np_count;

  copy_stats_words(ctx.stats_ptr, interface.stats_ptr);
  if (tunnel.subtype == FIB_HAL_IPTUNL_SUBTYPE_GRE) ctx.gre_ifhandle = tunnel.tx.ifh;
  if (!can_build(tunnel, tunnel.tx.incomplete)) return EINVAL;

  hw_tx_adj_gre image = build_tx_adj(tunnel, ctx);
  const auto image_for = [&](u32 np) {
    image.stats_ptr = ctx.stats_ptr[np];
    return image;
  };
  const prm_op op = write_op(obj);
  if (const u32 rc =
          write_per_np(hdl, tx_adj_table, op, ctx.tx_adj_idx, image_for, STOP_AT_FAILURE)) {
    if (op == prm_op::add) {
      DBG_STATUS("tx_adj_add failed. ", rc);
    } else {
      DBG_STATUS("tx_adj_mod failed ", rc);
    }
    return rc;
  }
  mark_written(ctx, IPTUNL_FLAG_TX_ADJ);
  return 0;
}

u32 fib_hal_kord_iptunl_program_rx_adj(u64 hdl, hal_iptunl& tunnel, fib_hal_obj& obj) {
  if (const u32 rc = fib_hal_engine_ipsec_processing(&tunnel, &obj)) return rc;
  iptunl_pd_ctx* ctx = rx_context_with_adjacency(tunnel);
  if (!ctx || !can_build(tunnel, tunnel.rx.incomplete)) return EINVAL;

  if (!kord_hw_iptunl_rx_adj_not_used()) {
    const prm_op op = write_op(obj);
    if (const u32 rc =
            write_entry(hdl, rx_adj_table, op, ctx->rx_adj_idx, build_rx_adj(tunnel, *ctx))) {
      if (op == prm_op::add) {
        DBG_STATUS("rx_adj_add failed. ", rc);
      } else {
        DBG_STATUS("rx_adj_mod failed. ", rc);
      }
      return rc;
    }
  }
  mark_written(*ctx, IPTUNL_FLAG_RX_ADJ);
  return 0;
}

iptunl_pd_ctx* tunnel::rx_context_with_adjacency(const hal_iptunl& tunnel) {
  iptunl_pd_ctx* ctx = iptunl_rx_ctx(tunnel);
  if (!ctx) {
    DBG_ERROR("eng_pd_ctx NULL");
    return nullptr;
  }
  if (ctx->rx_adj_idx == 0) {
    DBG_ERROR("rx adj_ptr NULL");
    return nullptr;
  }
  return ctx;
}

u32 fib_hal_kord_iptunl_nh_delete_tx(u64 hdl, const hal_iptunl& tunnel) {
  iptunl_pd_ctx* ctx = iptunl_tx_ctx(tunnel);
  if (!ctx) {
    DBG_ERROR("hal_pd_ctx NULL");
    return EINVAL;
  }
  if (ctx->tx_adj_idx == 0) {
    DBG_EVENT("Attempt to delete tx_adj with NULL adj_ptr ");
    return 0;
  }
  if (const u32 rc = fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, KORD_BUDDY_TX_ADJ,
                                                    &ctx->tx_adj_idx, 1)) {
    DBG_STATUS("tx_adj_del failed. ", rc);
    return invalid_or_retry(rc);
  }
  ctx->tx_adj_idx = 0;
  mark_deleted(*ctx, IPTUNL_FLAG_TX_ADJ);
  return 0;
}

u32 fib_hal_kord_iptunl_nh_delete_rx(u64 hdl, hal_iptunl& tunnel) {
  iptunl_pd_ctx* ctx = iptunl_rx_ctx(tunnel);
  if (!ctx) {
    DBG_ERROR("eng_pd_ctx NULL");
    return EINVAL;
  }
  if (ctx->rx_adj_idx == 0) {
    DBG_EVENT("Attempt to delete rx_adj with NULL adj_ptr ");
    return 0;
  }
  if (!kord_hw_iptunl_rx_adj_not_used()) {
    if (const u32 rc = delete_own_rx_adj(hdl, tunnel, ctx->rx_adj_idx)) return rc;
  }
  ctx->rx_adj_idx = 0;
  mark_deleted(*ctx, IPTUNL_FLAG_RX_ADJ);
  return 0;
}
