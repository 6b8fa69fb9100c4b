// The two entries of a GRE tunnel with IPv6 transport: its outer addresses in `gre_encap`, and in
// `gre_ifh2index` the way there from its interface and protocol.

#include "fib_hal_kord_tunnel_internal.h"
#include "kord_hw.h"

TRACE_FILE(iptunl);

using namespace tunnel;

namespace {

relaxed<u32> do_not_borrow_from_tx_adj;

/// Without the pool, a reservation is no concern of the tx adjacencies' accounting either.
constexpr np_table gre_encap_without_pool{.reserve = gre_encap_table.reserve};

hw_gre_ifh2index_key lookup_key(const hal_tx& tx) {
  hw_gre_ifh2index_key key{};
  key.key_type = HW_GRE_IFH2INDEX_KEY_TYPE;
  key.ifh = tx.ifh;
  key.proto = tx.base.proto;
  return key;
}

/// What both operations on the lookup entry need.
u32 open_lookup(const iptunl_pd_ctx* ctx, const fib_hal_obj& obj, u64& hdl) {
  if (!ctx) {
    DBG_ERROR("TX NH engine context is null");
    return EINVAL;
  }
  const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl);
  if (rc) DBG_ERROR("Failed to get PRM handle (%s)", cerr_strerror(rc));
  return rc;
}

u32 write_lookup(u64 hdl, prm_op op, const hal_tx& tx, u32 gre_encap_idx, u32 np) {
  hw_gre_ifh2index image{};
  image.valid = 1;
  image.gre_encap_idx = gre_encap_idx;

  const u32 rc = write_entry(hdl, gre_ifh2index_table, op, lookup_key(tx), image, {.np = np});
  if (rc && op == prm_op::add) {
    DBG_ERROR("GRE IFH2Index add failed (cid:%d, ifh:%08x, proto:%d, rc:%s)", np, tx.ifh,
              tx.base.proto, cerr_strerror(rc));
  } else if (rc) {
    DBG_ERROR("GRE IFH2Index modify failed (cid:%d, ifh:%08x, proto:%d, rc:%s)", np, tx.ifh,
              tx.base.proto, cerr_strerror(rc));
  }
  return rc;
}

}  // namespace

u32 tunnel::write_gre_encap(u64 hdl, prm_op op, u32 index, const u8 (&src)[16],
                            const u8 (&dst)[16]) {
  hw_gre_encap image{};
  std::memcpy(image.ipv6_src, src, sizeof src);
  std::memcpy(image.ipv6_dst, dst, sizeof dst);
  image.valid = 1;
  return write_per_np(
      hdl, gre_encap_table, op, index, [&](u32) { return image; }, STOP_AT_FAILURE);
}

u32 tunnel::delete_gre_encap(u64 hdl, u32 index) {
  return kord_hw_buddy_del_release_gre_encap(hdl, PRM_ALL_NPS, index, 1);
}

void fib_hal_engine_set_do_not_allow_gre_encap_to_borrow_from_tx_adj(u32 value) {
  do_not_borrow_from_tx_adj = value;
}

u32 fib_hal_kord_iptunl_alloc_gre_encap(u64 hdl, u32* index) {
  *index = 0;
  if (!kord_hw_iptunl_gre_encap_used()) return 0;

  const bool may_borrow = do_not_borrow_from_tx_adj == 0;
  const reservation outcome = reserve_or_release(
      hdl, may_borrow ? gre_encap_table : gre_encap_without_pool, delete_gre_encap);
  if (const u32 table_rc = outcome.pool_asked ? PRM_NO_SUFFICIENT_BLOCK : outcome.reserve_rc) {
    DBG_ERROR("reserving gre encap failed %#x", table_rc);
  }

  u32 rc = 0;
  if (may_borrow) {
    rc = tx_space_status(outcome, {.function = __func__});
  } else {
    log_oor_failures(outcome, {.function = __func__});
    rc = outcome.unlock_rc ? outcome.unlock_rc : outcome.status();
  }
  if (rc == 0) *index = outcome.reply.base_lptr;
  return rc;
}

u32 fib_hal_kord_iptunl_program_gre_encap(const hal_iptunl& tunnel, const fib_hal_obj& obj) {
  if (!kord_hw_iptunl_gre_encap_used()) return 0;
  const iptunl_pd_ctx* ctx = iptunl_tx_ctx(tunnel);
  if (!ctx) {
    DBG_ERROR("engine ctx NULL");
    return EINVAL;
  }
  u64 hdl = 0;
  if (const u32 rc = get_handle(obj, hdl)) return rc;
  if (ctx->gre_encap_idx == 0) {
    DBG_ERROR("gre encap index is  NULL");
    return EINVAL;
  }
  if (!tunnel.gre_ipv6_transport) {
    DBG_ERROR("GRE tunnel not in IPv6 transport mode\n");
    return EINVAL;
  }

  const prm_op op = write_op(obj);
  const u32 rc =
      write_gre_encap(hdl, op, ctx->gre_encap_idx, tunnel.addrs.v6.src, tunnel.addrs.v6.dst);
  if (rc && op == prm_op::add) {
    DBG_STATUS("gre_encap_add failed. ", rc);
  } else if (rc) {
    DBG_STATUS("gre_encap_mod failed. ", rc);
  }
  return rc;
}

u32 fib_hal_kord_iptunl_program_gre_ifh_proto_2_encap_index(const hal_iptunl& tunnel,
                                                            const fib_hal_obj& obj) {
  if (!kord_hw_iptunl_gre_encap_used()) return 0;
  const iptunl_pd_ctx* ctx = iptunl_tx_ctx(tunnel);
  u64 hdl = 0;
  if (const u32 rc = open_lookup(ctx, obj, hdl)) return rc;
  if (ctx->gre_encap_idx == 0) {
    DBG_ERROR("GRE encap index is null");
    return EINVAL;
  }

  DBG_EVENT("GRE IFH2Index add/modify (gre_ipv6_transport:%d, ifh:%08x, proto:%d, action:%d)",
            tunnel.gre_ipv6_transport, tunnel.tx.ifh, tunnel.tx.base.proto, obj.action);
  if (!tunnel.gre_ipv6_transport && !ctx->gre_encap_in_use) return 0;
  return for_each_np(STOP_AT_FAILURE, [&](u32 np) {
    return write_lookup(hdl, write_op(obj), tunnel.tx, ctx->gre_encap_idx, np);
  });
}

u32 fib_hal_kord_iptunl_nh_ifh_proto_2_gre_encap_index_delete(const hal_iptunl& tunnel,
                                                              const fib_hal_obj& obj) {
  if (!kord_hw_iptunl_gre_encap_used()) return 0;
  const iptunl_pd_ctx* ctx = iptunl_tx_ctx(tunnel);
  u64 hdl = 0;
  if (const u32 rc = open_lookup(ctx, obj, hdl)) return rc;

  const hal_tx& tx = tunnel.tx;
  DBG_EVENT("GRE IFH2Index delete (gre_ipv6_transport:%d, ifh:%08x, proto:%d, action:%d)",
            tunnel.gre_ipv6_transport, tx.ifh, tx.base.proto, obj.action);
  if (!tunnel.gre_ipv6_transport && !ctx->gre_encap_in_use) return 0;
  const u32 rc = delete_entry(hdl, gre_ifh2index_table, lookup_key(tx), DELETE_AND_RELEASE);
  if (rc) {
    DBG_ERROR("GRE IFH2Index delete failed (ifh:%08x, proto:%d, rc:%s)", tx.ifh, tx.base.proto,
              cerr_strerror(rc));
  }
  return rc;
}

u32 fib_hal_kord_iptunl_nh_gre_encap_delete(const iptunl_pd_ctx& ctx, const fib_hal_obj& obj) {
  if (!kord_hw_iptunl_gre_encap_used() || ctx.gre_encap_idx == 0) return 0;
  u64 hdl = 0;
  if (const u32 rc = get_handle(obj, hdl)) return rc;
  return delete_gre_encap(hdl, ctx.gre_encap_idx);
}
