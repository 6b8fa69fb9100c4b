// The TE next hop's delete. It also undoes a failed create, and may be repeated after a failure:
// each step handles only what the context still names, and an index is forgotten only once the
// resource manager has taken it back.

#include "fib_hal_kord_te_internal.h"
#include "plat_stats.h"

// Takes down the collapse entry, the main entry, the IPv6 companion, the slow-path entry and the
// backup entry, in that order. A failure in the first three ends the delete at once, while the
// last two are both tried. For the companion and the backup, a flag in the context tells a written
// entry, which is deleted, from a merely reserved one, which is released.
TRACE_FILE(te_nh);

using namespace te;

namespace {

constexpr const char* OPERATION = "fib_hal_kord_te_nh_delete";
constexpr const char* FREE_V6_STATS = "fib_hal_kord_v6_tenh_free_stats";

/// One request removes every NP's copy and gives the index back.
u32 delete_written(u32 index) {
  count_event(EVT_ENTRY_DELETE);
  const u32 rc = delete_block(prm_ipv4_hdl, te_nh_table, index);
  if (rc) count_event(EVT_ENTRY_DELETE_FAILED);
  return rc;
}

u32 release_reserved(u32 index) {
  count_event(EVT_RELEASE);
  const u32 rc = release_te_nh(prm_ipv4_hdl, index);
  if (rc) count_event(EVT_RELEASE_FAILED);
  return rc;
}

void report_refused_delete(const hal_te_nh& te_nh, u32 index) {
  DBG_ERROR_AS(about(te_nh, OPERATION), "tunnel ifh %x proto %d ll %d TE NH adj idx: 0x%x",
               te_nh.tunnel_ifh, te_nh.proto, te_nh.local_label, index);
}

void free_v6_stats(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  // A failure is only logged, because by now the entry itself has already been given back.
  if (fib_hal_kord_te_nh_free_stats(te_nh.tunnel_ifh, FIB_HAL_PCODE_IPV6, &ctx,
                                    te_nh.base.pi_obj_identifier)) {
    DBG_ERROR_AS(about(te_nh, FREE_V6_STATS), "tunnel ifh %x ipv6 ll %d v6stats ptr %p",
                 te_nh.tunnel_ifh, te_nh.local_label, static_cast<void*>(ctx.v6_stats_ptr));
  }
}

u32 fib_hal_kord_v6_tenh_free_stats(te_eng_pdctx& ctx, const hal_te_nh& te_nh) {
  // The index must still be set here, so delete_companion clears it only after this call.
  if (ctx.v6te_nh_idx == 0) {
    TRACE_ERROR("v6tenh freestats: adjptr null", te_nh.tunnel_ifh);
    return EINVAL;
  }
  free_v6_stats(te_nh, ctx);
  TRACE_EVENT("v6te_nh freestats adjptr info", te_nh.tunnel_ifh, ctx.v6te_nh_idx);
  DBG_EVENT_AS(about(te_nh, FREE_V6_STATS), "tunnel ifh %x ipv6 ll %d TE NH adj idx: 0x%x",
               te_nh.tunnel_ifh, te_nh.local_label, ctx.v6te_nh_idx);
  return 0;
}

u32 delete_main_entry(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  if (ctx.te_nh_idx == 0) return 0;

  if (const u32 rc = delete_written(ctx.te_nh_idx)) {
    TRACE_ERROR("te_nh_delete:prm_srh", rc, te_nh.tunnel_ifh, ctx.te_nh_idx);
    report_refused_delete(te_nh, ctx.te_nh_idx);
    return rc;
  }

  // The counters go after the entry, which was written with stats_ptr; the other order would leave
  // a live entry naming freed counters. A failure is not returned, since the index is already
  // back.
  if (fib_hal_kord_te_nh_free_stats(te_nh.tunnel_ifh, te_nh.proto, &ctx,
                                    te_nh.base.pi_obj_identifier)) {
    DBG_ERROR_AS(about(te_nh, OPERATION), "tunnel ifh %x proto %d ll %d stats[0] %x",
                 te_nh.tunnel_ifh, te_nh.proto, te_nh.local_label, ctx.stats_ptr[0]);
  }
  // A companion that was given back after a failed write has left its statistics to the tunnel.
  if (ctx.v6te_nh_idx == 0 && (ctx.flags & TE_FLAG_V6_STATS)) free_v6_stats(te_nh, ctx);

  TRACE_EVENT("te_nh_delete adjptr info", te_nh.tunnel_ifh, te_nh.proto, ctx.te_nh_idx);
  DBG_EVENT_AS(about(te_nh, OPERATION), "tunnel ifh %x proto %d ll %d TE NH adj idx: 0x%x",
               te_nh.tunnel_ifh, te_nh.proto, te_nh.local_label, ctx.te_nh_idx);
  ctx.te_nh_idx = 0;
  return 0;
}

u32 delete_companion(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  const bool programmed = ctx.flags & TE_FLAG_V6_PGMD;
  const u32 index = ctx.v6te_nh_idx;
  if (!programmed && index == 0) return 0;

  // With TE_FLAG_V6_PGMD set, an index of 0x40 has its written copies deleted; with the flag
  // clear, the same index is only released.
  if (const u32 rc = programmed ? fib_hal_kord_v6_tenh_del(index) : release_reserved(index)) {
    TRACE_ERROR("tenhdelete:v6nhidx failed", rc, index);
    return rc;
  }
  ctx.flags &= ~TE_FLAG_V6_PGMD;

  const bool may_have_stats = programmed || (ctx.flags & TE_FLAG_V6_STATS);
  const u32 rc = may_have_stats ? fib_hal_kord_v6_tenh_free_stats(ctx, te_nh) : 0;
  if (rc) TRACE_ERROR("Failed to free stats during IPv6 TE-NH delete", rc);
  // Forgotten even if freeing the counters failed, because the index has already gone back. That
  // failure still ends this delete before the slow path and the backup; a repeat passes over the
  // companion and reaches them.
  ctx.v6te_nh_idx = 0;
  return rc;
}

u32 delete_tp_backup(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  // For a tunnel related to another, the modify stores that other tunnel's te_nh_idx in
  // bkup_te_nh. Going by a non-zero index alone would delete an entry that this tunnel does not
  // own.
  if (!owns_backup_entry(te_nh, ctx)) return 0;

  const u32 index = ctx.bkup_te_nh;
  const u32 rc = ctx.flags & TE_FLAG_TP_BKUP ? delete_written(index) : release_reserved(index);
  if (rc) {
    TRACE_ERROR("te_nh_delete/release:tp_bkup prm_srh", rc, te_nh.tunnel_ifh, index);
    report_refused_delete(te_nh, index);
    return rc;
  }

  TRACE_EVENT("te_nh_delete bkup te info", te_nh.tunnel_ifh, te_nh.proto, index);
  DBG_EVENT_AS(about(te_nh, OPERATION), "tunnel ifh %x proto %d ll %d TP bkup NH adj idx: 0x%x",
               te_nh.tunnel_ifh, te_nh.proto, te_nh.local_label, index);
  ctx.flags &= ~TE_FLAG_TP_BKUP;
  ctx.bkup_te_nh = 0;
  return 0;
}

}  // namespace

u32 fib_hal_kord_v6_tenh_del(u32 lptr) {
  if (lptr == 0) {
    TRACE_ERROR("v6tenh del: adjptr null");
    return 0;
  }
  const u32 rc = delete_written(lptr);
  if (rc == PRM_INVALID_DATA) TRACE_ERROR("te_nh_delete:prm_srh", rc, lptr);
  return rc;
}

u32 fib_hal_kord_te_nh_delete(u32 object_type, fib_hal_obj* obj) {
  // The undo of a failed create arrives with the action CREATE and is left out of the delete
  // count.
  if (obj->action == FIB_HAL_ACTION_DELETE) count_event(EVT_DELETE);
  if (const u32 rc = fib_hal_kord_te_collapse_tx_delete(object_type, obj)) {
    TRACE_ERROR("fib_hal_kord_te_collapse_tx_delete failed", rc);
    return rc;
  }

  const auto* te_nh = self_buffer<hal_te_nh>(*obj);
  if (!te_nh) {
    TRACE_ERROR("te_nh_delete getselfbuf fail");
    return EINVAL;
  }
  te_eng_pdctx* ctx = engine_context(te_nh);
  if (!ctx) {
    TRACE_ERROR("te_nh_delete pdspace null");
    return EINVAL;
  }

  // The main entry goes before the companion because it decides from v6te_nh_idx who frees the
  // IPv6 counters. With an index of 0 and TE_FLAG_V6_STATS set it frees them itself; with any
  // other index it leaves them to delete_companion.
  if (const u32 rc = delete_main_entry(*te_nh, *ctx)) return rc;
  if (const u32 rc = delete_companion(*te_nh, *ctx)) return rc;

  u32 status = ctx->nhid ? move_slow_path_entry(*te_nh, *ctx, 0) : 0;
  // The backup is tried even if the slow-path move failed, and the earlier failure wins: EAGAIN
  // from the move and EINVAL here give EAGAIN.
  keep_first_failure(status, delete_tp_backup(*te_nh, *ctx));
  return status;
}
