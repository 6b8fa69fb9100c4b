// The ECD tracker. It programs nothing: a pulse copies an ECDv2 LDI's state into its context, where
// recursive LDIs and IPv6 TE next hops read it, and its next modify has them walked.

#include <algorithm>

#include "fib_hal_kord_l2vpn.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_show.h"

// Holds a copy of an ECDv2 LDI's index, flags and data, and asks for a walk when those who read it
// have to catch up. The pulse handler writes the copy, and the modify slot decides by the
// tracker's type whether to walk. The two are joined by ECDTRKR_FLAG_INDEX_CHANGED, which the
// pulse sets and the modify clears. The create, delete and show slots only report the state.
TRACE_FILE(ecdtrkr);

namespace {

constexpr u32 SHOW_SIZE = 80;

/// The tracker's attributes, or null if they or its engine context are missing.
const hal_ecdtrkr* find_tracker(const fib_hal_obj& obj, const char* slot) {
  // Errors are reported in the name of the calling slot. A slot that gets a tracker back may use
  // its engine context without another check.
  const dbg_context caller{.function = slot};
  const auto* tracker = self_buffer<hal_ecdtrkr>(obj);
  if (!tracker) {
    DBG_ERROR_AS(caller, "Failed to ecdtrkr self buf");
    return nullptr;
  }
  if (!engine_context(tracker)) {
    DBG_ERROR_AS(caller, "Null ecdtrkr_eng_ctx");
    return nullptr;
  }
  return tracker;
}

u32 fib_hal_engine_ecdtrkr_create(u32 /*type*/, fib_hal_obj* obj) {
  const hal_ecdtrkr* tracker = find_tracker(*obj, __func__);
  if (!tracker) return EINVAL;

  const ecdtrkr_eng_ctx& ctx = *engine_context(tracker);
  TRACE_EVENT("ecdtrkr create", hal_context(tracker), ctx.flags, ctx.ecd_ldi_idx);
  return 0;
}

u32 fib_hal_engine_ecdtrkr_modify(u32 /*type*/, fib_hal_obj* obj) {
  const hal_ecdtrkr* tracker = find_tracker(*obj, __func__);
  if (!tracker) return EINVAL;

  ecdtrkr_eng_ctx& ctx = *engine_context(tracker);
  const u32 ecdtrkr_type = tracker->ecdtrkr_type;
  const bool index_changed = ctx.flags & ECDTRKR_FLAG_INDEX_CHANGED;
  // This type ignores the change flag and leaves it set. With an index of 0 no walk is requested.
  if (ecdtrkr_type == ECDTRKR_TYPE_WALK_ALWAYS && ctx.ecd_ldi_idx != 0) {
    request_walk(*obj, ECDTRKR_WALK);
  } else if (ecdtrkr_type == ECDTRKR_TYPE_WALK_ON_CHANGE && index_changed) {
    request_walk(*obj, ECDTRKR_CHANGE_WALK);
    // Cleared so that one change leads to one walk: another modify with no pulse in between
    // requests none.
    ctx.flags &= ~ECDTRKR_FLAG_INDEX_CHANGED;
  }
  TRACE_EVENT("ecdtrkr modif", hal_context(tracker), ctx.flags, ctx.ecd_ldi_idx, ecdtrkr_type);
  return 0;
}

u32 fib_hal_engine_ecdtrkr_delete(u32 /*type*/, fib_hal_obj* obj) {
  const hal_ecdtrkr* tracker = find_tracker(*obj, __func__);
  if (!tracker) return EINVAL;

  constexpr u32 rc = 0;
  const ecdtrkr_eng_ctx& ctx = *engine_context(tracker);
  TRACE_EVENT("ecdtrkr delete", rc, hal_context(tracker), ctx.flags, ctx.ecd_ldi_idx);
  return rc;
}

u32 fib_hal_engine_ecdtrkr_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 fib_hal_engine_ecdtrkr_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  const hal_ecdtrkr* tracker = find_tracker(*obj, __func__);
  if (!tracker) return EINVAL;

  const ecdtrkr_eng_ctx& ctx = *engine_context(tracker);
  const u32 rc = show_sized(shbuf, SHOW_SIZE, "ECDTRACKER eng ctx:\n flags=%#x, hw index=%#x\n",
                            ctx.flags, ctx.ecd_ldi_idx);
  if (rc) DBG_ERROR("FIB_HAL_SPRINTF_TO_SHBUF failed rc=%#x", rc);
  return rc;
}

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_ecdtrkr_spec{
    .create = fib_hal_engine_ecdtrkr_create,
    .modify = fib_hal_engine_ecdtrkr_modify,
    .remove = fib_hal_engine_ecdtrkr_delete,
    .cleanup = fib_hal_engine_ecdtrkr_cleanup,
    .show = fib_hal_engine_ecdtrkr_show,
    .eng_ctx_size = sizeof(ecdtrkr_eng_ctx),
};

u32 fib_hal_engine_ecdtrkr_init(fib_hal_obj_spec* spec) {
  *spec = fib_hal_kord_ecdtrkr_spec;
  return 0;
}

void fib_hal_engine_set_ecdtrkr_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}

u32 fib_hal_engine_ecdtracker_pulse_hdlr(ecdtrkr_eng_ctx* tracker, const ecdv2ldi_eng_ctx* ecdv2) {
  if (!tracker || !ecdv2) {
    TRACE_ERROR("ecdtrkr or ecdv2 eng pdctx null", tracker, ecdv2);
    return EINVAL;
  }
  TRACE_CAPTIONED(event, "pulse_hdlr recvd OK", ("tracker", "ecdv2", "ecdv2 flags %#x"), tracker,
                  ecdv2, ecdv2->flags);

  // This also drops a change that no modify has acted on yet.
  tracker->flags = ecdv2->flags;
  // Without this flag the index comes from another field, and a new value is stored without being
  // marked as a change here.
  if (!(ecdv2->flags & ECDTRKR_FLAG_V6TE)) {
    tracker->ecd_ldi_idx = ecdv2->ldi_idx;
    tracker->ecdv2_word0 = 0;
    return 0;
  }

  TRACE_EVENT("ecdtrkr v6te pulse", tracker->ecd_ldi_idx, ecdv2->lwldi_tbl_idx);
  // Has to stand after the flags are copied, which would wipe the mark, and before the index is
  // stored, which would hide the difference. With 5 held, a pulse carrying 7 sets the flag and
  // stores 7; one carrying 5 does not set it.
  if (tracker->ecd_ldi_idx != ecdv2->lwldi_tbl_idx) tracker->flags |= ECDTRKR_FLAG_INDEX_CHANGED;
  tracker->ecd_ldi_idx = ecdv2->lwldi_tbl_idx;
  tracker->ecdv2_word0 = ecdv2->word0;
  std::ranges::copy(ecdv2->data, tracker->ecdv2_data);
  return 0;
}

u32 fib_hal_engine_fastnrldi_is_sr_tenh(const hal_fastnrldi_nh* nh) { return nh && nh->is_sr_tenh; }
