// SRv6 SID arrays: the segment list of a route, four SIDs to an entry, in one block of
// `srv6_array`. The leaf points at the block, and each path of its recursive LDI at one SID.

#include <algorithm>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"
#include "fib_hal_kord_srv6.h"

TRACE_FILE(sr6a);

fib_hal_obj_spec fib_hal_kord_sr6a_spec;

namespace {

constexpr u32 SR6A_MAX_SLOTS = SR6A_MAX_ENTRIES * SR6A_SIDS_PER_ENTRY;

constexpr u32 entries_for(u32 sids) {
  return (sids + SR6A_SIDS_PER_ENTRY - 1) / SR6A_SIDS_PER_ENTRY;
}

/// The last entry has room for more SIDs than the HAL's buffer holds; those slots stay empty.
hw_srv6_array build_entry(const hal_sr6a& sr6a, u32 entry) {
  const u64 known = std::min<u64>(sr6a.num_paths, FIB_HAL_SR6A_MAX_SIDS);
  const u32 first = entry * SR6A_SIDS_PER_ENTRY;
  hw_srv6_array image{};
  for (u32 slot = 0; slot < SR6A_SIDS_PER_ENTRY && first + slot < known; ++slot) {
    const srv6_sid& sid = sr6a.sids[first + slot];
    image.sids[slot] = sid;
    if (sid != srv6_sid{}) image.bitmap |= 1u << slot;
  }
  return image;
}

/// A block that was granted is stored even if the call fails, for the delete to find.
u32 reserve_array(sr6a_eng_ctx& ctx, u64 prm_hdl) {
  const reservation outcome = reserve_block(prm_hdl, srv6_array_table, entries_for(ctx.num_sids));
  if (outcome.lock_rc) {
    TRACE_ERROR("OOR lock failed", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.reserve_rc) {
    TRACE_ERROR("buddy rsv failed", outcome.reserve_rc, outcome.reply.num_request);
    return outcome.reserve_rc;
  }
  ctx.sr6a_key.srv6_array_key = outcome.reply.base_lptr;
  if (outcome.unlock_rc) TRACE_ERROR("OOR unlock failed", outcome.unlock_rc);
  return outcome.unlock_rc;
}

u32 add_array(sr6a_eng_ctx& ctx, const hal_sr6a& sr6a, u64 prm_hdl) {
  if (const u32 rc = reserve_array(ctx, prm_hdl)) return rc;
  for (u32 entry = entries_for(ctx.num_sids); entry-- > 0;) {
    const u32 key = vyn_prm_lptr_incr(ctx.sr6a_key.srv6_array_key, entry);
    const hw_srv6_array image = build_entry(sr6a, entry);
    if (const u32 rc = write_entry(prm_hdl, srv6_array_table, prm_op::add, key, image)) {
      TRACE_ERROR("PRM SR6A add failed", rc, key);
      return rc;
    }
  }
  return 0;
}

/// Not delete_block: this table's deletes carry no flag but the release.
u32 delete_array(sr6a_eng_ctx& ctx, u64 prm_hdl) {
  if (ctx.sr6a_key.srv6_array_key == 0) return 0;
  for (u32 entry = entries_for(ctx.num_sids); entry-- > 0;) {
    const u32 key = vyn_prm_lptr_incr(ctx.sr6a_key.srv6_array_key, entry);
    const u32 flags = entry == 0 ? PRM_FLAG_RELEASE : 0;
    if (const u32 rc = delete_entry(prm_hdl, srv6_array_table, key, {.flags = flags})) {
      TRACE_ERROR("PRM SR6A del failed", rc, key);
      return rc;
    }
  }
  ctx.sr6a_key.srv6_array_key = 0;
  return 0;
}

u32 fib_hal_kord_sr6a_program_hw(sr6a_eng_ctx* ctx, const hal_sr6a* sr6a, u64 prm_hdl, bool add) {
  if (!ctx || !sr6a || !prm_hdl) {
    TRACE_ERROR("Invalid input parameters", ctx, sr6a, prm_hdl);
    return EINVAL;
  }

  // An add finds a block too when it is the retry of one that failed, perhaps for other SIDs.
  u32 rc = delete_array(*ctx, prm_hdl);
  if (rc == 0 && add) {
    ctx->num_sids = sr6a->num_paths;
    rc = add_array(*ctx, *sr6a, prm_hdl);
  }
  TRACE_EVENT("alloc sr6a", rc, entries_for(ctx->num_sids), add, sr6a->num_paths, ctx->num_sids,
              ctx->sr6a_key.srv6_array_key);
  return rc;
}

const hal_sr6a* updated_array(const fib_hal_obj* obj) {
  if (!obj) {
    TRACE_ERROR("Invalid SR6A action param pointer");
    return nullptr;
  }
  const auto* sr6a = self_buffer<hal_sr6a>(*obj);
  if (!sr6a) TRACE_ERROR("Can't get HAL SR6A buffer", obj->action);
  return sr6a;
}

u32 fib_hal_kord_sr6a_create(u32 /*type*/, fib_hal_obj* obj) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  const hal_sr6a* sr6a = updated_array(obj);
  if (!sr6a) return EINVAL;
  if (sr6a->num_paths == 0) {
    TRACE_EVENT("Number of SIDs is zero", sr6a->base.pi_obj_identifier);
    return 0;
  }
  if (!sr6a->program_in_hw) {
    TRACE_EVENT("Skipping hardware programming", sr6a->base.pi_obj_identifier);
    return 0;
  }
  if (sr6a->num_paths > SR6A_MAX_SLOTS) {
    TRACE_ERROR("Number of SIDs in SR6A out of range", sr6a->num_paths, SR6A_MAX_SLOTS);
    return ERANGE;
  }

  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("can't get prm hdl", rc);
    return rc;
  }
  const u32 rc = fib_hal_kord_sr6a_program_hw(engine_context(sr6a), sr6a, prm_hdl, true);
  if (rc) TRACE_ERROR("Unable to allocated SR6A in HW", rc);
  TRACE_EVENT("SR6A create", rc, sr6a->base.pi_obj_identifier, sr6a->num_paths);
  return rc;
}

u32 fib_hal_kord_sr6a_modify(u32 /*type*/, fib_hal_obj* /*obj*/) { return 0; }

u32 fib_hal_kord_sr6a_delete(u32 /*type*/, fib_hal_obj* obj) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  const hal_sr6a* sr6a = updated_array(obj);
  if (!sr6a) return EINVAL;
  sr6a_eng_ctx* ctx = engine_context(sr6a);
  const bool holds_block = ctx && ctx->sr6a_key.srv6_array_key != 0;
  if (sr6a->num_paths == 0 && !holds_block) {
    TRACE_EVENT("Number of SIDs is zero", sr6a->base.pi_obj_identifier);
    return 0;
  }

  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("prm hdl get failed", rc);
    return rc;
  }
  const u32 rc = fib_hal_kord_sr6a_program_hw(ctx, sr6a, prm_hdl, false);
  if (rc) TRACE_ERROR("SR6A HW delete failed", rc);
  return rc;
}

u32 fib_hal_kord_sr6a_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 fib_hal_kord_sr6a_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  if (!obj || !shbuf) {
    TRACE_ERROR("Invalid input parameters", obj, shbuf);
    return EINVAL;
  }
  const hal_sr6a* sr6a = updated_array(obj);
  if (!sr6a) return EINVAL;

  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("prm hdl get failed", rc);
    return EINVAL;
  }
  return kord_hw_sr6a_show(sr6a, shbuf, prm_hdl);
}

}  // namespace

u32 kord_hw_write_sr6a(const hal_sr6a* sr6a, u32* sr6a_index, u64 /*prm_hdl*/) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  if (!sr6a || !sr6a_index) {
    TRACE_ERROR("Invalid input parameters", sr6a, sr6a_index);
    return EINVAL;
  }
  if (const sr6a_eng_ctx* ctx = engine_context(sr6a)) {
    const u32 key = ctx->sr6a_key.srv6_array_key;
    *sr6a_index = key;
    TRACE_EVENT("write sr6a pointer", key);
  }
  return 0;
}

u32 kord_hw_sr6a_show(const hal_sr6a* sr6a, fib_hal_shbuf* shbuf, u64 prm_hdl) {
  const sr6a_eng_ctx* ctx = engine_context(sr6a);
  if (!ctx || !shbuf || !prm_hdl) {
    TRACE_ERROR("Invalid input parameter", sr6a, ctx, shbuf, prm_hdl);
    return EINVAL;
  }
  const u32 base = ctx->sr6a_key.srv6_array_key;
  if (base == 0) return show_line(shbuf, "\nSR6A H/W Result [Null Pointer]\n");

  const u32 count = entries_for(ctx->num_sids);
  u32 print_rc = 0;
  for (u32 entry = 0; entry < count; ++entry) {
    const u32 key = vyn_prm_lptr_incr(base, entry);
    prm_disp_attr disp;
    if (const u32 rc = display_entry(prm_hdl, srv6_array_table, key, disp)) {
      show_line(shbuf, "\nSR6A H/W Result [H/W Display Error (%s)]\n", cerr_strerror(rc));
      return rc;
    }
    show_line(shbuf, "\nSR6A H/W Result [index: %s, block: %d/%d, common to all NPs]:\n",
              lptr_text(srv6_array_table, key).text, entry + 1, count);
    print_rc = show_entry(shbuf, disp);
  }
  return print_rc;
}

u32 fib_hal_engine_sr6a_init(u32 /*object_type*/, fib_hal_obj_spec* spec) {
  fib_hal_kord_sr6a_spec = {
      .create = fib_hal_kord_sr6a_create,
      .modify = fib_hal_kord_sr6a_modify,
      .remove = fib_hal_kord_sr6a_delete,
      .cleanup = fib_hal_kord_sr6a_cleanup,
      .show = fib_hal_kord_sr6a_show,
      .eng_ctx_size = sizeof(sr6a_eng_ctx),
      .hal_flags = FIB_HAL_SPEC_FLAG_BIT0,
  };
  *spec = fib_hal_kord_sr6a_spec;
  return 0;
}

void fib_hal_engine_set_sr6a_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }
