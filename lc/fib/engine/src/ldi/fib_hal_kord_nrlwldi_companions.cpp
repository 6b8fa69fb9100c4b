// The stages of a modify that decide which of the FastNRLDI, PBTS and FAST_PBTS blocks the LDI has
// from now on, and who must be walked for it.

#include "fib_hal_kord_nrlwldi_internal.h"

TRACE_FILE(nrlwldi);

namespace ldi {
namespace {

void walk_recursive_ldis(lwldi_update& update) {
  update.ctx.flags |= LWLDI_FLAG_BKWK_TO_RLDI;
  update.is_bkwk_to_rldi_needed = true;
}

/// Recursive LDIs need a walk when the block that they point at changes. With PBTS that is the
/// FAST_PBTS block, which stays where it is while a new FastNRLDI block replaces the old behind it.
u32 rebuild_fastnrldi(lwldi_update& update, bool& is_bkwk_needed) {
  lwldi_pd_ctx& ctx = update.ctx;
  const bool pbts_wanted = update.hal_flag(HAL_LWLDI_PBTS);
  const bool behind_fast_pbts = pbts_wanted && (ctx.flags & LWLDI_FLAG_FAST_PBTS);
  const bool is_fastnrldi_null = ctx.fastnrldi == 0;

  if (is_fastnrldi_null) {
    is_bkwk_needed = true;
  } else if (!update.lwldi.lw_flags.ip_leaf_has_dependents) {
    fib_hal_kord_nrlwldi_latch_pending(&ctx);
    return 0;
  } else if (ctx.prev_nbuckets != ctx.nbuckets || behind_fast_pbts) {
    fib_hal_kord_nrlwldi_latch_pending(&ctx);
    is_bkwk_needed = !behind_fast_pbts;
  } else {
    is_bkwk_needed = pbts_wanted && !(ctx.flags & LWLDI_FLAG_PBTS);
  }

  const u32 modify_only = ctx.fastnrldi != 0;
  if (const u32 rc = fib_hal_kord_lw_ldi_build_fastnrldi(
          &update.obj, &ctx, fib_hal_kord_nrlwldi_spec.buf_types, FASTNRLDI_CALLER, modify_only)) {
    TRACE_ERROR("build FastNRLDI failed rc=0x%x", rc);
    if (!is_fastnrldi_null) walk_recursive_ldis(update);
    return rc;
  }
  if (is_bkwk_needed) TRACE_EVENT("fastnrldi_createmodif: call backwalk to leaf", ctx.fastnrldi);
  return 0;
}

u32 fastnrldi_createmodif(lwldi_update& update, bool is_fastnrldi_case) {
  lwldi_pd_ctx& ctx = update.ctx;
  if (!is_fastnrldi_case) {
    if (!ctx.fastnrldi) return 0;
    TRACE_EVENT("fasttoNonFast FastNRLDI post clean", ctx.fastnrldi);
    fib_hal_kord_nrlwldi_latch_pending(&ctx);
    walk_recursive_ldis(update);
    return 0;
  }

  const bool no_walk = update.hal_flag(HAL_LWLDI_FASTNRLDI_NO_WALK);
  if (!ctx.fastnrldi && !update.lwldi.lw_flags.ip_leaf_has_dependents && !no_walk) return 0;

  // A new LDI gets its block with a later modify, which fib_hal_engine_fastnrldi_needed prompts.
  bool is_bkwk_needed = false;
  if (!update.is_create() || ctx.fastnrldi) {
    if (const u32 rc = rebuild_fastnrldi(update, is_bkwk_needed)) return rc;
  }

  if (update.hal_flag(HAL_LWLDI_FORCE_RLDI_WALK) || (is_bkwk_needed && !no_walk)) {
    walk_recursive_ldis(update);
  } else if (no_walk) {
    ctx.flags &= ~LWLDI_FLAG_BKWK_TO_RLDI;
  }
  TRACE_EVENT("FastNRLDI bktorldi11", is_bkwk_needed, update.is_bkwk_to_rldi_needed, ctx.flags);
  return 0;
}

u32 build_class_block(const lwldi_update& update, bool fast_pbts, bool in_place) {
  return fib_hal_kord_lw_ldi_build_pbts_hw_entries(
      &update.obj, &update.lwldi, update.lwldi.pbts_class_map, fast_pbts, in_place);
}

/// Retires the FAST_PBTS block, and answers whether there was one.
bool drop_fast_pbts(lwldi_update& update) {
  if (!(update.ctx.flags & LWLDI_FLAG_FAST_PBTS)) return false;
  retire_fast_pbts(update.ctx);
  update.pbts_changed = true;
  return true;
}

bool drop_pbts(lwldi_update& update) {
  if (!(update.ctx.flags & LWLDI_FLAG_PBTS)) return false;
  retire_pbts(update.ctx);
  update.pbts_changed = true;
  return true;
}

u32 build_class_blocks(lwldi_update& update, bool has_fastnrldi) {
  lwldi_pd_ctx& ctx = update.ctx;
  const bool in_place = update.obj.origin == FIB_HAL_ORIGIN_BACKWALK;
  const bool had_pbts = ctx.flags & LWLDI_FLAG_PBTS;
  if (const u32 rc = build_class_block(update, false, in_place)) {
    // The FAST_PBTS block may point into a FastNRLDI block that this update has retired.
    update.pbts_changed = had_pbts;
    if (drop_fast_pbts(update)) walk_recursive_ldis(update);
    return rc;
  }
  update.pbts_changed = !in_place || !had_pbts;
  ctx.flags |= LWLDI_FLAG_PBTS;
  TRACE_EVENT("PBTS: Programmed PBTS lwldi index", ctx.pbts_ldi_tbl_idx, in_place);

  if (!has_fastnrldi) {
    if (drop_fast_pbts(update)) TRACE_EVENT("PBTS: FAST_PBTS->noFAST_PBTS", ctx.prev_fast_pbts);
    return 0;
  }
  if (const u32 rc = build_class_block(update, true, in_place)) {
    if (ctx.flags & LWLDI_FLAG_PREV_FAST_PBTS_FREE) walk_recursive_ldis(update);
    return rc;
  }
  ctx.flags |= LWLDI_FLAG_FAST_PBTS;
  TRACE_EVENT("PBTS: Programmed FAST_PBTS", ctx.fastpbts);
  return 0;
}

void drop_class_blocks(lwldi_update& update) {
  if (drop_pbts(update)) TRACE_EVENT("PBTS: PBTS->noPBTS", update.ctx.prev_pbts_ldi_tbl_idx);
  if (drop_fast_pbts(update) && !update.hal_flag(HAL_LWLDI_FASTNRLDI_NO_WALK)) {
    walk_recursive_ldis(update);
  }
}

}  // namespace

u32 update_companions(lwldi_update& update) {
  const bool is_fastnrldi_case =
      fib_hal_kord_fastnrldi_rack_serial(FASTNRLDI_CALLER, &update.lwldi);
  u32 rc = fastnrldi_createmodif(update, is_fastnrldi_case);

  // Even after a failure: the class blocks may point into a main block that has been retired.
  if (update.hal_flag(HAL_LWLDI_PBTS)) {
    keep_first_failure(rc, build_class_blocks(update, rc == 0 && update.ctx.fastnrldi));
  } else {
    drop_class_blocks(update);
  }
  return rc;
}

void retire_companions(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  if (ctx.fastnrldi) {
    TRACE_EVENT("FastNRLDI to FastSwitch post clean", ctx.fastnrldi);
    fib_hal_kord_nrlwldi_latch_pending(&ctx);
    fib_hal_kord_fastnrldi_set(&update.lwldi);
    walk_recursive_ldis(update);
  }
  if (drop_fast_pbts(update)) TRACE_EVENT("PBTS: FastPBTS->FastSwitch", ctx.prev_fast_pbts);
  if (drop_pbts(update)) TRACE_EVENT("PBTS: PBTS->FastSwitch", ctx.prev_pbts_ldi_tbl_idx);
}

}  // namespace ldi
