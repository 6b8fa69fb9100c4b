// The shared LDI. Its light-weight LDIs carry the buckets, so all that it keeps is a cache of its
// usable next hops and its uRPF list.

#include <algorithm>
#include <cstring>

#include "fib_hal_kord_log.h"
#include "fib_hal_kord_rldi_internal.h"
#include "fib_hal_kord_rsrc.h"
#include "fib_hal_kord_urpf.h"
#include "hal_nexthop.h"
#include "plat_interface.h"

TRACE_FILE(shldi);

using namespace rldi;

namespace {

constexpr u32 BYPASS_MODE_SHARED_ECMP = 1;

// ---- The next-hop cache

bool is_cacheable(const nh_all& nh) {
  if (nh.u.rx.is_pwhe || nh.u.rx.incomplete) return false;
  if (nh.type == FIB_HAL_OBJECT_NHINFO_TX) return !nh.u.tx.is_pwhe && !nh.u.tx.incomplete;
  return nh.type == FIB_HAL_OBJECT_NHINFO_RX;
}

/// Answers whether any slot was filled.
bool fill_cache(shldi_nh_cache_slot* slots, u32 count, fib_hal_cltn_buf* cltn_buf) {
  bool filled = false;
  for (u32 bucket = 0; bucket < count; ++bucket) {
    shldi_nh_cache_slot& slot = slots[bucket] = {};
    const auto* nh = related_buffer<nh_all>(fib_hal_kord_shldi_spec.buf_types, cltn_buf,
                                            FIB_HAL_OBJECT_PI_NH, bucket);
    if (!nh || !is_cacheable(*nh)) continue;
    std::memcpy(slot.nh_all_head, nh, sizeof slot.nh_all_head);
    slot.valid = filled = true;
  }
  return filled;
}

u32 refresh_cache(const hal_ldi& ldi, const shldi_eng_ctx& ctx, fib_hal_cltn_buf* cltn_buf) {
  shldi_hal_pd_ctx* hal_ctx = hal_context(&ldi);
  if (ctx.nbuckets != ldi.nbuckets) free_nh_cache(hal_ctx);
  if (!hal_ctx || ldi.nbuckets == 0) return 0;

  if (!hal_ctx->nh_cache) {
    const u64 size = ldi.nbuckets * sizeof(shldi_nh_cache_slot);
    hal_ctx->nh_cache = fib_hal_shm_alloc(engine_global_ctx->comm_shm_id, size);
  }
  if (!hal_ctx->nh_cache) {
    DBG_ERROR("Failed to alloc mem for NHInfo cache");
    return ENOMEM;
  }
  if (!fill_cache(static_cast<shldi_nh_cache_slot*>(hal_ctx->nh_cache), ldi.nbuckets, cltn_buf)) {
    free_nh_cache(hal_ctx);
  }
  return 0;
}

// ---- The uRPF list. An LDI with one path may take over the list of that path's interface.

u32 proto_of(const hal_ldi& ldi) { return fib_hal_kord_proto_from_pcode(ldi.base.proto); }

bool wants_urpf_list(const urpf_info& urpf) { return urpf.num_urpf_paths || urpf.loose_mode; }

/// The attributes must not go on naming a list that was deleted.
void forget_urpf_list(hal_ldi& ldi, shldi_eng_ctx& ctx) {
  u32& named = ldi.urpf.urpf_intf_list_hw_ptr;
  if (ctx.owns_urpf_list && named == ctx.urpf_ptr) named = 0;
  ctx.urpf_ptr = 0;
  ctx.owns_urpf_list = false;
}

/// Routes over a single-path LDI name its list until the walk of this update moves them, so a list
/// that it created itself is freed only by the cleanup that follows the walk.
void retire_urpf_list(hal_ldi& ldi, shldi_eng_ctx& ctx) {
  // One that an earlier cleanup failed to free had its walk before that cleanup, in the HAL's
  // order: nothing names it.
  fib_hal_kord_strict_urpf_delete(&ctx.retired_urpf_ptr, ctx.retired_urpf_proto);
  ctx.retired_urpf_ptr = ctx.urpf_ptr;
  ctx.retired_urpf_proto = static_cast<u8>(proto_of(ldi));
}

/// Only a single-path LDI asks for a walk when its list changes; with more paths nothing would
/// move the routes before the cleanup either, so the list goes at once.
void drop_urpf_list(hal_ldi& ldi, shldi_eng_ctx& ctx) {
  if (ctx.owns_urpf_list && ldi.num_paths == 1) {
    retire_urpf_list(ldi, ctx);
  } else if (ctx.owns_urpf_list) {
    fib_hal_kord_strict_urpf_delete(&ctx.urpf_ptr, proto_of(ldi));
  }
  forget_urpf_list(ldi, ctx);
}

/// Makes the list that the attributes name the context's.
void take_urpf_list(hal_ldi& ldi, shldi_eng_ctx& ctx) {
  if (ctx.urpf_ptr == ldi.urpf.urpf_intf_list_hw_ptr) return;
  drop_urpf_list(ldi, ctx);
  ctx.urpf_ptr = ldi.urpf.urpf_intf_list_hw_ptr;
}

void create_urpf_list(hal_ldi& ldi, shldi_eng_ctx& ctx) {
  fib_hal_kord_strict_urpf_create(&ldi.urpf, proto_of(ldi));
  take_urpf_list(ldi, ctx);
  ctx.owns_urpf_list = ctx.urpf_ptr != 0;
}

void update_urpf_list(hal_ldi& ldi, shldi_eng_ctx& ctx) {
  if (!wants_urpf_list(ldi.urpf)) {
    drop_urpf_list(ldi, ctx);
  } else if (ldi.urpf.urpf_intf_list_hw_ptr == 0) {
    create_urpf_list(ldi, ctx);
  } else {
    if (ctx.num_paths != 1) fib_hal_kord_strict_urpf_modify(&ldi.urpf, proto_of(ldi));
    take_urpf_list(ldi, ctx);
  }
}

// ---- Updates

u32 fib_hal_kord_shared_ldi_update(hal_ldi& ldi, fib_hal_cltn_buf* cltn_buf) {
  DBG_EVENT("Enter %s", __func__);
  shldi_eng_ctx& ctx = *engine_context(&ldi);
  if (const u32 rc = refresh_cache(ldi, ctx, cltn_buf)) return rc;

  ctx.num_paths = ldi.num_paths;
  ctx.nbuckets = ldi.nbuckets;
  DBG_EVENT("num_paths : %d, nbuckets : %d ", ctx.num_paths, ctx.nbuckets);
  if (ldi.flags & HAL_SHLDI_FLAG_URPF) update_urpf_list(ldi, ctx);
  ctx.num_paths = std::min<u32>(ctx.num_paths, LDI_MAX_BUCKETS);
  return 0;
}

u32 fib_hal_kord_handle_ldi_create_modify(hal_ldi& ldi, shldi_eng_ctx& ctx,
                                          fib_hal_cltn_buf* cltn_buf) {
  u32 rc = fib_hal_kord_shared_ldi_update(ldi, cltn_buf);
  if (rc == 0) ctx.flags |= SHLDI_FLAG_VALID;
  if (ldi.nbuckets >= MIN_ECMP_PATHS) {
    keep_first_failure(rc, fib_hal_kord_uidb_ecmp_bypass_mode(0, BYPASS_MODE_SHARED_ECMP));
  }
  return rc;
}

void fib_hal_kord_handle_ldi_delete(hal_ldi& ldi) {
  shldi_eng_ctx& ctx = *engine_context(&ldi);
  free_nh_cache(hal_context(&ldi));
  if (ctx.owns_urpf_list) fib_hal_kord_idb_strict_urpf_delete(&ctx.urpf_ptr, proto_of(ldi));
  forget_urpf_list(ldi, ctx);
  fib_hal_kord_idb_strict_urpf_delete(&ctx.retired_urpf_ptr, ctx.retired_urpf_proto);
  ctx.retired_urpf_ptr = 0;
  ctx.flags |= SHLDI_FLAG_DELETED;
}

// ---- The slots

/// The attributes of an LDI that has its engine context.
hal_ldi* own_attributes(const fib_hal_obj& obj, const dbg_context& slot) {
  auto* ldi = self_buffer<hal_ldi>(obj);
  if (engine_context(ldi)) return ldi;
  DBG_ERROR_AS(slot, "hal_ldi NULL");
  return nullptr;
}

u32 fib_hal_kord_shldi_ip_modify(u32 /*type*/, fib_hal_obj* obj) {
  hal_ldi* ldi = own_attributes(*obj, {.function = __func__});
  if (!ldi) return EINVAL;

  shldi_eng_ctx& ctx = *engine_context(ldi);
  ctx.flags &= ~SHLDI_FLAG_VALID;
  const u32 previous_list = ctx.urpf_ptr;
  const u32 rc = fib_hal_kord_handle_ldi_create_modify(*ldi, ctx, obj->databuf);
  if (ctx.num_paths == 1 && ctx.urpf_ptr != previous_list) request_walk(*obj, WALK_URPF_CHANGED);
  if (ctx.retired_urpf_ptr) request_cleanup(*obj, &ctx);
  return rc;
}

u32 fib_hal_kord_shldi_ip_create(u32 type, fib_hal_obj* obj) {
  hal_ldi* ldi = own_attributes(*obj, {.function = __func__});
  if (!ldi) return EINVAL;
  shldi_hal_pd_ctx* hal_ctx = hal_context(ldi);
  if (hal_ctx && hal_ctx->nh_cache) {
    DBG_ERROR("Cached nhi ptr is non-NULL at create");
    return EINVAL;
  }

  shldi_eng_ctx& ctx = *engine_context(ldi);
  if (wants_urpf_list(ldi->urpf)) {
    const bool takes_over = ldi->urpf.urpf_intf_list_hw_ptr != 0 && ldi->nbuckets == 1;
    (takes_over ? take_urpf_list : create_urpf_list)(*ldi, ctx);
  }
  if (ldi->hal_attr) ctx.flags |= SHLDI_FLAG_HAL_ATTR;

  // A cache that a failed create left behind would have its retry refused.
  const u32 rc = fib_hal_kord_shldi_ip_modify(type, obj);
  if (rc) free_nh_cache(hal_ctx);
  return rc;
}

u32 fib_hal_kord_shldi_ip_delete(u32 /*type*/, fib_hal_obj* obj) {
  hal_ldi* ldi = own_attributes(*obj, {.function = __func__});
  if (!ldi) return EINVAL;

  fib_hal_kord_handle_ldi_delete(*ldi);
  // The delete freed all that the context held, so its cleanup has nothing to look at.
  if (ldi->flags & HAL_SHLDI_FLAG_CLEANUP_ON_DELETE) request_cleanup(*obj, nullptr);
  return 0;
}

/// Frees the list that an update let go of, now that the walk has moved the routes off it. One
/// whose delete is refused waits for the next cleanup or for the LDI's delete.
u32 fib_hal_kord_shldi_cleanup(u32 /*type*/, void* record) {
  auto* ctx = static_cast<shldi_eng_ctx*>(record);
  if (ctx && fib_hal_kord_strict_urpf_delete_or_keep(&ctx->retired_urpf_ptr,
                                                     ctx->retired_urpf_proto) == 0) {
    ctx->retired_urpf_ptr = 0;
  }
  return 0;
}

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_shldi_spec{
    .create = fib_hal_kord_shldi_ip_create,
    .modify = fib_hal_kord_shldi_ip_modify,
    .remove = fib_hal_kord_shldi_ip_delete,
    .cleanup = fib_hal_kord_shldi_cleanup,
    .eng_ctx_size = sizeof(shldi_eng_ctx),
    .buf_types = {FIB_HAL_OBJECT_PI_NH},
};

u32 fib_hal_engine_shldi_init(u32 type, fib_hal_obj_spec* spec) {
  if (type == FIB_HAL_OBJECT_SHLDI) {
    *spec = fib_hal_kord_shldi_spec;
  } else {
    DBG_ERROR("%s: Error, bad type %d\n", __func__, type);
  }
  return 0;
}
