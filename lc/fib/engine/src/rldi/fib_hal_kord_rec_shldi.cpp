// The recursive shared LDI's operations. An LDI that outgrows its block moves make-before-break:
// the new block is written, the leaves are walked over to it, and cleanup frees the old one.
// Label stacks follow the same rule: a build allocates new ones, and the old ones are freed only
// once no entry in use names them; after a failed update the entries keep theirs.

#include <span>
#include <utility>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_rldi_internal.h"
#include "fib_hal_kord_urpf.h"
#include "kord_hw.h"
#include "plat_interface.h"

TRACE_FILE(rec_shldi);

using namespace rldi;

fib_hal_obj_spec fib_hal_kord_rec_shldi_spec;

namespace {

constexpr u32 BYPASS_MODE_RECURSIVE_ECMP = 0;

// ---- Releasing

/// The block that `rldi_table_idx` names: R-LDI entries, or an IP encapsulation's NR-LDI entries.
u32 release_rldi_table_block(u64 hdl, rldi_pd_ctx& ctx) {
  if (ctx.flags & RLDI_FLAG_IPENCAP) {
    const u32 rc = fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, KORD_BUDDY_NR_LDI,
                                                  &ctx.rldi_table_idx, ctx.num_entries);
    if (rc) TRACE_ERROR("failed to release ipencap LDI entries", rc, ctx.rldi_table_idx);
    return rc;
  }

  count_event(EVT_BLOCK_DELETES);
  const u32 rc = fib_hal_kord_hw_delete_rldi_entries(hdl, &ctx.rldi_table_idx, ctx.num_entries);
  if (rc == 0) count_event(EVT_ENTRIES_DELETED, ctx.num_entries);
  return rc;
}

/// The uRPF list and the label stacks outlive a move, so only a delete releases them.
u32 fib_hal_engine_rec_shldi_cleanup_guts(rldi_pd_ctx& ctx, bool release_urpf, bool release_extlspa,
                                          u32 proto) {
  DBG_EVENT("rec shldi cleanup guts release_urpf:%s release_extlspa:%s",
            release_urpf ? "TRUE" : "FALSE", release_extlspa ? "TRUE" : "FALSE");
  if (release_urpf && ctx.urpf_ptr != 0) {
    fib_hal_kord_idb_strict_urpf_delete(&ctx.urpf_ptr, proto);
    ctx.urpf_ptr = 0;
  }

  u64 hdl = 0;
  if (const u32 rc = get_prm_handle(nullptr, hdl)) return rc;
  if (ctx.flags & RLDI_FLAG_ALLOCATED) {
    if (const u32 rc = release_rldi_table_block(hdl, ctx)) return rc;
    ctx.flags &= ~RLDI_FLAG_ALLOCATED;
  }
  return release_extlspa ? free_external_lspas(ctx) : 0;
}

u32 release_block_only(rldi_pd_ctx& ctx) {
  return fib_hal_engine_rec_shldi_cleanup_guts(ctx, false, false, FIB_HAL_PROTO_IPV4);
}

rldi_ext_ctx* ext_context(const fib_hal_obj& obj) {
  return static_cast<rldi_ext_ctx*>(obj.ext_ctx);
}

/// Releases what the saved context holds: the old block, and the stacks that its entries named.
u32 release_previous(rldi_pd_ctx& previous) {
  if (previous.flags & RLDI_FLAG_ALLOCATED) {
    if (const u32 rc = release_block_only(previous)) return rc;
  }
  if (!(previous.flags & RLDI_FLAG_RETIRED_STACKS)) return 0;
  if (const u32 rc = free_external_lspas(previous)) return rc;
  previous.flags &= ~RLDI_FLAG_RETIRED_STACKS;
  return 0;
}

/// What an earlier cleanup could not release goes before anything else is taken. While that
/// cleanup is still due, the walk that it follows may not have moved the leaves off the saved
/// block.
u32 release_leftovers(const fib_hal_obj& obj) {
  rldi_ext_ctx* ext_ctx = ext_context(obj);
  if (!ext_ctx) return 0;
  if (ext_ctx->cleanup_due) {
    ext_ctx->cleanup_due = RLDI_CLEANUP_DUE;
    return 0;
  }
  return release_previous(ext_ctx->previous);
}

/// Nothing points at an LDI that is being deleted, so its delete also releases a block whose
/// cleanup is still due.
u32 release_saved(const fib_hal_obj& obj) {
  rldi_ext_ctx* ext_ctx = ext_context(obj);
  return ext_ctx ? release_previous(ext_ctx->previous) : 0;
}

void hand_to_cleanup(rldi_pd_ctx& previous, const rldi_pd_ctx& stacks) {
  copy_external_lspas(previous, stacks);
  previous.flags |= RLDI_FLAG_RETIRED_STACKS;
}

/// The saved context of an earlier move that still waits for its cleanup is that cleanup's alone.
bool saved_for_cleanup(const rldi_ext_ctx& ext_ctx) {
  return ext_ctx.cleanup_due == RLDI_CLEANUP_DUE;
}

/// The entries are written, so the stacks of the old ones can go: after a move only once the
/// cleanup has followed the walk, otherwise now.
u32 retire_stacks(fib_hal_obj& obj, rldi_pd_ctx& old_stacks) {
  if (old_stacks.ext_lspa_mask == 0) return 0;
  rldi_ext_ctx* ext_ctx = ext_context(obj);
  if (!ext_ctx || saved_for_cleanup(*ext_ctx)) return free_external_lspas(old_stacks);
  hand_to_cleanup(ext_ctx->previous, old_stacks);
  return obj.post_process_req ? 0 : release_previous(ext_ctx->previous);
}

/// The entries were not written, so they still name the old stacks, and the build's go.
void restore_stacks(fib_hal_obj& obj, rldi_pd_ctx& ctx, const rldi_pd_ctx& old_stacks) {
  if (free_external_lspas(ctx) != 0) {
    rldi_ext_ctx* ext_ctx = ext_context(obj);
    if (ext_ctx && !saved_for_cleanup(*ext_ctx)) hand_to_cleanup(ext_ctx->previous, ctx);
  }
  copy_external_lspas(ctx, old_stacks);
}

u32 release_pwhe_dummies(const hal_pwhe_nrldi& nrldi, const hal_pwhe_leaf& leaf) {
  u64 hdl = 0;
  if (const u32 rc = get_prm_handle(nullptr, hdl)) return rc;
  if (const u32 rc = fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, KORD_BUDDY_NR_LDI,
                                                    &nrldi.ldi_tbl_idx, nrldi.nbuckets)) {
    TRACE_ERROR("nr_ldi_del failure.", rc, nrldi.ldi_tbl_idx);
    return rc;
  }
  if (const u32 rc =
          fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, KORD_BUDDY_IP_LEAF, &leaf.leaf_idx, 1)) {
    TRACE_ERROR(" pwhe dummy leaf delete fail", rc, leaf.leaf_idx);
  }
  return 0;
}

// ---- Programming

u32 leave_ecmp_bypass(const rldi_fill_buf& fill_buf) {
  if (fill_buf.npaths < MIN_ECMP_PATHS) return 0;
  return fib_hal_kord_uidb_ecmp_bypass_mode(0, BYPASS_MODE_RECURSIVE_ECMP);
}

u32 program_first_block(fib_hal_obj& obj, rldi_pd_ctx& ctx, rldi_fill_buf& fill_buf,
                        bool& written) {
  // A create that the HAL retries may still hold the block of its first attempt.
  if (ctx.flags & RLDI_FLAG_ALLOCATED) {
    if (const u32 rc = release_block_only(ctx)) return rc;
  }
  ctx.num_entries = fill_buf.npaths;
  ctx.rldi_table_idx = 0;
  // This drops RLDI_FLAG_SECOND_LEVEL too: leaves see that flag only after the first modify.
  ctx.flags = fill_buf.flags;
  std::swap(ctx.v6, fill_buf.v6);

  u64 hdl = 0;
  if (const u32 rc = get_prm_handle(obj.databuf, hdl)) return rc;
  u32* index = &ctx.rldi_table_idx;
  if (const u32 rc = fib_hal_kord_hw_reserve_rldi_entries(hdl, index, ctx.num_entries)) return rc;
  ctx.flags |= RLDI_FLAG_ALLOCATED;

  count_event(EVT_CREATE_PROGRAMS);
  if (const u32 rc =
          fib_hal_kord_hw_program_rldi_entries(hdl, &fill_buf, index, ctx.num_entries, true)) {
    count_event(EVT_CREATE_PROGRAM_FAILURES);
    return rc;
  }
  written = true;
  count_event(EVT_ENTRIES_PROGRAMMED, ctx.num_entries);

  const u32 rc = leave_ecmp_bypass(fill_buf);
  DBG_EVENT("Successfully created rLdi\n");
  return rc;
}

bool needs_new_block(const rldi_pd_ctx& ctx, const rldi_fill_buf& fill_buf) {
  const bool keep = fill_buf.ldi_flags & HAL_RLDI_FLAG_KEEP_BLOCK;
  const bool forced = keep && (fill_buf.ldi_flags & HAL_RLDI_FLAG_FORCE_MOVE);
  const bool in_other_table = ctx.flags & RLDI_FLAG_IPENCAP;
  return fill_buf.npaths > ctx.num_entries || (fill_buf.npaths < ctx.num_entries && !keep) ||
         forced || in_other_table;
}

u32 move_to_new_block(fib_hal_obj& obj, u64 hdl, rldi_pd_ctx& ctx, const rldi_fill_buf& fill_buf) {
  rldi_ext_ctx* ext_ctx = ext_context(obj);
  if (!ext_ctx) {
    TRACE_ERROR("NULL rldi ext ctx");
    return EINVAL;
  }

  const u32 count = fill_buf.npaths;
  u32 index = 0;
  if (const u32 rc = fib_hal_kord_hw_reserve_rldi_entries(hdl, &index, count)) return rc;
  if (const u32 rc = fib_hal_kord_hw_program_rldi_entries(hdl, &fill_buf, &index, count, true)) {
    fib_hal_kord_hw_delete_rldi_entries(hdl, &index, count);
    return rc;
  }

  ext_ctx->previous = ctx;
  ctx.rldi_table_idx = index;
  ctx.num_entries = count;
  ctx.flags = (ctx.flags & ~RLDI_FLAG_IPENCAP) | RLDI_FLAG_ALLOCATED;
  request_walk(obj, WALK_BLOCK_MOVED);
  leave_to_cleanup(obj, *ext_ctx);
  DBG_EVENT("Number of paths changed from %d -> %d, requesting a backwalk\n",
            ext_ctx->previous.num_entries, count);
  return 0;
}

/// A block that was kept for fewer paths repeats them, as the bucket map does.
u32 rewrite_block(u64 hdl, const rldi_pd_ctx& ctx, const rldi_fill_buf& fill_buf) {
  if (!(ctx.flags & RLDI_FLAG_ALLOCATED)) {
    TRACE_ERROR("Table index is not valid in PD ctx", ctx.flags);
    return EINVAL;
  }
  return fib_hal_kord_hw_program_rldi_entries(hdl, &fill_buf, &ctx.rldi_table_idx, ctx.num_entries,
                                              false);
}

void walk_if_labels_moved(fib_hal_obj& obj, const rldi_fill_buf& fill_buf) {
  const void* ctx = fill_buf.ctx;
  DBG_EVENT("chk need bwalk for rLdipdctx=%p, lspainctx=%d, ldiflags=%#x, prevlspa=%d\n", ctx,
            fill_buf.lspa_in_ctx, fill_buf.ldi_flags, fill_buf.prev_lspa);
  const bool labelled = fill_buf.ldi_flags & HAL_RLDI_FLAG_LABELLED;
  if ((labelled && fill_buf.lspa_in_ctx) || fill_buf.prev_lspa) {
    request_walk(obj, WALK_LABELS_MOVED);
    DBG_EVENT("bwalk modified rLdi pdctx=%p\n", ctx);
  }
}

u32 program_next_block(fib_hal_obj& obj, rldi_pd_ctx& ctx, rldi_fill_buf& fill_buf, bool& written) {
  if (obj.origin == FIB_HAL_ORIGIN_BACKWALK && ctx.num_entries == 0) {
    TRACE_EVENT("Bwalk to RLDI from RLDI create");
    return 0;
  }

  u64 hdl = 0;
  if (const u32 rc = get_prm_handle(obj.databuf, hdl)) return rc;
  if (const u32 rc = needs_new_block(ctx, fill_buf) ? move_to_new_block(obj, hdl, ctx, fill_buf)
                                                    : rewrite_block(hdl, ctx, fill_buf)) {
    return rc;
  }
  written = true;
  std::swap(ctx.v6, fill_buf.v6);
  walk_if_labels_moved(obj, fill_buf);

  if (const u32 rc = leave_ecmp_bypass(fill_buf)) {
    TRACE_ERROR("recshldi ecmp bypass failed", rc);
    return rc;
  }
  DBG_EVENT("Successfully modified rLdi\n");
  return 0;
}

/// Builds the entries and has `program` write them. To keep the build's IPv6 references, `program`
/// swaps them with the context's; those that end up in the buffer are given back. It tells whether
/// it wrote every entry, which decides whose label stacks are kept.
u32 update(fib_hal_obj& obj, u32 (&program)(fib_hal_obj&, rldi_pd_ctx&, rldi_fill_buf&, bool&)) {
  auto* attr = self_buffer<hal_rec_shldi_attr>(obj);
  if (!attr) {
    TRACE_ERROR("Got a NULL attribute buffer");
    return EINVAL;
  }
  rldi_pd_ctx* ctx = engine_context(attr);
  if (!ctx) {
    TRACE_ERROR("NULL rldi pd ctx");
    return EINVAL;
  }
  if (const u32 rc = release_leftovers(obj)) return rc;
  if (attr->is_ipencap) return fib_hal_kord_ipencap_ldi_update(obj, *attr);

  const u32 previous_entries = ctx->num_entries;
  rldi_pd_ctx old_stacks{};
  copy_external_lspas(old_stacks, *ctx);
  forget_external_lspas(*ctx);

  rldi_fill_buf fill_buf;
  bool written = false;
  u32 rc = fib_hal_engine_rec_shldi_process_update(obj, *attr, fill_buf);
  if (rc == 0) rc = program(obj, *ctx, fill_buf, written);
  release_v6_next_hops(fill_buf.v6, previous_entries);
  if (!written) {
    restore_stacks(obj, *ctx, old_stacks);
    return rc;
  }
  const u32 retire_rc = retire_stacks(obj, old_stacks);
  return rc ? rc : retire_rc;
}

// ---- The slots

u32 fib_hal_kord_rec_shldi_create(u32 /*type*/, fib_hal_obj* obj) {
  count_event(EVT_CREATES);
  return update(*obj, program_first_block);
}

u32 fib_hal_kord_rec_shldi_modify(u32 /*type*/, fib_hal_obj* obj) {
  count_event(EVT_MODIFIES);
  return update(*obj, program_next_block);
}

u32 fib_hal_kord_rec_shldi_delete(u32 /*type*/, fib_hal_obj* obj) {
  count_event(EVT_DELETES);
  const auto* attr = self_buffer<hal_rec_shldi_attr>(*obj);
  rldi_pd_ctx* ctx = engine_context(attr);
  if (!ctx) {
    TRACE_ERROR("Null attribute buffer", attr);
    return EINVAL;
  }

  if (const u32 rc = release_saved(*obj)) return rc;
  free_nh_cache(hal_context(attr));
  delete_v6_next_hops(ctx->v6);
  // The PW-HE records do not show what is already released, so they wait until the rest is gone.
  const u32 proto = fib_hal_kord_proto_from_pcode(attr->base.proto);
  if (const u32 rc = fib_hal_engine_rec_shldi_cleanup_guts(*ctx, true, true, proto)) return rc;
  DBG_EVENT("Successfully deleted rldi\n");

  if (!is_pwhe(hal_context(attr))) return 0;
  obj->post_process_req = 1;
  if (!has_pwhe_dummies(*attr) || !np_specific.pholdr_leaf_mode) return 0;
  return release_pwhe_dummies(*attr->pwhe_nrldi, *attr->pwhe_leaf);
}

/// `record` is the extended context, with the context as it was before the move.
u32 fib_hal_engine_rec_shldi_cleanup(u32 /*type*/, void* record) {
  auto* ext_ctx = static_cast<rldi_ext_ctx*>(record);
  // What this cannot release is left to the next update.
  if (ext_ctx) ext_ctx->cleanup_due = 0;
  if (const u32 rc = ext_ctx ? release_previous(ext_ctx->previous) : EINVAL) {
    TRACE_ERROR("Unable to cleanup rec rldi", rc);
    return rc;
  }
  DBG_EVENT("Successfully cleaned rLdi\n");
  return 0;
}

// ---- The operations table

struct related_kind {
  u32 type;
  u32 mode = BUF_MODE_DEFAULT;
};

constexpr related_kind SKIP_LEAF_KINDS[] = {
    {FIB_HAL_OBJECT_PI_LEAF, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_PI_LW_LDI},
    {FIB_HAL_OBJECT_PI_LDI},
    {FIB_HAL_OBJECT_CHILD_RLDI},
    {FIB_HAL_OBJECT_LSPA},
    {FIB_HAL_OBJECT_SR6A},
};
constexpr related_kind LEAF_MODE_FASTNRLDI_KINDS[] = {
    {FIB_HAL_OBJECT_PI_LEAF, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_PI_LW_LDI},
    {FIB_HAL_OBJECT_PI_LDI, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_ECDTRKR, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_IPENCAP, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_PI_NH},
    {FIB_HAL_OBJECT_PI_TABLE},
    {FIB_HAL_OBJECT_SR6A},
};
constexpr related_kind LEAF_MODE_KINDS[] = {
    {FIB_HAL_OBJECT_PI_LEAF, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_PI_LDI, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_IPENCAP, BUF_MODE_OPTIONAL},
    {FIB_HAL_OBJECT_PI_NH},
    {FIB_HAL_OBJECT_PI_TABLE},
    {FIB_HAL_OBJECT_SR6A},
};

std::span<const related_kind> related_kinds() {
  if (!np_specific.pholdr_leaf_mode) return SKIP_LEAF_KINDS;
  if (np_specific.fastnrldi_enabled) return LEAF_MODE_FASTNRLDI_KINDS;
  return LEAF_MODE_KINDS;
}

fib_hal_obj_spec build_spec() {
  fib_hal_obj_spec spec{
      .create = fib_hal_kord_rec_shldi_create,
      .modify = fib_hal_kord_rec_shldi_modify,
      .remove = fib_hal_kord_rec_shldi_delete,
      .cleanup = fib_hal_engine_rec_shldi_cleanup,
      .show = fib_hal_engine_rec_shldi_show,
      .eng_ctx_size = sizeof(rldi_pd_ctx),
      .ext_ctx_size = sizeof(rldi_ext_ctx),
      .hal_flags = FIB_HAL_SPEC_FLAG_BIT0,
  };
  u32 position = 0;
  for (const related_kind& kind : related_kinds()) {
    spec.buf_types[position] = kind.type;
    spec.buf_type_mode[position++] = kind.mode;
  }
  return spec;
}

}  // namespace

u32 rldi::get_prm_handle(const fib_hal_cltn_buf* cltn_buf, u64& hdl) {
  const u32 rc = fib_hal_engine_get_prm_handle(cltn_buf, &hdl);
  if (rc) TRACE_ERROR("Unable to get PRM handle", rc);
  return rc;
}

u32 fib_hal_engine_rec_shldi_init(u32 /*type*/, fib_hal_obj_spec* spec) {
  np_specific = {};
  if (const u32 rc = kord_hw_rec_shldi_init(&np_specific)) {
    TRACE_ERROR("NP specific init failed:", rc);
    return rc;
  }
  *spec = fib_hal_kord_rec_shldi_spec = build_spec();
  init_v6_compression();
  return 0;
}

void fib_hal_engine_set_rec_shldi_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}

u32 fib_hal_kord_rec_shldi_ensure_tid() { return trace_thread_id(); }
