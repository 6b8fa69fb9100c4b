// The modify of a light-weight LDI, which also does the first programming after a create.
//
// The write of the main block is the point of no return. A failure before it is undone, so that the
// context describes the old block again. After it every stage runs and the users are walked,
// whatever fails, since the old block is about to be freed.

#include <utility>

#include "fib_hal_kord_nrlwldi_internal.h"
#include "fib_hal_kord_walk.h"

TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

/// These users copy from the label, so they follow every change of its paths.
void request_label_walks(const lwldi_update& update) {
  const auto* li = path_buffer<hal_li>(update.obj, FIB_HAL_OBJECT_LI);
  if (update.is_create() || !li) return;
  if (is_pseudowire_label(li)) {
    TRACE_EVENT("nrlwldi_ip_modify: set bwalk for leaf", li->sub_type);
    request_walk(update.obj, WALK_LEAVES);
  } else if (li->sub_type == FIB_HAL_LI_SR_TE) {
    TRACE_EVENT("Set bwalk from LL LWLDI to TE NH.", li->base.pi_obj_identifier);
    request_walk(update.obj, WALK_TE_NEXT_HOPS);
  }
}

// ---- The main block

/// A new main block, sized for the buckets of this update.
u32 reserve_block_for_buckets(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  return fib_hal_kord_reserve_hw_ldi_entries(update.hdl, LDI_BLOCK_LW_NR_LDI, &ctx.ldi_tbl_idx,
                                             ctx.nbuckets);
}

u32 take_new_block(lwldi_update& update, u32 flags) {
  if (const u32 rc = reserve_block_for_buckets(update)) {
    TRACE_ERROR("reserve_hw_ldi_entries failed ", rc, update.ctx.nbuckets);
    return rc;
  }
  update.ctx.flags |= flags;
  return 0;
}

void retire_tail(lwldi_pd_ctx& ctx) {
  ctx.prev_ldi_tbl_idx = vyn_prm_lptr_incr(ctx.prev_ldi_tbl_idx, ctx.nbuckets);
  ctx.flags |= LWLDI_FLAG_TAIL_INVALIDATE;
}

/// Keeps the block while the new count needs all or half of it, and takes a new one otherwise.
u32 fib_hal_kord_transition_ldi(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  DBG_EVENT("Enter %s", __func__);

  // The class block names buckets of the main block, so neither can be changed under the other.
  if (update.hal_flag(HAL_LWLDI_PBTS) && (ctx.flags & LWLDI_FLAG_PBTS)) {
    DBG_EVENT("PBTS case: going to allocate a new block of size : %d", ctx.nbuckets);
    const u32 rc = take_new_block(update, LWLDI_FLAG_PREV_BLOCK_FREE_PBTS | LWLDI_FLAG_LEAF_UPDATE);
    if (rc == 0) TRACE_EVENT("PBTS: Programmed new lwldi index", ctx.ldi_tbl_idx);
    return rc;
  }

  const u32 old_size = vyn_fib_get_power2(ctx.prev_nbuckets);
  const u32 new_size = vyn_fib_get_power2(ctx.nbuckets);
  if (new_size == old_size) {
    if (ctx.prev_nbuckets <= ctx.nbuckets) return 0;
    retire_tail(ctx);
    DBG_EVENT("no block size change, prev_ldi_idx for half split: 0x%x, flags: 0x%x",
              ctx.prev_ldi_tbl_idx, ctx.flags);
  } else if (new_size == old_size / 2) {
    retire_tail(ctx);
    DBG_EVENT("set prev_ldi_tbl_idx for half split: 0x%x, flags: 0x%x", ctx.prev_ldi_tbl_idx,
              ctx.flags);
  } else {
    DBG_EVENT("going to allocate a new block of size : %d", ctx.nbuckets);
    if (const u32 rc = take_new_block(update, LWLDI_FLAG_PREV_BLOCK_FREE)) return rc;
    DBG_EVENT("ldi_tbl_idx : %x", ctx.ldi_tbl_idx);
  }
  return 0;
}

u32 choose_block(lwldi_update& update, const lwldi_pd_ctx& before) {
  lwldi_pd_ctx& ctx = update.ctx;
  if (!update.is_create()) {
    const bool first_block = before.ldi_tbl_idx == 0 && !(before.flags & LWLDI_FLAG_FASTTRACK);
    ctx.flags &= ~LWLDI_FLAG_LEAF_UPDATE;
    if (first_block || ctx.prev_nbuckets != ctx.nbuckets) ctx.flags |= LWLDI_FLAG_LEAF_UPDATE;
  }
  if (before.ldi_tbl_idx == 0) return ctx.ldi_tbl_idx ? 0 : take_new_block(update, 0);

  // The paths can change between a create and the retry of its modify.
  if (update.is_create() && main_block_count(before) == ctx.nbuckets) return 0;
  return fib_hal_kord_transition_ldi(update);
}

u32 fib_hal_kord_pgm_lw_ldi_from_ldi(lwldi_update& update, const lwldi_pd_ctx& before,
                                     ldi_build_buf& lbuf, const lbl_stats_info& stats) {
  lwldi_pd_ctx& ctx = update.ctx;
  TRACE_EVENT("Enter fib_hal_kord_pgm_lw_ldi_from_ldi", update.obj.action, ctx.nbuckets);
  if (const u32 rc = choose_block(update, before)) {
    TRACE_ERROR("transition_ldi failed ", rc);
    return rc;
  }
  const u32 rc =
      fib_hal_kord_nr_ldi_pgm_hw(&update.obj, &lbuf, &ctx.ldi_tbl_idx, ctx.nbuckets, &stats);
  if (rc == 0) ctx.flags |= LWLDI_FLAG_IN_HW;
  return rc;
}

/// Builds the main block's buckets, and notes whether the leaves' MPLS VPN special processing
/// changes with them.
u32 build_main_buckets(lwldi_update& update, ldi_build_buf& lbuf, lbl_stats_info& stats) {
  const hal_lwldi& lwldi = update.lwldi;
  if (const u32 rc = fib_hal_kord_lw_ldi_build_hw_entries(
          &lbuf, update.obj.databuf, &stats, fib_hal_kord_nrlwldi_spec.buf_types,
          &lwldi.ldi_attr_word, lwldi.nhid, lwldi.path_adj, FIB_HAL_OBJECT_NRLWLDI)) {
    TRACE_ERROR("build_hw_entries failed. rc=0x%x", rc);
    return rc;
  }

  lwldi_pd_ctx& ctx = update.ctx;
  const bool over_bvi = lbuf.build_flags & LDI_BUILD_ANY_PATH_BVI;
  // The leaves count into this label's counter, which goes with the label.
  const bool label_changed = over_bvi && ctx.mpls_special_val != lbuf.bvi_li_ctx;
  if (over_bvi) ctx.mpls_special_val = lbuf.bvi_li_ctx;
  update.vpn_special_changed =
      std::exchange(ctx.need_mpls_leaf_vpn_special, over_bvi) != over_bvi || label_changed;
  if (update.vpn_special_changed) TRACE_EVENT("NRLWLDI: mpls vpn special processing", over_bvi);
  return 0;
}

/// A single path that does not, or no longer, take fasttrack needs a bucket.
u32 leave_fasttrack(lwldi_update& update) {
  if (update.ctx.nbuckets != 1 || update.ctx.ldi_tbl_idx != 0) return 0;
  if (const u32 rc = reserve_block_for_buckets(update)) {
    TRACE_ERROR("reserve_hw_ldi_entries failed.", rc);
    return rc;
  }
  update.fasttrack_transition = true;
  return 0;
}

u32 replace_main_block(lwldi_update& update, const lwldi_pd_ctx& before, ldi_build_buf& lbuf,
                       bool fasttrack) {
  update.ctx.flags &= ~(LWLDI_FLAG_DEFERRED | LWLDI_FLAG_IN_HW | LWLDI_FLAG_FASTTRACK);
  if (const u32 rc = fasttrack ? vyn_lwldi_process_fasttrack(update) : leave_fasttrack(update)) {
    TRACE_ERROR("lwldi_process_fasttrack failed rc=0x%x", rc);
    return rc;
  }
  if (fasttrack) return 0;

  lbl_stats_info stats;
  if (const u32 rc = build_main_buckets(update, lbuf, stats)) return rc;
  const u32 rc = fib_hal_kord_pgm_lw_ldi_from_ldi(update, before, lbuf, stats);
  if (rc) TRACE_ERROR("pgm_lw_ldi_from_ldi failed rc=0x%x", rc);
  return rc;
}

// ---- Undoing

/// Nobody points at the block of an LDI whose create fails.
void abandon_create(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  if (!update.is_create() || ctx.ldi_tbl_idx == 0) return;
  ctx.flags &= ~LWLDI_FLAG_IN_HW;
  if (const u32 rc = release_nr_ldi_block(update.hdl, ctx.ldi_tbl_idx, main_block_count(ctx))) {
    TRACE_ERROR("on action: create, lwldi release failed during error condition", rc);
  }
}

void roll_back(lwldi_update& update, const lwldi_pd_ctx& before) {
  lwldi_pd_ctx& ctx = update.ctx;
  u32 new_block = ctx.ldi_tbl_idx == before.ldi_tbl_idx ? 0 : ctx.ldi_tbl_idx;
  const u8 new_count = ctx.nbuckets;
  ctx = before;
  ctx.flags &= ~LWLDI_FLAG_IN_HW;

  if (new_block && release_nr_ldi_block(update.hdl, new_block, new_count) != 0) {
    // The next modify, or the delete, tries again.
    ctx.prev_ldi_tbl_idx = new_block;
    ctx.prev_nbuckets = new_count;
    ctx.flags |= LWLDI_FLAG_PREV_BLOCK_FREE;
  }
  abandon_create(update);
}

// ---- Telling the users

void record_forwarding(lwldi_update& update) {
  update.ctx.flags &= ~LWLDI_FLAG_NO_FORWARD;
  update.header.flags &= ~HAL_LDI_HEADER_NO_FORWARD;
  if (!update.lwldi.lw_flags.forwarding) {
    update.ctx.flags |= LWLDI_FLAG_NO_FORWARD;
    update.header.flags |= HAL_LDI_HEADER_NO_FORWARD;
  }
  update.obj.post_process_ptr = &update.ctx;
  TRACE_EVENT("Post fasttrack checks...", update.ctx.flags, update.ctx.nbuckets);
}

void request_walks_and_cleanup(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  fib_hal_obj& obj = update.obj;
  if (ctx.flags & LEFTOVER_FLAGS) request_cleanup(obj, &ctx);
  if (update.is_create()) {
    if (ctx.nbuckets > 1) ctx.flags |= LWLDI_FLAG_LEAF_UPDATE;
    return;
  }

  const bool leaf_update = ctx.flags & LWLDI_FLAG_LEAF_UPDATE;
  const bool leaves_move = leaf_update || update.fasttrack_transition ||
                           update.fasttrack_mpls_leaf_upd_reqd || update.pbts_changed;
  if (!leaves_move && !update.is_bkwk_to_rldi_needed && !update.vpn_special_changed) return;

  if (leaves_move || update.is_bkwk_to_rldi_needed) request_cleanup(obj, &ctx);
  if (update.pbts_changed) {
    TRACE_EVENT("PBTS: nrlwldi_ip_modify: About to call backwalk to leaf", ctx.flags);
  }
  request_walk(obj, leaf_update ? WALK_BLOCK_MOVED : WALK_LEAVES);
  if (update.is_bkwk_to_rldi_needed) request_walk(obj, WALK_RECURSIVE_LDIS);
}

// ---- The slot

void shift_versions(lwldi_pd_ctx& ctx, u8 nbuckets) {
  ctx.prev_nbuckets = std::exchange(ctx.nbuckets, nbuckets);
  ctx.prev_ldi_tbl_idx = ctx.ldi_tbl_idx;
}

u32 reprogram(lwldi_update& update, ldi_build_buf& lbuf, bool fasttrack) {
  const lwldi_pd_ctx before = update.ctx;
  shift_versions(update.ctx, lbuf.nbuckets);
  if (const u32 rc = replace_main_block(update, before, lbuf, fasttrack)) {
    roll_back(update, before);
    return rc;
  }

  u32 rc = 0;
  if (fasttrack) {
    retire_companions(update);
  } else {
    rc = update_companions(update);
  }
  if (const u32 mpls_rc = vyn_lwldi_process_mpls_fasttrack(update); mpls_rc && rc == 0) {
    abandon_create(update);
    rc = mpls_rc;
  }
  record_forwarding(update);
  request_walks_and_cleanup(update);
  return rc;
}

/// What is refused here has not touched the block, so the LDI still counts as programmed.
u32 run_modify(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  const hal_lwldi& lwldi = update.lwldi;
  if (const u32 rc = fib_hal_engine_get_prm_handle(update.obj.databuf, &update.hdl)) {
    TRACE_ERROR("get_prm_handle failed. rc=0x%x", rc);
    return EINVAL;
  }
  ldi_build_buf lbuf;
  if (fib_hal_kord_ldi_init_lbuf(ctx.proto, update.header.npaths, update.header.nbuckets, &lbuf)) {
    abandon_create(update);
    return EINVAL;
  }
  if (!(update.header.flags & HAL_LDI_HEADER_VALID)) {
    TRACE_EVENT("LDI invalid", lwldi.base.pi_obj_identifier);
    return 0;
  }

  // This update needs the fields in which a failed cleanup has left its work.
  if (ctx.flags & LEFTOVER_FLAGS) {
    if (const u32 rc = free_leftovers(update.obj, update.hdl, ctx)) return rc;
  }
  ctx.hal_obj = &update.obj;
  request_label_walks(update);
  if ((ctx.flags & LWLDI_FLAG_DEFERRED) && lwldi.sub_type == HAL_LWLDI_SUB_TYPE_DEFERRED) {
    shift_versions(ctx, lbuf.nbuckets);
    return 0;
  }

  const bool fasttrack = lbuf.nbuckets == 1 && takes_fasttrack(update.obj, lwldi, 1);
  if (!fasttrack && update.hal_flag(HAL_LWLDI_PBTS) && !is_sound_class_map(lwldi.pbts_class_map)) {
    TRACE_ERROR("PBTS: invalid class map", lwldi.pbts_class_map);
    return EINVAL;
  }
  return reprogram(update, lbuf, fasttrack);
}

}  // namespace

u32 fib_hal_kord_nrlwldi_ip_modify(u32 /*type*/, fib_hal_obj* obj) {
  const auto* lwldi = self_buffer<hal_lwldi>(*obj);
  if (!lwldi) {
    TRACE_ERROR("hal_lwldi NULL");
    return EINVAL;
  }
  lwldi_pd_ctx* ctx = engine_context(lwldi);
  if (!ctx || !lwldi->ldi_pd_ctx || !hal_context(lwldi)) {
    TRACE_ERROR("LWLDI or LDI pd ctx NULL", ctx, lwldi->ldi_pd_ctx, lwldi->base.hal_pd_ctx);
    return EINVAL;
  }
  if (awaits_cleanup(*ctx)) {
    TRACE_EVENT("nrlwldi_ip_modify: Skipping modify, post_process_req is set", ctx->hal_obj);
    return 0;
  }
  ctx->proto = fib_hal_kord_proto_from_pcode(lwldi->base.proto);

  // The header is shared with the LDI's other subsets of paths.
  hal_ldi_header subset_header = *lwldi->ldi_pd_ctx;
  subset_header.npaths = subset_header.nbuckets = lwldi->lw_nbuckets;

  lwldi_update update{.obj = *obj,
                      .lwldi = *lwldi,
                      .ctx = *ctx,
                      .header = overrides_count(*lwldi) ? subset_header : *lwldi->ldi_pd_ctx};
  const u32 rc = run_modify(update);
  if (!obj->post_process_req) ctx->hal_obj = nullptr;
  return rc;
}
