// IP/LDP fast reroute by loop-free alternates: the operations tables of the protect and the backup,
// the switch-over and the deletes.

#include "fib_hal_kord_frr_internal.h"
#include "fib_hal_kord_p2mp_frr.h"

TRACE_FILE(ipldp_frr);

using namespace frr;

namespace {

// ---- Switch-over

/// Unicast traffic has moved by now, so nothing here can fail the switch-over.
void grow_p2mp_mask(const hal_ipldp_frr_protect& protect, ipldp_frr_prot_eng_ctx& ctx) {
  // Without the HAL context there is no interface handle, so only the mask of the interface is
  // skipped. The global mask below needs just the bitmask and is programmed either way.
  const frr_prot_ctx* hal_ctx = hal_context(&protect);
  if (!hal_ctx) {
    TRACE_ERROR("LFA P2MP: FRR failed to get fid hal space", ctx.frr_lc_bitmask);
  } else if (const u32 rc = fib_hal_kord_p2mp_frr_set_lcmask(
                 hal_ctx->ifh, &ctx.frr_lc_bitmask, ctx.frr_special_rx_entry.plain.vqi_or_lagid)) {
    TRACE_ERROR("LFA P2MP: FRR set_lcmask failed", rc, hal_ctx->ifh);
  }
  if (const u32 rc = fib_hal_kord_p2mp_frr_set_global_mask(&ctx.frr_lc_bitmask)) {
    TRACE_ERROR("LFA P2MP: global FRR slotmask pgm failed", rc, ctx.frr_lc_bitmask);
  }
}

// Switches traffic by one bit: it sets or clears `adj_down` in the image kept in the context and
// writes the special rx entry again at the same index. The other fields keep the values they had.
u32 switch_protect(fib_hal_obj& obj) {
  const auto* protect = self_buffer<hal_ipldp_frr_protect>(obj);
  if (!protect) {
    TRACE_ERROR("LFA_ERR: Error getting frr_protect attr buff ");
    return EINVAL;
  }
  TRACE_EVENT("LFA: Protect ipldp_frr_handler: ENTER ", protect->subType, protect->frrFlags,
              protect->frrActive, obj.action);
  // Such a protect counts as handled: its entry is not touched and the request is not marked as
  // switched.
  if (protect->frrFlags & FIB_HAL_IPLDP_FRR_NO_SWITCH) return 0;

  ipldp_frr_prot_eng_ctx* ctx = engine_context(protect);
  if (!ctx) {
    TRACE_ERROR("LFA_ERR: Err getting pd_space of frr_prot_nh ");
    return EINVAL;
  }
  const u32& index = ctx->frr.primary.rx_adj_idx;
  // Index 0 means that no entry was reserved, and a write would go to an entry that this protect
  // does not own.
  if (index == 0) {
    TRACE_ERROR("LFA_ERR: frr_prot_nh has no special rx");
    return EINVAL;
  }

  hw_rx_adj& image = ctx->frr_special_rx_entry;
  // Either sign is enough. FIB_HAL_ACTION_FRR sets the bit even while `frrActive` is still 0;
  // FIB_HAL_ACTION_FRR_INTF_UP clears it only if `frrActive` is 0 as well.
  const bool adj_down = protect->frrActive || obj.action == FIB_HAL_ACTION_FRR;
  image.plain.rx_adj_flag.adj_down = adj_down;
  if (const u32 rc = fib_hal_kord_program_special_rx(&index, &image)) {
    TRACE_ERROR("LFA_ERR: Err programming special rx", rc, index);
    return rc;
  }
  // Marked only after the entry has been written, so a failed write never reports a switch. The
  // P2MP masks follow last.
  obj.req_flags |= FIB_HAL_REQ_FRR_SWITCHED;
  grow_p2mp_mask(*protect, *ctx);

  const u32 ifh = image.plain.ifh;
  TRACE_EVENT("LFA: Protect ipldp_frr_handler: EXIT", index, adj_down, ifh);
  return 0;
}

// Rewrites the backup's special rx entry to suit the state of its protect. Unlike
// switch_protect(), it goes by `frrActive` alone; the action is only traced.
u32 switch_backup(const fib_hal_obj& obj) {
  const auto* backup = self_buffer<hal_ipldp_frr_backup>(obj);
  if (!backup) {
    TRACE_ERROR("LFA_ERR: Error getting frr_backup attr buff ");
    return EINVAL;
  }
  TRACE_EVENT("LFA: Backup ipldp_frr_handler: ENTER ", backup->subType, backup->frrActive,
              obj.action);
  ipldp_frr_bkup_eng_ctx* ctx = engine_context(backup);
  if (!ctx) {
    TRACE_ERROR("LFA_ERR: Err getting pd_space of frr_backup");
    return EINVAL;
  }
  // A backup over an SR-TE tunnel has no entry to rewrite.
  if (ctx->backup.rx_adj_idx == 0) return 0;
  // The switched form is built from the backup's own image, so the protect is looked up only for
  // the other case, where its absence is an error.
  if (backup->frrActive) return program_lfa_backup_rx(*ctx, nullptr);

  const ipldp_frr_prot_eng_ctx* protect = engine_context(lfa_protect_of(obj));
  if (!protect) {
    TRACE_ERROR("LFA_ERR: Error getting hal frr_protect_nh");
    return EINVAL;
  }
  return program_lfa_backup_rx(*ctx, protect);
}

u32 fib_hal_kord_ipldp_frr_handler(u32 type, fib_hal_obj* obj) {
  switch (type) {
    case FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH:
      return switch_protect(*obj);
    case FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH:
      return switch_backup(*obj);
    default:
      TRACE_ERROR("LFA_ERR: Invalid HAL object", type);
      return EINVAL;
  }
}

// Splits the modify slot by action. Only an ordinary modify and the two switch-over actions work
// on the object itself and can fail. The two global actions change the line card's P2MP state and
// leave the result at 0, as does any action not listed.
u32 fib_hal_kord_ipldp_frr_nh_modify(u32 type, fib_hal_obj* obj) {
  u32 rc = 0;
  switch (obj->action) {
    case FIB_HAL_ACTION_MODIFY:
      rc = fib_hal_kord_ipldp_frr_nh_create_modify(type, obj);
      if (rc) TRACE_ERROR("LFA_ERR: nh_modify_internal returned error", rc, type);
      break;
    case FIB_HAL_ACTION_FRR:
    case FIB_HAL_ACTION_FRR_INTF_UP:
      rc = fib_hal_kord_ipldp_frr_handler(type, obj);
      if (rc) TRACE_ERROR("LFA_ERR: frr_handler returned error", rc, type);
      break;
    case FIB_HAL_ACTION_FRR_GLOBAL_ACTIVE:
      global_reroute_began();
      break;
    case FIB_HAL_ACTION_FRR_GLOBAL_INACTIVE:
      global_reroute_ended();
      break;
  }
  return rc;
}

// ---- Delete

/// Goes by the index, not the flag: a create that failed may hold an entry that it never wrote.
template <typename Ctx>
u32 drop_lfa_special_rx(Ctx& ctx, u32& index) {
  // Nothing is held, so the delete of an object that never got an entry, or a repeated delete,
  // succeeds.
  if (index == 0) return 0;
  if (const u32 rc = drop_special_rx(index, ctx.frr_special_rx_entry)) return rc;
  // Cleared only once the entry is gone. After a refusal the index, the image and the flag all
  // stay, and a later delete can start again from them.
  ctx.flags &= ~IPLDP_FRR_FLAG_SPECIAL_RX;
  return 0;
}

u32 delete_protect(const hal_ipldp_frr_protect* protect) {
  if (!protect) {
    TRACE_ERROR("LFA_ERR: Error getting hal frr_protect_nh");
    return EINVAL;
  }
  ipldp_frr_prot_eng_ctx* ctx = engine_context(protect);
  if (!ctx) {
    TRACE_ERROR("LFA_ERR: pd_space is NULL");
    return EINVAL;
  }

  // The special rx entry is all that a protect gives back here. Its status is returned, so a
  // refused delete fails the slot.
  const u32 rc = drop_lfa_special_rx(*ctx, ctx->frr.primary.rx_adj_idx);
  if (rc) TRACE_ERROR("LFA_ERR: Error deleting special rx", rc);
  return rc;
}

u32 delete_backup(const hal_ipldp_frr_backup* backup) {
  if (!backup) {
    TRACE_ERROR("LFA_ERR: Error getting hal frr_backup_nh");
    return EINVAL;
  }
  ipldp_frr_bkup_eng_ctx* ctx = engine_context(backup);
  if (!ctx) {
    TRACE_ERROR("LFA_ERR: pd_space is NULL");
    return EINVAL;
  }

  // The three deletes do not depend on each other's results: a refused rx entry does not keep the
  // `te_nh` entries from being given back. The caller gets one status for all three.
  u32 status = drop_lfa_special_rx(*ctx, ctx->backup.rx_adj_idx);
  if (status) TRACE_ERROR("LFA_ERR backup: Error deleting special rx", status);
  keep_first_failure(status, drop_lfa_backup_te_nh(*ctx));
  keep_first_failure(status, drop_lfa_primary_te_nh(*ctx));
  return status;
}

u32 fib_hal_kord_ipldp_frr_nh_delete(u32 type, fib_hal_obj* obj) {
  switch (type) {
    case FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH:
      return delete_protect(self_buffer<hal_ipldp_frr_protect>(*obj));
    case FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH:
      return delete_backup(self_buffer<hal_ipldp_frr_backup>(*obj));
    default:
      TRACE_ERROR("LFA_ERR: Invalid hal object", type);
      return EINVAL;
  }
}

/// Both objects keep their indices for life, so no walk leaves anything to free.
u32 fib_hal_kord_ipldp_frr_nh_cleanup(u32 type, void* /*record*/) {
  if (type == FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH || type == FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH)
    return 0;
  TRACE_ERROR("LFA_ERR: Invalid hal object", type);
  return EINVAL;
}

/// The backup's show covers the protect.
u32 fib_hal_kord_ipldp_frr_nh_show_dummy(u32, fib_hal_obj*, fib_hal_shbuf*) { return 0; }

}  // namespace

// Create goes straight to the shared create and modify function, while modify passes through the
// split by action. Being constinit, the table is complete before any code runs, so the init
// function can copy it at any time.
constinit fib_hal_obj_spec fib_hal_kord_ipldp_frr_protect_nh_spec{
    .create = fib_hal_kord_ipldp_frr_nh_create_modify,
    .modify = fib_hal_kord_ipldp_frr_nh_modify,
    .remove = fib_hal_kord_ipldp_frr_nh_delete,
    .cleanup = fib_hal_kord_ipldp_frr_nh_cleanup,
    .show = fib_hal_kord_ipldp_frr_nh_show_dummy,
    .eng_ctx_size = sizeof(ipldp_frr_prot_eng_ctx),
    .buf_types = {FIB_HAL_OBJECT_NHINFO_RX},
    .hal_flags = FIB_HAL_SPEC_FLAG_BIT0,
};

// The modes go with the buffer types by position: the third, BUF_MODE_OPTIONAL, belongs to
// FIB_HAL_OBJECT_TE_NH. A change to the order of one list needs the same change in the other.
constinit fib_hal_obj_spec fib_hal_kord_ipldp_frr_backup_nh_spec{
    .create = fib_hal_kord_ipldp_frr_nh_create_modify,
    .modify = fib_hal_kord_ipldp_frr_nh_modify,
    .remove = fib_hal_kord_ipldp_frr_nh_delete,
    .cleanup = fib_hal_kord_ipldp_frr_nh_cleanup,
    .show = fib_hal_kord_ipldp_frr_nh_show,
    .eng_ctx_size = sizeof(ipldp_frr_bkup_eng_ctx),
    .buf_types = {FIB_HAL_OBJECT_NHINFO_RX, FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH, FIB_HAL_OBJECT_TE_NH,
                  FIB_HAL_OBJECT_PI_NH},
    .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL},
    .hal_flags = FIB_HAL_SPEC_FLAG_BIT0,
};

// Hands the caller a copy, so later changes to `*spec` do not reach the tables above. An unknown
// type is traced and leaves `*spec` as it was; the result is 0 in each case.
u32 fib_hal_engine_ipldp_frr_nh_init(u32 type, fib_hal_obj_spec* spec) {
  if (type == FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH) {
    *spec = fib_hal_kord_ipldp_frr_protect_nh_spec;
    TRACE_EVENT("IPLDP_FRR_PROT_NH obj spec copied:", spec->eng_ctx_size);
  } else if (type == FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH) {
    *spec = fib_hal_kord_ipldp_frr_backup_nh_spec;
    TRACE_EVENT("IPLDP_FRR_BKUP_NH obj spec copied:", spec->eng_ctx_size);
  } else {
    TRACE_ERROR("LFA_ERR: Invalid hal object", type);
  }
  return 0;
}

// Until a table is set, the trace points of this source file use buffer 0 and see zeros as their
// context values.
void fib_hal_engine_set_ipldp_frr_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}

// The same number picks a thread's record in the filter table, so whoever fills that table must
// index it by this value.
u32 fib_hal_kord_ipldp_frr_get_tid() { return trace_thread_id(); }
