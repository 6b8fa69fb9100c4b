// The recursive LDI that spreads LISP traffic over IP encapsulations. Its paths end in adjacencies,
// so it is written as one NR-LDI block, with a bucket per path.

#include <span>

#include "fib_hal_kord_ipencap.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_rldi_internal.h"
#include "hal_nexthop.h"

// Resolves each path to a transmit and a receive adjacency and programs the pairs as buckets. The
// update resolves all paths first, so an unusable parent fails it before any bucket is written. It
// then rewrites the current block if the number of paths is unchanged, or fills a new one and
// hands the old one to cleanup. The engine context changes only after the new block has been
// written.
TRACE_FILE(rec_shldi);

using namespace rldi;

namespace {

struct adjacencies {
  u32 tx = 0;
  u32 rx = 0;
};

hw_nr_ldi build_bucket(const adjacencies& path) {
  hw_nr_ldi bucket{};
  bucket.np_bit_map = HW_NR_LDI_ALL_NPS;
  bucket.adj.tx_adj_index = path.tx;
  bucket.rx_adj_index = path.rx;
  return bucket;
}

u32 resolve_encapsulation(const ipencap_ctx* encap, adjacencies& found) {
  if (!encap) {
    TRACE_ERROR("engine context is null");
    return EINVAL;
  }
  // A zero index on either side is refused, so `found` is written only as a complete pair.
  if (encap->hw_idx_rx == 0) {
    TRACE_ERROR("ipencap rx index is null", encap);
    return EINVAL;
  }
  if (encap->hw_idx_tx == 0) {
    TRACE_ERROR("ipencap tx index is null", encap);
    return EINVAL;
  }
  found = {.tx = encap->hw_idx_tx, .rx = encap->hw_idx_rx};
  return 0;
}

u32 resolve_special(u32 proto, u32 spl_type, adjacencies& found) {
  if (!spl_adj[proto]) return EINVAL;
  found = {.tx = spl_adj[proto][spl_type].tx_adj, .rx = spl_adj[proto][spl_type].rx_adj};
  return 0;
}

u32 resolve_next_hop(const nh_all& nh, u32 proto, adjacencies& found) {
  if (nh.type != FIB_HAL_OBJECT_NHINFO_SPECIAL) {
    TRACE_ERROR("incorrect nh type for LISP LDI type", nh.type);
    return EINVAL;
  }
  const u32 spl_type = nh.u.sp.nh_spl_type;
  if (spl_type != FIB_HAL_NH_SPL_ENCAP_PUNT && spl_type != FIB_HAL_NH_SPL_DEFAULT_DROP) {
    TRACE_ERROR("unexpected specail nh for ipencap ldi", spl_type);
    return EINVAL;
  }
  return resolve_special(proto, spl_type, found);
}

u32 resolve_path(fib_hal_obj& obj, const hal_rec_shldi_attr& attr, u32 path, adjacencies& found) {
  const u32 proto = fib_hal_kord_proto_from_pcode(attr.base.proto);
  if (const auto* encap = path_buffer<hal_ipencap>(obj, FIB_HAL_OBJECT_IPENCAP, path)) {
    return resolve_encapsulation(engine_context(encap), found);
  }
  if (const auto* nh = path_buffer<nh_all>(obj, FIB_HAL_OBJECT_PI_NH, path)) {
    return resolve_next_hop(*nh, proto, found);
  }
  // A placeholder is accepted only with HAL_RLDI_FLAG_PHOLDR_PARENT set, and its bucket then
  // drops; without the flag the path fails like one that has no parent.
  if (path_buffer<hal_pholdr_ldi>(obj, FIB_HAL_OBJECT_PHOLDR_LDI, path) &&
      (attr.ldi_flags & HAL_RLDI_FLAG_PHOLDR_PARENT)) {
    return resolve_special(proto, FIB_HAL_NH_SPL_DEFAULT_DROP, found);
  }
  TRACE_ERROR("failed to get parent of LISP LDI", path);
  return EINVAL;
}

u32 write_buckets(u64 hdl, prm_op op, u32 base, std::span<const adjacencies> paths) {
  for (u32 path = 0; path < paths.size(); ++path) {
    const u32 rc = write_entry(hdl, nr_ldi_table, op, vyn_prm_lptr_incr(base, path),
                               build_bucket(paths[path]), {.bucket = path});
    // Buckets before the failing one stay written; write_new_block answers this by giving the
    // whole block back.
    if (rc) {
      TRACE_ERROR("ipencap ldi hw programming failed", rc, base, path);
      return rc;
    }
  }
  return 0;
}

/// Stores the new block's base in `base`, or gives the block back.
u32 write_new_block(u64 hdl, prm_op op, u32& base, std::span<const adjacencies> paths) {
  if (const u32 rc =
          fib_hal_kord_reserve_hw_ldi_entries(hdl, LDI_BLOCK_LW_NR_LDI, &base, paths.size())) {
    TRACE_ERROR("failed to get ipencap hw ldi index", rc);
    return rc;
  }
  const u32 rc = write_buckets(hdl, op, base, paths);
  if (rc == 0) return 0;
  // A failed release is only logged, and the caller still gets the write error that came first.
  if (const u32 release_rc = release_nr_ldi(hdl, base)) {
    TRACE_ERROR("failed to release nrldi after hw programming failure", release_rc, base);
  }
  return rc;
}

// Has to run while ctx still describes the old block, whose flags, index and size are copied for
// the cleanup. The walk is requested because the base index changes.
void hand_block_to_cleanup(fib_hal_obj& obj, const rldi_pd_ctx& ctx) {
  auto& ext_ctx = *static_cast<rldi_ext_ctx*>(obj.ext_ctx);
  ext_ctx.previous.flags = ctx.flags;
  ext_ctx.previous.rldi_table_idx = ctx.rldi_table_idx;
  ext_ctx.previous.num_entries = ctx.num_entries;
  leave_to_cleanup(obj, ext_ctx);
  request_walk(obj, WALK_BLOCK_MOVED);
}

u32 program(fib_hal_obj& obj, rldi_pd_ctx& ctx, std::span<const adjacencies> paths) {
  u64 hdl = 0;
  if (const u32 rc = get_prm_handle(obj.databuf, hdl)) return rc;
  const prm_op op = add_or_mod(obj.action == FIB_HAL_ACTION_CREATE);
  const bool holds_block = ctx.flags & RLDI_FLAG_ALLOCATED;
  // The same number of paths reuses the block: 4 paths over 4 are rewritten in place, while 6 over
  // 4, or a block without RLDI_FLAG_IPENCAP, need a new one.
  if (holds_block && (ctx.flags & RLDI_FLAG_IPENCAP) && ctx.num_entries == paths.size()) {
    return write_buckets(hdl, op, ctx.rldi_table_idx, paths);
  }
  // hand_block_to_cleanup dereferences ext_ctx, so it is checked before a block is reserved that
  // would have to be given back.
  if (holds_block && !obj.ext_ctx) {
    TRACE_ERROR("NULL rldi ext ctx");
    return EINVAL;
  }

  u32 base = 0;
  // A failure here leaves ctx and the old block as they were. Only once the new block is complete
  // is the old one handed on and the context switched over.
  if (const u32 rc = write_new_block(hdl, op, base, paths)) return rc;
  if (holds_block) hand_block_to_cleanup(obj, ctx);
  ctx.flags |= RLDI_FLAG_ALLOCATED | RLDI_FLAG_IPENCAP;
  ctx.rldi_table_idx = base;
  ctx.num_entries = paths.size();
  return 0;
}

}  // namespace

u32 fib_hal_kord_ipencap_ldi_update(fib_hal_obj& obj, const hal_rec_shldi_attr& attr) {
  // Bounds the array of adjacencies below, which has LDI_MAX_BUCKETS places.
  if (attr.nbukts > LDI_MAX_BUCKETS) {
    TRACE_ERROR("Invalid number of paths", attr.nbukts);
    return EINVAL;
  }
  adjacencies paths[LDI_MAX_BUCKETS];
  for (u32 path = 0; path < attr.nbukts; ++path) {
    if (const u32 rc = resolve_path(obj, attr, path, paths[path])) return rc;
  }

  rldi_pd_ctx* ctx = engine_context(&attr);
  if (const u32 rc = program(obj, *ctx, {paths, attr.nbukts})) return rc;
  DBG_EVENT("successfully write ipencap ldi hw idx = %u, ldi pd ctx=%p", ctx->rldi_table_idx,
            static_cast<void*>(ctx));
  return 0;
}
