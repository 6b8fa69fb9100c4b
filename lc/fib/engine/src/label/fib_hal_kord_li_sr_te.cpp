// The label stacks of an SR-TE label: one `sr_te_lspa` entry for the primary stack and, right after
// it, one for the backup stack of a protected label. LDI buckets point at the first.

#include <span>

#include "fib_hal_kord_li_internal.h"
#include "fib_hal_kord_prm.h"

TRACE_FILE(li);

namespace {

u32 entries_needed(const hal_li& li) { return li.is_protected ? 2 : 1; }

sr_te_lspa_entry build_stack(std::span<const u32> labels) {
  sr_te_lspa_entry entry{};
  for (size_t slot = 0; slot < labels.size(); ++slot) {
    if (labels[slot] == MPLS_LABEL_IMPLICIT_NULL || labels[slot] > MPLS_LABEL_MAX) continue;
    entry.valid[slot] = 1;
    entry.label[slot] = labels[slot];
  }
  return entry;
}

u32 fib_hal_kord_build_sr_te_li_hw_entries(sr_te_li_hw_entries& image, const hal_li& li) {
  image = {};
  image.num_entries = entries_needed(li);
  if (li.prim_lbl_cnt > FIB_HAL_LI_MAX_STACK_LABELS) return EINVAL;
  image.entry[0] = build_stack({li.prim_lbl_stack, li.prim_lbl_cnt});

  if (!li.is_protected) return 0;
  if (li.bkup_lbl_cnt > FIB_HAL_LI_MAX_STACK_LABELS) return EINVAL;
  image.entry[1] = build_stack({li.bkup_lbl_stack, li.bkup_lbl_cnt});
  return 0;
}

/// A block that was granted is stored even if the call fails, so that it can be given back.
u32 fib_hal_kord_reserve_hw_sr_te_lspa_entries(u64 prm_hdl, u32* index, u32 count) {
  if (!index) {
    TRACE_ERROR("sr_te_lspa_tbl_idx NULL", count);
    return EINVAL;
  }
  const reservation outcome = reserve_block(prm_hdl, sr_te_lspa_table, count);
  const prm_rsv_attr& rsv = outcome.reply;
  if (outcome.lock_rc) {
    TRACE_ERROR("oor lock failed", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.pool_asked) TRACE_EVENT("no sufficient block", count);
  TRACE_EVENT("Post PRM SR_TE_SPA Buddy reserve", outcome.reserve_rc, rsv.num_request,
              rsv.base_lptr, rsv.num_rsvd, rsv.num_logical_rsvd, rsv.hw_index, rsv.table_max);
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed", outcome.verify_rc);
  if (outcome.reserve_rc) {
    TRACE_ERROR("sr_te_lspa_buddy_rsv", outcome.reserve_rc, count);
    return outcome.reserve_rc;
  }

  *index = rsv.base_lptr;
  if (outcome.unlock_rc) {
    TRACE_ERROR("oor unlock failed", outcome.unlock_rc);
    return outcome.unlock_rc;
  }
  if (rsv.base_lptr == 0) {
    TRACE_ERROR("sr_te_lspa_idx invalid", count);
    return EINVAL;
  }
  return 0;
}

u32 fib_hal_kord_sr_te_lspa_pgm_hw(const fib_hal_obj& obj, const sr_te_li_hw_entries& image,
                                   const u32* index, u32 count) {
  u64 prm_hdl = 0;
  u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm_hdl);
  if (rc) TRACE_ERROR("get_prm_handle failed rc = ", rc);

  for (u32 i = 0; rc == 0 && i < count; ++i) {
    const u32 key = vyn_prm_lptr_incr(*index, i);
    rc = write_entry(prm_hdl, sr_te_lspa_table, prm_op::add, key, image.entry[i]);
    if (rc) TRACE_ERROR("add sr te lspa failed rc = ", rc, key);
  }
  TRACE_EVENT("sr_te_lspa pgm exit", rc, *index, count);
  return rc;
}

u32 fib_hal_kord_del_hw_sr_te_lspa_entries(u64 prm_hdl, const u32* index, u32 count) {
  return delete_block(prm_hdl, sr_te_lspa_table, *index, count);
}

/// The label's `sr_te_lspa` block. Goes by the count that was reserved, since the label's
/// protection may have changed since.
u32 release_lspa_block(u64 prm_hdl, label_pd_ctx& ctx) {
  if (ctx.sr_te_lspa_tbl_idx == 0) return 0;
  const u32 rc =
      fib_hal_kord_del_hw_sr_te_lspa_entries(prm_hdl, &ctx.sr_te_lspa_tbl_idx, ctx.sr_te_lspa_cnt);
  if (rc == 0) ctx.sr_te_lspa_tbl_idx = ctx.sr_te_lspa_cnt = 0;
  return rc;
}

/// The block that a failed attempt left behind serves again if it has the right size.
u32 ensure_block(u64 prm_hdl, label_pd_ctx& ctx, u32 count) {
  if (ctx.sr_te_lspa_tbl_idx != 0 && ctx.sr_te_lspa_cnt == count) return 0;
  if (const u32 rc = release_lspa_block(prm_hdl, ctx)) return rc;

  const u32 rc =
      fib_hal_kord_reserve_hw_sr_te_lspa_entries(prm_hdl, &ctx.sr_te_lspa_tbl_idx, count);
  if (ctx.sr_te_lspa_tbl_idx != 0) ctx.sr_te_lspa_cnt = count;
  return rc;
}

u32 write_stacks(u64 prm_hdl, label_pd_ctx& ctx, const hal_li& li, const fib_hal_obj& obj) {
  const u32 count = entries_needed(li);
  if (const u32 rc = ensure_block(prm_hdl, ctx, count)) {
    TRACE_ERROR("error: reserve_hw_sr_te_lspa_entries failed", rc, count);
    return rc;
  }
  sr_te_li_hw_entries image;
  if (const u32 rc = fib_hal_kord_build_sr_te_li_hw_entries(image, li)) {
    TRACE_ERROR("error: build sr te li entries failed", rc, li.prim_lbl_cnt, li.bkup_lbl_cnt);
    return rc;
  }
  const u32 rc = fib_hal_kord_sr_te_lspa_pgm_hw(obj, image, &ctx.sr_te_lspa_tbl_idx, count);
  if (rc) TRACE_ERROR("error: creation of sr te li nrldi failed", rc, ctx.sr_te_lspa_tbl_idx);
  return rc;
}

u32 create_stacks(u64 prm_hdl, label_pd_ctx& ctx, const hal_li& li, const fib_hal_obj& obj) {
  const u32 rc = write_stacks(prm_hdl, ctx, li, obj);
  if (rc == 0) return 0;
  if (const u32 release_rc = release_lspa_block(prm_hdl, ctx)) {
    TRACE_ERROR("error: sr te li nrldi release failed during error condition", release_rc,
                ctx.sr_te_lspa_tbl_idx);
  }
  return rc;
}

}  // namespace

u32 fib_hal_kord_sr_te_li_hw_upd(const fib_hal_obj& obj, const hal_li& li) {
  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm_hdl)) {
    TRACE_ERROR("error: get_prm_handle failed", rc);
    return EINVAL;
  }
  label_pd_ctx* ctx = engine_context(&li);
  if (!ctx) {
    TRACE_ERROR("error: label_pd_ctx is NULL", li.local_label);
    return EINVAL;
  }

  const u32 old_index = ctx->sr_te_lspa_tbl_idx;
  u32 rc = 0;
  if (obj.action == FIB_HAL_ACTION_CREATE) {
    rc = create_stacks(prm_hdl, *ctx, li, obj);
  } else if (obj.action == FIB_HAL_ACTION_DELETE) {
    rc = release_lspa_block(prm_hdl, *ctx);
    if (rc) TRACE_ERROR("error: sr te li nrldi del release failed", rc, old_index);
  } else {
    TRACE_ERROR("error: bad action", obj.action);
  }
  TRACE_EXIT("fib_hal_kord_sr_te_li_hw_upd", rc, obj.action, prm_hdl, old_index,
             ctx->sr_te_lspa_tbl_idx, entries_needed(li));
  return rc;
}
