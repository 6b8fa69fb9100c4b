// The `l2vpn_ldi` entry of an ECD LDI: the head of a leaf result, common to all NPs.

#include "fib_hal_kord_ecdldi_internal.h"
#include "fib_hal_kord_prm.h"

// Carries one `l2vpn_ldi` entry through its life: an index is reserved through PRM, a leaf result
// is written at it, and the cleanup deletes the entry and releases the index. The index kept in
// the ECD LDI's context ties these steps together, and 0 means that none is held, so the
// reservation has to come before the write.
TRACE_FILE(ecdldi);

u32 l2vpn::reserve_entry(u64 hdl, ecdldi_pd_ctx& ctx) {
  const reservation outcome = reserve_block(hdl, l2vpn_ldi_table);
  if (outcome.lock_rc) TRACE_ERROR("fib_hal_kord_oor_lock failed", outcome.lock_rc);
  if (outcome.verify_rc) TRACE_ERROR("fib_hal_kord_oor_verify failed", outcome.verify_rc);
  if (outcome.reserve_rc) TRACE_ERROR("vyn_prm_srh_l2vpn_ldi_reserve failed", outcome.reserve_rc);
  if (outcome.status()) return outcome.status();

  // Stored before the unlock result is looked at: the block is reserved by now, and returning
  // first would lose its index.
  ctx.l2vpn_ldi_idx = outcome.reply.base_lptr;
  if (outcome.unlock_rc) {
    TRACE_ERROR("oor unlock failed failed", outcome.unlock_rc);
    return outcome.unlock_rc;
  }
  if (ctx.l2vpn_ldi_idx == 0) {
    TRACE_ERROR("index reserved by PRM is invalid");
    return EINVAL;
  }
  return 0;
}

u32 fib_hal_kord_pgm_l2vpn_ldi(fib_hal_obj* obj, const hw_leaf_result* l2_vpn_ldi_hw,
                               const hal_ecdldi* ecdldi, u32 is_add) {
  ecdldi_pd_ctx* ctx = engine_context(ecdldi);
  if (!l2_vpn_ldi_hw || !ctx) {
    TRACE_ERROR(" l2_vpn_ldi_hw or  hal_ecdldi or  (hal_ecdldi->base).eng_pd_ctx)null arg");
    return EINVAL;
  }
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("fib_hal_engine_get_prm_handle Failed", rc);
    return EINVAL;
  }

  // The request carries the whole leaf result, of which the table takes the head.
  prm_attr request = make_request(ctx->l2vpn_ldi_idx, *l2_vpn_ldi_hw);
  request.result_size = l2vpn_ldi_table.image_size;
  const u32 rc = send_request(hdl, l2vpn_ldi_table, add_or_mod(is_add == 1), request);
  // EEXIST gets past this check, so an entry found in place is marked programmed like a new one.
  if (exists_is_ok(rc)) return rc;

  ctx->flags |= ECDLDI_FLAG_PROGRAMMED;
  if (rc == EEXIST) TRACE_EVENT("vyn_prm_srh_l2vpn_ldi_add/mod Entry Exist", ctx->l2vpn_ldi_idx);
  return 0;
}

u32 fib_hal_kord_ecdldi_clean_up_hw(fib_hal_obj* obj, u32* l2vpn_ldi_idx, ecdldi_pd_ctx* ctx) {
  // A successful cleanup leaves 0 here, so a repeated one ends without asking PRM.
  if (*l2vpn_ldi_idx == 0) {
    TRACE_EVENT("valid or ldi_tbl_idx[NP_CP_0] is Null.", ctx->flags);
    return 0;
  }
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("fib_hal_engine_get_prm_handle Failed.", rc);
    return EINVAL;
  }
  if (const u32 rc = delete_entry(hdl, l2vpn_ldi_table, *l2vpn_ldi_idx,
                                  {.flags = PRM_FLAG_RESERVED | PRM_FLAG_RELEASE})) {
    TRACE_ERROR("vyn_prm_srh_l2vpn_ldi_del failed", rc, *l2vpn_ldi_idx);
    return rc;
  }

  *l2vpn_ldi_idx = 0;
  // With PROGRAMMED cleared, the show no longer tries to read the entry back.
  ctx->flags = (ctx->flags | ECDLDI_FLAG_DELETED) & ~ECDLDI_FLAG_PROGRAMMED;
  return 0;
}
