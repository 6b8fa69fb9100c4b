// Special next hops: traffic that is dropped or punted rather than sent to a neighbour. Each
// protocol has one pair of adjacencies for each special type, written on first use and kept for the
// life of the shared memory.

#include <optional>

#include "fib_hal_kord_nhinfo_internal.h"
#include "plat_interface.h"

// A create goes through set_up to program_pair, which writes the tx and rx entries of a special
// type if spl_adj has no index for them, and take_adjacencies then copies the recorded indices
// into the next hop's own context. Next hops of the same protocol and type therefore share one
// pair. A glean next hop writes no pair: it takes the punt pair as recorded and adds the uidb of
// its interface. On a management interface the default drop replaces whatever type was asked for.
TRACE_FILE(nhinfo);

using namespace nexthop;

namespace {

struct special_images {
  hw_rx_adj rx;
  hw_tx_adj tx;
};

/// None for the types that have no adjacencies of their own.
std::optional<special_images> build_special(u32 spl_type) {
  // Both images start from zeros, and each type sets the matching bit on the rx and tx side, so
  // that the two directions agree.
  special_images images{.rx = {.special = {}}, .tx = {.special = {}}};
  hw_rx_adj_flags& rx = images.rx.special.rx_adj_flag;
  hw_tx_adj_flags& tx = images.tx.special.adj_flag;
  switch (spl_type) {
    case FIB_HAL_NH_SPL_DROP:
    case FIB_HAL_NH_SPL_DEFAULT_DROP:
    case FIB_HAL_NH_SPL_ALT_DROP:
      rx.rx_drop = tx.tx_drop = 1;
      return images;
    case FIB_HAL_NH_SPL_NULL:
      rx.rx_null = tx.tx_null = 1;
      return images;
    case FIB_HAL_NH_SPL_PUNT:
    case FIB_HAL_NH_SPL_ALT_PUNT:
    case FIB_HAL_NH_SPL_ENCAP_PUNT:
      rx.rx_punt = tx.tx_punt = 1;
      // The encapsulating punt differs from the other punts in this one bit, and only on the tx
      // side.
      tx.ip_encap = spl_type == FIB_HAL_NH_SPL_ENCAP_PUNT;
      return images;
    default:
      // Glean and unprogrammed next hops do not get this far from set_up, which deals with them
      // first.
      return std::nullopt;
  }
}

/// An index that the caller brought stays the caller's when the image is what was wrong.
bool gives_index_back(u32 add_rc, bool just_reserved) {
  // A freshly reserved index is given back after any failure. One that the caller brought is kept
  // after PRM_INVALID_DATA and given back after other errors.
  return just_reserved || add_rc != PRM_INVALID_DATA;
}

u32 add_rx(u64 prm, const hw_rx_adj& image, u32& index, bool just_reserved) {
  const u32 rc = write_entry(prm, rx_adj_table, prm_op::add, index, image);
  if (rc == 0) return 0;

  TRACE_ERROR("pgm rx special adj add error", rc, index);
  if (rc == PRM_INVALID_DATA) TRACE_ERROR("pgm rx special adj adj add invalid", rc, index);
  if (gives_index_back(rc, just_reserved)) {
    if (const u32 del_rc = delete_block(prm, rx_adj_table, index)) {
      TRACE_ERROR("pgm rx special adj adj del fail", del_rc, index);
    }
    // Zeroed even if the delete failed, so the caller cannot go on using an index that has been
    // given up.
    index = 0;
  }
  return invalid_or_retry(rc);
}

// The tx counterpart of add_rx: the index goes back through release_tx_adj instead of
// delete_block.
u32 add_tx(u64 prm, const hw_tx_adj& image, u32& index, bool just_reserved) {
  const u32 rc = write_entry(prm, tx_adj_table, prm_op::add, index, image);
  if (rc == 0) return 0;

  TRACE_ERROR("pgm tx spcl add fail", rc, index);
  if (rc == PRM_INVALID_DATA) TRACE_ERROR("pgm tx spcl add invalid", rc, index);
  if (gives_index_back(rc, just_reserved)) {
    if (const u32 release_rc = release_tx_adj(prm, index)) {
      TRACE_ERROR("pgm tx spcl buddy release fail", release_rc, index);
    }
    index = 0;
  }
  return invalid_or_retry(rc);
}

u32 program_pair(u32 proto, u32 spl_type, const fib_hal_obj& obj) {
  const auto images = build_special(spl_type);
  if (!images) {
    TRACE_ERROR("pgm special adj invalid nhtype", spl_type);
    return KORD_ERR_OBJECT_TYPE;
  }
  // The type can index the record below because build_special has already refused the unknown
  // ones. The protocol has had no such test yet, and its table may be null.
  if (proto >= FIB_HAL_PROTO_MAX || !spl_adj[proto]) return EINVAL;
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm)) {
    TRACE_ERROR("pgm spc adj prm hdl get fail", rc);
    return rc;
  }

  // Other objects read the record, so an index goes in only once its entry is written.
  spl_adj_rec& record = spl_adj[proto][spl_type];
  // An index that is already recorded is taken as written and skipped. If tx succeeds and rx then
  // fails, the tx index stays in the record, and the next attempt has only the rx side to do.
  if (u32 tx = record.tx_adj; tx == 0) {
    if (const u32 rc = vyn_fib_pgm_tx_special_adj(proto, spl_type, prm, &images->tx, &tx)) {
      TRACE_ERROR("pgm spcl adj tx pgm fail", rc, proto, spl_type);
      return rc;
    }
    record.tx_adj = tx;
  }
  if (u32 rx = record.rx_adj; rx == 0) {
    if (const u32 rc = vyn_fib_pgm_rx_special_adj(proto, spl_type, prm, &images->rx, &rx)) {
      TRACE_ERROR("pgm spcl adj pgm rx fail", rc, proto, spl_type);
      return rc;
    }
    record.rx_adj = rx;
  }
  return 0;
}

/// Answers whether the update is one that gives the next hop its indices.
bool take_adjacencies(nh_pd_ctx& ctx, const spl_adj_rec& record, u32 action) {
  // The flag and the cleared link apply to every action, the indices only to a create or a modify.
  ctx.flags |= NH_FLAG_IN_HW;
  ctx.linked_ctx = nullptr;
  if (action != FIB_HAL_ACTION_CREATE && action != FIB_HAL_ACTION_MODIFY) return false;
  ctx.tx_adj = record.tx_adj;
  ctx.rx_adj = record.rx_adj;
  return true;
}

u32 find_glean_uidb(const nh_sp& sp, nh_pd_ctx& ctx, bool& bundle) {
  const hal_rx& rx = sp.sp_rx;
  const u32 rc = vyn_ifh_2_egress_uidb_index(rx.ifh, &ctx.uidb, 0);
  // Set before the status is looked at, so the caller's trace tells of a bundle even when the
  // lookup failed.
  bundle = is_rx_bundle(rx);
  if (rc == ENOENT) {
    // A missing uidb is accepted for a bundle that is not local and for a pseudowire other than a
    // BVI. A BVI or VLAN gets EAGAIN, since its uidb may still come. Other interfaces return
    // ENOENT.
    if (bundle && !sp.bundle_is_local) {
      TRACE_EVENT("Bundle & nonBlc ENOENT, continuing.", rx.ifh);
      return 0;
    }
    if (rx.is_pwhe && rx.iftype != FIB_HAL_IFTYPE_BVI) return 0;
    if (rx.iftype == FIB_HAL_IFTYPE_BVI || rx.iftype == FIB_HAL_IFTYPE_VLAN) {
      TRACE_ERROR("BVI or VLAN uidb idx fail, retry ", rc, rx.ifh);
      return EAGAIN;
    }
  }
  if (rc) TRACE_ERROR("get uidb index fail", rc, rx.ifh);
  return rc;
}

u32 set_up_glean(const nh_sp& sp, u32 proto, u32 action, bool& bundle) {
  nh_pd_ctx* ctx = engine_context(&sp);
  if (!ctx) {
    TRACE_ERROR("sp nhinfo create pd ctx null");
    return KORD_ERR_NO_ENGINE_CTX;
  }
  if (!take_adjacencies(*ctx, spl_adj[proto][FIB_HAL_NH_SPL_PUNT], action)) return 0;
  // The glean next hop uses the shared punt entries, so its context names all NPs rather than one.
  ctx->egress_np = PRM_ALL_NPS;
  // An ifh of 0 means that there is no interface, and so no uidb to look up.
  return sp.sp_rx.ifh ? find_glean_uidb(sp, *ctx, bundle) : 0;
}

u32 set_up(const nh_sp& sp, u32 proto, u32 spl_type, fib_hal_obj& obj, bool& bundle) {
  if (spl_type >= FIB_HAL_NH_SPL_MAX) {
    TRACE_ERROR("invalid sp nhtype", spl_type);
    return KORD_ERR_OBJECT_TYPE;
  }
  // Succeeds without touching the context or the tables.
  if (spl_type == FIB_HAL_NH_SPL_UNPROGRAMMED) return 0;
  if (spl_type == FIB_HAL_NH_SPL_GLEAN) return set_up_glean(sp, proto, obj.action, bundle);

  // Ahead of the shared entries, so that a next hop without its context changes nothing.
  nh_pd_ctx* ctx = engine_context(&sp);
  if (!ctx) {
    TRACE_ERROR("nh pd ctx null");
    return KORD_ERR_NO_ENGINE_CTX;
  }
  if (const u32 rc = vyn_fib_pgm_special_adj(proto, spl_type, &obj)) {
    TRACE_ERROR("special nhinfo prm pgm fail", rc, proto, spl_type);
    return rc;
  }
  // Has to follow the programming, which is what fills the record on first use. Copied earlier,
  // the indices could still be 0.
  take_adjacencies(*ctx, spl_adj[proto][spl_type], obj.action);
  return 0;
}

u32 check_contexts(const nh_sp* sp) {
  if (!sp) {
    TRACE_ERROR("sp nhinfo create");
    return KORD_ERR_NO_SELF_BUF;
  }
  if (!rsrc_context_of(sp->base.proto)) {
    TRACE_ERROR("sp nhinfo create engine ctx null", sp->base.proto);
    return KORD_ERR_NO_RSRC_CTX;
  }
  return 0;
}

}  // namespace

// The index works both ways: 0 asks for a reservation and returns the new index, any other value
// is written in place. On a failure the index may come back as 0.
u32 vyn_fib_pgm_rx_special_adj(u32 /*proto*/, u32 /*spl_type*/, u64 prm, const hw_rx_adj* image,
                               u32* index) {
  const bool reserves = *index == 0;
  const reservation outcome = reserves ? reserve_adjacency(prm, rx_adj_table) : reservation{};
  // Running out of resources returns here, ahead of the closing trace.
  if (const u32 oor_rc = oor_status(outcome)) return oor_rc;

  u32 rc = outcome.reserve_rc;
  if (rc) {
    TRACE_ERROR("pgm rx special adj reserve fail", rc);
    rc = invalid_or_retry(rc);
  } else {
    if (reserves) *index = outcome.reply.base_lptr;
    rc = add_rx(prm, *image, *index, reserves);
  }
  TRACE_RESULT("pgm rx special adj rc 0x%x\n", rc);
  return rc;
}

// Follows the rx version, except that a failed reservation is sorted here: PRM_INVALID_DATA is
// returned as it is, and anything else becomes EAGAIN.
u32 vyn_fib_pgm_tx_special_adj(u32 /*proto*/, u32 /*spl_type*/, u64 prm, const hw_tx_adj* image,
                               u32* index) {
  const bool reserves = *index == 0;
  const reservation outcome = reserves ? reserve_adjacency(prm, tx_adj_table) : reservation{};
  if (const u32 oor_rc = oor_status(outcome)) return oor_rc;

  u32 rc = outcome.reserve_rc;
  if (rc == PRM_INVALID_DATA) {
    TRACE_ERROR("pgm tx spcl reserve invalid", rc);
  } else if (rc) {
    TRACE_ERROR("pgm tx spcl reserve again", rc);
    rc = EAGAIN;
  } else {
    if (reserves) *index = outcome.reply.base_lptr;
    rc = add_tx(prm, *image, *index, reserves);
  }
  TRACE_RESULT("pgm tx spcl adj rc 0x%x\n", rc);
  return rc;
}

u32 vyn_fib_pgm_special_adj(u32 proto, u32 spl_type, fib_hal_obj* obj) {
  const u32 rc = program_pair(proto, spl_type, *obj);
  TRACE_RESULT("pgm spcl adj rc 0x%x\n", rc);
  return rc;
}

u32 fib_hal_kord_sp_nhinfo_create(u32 /*type*/, fib_hal_obj* obj) {
  const auto* sp = self_buffer<nh_sp>(*obj);
  bool bundle = false;
  // A null next hop is caught here, and sp is read below only if this returned 0.
  u32 rc = check_contexts(sp);
  // Only a glean next hop has anything that a later update could change.
  if (rc == 0 &&
      (obj->action == FIB_HAL_ACTION_CREATE || sp->nh_spl_type == FIB_HAL_NH_SPL_GLEAN)) {
    bool is_mgmt = false;
    const u32 ifh = sp->sp_rx.ifh;
    // A next hop without an interface cannot be on a management one, so the query is skipped. If
    // the query fails, nothing has been set up yet.
    if (const u32 mgmt_rc = ifh ? ask_is_management(ifh, is_mgmt) : 0) return mgmt_rc;
    // The management override replaces the type before set_up sees it, so even a glean next hop
    // becomes a default drop there and looks up no uidb.
    rc = set_up(*sp, fib_hal_kord_proto_from_pcode(sp->base.proto),
                is_mgmt ? FIB_HAL_NH_SPL_DEFAULT_DROP : sp->nh_spl_type, *obj, bundle);
  }
  TRACE_RESULT("sp nhinfo create rc 0x%x, bundle %d\n", rc, bundle);
  return rc;
}

// Runs the create again. The action in obj tells the two apart, and for types other than glean the
// create then does nothing.
u32 fib_hal_kord_sp_nhinfo_modify(u32 type, fib_hal_obj* obj) {
  const u32 rc = fib_hal_kord_sp_nhinfo_create(type, obj);
  if (rc) TRACE_ERROR("sp nhinfo create fail", rc);
  return rc;
}
