// The IPv6 companion: a second `te_nh` entry of a tunnel, with statistics of its own, at which IPv6
// paths point. The first such path creates it; from then on it follows the tunnel.

#include "fib_hal_kord_te_internal.h"
#include "plat_stats.h"

TRACE_FILE(te_nh);

using namespace te;

namespace {

/// Unlike the tunnel's own entry it has neither the LSP's block nor a backup path.
hw_te_nh build_srte_companion(const hal_te_nh& te_nh) {
  hw_te_nh image = labelled_image(te_nh);
  add_srte_paths(image, te_nh);
  image.srte_no_backup = 1;
  image.srte_nrldi_idx = engine_context(&te_nh)->srte_nrldi_idx;
  add_tunnel_over_tunnel(image, te_nh);
  return image;
}

u32 ensure_v6_stats(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  if (ctx.flags & TE_FLAG_V6_STATS) return 0;
  TRACE_EVENT("v6tenh alloc stats", te_nh.tunnel_ifh);
  if (const u32 rc = fib_hal_kord_te_nh_alloc_stats(te_nh.tunnel_ifh, FIB_HAL_PCODE_IPV6, &ctx,
                                                    te_nh.base.pi_obj_identifier)) {
    TRACE_ERROR("v6te pgmhw alloc stats fail", rc, te_nh.tunnel_ifh);
    return rc;
  }
  ctx.flags |= TE_FLAG_V6_STATS;
  return 0;
}

}  // namespace

u32 fib_hal_kord_v6tenh_pgmhw(u32 modify, te_eng_pdctx* ctx, const hal_te_nh* te_nh) {
  if (!ctx) {
    TRACE_ERROR("fib_hal_kord_v6tenh_pgmhw: null te_eng_pdctx");
    return EINVAL;
  }
  if (!engine_context(te_nh)) {
    TRACE_ERROR("fib_hal_kord_v6tenh_pgmhw: null ps_space");
    return EINVAL;
  }
  const u32 index = ctx->v6te_nh_idx;
  if (te_nh->incomplete) {
    DBG_EVENT_AS(about(*te_nh, __func__), "v6tenh pgmhw:TE is incomplete piobj %lx te_engctx %p",
                 te_nh->base.pi_obj_identifier, static_cast<void*>(ctx));
    // IPv6 paths may point here already, so the entry has the tunnel's placeholder, not what its
    // last owner left.
    if (index == 0) return 0;
    if (const u32 rc = ensure_v6_stats(*te_nh, *ctx)) return rc;
    return fib_hal_kord_tenh_pgmhw_incomplete(modify, index, ctx->v6_stats_ptr);
  }
  if (index == 0) {
    TRACE_ERROR("v6tepgmhw: v6te nh idx is 0", te_nh->tunnel_ifh);
    return EINVAL;
  }
  if (is_tp(*te_nh)) {
    TRACE_ERROR("v6tenh pgmhw: TP tunnel not supported", te_nh->tunnel_ifh);
    return EINVAL;
  }

  const hw_te_nh image = is_srte(*te_nh) ? build_srte_companion(*te_nh) : lsp_image(*te_nh, *ctx);
  if (is_srte(*te_nh)) {
    TRACE_EVENT("fib_hal_kord_v6tenh_pgmhw - Segment Routing", te_nh->tunnel_ifh, index);
  }
  if (const u32 rc = ensure_v6_stats(*te_nh, *ctx)) return rc;

  const auto [rc, stopped] =
      write_copies(te_nh_table, add_or_mod(!modify), index, image, ctx->v6_stats_ptr);
  if (stopped && !modify) TRACE_ERROR("v6tepgmhw: prm_srh_add", rc, index);
  if (stopped && modify) TRACE_ERROR("v6tepgmhw: prm_srh_mod", rc, index);
  return rc;
}

u32 fib_hal_kord_v6_tenh_createmodif(u32 modify, const u32* reserved, te_eng_pdctx* ctx,
                                     const hal_te_nh* te_nh) {
  if (!te_nh) return EINVAL;
  if (is_tp(*te_nh)) {
    TRACE_ERROR("v6te_nh_create: TP tunnel not supported", te_nh->tunnel_ifh);
    return EINVAL;
  }
  TRACE_EVENT("v6tenh createmodif", modify, te_nh->tunnel_ifh);
  if (!ctx) {
    TRACE_ERROR("NULL te_eng_pdctx", te_nh->tunnel_ifh);
    return EINVAL;
  }

  u32 own_index = 0;
  if (!modify && (!reserved || *reserved == 0)) {
    const u32 rc = fib_hal_kord_te_reserve_hwent(&own_index);
    if (rc == PRM_INVALID_DATA) {
      TRACE_ERROR("v6te_nh_create: prm_srh_rsv", rc);
      forget_companion(*ctx);
      return EAGAIN;
    }
    if (rc) TRACE_ERROR("v6te_nh_create: no entry reserved", rc);
    if (own_index) ctx->v6te_nh_idx = own_index;
  }
  // Set before the write: the tunnel's next modify makes up for one that fails or is put off.
  if (ctx->v6te_nh_idx) ctx->flags |= TE_FLAG_V6_PGMD;

  if (!modify) count_event(EVT_PROGRAM);
  const u32 rc = fib_hal_kord_v6tenh_pgmhw(modify, ctx, te_nh);
  if (rc == 0) return 0;

  if (!modify) count_event(EVT_PROGRAM_FAILED);
  TRACE_ERROR("v6te_nh create: pgmhw fail", rc, te_nh->tunnel_ifh);
  if (own_index) {
    if (const u32 undo_rc = fib_hal_kord_v6_tenh_del(own_index)) {
      TRACE_ERROR("Delete during v6te cleanup failed", undo_rc, own_index);
    }
    forget_companion(*ctx);
  }
  return rc;
}
