// Builds an ECD LDI from its child. A label leaf has an LDI that the entry can share. A TE or GRE
// tunnel has none, so it gets the "preferred path": a dummy NR-LDI of one bucket. Any other child,
// or a missing one, leaves the entry all zero, which forwards nothing.

#include "fib_hal_kord_ecdldi_internal.h"
#include "fib_hal_kord_iptunl.h"
#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_leaf.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_te.h"

TRACE_FILE(ecdldi);

namespace {

relaxed<u32> cached_ecmp_table_base;

struct ecd_images {
  hw_leaf_result l2_vpn_ldi_hw{};
  hw_nr_ldi mpls_preferred_path{};

  bool over_tunnel() const {
    return mpls_preferred_path.nr_ldi_flag.te_lfa_adj || mpls_preferred_path.nr_ldi_flag.ip_tunnel;
  }
};

template <typename Attrs>
Attrs* child_buffer(const fib_hal_obj& obj, u32 kind, u32* found_type = nullptr) {
  return related_buffer<Attrs>(fib_hal_kord_ecdldi_spec.buf_types, obj.databuf, kind, 0,
                               found_type);
}

// ---- Over a label leaf

hw_leaf_result entry_from_label(const mpls_leaf_hw& label, u32 ecmp_table_base) {
  hw_leaf_result entry{};
  entry.leaf_flag.fwd = label.leaf_flag.fwd;
  entry.leaf_flag.recursive = label.leaf_flag.recursive;
  entry.leaf_flag.single_rldi_path = label.leaf_flag.single_rldi_path;
  entry.num_entry = label.num_entry;
  entry.ecmp_table_base = ecmp_table_base;

  const u32 ldi_idx = label.leaf_flag.eos_select ? label.ldi.eos1_ldi_idx : label.ldi.eos0_ldi_idx;
  if (label.leaf_flag.recursive) {
    hw_leaf_recursive& link = entry.ldi_entry_type.recursive_fwd_entry;
    std::ranges::copy(label.ldi.inline_label, link.inline_label);
    link.rldi_index = ldi_idx;
    link.ext_lspa_ptr = label.ldi.ext_lsp_ptr;
  } else {
    entry.ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index = ldi_idx;
    if (label.leaf_flag.pbts) entry.num_entry = HW_LEAF_PBTS_ENTRIES;
  }
  return entry;
}

hw_leaf_result entry_over_leaf(const fib_hal_obj& obj, u32 ecmp_table_base) {
  u32 found_type = 0;
  auto* leaf = child_buffer<hal_leaf>(obj, FIB_HAL_OBJECT_PI_LEAF, &found_type);
  if (!leaf || found_type != FIB_HAL_OBJECT_LEAF) return {};

  mpls_leaf_hw labels[HW_MPLS_LEAF_IMAGES] = {};
  u32 pgm_np_all = 1;
  u32* lsp_stats = nullptr;
  if (const u32 rc = fib_hal_kord_get_mpls_leaf_result(labels, leaf, &pgm_np_all, &lsp_stats,
                                                       &fib_hal_kord_ecdldi_spec, obj.databuf,
                                                       nullptr, /*pbts_allowed=*/1)) {
    TRACE_ERROR("ECD LDI fib_hal_kord_get_mpls_leaf_result Failed", rc);
    return {};
  }
  return entry_from_label(labels[running_nps().front()], ecmp_table_base);
}

// ---- Over a tunnel

u32 point_at_te_tunnel(const hal_te_nh& tunnel, hw_nr_ldi& bucket) {
  const te_eng_pdctx* te_pd = engine_context(&tunnel);
  if (!te_pd) {
    TRACE_ERROR("ECD LDI te_pd null");
    return EINVAL;
  }
  bucket.nr_ldi_flag.igp_local_lbl_valid = 1;
  bucket.nr_ldi_flag.te_lfa_adj = 1;
  bucket.adj.te_lfa_adj_ptr.te_nh_adj_ptr = te_pd->te_nh_idx;
  return 0;
}

u32 point_at_gre_tunnel(const hal_iptunl& tunnel, hw_nr_ldi& bucket) {
  const iptunl_pd_ctx* gre_pd = iptunl_tx_ctx(tunnel);
  if (!gre_pd) {
    TRACE_ERROR("ECD LDI gre engine ctx is  null");
    return EINVAL;
  }
  bucket.nr_ldi_flag.ip_tunnel = 1;
  bucket.adj.tx_adj_index = gre_pd->tx_adj_idx;
  bucket.rx_adj_index = gre_pd->rx_adj_idx;
  return 0;
}

u32 ensure_preferred_path_index(const fib_hal_obj& obj, ecdldi_pd_ctx& ctx) {
  if (ctx.pref_path_ldi_idx != 0) return 0;

  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl)) {
    TRACE_ERROR("fib_hal_engine_get_prm_handle Failed ", rc);
    return EINVAL;
  }
  const u32 rc =
      fib_hal_kord_reserve_hw_ldi_entries(hdl, LDI_BLOCK_LW_NR_LDI, &ctx.pref_path_ldi_idx, 1);
  if (rc) TRACE_ERROR("PrefPath: reserve_hw_ldi_entries for Dumy LDI Failed", rc);
  return rc;
}

u32 build_over_next_hop(const fib_hal_obj& obj, ecdldi_pd_ctx& ctx, ecd_images& images) {
  const auto* nh = child_buffer<nh_all>(obj, FIB_HAL_OBJECT_PI_NH);
  if (!nh || (nh->type != FIB_HAL_OBJECT_TE_NH && nh->type != FIB_HAL_OBJECT_IPTUNL_NH)) return 0;

  hw_nr_ldi& bucket = images.mpls_preferred_path;
  u32 rc = nh->type == FIB_HAL_OBJECT_TE_NH ? point_at_te_tunnel(nh->u.te_nh, bucket)
                                            : point_at_gre_tunnel(nh->u.iptunl, bucket);
  if (rc == 0) rc = ensure_preferred_path_index(obj, ctx);
  if (rc) return rc;

  hw_leaf_result& entry = images.l2_vpn_ldi_hw;
  entry.leaf_flag.fwd = 1;
  entry.num_entry = 1;
  entry.ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index = ctx.pref_path_ldi_idx;
  return 0;
}

/// The bucket has no counter of its own, and so counts on the one that such entries share.
lbl_stats_info shared_counter_words() {
  lbl_stats_info stats{};
  const fib_hal_engine_rsrc* comm = rsrc_context(FIB_HAL_PROTO_COMM);
  if (!comm) {
    TRACE_ERROR("HAL engine Rsrc ctx missing \n");
    return stats;
  }
  copy_stats_words(stats.statsptr[0], comm->np_stats_base);
  return stats;
}

u32 write_preferred_path(fib_hal_obj& obj, u32 index, const hw_nr_ldi& bucket) {
  ldi_build_buf lbuf;
  if (const u32 rc = fib_hal_kord_ldi_init_lbuf(FIB_HAL_PROTO_MPLS, 1, 1, &lbuf)) {
    TRACE_ERROR(" init_lbuf Failed ", rc);
    return EINVAL;
  }
  lbuf.u.ldi[0] = bucket;
  lbuf.u.ldi[0].np_bit_map = HW_NR_LDI_ALL_NPS;

  const lbl_stats_info stats = shared_counter_words();
  const u32 rc = fib_hal_kord_nr_ldi_pgm_hw(&obj, &lbuf, &index, 1, &stats);
  if (rc) TRACE_ERROR("dummy nr_ldi hw pgm Failed ", rc, index);
  return rc;
}

// ---- Any child

u32 vyn_fib_build_ecd_ldi(const fib_hal_obj& obj, const hal_ecdldi& ecdldi, ecdldi_pd_ctx& ctx,
                          ecd_images& images) {
  if (ecdldi.is_resolve == ECD_LDI_UNRESOLVED) {
    images.l2_vpn_ldi_hw.num_entry = 1;
    ctx.flags = (ctx.flags | ECDLDI_FLAG_UNRESOLVED) & ~ECDLDI_FLAG_RESOLVED;
    return 0;
  }
  if (ecdldi.is_resolve != ECD_LDI_RESOLVED) return 0;

  const u32 ecmp_table_base = nr_ldi_ecmp_table_base(cached_ecmp_table_base);
  if (ecdldi.child_buf_type == FIB_HAL_OBJECT_PI_LEAF) {
    images.l2_vpn_ldi_hw = entry_over_leaf(obj, ecmp_table_base);
  } else if (const u32 rc = build_over_next_hop(obj, ctx, images)) {
    return rc;
  }
  ctx.flags = (ctx.flags | ECDLDI_FLAG_RESOLVED) & ~ECDLDI_FLAG_UNRESOLVED;
  return 0;
}

/// The bucket goes first, since the entry points at it.
u32 write_images(fib_hal_obj& obj, const hal_ecdldi& ecdldi, const ecd_images& images, u32 is_add) {
  if (images.over_tunnel()) {
    const u32 index = engine_context(&ecdldi)->pref_path_ldi_idx;
    if (const u32 rc = write_preferred_path(obj, index, images.mpls_preferred_path)) return rc;
  }
  const u32 rc = fib_hal_kord_pgm_l2vpn_ldi(&obj, &images.l2_vpn_ldi_hw, &ecdldi, is_add);
  if (rc) TRACE_ERROR("fib_hal_kord_pgm_l2vpn_ldi Failed ", rc);
  return rc;
}

}  // namespace

u32 fib_hal_kord_ecdldi_create_modify(u32 /*type*/, fib_hal_obj* obj, u32 do_program, u32 is_add) {
  const auto* ecdldi = self_buffer<hal_ecdldi>(*obj);
  if (!ecdldi) {
    TRACE_ERROR("fib_hal_get_self_buf Failed ");
    return EINVAL;
  }
  if (!hal_context(ecdldi)) {
    TRACE_ERROR(" ECD hal_pd_ctx NULL ");
    return EINVAL;
  }
  if (ecdldi->is_p2mp) {
    obj->post_process_req = 1;
    TRACE_EVENT(" ECD: P2MP: post_process_required is set ");
    return 0;
  }

  ecdldi_pd_ctx* ctx = engine_context(ecdldi);
  if (!ctx) {
    TRACE_ERROR(" Null ecdldi_pd_ctx ");
    return EINVAL;
  }
  if (ctx->flags & ECDLDI_FLAG_DELETED) {
    TRACE_ERROR(" Unexpected MODIFY on a deleted ECD LDI object ", ctx->flags);
    return 0;
  }
  if (ctx->l2vpn_ldi_idx == 0) {
    TRACE_ERROR("ECD LDI has no l2vpn_ldi index", ctx->flags);
    return EINVAL;
  }

  ecd_images images;
  if (const u32 rc = vyn_fib_build_ecd_ldi(*obj, *ecdldi, *ctx, images)) {
    TRACE_ERROR(" vyn_fib_build_ecd_ldi Failed ", rc);
    return rc;
  }
  if (do_program) {
    if (const u32 rc = write_images(*obj, *ecdldi, images, is_add)) return rc;
  }
  obj->post_process_req = 1;
  return 0;
}
