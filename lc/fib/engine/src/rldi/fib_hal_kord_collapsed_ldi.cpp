// The collapsed LDI: two levels of load balancing flattened into one NR-LDI block, which keeps its
// size and place for the object's life. On a card without the capability every operation is idle.
//
// Leaves copy the number of entries, so a modify that changes it walks them. Entries that a shorter
// version no longer uses stay written until then, and the cleanup deletes them.

#include <algorithm>
#include <span>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_rldi_buckets.h"
#include "fib_hal_kord_rldi_internal.h"
#include "hal_label.h"

TRACE_FILE(collapsed_ldi);

using namespace rldi;

fib_hal_obj_spec fib_hal_kord_collapsed_ldi_spec;

namespace {

struct collapsed_build {
  coll_ldi_pd_ctx* ctx = nullptr;
  ldi_build_buf lbuf;
  u8 entry_map[HAL_COLLAPSED_MAX_ENTRIES];  ///< Entry i of the block is bucket `entry_map[i]`.
  u8 map_count = 0;
  u8 total_entries = 0;  ///< Of all paths, and so the number of distinct buckets.
};

// ---- Building

/// Gives every path as many entries as the longest one has, so that each carries an equal share.
u32 build_entry_map(const hal_collapsed_ldi& ldi, collapsed_build& build) {
  if (ldi.npaths > HAL_RLDI_MAX_PATHS) return EINVAL;
  const std::span paths(ldi.path, ldi.npaths);

  u32 longest = 0;
  for (const hal_collapsed_path& path : paths) {
    if (path.num_entries == 0) return EINVAL;
    longest = std::max<u32>(longest, path.num_entries);
  }
  const u32 room = std::min<u32>(HAL_COLLAPSED_MAX_ENTRIES, engine_cap_info.collapsed_ldi_entries);
  if (paths.size() * longest > room) return EINVAL;

  for (const hal_collapsed_path& path : paths) {
    for (u32 slot = 0; slot < longest; ++slot) {
      build.entry_map[build.map_count++] = build.total_entries + slot % path.num_entries;
    }
    build.total_entries += path.num_entries;
  }
  return 0;
}

/// Adds to each bucket what belongs to its path: the path's label and the entry's tag.
u32 label_and_tag_buckets(const hal_collapsed_ldi& ldi, const hal_lspa* lspa, ldi_build_buf& lbuf) {
  hw_nr_ldi* bucket = lbuf.u.ldi;
  for (u32 path = 0; path < ldi.npaths; ++path) {
    const bool has_label = lspa && lspa->label_flags[path].valid;
    const u32 slot = ldi.label_slot[path];
    if (has_label && slot >= FIB_HAL_LSPA_MAX_LABELS) {
      DBG_ERROR("Invalid label slot %u of path %u", slot, path);
      return EINVAL;
    }
    for (u32 entry = 0; entry < ldi.path[path].num_entries; ++entry, ++bucket) {
      if (has_label) {
        bucket->nr_ldi_flag.lbl2_valid = 1;
        bucket->lbl2 = lspa->labels[slot];
      }
      bucket->bucket_tag = ldi.path[path].bucket_tag[entry];
    }
  }
  return 0;
}

u32 fib_hal_engine_collapsed_ldi_process_update(fib_hal_obj& obj, collapsed_build& build) {
  const auto* ldi = self_buffer<hal_collapsed_ldi>(obj);
  build.ctx = engine_context(ldi);
  if (!build.ctx) {
    DBG_ERROR("Got a NULL attribute buffer");
    return EINVAL;
  }
  if (const u32 rc = build_entry_map(*ldi, build)) {
    DBG_ERROR("The entries of %u paths do not fit a collapsed LDI", ldi->npaths);
    return rc;
  }

  const u32 total = build.total_entries;
  if (const u32 rc = fib_hal_kord_ldi_init_lbuf(FIB_HAL_PROTO_IPV4, total, total, &build.lbuf)) {
    DBG_ERROR("lbuf init failed");
    return rc;
  }
  const u32* buf_types = fib_hal_kord_collapsed_ldi_spec.buf_types;
  lbl_stats_info work_area;
  if (const u32 rc = fib_hal_kord_lw_ldi_build_hw_entries(&build.lbuf, obj.databuf, &work_area,
                                                          buf_types, nullptr, nullptr, nullptr,
                                                          FIB_HAL_OBJECT_COLLAPSED_LDI)) {
    DBG_ERROR("Unable to fill lbuf for collapse LDI");
    return rc;
  }
  const auto* lspa = related_buffer<hal_lspa>(buf_types, obj.databuf, FIB_HAL_OBJECT_LSPA);
  return label_and_tag_buckets(*ldi, lspa, build.lbuf);
}

// ---- The block

u32 reserve_collapsed_block(u64 hdl, u32& index) {
  const reservation outcome =
      reserve_block(hdl, nr_ldi_table, engine_cap_info.collapsed_ldi_entries);
  log_oor_failures(outcome, {.function = __func__});
  if (outcome.reserve_rc) DBG_ERROR("PRM reservation error: %d", outcome.reserve_rc);
  if (const u32 rc = outcome.status()) return rc;

  const u32 base = outcome.reply.base_lptr;
  if (outcome.unlock_rc) {
    if (base != 0) release_nr_ldi(hdl, base);
    return outcome.unlock_rc;
  }
  if (base == 0) {
    DBG_ERROR("PRM reservation returned invalid indx: %d", base);
    return EINVAL;
  }
  index = base;
  return 0;
}

u32 delete_collapsed_block(u64 hdl, u32 index) {
  const u32 size = engine_cap_info.collapsed_ldi_entries;
  const u32 rc = fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, KORD_BUDDY_NR_LDI, &index, size);
  DBG_EVENT("Deleted nrLdi index:%d num_entries=%d in PRM, rc %d", index, size, rc);
  return rc;
}

u32 fib_hal_kord_hw_program_collapsed_ldi_entries(u64 hdl, const collapsed_build& build,
                                                  u32 nrldi_table_idx, bool add) {
  for (u32 i = 0; i < build.map_count; ++i) {
    const u32 rc =
        write_entry(hdl, nr_ldi_table, add_or_mod(add), vyn_prm_lptr_incr(nrldi_table_idx, i),
                    build.lbuf.u.ldi[build.entry_map[i]]);
    if (rc) {
      DBG_ERROR("i : %u, vyn_prm_srh_nr_ldi_%s() returned %d", i, add ? "add" : "mod", rc);
      return rc;
    }
  }
  return 0;
}

bool has_tail(const coll_ldi_pd_ctx& ctx) { return ctx.written_entries > ctx.num_entries; }

/// Deleting an entry that is already gone answers 0, so a failure leaves the whole tail recorded.
u32 delete_tail(u64 hdl, coll_ldi_pd_ctx& ctx) {
  for (u32 i = ctx.num_entries; i < ctx.written_entries; ++i) {
    prm_attr request = make_key_request(vyn_prm_lptr_incr(ctx.nrldi_table_idx, i), 0,
                                        {.flags = PRM_FLAG_RESERVED});
    if (const u32 rc = send_request(hdl, nr_ldi_table, prm_op::del, request)) {
      DBG_ERROR("i : %u, vyn_prm_srh_nr_ldi_del() returned %d", i, rc);
      return rc;
    }
  }
  ctx.written_entries = ctx.num_entries;
  return 0;
}

// ---- The slots

u32 fib_hal_kord_collapsed_ldi_create(u32 /*type*/, fib_hal_obj* obj) {
  if (!engine_cap_info.collapsed_ldi_supported) return 0;
  collapsed_build build;
  if (const u32 rc = fib_hal_engine_collapsed_ldi_process_update(*obj, build)) return rc;
  coll_ldi_pd_ctx& ctx = *build.ctx = {};

  u64 hdl = 0;
  if (!find_prm_handle(*obj, hdl, trace_source, __func__)) return EINVAL;
  u32 index = 0;
  if (const u32 rc = reserve_collapsed_block(hdl, index)) return rc;
  if (const u32 rc = fib_hal_kord_hw_program_collapsed_ldi_entries(hdl, build, index, true)) {
    delete_collapsed_block(hdl, index);
    return rc;
  }

  ctx.flags = COLL_LDI_FLAG_PROGRAMMED;
  ctx.nrldi_table_idx = index;
  ctx.num_entries = ctx.written_entries = build.map_count;
  DBG_EVENT("Successfully created collapsed LDI");
  return 0;
}

u32 fib_hal_kord_collapsed_ldi_modify(u32 /*type*/, fib_hal_obj* obj) {
  if (!engine_cap_info.collapsed_ldi_supported) return 0;
  collapsed_build build;
  if (const u32 rc = fib_hal_engine_collapsed_ldi_process_update(*obj, build)) return rc;
  coll_ldi_pd_ctx& ctx = *build.ctx;
  if (!(ctx.flags & COLL_LDI_FLAG_PROGRAMMED)) {
    DBG_ERROR("Table index is not valid in PD ctx");
    return EINVAL;
  }

  u64 hdl = 0;
  if (!find_prm_handle(*obj, hdl, trace_source, __func__)) return EINVAL;
  const u32 rc =
      fib_hal_kord_hw_program_collapsed_ldi_entries(hdl, build, ctx.nrldi_table_idx, false);
  // A write that failed may have reached some entries past the old ones.
  ctx.written_entries = std::max({ctx.written_entries, ctx.num_entries, build.map_count});
  if (rc == 0 && ctx.num_entries != build.map_count) {
    ctx.num_entries = build.map_count;
    request_walk(*obj, WALK_BLOCK_MOVED);
  }
  if (has_tail(ctx)) request_cleanup(*obj, &ctx);
  return rc;
}

u32 fib_hal_kord_collapsed_ldi_delete(u32 /*type*/, fib_hal_obj* obj) {
  if (!engine_cap_info.collapsed_ldi_supported) return 0;
  coll_ldi_pd_ctx* ctx = engine_context(self_buffer<hal_collapsed_ldi>(*obj));
  if (!ctx) {
    DBG_ERROR("Null attribute buffer");
    return EINVAL;
  }
  u64 hdl = 0;
  if (!find_prm_handle(*obj, hdl, trace_source, __func__)) return EINVAL;

  if (!(ctx->flags & COLL_LDI_FLAG_PROGRAMMED)) return 0;
  if (const u32 rc = delete_collapsed_block(hdl, ctx->nrldi_table_idx)) return rc;
  ctx->flags &= ~COLL_LDI_FLAG_PROGRAMMED;
  return 0;
}

/// `record` is the engine context.
u32 fib_hal_kord_collapsed_ldi_cleanup(u32 /*type*/, void* record) {
  auto* ctx = static_cast<coll_ldi_pd_ctx*>(record);
  if (!engine_cap_info.collapsed_ldi_supported || !ctx) return 0;
  if (!(ctx->flags & COLL_LDI_FLAG_PROGRAMMED) || !has_tail(*ctx)) return 0;

  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(nullptr, &hdl)) {
    DBG_ERROR("Unable to get PRM handle");
    return rc;
  }
  return delete_tail(hdl, *ctx);
}

}  // namespace

u32 fib_hal_engine_collapsed_ldi_init(u32 /*type*/, fib_hal_obj_spec* spec) {
  *spec = fib_hal_kord_collapsed_ldi_spec = {
      .create = fib_hal_kord_collapsed_ldi_create,
      .modify = fib_hal_kord_collapsed_ldi_modify,
      .remove = fib_hal_kord_collapsed_ldi_delete,
      .cleanup = fib_hal_kord_collapsed_ldi_cleanup,
      .pi_buf_type = FIB_HAL_OBJECT_PI_LDI,
      .pi_parent_buf_type = FIB_HAL_OBJECT_PI_LEAF,
      .eng_ctx_size = sizeof(coll_ldi_pd_ctx),
      .buf_types = {FIB_HAL_OBJECT_LI, FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH,
                    FIB_HAL_OBJECT_LSPA},
  };
  return 0;
}

u32 fib_hal_kord_collapsed_ldi_show(const hal_collapsed_ldi* ldi, fib_hal_obj* leaf_obj,
                                    fib_hal_shbuf* shbuf) {
  if (!engine_cap_info.collapsed_ldi_supported || !ldi) return 0;
  u64 hdl = 0;
  if (!find_prm_handle(*leaf_obj, hdl, trace_source, __func__)) return EINVAL;
  const coll_ldi_pd_ctx* ctx = engine_context(ldi);
  if (!ctx) return EINVAL;

  show_line(shbuf, "\nCollapse-ldi eng ctx:\n flags: %#x, nrldi_table_idx: %#x, num_entries: %#x\n",
            ctx->flags, ctx->nrldi_table_idx, ctx->num_entries);
  if (!(ctx->flags & COLL_LDI_FLAG_PROGRAMMED)) return 0;

  for (u32 i = 0; i < ctx->num_entries; ++i) {
    const u32 key = vyn_prm_lptr_incr(ctx->nrldi_table_idx, i);
    show_bucket(hdl, key, shbuf, trace_source, [&] {
      return show_line(
          shbuf, "\nnrLDI HW data for Collapse-ldi [index: %#x (BE)] (common to all NPs):\n", key);
    });
  }
  return 0;
}
