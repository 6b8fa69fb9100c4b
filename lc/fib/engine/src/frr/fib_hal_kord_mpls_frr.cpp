// MPLS fast reroute: the operations tables of the protect and the backup, the switch-over and the
// deletes.

#include "fib_hal_kord_frr_internal.h"
#include "fib_hal_kord_p2mp_frr.h"

// Serves the HAL's operations on a protect and its backup through two specs that share the same
// functions, which tell the objects apart by type. A switch-over marks the protect's saved special
// rx image as down and programs it again at the same index, then brings the P2MP masks up to date;
// the backup has no part in it. A modify is dispatched by the object's action and may be a
// repeated create, a switch-over or a notice about global reroute. Init must run for a type before
// its spec is used, since it completes the flags and hands out the copy.
TRACE_FILE(mpls_frr);

using namespace frr;

namespace {

// ---- Switch-over

/// Unicast traffic is on the backup by now, so nothing here can fail the switch-over.
void grow_p2mp_mask(const hal_mpls_frr_protect& protect, mpls_frr_prot_eng_ctx& ctx) {
  // Each failure is traced and the next step still runs, so a missing HAL context skips only the
  // per-interface mask. The global mask comes second because both calls are given the same
  // `frr_lc_bitmask`, and the first may have changed it.
  const frr_prot_ctx* hal_ctx = hal_context(&protect);
  if (!hal_ctx) {
    TRACE_ERROR("P2MP: FRR failed to get fid hal space", ctx.frr_lc_bitmask);
  } else if (const u32 rc = fib_hal_kord_p2mp_frr_set_lcmask(
                 hal_ctx->ifh, &ctx.frr_lc_bitmask, ctx.frr_special_rx_entry.plain.vqi_or_lagid)) {
    TRACE_ERROR("P2MP: FRR set_lcmask failed", rc, hal_ctx->ifh);
  }
  if (const u32 rc = fib_hal_kord_p2mp_frr_set_global_mask(&ctx.frr_lc_bitmask)) {
    TRACE_ERROR("P2MP: global FRR slotmask pgm failed", rc, ctx.frr_lc_bitmask);
  }
}

/// There is no way back but a re-create, which refills the image.
u32 fib_hal_kord_mpls_frr_handler(u32 type, fib_hal_obj* obj) {
  // The switch-over happens in the protect's adjacency alone, so for the backup it is a success
  // with nothing to do.
  if (type == FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH) return 0;
  if (type != FIB_HAL_OBJECT_MPLS_FRR_PROT_NH) {
    TRACE_ERROR("unknown frr type", type);
    return EINVAL;
  }
  const auto* protect = self_buffer<hal_mpls_frr_protect>(*obj);
  if (!protect) {
    TRACE_ERROR("null frr_protect self buf");
    return EINVAL;
  }
  mpls_frr_prot_eng_ctx* ctx = engine_context(protect);
  if (!ctx) {
    TRACE_ERROR("null frr_protect pd space");
    return EINVAL;
  }
  const u32& index = ctx->frr.primary.rx_adj_idx;
  // Index 0 means that no special rx was reserved, so there is no entry to mark down.
  if (index == 0) {
    TRACE_ERROR("frr_protect has no special rx");
    return EINVAL;
  }

  // The flag goes into the saved image, not into a copy. It stays set if programming fails, so a
  // repeated switch-over writes the same image again.
  ctx->frr_special_rx_entry.plain.rx_adj_flag.adj_down = 1;
  if (const u32 rc = fib_hal_kord_program_special_rx(&index, &ctx->frr_special_rx_entry)) {
    TRACE_ERROR("failed to program special rx", rc, index);
    return rc;
  }
  grow_p2mp_mask(*protect, *ctx);
  return 0;
}

u32 fib_hal_kord_mpls_frr_nh_modify(u32 type, fib_hal_obj* obj) {
  switch (obj->action) {
    case FIB_HAL_ACTION_MODIFY:
      // The create runs again on a context that may already hold its entries.
      return fib_hal_kord_mpls_frr_nh_create(type, obj);
    case FIB_HAL_ACTION_FRR:
      return fib_hal_kord_mpls_frr_handler(type, obj);
    case FIB_HAL_ACTION_FRR_GLOBAL_ACTIVE:
      // The global actions concern no single object, so neither the type nor the buffers are
      // looked at.
      global_reroute_began();
      return 0;
    case FIB_HAL_ACTION_FRR_GLOBAL_INACTIVE:
      global_reroute_ended();
      return 0;
    default:
      return 0;
  }
}

// ---- Delete

u32 delete_protect(const hal_mpls_frr_protect* protect) {
  if (!protect) {
    TRACE_ERROR("failed to get frr_protect self buf");
    return EINVAL;
  }
  mpls_frr_prot_eng_ctx* ctx = engine_context(protect);
  if (!ctx) {
    TRACE_ERROR("null pd_space of frr_protect_nh");
    return EINVAL;
  }

  // A reference, so that the drop works on the index in the context and not on a copy. A protect
  // that never got a special rx is deleted successfully.
  u32& index = ctx->frr.primary.rx_adj_idx;
  if (index == 0) return 0;
  const u32 rc = drop_special_rx(index, ctx->frr_special_rx_entry);
  if (rc) TRACE_ERROR("failed to delete special rx", rc, index);
  return rc;
}

u32 delete_backup(const hal_mpls_frr_backup* backup) {
  if (!backup) {
    TRACE_ERROR("null frr_backup from get_self_buf");
    return EINVAL;
  }
  mpls_frr_bkup_eng_ctx* ctx = engine_context(backup);
  if (!ctx) {
    TRACE_ERROR("null pd_space of frr_backup_nh");
    return EINVAL;
  }

  return delete_dummy_pair(*ctx);
}

u32 fib_hal_kord_mpls_frr_nh_delete(u32 type, fib_hal_obj* obj) {
  switch (type) {
    case FIB_HAL_OBJECT_MPLS_FRR_PROT_NH:
      // A null buffer is passed on as it is, since both deletes check for it themselves.
      return delete_protect(self_buffer<hal_mpls_frr_protect>(*obj));
    case FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH:
      return delete_backup(self_buffer<hal_mpls_frr_backup>(*obj));
    default:
      TRACE_ERROR("unsupported obj type in frr_nh_delete", type);
      return EINVAL;
  }
}

/// Both objects keep their indices for life, so no walk leaves anything to free.
u32 fib_hal_kord_mpls_frr_nh_cleanup(u32 type, void* /*record*/) {
  const bool known =
      type == FIB_HAL_OBJECT_MPLS_FRR_PROT_NH || type == FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH;
  return known ? 0 : EINVAL;
}

/// The backup's show covers the protect's entry.
u32 fib_hal_kord_mpls_frr_nh_show_dummy(u32, fib_hal_obj*, fib_hal_shbuf*) { return 0; }

}  // namespace

// Answers 0 unless the backup holds at least one entry of its pair and has a context behind
// `bkup_te_nh_pd`. With indices 0 and 7 the answer is that context's `collapse_tx_adj_idx`; with 0
// and 0 it is 0, even if the pointer is set. The pointer is followed, so the context behind it
// must still exist.
u32 mpls_frr_copied_tunnel_adj(const mpls_frr_bkup_eng_ctx& backup) {
  const bool has_pair = backup.dummy_te_nh_idx || backup.dummy_bkup_te_nh_idx;
  return has_pair && backup.bkup_te_nh_pd ? backup.bkup_te_nh_pd->collapse_tx_adj_idx : 0;
}

// Initialized at compile time but not const, because init still sets `hal_flags`.
constinit fib_hal_obj_spec fib_hal_kord_mpls_frr_protect_nh_spec{
    .create = fib_hal_kord_mpls_frr_nh_create,
    .modify = fib_hal_kord_mpls_frr_nh_modify,
    .remove = fib_hal_kord_mpls_frr_nh_delete,
    .cleanup = fib_hal_kord_mpls_frr_nh_cleanup,
    .show = fib_hal_kord_mpls_frr_nh_show_dummy,
    .eng_ctx_size = sizeof(mpls_frr_prot_eng_ctx),
    .buf_types = {FIB_HAL_OBJECT_NHINFO_RX},
};

// The modes match `buf_types` by position, so a new type needs its mode at the same place. All
// three are optional, and code that looks one up must cope with its absence.
constinit fib_hal_obj_spec fib_hal_kord_mpls_frr_backup_nh_spec{
    .create = fib_hal_kord_mpls_frr_nh_create,
    .modify = fib_hal_kord_mpls_frr_nh_modify,
    .remove = fib_hal_kord_mpls_frr_nh_delete,
    .cleanup = fib_hal_kord_mpls_frr_nh_cleanup,
    .show = fib_hal_kord_mpls_frr_nh_show,
    .eng_ctx_size = sizeof(mpls_frr_bkup_eng_ctx),
    .buf_types = {FIB_HAL_OBJECT_MPLS_FRR_PROT_NH, FIB_HAL_OBJECT_TE_NH, FIB_HAL_OBJECT_NHINFO_RX},
    .buf_type_mode = {BUF_MODE_OPTIONAL, BUF_MODE_OPTIONAL, BUF_MODE_OPTIONAL},
};

u32 fib_hal_engine_mpls_frr_nh_init(u32 type, fib_hal_obj_spec* spec) {
  if (type == FIB_HAL_OBJECT_MPLS_FRR_PROT_NH) {
    // The flag is set before the copy, so that both the shared spec and the caller's carry it.
    // Another type leaves the caller's spec untouched and still answers 0.
    fib_hal_kord_mpls_frr_protect_nh_spec.hal_flags = FIB_HAL_SPEC_FLAG_BIT0;
    *spec = fib_hal_kord_mpls_frr_protect_nh_spec;
  } else if (type == FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH) {
    fib_hal_kord_mpls_frr_backup_nh_spec.hal_flags = FIB_HAL_SPEC_FLAG_BIT0;
    *spec = fib_hal_kord_mpls_frr_backup_nh_spec;
  }
  return 0;
}

void fib_hal_engine_set_mpls_frr_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}
