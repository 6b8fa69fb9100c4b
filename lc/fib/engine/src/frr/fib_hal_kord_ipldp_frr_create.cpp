// The creates of IP/LDP fast reroute, which a MODIFY runs again. Each run refreshes the object's
// special rx adjacency, and a backup rewrites its `te_nh` entries from its current paths.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_frr_internal.h"
#include "fib_hal_kord_walk.h"
#include "plat_adjacency.h"

TRACE_FILE(ipldp_frr);

using namespace frr;

namespace {

u32 reserve_special_rx(frr_path_adj& adj) {
  const u32 rc = fib_hal_kord_alloc_special_rx(&adj.rx_adj_idx);
  if (rc) TRACE_ERROR("LFA_ERR: Error allocating special rx", rc);
  return rc;
}

// ---- The protect

u32 create_protect(fib_hal_obj& obj) {
  const auto* protect = self_buffer<hal_ipldp_frr_protect>(obj);
  if (!protect) {
    TRACE_ERROR("LFA_ERR: Err extracting protect_nh self buf");
    return EINVAL;
  }
  ipldp_frr_prot_eng_ctx* ctx = engine_context(protect);
  if (!ctx) {
    TRACE_ERROR("LFA_ERR: Null engine space");
    return EINVAL;
  }
  frr_path_adj& adj = ctx->frr.primary;
  if (adj.rx_adj_idx == 0) {
    *ctx = {};
    if (const u32 rc = reserve_special_rx(adj)) return rc;
  }

  const auto* rx =
      related<hal_rx>(fib_hal_kord_ipldp_frr_protect_nh_spec, obj, FIB_HAL_OBJECT_NHINFO_RX);
  if (!rx) {
    TRACE_ERROR("LFA_ERR: Error getting hal rx nhinfo");
    return EINVAL;
  }
  hw_rx_adj& image = ctx->frr_special_rx_entry;
  if (const u32 rc = fib_hal_kord_fill_special_rx(rx, &image, &engine_cap_info)) {
    TRACE_ERROR("LFA_ERR: Error filling special rx ", rc, rx->ifh);
    return rc;
  }
  image.plain.rx_adj_flag.adj_down = protect->frrActive != 0;
  if (const u32 rc = fib_hal_kord_program_special_rx(&adj.rx_adj_idx, &image)) {
    TRACE_ERROR("LFA_ERR: Error programming special rx", rc, adj.rx_adj_idx);
    return rc;
  }

  if (obj.action == FIB_HAL_ACTION_MODIFY) obj.req_flags |= FIB_HAL_REQ_FRR_SWITCHED;
  ctx->flags |= IPLDP_FRR_FLAG_SPECIAL_RX;
  return 0;
}

// ---- The backup's special rx adjacency

template <typename Attrs>
const Attrs* related_to_backup(const fib_hal_obj& obj, u32 kind) {
  return related<Attrs>(fib_hal_kord_ipldp_frr_backup_nh_spec, obj, kind);
}

u32 refresh_backup_rx(const fib_hal_obj& obj, ipldp_frr_bkup_eng_ctx& ctx,
                      const hal_ipldp_frr_protect& protect) {
  if (ctx.backup.rx_adj_idx == 0) {
    // A backup that was over an SR-TE tunnel until now already has an entry that buckets point at,
    // and one whose delete was refused may still hold its primary entry.
    if (ctx.flags == 0 && ctx.pri_te_nh == 0) ctx = {};
    if (const u32 rc = reserve_special_rx(ctx.backup)) return rc;
  }

  const auto* rx = related_to_backup<hal_rx>(obj, FIB_HAL_OBJECT_NHINFO_RX);
  if (!rx) {
    TRACE_ERROR(" Error getting hal bkup rx nhinfo");
    return EINVAL;
  }
  if (const u32 rc =
          fib_hal_kord_fill_special_rx(rx, &ctx.frr_special_rx_entry, &engine_cap_info)) {
    TRACE_ERROR("LFA:frr_bkup_nh_create bkup: Error filling special hw rx adj", rc, rx->ifh);
    return rc;
  }
  const ipldp_frr_prot_eng_ctx* unswitched = protect.frrActive ? nullptr : engine_context(&protect);
  if (const u32 rc = program_lfa_backup_rx(ctx, unswitched)) return rc;
  ctx.flags |= IPLDP_FRR_FLAG_SPECIAL_RX;
  return 0;
}

// ---- The backup's `te_nh` entries

u32 point_at_tunnel(ipldp_frr_bkup_eng_ctx& ctx, const te_eng_pdctx& tunnel) {
  // A failed attempt over a plain next hop may have left an entry of the backup's own.
  if (ctx.flags & IPLDP_FRR_FLAG_BKUP_TE_NH) {
    if (const u32 rc = drop_lfa_backup_te_nh(ctx)) return rc;
    ctx.rx_adj = ctx.tx_adj = 0;
  }
  ctx.bakup_te = tunnel.te_nh_idx;
  TRACE_EVENT("LFA Backup is tunnel : ", ctx.bakup_te);
  return 0;
}

/// The nhid names the alternate's `nhindex` entries, which an MPLS next hop keys by its MPLS form.
u32 find_backup_nhid(const nh_all& nh, u32& nhid) {
  nhid = engine_cap_info.frr_nhid_supported && !nh.u.tx.incomplete ? nh.u.tx.nhid : 0;
  const u32 rc = nhid ? path_nhid(nh.u.tx.base.proto, nh.u.tx.nhid, nhid) : 0;
  if (rc) TRACE_ERROR("nhid ip2mpls map failed", rc, nh.u.tx.nhid);
  return rc;
}

/// What the `te_nh` entries are made of, looked up before anything is written, so that a first
/// create without its paths is refused with the card as it was.
struct te_nh_paths {
  const nh_all* primary = nullptr;
  const nh_all* backup = nullptr;  ///< Null over a tunnel.
  te_eng_pdctx backup_adjs{};
  u32 backup_nhid = 0;
};

/// Fails only where a path, or what it is reached by, is not there.
u32 find_te_nh_paths(const fib_hal_obj& obj, const hal_te_nh* tunnel, te_nh_paths& paths) {
  if (tunnel && !engine_context(tunnel)) {
    TRACE_ERROR("LFA_ERR: pd_space is NULL", tunnel);
    return EINVAL;
  }
  paths.primary = primary_path(obj);
  if (!paths.primary) {
    TRACE_ERROR("LFA_ERR: Error getting primary tx nh");
    return EINVAL;
  }
  if (tunnel) return 0;

  paths.backup = related_to_backup<nh_all>(obj, FIB_HAL_OBJECT_PI_NH);
  if (const u32 rc = fib_hal_kord_te_nh_get_nh_rx_tx(&paths.backup_adjs, paths.backup)) {
    TRACE_ERROR("LFA_ERR: Error getting bkup rx_tx nh", rc);
    return rc;
  }
  return 0;
}

u32 write_backup_te_nh(ipldp_frr_bkup_eng_ctx& ctx, const te_nh_paths& paths) {
  const te_eng_pdctx& adjs = paths.backup_adjs;
  ctx.tx_adj = adjs.tx_adj;
  if (const u32 rc = fib_hal_kord_fill_n_pgm_lfa_te_nh(&ctx.bakup_te, &adjs.rx_adj, &adjs.tx_adj,
                                                       nullptr, paths.backup_nhid)) {
    TRACE_ERROR("LFA_ERR: Error programming bkup te_nh", rc, ctx.bakup_te);
    return rc;
  }
  ctx.rx_adj = adjs.rx_adj;
  return 0;
}

u32 add_backup_te_nh(ipldp_frr_bkup_eng_ctx& ctx, const te_nh_paths& paths) {
  // A retry keeps the entry of its first attempt, but the path behind it may have changed.
  u32 index = ctx.flags & IPLDP_FRR_FLAG_BKUP_TE_NH ? ctx.bakup_te : 0;
  if (const u32 rc = fib_hal_kord_alloc_te_nh(&index)) {
    TRACE_ERROR("LFA_ERR: Error allocating bkup te_nh", rc);
    return rc;
  }
  ctx.bakup_te = index;
  ctx.flags |= IPLDP_FRR_FLAG_BKUP_TE_NH;

  const u32 rc = write_backup_te_nh(ctx, paths);
  if (rc) drop_lfa_backup_te_nh(ctx);
  return rc;
}

u32 special_tx_adj(const nh_sp& special) {
  const u32 type = special.nh_spl_type;
  const spl_adj_rec* records = spl_adj[fib_hal_kord_proto_from_pcode(special.base.proto)];
  if (!records || type == FIB_HAL_NH_SPL_DROP || type >= SPL_ADJ_TYPES) return 0;
  return records[type == FIB_HAL_NH_SPL_GLEAN ? u32{FIB_HAL_NH_SPL_PUNT} : type].tx_adj;
}

struct egress {
  u32 tx_adj = 0;
  u32 nhid = 0;
};

egress primary_egress(const nh_all& nh) {
  if (const nh_pd_ctx* ctx = neighbour_context(nh)) {
    return {ctx->tx_adj, engine_cap_info.frr_nhid_supported ? ctx->nhid_tbl_idx : 0};
  }
  if (nh.type == FIB_HAL_OBJECT_NHINFO_SPECIAL) return {special_tx_adj(nh.u.sp)};
  return {};
}

u32 write_primary_te_nh(ipldp_frr_bkup_eng_ctx& ctx, ipldp_frr_prot_eng_ctx& protect,
                        const te_nh_paths& paths) {
  const egress primary = primary_egress(*paths.primary);
  protect.tx_adj = primary.tx_adj;
  if (const u32 rc =
          fib_hal_kord_fill_n_pgm_lfa_te_nh(&ctx.pri_te_nh, &protect.frr.primary.rx_adj_idx,
                                            &primary.tx_adj, &ctx.bakup_te, primary.nhid)) {
    TRACE_ERROR("LFA_ERR: Error programming primary te_nh", rc, ctx.pri_te_nh);
    return rc;
  }
  return 0;
}

u32 add_primary_te_nh(ipldp_frr_bkup_eng_ctx& ctx, ipldp_frr_prot_eng_ctx& protect,
                      const te_nh_paths& paths) {
  if (const u32 rc = fib_hal_kord_alloc_te_nh(&ctx.pri_te_nh)) {
    TRACE_ERROR("LFA_ERR: Error allocating primary te_nh", rc);
    return rc;
  }
  if (const u32 rc = write_primary_te_nh(ctx, protect, paths)) {
    // The next create would take a stored index for a written entry.
    drop_lfa_primary_te_nh(ctx);
    return rc;
  }
  ctx.flags |= IPLDP_FRR_FLAG_PRI_TE_NH;
  return 0;
}

/// The backup entry comes first, since the primary one names it.
u32 add_te_nh_entries(ipldp_frr_bkup_eng_ctx& ctx, ipldp_frr_prot_eng_ctx& protect,
                      const te_eng_pdctx* tunnel, const te_nh_paths& paths) {
  if (const u32 rc = tunnel ? point_at_tunnel(ctx, *tunnel) : add_backup_te_nh(ctx, paths)) {
    return rc;
  }
  return add_primary_te_nh(ctx, protect, paths);
}

/// A modify may bring other paths. The entries keep their indices, at which buckets point, and a
/// failed write leaves them for the next modify to try again.
u32 rewrite_te_nh_entries(ipldp_frr_bkup_eng_ctx& ctx, ipldp_frr_prot_eng_ctx& protect,
                          const te_eng_pdctx* tunnel, const te_nh_paths& paths) {
  if (tunnel) {
    ctx.bakup_te = tunnel->te_nh_idx;
  } else if (const u32 rc = write_backup_te_nh(ctx, paths)) {
    return rc;
  }
  return write_primary_te_nh(ctx, protect, paths);
}

/// What protected buckets copy of the pair's paths instead of pointing at its entries. Once a path
/// has moved, its old adjacency is about to be freed under the copies.
struct copied_adjacencies {
  u32 primary_tx;
  u32 backup_tx;
  bool operator==(const copied_adjacencies&) const = default;
};

u32 rewrite_and_walk(fib_hal_obj& obj, ipldp_frr_bkup_eng_ctx& ctx, ipldp_frr_prot_eng_ctx& protect,
                     const te_eng_pdctx* tunnel, const te_nh_paths& paths) {
  const copied_adjacencies before{protect.tx_adj, ctx.tx_adj};
  const u32 rc = rewrite_te_nh_entries(ctx, protect, tunnel, paths);
  // Also after a failure: the retry would find the adjacencies already moved.
  if (copied_adjacencies{protect.tx_adj, ctx.tx_adj} != before) {
    TRACE_EVENT("LFA: paths of copied adjacencies moved", ctx.pri_te_nh, before.backup_tx,
                ctx.tx_adj);
    request_walk(obj, COPIES_WALK);
  }
  return rc;
}

/// Whether the update writes the `te_nh` entries, and from which paths. A first create without its
/// paths is refused before anything is written. Written entries are in use: an update that lacks a
/// path leaves them as they are, since the HAL need not bring every path again.
u32 find_what_to_write(const fib_hal_obj& obj, const ipldp_frr_bkup_eng_ctx& ctx,
                       const hal_te_nh* tunnel, te_nh_paths& paths, bool& writes) {
  const bool has_te_nh = ctx.flags & IPLDP_FRR_FLAG_PRI_TE_NH;
  // A backup's own entry and a tunnel's do not take each other's place in a modify.
  const bool had_own_entry = ctx.flags & IPLDP_FRR_FLAG_BKUP_TE_NH;
  writes = !has_te_nh || had_own_entry == (tunnel == nullptr);
  if (!writes) return 0;

  const u32 rc = find_te_nh_paths(obj, tunnel, paths);
  if (!has_te_nh) return rc;
  if (rc || lacks_context(*paths.primary)) writes = false;
  return 0;
}

u32 resolve_backup_nhid(te_nh_paths& paths) {
  return paths.backup ? find_backup_nhid(*paths.backup, paths.backup_nhid) : 0;
}

u32 create_backup(fib_hal_obj& obj) {
  const auto* backup = self_buffer<hal_ipldp_frr_backup>(obj);
  if (!backup) {
    TRACE_ERROR("LFA_ERR: Error getting hal frr_bkup_nh");
    return EINVAL;
  }
  ipldp_frr_bkup_eng_ctx* ctx = engine_context(backup);
  if (!ctx) {
    TRACE_ERROR("LFA_ERR: pd_space is NULL", ctx);
    return EINVAL;
  }
  const auto* tunnel = related_to_backup<hal_te_nh>(obj, FIB_HAL_OBJECT_TE_NH);
  const hal_ipldp_frr_protect* protect = lfa_protect_of(obj);
  if (!engine_context(protect)) {
    TRACE_ERROR("LFA_ERR: Error getting hal frr_protect_nh", protect);
    return EINVAL;
  }

  // A primary entry whose undo was refused is still to be written.
  const bool has_te_nh = ctx->flags & IPLDP_FRR_FLAG_PRI_TE_NH;
  te_nh_paths paths;
  bool writes_te_nh = false;
  if (const u32 rc = find_what_to_write(obj, *ctx, tunnel, paths, writes_te_nh)) return rc;
  // A first create is refused before anything is written; a rewrite comes after the special rx
  // step.
  if (writes_te_nh && !has_te_nh) {
    if (const u32 rc = resolve_backup_nhid(paths)) return rc;
  }

  if (tunnel && tunnel->subtype == FIB_HAL_TE_SUBTYPE_SR) {
    TRACE_EVENT("Skipping fill rx special for SRTE backup ", tunnel->tunnel_ifh);
  } else if (const u32 rc = refresh_backup_rx(obj, *ctx, *protect)) {
    return rc;
  }
  if (!writes_te_nh) return 0;
  ipldp_frr_prot_eng_ctx& protect_ctx = *engine_context(protect);
  if (!has_te_nh) return add_te_nh_entries(*ctx, protect_ctx, engine_context(tunnel), paths);
  if (const u32 rc = resolve_backup_nhid(paths)) return rc;
  return rewrite_and_walk(obj, *ctx, protect_ctx, engine_context(tunnel), paths);
}

}  // namespace

u32 fib_hal_kord_ipldp_frr_nh_create_modify(u32 type, fib_hal_obj* obj) {
  switch (type) {
    case FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH:
      return create_protect(*obj);
    case FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH:
      return create_backup(*obj);
    default:
      TRACE_ERROR("LFA_ERR: Invalid FRR NH type", type);
      return EINVAL;
  }
}
