// The life of a receive next hop. All those of one interface share an rx adjacency, counted in a
// node of the shared tree: the first reserves it, each one writes it, and the last frees it.
//
// A context that holds an index is counted in its node, unless `rx_node_removed` says that there is
// no node and the index is the context's alone.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_nhinfo_internal.h"
#include "fib_hal_kord_walk.h"
#include "plat_adjacency.h"
#include "plat_avl.h"

// Runs creates, modifies and deletes of receive next hops around one reference count per
// interface. A create looks up `ifh` in the shared tree under its lock, joins the node or reserves
// an index and inserts one, and then writes the entry through the modify path. A delete gives the
// count back under the same lock and, if it was the last user, frees the adjacency after
// unlocking. A create that fails part way calls the delete with its progress, which tells whether
// to visit the tree. An `rx_adj` of 0 means that the context holds no index.
TRACE_FILE(nhinfo);

using namespace nexthop;

namespace {

/// The progress values that say the next hop is counted in a node.
constexpr u32 COUNTED_IN_TREE = FULL_DELETE | ENTRY_ADDED | RX_NODE_JOINED;

/// One create or delete, with what it saw of the tree for its closing trace point.
struct rx_update {
  // The later fields are initialised from the earlier ones, so their order matters. A null pointer
  // is not handled here: check_create_contexts and take_down turn it into an error.
  fib_hal_obj& obj;
  const hal_rx* const rx = self_buffer<hal_rx>(obj);
  nh_pd_ctx* const ctx = engine_context(rx);
  const fib_hal_engine_rsrc* const rsrc = rx ? rsrc_context_of(rx->base.proto) : nullptr;
  fib_hal_engine_rsrc* const comm = comm_context();
  avl_tree* const tree = comm ? comm->shared_rx_adj_tree : nullptr;

  u32 lookup_key = 0;
  u32 fifh = 0;
  // Stays 0 unless a node was found. leave_node also uses it to decide whether a failed unlock
  // matters.
  u32 cnt = 0;
  bool closes_silently = false;
};

u32 lock_tree(const rx_update& update) {
  const u32 rc = vyn_fib_shared_rx_adj_wrlock(update.comm);
  if (rc) TRACE_ERROR("rx nhinfo avl lock fail", rc);
  return rc;
}

/// Needs the tree's lock, which also guards the protocol's search record.
u32 find_node(rx_update& update, shared_rx_adj_node*& node) {
  update.rsrc->rx_adj_avl_obj->ifh = update.lookup_key = update.rx->ifh;
  void* found = nullptr;
  const u32 rc =
      avl_tree_search(update.tree, AVL_SEARCH_EQUAL, update.rsrc->rx_adj_avl_obj, &found, 0);
  if (rc) return rc;
  node = static_cast<shared_rx_adj_node*>(found);
  // A search that succeeds without yielding a node gets a code of its own, which keeps it apart
  // from AVL_NOT_FOUND: only the latter lets a create add a node.
  if (!node) return KORD_ERR_TREE_NODE;
  update.fifh = node->ifh;
  update.cnt = node->cnt;
  return 0;
}

// ---- Modify

void follow_ipsec(const hal_rx& rx, nh_pd_ctx& ctx, fib_hal_obj& obj) {
  // Goes on if the next hop is IPsec now or was before, so turning it off asks for post-processing
  // just as turning it on does.
  if (!rx.is_ipsec && !(ctx.egress_flags & NH_EGRESS_IPSEC)) return;
  TRACE_EVENT("rx nhinfo  ipsec flag set rc 0x%x\n", 0);
  obj.post_process_req = 1;
  ctx.egress_flags &= ~NH_EGRESS_IPSEC;
  if (rx.is_ipsec) ctx.egress_flags |= NH_EGRESS_IPSEC;
}

void mark_fasttrack(const hal_rx& rx, nh_pd_ctx& ctx) {
  if (ctx.egress_flags & NH_EGRESS_TORP) return;
  if (vyn_nhinfo_supports_fasttrack(rx.iftype, rx.ifh)) ctx.flags |= NH_FLAG_IP_FASTTRACK;
  if (vyn_nhinfo_supports_mpls_fasttrack(&ctx, rx.iftype, rx.ifh)) {
    ctx.flags |= NH_FLAG_MPLS_FASTTRACK;
  }
}

u32 program(hal_rx& rx, nh_pd_ctx& ctx, fib_hal_obj& obj, u32* progress) {
  if (const u32 rc = fib_hal_kord_adj_fill_rx_lagid_or_sfp(&rx)) {
    TRACE_ERROR("rx nhinfo fill sfp fail", rc, rx.ifh);
    return rc;
  }
  if (const u32 rc = vyn_fib_program_rx_adj(&rx, &obj, progress)) {
    TRACE_ERROR("rx nhinfo rx adj fail", rc, rx.ifh);
    return rc;
  }
  follow_ipsec(rx, ctx, obj);
  ctx.flags |= NH_FLAG_IN_HW;
  mark_fasttrack(rx, ctx);
  return 0;
}

u32 vyn_fib_rx_nhinfo_modify_internal(u32 type, fib_hal_obj* obj, u32* progress) {
  auto* rx = self_buffer<hal_rx>(*obj);
  u32 rc = 0;
  if (type != FIB_HAL_OBJECT_NHINFO_RX) {
    TRACE_ERROR("rx nhinfo type invalid", type);
    rc = KORD_ERR_OBJECT_TYPE;
  } else if (!rx) {
    TRACE_ERROR("rx nhinfo mod self fail");
    rc = KORD_ERR_NO_SELF_BUF;
  } else if (rx->incomplete) {
    // The modify that completes the next hop programs it.
  } else if (!engine_context(rx)) {
    TRACE_ERROR("rx nhinfo pd space fail", rx->ifh);
    rc = KORD_ERR_NO_ENGINE_CTX;
  } else if (rx->is_ancestor == 1) {
    // An ancestor is not written here: the walk is requested instead, and the closing trace point
    // is skipped.
    TRACE_EVENT("rx nhinfo  ancestor nh rc 0x%x\n", rc);
    request_walk(*obj, ANCESTOR_WALK);
    return 0;
  } else {
    rc = program(*rx, *engine_context(rx), *obj, progress);
  }
  TRACE_RESULT("rx nhinfo rc 0x%x, action %d, subtype %d\n", rc, obj->action, *progress);
  return rc;
}

// ---- Delete

/// Needs the tree's lock. Only the user that takes the node away keeps the index, to free it.
void give_count_back(rx_update& update, shared_rx_adj_node& node) {
  // With three users, a delete takes the count to 2 and merely clears the context's index. The
  // last user takes it to 0, removes the node and keeps the index for free_adjacency. The test for
  // 0 stops the count from wrapping round on a node that an earlier failed removal left in the
  // tree.
  if (node.cnt != 0) --node.cnt;
  update.cnt = node.cnt;
  if (node.cnt == 0) {
    const u32 rc = avl_tree_delete(update.tree, &node, 0);
    if (rc == 0) {
      update.ctx->rx_node_removed = 1;
      return;
    }
    // The node keeps its entry, for the interface's next user to take over.
    TRACE_ERROR("rx nhinfo avl del fail", rc, update.lookup_key);
  }
  update.ctx->rx_adj = 0;
}

u32 leave_node(rx_update& update) {
  if (!update.rsrc->rx_adj_avl_obj) {
    TRACE_ERROR("rx nhinfo no avl node", update.rx->base.proto);
    return KORD_ERR_NO_SEARCH_RECORD;
  }
  if (const u32 rc = lock_tree(update)) return rc;
  shared_rx_adj_node* node = nullptr;
  u32 rc = find_node(update, node);
  // A process that died between reserving the index and inserting its node left the index
  // counted nowhere, and so the context's alone.
  if (rc == AVL_NOT_FOUND || (rc == 0 && node->rx_adj_idx != update.ctx->rx_adj)) {
    update.ctx->rx_node_removed = 1;
    rc = 0;
  } else if (rc == 0) {
    give_count_back(update, *node);
  }
  const u32 unlock_rc = vyn_fib_shared_rx_adj_unlock(update.comm);

  if (rc) {
    TRACE_ERROR("rx nhinfo del avl search fail", rc, update.lookup_key);
    return rc;
  }
  // While others still use the node, a failed unlock is answered. Once the count is 0 it is passed
  // over, because an error here would stop take_down before it frees the index.
  return update.cnt != 0 ? unlock_rc : 0;
}

u32 free_adjacency(const hal_rx& rx, nh_pd_ctx& ctx, const fib_hal_obj& obj) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm)) {
    TRACE_ERROR("rx nhinfo del prm hdl fail", rc);
    return rc;
  }
  // Up to here a failure leaves `rx_adj` and `rx_node_removed` set, so a repeated delete skips the
  // tree and tries the block again.
  if (const u32 rc = delete_block(prm, rx_adj_table, ctx.rx_adj)) {
    TRACE_ERROR("rx nhinfo del prm del fail", rc, ctx.rx_adj);
    return invalid_or_retry(rc);
  }
  ctx.rx_adj = 0;
  ctx.rx_node_removed = 0;
  ctx.flags &= ~NH_FLAG_RX_ADJ;
  ctx.egress_np = NO_EGRESS_NP;

  // The index is already gone from the context, so a failure of the inline service request is
  // reported but cannot lead to a second free.
  if (!rx.adj_rec || rx.adj_rec->uidb_ref == 0) return 0;
  const u32 rc = vyn_inline_svc_fib_request_del(&rx, rx.iftype, card_type);
  if (rc) TRACE_ERROR("inline_svc_fib_request for DEL failed rc = 0x%x", rc);
  return rc;
}

u32 take_down(rx_update& update, bool do_avl_op) {
  if (!update.rx) {
    TRACE_ERROR("rx nhinfo del self fail");
    return KORD_ERR_NO_SELF_BUF;
  }
  if (!update.rsrc) {
    TRACE_ERROR("rx nhinfo del engine ctx null", update.rx->base.proto);
    return KORD_ERR_NO_RSRC_CTX;
  }
  if (!update.comm) {
    TRACE_ERROR("rx nhinfo del ectx null");
    return KORD_ERR_NO_RSRC_CTX;
  }
  if (!update.ctx) {
    TRACE_ERROR("rx nhinfo del pd spacen null", update.rx->ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }

  nh_pd_ctx& ctx = *update.ctx;
  ctx.flags &= ~NH_FLAG_IN_HW;
  // No index means nothing to give back, which makes a repeated delete succeed.
  if (ctx.rx_adj == 0) return 0;
  // The index was reserved but never counted, so it is treated as the context's own and the tree
  // stays untouched.
  if (!do_avl_op) ctx.rx_node_removed = 1;
  if (const u32 rc = ctx.rx_node_removed ? 0 : leave_node(update)) return rc;
  return ctx.rx_node_removed ? free_adjacency(*update.rx, ctx, update.obj) : 0;
}

u32 vyn_fib_rx_nhinfo_delete_internal(u32 /*type*/, fib_hal_obj* obj, u32 hw_rsc_alloc_state) {
  rx_update update{*obj};
  // The mask is 0x15. The delete slot passes 0x01, which meets it, so the tree is visited;
  // RX_INDEX_RESERVED is 0x02, which does not, so the index is freed directly.
  const u32 do_avl_op = hw_rsc_alloc_state & COUNTED_IN_TREE;
  const u32 rc = take_down(update, do_avl_op != 0);
  TRACE_RESULT("rx nhinfo delete rc 0x%x, state %d, doavl %d, key %d, avl %d, ifh 0x%x, cnt %d\n",
               rc, hw_rsc_alloc_state, do_avl_op, update.lookup_key, update.tree, update.fifh,
               update.cnt);
  return rc;
}

// ---- Create

u32 reserve_rx_adj(rx_update& update) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(update.obj.databuf, &prm)) {
    TRACE_ERROR("rx nhinfo prm hdl get fail", rc);
    return rc;
  }

  *update.ctx = {};
  // The context has just been zeroed, which also drops the NH_FLAG_IN_HW that create set; program
  // sets it again once the entry is written.
  const reservation outcome = reserve_adjacency(prm, rx_adj_table);
  if (const u32 oor_rc = oor_status(outcome)) {
    update.closes_silently = outcome.unlock_rc != 0;
    return oor_rc;
  }
  if (outcome.reserve_rc) {
    TRACE_ERROR("rx nhinfo adj reserve fail", outcome.reserve_rc);
    return invalid_or_retry(outcome.reserve_rc);
  }
  update.ctx->rx_adj = outcome.reply.base_lptr;
  return 0;
}

// The count starts at 1 for the next hop that reserved the index. A node that the tree refuses is
// freed here, but the index is left to the caller.
u32 insert_node(avl_tree* tree, u32 ifh, u32 rx_adj_idx) {
  void* node = nullptr;
  if (const u32 rc = avl_tree_allocate_object(tree, &node, sizeof(shared_rx_adj_node))) {
    TRACE_ERROR("rx nhinfo avl tree fail", rc, ifh);
    return rc;
  }
  *static_cast<shared_rx_adj_node*>(node) = {.ifh = ifh, .rx_adj_idx = rx_adj_idx, .cnt = 1};

  void* inserted = nullptr;
  const u32 rc = avl_tree_insert(tree, node, &inserted);
  if (rc) {
    TRACE_ERROR("rx nhinfo avl tree insert error", rc, ifh);
    vyn_fib_shared_rx_adj_shm_free(node);
  }
  return rc;
}

/// Needs the tree's lock.
u32 join_or_add_node(rx_update& update, u32& progress) {
  shared_rx_adj_node* node = nullptr;
  u32 rc = find_node(update, node);
  if (rc == 0) {
    update.ctx->rx_adj = node->rx_adj_idx;
    update.cnt = ++node->cnt;
  } else if (rc == AVL_NOT_FOUND) {
    if (const u32 reserve_rc = reserve_rx_adj(update)) return reserve_rc;
    // Noted before the insertion, so that if it fails take_shared_index knows of an index that no
    // node counts.
    progress = RX_INDEX_RESERVED;
    rc = insert_node(update.tree, update.rx->ifh, update.ctx->rx_adj);
  } else if (rc == KORD_ERR_TREE_NODE) {
    TRACE_ERROR("rx nhinfo found obj null", update.lookup_key);
  } else {
    TRACE_ERROR("rx nhinfo avl search fail", rc, update.lookup_key);
  }
  if (rc == 0) progress = RX_NODE_JOINED;
  return rc;
}

u32 take_shared_index(rx_update& update, u32 type, u32& progress) {
  if (!update.rsrc->rx_adj_avl_obj) {
    TRACE_ERROR("rx nhinfo no tmp avl node", update.rx->base.proto);
    return KORD_ERR_NO_SEARCH_RECORD;
  }
  if (const u32 rc = lock_tree(update)) return rc;
  const u32 rc = join_or_add_node(update, progress);
  const u32 unlock_rc = vyn_fib_shared_rx_adj_unlock(update.comm);

  // True only if the insertion failed. The undo comes after the unlock and goes past the tree,
  // since no node refers to the index.
  if (progress == RX_INDEX_RESERVED) vyn_fib_rx_nhinfo_delete_internal(type, &update.obj, progress);
  if (rc) return rc;
  // After a failed unlock the context stays counted and create does not undo it; a repeated create
  // finds `rx_adj` set and goes straight on to the write.
  if (unlock_rc) TRACE_ERROR("rx nhinfo avl unlock fail", unlock_rc);
  return unlock_rc;
}

u32 check_create_contexts(const rx_update& update) {
  if (!update.rx) {
    TRACE_ERROR("rx nhinfo create self fail");
    return KORD_ERR_NO_SELF_BUF;
  }
  if (!update.rsrc) {
    TRACE_ERROR("rx nhinfo create engine ctx fail", update.rx->base.proto);
    return KORD_ERR_NO_RSRC_CTX;
  }
  if (!update.comm) {
    TRACE_ERROR("rx nhinfo create ectx null");
    return KORD_ERR_NO_RSRC_CTX;
  }
  if (!update.ctx) {
    TRACE_ERROR("rx nhinfo pd space fail", update.rx->ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }
  return 0;
}

u32 create(rx_update& update, u32 type) {
  if (const u32 rc = check_create_contexts(update)) return rc;
  update.ctx->flags |= NH_FLAG_IN_HW;
  update.ctx->rhb = 0;

  // The HAL repeats creates, as after a restart. The index is then in use, whatever happens here.
  const bool is_repeated = update.ctx->rx_adj != 0;
  u32 progress = NOTHING_DONE;
  if (const u32 rc = is_repeated ? 0 : take_shared_index(update, type, progress)) return rc;
  // The index is held from now on, but the entry is written only when a modify arrives with the
  // next hop complete.
  if (update.rx->incomplete) {
    update.closes_silently = true;
    return 0;
  }

  const u32 rc = vyn_fib_rx_nhinfo_modify_internal(type, &update.obj, &progress);
  if (rc) {
    TRACE_ERROR("rx nhinfo modify internal error", rc, progress);
    if (!is_repeated) vyn_fib_rx_nhinfo_delete_internal(type, &update.obj, progress);
  }
  return rc;
}

}  // namespace

u32 fib_hal_kord_rx_nhinfo_create(u32 type, fib_hal_obj* obj) {
  rx_update update{*obj};
  const u32 rc = create(update, type);
  if (update.closes_silently) return rc;

  const u32 old_rx_idx = update.ctx ? update.ctx->rx_adj : TRACE_ABSENT;
  TRACE_RESULT("rx nhinfo rc 0x%x, key %d, avl %d, ifh 0x%x, cnt %d, adj 0x%x\n", rc,
               update.lookup_key, update.tree, update.fifh, update.cnt, old_rx_idx);
  return rc;
}

u32 fib_hal_kord_rx_nhinfo_modify(u32 type, fib_hal_obj* obj) {
  // Not looked at afterwards: a failed modify takes nothing down, and the next hop keeps its
  // index.
  u32 progress = NOTHING_DONE;
  return vyn_fib_rx_nhinfo_modify_internal(type, obj, &progress);
}

u32 fib_hal_kord_rx_nhinfo_delete(u32 type, fib_hal_obj* obj) {
  return vyn_fib_rx_nhinfo_delete_internal(type, obj, FULL_DELETE);
}
