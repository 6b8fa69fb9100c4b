// The life of a transmit next hop: the create reserves its tx adjacency, the modify decides whether
// the interface is ready for it to be programmed, and the delete also undoes a failed create.

#include <optional>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_nhinfo_internal.h"
#include "fib_hal_kord_urpf.h"
#include "fib_hal_kord_walk.h"
#include "plat_interface.h"
#include "plat_stats.h"

// The create reserves an index in the engine context and runs the same internal modify as a later
// update; if that fails, it calls the internal delete. The modify gathers facts about the
// interface, settles whether a missing uidb matters, and only then writes the adjacency. Context
// and progress mask link the steps: a nonzero tx_adj means that an index is held, and tx_progress
// tells the delete whether entries were written. What the delete could not free keeps its index or
// flag in the context.
TRACE_FILE(nhinfo);

using namespace nexthop;

namespace {

// Without the capability, subscriber next hops are skipped: create and modify return 0 and do
// nothing. The delete does not ask.
bool fib_hal_kord_tx_nhinfo_pgm_allowed(const hal_tx* hal_tx) {
  KORD_ASSERT(hal_tx != 0);
  return engine_cap_info.tx_nhinfo_pgm_always || !hal_tx->is_ip_subscriber;
}

// ---- Modify

/// What a modify finds out about the interface.
struct egress_facts {
  // Held by the caller of modify, so the closing trace can print what was found even when modify
  // ended early.
  bool bundle = false;
  bool iflx = false;
  bool is_mgmt = false;
  u32 mgmt_rc = 0;
  u16 uidb = 0;
};

/// The status with which a modify ends when the interface has no uidb; none if it can do without.
std::optional<u32> end_without_uidb(const hal_tx& tx, const egress_facts& egress, u32 action,
                                    u32 rc) {
  // The order of the tests decides. A BVI is told to retry before the pseudowire and management
  // exceptions can let it through. None means that programming goes on without a uidb.
  TRACE_ERROR("tx nhinfo mod ifh2uidb fail.", rc, tx.ifh);
  const bool may_yet_come = rc == ENOENT || rc == ENODEV;
  if (tx.iftype == FIB_HAL_IFTYPE_BVI && may_yet_come) {
    TRACE_ERROR("BVI get uidb index fail, retry ", rc, tx.ifh);
    return EAGAIN;
  }
  if ((rc == ENOENT && tx.is_pwhe) || egress.is_mgmt) return std::nullopt;
  // For these interfaces the modify ends here as a success, with nothing programmed and the
  // context's uidb unchanged.
  if (is_by_uidb(tx.iftype)) return 0;
  if (egress.bundle || egress.iflx || tx.is_pwhe || tx.is_bm_nh ||
      tx.iftype == FIB_HAL_IFTYPE_PORTLESS) {
    return std::nullopt;
  }
  // For a plain interface whose lookup gives ENOENT, a modify returns EAGAIN. A create returns
  // ENOENT itself, unless the next hop is a subscriber's, which gets EAGAIN as well.
  if (may_yet_come && action == FIB_HAL_ACTION_MODIFY) {
    TRACE_ERROR("uidb error ignored attr", rc, tx.ifh);
    return EAGAIN;
  }
  if (may_yet_come && action == FIB_HAL_ACTION_CREATE && tx.is_ip_subscriber) {
    TRACE_ERROR("uidb error ignored attr for subscriber nhinfo create", rc, tx.ifh);
    return EAGAIN;
  }
  return rc;
}

/// A subscriber's next hop stands in for the interface object: it sets the uidb's features and
/// keeps the strict uRPF list.
u32 program_subscriber(const hal_tx& tx, nh_pd_ctx& ctx, u32 action) {
  const u32 proto = fib_hal_kord_proto_from_pcode(tx.base.proto);
  u16 uidb = 0;
  u8 ucnt = 0;
  // Set before the list exists, because free_urpf_list frees the list only if this flag is there.
  ctx.egress_flags |= NH_EGRESS_STRICT_URPF;

  u32 rc = tx.is_drop ? 0 : fib_hal_kord_ip_program_uidb(proto, tx.ifh, tx.mtu, tx.table_id, 0);
  if (rc) {
    TRACE_ERROR("ip sub tx adj pgm uidb fail", rc, tx.ifh);
    // An update survives a failure to set the uidb's features, while a create fails with it.
    // Either way the uRPF list is left as it was.
    if (action == FIB_HAL_ACTION_MODIFY) rc = 0;
  } else {
    // A drop next hop has had no uidb programmed, so it skips the lookup and its list is kept
    // under uidb 0.
    if (!tx.is_drop) vyn_ifh_2_ingress_uidb_index(tx.ifh, &ucnt, &uidb);
    if (ctx.urpf_ptr == 0) {
      fib_hal_kord_idb_strict_urpf_create(uidb, proto, &ctx.urpf_ptr);
    } else {
      fib_hal_kord_idb_strict_urpf_modify(uidb, proto, &ctx.urpf_ptr);
    }
  }
  TRACE_RESULT("ip sub tx adj rc 0x%x, proto %d, uidb 0x%x, ucnt %d, urpf %d\n", rc, proto, uidb,
               ucnt, ctx.urpf_ptr);
  return rc;
}

// The adjacency comes first, then the subscriber's part, then the walk. NH_FLAG_IN_HW is set last,
// once nothing can fail any more.
u32 program(hal_tx& tx, nh_pd_ctx& ctx, u64 proto_handle, fib_hal_obj& obj, u32* tx_progress) {
  if (const u32 rc = vyn_fib_program_tx_adj(&tx, proto_handle, &obj, tx_progress)) {
    TRACE_ERROR("tx nhinfo mod pgm tx adj fail", rc, tx.ifh);
    return rc;
  }
  if (const u32 rc = tx.is_ip_subscriber ? program_subscriber(tx, ctx, obj.action) : 0) {
    TRACE_ERROR("tx nhinfo mod ip sub from txadj fail", rc, tx.ifh);
    return rc;
  }
  if (is_bundle_vlan(tx.iftype, tx.ifh) && !tx.is_pwhe) {
    TRACE_EVENT("vyn_fib_tx_nhinfo_modify_internal: trigger bwalk to frr nh", tx.ifh);
    request_walk(obj, FRR_WALK);
  }
  ctx.flags |= NH_FLAG_IN_HW;
  return 0;
}

u32 modify(hal_tx* tx, fib_hal_obj& obj, egress_facts& egress, u32* tx_progress) {
  if (!tx) {
    TRACE_ERROR("tx nhinfo mod hal tx null");
    return KORD_ERR_NO_SELF_BUF;
  }
  // Nothing is programmed for these types, and they succeed even without an engine context.
  if (tx->iftype == FIB_HAL_IFTYPE_UNPROGRAMMED_A || tx->iftype == FIB_HAL_IFTYPE_UNPROGRAMMED_B ||
      tx->iftype == FIB_HAL_IFTYPE_BUNDLE_NO_TX) {
    return 0;
  }
  const fib_hal_engine_rsrc* rsrc = rsrc_context_of(tx->base.proto);
  if (!rsrc) {
    TRACE_ERROR("tx nhinfo mod null engine ctx", tx->base.proto);
    return KORD_ERR_NO_RSRC_CTX;
  }
  nh_pd_ctx* ctx = engine_context(tx);
  if (!ctx) {
    TRACE_ERROR("tx nhinfo mod pd space null", tx->ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }

  // The facts must be complete before the uidb lookup, because end_without_uidb decides by them.
  egress.bundle = is_tx_bundle(*tx);
  egress.iflx = is_iflx(tx->iftype);
  egress.mgmt_rc = ask_is_management(tx->ifh, egress.is_mgmt);
  if (egress.mgmt_rc) return egress.mgmt_rc;
  if (const u32 rc = vyn_ifh_2_egress_uidb_index(tx->ifh, &egress.uidb, 0)) {
    if (const auto status = end_without_uidb(*tx, egress, obj.action, rc)) return *status;
  }

  // Stored only when programming may go on. With leave_tx_adj the uidb is still updated, and only
  // the adjacency is left alone.
  ctx->uidb = egress.uidb;
  return tx->leave_tx_adj ? 0 : program(*tx, *ctx, rsrc->proto_hdl, obj, tx_progress);
}

u32 vyn_fib_tx_nhinfo_modify_internal(u32 /*type*/, fib_hal_obj* obj, u32* tx_progress) {
  auto* tx = self_buffer<hal_tx>(*obj);
  egress_facts egress;
  const u32 rc = modify(tx, *obj, egress, tx_progress);
  // A failed management query returns without the closing trace.
  if (egress.mgmt_rc) return rc;

  const nh_pd_ctx* ctx = engine_context(tx);
  const bool is_bm_nh = tx && tx->is_bm_nh;
  const bool pwhe = tx && tx->is_pwhe;
  const u32 sfp = ctx ? ctx->sfp : TRACE_ABSENT;
  const u32 ifh = tx ? tx->ifh : TRACE_ABSENT;
  TRACE_RESULT(
      "tx nhinfo mod rc 0x%x, uidx 0x%x, bndl %d, is_bm_nh %d, iflx %d, pwhe %d, sfp 0x%x, ifh "
      "0x%x\n",
      rc, egress.uidb, egress.bundle, is_bm_nh, egress.iflx, pwhe, sfp, ifh);
  return rc;
}

// ---- Delete. What a step fails to free stays in the context, for the HAL's next attempt.

u32 find_delete_handle(const fib_hal_obj& obj, u64& prm) {
  const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm);
  if (rc) TRACE_ERROR("nhinfo del get prm hdl fail", rc);
  return rc;
}

u32 free_adjacency(nh_pd_ctx& ctx, u64 prm, u32 mode) {
  // The mode is a mask. If entries may be on the NPs, they are deleted and the index released in
  // one call. If a failed create had written none, only the index has to go back.
  if (mode & (FULL_DELETE | ENTRY_ADDED)) {
    if (const u32 rc =
            fib_hal_kord_buddy_del_release(prm, PRM_ALL_NPS, KORD_BUDDY_TX_ADJ, &ctx.tx_adj, 1)) {
      TRACE_ERROR("nhinfo del release fail", rc, ctx.tx_adj);
      return rc;
    }
  } else if (const u32 rc = release_tx_adj(prm, ctx.tx_adj)) {
    TRACE_ERROR("nhinf del buddy release fail", rc, ctx.tx_adj);
    // A failed release counts as success here, but tx_adj keeps its value, so a later delete tries
    // again.
    return 0;
  }
  ctx.tx_adj = 0;
  ctx.flags &= ~NH_FLAG_TX_ADJ;
  return 0;
}

void free_urpf_list(const hal_tx& tx, nh_pd_ctx& ctx) {
  if (!(ctx.egress_flags & NH_EGRESS_STRICT_URPF) || ctx.urpf_ptr == 0) return;
  fib_hal_kord_idb_strict_urpf_delete(&ctx.urpf_ptr, fib_hal_kord_proto_from_pcode(tx.base.proto));
  ctx.urpf_ptr = 0;
}

u32 free_output_stats(const hal_tx& tx, nh_pd_ctx& ctx, u64 proto_handle) {
  if (!(ctx.egress_flags & NH_EGRESS_OUTPUT_STATS)) return 0;
  if (const u32 rc =
          vyn_fib_free_adj_stats_ptr(proto_handle, tx.ifh, tx.base.proto, &ctx, tx.nh_addr,
                                     tx.nh_addr_len, tx.base.pi_obj_identifier, 0, 0)) {
    TRACE_ERROR("nhinf del stats free fail", rc, tx.ifh);
    return rc;
  }
  // Cleared only after the counters are freed. If that fails, the flag remains and the next delete
  // tries again.
  ctx.egress_flags &= ~NH_EGRESS_OUTPUT_STATS;
  return 0;
}

/// All that a next hop holds besides its adjacency.
u32 free_the_rest(const hal_tx& tx, nh_pd_ctx& ctx, u64 proto_handle, const fib_hal_obj& obj) {
  free_urpf_list(tx, ctx);
  u32 rc = free_output_stats(tx, ctx, proto_handle);
  // Stops ahead of the nhid, so after a statistics failure the nhid and egress_np are still in the
  // context for the next attempt.
  if (rc) return rc;

  if (ctx.nhid_tbl_idx != 0) {
    u64 prm = 0;
    rc = find_delete_handle(obj, prm);
    if (rc == 0) rc = delete_nhid(tx, ctx, prm);
  }
  // The egress NP is forgotten only when no nhid remains, so a failed nhid delete does not lose
  // it.
  if (ctx.nhid_tbl_idx == 0) ctx.egress_np = NO_EGRESS_NP;
  return rc;
}

u32 take_down(const hal_tx* tx, const fib_hal_obj& obj, u32 mode) {
  if (!tx) {
    TRACE_ERROR("nhinfo del self buf fail");
    return KORD_ERR_NO_SELF_BUF;
  }
  // The modify wrote no adjacency for such a next hop, so nothing is taken down.
  if (tx->leave_tx_adj) return 0;
  const fib_hal_engine_rsrc* rsrc = rsrc_context_of(tx->base.proto);
  if (!rsrc) {
    TRACE_ERROR("nhinfo del engine ctx null", tx->base.proto);
    return KORD_ERR_NO_RSRC_CTX;
  }
  nh_pd_ctx* ctx = engine_context(tx);
  if (!ctx) {
    TRACE_ERROR("nhinfo del pd space null", tx->ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }
  // The create returns for this type before it reserves anything.
  if (tx->iftype == FIB_HAL_IFTYPE_BUNDLE_NO_TX) return 0;

  ctx->flags &= ~NH_FLAG_IN_HW;
  u32 status = 0;
  if (ctx->tx_adj != 0) {
    u64 prm = 0;
    if (const u32 rc = find_delete_handle(obj, prm)) return rc;
    status = free_adjacency(*ctx, prm, mode);
    // PRM_INVALID_DATA ends the delete at once. After other failures the rest is still freed, and
    // the first failure is the one reported.
    if (status == PRM_INVALID_DATA) return status;
  }
  keep_first_failure(status, free_the_rest(*tx, *ctx, rsrc->proto_hdl, obj));
  return status;
}

u32 vyn_fib_tx_nhinfo_delete_internal(u32 /*type*/, fib_hal_obj* obj, u32 mode) {
  const auto* tx = self_buffer<hal_tx>(*obj);
  const u32 rc = take_down(tx, *obj, mode);

  // Read after the take-down, so the trace shows what is still held: an adj other than 0 means
  // that the index was not freed.
  const nh_pd_ctx* ctx = engine_context(tx);
  const bool sub = tx && tx->is_ip_subscriber;
  const u32 flags = ctx ? ctx->flags : TRACE_ABSENT;
  const u32 adj = ctx ? ctx->tx_adj : TRACE_ABSENT;
  TRACE_RESULT("nhinfo del rc 0x%x, sub %d, flags 0x%x, adj 0x%x\n", rc, sub, flags, adj);
  return rc;
}

// ---- Create

u32 reserve_tx_adj(nh_pd_ctx& ctx, const fib_hal_obj& obj, u32& oor_rc) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm)) {
    TRACE_ERROR("nhinfo create prm hdl get fail", rc);
    return rc;
  }

  // Wipes the whole context, flags included, so nothing of an earlier use survives. It comes after
  // the handle is found, so a failure there leaves the context alone, and it must precede the
  // reservation, whose index it would otherwise erase.
  ctx = {};
  const reservation outcome = reserve_adjacency(prm, tx_adj_table);
  // Passed out separately from the return value, so the public create can leave out its trace when
  // resources ran out.
  oor_rc = oor_status(outcome);
  if (oor_rc) return oor_rc;
  if (outcome.reserve_rc) {
    TRACE_ERROR("nhinfo create prm reserv fail", outcome.reserve_rc);
    return invalid_or_retry(outcome.reserve_rc);
  }
  ctx.tx_adj = outcome.reply.base_lptr;
  return 0;
}

u32 create(const hal_tx* tx, fib_hal_obj& obj, u32& oor_rc) {
  if (!tx) {
    TRACE_ERROR("nhinfo create self buf fail");
    return KORD_ERR_NO_SELF_BUF;
  }
  if (!rsrc_context_of(tx->base.proto)) {
    TRACE_ERROR("nhinfo create engine ctx fail", tx->base.proto);
    return KORD_ERR_NO_RSRC_CTX;
  }
  nh_pd_ctx* ctx = engine_context(tx);
  if (!ctx) {
    TRACE_ERROR("nhinfo create pd space fail", tx->ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }
  if (tx->iftype == FIB_HAL_IFTYPE_BUNDLE_NO_TX) return 0;

  ctx->flags |= NH_FLAG_IN_HW;
  // A create for a next hop that already holds an index keeps it, and the rest of its context, and
  // only programs again.
  const bool is_repeated = ctx->tx_adj != 0;
  if (const u32 rc = is_repeated ? 0 : reserve_tx_adj(*ctx, obj, oor_rc)) return rc;

  u32 tx_progress = NOTHING_DONE;
  const u32 rc = vyn_fib_tx_nhinfo_modify_internal(FIB_HAL_OBJECT_NHINFO_TX, &obj, &tx_progress);
  // The caller gets the status of the modify, not that of the undo. If a new next hop fails before
  // its entry is written, the undo just releases the index; with ENTRY_ADDED in the progress it
  // deletes the entry too.
  if (rc) {
    TRACE_ERROR("nhinfo create modify internal fail", rc, tx_progress);
    // An earlier create may have written entries of which this one's progress knows nothing.
    vyn_fib_tx_nhinfo_delete_internal(FIB_HAL_OBJECT_NHINFO_TX, &obj,
                                      is_repeated ? FULL_DELETE : tx_progress);
  }
  return rc;
}

}  // namespace

u32 fib_hal_kord_tx_nhinfo_create(u32 /*type*/, fib_hal_obj* obj) {
  const auto* tx = self_buffer<hal_tx>(*obj);
  // A null next hop passes this test on purpose and is reported by create.
  if (tx && !fib_hal_kord_tx_nhinfo_pgm_allowed(tx)) return 0;

  u32 oor_rc = 0;
  const u32 rc = create(tx, *obj, oor_rc);
  if (oor_rc == 0) TRACE_RESULT("nhinfo create rc 0x%x\n", rc);
  return rc;
}

u32 fib_hal_kord_tx_nhinfo_modify(u32 type, fib_hal_obj* obj) {
  const auto* tx = self_buffer<hal_tx>(*obj);
  if (!tx) {
    TRACE_ERROR("tx nhinfo mod hal tx null");
    return KORD_ERR_NO_SELF_BUF;
  }
  if (!fib_hal_kord_tx_nhinfo_pgm_allowed(tx)) return 0;

  // The progress is needed for the call but not used afterwards: a failed modify undoes nothing,
  // and the next hop keeps its index.
  u32 tx_progress = NOTHING_DONE;
  return vyn_fib_tx_nhinfo_modify_internal(type, obj, &tx_progress);
}

u32 fib_hal_kord_tx_nhinfo_delete(u32 type, fib_hal_obj* obj) {
  // Nothing tells here which entries were written, so the full mode deletes them as well as the
  // index.
  return vyn_fib_tx_nhinfo_delete_internal(type, obj, FULL_DELETE);
}
