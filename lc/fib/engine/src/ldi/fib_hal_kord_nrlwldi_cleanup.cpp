// Frees what a modify of a light-weight LDI retired, once the HAL has moved the users. Each flag
// is cleared with its release, so a cleanup that fails can be taken up where it stopped.

#include <algorithm>
#include <utility>

#include "fib_hal_kord_nrlwldi_internal.h"

// Releases blocks that a modify left in the `prev_` fields, for the cleanup operation and for
// delete. The flags in the context say which leftovers exist, and the work stops at the first
// failure with the remaining flags still set. Old FastNRLDI, main and class blocks are freed
// whole. A main block that shrank in place instead loses only its tail entries and may be split in
// half.
TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

// A failed release leaves both flag and index, so the next attempt finds the same block.
u32 release_leftover(u64 hdl, lwldi_pd_ctx& ctx, u32 flag, u32& base, u32 count) {
  const u32 rc = release_nr_ldi_block(hdl, base, count);
  if (rc == 0) ctx.flags &= ~flag;
  return rc;
}

u32 free_old_fastnrldi(u64 hdl, lwldi_pd_ctx& ctx) {
  if (!(ctx.flags & LWLDI_FLAG_PREV_FASTNRLDI_FREE)) return 0;
  // The old FastNRLDI had as many buckets as the old main block, so both are freed with
  // `prev_nbuckets`.
  TRACE_EVENT("FASTNRLDI prev cleanup:", ctx.prev_fastnrldi, &ctx, ctx.prev_nbuckets);
  const u32 rc = release_leftover(hdl, ctx, LWLDI_FLAG_PREV_FASTNRLDI_FREE, ctx.prev_fastnrldi,
                                  ctx.prev_nbuckets);
  if (rc) TRACE_ERROR("FASTNRLDI_DEL_RSRC: delete_hw_ldi_entries failed.", rc);
  return rc;
}

u32 free_old_main_block_under_pbts(u64 hdl, lwldi_pd_ctx& ctx) {
  if (!(ctx.flags & LWLDI_FLAG_PREV_BLOCK_FREE_PBTS)) return 0;
  // Kept for the traces, since a successful release zeroes the field.
  const u32 index = ctx.prev_ldi_tbl_idx;
  if (const u32 rc = release_leftover(hdl, ctx, LWLDI_FLAG_PREV_BLOCK_FREE_PBTS,
                                      ctx.prev_ldi_tbl_idx, ctx.prev_nbuckets)) {
    TRACE_ERROR("PBTS_DEL_RSRC: delete_hw_ldi_entries failed.", rc, index);
    return rc;
  }
  TRACE_EVENT("PBTS: Cleaned up lwldi index", index);
  return 0;
}

// Serves both class blocks. Their size is fixed at one entry per forwarding class, so no stored
// count is needed; the flag also selects the trace text.
u32 free_old_class_block(u64 hdl, lwldi_pd_ctx& ctx, u32 flag, u32& base) {
  if (!(ctx.flags & flag)) return 0;
  const u32 index = base;
  const u32 rc = release_leftover(hdl, ctx, flag, base, PBTS_NUM_CLASSES);
  if (rc) {
    TRACE_ERROR("PBTS_DEL_RSRC:delete_hw_ldi_entries fail-pbtsLdi", rc, index);
  } else if (flag == LWLDI_FLAG_PREV_PBTS_FREE) {
    TRACE_EVENT("PBTS: Cleaned up PBTS lwldi index", index);
  } else {
    TRACE_EVENT("PBTS: Cleaned up FAST_PBTS lwldi index", index);
  }
  return rc;
}

/// A block that cannot be split stays whole, and is freed whole one day.
u32 split_main_block(u64 hdl, const lwldi_pd_ctx& ctx) {
  lwldi_resize_req request{};
  request.np_id = PRM_ALL_NPS;
  request.base_lptr = ctx.ldi_tbl_idx;
  request.flags = PRM_BLOCK_FLAG_BUDDY;
  // Runs only after the tail's entries are deleted, because the upper half is given up here.
  if (const u32 rc = vyn_prm_srh_nr_ldi_buddy_resize_to_half(hdl, &request)) {
    TRACE_ERROR("Block split failed for ", ctx.ldi_tbl_idx, ctx.prev_nbuckets, rc);
    return rc;
  }
  TRACE_EVENT("Block split passed for ", ctx.ldi_tbl_idx, request.num_released, request.lognum_rsvd,
              request.tbl_num_rsvd, request.tbl_max_entr);
  DBG_EVENT_AS({.function = "fib_hal_engine_nrlwldi_cleanup"},
               "Block split done for idx: 0x%08x, num_request: %d", ctx.ldi_tbl_idx,
               ctx.prev_nbuckets);
  return 0;
}

/// The counts alone do not say that the block was kept: only a tail does.
u32 free_main_leftover(fib_hal_obj& obj, u64 hdl, lwldi_pd_ctx& ctx, bool pbts_nrldi_cleanup_done) {
  const u32 prev_block_sz = vyn_fib_get_power2(ctx.prev_nbuckets);
  const u32 cur_block_sz = vyn_fib_get_power2(ctx.nbuckets);
  const bool has_tail = ctx.flags & LWLDI_FLAG_TAIL_INVALIDATE;
  // A block that was kept loses only the difference, while one that was replaced goes as a whole.
  // From 16 to 12 buckets that is 4 entries with a tail and 16 without.
  const u32 num2del = has_tail ? ctx.prev_nbuckets - ctx.nbuckets : ctx.prev_nbuckets;
  // Halving is the only split there is, so it applies just when the new block size is exactly half
  // the old one. From 16 to 8 the block is split; from 16 to 15 only the last entry is deleted.
  const bool ldi_to_be_split = has_tail && prev_block_sz / 2 == cur_block_sz;
  TRACE_EVENT("fib_hal_engine_nrlwldi_cleanup", ctx.prev_nbuckets, ctx.nbuckets, prev_block_sz,
              cur_block_sz, ctx.flags, num2del, ctx.prev_ldi_tbl_idx, ldi_to_be_split,
              pbts_nrldi_cleanup_done);

  // The tail belongs to a block that is still in use, so its entries are deleted without a buddy
  // release. Here `prev_ldi_tbl_idx` is where the deleting starts and `ldi_tbl_idx` is the live
  // block.
  if (has_tail) {
    if (const u32 rc =
            fib_hal_kord_delete_hw_ldi_entries(&obj, 1, &ctx.prev_ldi_tbl_idx, num2del)) {
      TRACE_ERROR("delete_hw_ldi_entries failed.", rc, ctx.prev_ldi_tbl_idx);
      return rc;
    }
    ctx.prev_ldi_tbl_idx = 0;
    // Cleared before the split, so a failed split is reported but a later cleanup does not delete
    // the tail again.
    ctx.flags &= ~LWLDI_FLAG_TAIL_INVALIDATE;
    return ldi_to_be_split && ctx.ldi_tbl_idx ? split_main_block(hdl, ctx) : 0;
  }

  // Reached only without a tail: either a whole old block is waiting, or there is nothing left to
  // do.
  if (!(ctx.flags & LWLDI_FLAG_PREV_BLOCK_FREE)) return 0;
  const u32 rc =
      release_leftover(hdl, ctx, LWLDI_FLAG_PREV_BLOCK_FREE, ctx.prev_ldi_tbl_idx, num2del);
  if (rc) TRACE_ERROR("fib_hal_kord_buddy_del_release ", ctx.prev_ldi_tbl_idx, num2del, rc);
  return rc;
}

}  // namespace

u32 ldi::release_nr_ldi_block(u64 hdl, u32& base, u32 count) {
  // A block that was never written has no entries, but it is the first one's delete that frees it.
  const u32 rc = fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, KORD_BUDDY_NR_LDI, &base,
                                                std::max(count, 1u));
  // Zeroing only on success is what callers rely on: an index other than 0 means that the block is
  // still held.
  if (rc == 0) base = 0;
  return rc;
}

u32 ldi::free_leftovers(fib_hal_obj& obj, u64 hdl, lwldi_pd_ctx& ctx) {
  // Read before the releases because one of them clears the flag; it is used only for the trace.
  const bool moved_under_pbts = ctx.flags & LWLDI_FLAG_PREV_BLOCK_FREE_PBTS;
  u32 rc = free_old_fastnrldi(hdl, ctx);
  if (rc == 0) rc = free_old_main_block_under_pbts(hdl, ctx);
  if (rc == 0) {
    rc = free_old_class_block(hdl, ctx, LWLDI_FLAG_PREV_PBTS_FREE, ctx.prev_pbts_ldi_tbl_idx);
  }
  if (rc == 0) {
    rc = free_old_class_block(hdl, ctx, LWLDI_FLAG_PREV_FAST_PBTS_FREE, ctx.prev_fast_pbts);
  }
  // The main block's own leftover comes last, and only if the others went through.
  return rc ? rc : free_main_leftover(obj, hdl, ctx, moved_under_pbts);
}

u32 fib_hal_engine_nrlwldi_cleanup(u32 /*type*/, void* record) {
  auto* ctx = static_cast<lwldi_pd_ctx*>(record);
  // Takes the object out of the context, so it serves one cleanup. A further call without a new
  // object ends in EINVAL, as does a null record.
  fib_hal_obj* obj = ctx ? std::exchange(ctx->hal_obj, nullptr) : nullptr;

  u64 hdl = 0;
  if (const u32 rc = obj ? fib_hal_engine_get_prm_handle(obj->databuf, &hdl) : EINVAL) {
    TRACE_ERROR(" Unable to get prm_hdl", rc, ctx);
    return rc;
  }
  TRACE_EVENT("FASTNRLDI bef cleanup", ctx, ctx->flags);
  // Cleared before the releases, so the flag goes even if one of them fails.
  ctx->flags &= ~LWLDI_FLAG_BKWK_TO_RLDI;
  return free_leftovers(*obj, hdl, *ctx);
}
