// The slot that creates and modifies a leaf. It is one slot, because whether an entry is added or
// rewritten follows from the leaf's context, never from what the HAL calls the update.

#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_lsr.h"
#include "fib_hal_kord_walk.h"

TRACE_FILE(leaf);

using namespace leaves;

namespace {

constexpr const char* SLOT = "fib_hal_kord_leaf_create_modify";

/// How a road ended.
struct ending {
  u32 rc = 0;
  bool walk = false;
  bool quiet = false;  ///< The failure is not to be logged.
};

constexpr ending with_walk(u32 rc = 0) { return {.rc = rc, .walk = true}; }

// ---- Routes

/// A route whose result cannot be built is left as it was. One that is not installed yet claims
/// nothing and waits for its next update, unless the port of its next hop has yet to arrive. An
/// installed one says why it could not follow: a walk is repeated before the LDI that moved lets go
/// of the block that the route still points at.
ending after_failed_build(const hal_leaf& leaf, const route_build& route, u32 rc) {
  const pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (rc == ENOENT && route.result.leaf_flag.fast_switch) {
    TRACE_ERROR("fastswitch noent ifh2portinfo", ctx);
    return {EAGAIN};
  }
  TRACE_ERROR("fib_hal_kord_get_leaf_result failed, leaf_ctx", ctx, rc);
  return {is_installed(leaf) ? rc : 0};
}

ending update_ipv4(fib_hal_obj& obj, const hal_leaf& leaf) {
  pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!rsrc_context(FIB_HAL_PROTO_IPV4)) {
    TRACE_ERROR("engine_rsrc_ctx[FIB_HAL_PROTO_IPV4] is NULL! Leaf_ctx ", ctx);
    return {EAGAIN};
  }

  route_build route;
  if (const u32 rc = route.build(obj, leaf, GET_LEAF_UPDATE)) {
    return after_failed_build(leaf, route, rc);
  }
  if (route.key.vrfid_16 == HW_LEAF_NO_TABLE) return {};

  const u32 option = route.channel_info.hw_pgm_option;
  if (option == HW_PGM_NOTHING) {
    TRACE_ERROR("Hardware leaf not programmed.Leaf_ctx - ", ctx);
    return {EINVAL};
  }
  if (option != HW_PGM_ALL_NPS) {
    TRACE_ERROR("Unexpected hardware program option - , leaf_ctx -   ", option, ctx);
    return with_walk(EINVAL);
  }

  const u32 rc = fib_hal_kord_rdt_add_v4_entry(PRM_ALL_NPS, &route.result, ctx, route.key);
  if (exists_is_ok(rc) == 0) return with_walk();
  TRACE_ERROR("fib_hal_kord_rdt_add_v4_entry() failed, leaf_ctx , rc = ", ctx, rc);
  return with_walk(EAGAIN);
}

ending update_ipv6(fib_hal_obj& obj, const hal_leaf& leaf) {
  pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!rsrc_context(FIB_HAL_PROTO_IPV6)) {
    TRACE_ERROR("engine_rsrc_ctx[FIB_HAL_PROTO_IPV6] is NULL!Leaf_ctx ", ctx);
    return {EAGAIN};
  }
  if (const u32 rc = fib_hal_kord_get_srv6_leaf_stats(&leaf)) {
    TRACE_ERROR("fib_hal_kord_get_srv6_leaf_stats failed", ctx, rc);
    return {rc};
  }

  route_build route;
  if (const u32 rc = route.build(obj, leaf, GET_LEAF_UPDATE)) {
    return after_failed_build(leaf, route, rc);
  }
  const u32 option = route.channel_info.hw_pgm_option;
  if (route.key.vrfid_16 == HW_LEAF_NO_TABLE || option == HW_PGM_NOTHING) return {};
  if (option != HW_PGM_ALL_NPS) {
    TRACE_ERROR("Unexpected hardware program option - , leaf_ctx - ", option, ctx);
    return with_walk(EINVAL);
  }

  const u32 rc = fib_hal_kord_rdt_add_v6_entry(PRM_ALL_NPS, &route.result, ctx, route.key);
  if (exists_is_ok(rc) != 0) {
    TRACE_ERROR("fib_hal_kord_rdt_add_v6_entry() failed, leaf_ctx , rc = ", ctx, rc);
    return with_walk(EAGAIN);
  }
  const u32 local_sid_action = rc == EEXIST ? FIB_HAL_ACTION_MODIFY : FIB_HAL_ACTION_CREATE;
  return with_walk(update_local_sid(leaf, route.result, local_sid_action));
}

ending update_link_local(fib_hal_obj& obj, const hal_leaf& leaf) {
  if (!link_local_ready(leaf, SLOT)) return {.rc = EAGAIN, .quiet = true};
  const dbg_context self = about(leaf, SLOT);

  route_build route;
  if (const u32 rc = route.build(obj, leaf, GET_LEAF_UPDATE)) {
    DBG_PREFIX(dbg_evt_events, self, leaf.key,
               "fib_hal_kord_get_leaf_result() failed, rc = %d (%s)", rc, cerr_strerror(rc));
    return {rc};
  }
  const u32 option = route.channel_info.hw_pgm_option;
  if (option == HW_PGM_NOTHING) {
    DBG_PREFIX(dbg_evt_events, self, leaf.key, "Hardware leaf not programmed");
    return {};
  }
  if (option != HW_PGM_ALL_NPS) {
    DBG_PREFIX(dbg_evt_errors, self, leaf.key, "Unexpected hardware program option %d", option);
    return {EINVAL};
  }

  const u32 rc =
      fib_hal_kord_add_v6_ll_entry(PRM_ALL_NPS, &route.result, leaf.base.eng_pd_ctx, route.key);
  if (exists_is_ok(rc) == 0) return with_walk();
  DBG_PREFIX(dbg_evt_errors, self, leaf.key, "fib_hal_kord_add_v6_ll_entry() failed, rc = %d (%s)",
             rc, cerr_strerror(rc));
  return {EAGAIN};
}

// ---- Labels

relaxed<u32> label_pgm_fail_count;

/// The HAL repeats an update that answered EAGAIN, and these repeats must not flood the trace.
bool is_worth_logging(u32 rc) {
  constexpr u32 ALWAYS_LOGGED = 32;
  constexpr u32 THEN_ONE_IN = 128;
  if (rc != EAGAIN) return true;

  const u32 count = label_pgm_fail_count.ref().fetch_add(1, std::memory_order_relaxed);
  if (count < ALWAYS_LOGGED || count % THEN_ONE_IN == 0) return true;
  TRACE_SITE(gate);
  return trace_gate_open(trace_site_, 0);
}

ending label_failure(const hal_leaf& leaf, const char* trace_label, u32 rc) {
  if (!is_worth_logging(rc)) return {.rc = rc, .quiet = true};
  TRACE_ERROR(trace_label, leaf.base.eng_pd_ctx, rc, leaf.sub_type, leaf.mpls.label, leaf.mpls.eos);
  return {rc};
}

ending install_label(fib_hal_obj& obj, hal_leaf& leaf) {
  label_build label;
  pwhe_tcam_addrs pwhe_tcam{};
  if (const u32 rc = label.build(obj.databuf, leaf, &pwhe_tcam)) {
    return label_failure(leaf, "fib_hal_kord_get_mpls_leaf_result() failed ", rc);
  }

  const hash_snapshot before(leaf.mpls.label);
  if (merges_eos()) {
    u32 other_eos_valid = 0;
    u32 program = 1;
    const u32 rc = fib_hal_kord_label_leaf_eos_merge(label.images, &leaf, label.pgm_np_all, 0,
                                                     &other_eos_valid, &program);
    if (rc) return label_failure(leaf, "Get other eos leaf result failed - ", rc);
    if (!program) return {};
  }

  const u32 rc = leaf.pwhe
                     ? fib_hal_engine_pwhe_dummy_leaf(label.images, &leaf, label.pgm_np_all, &obj)
                     : fib_hal_kord_pgm_v4_label_leaf(label.images, &leaf, label.pgm_np_all,
                                                      label.lsp_stats, &pwhe_tcam);
  if (rc == 0) return {};

  // The label's other leaf would go on writing a half that no installed leaf answers for.
  if (!leaf.base.eng_pd_ctx->flag.hw_pgm_done) before.restore();
  return label_failure(leaf,
                       leaf.pwhe ? "fib_hal_engine_pwhe_dummy_leaf_create failed "
                                 : "fib_hal_kord_pgm_v4_label_leaf() failed ",
                       rc);
}

bool deaggregates(const hal_leaf& leaf) {
  if (leaf.mpls.label == GAL_LABEL && leaf.mpls.eos == 1) return false;
  return leaf.sub_type == FIB_HAL_LEAF_MPLS_DEAG ||
         leaf.base.hal_pd_ctx->pd_sub_type == FIB_HAL_LEAF_PD_SUB_TYPE_DEAG;
}

/// The label is installed by now, so a count that fails does not fail the update.
ending account_for_deag(const hal_leaf& leaf) {
  if (!deaggregates(leaf)) return {.walk = uncount_deag_leaf(leaf) == 0};

  leaf_hal_pd_ctx& hal_ctx = *leaf.base.hal_pd_ctx;
  if (!hal_ctx.is_deag) {
    hal_ctx.is_deag = 1;
    u32 sum = 0;
    u32 changed = 0;
    if (const u32 rc = fib_hal_kord_lsrcnt_inc(leaf.base.upd_thread, &sum, &changed)) {
      TRACE_ERROR("Failed to increment lsr count on leaf create", leaf.base.upd_thread, rc);
    }
  }
  return with_walk();
}

ending update_label(fib_hal_obj& obj, hal_leaf& leaf) {
  if (!rsrc_context(FIB_HAL_PROTO_MPLS)) {
    return label_failure(leaf, "engine_rsrc_ctx[FIB_HAL_PROTO_MPLS] is NULL!Leaf_ctx ", EAGAIN);
  }
  if (!leaf.base.eng_pd_ctx || !leaf.base.hal_pd_ctx) return {EINVAL};

  const ending installed = install_label(obj, leaf);
  return installed.rc ? installed : account_for_deag(leaf);
}

// ---- The slot

ending update(fib_hal_obj& obj, hal_leaf& leaf) {
  switch (leaf.sub_type) {
    case FIB_HAL_LEAF_IPV4:
      return update_ipv4(obj, leaf);
    case FIB_HAL_LEAF_IPV6:
      return update_ipv6(obj, leaf);
    case FIB_HAL_LEAF_IPV6_LL:
      return update_link_local(obj, leaf);
    default:
      return takes_label_road(leaf.sub_type) ? update_label(obj, leaf) : with_walk();
  }
}

void trace_failure(const hal_leaf& leaf, u32 rc, bool is_mpls_leaf_create) {
  const leaf_hal_pd_ctx* hal_ctx = leaf.base.hal_pd_ctx;
  const u32 pd_sub_type = hal_ctx ? hal_ctx->pd_sub_type : TRACE_ABSENT;
  const u32 is_deag = hal_ctx ? hal_ctx->is_deag : TRACE_ABSENT;
  TRACE_ERROR("error: Exit fib_hal_kord_leaf_create_modify:", rc, leaf.sub_type, leaf.mpls.label,
              leaf.mpls.eos, pd_sub_type, is_deag, is_mpls_leaf_create, leaf.base.upd_thread);
}

}  // namespace

u32 fib_hal_kord_leaf_create_modify(u32 /*type*/, fib_hal_obj* obj) {
  auto* leaf = self_buffer<hal_leaf>(*obj);
  if (!leaf) {
    TRACE_ERROR("hal_leaf is NULL");
    return EINVAL;
  }
  const bool is_mpls_leaf_create = takes_label_road(leaf->sub_type) && !is_installed(*leaf);

  const ending end = update(*obj, *leaf);

  // Where recursive paths point at the leaf itself, they follow its change without a walk.
  if (end.walk && !np_specific.pholdr_leaf_mode) {
    request_walk(*obj, LEAF_DEPENDANTS_WALK);
  }
  if (end.rc && !end.quiet) trace_failure(*leaf, end.rc, is_mpls_leaf_create);
  return end.rc;
}
