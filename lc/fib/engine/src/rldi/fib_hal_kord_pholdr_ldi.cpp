// The placeholder LDI: one NR-LDI entry for a recursive path to point at and, on NPs whose
// recursive paths point at leaves, a leaf result in front of it.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_hw_leaf.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_rldi_buckets.h"
#include "fib_hal_kord_rldi_internal.h"
#include "fib_hal_kord_show.h"

TRACE_FILE(pholdr_ldi);

using namespace rldi;

fib_hal_obj_spec fib_hal_kord_pholdr_ldi_spec;

namespace {

/// 0 until the HAL has told it.
relaxed<u32> igp_ecmp_base;

const char* outcome_word(bool add) { return add ? "created" : "modified"; }

// ---- The entries

u32 release_entry(u64 hdl, kord_buddy_tbl kind, u32& index) {
  if (index == 0) return 0;
  const u32 rc = fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, kind, &index, 1);
  if (rc) {
    DBG_ERROR("fib_hal_kord_buddy_del_release() returned %#x(%s)", rc, cerr_strerror(rc));
    return rc;
  }
  index = 0;
  return 0;
}

/// What could not be released stays in the context, for the next attempt.
u32 fib_hal_kord_hw_delete_pholdr_ldi_entries(u64 hdl, pholdr_ldi_eng_ctx& ctx) {
  const pholdr_ldi_eng_ctx held = ctx;
  const u32 leaf_rc = release_entry(hdl, KORD_BUDDY_IP_LEAF, ctx.leaf_result_idx);
  if (release_entry(hdl, KORD_BUDDY_NR_LDI, ctx.nr_ldi_idx)) return EINVAL;
  DBG_EVENT("Deleted pholdr ldi resources (leaf-result=%#x, nr-ldi:%#x) in PRM",
            held.leaf_result_idx, held.nr_ldi_idx);
  return leaf_rc;
}

/// An entry that was granted is stored even when the unlock failed, so that delete finds it.
u32 store_reservation(const reservation& outcome, u32& index) {
  log_oor_failures(outcome, {.function = "fib_hal_kord_hw_reserve_pholdr_ldi_entries"});
  if (const u32 rc = outcome.status()) return rc;
  index = outcome.reply.base_lptr;
  if (outcome.unlock_rc || index != 0) return outcome.unlock_rc;
  DBG_ERROR("PRM reservation returned invalid index: %#x", index);
  return EINVAL;
}

u32 fib_hal_kord_hw_reserve_pholdr_ldi_entries(u64 hdl, pholdr_ldi_eng_ctx& ctx) {
  if (ctx.nr_ldi_idx != 0) {
    DBG_EVENT("ph-ldi nrLDI already allocated: %#x", ctx.nr_ldi_idx);
  } else {
    const reservation outcome = reserve_block(hdl, nr_ldi_table);
    if (const u32 rc = outcome.reserve_rc) {
      DBG_ERROR("PRM reservation error for phldi nr_ldi: %#x(%s)", rc, cerr_strerror(rc));
    }
    if (const u32 rc = store_reservation(outcome, ctx.nr_ldi_idx)) return rc;
  }
  if (!np_specific.pholdr_leaf_mode || ctx.leaf_result_idx != 0) return 0;

  const reservation outcome = reserve_block(hdl, ip_leaf_table);
  if (const u32 rc = outcome.reserve_rc) {
    DBG_ERROR("PRM reservation error for phldi leaf-res: %d(%s)", rc, cerr_strerror(rc));
  }
  if (const u32 rc = store_reservation(outcome, ctx.leaf_result_idx)) {
    fib_hal_kord_hw_delete_pholdr_ldi_entries(hdl, ctx);
    return rc;
  }
  DBG_EVENT("Reserved nrLdi idx: %#x leaf-result idx: %#x in PRM", ctx.nr_ldi_idx,
            ctx.leaf_result_idx);
  return 0;
}

/// A delete that failed half-way keeps the flag, although one of the entries is gone.
bool holds_all_entries(const pholdr_ldi_eng_ctx& ctx) {
  return (ctx.flags & PHOLDR_FLAG_RESERVED) && ctx.nr_ldi_idx != 0 &&
         (ctx.leaf_result_idx != 0 || !np_specific.pholdr_leaf_mode);
}

// ---- Building and writing

struct pholdr_build {
  ldi_build_buf lbuf;
  lbl_stats_info work_area;
  hw_leaf_result leaf_result;
};

hw_leaf_result build_leaf_result(u32 nr_ldi_idx, u32 ecmp_table_base) {
  hw_leaf_result result{};
  result.leaf_flag.fwd = 1;
  result.num_entry = 1;
  result.ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index = nr_ldi_idx;
  result.ecmp_table_base = ecmp_table_base;
  return result;
}

u32 fib_hal_engine_pholdr_ldi_process_update(fib_hal_obj& obj, const pholdr_ldi_eng_ctx& ctx,
                                             pholdr_build& build) {
  if (const u32 rc = fib_hal_kord_ldi_init_lbuf(FIB_HAL_PROTO_IPV4, 1, 1, &build.lbuf)) {
    DBG_ERROR("lbuf init failed");
    return rc;
  }
  if (const u32 rc = fib_hal_kord_lw_ldi_build_hw_entries(
          &build.lbuf, obj.databuf, &build.work_area, fib_hal_kord_pholdr_ldi_spec.buf_types,
          nullptr, nullptr, nullptr, FIB_HAL_OBJECT_PHOLDR_LDI)) {
    DBG_ERROR("Unable to fill lbuf for pholdr LDI\n");
    return rc;
  }

  u32 ecmp_base = igp_ecmp_base;
  if (ecmp_base == 0) {
    if (const u32 rc = fib_hal_get_pholdr_mod_table(&ecmp_base)) {
      DBG_ERROR("Unable to get igp ecmp base:rc = %#x(%s)\n", rc, cerr_strerror(rc));
      return rc;
    }
    igp_ecmp_base = ecmp_base;
  }
  build.leaf_result = build_leaf_result(ctx.nr_ldi_idx, ecmp_base);
  return 0;
}

/// The bucket goes first, since the leaf result points at it.
u32 fib_hal_kord_hw_program_pholdr_ldi_entries(fib_hal_obj& obj, u64 hdl,
                                               const pholdr_ldi_eng_ctx& ctx, pholdr_build& build,
                                               bool add) {
  if (const u32 rc =
          fib_hal_kord_nr_ldi_pgm_hw(&obj, &build.lbuf, &ctx.nr_ldi_idx, 1, &build.work_area)) {
    DBG_ERROR("Failed to program nr-ldi for pholdr. rc=%#x(%s)", rc, cerr_strerror(rc));
    return rc;
  }
  if (!np_specific.pholdr_leaf_mode) return 0;

  if (const u32 rc = write_entry(hdl, ip_leaf_table, add_or_mod(add), ctx.leaf_result_idx,
                                 build.leaf_result)) {
    DBG_ERROR("vyn_prm_srh_ip_leaf_result_%s() returned %#x(%s)", add ? "add" : "mod", rc,
              cerr_strerror(rc));
    return rc;
  }
  DBG_EVENT("Programmed pholdr ldi (leaf-result=%#x, nr-ldi:%#x) in PRM", ctx.leaf_result_idx,
            ctx.nr_ldi_idx);
  return 0;
}

// ---- A parent that is a leaf

hal_leaf* parent_leaf(fib_hal_obj& obj) {
  u32 type = 0;
  auto* leaf = related_buffer<hal_leaf>(fib_hal_kord_pholdr_ldi_spec.buf_types, obj.databuf,
                                        FIB_HAL_OBJECT_PI_LEAF, 0, &type);
  return type == FIB_HAL_OBJECT_LEAF && np_specific.pholdr_leaf_mode ? leaf : nullptr;
}

u32 record_parent_leaf(pholdr_ldi_eng_ctx& ctx, hal_leaf& leaf, bool add) {
  u32 ip_key = 0, label_key = 0, is_ip = 0;
  if (!engine_context(&leaf) ||
      fib_hal_engine_get_leaf_key_from_attr(leaf, nullptr, &ip_key, &label_key, &is_ip)) {
    ctx.flags &= ~PHOLDR_FLAG_LEAF_PARENT;
    DBG_ERROR("Unknown leaf parent for plc-holdr LDI\n");
    return EINVAL;
  }
  ctx.flags |= PHOLDR_FLAG_LEAF_PARENT;
  ctx.parent_leaf_key = is_ip ? ip_key : label_key;
  ctx.parent_is_ip_leaf = is_ip != 0;
  DBG_EVENT("Successfully %s pholdr ldi (leaf-parent)\n", outcome_word(add));
  return 0;
}

// ---- The slots

u32 fib_hal_kord_pholdr_ldi_create_mod_guts(u32 /*type*/, fib_hal_obj& obj, bool add) {
  u64 hdl = 0;
  if (!find_prm_handle(obj, hdl, trace_source, __func__)) return EINVAL;
  pholdr_ldi_eng_ctx* ctx = engine_context(self_buffer<hal_pholdr_ldi>(obj));
  if (!ctx) {
    DBG_ERROR("Got a NULL attribute buffer");
    return EINVAL;
  }
  if (hal_leaf* leaf = parent_leaf(obj)) return record_parent_leaf(*ctx, *leaf, add);

  if (!holds_all_entries(*ctx)) {
    if (const u32 rc = fib_hal_kord_hw_reserve_pholdr_ldi_entries(hdl, *ctx)) return rc;
    ctx->flags |= PHOLDR_FLAG_RESERVED;
  }
  pholdr_build build;
  if (const u32 rc = fib_hal_engine_pholdr_ldi_process_update(obj, *ctx, build)) return rc;
  if (ctx->flags & PHOLDR_FLAG_LEAF_PARENT) {
    DBG_EVENT("Successfully %s pholdr ldi (leaf-parent)\n", outcome_word(add));
    return 0;
  }

  if (const u32 rc = fib_hal_kord_hw_program_pholdr_ldi_entries(obj, hdl, *ctx, build, add)) {
    return rc;
  }
  ctx->flags |= PHOLDR_FLAG_PROGRAMMED;
  DBG_EVENT("Successfully %s pholdr ldi\n", outcome_word(add));
  return 0;
}

u32 fib_hal_kord_pholdr_ldi_create(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_pholdr_ldi_create_mod_guts(type, *obj, true);
}

u32 fib_hal_kord_pholdr_ldi_modify(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_pholdr_ldi_create_mod_guts(type, *obj, false);
}

u32 fib_hal_kord_pholdr_ldi_delete(u32 /*type*/, fib_hal_obj* obj) {
  const auto* attr = self_buffer<hal_pholdr_ldi>(*obj);
  pholdr_ldi_eng_ctx* ctx = engine_context(attr);
  if (!ctx) {
    DBG_ERROR("Null attribute buffer");
    return EINVAL;
  }
  free_nh_cache(hal_context(attr));
  u64 hdl = 0;
  if (!find_prm_handle(*obj, hdl, trace_source, __func__)) return EINVAL;

  // A reservation that failed half-way can leave an index without the flag.
  if (ctx->nr_ldi_idx != 0 || ctx->leaf_result_idx != 0) {
    if (const u32 rc = fib_hal_kord_hw_delete_pholdr_ldi_entries(hdl, *ctx)) return rc;
  }
  ctx->flags &= ~(PHOLDR_FLAG_RESERVED | PHOLDR_FLAG_PROGRAMMED);
  DBG_EVENT("Successfully deleted pholdr-ldi\n");
  return 0;
}

u32 fib_hal_kord_pholdr_ldi_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 show_leaf_result(u64 hdl, u32 index, fib_hal_shbuf* shbuf) {
  prm_disp_attr disp;
  if (const u32 rc = display_entry(hdl, ip_leaf_table, index, disp)) {
    DBG_ERROR("vyn_prm_srh_ip_leaf_get_hw_disp() returned %#x(%s)", rc, cerr_strerror(rc));
    return rc;
  }
  const u32 heading_rc = show_line(
      shbuf, "\nLeaf-result HW data for pholdr-ldi [index: %#x (BE)] (common to all NPs):\n",
      index);
  const u32 rc = show_entry_anyway(shbuf, heading_rc, disp);
  if (rc) DBG_ERROR("Error printing leaf-result data: error=%#x", rc);
  return 0;
}

u32 fib_hal_engine_pholdr_ldi_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 hdl = 0;
  if (!find_prm_handle(*obj, hdl, trace_source, __func__)) return EINVAL;
  const pholdr_ldi_eng_ctx* ctx = engine_context(self_buffer<hal_pholdr_ldi>(*obj));
  if (!ctx) {
    DBG_ERROR("Null attribute buffer");
    return EINVAL;
  }

  show_line(shbuf,
            "\nPholdr-ldi eng ctx:\n flags: %#x, nr_ldi_idx: %#x, leaf_result_idx: %#x\n"
            " parent_leaf_key: %#x, parent_is_ip_leaf: %#x\n",
            ctx->flags, ctx->nr_ldi_idx, ctx->leaf_result_idx, ctx->parent_leaf_key,
            ctx->parent_is_ip_leaf);
  if (!(ctx->flags & PHOLDR_FLAG_RESERVED)) return 0;

  if (np_specific.pholdr_leaf_mode) {
    if (const u32 rc = show_leaf_result(hdl, ctx->leaf_result_idx, shbuf)) return rc;
  }
  show_bucket(hdl, ctx->nr_ldi_idx, shbuf, trace_source, [&] {
    return show_line(shbuf,
                     "\nnrLDI HW data for pholdr-ldi [index: %s (BE)] (common to all NPs):\n",
                     lptr_text(nr_ldi_table, ctx->nr_ldi_idx).text);
  });
  return 0;
}

}  // namespace

u32 fib_hal_engine_pholdr_ldi_init(u32 /*type*/, fib_hal_obj_spec* spec) {
  *spec = fib_hal_kord_pholdr_ldi_spec = {
      .create = fib_hal_kord_pholdr_ldi_create,
      .modify = fib_hal_kord_pholdr_ldi_modify,
      .remove = fib_hal_kord_pholdr_ldi_delete,
      .cleanup = fib_hal_kord_pholdr_ldi_cleanup,
      .show = fib_hal_engine_pholdr_ldi_show,
      .pi_buf_type = FIB_HAL_OBJECT_PI_LDI,
      .pi_parent_buf_type = FIB_HAL_OBJECT_PI_LDI,
      .eng_ctx_size = sizeof(pholdr_ldi_eng_ctx),
      .buf_types = {FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_PI_LEAF},
      .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL},
  };
  return 0;
}
