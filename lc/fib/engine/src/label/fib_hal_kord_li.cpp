// Label information: what the engine knows about one local label. It writes no label entry itself,
// but keeps the counters, the fast-reroute midpoint and the SR-TE stacks that leaves and LDI
// buckets put into theirs.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_li_internal.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_te.h"
#include "fib_hal_kord_walk.h"
#include "hal_nexthop.h"
#include "plat_stats.h"

// Keeps one context per local label in step with the HAL's updates. Create resets the context,
// sets up counters by sub type, looks up the fast-reroute midpoint and updates the SR-TE stacks;
// if a step fails, the counters are given back. Modify only refreshes the midpoint and requests
// walks for those that depend on it, and delete releases the stacks and counters. LABEL_FLAG_STATS
// ties these together, since counters are freed only while it is set.
TRACE_FILE(li);

/// A debug message about one label, in the name of the slot `function`.
#define LI_EVENT(li, function, format, ...)                      \
  DBG_EVENT_AS(about(li, function), "%s():%d:" format, function, \
               __LINE__ __VA_OPT__(, ) __VA_ARGS__)

namespace {

constexpr const char* CREATE = "fib_hal_kord_li_create";
constexpr const char* DELETE = "fib_hal_kord_li_delete";

constexpr u32 LI_DBG_LEVEL = 2;

dbg_context about(const hal_li& li, const char* function) {
  return {.function = function,
          .scope = DBG_SCOPE_OBJECT,
          .level = LI_DBG_LEVEL,
          .identifier = li.base.pi_obj_identifier};
}

template <typename Attrs>
const Attrs* related(const fib_hal_obj& obj, u32 kind) {
  return related_buffer<Attrs>(fib_hal_kord_li_spec.buf_types, obj.databuf, kind);
}

/// Null unless the update has both the label's attributes and its context.
const hal_li* updated_label(const fib_hal_obj& obj) {
  const auto* li = self_buffer<hal_li>(obj);
  if (!li) {
    TRACE_ERROR("failed to get self buffer", obj.action);
    return nullptr;
  }
  if (!engine_context(li)) {
    TRACE_ERROR("error: label_pd_ctx is NULL", li->local_label);
    return nullptr;
  }
  return li;
}

bool mpls_is_started(const hal_li& li) {
  // `set_up_vc_stats` uses this context without a check of its own, so create has to ask here
  // first.
  if (rsrc_context(FIB_HAL_PROTO_MPLS)) return true;
  TRACE_ERROR("failed to get engine context for local label", li.local_label);
  return false;
}

// ---- The fast-reroute midpoint

bool has_midpoint(const hal_li& li) {
  switch (li.sub_type) {
    case FIB_HAL_LI_TE_MIDPOINT:
    case FIB_HAL_LI_TE_LEG:
    case FIB_HAL_LI_P2MP:
      return li.is_protected;
    case FIB_HAL_LI_RECURSIBLE_LEG:
      // Of the sub types with a midpoint, this is the only one that loses it by being recursive.
      return li.is_protected && !li.recursive;
    default:
      return false;
  }
}

/// A failure never fails the label, which still forwards on its primary path.
u32 fib_hal_kord_li_update_midpt_te_nh_idx(label_pd_ctx& ctx, const fib_hal_obj& obj) {
  const hal_li* li = updated_label(obj);
  if (!li) return EINVAL;
  const auto* backup = related<hal_mpls_frr_backup>(obj, FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH);
  if (!backup) {
    TRACE_ERROR("failed to get backup FRR NH", li->local_label);
    return EINVAL;
  }
  mpls_frr_bkup_eng_ctx* backup_ctx = engine_context(backup);
  if (!backup_ctx) {
    TRACE_ERROR("failed to get backup FRR NH PD context", li->local_label);
    return EINVAL;
  }

  // The pointer refers to the backup's own context and does not own it. Modify and delete clear it
  // before they go on.
  ctx.bkup_frr_nh_pd = backup_ctx;
  ctx.midpt_te_adj = mpls_frr_copied_tunnel_adj(*backup_ctx);
  ctx.midpt_tenh_idx = backup_ctx->dummy_te_nh_idx;
  if (backup_ctx->bkup_te_nh_pd) {
    // Without a backup TE next hop only a P2MP label fails, and it does so with the adjacency and
    // index above already stored. Other sub types keep the channel id they had, which after a
    // create is TE_CHAN_ID_NONE.
    ctx.midpt_te_chan_id = backup_ctx->bkup_te_nh_pd->chan_id;
  } else if (li->sub_type == FIB_HAL_LI_P2MP) {
    TRACE_ERROR("bkup_te_nh_pd is not initiased for p2mp subtype", li->local_label);
    return EINVAL;
  }
  TRACE_EVENT("midpt te nh info", backup->base.pi_obj_identifier, li->local_label, li->out_label,
              ctx.midpt_te_chan_id, ctx.midpt_tenh_idx);
  return 0;
}

void refresh_midpoint(label_pd_ctx& ctx, const hal_li& li, const fib_hal_obj& obj) {
  // Cleared first, so that a label which has lost its protection or its backup does not keep the
  // old values. `bkup_frr_nh_pd` is not cleared here: create starts from a fresh context, and
  // modify clears it itself.
  ctx.midpt_tenh_idx = 0;
  ctx.midpt_te_adj = 0;
  if (has_midpoint(li)) fib_hal_kord_li_update_midpt_te_nh_idx(ctx, obj);
}

void record_fast_switch_labels(label_pd_ctx& ctx, const hal_li& li) {
  ctx.local_label = li.local_label;
  // Both words are stored whether valid or not, and the flags say which may be used. The flags are
  // only added to, which relies on create having reset the context.
  ctx.fast_switch_word1 = li.out_label;
  ctx.fast_switch_word2 = li.bkup_label;
  if (li.out_lbl_valid) ctx.fast_switch_flags |= LABEL_FAST_SWITCH_WORD1_VALID;
  if (li.bkup_lbl_valid) ctx.fast_switch_flags |= LABEL_FAST_SWITCH_WORD2_VALID;
}

// ---- Statistics

u32 set_up_vc_stats(label_pd_ctx& ctx, const hal_li& li) {
  for (const u32 np : running_nps()) {
    // Each NP's pointer is set to that NP's base before the allocation is called with the context.
    ctx.stats_ptr[np] = rsrc_context(FIB_HAL_PROTO_MPLS)->np_stats_base[np];
    LI_EVENT(li, CREATE,
             "hal_li->sub_type: %d, VC local Label: %d, cnt : %d "
             "label_pd_ctx->stats_ptr[cnt]: 0x%x ",
             li.sub_type, li.local_label, np, ctx.stats_ptr[np]);
  }
  if (const u32 rc = vyn_fib_li_stats_alloc(&ctx, &li)) {
    TRACE_ERROR("failed stats allocation", rc, li.local_label);
    return rc;
  }

  // Set only once the allocation has succeeded, because `free_stats` takes the flag as proof that
  // there is something to free.
  ctx.flags |= LABEL_FLAG_STATS;
  ctx.vc_label = li.local_label;
  LI_EVENT(li, CREATE, "VC Label stats vclabel %d", ctx.vc_label);
  if (li.vc_attr) ctx.flags |= LABEL_FLAG_VC;
  LI_EVENT(li, CREATE, "engine LI PD ctx flag:0x%x", ctx.flags);
  return 0;
}

void use_default_stats(label_pd_ctx& ctx, const hal_li& li) {
  // A missing common context does not fail the label, which is then created with its statistics
  // pointers unchanged.
  if (!comm_context()) {
    TRACE_ERROR("failed to get common engine context for local label", li.local_label);
    return;
  }
  use_default_stats_words(ctx.stats_ptr);
}

u32 status_without_next_hop(const hal_li& li) {
  TRACE_ERROR("nh_all is NULL for label", li.local_label, li.sub_type);
  // Success here means a label without counters, as nothing has been allocated on this way.
  if (li.sub_type == FIB_HAL_LI_OPTIONAL_NH && li.nh_optional) return 0;
  if (li.uhp && !li.out_lbl_valid) {
    // A static label can be configured before its next hop; the HAL tries again.
    TRACE_ERROR("nh_all is NULL for mpls static", li.local_label);
    return EAGAIN;
  }
  return EINVAL;
}

u32 set_up_outgoing_stats(label_pd_ctx& ctx, const hal_li& li, const nh_all* nh) {
  LI_EVENT(li, CREATE, "local label %d php:%d out_lbl_valid:%d", li.local_label, li.php,
           li.out_lbl_valid);
  // A label that is neither php nor uhp and has no outgoing label gets no counters of its own,
  // only the default words.
  if (!li.php && !li.uhp && !li.out_lbl_valid) {
    use_default_stats(ctx, li);
    return 0;
  }

  // The next hop decides first: a recursive label that has one is still counted by it, and the
  // plain allocation is left for a recursive label without.
  if (nh) {
    if (const u32 rc = vyn_fib_li_stats_alloc_nhinfo(&ctx, &li, nh, &engine_cap_info)) {
      TRACE_ERROR("failed nh stats allocation", rc, li.local_label);
      return rc;
    }
  } else if (li.recursive) {
    if (const u32 rc = vyn_fib_li_stats_alloc(&ctx, &li)) {
      TRACE_ERROR("failed rec_lsp stats allocation", rc, li.local_label);
      return rc;
    }
  } else {
    return status_without_next_hop(li);
  }
  LI_EVENT(li, CREATE, "LL:%d, out-label: %d, ifh: %x, rec_li: %d", li.local_label, li.out_label,
           ctx.ifh, li.recursive);
  return 0;
}

u32 free_stats(label_pd_ctx& ctx, const hal_li& li) {
  // Answers 0 when nothing is held, so a failed create can call this whichever step it stopped at.
  if (!(ctx.flags & LABEL_FLAG_STATS)) return 0;
  if (const u32 rc = vyn_fib_li_stats_free(&ctx, &li)) {
    TRACE_ERROR("li stats free failed", rc, li.local_label);
    return rc;
  }
  // A delete that failed for another reason comes again.
  ctx.flags &= ~LABEL_FLAG_STATS;
  return 0;
}

// ---- Create

u32 record_attachment_circuit(label_pd_ctx& ctx, const hal_li& li, const nh_all* nh_all) {
  if (!nh_all) {
    TRACE_ERROR("nh_all is NULL", li.local_label);
    return EINVAL;
  }
  const auto& u = nh_all->u;
  // The interface handle lies in a different member for each type, so the type must be tested
  // before one is taken. Any other type is refused and leaves `ctx.ifh` as it was.
  switch (nh_all->type) {
    case FIB_HAL_OBJECT_NHINFO_SPECIAL:
      ctx.ifh = u.sp.sp_rx.ifh;
      break;
    case FIB_HAL_OBJECT_NHINFO_RX:
      ctx.ifh = u.rx.ifh;
      break;
    case FIB_HAL_OBJECT_NHINFO_TX:
      ctx.ifh = u.tx.ifh;
      break;
    default:
      TRACE_ERROR("Invalid NH all type", nh_all->type, li.local_label);
      return EINVAL;
  }
  LI_EVENT(li, CREATE,
           "nh_all->u.sp.glean_adj = %d , FIB_HAL_OBJECT_NHINFO_SPECIAL = %d, "
           "FIB_HAL_OBJECT_NHINFO_RX = %d, FIB_HAL_OBJECT_NHINFO_TX = %d, nh_all->type = %d, "
           "nh_all->u.sp.sp_rx.ifh:0x%x, nh_all->u.rx.ifh:0x%x, nh_all->u.tx.ifh:0x%x, "
           "label_pd_ctx->ifh:0x%x, hal_li->sub_type: %d local label: %d ",
           u.sp.glean_adj, FIB_HAL_OBJECT_NHINFO_SPECIAL, FIB_HAL_OBJECT_NHINFO_RX,
           FIB_HAL_OBJECT_NHINFO_TX, nh_all->type, u.sp.sp_rx.ifh, u.rx.ifh, u.tx.ifh, ctx.ifh,
           li.sub_type, li.local_label);
  return 0;
}

u32 set_up_vc_label(label_pd_ctx& ctx, const hal_li& li, const nh_all* nh) {
  if (li.sub_type == FIB_HAL_LI_VC_OPTIONAL_STATS) {
    // Without statistics of its own, such a label is complete here, and even an attachment circuit
    // is not looked for.
    if (!li.own_stats) return 0;
    ctx.fast_switch_flags |= LABEL_FAST_SWITCH_OWN_STATS;
  }
  // The explicit null labels, 0 and 2 in the MPLS standard, are reserved values that do not name
  // one circuit, so they get no VC counters.
  if (li.local_label == MPLS_LABEL_IPV4_EXPLICIT_NULL ||
      li.local_label == MPLS_LABEL_IPV6_EXPLICIT_NULL) {
    return 0;
  }
  if (const u32 rc = set_up_vc_stats(ctx, li)) return rc;
  // The counters are already allocated when the next hop is examined. If that fails,
  // `create_label` frees them again.
  return li.sub_type == FIB_HAL_LI_VC_ATTACHED ? record_attachment_circuit(ctx, li, nh) : 0;
}

u32 set_up_by_sub_type(label_pd_ctx& ctx, const hal_li& li, const fib_hal_obj& obj) {
  // May be null. Whether that is an error depends on the sub type: an uncounted label does not
  // need it, but an attached VC does.
  const auto* nh = related<nh_all>(obj, FIB_HAL_OBJECT_PI_NH);
  switch (li.sub_type) {
    case FIB_HAL_LI_UNCOUNTED_A:
    case FIB_HAL_LI_UNCOUNTED_B:
    case FIB_HAL_LI_UNCOUNTED_PROG:
      return 0;
    case FIB_HAL_LI_VC_A:
    case FIB_HAL_LI_VC_ATTACHED:
    case FIB_HAL_LI_VC_OPTIONAL_STATS:
    case FIB_HAL_LI_VC_B:
    case FIB_HAL_LI_VC_C:
      return set_up_vc_label(ctx, li, nh);
    case FIB_HAL_LI_TE_MIDPOINT:
      // The statistics library is handed a midpoint's context with all of this in place.
      LI_EVENT(li, CREATE, "LL:%d, protected:%d", li.local_label, li.is_protected);
      refresh_midpoint(ctx, li, obj);
      record_fast_switch_labels(ctx, li);
      [[fallthrough]];
    default:
      return set_up_outgoing_stats(ctx, li, nh);
  }
}

u32 update_sr_te_stacks(const hal_li& li, const fib_hal_obj& obj) {
  if (li.sub_type != FIB_HAL_LI_SR_TE) return 0;
  // Create and delete both make this call, with nothing but the object and the label to go by.
  const u32 rc = fib_hal_kord_sr_te_li_hw_upd(obj, li);
  if (rc) TRACE_ERROR("error: fib_hal_kord_sr_te_li_hw_upd failed", rc, li.local_label);
  return rc;
}

/// Only a block that an earlier attempt could not give back is kept, so that it is not lost.
void reset_context(label_pd_ctx& ctx) {
  // Everything not named below goes back to zero. The channel id is set apart because its empty
  // value has a name of its own, and the block's index and count are carried over together, since
  // one is of no use without the other.
  label_pd_ctx fresh{};
  fresh.midpt_te_chan_id = TE_CHAN_ID_NONE;
  fresh.sr_te_lspa_tbl_idx = ctx.sr_te_lspa_tbl_idx;
  fresh.sr_te_lspa_cnt = ctx.sr_te_lspa_cnt;
  ctx = fresh;
}

u32 create_label(const fib_hal_obj& obj) {
  const hal_li* li = updated_label(obj);
  if (!li) return EINVAL;
  LI_EVENT(*li, CREATE, "LL:%d, sub_type: %d", li->local_label, li->sub_type);
  // Checked before the reset, so a create refused here leaves the context as it was.
  if (!mpls_is_started(*li)) return EINVAL;

  label_pd_ctx& ctx = *engine_context(li);
  reset_context(ctx);
  u32 rc = set_up_by_sub_type(ctx, *li, obj);
  if (rc == 0) {
    // For a TE midpoint this repeats what was done ahead of its statistics; for the other sub
    // types it is the first time. A failed counter setup skips both this and the SR-TE stacks.
    refresh_midpoint(ctx, *li, obj);
    rc = update_sr_te_stacks(*li, obj);
  }
  // A retry starts from a fresh context, which would forget the counters.
  if (rc) free_stats(ctx, *li);
  // The caller gets the failure that stopped the create; one from freeing the counters is only
  // traced.
  return rc;
}

// ---- Modify and delete

/// What a fast-switched leaf over the label copies of its backup instead of pointing at it.
struct copied_midpoint {
  // Compared by address, so a backup that changes in place is noticed only if its tunnel adjacency
  // changes too.
  const mpls_frr_bkup_eng_ctx* backup;
  u32 tunnel_adj;
  bool operator==(const copied_midpoint&) const = default;
};

copied_midpoint copied_midpoint_of(const label_pd_ctx& ctx) {
  return {ctx.bkup_frr_nh_pd, ctx.midpt_te_adj};
}

/// Neither the statistics nor the SR-TE stacks follow a modify.
u32 modify_label(fib_hal_obj& obj) {
  const hal_li* li = updated_label(obj);
  if (!li) return EINVAL;

  label_pd_ctx& ctx = *engine_context(li);
  // Has to be taken before the two lines below overwrite what it records. If the adjacency goes
  // from 12 to 15 under the same backup, the copies are walked; if protection is lost, the pair
  // becomes null and 0, and they are walked as well. A refresh that finds the same pair again
  // requests nothing.
  const copied_midpoint before = copied_midpoint_of(ctx);
  ctx.bkup_frr_nh_pd = nullptr;
  refresh_midpoint(ctx, *li, obj);
  // What the copies named may be freed once the walk is over.
  if (copied_midpoint_of(ctx) != before) {
    TRACE_EVENT("midpoint of fast-switched copies moved", li->local_label, before.tunnel_adj,
                ctx.midpt_te_adj);
    request_walk(obj, COPIES_WALK);
  }
  // Unlike the walk above, this one does not depend on a change: each modify of such a label
  // requests it.
  if (li->li_te_head) {
    request_walk(obj, TE_HEAD_WALK);
  }
  return 0;
}

u32 delete_label(const fib_hal_obj& obj) {
  const hal_li* li = updated_label(obj);
  if (!li || !mpls_is_started(*li)) return EINVAL;
  LI_EVENT(*li, DELETE, "LL:%d, sub_type: %d", li->local_label, li->sub_type);

  label_pd_ctx& ctx = *engine_context(li);
  ctx.bkup_frr_nh_pd = nullptr;
  u32 rc = update_sr_te_stacks(*li, obj);
  // The counters are freed even if the stacks failed, and the first failure is the one reported.
  // When the delete comes again, LABEL_FLAG_STATS is already clear and the counters are not freed
  // twice.
  keep_first_failure(rc, free_stats(ctx, *li));
  return rc;
}

// ---- The slots

u32 fib_hal_kord_li_create(u32 /*type*/, fib_hal_obj* obj) {
  const u32 rc = create_label(*obj);
  TRACE_EVENT("fib_hal_kord_li_create exit", rc);
  return rc;
}

u32 fib_hal_kord_li_modify(u32 /*type*/, fib_hal_obj* obj) {
  const u32 rc = modify_label(*obj);
  TRACE_EVENT("li modif exit", rc);
  return rc;
}

u32 fib_hal_kord_li_delete(u32 /*type*/, fib_hal_obj* obj) {
  const u32 rc = delete_label(*obj);
  TRACE_EVENT("fib_hal_kord_li_delete exit", rc);
  return rc;
}

u32 fib_hal_kord_li_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 fib_hal_kord_li_show(u32 /*type*/, fib_hal_obj* /*obj*/, fib_hal_shbuf* /*shbuf*/) { return 0; }

}  // namespace

// The two buffer lists go together by position: the next hop has the default mode and the backup
// is optional. `related` searches by the same list of types.
constinit fib_hal_obj_spec fib_hal_kord_li_spec = {
    .create = fib_hal_kord_li_create,
    .modify = fib_hal_kord_li_modify,
    .remove = fib_hal_kord_li_delete,
    .cleanup = fib_hal_kord_li_cleanup,
    .show = fib_hal_kord_li_show,
    .eng_ctx_size = sizeof(label_pd_ctx),
    .buf_types = {FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH},
    .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL},
};

// A wrong type is reported as a debug error but answered with 0, and `spec` is left unfilled, so
// the result alone does not show it.
u32 fib_hal_engine_li_init(u32 object_type, fib_hal_obj_spec* spec) {
  if (object_type != FIB_HAL_OBJECT_LI) {
    DBG_ERROR_AS({.object_type = FIB_HAL_OBJECT_MAX}, "%s: Error, bad type %d\n", __func__,
                 object_type);
    return 0;
  }
  // Set before the copy, so that the caller's spec carries the flag too; a change made to the
  // global one afterwards would not reach it.
  fib_hal_kord_li_spec.hal_flags = FIB_HAL_SPEC_FLAG_BIT0;
  *spec = fib_hal_kord_li_spec;
  return 0;
}

void fib_hal_engine_set_li_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }
