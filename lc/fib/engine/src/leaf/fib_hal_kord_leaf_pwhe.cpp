// The dummy leaf of a PW-HE label: an `ip_leaf` entry that no key leads to, written in place of a
// label entry. Only NPs whose recursive paths point at leaves have a use for it.

#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf_internal.h"

// Adds, updates and deletes the dummy leaf. An add takes its flags from the label image of the
// first running NP and its index and size from the light-weight LDI, and it reaches the table only
// in `pholdr_leaf_mode`. Two fields of the leaf's context carry the state from call to call:
// `rdt_hw_idx` is the reserved index, with 0 for none, and `hw_pgm_done` says that the entry was
// written. The delete reads both to decide what there is to undo.
TRACE_FILE(leaf);

using namespace leaves;

namespace {

// Whatever the lower call returned, the callers see EINVAL; the original code is only in the
// trace.
u32 thread_handle(const fib_hal_obj& obj, u64& prm) {
  const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm);
  if (rc == 0) return 0;
  TRACE_ERROR("fib_hal_engine_get_prm_handle Failed", rc);
  return EINVAL;
}

u32 build_dummy_leaf(const mpls_leaf_hw& label, const lwldi_pd_ctx& ldi, hw_leaf_result& result) {
  result.leaf_flag.fwd = 1;
  result.leaf_flag.single_rldi_path = label.leaf_flag.single_rldi_path;
  result.num_entry = ldi.nbuckets;
  result.ecmp_table_base = ecmp_table_bases().nr_ldi;

  // Non-recursive is tested first, so ENOTSUP is returned only for a label that is recursive and
  // nothing else. With neither flag the LDI index stays 0.
  if (label.leaf_flag.non_recursive) {
    result.ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index = ldi.ldi_tbl_idx;
  } else if (label.leaf_flag.recursive) {
    TRACE_ERROR(" No Support for recursive pwhe yet");
    return ENOTSUP;
  }
  return 0;
}

u32 reserve_dummy_leaf(u64 prm, u32& dummy_Leaf_idx) {
  const reservation outcome = reserve_block(prm, ip_leaf_table);
  u32 rc = outcome.status();
  if (rc == 0) {
    // After a failed unlock the index is kept too, for the next attempt or for the delete.
    dummy_Leaf_idx = outcome.reply.base_lptr;
    rc = outcome.unlock_rc;
  }
  // Zero cannot be accepted as an index because the context uses it to mean that none is reserved.
  if (rc == 0 && dummy_Leaf_idx == 0) {
    TRACE_ERROR("index reserved by PRM is invalid");
    rc = EINVAL;
  }

  TRACE_EVENT("reserve dummy leaf idx", rc, outcome.reply.num_request, dummy_Leaf_idx);
  if (rc) TRACE_ERROR("fib_hal_engine_reserve_hw_ldi_entries Failed", rc);
  return rc;
}

u32 write_dummy_leaf(u64 prm, pd_leaf_ctx& ctx, const hw_leaf_result& result) {
  const bool is_new = !ctx.flag.hw_pgm_done;
  // A retry uses the index an earlier attempt left. If 40 was reserved and the write then failed,
  // the next call finds 40 and goes straight to the write.
  if (is_new && ctx.rdt_hw_idx == 0) {
    if (const u32 rc = reserve_dummy_leaf(prm, ctx.rdt_hw_idx)) return rc;
  }

  const u32 dummy_Leaf_idx = ctx.rdt_hw_idx;
  // An entry that is already there counts as success, so an add can be repeated.
  const u32 rc =
      exists_is_ok(write_entry(prm, ip_leaf_table, add_or_mod(is_new), dummy_Leaf_idx, result));
  if (rc == 0) {
    // Set only after a successful write. From then on the call modifies the entry instead of
    // adding it.
    ctx.flag.hw_pgm_done = 1;
  } else {
    TRACE_ERROR("Dummy leaf add or mod failed", rc, dummy_Leaf_idx);
  }
  TRACE_EVENT("pwhe dummy leaf pgm_hw done", rc, dummy_Leaf_idx);
  if (rc) TRACE_ERROR("Dummy pgm hw failed", rc);
  return rc;
}

u32 program_dummy_leaf(const mpls_leaf_hw* org_mpls_leaf_hw, const hal_leaf* leaf, fib_hal_obj& obj,
                       hw_leaf_result& result) {
  const hal_lwldi* lwldi = find_lwldi(fib_hal_kord_leaf_spec.buf_types, obj.databuf);
  if (!lwldi) return EINVAL;
  const lwldi_pd_ctx* ldi = engine_context(lwldi);
  if (!ldi) {
    TRACE_ERROR("LWLDI pd ctx NULL");
    return EINVAL;
  }
  pd_leaf_ctx* ctx = engine_context(leaf);
  if (!org_mpls_leaf_hw || !ctx) {
    TRACE_ERROR("Invalid argument org_mpls_leaf_hw , hal_leaf ", org_mpls_leaf_hw, leaf);
    TRACE_ERROR("(hal_leaf->base).eng_pd_ctx is NULL");
    return EINVAL;
  }

  const running_nps nps;
  // Without a running NP there is no label image to read, and `front()` below would have no
  // element to return.
  if (nps.empty()) return EAGAIN;
  u64 prm = 0;
  if (const u32 rc = thread_handle(obj, prm)) return rc;

  // The result is built even when it will not be written, so a recursive label is refused in both
  // modes.
  if (const u32 rc = build_dummy_leaf(org_mpls_leaf_hw[nps.front()], *ldi, result)) return rc;
  return np_specific.pholdr_leaf_mode ? write_dummy_leaf(prm, *ctx, result) : 0;
}

// The context is const here: its index and flag still stand after the delete, and the caller
// traces the index.
u32 remove_dummy_leaf(const fib_hal_obj& obj, const pd_leaf_ctx& ctx) {
  u64 prm = 0;
  if (const u32 rc = thread_handle(obj, prm)) return rc;
  if (!ctx.flag.hw_pgm_done && ctx.rdt_hw_idx == 0) {
    TRACE_ERROR("pwhe dummy leaf entry delete recvd on non-existent entry", ctx.flag.hw_pgm_done,
                ctx.rdt_hw_idx);
    return EINVAL;
  }

  // An index without an entry is what a failed add left.
  const u32 rc =
      ctx.flag.hw_pgm_done
          ? fib_hal_kord_buddy_del_release(prm, PRM_ALL_NPS, KORD_BUDDY_IP_LEAF, &ctx.rdt_hw_idx, 1)
          : release_ip_leaf(prm, ctx.rdt_hw_idx);
  if (rc) TRACE_ERROR(" pwhe dummy leaf delete fail", rc, ctx.rdt_hw_idx);
  return rc;
}

}  // namespace

// The result starts zeroed, so fields the builder does not set go to the hardware as 0.
// `pgm_np_all` is only traced.
u32 fib_hal_engine_pwhe_dummy_leaf(mpls_leaf_hw* org_mpls_leaf_hw, hal_leaf* leaf, u32 pgm_np_all,
                                   fib_hal_obj* obj) {
  hw_leaf_result result{};
  const u32 rc = program_dummy_leaf(org_mpls_leaf_hw, leaf, *obj, result);
  TRACE_EVENT("fib_hal_engine_pwhe_dummy_leaf: exit", pgm_np_all, result.num_entry, rc);
  return rc;
}

u32 fib_hal_engine_pwhe_dummy_leaf_delete(u32 type, pd_leaf_ctx* ctx, fib_hal_obj* obj) {
  if (!ctx) return EINVAL;
  const u32 rc = remove_dummy_leaf(*obj, *ctx);
  TRACE_EVENT("pwhe dummy leaf delete done", rc, type, ctx->rdt_hw_idx);
  return rc;
}
