// The creates of MPLS fast reroute, which a MODIFY runs again. A protect then refreshes its special
// rx adjacency, and a backup rewrites its dummy `te_nh` pair from its current paths.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_frr_internal.h"
#include "fib_hal_kord_walk.h"
#include "plat_adjacency.h"
#include "plat_interface.h"

TRACE_FILE(mpls_frr);

using namespace frr;

namespace {

/// Without its receive next hop an object waits for a later create, which is no failure.
const hal_rx* rx_next_hop(const fib_hal_obj_spec& spec, const fib_hal_obj& obj) {
  const auto* rx = related<hal_rx>(spec, obj, FIB_HAL_OBJECT_NHINFO_RX);
  if (!rx) TRACE_ERROR("failed to get hal_rx buffer", obj.action);
  return rx;
}

// ---- The protect

u32 create_protect(fib_hal_obj& obj) {
  const auto* protect = self_buffer<hal_mpls_frr_protect>(obj);
  if (!protect) {
    TRACE_ERROR("failed to get self buf for prot_nh create");
    return EINVAL;
  }
  mpls_frr_prot_eng_ctx* ctx = engine_context(protect);
  if (!ctx) {
    TRACE_ERROR("null frr_prot_nh pd space");
    return EINVAL;
  }

  u32& index = ctx->frr.primary.rx_adj_idx;
  if (index == 0) {
    *ctx = {};
    ctx->flags = MPLS_FRR_FLAG_PROT_SET_UP;
    if (const u32 rc = fib_hal_kord_alloc_special_rx(&index)) {
      TRACE_ERROR("failed to allocate special rx", rc);
      return rc;
    }
  }

  hw_rx_adj& image = ctx->frr_special_rx_entry;
  if (protect->subtype == FIB_HAL_MPLS_FRR_SUBTYPE_TP) {
    fib_hal_kord_fill_tp_path_ss(&image);
  } else {
    const hal_rx* rx = rx_next_hop(fib_hal_kord_mpls_frr_protect_nh_spec, obj);
    if (!rx) return 0;
    if (const u32 rc = fib_hal_kord_fill_special_rx(rx, &image, &engine_cap_info)) {
      TRACE_ERROR("failed to fill special rx", rc, rx->ifh);
      return rc;
    }
  }
  if (const u32 rc = fib_hal_kord_program_special_rx(&index, &image)) {
    TRACE_ERROR("failed to program special rx", rc, index);
    return rc;
  }

  if (obj.action == FIB_HAL_ACTION_MODIFY) {
    request_walk(obj, PROTECT_RECREATE_WALK);
    if (obj.pi_record) obj.pi_record->frr_flags |= FIB_HAL_PI_FRR_RECREATED;
  }
  return 0;
}

// ---- The backup

/// What a backup's pair is written from.
struct pair_parts {
  mpls_frr_prot_eng_ctx* protect = nullptr;
  te_eng_pdctx* tunnel = nullptr;  ///< Over a tunnel.
  const nh_pd_ctx* primary = nullptr;
  bool primary_lacks_context = false;  ///< A first create writes no tx adjacency then.
  const hal_rx* bkup_rx = nullptr;     ///< Over a plain next hop; without it the pair waits.
};

u32 find_parts(const fib_hal_obj& obj, bool over_tunnel, pair_parts& parts) {
  const fib_hal_obj_spec& spec = fib_hal_kord_mpls_frr_backup_nh_spec;
  parts.protect =
      engine_context(related<hal_mpls_frr_protect>(spec, obj, FIB_HAL_OBJECT_MPLS_FRR_PROT_NH));
  if (!parts.protect) {
    TRACE_ERROR("failed to get frr_protect self buf");
    return EINVAL;
  }
  if (over_tunnel) {
    const auto* tunnel = related<hal_te_nh>(spec, obj, FIB_HAL_OBJECT_TE_NH);
    if (!tunnel) {
      TRACE_ERROR("failed to get bkup te-nh self buf");
      return EINVAL;
    }
    parts.tunnel = engine_context(tunnel);
  }
  const nh_all* primary = primary_path(obj);
  if (!primary) {
    TRACE_ERROR("failed to get primary nh self buf");
    return EINVAL;
  }
  parts.primary = neighbour_context(*primary);
  parts.primary_lacks_context = lacks_context(*primary);
  if (!over_tunnel) parts.bkup_rx = rx_next_hop(spec, obj);
  return 0;
}

/// Over a tunnel the primary entry names the tunnel's; over `bkup_rx` it names the second.
u32 write_pair(mpls_frr_bkup_eng_ctx& ctx, const pair_parts& parts) {
  ctx.prot_nh_pd = parts.protect;
  ctx.bkup_te_nh_pd = parts.tunnel;
  if (parts.tunnel) ctx.bkup_te_chan_id = parts.tunnel->chan_id;

  const bool has_backup_entry = parts.bkup_rx != nullptr;
  const u32 rc = fib_hal_kord_fill_n_pgm_dummy_te_nh(
      &ctx.dummy_te_nh_idx, &ctx.dummy_bkup_te_nh_idx, *parts.protect, parts.tunnel, parts.primary,
      engine_context(parts.bkup_rx), has_backup_entry);
  if (rc) TRACE_ERROR("failed to program dummy te-nh", rc, ctx.dummy_te_nh_idx);
  return rc;
}

u32 add_dummy_pair(mpls_frr_bkup_eng_ctx& ctx, const pair_parts& parts) {
  const bool has_backup_entry = parts.bkup_rx != nullptr;
  if (const u32 rc =
          fib_hal_kord_alloc_dummy_te_nh(&ctx.dummy_te_nh_idx, has_backup_entry ? 2 : 1)) {
    TRACE_ERROR("failed to allocate dummy te-nh", rc);
    return rc;
  }
  if (has_backup_entry) {
    ctx.dummy_bkup_te_nh_idx = vyn_prm_lptr_incr(ctx.dummy_te_nh_idx, 1);
    ctx.bkup_te_chan_id = VYN_CHANNEL_ALL_NPS;
    ctx.flags |= MPLS_FRR_FLAG_BKUP_ENTRY;
  }

  const u32 rc = write_pair(ctx, parts);
  if (rc == 0) return 0;
  // The next create would take a stored index for a written entry.
  delete_dummy_pair(ctx);
  ctx.flags &= ~MPLS_FRR_FLAG_BKUP_ENTRY;
  return rc;
}

u32 set_up_backup(const fib_hal_obj& obj, mpls_frr_bkup_eng_ctx& ctx, bool over_tunnel) {
  // Clearing the context would lose what an earlier delete could not remove.
  if (ctx.flags & MPLS_FRR_FLAG_PAIR_UNWRITTEN) {
    if (const u32 rc = delete_dummy_pair(ctx)) return rc;
  }
  ctx = {};
  ctx.flags = MPLS_FRR_FLAG_BKUP_SET_UP;

  pair_parts parts;
  if (const u32 rc = find_parts(obj, over_tunnel, parts)) return rc;
  ctx.prot_nh_pd = parts.protect;
  ctx.bkup_te_nh_pd = parts.tunnel;
  if (!over_tunnel && !parts.bkup_rx) return 0;
  return add_dummy_pair(ctx, parts);
}

/// Whether every part that the pair names is there, with its context.
bool complete(const pair_parts& parts, bool over_tunnel) {
  if (parts.primary_lacks_context) return false;
  return over_tunnel ? parts.tunnel != nullptr : engine_context(parts.bkup_rx) != nullptr;
}

/// A modify may bring other paths. The pair keeps its indices, which labels and buckets hold, and a
/// failed write leaves it for the next modify to try again. An update that brings fewer parts than
/// the pair names leaves it as written: the pair is in use, and the HAL need not repeat its parts.
u32 rewrite_pair(fib_hal_obj& obj, mpls_frr_bkup_eng_ctx& ctx, bool over_tunnel) {
  pair_parts parts;
  if (find_parts(obj, over_tunnel, parts) || !complete(parts, over_tunnel)) return 0;

  const u32 copied_before = mpls_frr_copied_tunnel_adj(ctx);
  const u32 rc = write_pair(ctx, parts);
  // Also after a failure: the backup names its new tunnel already, and the old one is about to be
  // freed under the copies.
  if (mpls_frr_copied_tunnel_adj(ctx) != copied_before) {
    TRACE_EVENT("backup tunnel of fast-switched copies moved", ctx.dummy_te_nh_idx, copied_before,
                mpls_frr_copied_tunnel_adj(ctx));
    request_walk(obj, COPIES_WALK);
  }
  return rc;
}

u32 create_backup(fib_hal_obj& obj) {
  const auto* backup = self_buffer<hal_mpls_frr_backup>(obj);
  if (!backup) {
    TRACE_ERROR("failed to get frr_backup self buf");
    return EINVAL;
  }
  // An MPLS-TP tunnel writes the entry of its backup path itself.
  if (backup->subtype == FIB_HAL_MPLS_FRR_SUBTYPE_TP) return 0;

  mpls_frr_bkup_eng_ctx* ctx = engine_context(backup);
  if (!ctx) {
    TRACE_ERROR("null pd space in backup frr nh");
    return EINVAL;
  }
  const bool over_tunnel = backup->parent_l2nh == 0;
  const bool written = ctx->dummy_te_nh_idx && !(ctx->flags & MPLS_FRR_FLAG_PAIR_UNWRITTEN);
  if (!written) return set_up_backup(obj, *ctx, over_tunnel);

  // A pair of one entry and one of two do not take each other's place.
  const bool has_backup_entry = ctx->flags & MPLS_FRR_FLAG_BKUP_ENTRY;
  return has_backup_entry == over_tunnel ? 0 : rewrite_pair(obj, *ctx, over_tunnel);
}

}  // namespace

u32 fib_hal_kord_mpls_frr_nh_create(u32 type, fib_hal_obj* obj) {
  switch (type) {
    case FIB_HAL_OBJECT_MPLS_FRR_PROT_NH:
      return create_protect(*obj);
    case FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH:
      return create_backup(*obj);
    default:
      TRACE_ERROR("unsupported obj type during frr nh create", type);
      return EINVAL;
  }
}
