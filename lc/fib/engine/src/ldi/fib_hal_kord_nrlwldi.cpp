// The light-weight LDI: its operations table, create and delete. Create only reserves the block;
// the modify that the HAL sends next writes it.

#include <algorithm>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_nrlwldi_internal.h"
#include "kord_hw.h"

// Gives the HAL its operations for a light-weight LDI and decides whether an LDI wants a FastNRLDI
// block. Create checks its input, settles whether the block is deferred and otherwise reserves it.
// Delete frees leftovers of earlier modifies first, then the class blocks, the FastNRLDI block and
// the main block. The state they share is `lwldi_pd_ctx`, where an index of 0 means that no such
// block is held and the flags record what is wanted, deferred or still to be freed. The init
// function must run first, since it hands out the table.
TRACE_FILE(nrlwldi);

using namespace ldi;

// Holds the inverse of the hardware's answer, taken at init: 1 when MPLS over BVI is not
// supported.
u32 mpls_bvi_unsupported;

namespace {

/// The HAL gathers this kind of buffer for an LDI, but no slot reads it.
constexpr u32 UNREAD_BUF_TYPE = 99;

// Takes the light-weight LDI's own count when it overrides the parent's, otherwise the count in
// the LDI header. It reads `ldi_pd_ctx` unchecked, so check_create has to pass first.
u8 bucket_count(const hal_lwldi& lwldi) {
  return overrides_count(lwldi) ? lwldi.lw_nbuckets : lwldi.ldi_pd_ctx->nbuckets;
}

u32 check_create(const hal_lwldi* lwldi) {
  if (!lwldi) {
    TRACE_ERROR("hal_lwldi NULL");
    return EINVAL;
  }
  // Both contexts are dereferenced without a further test by the steps that follow a successful
  // check.
  if (!engine_context(lwldi) || !lwldi->ldi_pd_ctx) {
    TRACE_ERROR("LWLDI or LDI pd ctx NULL", lwldi->base.eng_pd_ctx, lwldi->ldi_pd_ctx);
    return EINVAL;
  }
  if (!(lwldi->ldi_pd_ctx->flags & HAL_LDI_HEADER_VALID)) {
    TRACE_ERROR("LDI invalid", lwldi->base.pi_obj_identifier);
    return EINVAL;
  }
  return 0;
}

/// The main block of a create, sized for its buckets. A deferred LDI, or one that takes fasttrack,
/// has none yet.
u32 reserve_block_at_create(const fib_hal_obj& obj, const hal_lwldi& lwldi, u64& hdl) {
  lwldi_pd_ctx& ctx = *engine_context(&lwldi);
  // A create that the HAL retries keeps the block of its first attempt.
  if (ctx.ldi_tbl_idx) return 0;
  // Marked as in hardware although no block exists; the deferred flag makes delete return before
  // it reaches the main block.
  if (lwldi.sub_type == HAL_LWLDI_SUB_TYPE_DEFERRED) {
    ctx.flags |= LWLDI_FLAG_IN_HW | LWLDI_FLAG_DEFERRED;
    return 0;
  }
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl)) {
    TRACE_ERROR("get_prm_handle failed. rc=0x%x", rc);
    return EINVAL;
  }
  // A pseudowire label defers the LDI as well, but without marking it as in hardware.
  if (is_pseudowire_label(path_buffer<hal_li>(obj, FIB_HAL_OBJECT_LI))) {
    ctx.flags |= LWLDI_FLAG_DEFERRED;
  }
  // Tests the flag rather than the label, so an LDI that was deferred by an earlier attempt stays
  // deferred.
  if (ctx.flags & LWLDI_FLAG_DEFERRED) return 0;

  // Records the wish for a FastNRLDI before the fasttrack test, so it is up to date even when no
  // block is reserved here.
  fib_hal_kord_fastnrldi_set(&lwldi);
  const u8 nbuckets = bucket_count(lwldi);
  if (takes_fasttrack(obj, lwldi, nbuckets)) return 0;

  // The index goes straight into the context, which is how a repeated create recognises the block
  // it already holds.
  if (const u32 rc = fib_hal_kord_reserve_hw_ldi_entries(hdl, LDI_BLOCK_LW_NR_LDI, &ctx.ldi_tbl_idx,
                                                         nbuckets)) {
    TRACE_ERROR("reserve_hw_ldi_entries failed rc=0x%x", rc);
    return rc;
  }
  // Nothing has been written yet, so the written count is 0 and the reserved size is kept apart. A
  // create for 16 buckets leaves `nbuckets` at 0 and `created_nbuckets` at 16.
  ctx.nbuckets = 0;
  ctx.created_nbuckets = nbuckets;
  TRACE_EVENT("reserve_hw_ldi_entries succeeded", ctx.ldi_tbl_idx, nbuckets, ctx.flags);
  return 0;
}

u32 fib_hal_kord_nrlwldi_ip_create(u32 /*type*/, fib_hal_obj* obj) {
  const auto* lwldi = self_buffer<hal_lwldi>(*obj);
  u64 hdl = 0;
  u32 rc = check_create(lwldi);
  // `lwldi` may be null when the check failed, so the count is worked out only after a pass.
  const u32 nbuckets = rc ? 0 : bucket_count(*lwldi);
  if (rc == 0) rc = reserve_block_at_create(*obj, *lwldi, hdl);

  const lwldi_pd_ctx* ctx = engine_context(lwldi);
  const hal_ldi_header* ldi_pd_ctx = lwldi ? lwldi->ldi_pd_ctx : nullptr;
  // The exit trace covers success and failure alike, so a missing context is shown as absent
  // instead of being read.
  const u32 flags = ctx ? ctx->flags : TRACE_ABSENT;
  TRACE_EVENT("lwldi create exit", rc, ctx, ldi_pd_ctx, flags, nbuckets, hdl);
  return rc;
}

/// Goes by the indices, which also outlast a failed build whose block could not be given back.
u32 fib_hal_kord_pbts_ldi_delete(fib_hal_obj* obj, u32* pbts_ldi_tbl_idx, u32* fastpbts,
                                 u32* flags) {
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("get_prm_handle failed during pbts ldi delete", rc);
    return rc;
  }

  // An index of 0 means there is nothing to free and is not an error. The copy is for the traces,
  // because the release zeroes the original.
  if (const u32 index = *pbts_ldi_tbl_idx; index == 0) {
    // Release comes first and the flag is cleared after it. If it fails, the function returns with
    // index and flag intact and the FAST_PBTS block untouched, so a repeated delete starts here
    // again.
    TRACE_EVENT("Flags invalid or pbts_ldi_tbl_idx NULL", *flags);
  } else if (const u32 rc = release_nr_ldi_block(hdl, *pbts_ldi_tbl_idx, PBTS_NUM_CLASSES)) {
    TRACE_ERROR("pbts nr_ldi_del failure. ", rc, index);
    return rc;
  } else {
    *flags &= ~LWLDI_FLAG_PBTS;
    TRACE_EVENT("PBTS: Deleted PBTS LDI index", index);
  }

  // Same steps for the block that points into FastNRLDI; after a repeated delete the first index
  // may already be 0, and only this one is left.
  if (const u32 index = *fastpbts; index == 0) {
    TRACE_EVENT("Flags invalid or fast_pbts_ldi_tbl_idx NULL", *flags);
  } else if (const u32 rc = release_nr_ldi_block(hdl, *fastpbts, PBTS_NUM_CLASSES)) {
    TRACE_ERROR("fast_pbts nr_ldi_del failure. ", rc, index);
    return rc;
  } else {
    *flags &= ~LWLDI_FLAG_FAST_PBTS;
    TRACE_EVENT("PBTS: Deleted FAST_PBTS LDI index", index);
  }
  return 0;
}

u32 delete_class_blocks(fib_hal_obj& obj, lwldi_pd_ctx& ctx) {
  // Avoids the handle lookup for an LDI that has no class blocks.
  if (!ctx.pbts_ldi_tbl_idx && !ctx.fastpbts) return 0;
  const u32 rc =
      fib_hal_kord_pbts_ldi_delete(&obj, &ctx.pbts_ldi_tbl_idx, &ctx.fastpbts, &ctx.flags);
  if (rc) TRACE_ERROR("pbts ldi_clean_up_hw failed. ", rc);
  return rc;
}

// Frees the FastNRLDI copy with `nbuckets`, the count it was reserved with. The index is zeroed
// only by a successful release, so after a failure the context still knows the block.
u32 delete_fastnrldi(const fib_hal_obj& obj, lwldi_pd_ctx& ctx) {
  if (!ctx.fastnrldi) return 0;
  TRACE_EVENT("FastNRLDI ip_delete:", ctx.fastnrldi, ctx.nbuckets);

  u64 hdl = 0;
  u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl);
  if (rc) {
    TRACE_ERROR("get_prm_handle failed during FastNRLDI delete", rc);
  } else if ((rc = release_nr_ldi_block(hdl, ctx.fastnrldi, ctx.nbuckets))) {
    TRACE_ERROR("FastNRLDI release failed", rc, ctx.fastnrldi);
  }
  if (rc) TRACE_ERROR("FastNRLDI release failed during error condition", rc);
  return rc;
}

u32 fib_hal_kord_handle_lw_ldi_delete(fib_hal_obj& obj, lwldi_pd_ctx& ctx) {
  // After a failed modify the block is still owned, although it does not count as programmed.
  u32 flags = ctx.ldi_tbl_idx ? ctx.flags | LWLDI_FLAG_IN_HW : ctx.flags;
  // Without a main block the cleanup is still called, with a count of 1.
  const u32 count = ctx.ldi_tbl_idx ? main_block_count(ctx) : 1;
  // Works on a local copy of the flags; a failure returns before the copy is stored, so the
  // context keeps its old flags.
  if (const u32 rc = fib_hal_kord_ldi_clean_up_hw(&obj, 1, &ctx.ldi_tbl_idx, &flags, count)) {
    TRACE_ERROR("ldi_clean_up_hw failed. ", rc, ctx.ldi_tbl_idx);
    return rc;
  }
  ctx.flags = flags;
  return 0;
}

/// No later cleanup will come for what a failed one left behind.
u32 delete_leftovers(fib_hal_obj& obj, lwldi_pd_ctx& ctx) {
  // While a cleanup is still due, the leftovers are its job and are not touched here.
  if (!(ctx.flags & LEFTOVER_FLAGS) || awaits_cleanup(ctx)) return 0;
  u64 hdl = 0;
  const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl);
  // Uses the same routine as the cleanup. Each flag goes with its block, so a repeated delete does
  // not release a block twice.
  return rc ? rc : free_leftovers(obj, hdl, ctx);
}

u32 fib_hal_kord_nrlwldi_ip_delete(u32 /*type*/, fib_hal_obj* obj) {
  const auto* lwldi = self_buffer<hal_lwldi>(*obj);
  if (!lwldi) {
    TRACE_ERROR("hal_lwldi NULL");
    return EINVAL;
  }
  // Create refuses an LDI without a valid header, so delete treats it as having nothing to free
  // and reports success.
  if (!lwldi->ldi_pd_ctx || !(lwldi->ldi_pd_ctx->flags & HAL_LDI_HEADER_VALID)) {
    TRACE_EVENT("LDI INVALID", lwldi->base.pi_obj_identifier);
    return 0;
  }
  lwldi_pd_ctx* ctx = engine_context(lwldi);
  if (!ctx) {
    TRACE_ERROR("lwldi_pd_ctx NULL", lwldi->base.pi_obj_identifier);
    return EINVAL;
  }
  // Comes before the deferred test, so leftovers of a deferred LDI are freed too. A failure stops
  // the delete while the live blocks are still untouched.
  if (const u32 rc = delete_leftovers(*obj, *ctx)) return rc;
  if (ctx->flags & LWLDI_FLAG_DEFERRED) return 0;

  // The class blocks point into the other two, so they go first.
  const u32 pbts_rc = delete_class_blocks(*obj, *ctx);
  // The three releases are all attempted even if one fails, so that a single bad block does not
  // keep the others allocated; their codes are merged below.
  const u32 fastnrldi_rc = delete_fastnrldi(*obj, *ctx);
  u32 rc = fib_hal_kord_handle_lw_ldi_delete(*obj, *ctx);
  keep_first_failure(rc, fastnrldi_rc);
  keep_first_failure(rc, pbts_rc);
  TRACE_EVENT("lwldi delete exit", rc, ctx, ctx->flags, ctx->ldi_tbl_idx);
  return rc;
}

// Returns the HAL flags that rule out a FastNRLDI for this protocol. An IPv4 LDI is stopped by the
// general, the IP and the IPv4 flag, but not by the IPv6 one; a protocol that is neither is
// stopped by the general flag alone.
u32 flags_against_fastnrldi(u32 afi_proto) {
  switch (afi_proto) {
    case FIB_HAL_PCODE_IPV4:
      return HAL_LWLDI_NO_FASTNRLDI_ANY | HAL_LWLDI_NO_FASTNRLDI_IP | HAL_LWLDI_NO_FASTNRLDI_IPV4;
    case FIB_HAL_PCODE_IPV6:
      return HAL_LWLDI_NO_FASTNRLDI_ANY | HAL_LWLDI_NO_FASTNRLDI_IP | HAL_LWLDI_NO_FASTNRLDI_IPV6;
    default:
      return HAL_LWLDI_NO_FASTNRLDI_ANY;
  }
}

}  // namespace

// Initialised at compile time, so it can be copied at any point of start-up. `buf_types` and
// `buf_type_mode` are matched by position and must be changed together: the third type, the FRR
// backup next hop, has the third mode, optional.
constinit fib_hal_obj_spec fib_hal_kord_nrlwldi_spec{
    .create = fib_hal_kord_nrlwldi_ip_create,
    .modify = fib_hal_kord_nrlwldi_ip_modify,
    .remove = fib_hal_kord_nrlwldi_ip_delete,
    .cleanup = fib_hal_engine_nrlwldi_cleanup,
    .show = fib_hal_kord_nrlwldi_ip_show,
    .pi_buf_type = FIB_HAL_OBJECT_PI_LW_LDI,
    .pi_parent_buf_type = FIB_HAL_OBJECT_PI_LEAF,
    .eng_ctx_size = sizeof(lwldi_pd_ctx),
    .buf_types = {FIB_HAL_OBJECT_LI, FIB_HAL_OBJECT_SR6INFO, FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH,
                  FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH, FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_PI_TABLE,
                  UNREAD_BUF_TYPE},
    .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL, BUF_MODE_OPTIONAL,
                      BUF_MODE_DEFAULT, BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL},
    .hal_flags = FIB_HAL_SPEC_FLAG_BIT0 | FIB_HAL_SPEC_FLAG_BIT3,
};

u32 fib_hal_engine_nrlwldi_init(u32 type, fib_hal_obj_spec* spec) {
  // Set whatever the type is, before the table is handed out.
  mpls_bvi_unsupported = kord_hw_is_mpls_bvi_supported() == 0;
  if (type == FIB_HAL_OBJECT_NRLWLDI) {
    *spec = fib_hal_kord_nrlwldi_spec;
  } else {
    // A wrong type is only logged: `spec` is left as it was and the return value is still 0.
    DBG_ERROR("%s: Error, bad type %d\n", __func__, type);
  }
  return 0;
}

void fib_hal_engine_set_nrlwldi_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}

// Returns 1 if the LDI qualifies for a FastNRLDI block, otherwise 0. It needs the right caller, no
// HAL flag against it, the feature enabled on the NP and an LDI type from the list.
u32 fib_hal_kord_fastnrldi_rack_serial(u32 obj_caller_type, const hal_lwldi* lwldi) {
  const fib_hal_engine_rsrc* comm = comm_context();
  if (!lwldi || !comm || comm->rack_serial_present) {
    TRACE_EVENT("fastnrldi rack serial", lwldi);
    return 0;
  }
  if (obj_caller_type != FASTNRLDI_CALLER) return 0;

  // A missing HAL context counts as having no flags, so it does not rule the FastNRLDI out.
  const u32 hal_flags = hal_context(lwldi) ? hal_context(lwldi)->flags : 0;
  TRACE_EVENT("fastnrldi case:", lwldi->base.pi_obj_identifier, lwldi->ldi_type, hal_flags,
              np_specific.fastnrldi_enabled);
  if (hal_flags & flags_against_fastnrldi(lwldi->afi_proto)) return 0;
  return np_specific.fastnrldi_enabled &&
         std::ranges::count(HAL_LDI_TYPES_WITH_FASTNRLDI, lwldi->ldi_type) != 0;
}

void fib_hal_kord_fastnrldi_set(const hal_lwldi* lwldi) {
  lwldi_pd_ctx* ctx = engine_context(lwldi);
  const u32 is_fastnrldi_case = fib_hal_kord_fastnrldi_rack_serial(FASTNRLDI_CALLER, lwldi);
  TRACE_EVENT("fastnrldi_set:", ctx, is_fastnrldi_case);
  if (!ctx) return;
  // Cleared first, so an LDI that no longer qualifies loses the wish when this is called again.
  ctx->flags &= ~LWLDI_FLAG_FASTNRLDI_WANTED;
  if (is_fastnrldi_case) ctx->flags |= LWLDI_FLAG_FASTNRLDI_WANTED;
}

// True while a FastNRLDI is wanted but not held. Once an index is stored the answer turns to 0,
// and it turns back to 1 if that block is released or retired.
u32 fib_hal_engine_fastnrldi_needed(const lwldi_pd_ctx* ctx) {
  if (!ctx || !(ctx->flags & LWLDI_FLAG_FASTNRLDI_WANTED) || ctx->fastnrldi) return 0;
  TRACE_EVENT("fast_needed true:", ctx->flags);
  return 1;
}

u32 fib_hal_engine_fastnrldi_bkwk_to_rldi_needed(const lwldi_pd_ctx* ctx) {
  // The flag is taken down by the cleanup, so this stays true from the modify that sets it until
  // then.
  if (!ctx || !(ctx->flags & LWLDI_FLAG_BKWK_TO_RLDI)) return 0;
  TRACE_EVENT("fastnrldi bkwk to rldi true:", ctx->flags);
  return 1;
}
