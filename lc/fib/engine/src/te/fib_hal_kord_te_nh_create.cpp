// The TE next hop's create: it reserves all that the tunnel will own, then has the modify write it,
// or writes a placeholder while the tunnel is incomplete.

#include <utility>

#include "fib_hal_kord_te_internal.h"

TRACE_FILE(te_nh);

using namespace te;

namespace {

constexpr const char* OPERATION = "fib_hal_kord_te_nh_create";

/// Stores the index even if the unlock failed, so that the undo frees it.
u32 take_reservation(const reservation& outcome, const hal_te_nh& te_nh, u32& index) {
  if (outcome.lock_rc) {
    TRACE_ERROR("oor lock failed", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed", outcome.verify_rc);
  if (outcome.reserve_rc == PRM_INVALID_DATA) {
    TRACE_ERROR("te_nh_create: vyn_prm_srh_rsv", outcome.reserve_rc);
    DBG_ERROR_AS(about(te_nh, OPERATION), "Invalid data passed to te_nh reserve ll %d ifh %x\n",
                 te_nh.local_label, te_nh.tunnel_ifh);
  }
  if (outcome.reserve_rc) return EAGAIN;

  index = outcome.reply.base_lptr;
  if (outcome.unlock_rc) TRACE_ERROR("oor unlock failed", outcome.unlock_rc);
  return outcome.unlock_rc;
}

u32 reserve_main_entry(fib_hal_obj* obj, const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  // An undo that stopped half-way has left indices that clearing the context would lose.
  if (ctx.collapse_tx_adj_idx || ctx.v6te_nh_idx || ctx.nhid || owns_backup_entry(te_nh, ctx)) {
    if (const u32 rc = fib_hal_kord_te_nh_delete(FIB_HAL_OBJECT_TE_NH, obj)) return rc;
  }
  ctx = {};
  return take_reservation(reserve_entry(), te_nh, ctx.te_nh_idx);
}

u32 reserve_tp_backup_entry(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  const reservation outcome = reserve_entry();
  if (outcome.verify_rc) {
    DBG_ERROR_AS(about(te_nh, OPERATION), "oor verify failed %#x", outcome.verify_rc);
  }
  return take_reservation(outcome, te_nh, ctx.bkup_te_nh);
}

void release_unwritten(u32& index) {
  release_te_nh(prm_ipv4_hdl, std::exchange(index, 0));
  count_event(EVT_RELEASE);
}

/// Without statistics nothing has been written, so the entries are just given back.
u32 prepare_incomplete(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  mark_incomplete(ctx);
  const u32 rc = ensure_stats(te_nh, ctx);
  if (rc) {
    release_unwritten(ctx.te_nh_idx);
    if (owns_backup_entry(te_nh, ctx)) release_unwritten(ctx.bkup_te_nh);
  }
  return rc;
}

u32 add_placeholder(const te_eng_pdctx& ctx) {
  count_event(EVT_PROGRAM);
  const u32 rc = fib_hal_kord_tenh_pgmhw_incomplete(0, ctx.te_nh_idx, ctx.stats_ptr);
  if (rc) {
    count_event(EVT_PROGRAM_FAILED);
    TRACE_ERROR("fib_hal_kord_tenh_pgmhw_incomplete failed", rc);
  }
  return rc;
}

u32 program(u32 object_type, fib_hal_obj* obj, const hal_te_nh& te_nh, const te_eng_pdctx& ctx) {
  if (te_nh.incomplete) {
    if (const u32 rc = add_placeholder(ctx)) return rc;
  }
  TRACE_EVENT("te_nh_create", te_nh.tunnel_ifh, te_nh.proto, te_nh.subtype, te_nh.incomplete,
              ctx.te_nh_idx, ctx.bkup_te_nh);

  if (const u32 rc = fib_hal_kord_te_collapse_tx_create(object_type, obj)) {
    TRACE_ERROR("fib_hal_kord_te_collapse_tx_create failed", rc);
    return rc;
  }
  if (te_nh.incomplete) return write_collapse_placeholder(prm_op::add, ctx);

  count_event(EVT_PROGRAM);
  const u32 rc = fib_hal_kord_te_nh_modify(object_type, obj);
  if (rc) {
    count_event(EVT_PROGRAM_FAILED);
    TRACE_ERROR("fib_hal_kord_te_nh_modify failed", rc);
  }
  return rc;
}

/// Answers `status`, the failure that led here.
u32 undo(u32 status, fib_hal_obj* obj, const hal_te_nh& te_nh, const te_eng_pdctx& ctx) {
  TRACE_ERROR("te_nh_create failed", status, te_nh.tunnel_ifh, te_nh.proto, te_nh.subtype,
              ctx.te_nh_idx, ctx.bkup_te_nh);
  if (const u32 rc = fib_hal_kord_te_nh_delete(FIB_HAL_OBJECT_TE_NH, obj)) {
    TRACE_ERROR("Delete during cleanup failed", rc);
  }
  return status;
}

}  // namespace

u32 fib_hal_kord_te_nh_create(u32 object_type, fib_hal_obj* obj) {
  count_event(EVT_CREATE);
  const auto* te_nh = self_buffer<hal_te_nh>(*obj);
  if (!te_nh) {
    TRACE_ERROR("te_nh_create: null te_nh buf");
    return EINVAL;
  }
  te_eng_pdctx* ctx = engine_context(te_nh);
  if (!ctx) {
    TRACE_ERROR("te_nh_create: null pd_space");
    return EINVAL;
  }

  // A repeated create keeps its indices; only a fresh context starts from channel 0.
  ctx->chan_id = TE_CHAN_ID_NONE;
  if (ctx->te_nh_idx == 0) {
    if (const u32 rc = reserve_main_entry(obj, *te_nh, *ctx)) {
      return ctx->te_nh_idx ? undo(rc, obj, *te_nh, *ctx) : rc;
    }
  }
  if (is_tp(*te_nh) && ctx->bkup_te_nh == 0) {
    if (const u32 rc = reserve_tp_backup_entry(*te_nh, *ctx)) return undo(rc, obj, *te_nh, *ctx);
  }
  if (te_nh->incomplete) {
    if (const u32 rc = prepare_incomplete(*te_nh, *ctx)) return rc;
  }

  const u32 rc = program(object_type, obj, *te_nh, *ctx);
  return rc ? undo(rc, obj, *te_nh, *ctx) : 0;
}
