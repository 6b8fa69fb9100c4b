// The IPv6 TE next hop. It programs nothing (the tunnel writes its own IPv6 companion): it only has
// the dependants of its ECD tracker walked when the tunnel completes or the tracked index changes.

#include "fib_hal_kord_l2vpn.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_show.h"
#include "fib_hal_kord_te.h"

// Keeps a small completeness flag for each IPv6 TE next hop and uses it to decide when the ECD
// tracker's dependants need a walk. Create records whether the tunnel starts out incomplete;
// modify compares that with the present state, looks at the tracker's index-changed flag and
// requests the walk if either calls for it. The flag lives in the object's engine context, the
// index-changed flag in the tracker's, and modify clears the latter once it has asked. Delete and
// cleanup have nothing to undo.
TRACE_FILE(v6te_nh);

namespace {

const hal_ecdtrkr* related_tracker(const fib_hal_obj& obj) {
  return related_buffer<hal_ecdtrkr>(fib_hal_kord_nhinfo_v6te_nh_spec.buf_types, obj.databuf,
                                     FIB_HAL_OBJECT_ECDTRKR);
}

/// Answers whether the tunnel has just become complete.
bool note_completeness(const hal_v6te_nh& v6te) {
  v6te_eng_ctx* ctx = engine_context(&v6te);
  if (!ctx) return false;
  if (v6te.incomplete) {
    ctx->v6te_pd_flags |= V6TE_FLAG_INCOMPLETE;
    return false;
  }
  // Has to be read before the flags are cleared, or the change would be lost. A modify with
  // `incomplete` set followed by two without it answers false, true, false.
  const bool was_incomplete = ctx->v6te_pd_flags & V6TE_FLAG_INCOMPLETE;
  ctx->v6te_pd_flags = 0;
  return was_incomplete;
}

u32 fib_hal_kord_v6te_nh_create(u32 /*object_type*/, fib_hal_obj* obj) {
  const auto* v6te = self_buffer<hal_v6te_nh>(*obj);
  if (!v6te) {
    TRACE_ERROR("eng v6te_nh_create: null te_nh buf");
    return EINVAL;
  }
  // The starting state matters to the first modify: an object created incomplete has its
  // completion noticed there, one created complete does not cause a walk on that ground.
  if (v6te_eng_ctx* ctx = engine_context(v6te)) {
    ctx->v6te_pd_flags = v6te->incomplete ? V6TE_FLAG_INCOMPLETE : 0;
    TRACE_EVENT("v6te eng flags", ctx->v6te_pd_flags, v6te->tunnel_ifh);
  }

  // The tracker is looked up only for the trace; a create without one still succeeds.
  const hal_ecdtrkr* tracker = related_tracker(*obj);
  if (const ecdtrkr_eng_ctx* tracker_ctx = engine_context(tracker)) {
    TRACE_EVENT("ecdtrkr eng flags", tracker_ctx->flags, tracker_ctx->ecd_ldi_idx);
  } else if (tracker) {
    TRACE_ERROR("eng v6tenhcreate: null ecdtkr engctx", v6te->tunnel_ifh);
  } else {
    TRACE_ERROR("eng v6te_nh_create: null ecdtrkr_attr", v6te->tunnel_ifh);
  }
  return 0;
}

u32 fib_hal_kord_v6te_nh_modify(u32 /*object_type*/, fib_hal_obj* obj) {
  const auto* v6te = self_buffer<hal_v6te_nh>(*obj);
  if (!v6te) {
    TRACE_ERROR("eng v6te_nh_modf: null te_nh buf");
    return EINVAL;
  }
  // Comes before the tracker is looked up, so the flags follow the tunnel even while there is no
  // tracker to walk.
  const bool just_completed = note_completeness(*v6te);

  const hal_ecdtrkr* tracker = related_tracker(*obj);
  const hal_v6te_pdctx* hal_ctx = hal_context(v6te);
  // A missing tracker or HAL context is traced and accepted, whereas a tracker without an engine
  // context is refused with EINVAL below.
  if (!tracker || !hal_ctx) {
    TRACE_ERROR("eng v6tenh_mod:ecdtrkr_attr or v6tenhpd null", tracker, hal_ctx);
    return 0;
  }
  ecdtrkr_eng_ctx* tracker_ctx = engine_context(tracker);
  if (!tracker_ctx) {
    TRACE_ERROR("eng v6te_nh_modf: null ecdtrkengctx", v6te->tunnel_ifh);
    return EINVAL;
  }

  // Compared with the whole mask, so every bit in it has to be set, not just one.
  const bool follows_tracker =
      (hal_ctx->flags & FIB_HAL_V6TE_FOLLOWS_TRACKER) == FIB_HAL_V6TE_FOLLOWS_TRACKER;
  // Completion asks for a walk whatever the tracker says; a changed index counts only for an
  // object that follows the tracker.
  if (just_completed || (follows_tracker && (tracker_ctx->flags & ECDTRKR_FLAG_INDEX_CHANGED))) {
    request_walk(*obj, ECDTRKR_WALK, /*add=*/0);
    // Cleared so that the same change does not ask for another walk at the next modify. When no
    // walk is requested the flag stays set.
    tracker_ctx->flags &= ~ECDTRKR_FLAG_INDEX_CHANGED;
  }
  return 0;
}

u32 fib_hal_kord_v6te_nh_delete(u32 /*object_type*/, fib_hal_obj* /*obj*/) { return 0; }

u32 fib_hal_kord_v6te_nh_cleanup(u32 /*object_type*/, void* /*record*/) { return 0; }

u32 fib_hal_kord_v6te_nh_show(u32 /*object_type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  const auto* v6te = self_buffer<hal_v6te_nh>(*obj);
  if (!v6te) {
    DBG_ERROR("failed to get hal_v6te_nh rc 0x%x", 0);
    return EINVAL;
  }
  const v6te_eng_ctx* ctx = engine_context(v6te);
  if (!ctx) {
    DBG_ERROR("ifh %x failed to get eng_space", v6te->tunnel_ifh);
    return EINVAL;
  }
  const hal_ecdtrkr* tracker = related_tracker(*obj);
  if (!tracker) TRACE_ERROR("eng v6te_show: null ecdtrkr_attr", v6te->tunnel_ifh);
  DBG_EVENT("tunnel-ifh: 0x%x", v6te->tunnel_ifh);

  show_line(shbuf, "\nv6TE-NH eng ctx:  v6te flags:%x\n", ctx->v6te_pd_flags);
  const ecdtrkr_eng_ctx* tracker_ctx = engine_context(tracker);
  // A missing tracker context is shown as such and is no error; the answer is the status of the
  // last line printed.
  if (!tracker_ctx) return show_line(shbuf, "ecdtrkr eng ctx: null");
  return show_line(shbuf, "ecdtrkr flags :%x, ecd_ldi_idx:%x\n", tracker_ctx->flags,
                   tracker_ctx->ecd_ldi_idx);
}

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_nhinfo_v6te_nh_spec{
    .create = fib_hal_kord_v6te_nh_create,
    .modify = fib_hal_kord_v6te_nh_modify,
    .remove = fib_hal_kord_v6te_nh_delete,
    .cleanup = fib_hal_kord_v6te_nh_cleanup,
    .show = fib_hal_kord_v6te_nh_show,
    .eng_ctx_size = sizeof(v6te_eng_ctx),
    .buf_types = {FIB_HAL_OBJECT_ECDTRKR},
    .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL},
};

u32 fib_hal_engine_v6te_nh_init(u32 object_type, fib_hal_obj_spec* spec) {
  if (object_type == FIB_HAL_OBJECT_V6TE_NH) {
    // Set in the global spec before it is copied, so that the caller's copy has the flag too.
    fib_hal_kord_nhinfo_v6te_nh_spec.hal_flags = FIB_HAL_SPEC_FLAG_BIT0;
    *spec = fib_hal_kord_nhinfo_v6te_nh_spec;
  } else {
    // A wrong type is only logged: the caller's spec stays as it was and the answer is still 0.
    DBG_ERROR("%s: Error, bad type %d\n", __func__, object_type);
  }
  return 0;
}

void fib_hal_engine_set_v6tenh_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}
