// The further blocks of a light-weight LDI. FastNRLDI is a copy of the main block for recursive
// LDIs to point at. PBTS and FAST_PBTS have an entry per forwarding class, which names a range of
// buckets in the main block and in the FastNRLDI block.

#include <algorithm>
#include <span>
#include <utility>

#include "fib_hal_kord_nrlwldi_internal.h"

// Builds the FastNRLDI block and the two class blocks of a light-weight LDI. Each build reserves a
// block unless one is held, fills a buffer and programs it. The class blocks hold pointers into
// the main or FastNRLDI block, so that block has to be in place first. When a write fails, a block
// that was already in use is retired to a `prev_` field for the cleanup, since others may still
// point at it, while a fresh one is released at once.
TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

// Shared by all LDIs rather than kept per context; both kinds of build pass it to the lookup.
relaxed<u32> cached_ecmp_table_base;

u32 get_handle(const fib_hal_obj& obj, u64& hdl) {
  const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl);
  if (rc) TRACE_ERROR("get_prm_handle failed. rc=0x%x", rc);
  // Failures are folded into EINVAL, so the caller does not see the original code; it is only in
  // the trace.
  return rc ? EINVAL : 0;
}

u32 reserve_unless_held(u64 hdl, u32& base, u32 count) {
  // A block that is held is written again in place, so pointers to it stay good. `count` is not
  // compared with its size.
  if (base) return 0;
  const u32 rc = fib_hal_kord_reserve_hw_ldi_entries(hdl, LDI_BLOCK_LW_NR_LDI, &base, count);
  if (rc) TRACE_ERROR("reserve_hw_ldi_entries failed rc=0x%x", rc);
  return rc;
}

u32 init_buffer(ldi_build_buf& lbuf, u32 proto, u32 npaths, u32 nbuckets) {
  const u32 rc = fib_hal_kord_ldi_init_lbuf(proto, npaths, nbuckets, &lbuf);
  if (rc) TRACE_ERROR("init_lbuf failed. rc=0x%x", rc);
  return rc ? EINVAL : 0;
}

// Takes protocol, paths and buckets from the context, so the main block's values must be stored
// there before this runs.
u32 write_fastnrldi(fib_hal_obj& obj, lwldi_pd_ctx& ctx, const u32* buf_types, u32 caller) {
  ldi_build_buf lbuf;
  if (const u32 rc = init_buffer(lbuf, ctx.proto, ctx.npaths, ctx.nbuckets)) return rc;
  // These buckets do not carry the base, but the NP library is asked before either kind of block.
  nr_ldi_ecmp_table_base(cached_ecmp_table_base);

  lbl_stats_info stats;
  if (const u32 rc = fib_hal_kord_lw_ldi_build_hw_entries(&lbuf, obj.databuf, &stats, buf_types,
                                                          nullptr, nullptr, nullptr, caller)) {
    TRACE_ERROR("lwldi build of FastNRLDI failed", rc);
    return rc;
  }
  const u32 rc = fib_hal_kord_nr_ldi_pgm_hw(&obj, &lbuf, &ctx.fastnrldi, lbuf.nbuckets, &stats);
  if (rc) TRACE_ERROR("Creation of FastNRLDI failed", rc, ctx.fastnrldi);
  return rc;
}

u32 rebuild_fastnrldi(fib_hal_obj& obj, lwldi_pd_ctx& ctx, const u32* buf_types, u32 caller,
                      bool only_modify) {
  u64 hdl = 0;
  if (const u32 rc = get_handle(obj, hdl)) return rc;
  // Read before the reservation, which fills the index and would make a new block look like one in
  // use.
  const bool was_in_use = ctx.fastnrldi != 0;
  // A modify-only call refreshes an existing copy but does not create one; with none held it
  // succeeds without doing anything.
  if (!was_in_use && only_modify) {
    TRACE_EVENT("fastnrldi NULL for Modifyonly", &ctx);
    return 0;
  }
  if (const u32 rc = reserve_unless_held(hdl, ctx.fastnrldi, ctx.nbuckets)) return rc;

  const u32 rc = write_fastnrldi(obj, ctx, buf_types, caller);
  if (rc == 0) return 0;
  // Recursive LDIs may point at a block that was in use, so it waits for the cleanup. A new block
  // has no users yet. If its release fails, the index stays in the context for delete to find.
  if (was_in_use) {
    fib_hal_kord_nrlwldi_latch_pending(&ctx);
  } else if (const u32 release_rc = release_nr_ldi_block(hdl, ctx.fastnrldi, ctx.nbuckets)) {
    TRACE_ERROR("FastNRLDI release failed during error condition", release_rc, ctx.fastnrldi);
  }
  return rc;
}

/// A class without an entry in the map uses the range of class 0.
void build_class_entries(ldi_build_buf& lbuf, lwldi_pd_ctx& ctx,
                         const hal_pbts_class_entry* next_entry, u32 own_base, u32 range_base) {
  // Rebuilt from nothing on each call, so buckets that left a class do not keep its bit.
  std::ranges::fill(ctx.class_bitmap, 0);
  // The map is walked in step with the classes and moves on only at a match, so its entries must
  // be sorted by class. With entries for classes 0 and 2, class 1 finds the entry of class 2
  // waiting, falls back to class 0, and class 2 then takes it.
  for (u32 fwd_class = 0; fwd_class < PBTS_NUM_CLASSES; ++fwd_class) {
    const hal_pbts_class_entry& entry = *next_entry;
    // An entry that waits for its class is seen several times; setting bits with OR makes that
    // harmless. An entry for class 3 with start 4 and count 2 sets bit value 8 in buckets 4 and 5.
    for (u32 k = 0; k < entry.count; ++k) ctx.class_bitmap[entry.start + k] |= 1 << entry.fwd_class;

    hw_nr_ldi& image = lbuf.u.ldi[fwd_class];
    image.nr_ldi_flag.pbts = 1;
    image.pbts.ldi_idx = own_base;
    image.pbts.ecmp_table_base = nr_ldi_ecmp_table_base(cached_ecmp_table_base);
    if (entry.fwd_class == fwd_class) {
      image.pbts.sub_nbuckets = entry.count;
      // Start is an offset into the block at `range_base`. A class with no buckets gets pointer 0
      // instead of an address that belongs to another class.
      image.pbts.sub_ldi_ptr = entry.count ? vyn_prm_lptr_incr(range_base, entry.start) : 0;
      ++next_entry;
    } else {
      // Entry 0 is filled in the first round, so the fallback can read it from the buffer.
      image.pbts.sub_nbuckets = lbuf.u.ldi[0].pbts.sub_nbuckets;
      image.pbts.sub_ldi_ptr = lbuf.u.ldi[0].pbts.sub_ldi_ptr;
    }
  }
}

// `base` is a copy, so whatever the programming call does to it, the index in the context is
// unchanged.
u32 write_class_block(fib_hal_obj& obj, lwldi_pd_ctx& ctx, const hal_pbts_class_entry* class_map,
                      u32 base, u32 fast_pbts) {
  ldi_build_buf lbuf;
  if (const u32 rc = init_buffer(lbuf, ctx.proto, PBTS_NUM_CLASSES, PBTS_NUM_CLASSES)) return rc;
  // Picks the block whose buckets the ranges refer to: FastNRLDI for FAST_PBTS, the main block for
  // PBTS.
  build_class_entries(lbuf, ctx, class_map, base, fast_pbts ? ctx.fastnrldi : ctx.ldi_tbl_idx);

  // Class entries only point at buckets and have no label statistics of their own.
  const lbl_stats_info no_stats{};
  const u32 rc = fib_hal_kord_nr_ldi_pgm_hw(&obj, &lbuf, &base, PBTS_NUM_CLASSES, &no_stats);
  if (rc) TRACE_ERROR("Creation of pbts ldi failed, fast_pbts = %d", fast_pbts, rc);
  return rc;
}

}  // namespace

// Moves the FastNRLDI index to the `prev_` field and asks for its release only if there was one.
// The old `prev_` value is overwritten, so an earlier leftover must be gone by then.
void fib_hal_kord_nrlwldi_latch_pending(lwldi_pd_ctx* ctx) {
  ctx->prev_fastnrldi = std::exchange(ctx->fastnrldi, 0);
  if (ctx->prev_fastnrldi) ctx->flags |= LWLDI_FLAG_PREV_FASTNRLDI_FREE;
}

// Sets the release flag without looking at the index, so it is for callers that know a block is
// held.
void ldi::retire_pbts(lwldi_pd_ctx& ctx) {
  ctx.prev_pbts_ldi_tbl_idx = std::exchange(ctx.pbts_ldi_tbl_idx, 0);
  ctx.flags = (ctx.flags & ~LWLDI_FLAG_PBTS) | LWLDI_FLAG_PREV_PBTS_FREE;
}

void ldi::retire_fast_pbts(lwldi_pd_ctx& ctx) {
  ctx.prev_fast_pbts = std::exchange(ctx.fastpbts, 0);
  ctx.flags = (ctx.flags & ~LWLDI_FLAG_FAST_PBTS) | LWLDI_FLAG_PREV_FAST_PBTS_FREE;
}

// An entry passes if it is empty or if its range ends within LDI_MAX_BUCKETS and its class exists.
// build_class_entries uses these values to index the bitmap and to shift, without testing them
// again. A null map fails.
bool ldi::is_sound_class_map(const hal_pbts_class_entry* class_map) {
  const auto is_sound = [](const hal_pbts_class_entry& entry) {
    const u32 end = entry.start + entry.count;
    return entry.count == 0 || (end <= LDI_MAX_BUCKETS && entry.fwd_class < PBTS_NUM_CLASSES);
  };
  return class_map && std::ranges::all_of(std::span(class_map, PBTS_NUM_CLASSES), is_sound);
}

u32 fib_hal_kord_lw_ldi_build_fastnrldi(fib_hal_obj* obj, lwldi_pd_ctx* ctx, const u32* buf_types,
                                        u32 obj_caller_type, u32 only_modify) {
  const u32 rc = rebuild_fastnrldi(*obj, *ctx, buf_types, obj_caller_type, only_modify);
  TRACE_EVENT("build FastNRLDI exit", rc, ctx, ctx->fastnrldi, ctx->nbuckets, only_modify);
  return rc;
}

u32 fib_hal_kord_lw_ldi_build_pbts_hw_entries(fib_hal_obj* obj, const hal_lwldi* lwldi,
                                              const hal_pbts_class_entry* class_map, u32 fast_pbts,
                                              u32 in_place) {
  lwldi_pd_ctx& ctx = *engine_context(lwldi);
  u64 hdl = 0;
  if (const u32 rc = get_handle(*obj, hdl)) return rc;
  // Retiring the old block empties the index, so a new one is reserved below and users keep the
  // old until the cleanup. FAST_PBTS is not retired here and is rewritten where it is.
  if (!fast_pbts && !in_place && (ctx.flags & LWLDI_FLAG_PBTS)) retire_pbts(ctx);

  // A reference into the context, so reserving, retiring and releasing act on the stored index.
  u32& target = fast_pbts ? ctx.fastpbts : ctx.pbts_ldi_tbl_idx;
  // Read after the retirement above, so a replacement counts as new and is released at once if its
  // write fails.
  const bool was_in_use = target != 0;
  if (const u32 rc = reserve_unless_held(hdl, target, PBTS_NUM_CLASSES)) return rc;
  DBG_EVENT("Reserved PBTS NR-LDI index: pbts_ldi_idex : %x, fast_pbts = %d", target, fast_pbts);

  const u32 rc = write_class_block(*obj, ctx, class_map, target, fast_pbts);
  if (rc == 0) return 0;
  if (was_in_use) {
    (fast_pbts ? retire_fast_pbts : retire_pbts)(ctx);
  } else if (const u32 release_rc = release_nr_ldi_block(hdl, target, PBTS_NUM_CLASSES)) {
    TRACE_ERROR("PBTS LDI release failed during error condition", release_rc, target);
  }
  return rc;
}
