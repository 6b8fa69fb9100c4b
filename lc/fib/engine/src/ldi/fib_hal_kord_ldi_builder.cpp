// The bucket builder: turns the paths of an LDI into the bucket images of a build buffer. The HAL
// has already spread the paths over the buckets. Nothing is written to the NPs here.

#include <algorithm>

#include "fib_hal_kord_ldi_internal.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_srv6.h"
#include "hal_lisp.h"
#include "plat_interface.h"

TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

u32 begin_build(block_build& build) {
  if (build.caller != FIB_HAL_OBJECT_NRLWLDI && build.caller != FASTNRLDI_CALLER) return 0;

  build.lwldi = self_buffer<hal_lwldi>(build.cltn_buf);
  if (!build.lwldi) {
    TRACE_ERROR("Unable to extract nrlwldi info from it self", build.caller);
    return EINVAL;
  }
  fib_hal_kord_fastnrldi_set(build.lwldi);
  if (build.caller == FASTNRLDI_CALLER) {
    build.is_fastnrldi_case = fib_hal_kord_fastnrldi_rack_serial(build.caller, build.lwldi);
  }
  return 0;
}

u32 set_nhid(const block_build& build, const bucket_path& path) {
  const u32 id = build.nhid ? build.nhid[path.bucket] : 0;
  if (id == 0 || !path.nh || build.is_fastnrldi_case) return 0;

  u32 nhid_label = 0;
  if (fib_hal_kord_is_nhid_fwd_allowed(id)) {
    if (const u32 rc = path_nhid(path.nh->u.rx.base.proto, id, nhid_label)) {
      TRACE_ERROR("nhid ip2mpls map failed", rc, id);
      return rc;
    }
  }
  if (nhid_label) {
    path.image.nhid_label = nhid_label;
    path.image.nr_ldi_flag.nhid_valid = 1;
  }
  return build.lwldi ? 0 : EINVAL;
}

u32 fill_next_hop(const block_build& build, u32 bucket, nh_all& nh, ldi_path_rec& path_rec) {
  const u64 obj_id = build.lwldi ? build.lwldi->base.pi_obj_identifier : 0;
  return fib_hal_kord_nr_ldi_fill_path(&build.lbuf, bucket, &nh, 0, build.proto, &path_rec,
                                       build.is_fastnrldi_case, obj_id, build.lwldi);
}

/// An LDI whose parent is a table drops or punts, as a special next hop would.
u32 fill_from_table(const block_build& build, u32 bucket, ldi_path_rec& path_rec) {
  const auto* table = build.related<hal_table>(FIB_HAL_OBJECT_PI_TABLE, 0);
  if (!table) {
    TRACE_ERROR("table_all ptr NULL", bucket);
    return EINVAL;
  }
  nh_pd_ctx scratch{};
  nh_all substitute{};
  substitute.type = FIB_HAL_OBJECT_NHINFO_SPECIAL;
  substitute.u.sp.nh_spl_type =
      table->default_drop ? FIB_HAL_NH_SPL_DEFAULT_DROP : FIB_HAL_NH_SPL_PUNT;
  substitute.u.sp.base.eng_pd_ctx = &scratch;
  return fill_next_hop(build, bucket, substitute, path_rec);
}

u32 fill_adjacency(const block_build& build, const bucket_path& path, ldi_path_rec& path_rec) {
  if (build.lwldi) path_rec.afi_proto = build.lwldi->afi_proto;
  if (const u32 rc = set_nhid(build, path)) return rc;
  return path.nh ? fill_next_hop(build, path.bucket, *path.nh, path_rec)
                 : fill_from_table(build, path.bucket, path_rec);
}

bool is_skipped(const block_build& build, const nh_all* nh) {
  return build.caller == FIB_HAL_OBJECT_NRLWLDI && build.lwldi->lw_flags.path_subset && nh &&
         !nh->u.rx.keep_path && !nh->u.sp.sp_rx.keep_path && !nh->u.te_nh.keep_path;
}

/// The next path takes the bucket, and must inherit nothing of the skipped one.
void clear_bucket(ldi_build_buf& lbuf, u32 bucket) {
  lbuf.u.ldi[bucket] = {};
  lbuf.per_np_map[bucket / 8] &= ~(1u << (bucket % 8));
  std::ranges::fill(lbuf.statsptr[bucket], 0);
}

u32 set_main_block_fields(const block_build& build, const bucket_path& path) {
  const hal_lwldi& lwldi = *build.lwldi;
  const nrlwldi_hal_pd_ctx* hal_ctx = hal_context(&lwldi);
  if (hal_ctx && (hal_ctx->attr_flags & HAL_LWLDI_BUCKET_ATTR_MASK) && lwldi.lw_flags.path_subset) {
    path.image.nr_ldi_flag.lwldi_attr = 1;
  }
  if (lwldi.sub_type != HAL_LWLDI_SUB_TYPE_FRR_PROTECTED) return 0;
  return set_frr_protected_adjacencies(build, path);
}

/// Where the NPs cannot carry MPLS over a BVI, the leaf does the counting for that path's label.
void note_bvi_label(block_build& build, const hal_li* li) {
  if (!mpls_bvi_unsupported) return;
  if (li) build.last_label_ctx = engine_context(li);
  if (!build.lbuf.bvi_li_ctx && (build.lbuf.build_flags & LDI_BUILD_LAST_PATH_BVI)) {
    build.lbuf.bvi_li_ctx = build.last_label_ctx;
  }
}

u32 set_labels_and_stats(const block_build& build, const bucket_path& path,
                         const ldi_path_rec& path_rec) {
  auto& stats = build.lsp.statsptr[path.bucket];
  if (path.image.nr_ldi_flag.fastnrldi) {
    copy_stats_words(stats, path_rec.statsptr[path.bucket], unset_words::copied, build.nps);
    return 0;
  }

  path.image.igp_local_label = build.lsp.local_label;
  path.image.nr_ldi_flag.igp_local_lbl_valid = build.lsp.local_label_valid & 1;
  if (const u32 rc = set_out_labels(build, path)) return rc;

  if (build.unlabelled_path_seen || build.lsp.local_label_valid) {
    path.image.label_stats_index = stats_word(stats, build.lbuf.txcid[path.bucket]);
  } else {
    build.lbuf.stats_np0[path.bucket] |= 1;
    use_default_stats_words(stats, build.nps);
  }
  return 0;
}

u8 np_bit_map_of(u32 txcid) {
  if (txcid == every_np_channel() || txcid >= LDI_TXCID_COMMON) return HW_NR_LDI_ALL_NPS;
  const u32 np = vyn_np_complex_to_np(txcid, 0);
  return np < FIB_HAL_MAX_NP ? 1u << np : 0;
}

/// Adds everything but the adjacency. The order matters: the forms share words.
u32 complete_bucket(block_build& build, const bucket_path& path, const ldi_path_rec& path_rec) {
  hw_nr_ldi& image = path.image;
  image.ldi_attr_word = build.ldi_attr_word ? *build.ldi_attr_word : 0;
  if (build.caller == FIB_HAL_OBJECT_NRLWLDI) {
    if (const u32 rc = set_main_block_fields(build, path)) return rc;
  }
  image.bucket_tag = path.bucket;
  note_bvi_label(build, path.li);

  if (const u32 rc = take_labels(build, path)) return rc;
  if (const u32 rc = set_labels_and_stats(build, path, path_rec)) return rc;

  image.np_bit_map = np_bit_map_of(build.lbuf.txcid[path.bucket]);
  if (const u32 rc = set_frr_adjacencies(build, path)) return rc;
  if (image.nr_ldi_flag.te_lfa_adj) image.np_bit_map = HW_NR_LDI_ALL_NPS;

  const u32 rc =
      vyn_kord_sr6info_populate_nrldi_entry(&image, build.buf_types, build.cltn_buf, path.path);
  if (rc) TRACE_ERROR("Failed to populate SR6Info fields in NRLDI result", rc, path.path);
  return rc;
}

/// One bucket per path, in order. A path that the subset leaves out gives its bucket to the next.
u32 build_path_buckets(block_build& build) {
  ldi_build_buf& lbuf = build.lbuf;
  for (u32 bucket = 0, index = 0; bucket < lbuf.nbuckets; ++index) {
    const bucket_path path{.bucket = bucket,
                           .path = index,
                           .image = lbuf.u.ldi[bucket],
                           .li = build.related<hal_li>(FIB_HAL_OBJECT_LI, index),
                           .nh = build.related<nh_all>(FIB_HAL_OBJECT_PI_NH, index)};
    const u8 build_flags = lbuf.build_flags;
    ldi_path_rec path_rec{};
    if (const u32 rc = fill_adjacency(build, path, path_rec)) return rc;

    if (is_skipped(build, path.nh)) {
      clear_bucket(lbuf, bucket);
      lbuf.build_flags = build_flags;
      continue;
    }
    if (const u32 rc = complete_bucket(build, path, path_rec)) return rc;
    ++bucket;
  }
  return 0;
}

}  // namespace

u32 fib_hal_kord_lw_ldi_build_hw_entries(ldi_build_buf* lbuf, fib_hal_cltn_buf* cltn_buf,
                                         lbl_stats_info* lsp, const u32* buf_types,
                                         const u32* ldi_attr_word, const u32* nhid,
                                         hal_path_adj* const* path_adj, u32 obj_caller_type) {
  if (lbuf->nbuckets == 0) {
    TRACE_ERROR("num bkts is zero", obj_caller_type);
    return EINVAL;
  }
  if (lbuf->nbuckets > LDI_MAX_BUCKETS) return EINVAL;
  if (!comm_context()) {
    TRACE_ERROR("lwldi build hw info invalid engine_ctx");
    return EINVAL;
  }
  std::ranges::fill(lbuf->per_np_map, 0);

  u32 proto = 0;
  if (const u32 rc = fib_hal_get_proto_from_attr_buf(cltn_buf, &proto)) {
    TRACE_ERROR("engine_get_proto failed", rc);
    return EINVAL;
  }
  KORD_ASSERT(lsp);
  *lsp = {};

  block_build build{.lbuf = *lbuf,
                    .lsp = *lsp,
                    .cltn_buf = cltn_buf,
                    .buf_types = buf_types,
                    .ldi_attr_word = ldi_attr_word,
                    .nhid = nhid,
                    .path_adj = path_adj,
                    .caller = obj_caller_type,
                    .proto = proto};
  if (const u32 rc = begin_build(build)) return rc;
  return build_path_buckets(build);
}
