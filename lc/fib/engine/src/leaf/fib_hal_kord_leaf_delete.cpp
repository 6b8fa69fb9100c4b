// The slot that removes a leaf. It answers 0 only once the leaf holds nothing in the NPs, and a
// delete that failed can be repeated. What the leaf points at belongs to other objects.

#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_lsr.h"
#include "plat_stats.h"

TRACE_FILE(leaf);

using namespace leaves;

namespace {

constexpr const char* SLOT = "fib_hal_kord_leaf_delete";

// ---- Routes

u32 delete_ipv4(fib_hal_obj& obj, const hal_leaf& leaf) {
  pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!rsrc_context(FIB_HAL_PROTO_IPV4)) {
    TRACE_ERROR("engine_rsrc_ctx[FIB_HAL_PROTO_IPV4] is NULL! Leaf_ctx - ", ctx);
    return EAGAIN;
  }
  if (!ctx) return EINVAL;

  // A leaf without its entry can only hold an index that a failed add kept, and giving that back
  // needs no result.
  route_build route;
  const u32 built = route.build(obj, leaf, GET_LEAF_DELETE);
  if (built && is_installed(leaf)) return built;

  const u32 rc = fib_hal_kord_rdt_del_v4_entry(PRM_ALL_NPS, &route.result, ctx, route.key);
  if (rc == 0) return 0;
  TRACE_ERROR("fib_hal_kord_rdt_del_v4_entry() failed, leaf_ctx , rc = ", ctx, rc);
  return EAGAIN;
}

u32 delete_ipv6(fib_hal_obj& obj, const hal_leaf& leaf) {
  pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!rsrc_context(FIB_HAL_PROTO_IPV6)) {
    TRACE_ERROR("engine_rsrc_ctx[FIB_HAL_PROTO_IPV6] is NULL! Leaf_ctx - ", ctx);
    return EAGAIN;
  }
  if (!ctx) return EINVAL;

  if (ctx->flag.srv6_stats_allocated) {
    if (const u32 rc = vyn_fib_srv6_leaf_stats_free(&leaf)) {
      TRACE_ERROR("srv6 leaf stats free failed", ctx, rc);
      return rc;
    }
    ctx->flag.srv6_stats_allocated = 0;
  }

  route_build route;
  const u32 built = route.build(obj, leaf, GET_LEAF_DELETE);
  if (built && (is_installed(leaf) || ctx->local_sid_opcode != 0)) return built;

  const u32 leaf_index = ctx->rdt_hw_idx;
  if (const u32 rc = fib_hal_kord_rdt_del_v6_entry(PRM_ALL_NPS, &route.result, ctx, route.key)) {
    TRACE_ERROR("fib_hal_kord_rdt_del_v6_entry() failed, leaf_ctx , rc = ", ctx, rc);
    return EAGAIN;
  }
  return built ? 0 : delete_local_sid(leaf, route.result, leaf_index);
}

u32 delete_link_local(fib_hal_obj& obj, const hal_leaf& leaf) {
  route_build route;
  if (const u32 rc = route.build(obj, leaf, GET_LEAF_DELETE)) {
    DBG_PREFIX(dbg_evt_events, about(leaf, SLOT), leaf.key,
               "fib_hal_kord_get_leaf_result() failed, rc = %d (%s)", rc, cerr_strerror(rc));
    return rc;
  }

  const u32 rc =
      fib_hal_kord_del_v6_ll_entry(PRM_ALL_NPS, &route.result, leaf.base.eng_pd_ctx, route.key);
  if (rc == 0) return 0;
  DBG_PREFIX(dbg_evt_errors, about(leaf, SLOT), leaf.key,
             "fib_hal_kord_del_v6_ll_entry() failed, rc = %d (%s)", rc, cerr_strerror(rc));
  return EAGAIN;
}

// ---- Labels

/// A dummy leaf keeps its index even when its entry could not be written.
bool holds_dummy_leaf(const hal_leaf& leaf) {
  return leaf.pwhe && np_specific.pholdr_leaf_mode && leaf.base.eng_pd_ctx->rdt_hw_idx != 0;
}

u32 delete_dummy_leaf(u32 type, fib_hal_obj& obj, const hal_leaf& leaf) {
  if (!holds_dummy_leaf(leaf)) return 0;
  pd_leaf_ctx& ctx = *leaf.base.eng_pd_ctx;
  if (const u32 rc = fib_hal_engine_pwhe_dummy_leaf_delete(type, &ctx, &obj)) return rc;
  ctx.flag.hw_pgm_done = 0;
  ctx.rdt_hw_idx = 0;
  return 0;
}

/// Writes the entry again, for the label's other leaf alone. The counters that the images name are
/// this leaf's and may be freed with its objects, and the hash keeps none of the other leaf's: the
/// entry counts into none until the other leaf's next update.
u32 leave_other_half(const hal_leaf& leaf, label_build& label) {
  for (mpls_leaf_hw& image : label.images) image.lsp_stats_base = 0;
  pd_leaf_ctx& ctx = *leaf.base.eng_pd_ctx;
  const pd_leaf_ctx before = ctx;
  const u32 rc =
      fib_hal_kord_pgm_v4_label_leaf(label.images, &leaf, label.pgm_np_all, nullptr, nullptr);
  // The writer takes the entry for this leaf's own, and stores a label key that a repeated delete
  // of a PW-HE leaf would take for the index of its dummy leaf.
  ctx = before;
  if (rc == 0) ctx.flag.hw_pgm_done = 0;
  return rc;
}

u32 delete_last_half(const hal_leaf& leaf, const label_build& label) {
  if (is_installed(leaf)) {
    return fib_hal_kord_del_v4_label_leaf(label.images, &leaf, label.pgm_np_all);
  }
  if (label_hash_entry* entry = hash_entry_of(leaf.mpls.label)) {
    if (leaf.pwhe) drop_inherited_entry(label.images, leaf);
    *entry = {};
  }
  return 0;
}

u32 uninstall_label(u32 type, fib_hal_obj& obj, hal_leaf& leaf) {
  label_build label;
  if (const u32 rc = label.build(obj.databuf, leaf)) {
    return is_installed(leaf) || holds_dummy_leaf(leaf) ? rc : 0;
  }

  const hash_snapshot before(leaf.mpls.label);
  u32 other_eos_valid = 0;
  u32 program = 1;
  if (merges_eos()) {
    const u32 rc = fib_hal_kord_label_leaf_eos_merge(label.images, &leaf, label.pgm_np_all, 1,
                                                     &other_eos_valid, &program);
    if (rc) {
      TRACE_ERROR("Get other eos leaf result failed!Leaf_ctx - ", leaf.base.eng_pd_ctx, rc);
      return rc;
    }
  }

  // A dummy leaf is the leaf's own, even when another leaf has taken the label's entry over.
  u32 rc = delete_dummy_leaf(type, obj, leaf);
  if (rc == 0 && !program) {
    leaf.base.eng_pd_ctx->flag.hw_pgm_done = 0;
  } else if (rc == 0) {
    rc = other_eos_valid ? leave_other_half(leaf, label) : delete_last_half(leaf, label);
  }
  if (rc) before.restore();
  return rc;
}

u32 delete_label(u32 type, fib_hal_obj& obj, hal_leaf& leaf) {
  if (!rsrc_context(FIB_HAL_PROTO_MPLS)) {
    TRACE_ERROR("engine_rsrc_ctx[FIB_HAL_PROTO_MPLS] is NULL! Leaf_ctx- ", leaf.base.eng_pd_ctx);
    return EAGAIN;
  }
  if (!leaf.base.eng_pd_ctx || !leaf.base.hal_pd_ctx) return EINVAL;

  if (const u32 rc = uninstall_label(type, obj, leaf)) return rc;
  uncount_deag_leaf(leaf);
  return 0;
}

}  // namespace

u32 leaves::uncount_deag_leaf(const hal_leaf& leaf) {
  leaf_hal_pd_ctx& hal_ctx = *leaf.base.hal_pd_ctx;
  if (!hal_ctx.is_deag) return 0;

  hal_ctx.is_deag = 0;
  u32 sum = 0;
  u32 changed = 0;
  const u32 rc = fib_hal_kord_lsrcnt_dec(leaf.base.upd_thread, &sum, &changed);
  if (rc) TRACE_ERROR("Failed to dec lsrcnt on leaf delete", leaf.base.upd_thread, rc);
  return rc;
}

u32 fib_hal_kord_leaf_delete(u32 type, fib_hal_obj* obj) {
  auto* leaf = self_buffer<hal_leaf>(*obj);
  if (!leaf) {
    TRACE_ERROR("hal_leaf is NULL");
    return EINVAL;
  }

  u32 rc = 0;
  if (leaf->sub_type == FIB_HAL_LEAF_IPV4) {
    rc = delete_ipv4(*obj, *leaf);
  } else if (leaf->sub_type == FIB_HAL_LEAF_IPV6) {
    rc = delete_ipv6(*obj, *leaf);
  } else if (leaf->sub_type == FIB_HAL_LEAF_IPV6_LL) {
    if (!link_local_ready(*leaf, SLOT)) return EAGAIN;
    rc = delete_link_local(*obj, *leaf);
  } else if (takes_label_road(leaf->sub_type)) {
    rc = delete_label(type, *obj, *leaf);
  }

  if (rc) {
    const u32 is_deag = leaf->base.hal_pd_ctx ? leaf->base.hal_pd_ctx->is_deag : TRACE_ABSENT;
    TRACE_ERROR("error: Exit fib_hal_kord_leaf_delete:", rc, leaf->sub_type, leaf->base.upd_thread,
                leaf->mpls.label, leaf->mpls.eos, is_deag);
  }
  return rc;
}
