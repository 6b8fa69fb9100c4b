// The TE next hop's operations table, and what all writers of its `te_nh` entries use.

#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_te_internal.h"
#include "hal_helper.h"
#include "plat_stats.h"

TRACE_FILE(te_nh);

using namespace te;

namespace {

/// Of the NP library's ECMP table bases, the one for NR-LDI blocks; 0 until it is first needed.
relaxed<u32> te_nh_ecmp_base;

/// A tunnel keeps its indices for life, so no backwalk leaves anything to free.
u32 fib_hal_kord_te_nh_cleanup(u32 /*object_type*/, void* /*record*/) { return 0; }

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_nhinfo_te_nh_spec{
    .create = fib_hal_kord_te_nh_create,
    .modify = fib_hal_kord_te_nh_modify,
    .remove = fib_hal_kord_te_nh_delete,
    .cleanup = fib_hal_kord_te_nh_cleanup,
    .show = fib_hal_kord_te_nh_show,
    .eng_ctx_size = sizeof(te_eng_pdctx),
    .buf_types = {FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_MPLS_FRR_PROT_NH, FIB_HAL_OBJECT_NRLWLDI},
    .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL, BUF_MODE_OPTIONAL},
};

u32 fib_hal_engine_te_nh_init(u32 object_type, fib_hal_obj_spec* spec) {
  if (object_type == FIB_HAL_OBJECT_TE_NH) {
    *spec = fib_hal_kord_nhinfo_te_nh_spec;
  } else {
    DBG_ERROR("%s: Error, bad type %d\n", __func__, object_type);
  }
  return 0;
}

void fib_hal_engine_set_tenh_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }

u32 fib_hal_kord_te_nh_get_tid() { return trace_thread_id(); }

// ---- Related objects

const hal_lwldi* te::related_ldi(const fib_hal_obj& obj, srte_ldi which) {
  u32 found_type = 0;
  const auto* ldi = related<hal_lwldi>(obj, FIB_HAL_OBJECT_NRLWLDI, which, &found_type);
  return found_type == FIB_HAL_OBJECT_NRLWLDI ? ldi : nullptr;
}

const hal_te_nh* te::related_tunnel(const fib_hal_obj& obj) {
  u32 found_type = 0;
  return fib_hal_get_helper_te_nh_object_buffer(0, &found_type, obj.databuf);
}

// ---- Images

hw_te_nh te::labelled_image(const hal_te_nh& te_nh) {
  hw_te_nh image{};
  image.label1 = te_nh.local_label;
  image.label1_valid = 1;
  if (te_nh.outlabel_valid) {
    image.label2 = te_nh.outlabel;
    image.label2_valid = 1;
  }
  return image;
}

void te::add_tunnel_over_tunnel(hw_te_nh& image, const hal_te_nh& te_nh) {
  if (!te_nh.tunnel_over_tunnel) return;
  image.tunnel_over_tunnel = 1;
  if (te_nh.outlabel_valid) {
    image.label3 = te_nh.outlabel;
    image.label3_valid = 1;
  }
}

void te::add_srte_paths(hw_te_nh& image, const hal_te_nh& te_nh) {
  image.sr_num_path = static_cast<u8>(te_nh.sr_num_path);
  image.ecmp_table_base = nr_ldi_ecmp_table_base(te_nh_ecmp_base);
}

hw_te_nh te::lsp_image(const hal_te_nh& te_nh, const te_eng_pdctx& ctx) {
  hw_te_nh image = labelled_image(te_nh);
  image.rx_adj_idx = ctx.rx_adj;
  image.tx_adj_idx = ctx.tx_adj;

  if (has_related_tunnel(te_nh)) {
    image.bkup_te_nh_idx = ctx.bkup_te_nh;
    if (te_nh.is_protected && te_nh.merge_point_label_valid) {
      image.label3 = te_nh.merge_point_label;
      image.label3_valid = 1;
    }
  } else if (is_tp(te_nh) && te_nh.is_protected) {
    image.bkup_te_nh_idx = ctx.bkup_te_nh;
    image.path_ss_idx = ctx.path_ss;
    image.path_ss_valid = ctx.path_ss != 0;
  }
  // Last, since its label takes the place of the merge point's.
  add_tunnel_over_tunnel(image, te_nh);
  return image;
}

// ---- Resources

reservation te::reserve_entry() {
  const reservation outcome = reserve_block(prm_ipv4_hdl, te_nh_table);
  if (outcome.lock_rc == 0) count_event(EVT_RESERVE);
  if (outcome.reserve_rc) count_event(EVT_RESERVE_FAILED);
  return outcome;
}

u32 fib_hal_kord_te_reserve_hwent(u32* lptr_out) {
  if (!lptr_out) return EINVAL;

  const reservation outcome = reserve_entry();
  if (outcome.lock_rc) {
    TRACE_ERROR("oor lock failed", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed %#x", outcome.verify_rc);
  if (outcome.reserve_rc) {
    *lptr_out = 0;
    return outcome.reserve_rc;
  }
  if (outcome.unlock_rc) {
    TRACE_ERROR("oor unlock failed %#x", outcome.unlock_rc);
    // The caller never learns of the index, so nobody else could free it.
    release_te_nh(prm_ipv4_hdl, outcome.reply.base_lptr);
    return outcome.unlock_rc;
  }
  *lptr_out = outcome.reply.base_lptr;
  return 0;
}

u32 te::ensure_stats(const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  if (ctx.flags & TE_FLAG_STATS) return 0;
  if (const u32 rc = fib_hal_kord_te_nh_alloc_stats(te_nh.tunnel_ifh, te_nh.proto, &ctx,
                                                    te_nh.base.pi_obj_identifier)) {
    TRACE_ERROR("te_nh alloc stats fail", rc, te_nh.tunnel_ifh, te_nh.proto);
    return rc;
  }
  ctx.flags |= TE_FLAG_STATS;
  return 0;
}

u32 te::move_slow_path_entry(const hal_te_nh& te_nh, te_eng_pdctx& ctx, u32 nhid) {
  u32 old_kept = 0;
  u32 new_was_valid = 0;
  const u32 rc = fib_hal_kord_pgm_slowpath_nhtbl_entry(FIB_HAL_OBJECT_TE_NH, &te_nh, ctx.nhid, nhid,
                                                       &old_kept, &new_was_valid);
  if (rc == 0) ctx.nhid = nhid;
  return rc;
}

u32 fib_hal_kord_tenh_pgmhw_incomplete(u32 modify, u32 te_nh_idx, const u32* stats_words) {
  hw_te_nh image{};
  image.incomplete = 1;

  const auto [rc, stopped] =
      write_copies(te_nh_table, add_or_mod(!modify), te_nh_idx, image, stats_words);
  if (stopped && !modify) TRACE_ERROR("tepgmhw incomp: prm_srh_add", rc, te_nh_idx);
  if (stopped && modify) TRACE_ERROR("tepgmhw incomp: prm_srh_mod", rc, te_nh_idx);
  return rc;
}
