// The collapse tx adjacency: one entry that describes a tunnel as a whole, its egress port and its
// labels, for the buckets that forward without a look-up of the `te_nh` entry.

#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_te_internal.h"
#include "plat_fabric.h"

// Reserves, writes and deletes the one transmit adjacency that stands for a whole tunnel. Its
// index lives in collapse_tx_adj_idx of the engine context, where 0 means that nothing is
// reserved. The create only reserves; the modify or the placeholder writer fills the entry later,
// and both succeed without writing while the index is 0. The modify also reads nh_pd, so the
// tunnel's path must be resolved into the context first.
TRACE_FILE(te_nh);

using namespace te;

namespace {

/// `port` is null over a special or an IP tunnel next hop; `nhid` is 0 for none.
hw_tx_adj_te_collapse build_collapse(const hal_te_nh& te_nh, const nh_pd_ctx* port, u32 nhid) {
  // The zeroed image supplies every field left unset: without a port, lag, sfp, vqi_range and ifh
  // stay 0 and the entry carries little but the tunnel's labels.
  hw_tx_adj_te_collapse image{};
  image.adj_flag.te_collapse = 1;
  if (port) {
    image.lag = (port->egress_flags & NH_EGRESS_LAG) != 0;
    image.nhid_capable = (port->egress_flags & NH_EGRESS_NHID_CAPABLE) != 0;
    image.sfp = port->sfp;
    image.vqi_range = vyn_fib_sfp_count_to_vqi_range(nh_sfp_count(*port));
    image.ifh = port->phy_ifh;
  }
  image.nhid = nhid;
  image.nhid_valid = nhid != 0;
  image.local_label = te_nh.local_label;
  image.local_label_valid = 1;
  if (te_nh.outlabel_valid) {
    image.outlabel = te_nh.outlabel;
    image.outlabel_valid = 1;
  }
  return image;
}

/// Leaves `nhid` alone where the entry may not forward by one.
u32 find_forwarding_nhid(const hal_te_nh& te_nh, const nh_pd_ctx* port, u32& nhid) {
  const u32 ip_nhid = te_nh.l2nh_tx_nhid;
  // Each of these cases answers success with the caller's 0 still in nhid, so the entry is written
  // with nhid_valid clear rather than not at all.
  if (!port || ip_nhid == 0 || !fib_hal_kord_is_nhid_fwd_allowed(ip_nhid)) return 0;

  // A failed mapping ends the modify before the write, which leaves the entry's previous contents
  // in place.
  const u32 rc = path_nhid(port->rx_adj_proto, ip_nhid, nhid);
  if (rc) TRACE_ERROR("nhid ip2mpls map failed", rc, ip_nhid);
  return rc;
}

u32 reserve_collapse(const hal_te_nh* te_nh) {
  if (!te_nh) {
    TRACE_ERROR("te_collapse_tx_create: hal_te_nh null");
    return EINVAL;
  }
  te_eng_pdctx* ctx = engine_context(te_nh);
  if (!ctx) {
    TRACE_ERROR("te_collapse_tx_create: pd_space null");
    return EINVAL;
  }
  // A repeated create keeps the entry it has; reserving again would overwrite the index and lose
  // the first block.
  if (ctx->collapse_tx_adj_idx) return 0;

  const reservation outcome = reserve_block(prm_ipv4_hdl, tx_adj_table);
  if (outcome.lock_rc) {
    TRACE_ERROR("te_collapse_tx_create: oor lock failed", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.verify_rc) TRACE_ERROR("te_collapse_tx_create: oor verify failed", outcome.verify_rc);
  if (outcome.reserve_rc) {
    TRACE_ERROR("te_collapse_tx_create: prm reserv fail", outcome.reserve_rc);
    return invalid_or_retry(outcome.reserve_rc);
  }

  // Stored even if the unlock failed, so that the create's undo frees it.
  ctx->collapse_tx_adj_idx = outcome.reply.base_lptr;
  if (outcome.unlock_rc) TRACE_ERROR("te_collapse_tx_create: oor unlock failed", outcome.unlock_rc);
  return outcome.unlock_rc;
}

u32 write_image(prm_op op, u32 index, const hw_tx_adj_te_collapse& image, const u32* stats_words) {
  // Status and stop are separate: a refusal that did not stop the copies is not traced here, but
  // still reaches the caller through rc.
  const auto [rc, stopped] = write_copies(tx_adj_table, op, index, image, stats_words);
  if (stopped && op == prm_op::add) {
    TRACE_ERROR("te_collapse_tx_modify: vyn_prm_srh_add failed", rc, index);
  } else if (stopped) {
    TRACE_ERROR("te_collapse_tx_modify: vyn_prm_srh_mod failed", rc, index);
  }
  return rc;
}

u32 write_collapse(const hal_te_nh* te_nh, prm_op op) {
  if (!te_nh) {
    TRACE_ERROR("te_collapse_tx_modify: getself fail");
    return EINVAL;
  }
  const te_eng_pdctx* ctx = engine_context(te_nh);
  if (!ctx) {
    TRACE_ERROR("te_collapse_tx_modify: null pd_space");
    return EINVAL;
  }
  const u32 index = ctx->collapse_tx_adj_idx;
  if (index == 0) return 0;

  const nh_pd_ctx* port = nh_port_ctx(ctx->nh_pd);
  u32 nhid = 0;
  if (const u32 rc = find_forwarding_nhid(*te_nh, port, nhid)) return rc;

  return write_image(op, index, build_collapse(*te_nh, port, nhid), ctx->stats_ptr);
}

/// Without a path the entry can only drop, as the tunnel's own placeholder does.
hw_tx_adj_te_collapse build_collapse_placeholder() {
  hw_tx_adj_te_collapse image{};
  image.adj_flag.te_collapse = 1;
  image.adj_flag.tx_drop = 1;
  return image;
}

u32 delete_collapse(const hal_te_nh* te_nh) {
  if (!te_nh) {
    TRACE_ERROR("te_collapse_tx_delete getselfbuf fail");
    return EINVAL;
  }
  te_eng_pdctx* ctx = engine_context(te_nh);
  if (!ctx) {
    TRACE_ERROR("te_collapse_tx_delete pdspace null");
    return EINVAL;
  }
  if (ctx->collapse_tx_adj_idx == 0) return 0;

  // A refused delete keeps the index, so that a repeat tries the same entry again; forgetting it
  // here would leak the entry.
  if (const u32 rc = delete_block(prm_ipv4_hdl, tx_adj_table, ctx->collapse_tx_adj_idx)) {
    TRACE_ERROR("te_collapse_tx_delete:prm_srh", rc, ctx->collapse_tx_adj_idx);
    return rc;
  }
  ctx->collapse_tx_adj_idx = 0;
  return 0;
}

}  // namespace

u32 fib_hal_kord_te_collapse_tx_create(u32 object_type, fib_hal_obj* obj) {
  const u32 rc = reserve_collapse(self_buffer<hal_te_nh>(*obj));
  TRACE_RESULT("te_collapse_tx_create ret", rc, object_type);
  return rc;
}

u32 fib_hal_kord_te_collapse_tx_modify(u32 object_type, fib_hal_obj* obj) {
  // The tunnel's create calls its modify with the same object, whose action is still CREATE, so
  // that write is an add, while a later modify rewrites the entry in place.
  const prm_op op = add_or_mod(obj->action == FIB_HAL_ACTION_CREATE);
  const u32 rc = write_collapse(self_buffer<hal_te_nh>(*obj), op);
  TRACE_RESULT("te_collapse_tx_modify ret", rc, object_type);
  return rc;
}

u32 te::write_collapse_placeholder(prm_op op, const te_eng_pdctx& ctx) {
  const u32 index = ctx.collapse_tx_adj_idx;
  // An index of 0 counts as success, since a tunnel without a collapse entry has nothing to turn
  // into a drop.
  return index ? write_image(op, index, build_collapse_placeholder(), ctx.stats_ptr) : 0;
}

u32 fib_hal_kord_te_collapse_tx_delete(u32 object_type, fib_hal_obj* obj) {
  const u32 rc = delete_collapse(self_buffer<hal_te_nh>(*obj));
  TRACE_RESULT("te_collapse_tx_delete ret", rc, object_type);
  return rc;
}
