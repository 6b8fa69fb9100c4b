// Builds the images of a label leaf: the steps that all sub types share, and the labels that lead
// to an LDI, to a table lookup or into an MPLS-TP tunnel.

#include <algorithm>

#include "fib_hal_kord_label.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_rldi.h"

// Turns a label leaf and the objects under it into the hardware images that are later written to
// the label table. The entry point at the end checks the label, picks the image of the first
// running NP, collects the label info if the sub type needs it and then lets a builder for that
// sub type fill the image. The job handed from step to step refers to the caller's `pgm_np_all`
// and `lsp_stats`, so a builder can ask for separate images by clearing the first and setting the
// second. The finished image is then copied to the other running NPs.
TRACE_FILE(leaf);

using namespace leaves;

namespace {

constexpr u32 ROUTER_ALERT_LABEL = 1;

// ---- Over an LDI

u32 link_rldi(const image_job& job, const hal_rec_shldi_attr& rldi) {
  const auto* rldi_pd_ctx = engine_context(&rldi);
  KORD_ASSERT(rldi_pd_ctx);
  // Index 0 means that the LDI has no block in the table, so the leaf would point at nothing.
  if (rldi_pd_ctx->rldi_table_idx == 0) {
    TRACE_ERROR("rldi_table_idx - , leaf_ctx -  ", rldi_pd_ctx->rldi_table_idx,
                job.leaf.base.eng_pd_ctx);
    return EINVAL;
  }

  mpls_leaf_hw& image = job.image;
  link_eos_half(image, job.leaf, rldi_pd_ctx->rldi_table_idx, rldi_pd_ctx->num_entries);
  image.ecmp_table_base = ecmp_table_base_of(*rldi_pd_ctx);
  // Replaces what build_ldi_image set from the leaf: over an RLDI the image is recursive whatever
  // the leaf says, and the mspw flag is dropped.
  image.leaf_flag.recursive = 1;
  image.leaf_flag.non_recursive = 0;
  image.leaf_flag.mspw = 0;

  const auto* lspa = job.fetch<hal_lspa>(FIB_HAL_OBJECT_LSPA);
  // Without a label stack the image is complete. The recursive label counters below are therefore
  // only set up for a leaf that has one.
  if (!lspa) return 0;
  // Stays 0 when the whole stack fits inline, since link_label_stack writes it only for longer
  // ones.
  u32 ext_lsp_ptr = 0;
  const u32 rc =
      link_label_stack(job.cltn_buf, *lspa, nullptr, image.ldi.inline_label, ext_lsp_ptr);
  if (rc) return rc;
  image.ldi.ext_lsp_ptr = ext_lsp_ptr;

  if (!job.leaf.recursive_label_stats) return 0;
  // The counters have a base per NP, so one image can no longer serve all of them.
  job.pgm_np_all = 0;
  if (job.label_ctx) {
    job.lsp_stats = job.label_ctx->stats_ptr;
    image.leaf_flag.recursive_label_stats = 1;
  } else {
    TRACE_ERROR("LEAF-MPLS-REC: Null label px ctx ", job.leaf.base.eng_pd_ctx);
  }
  return 0;
}

u32 link_collapsed_ldi(const image_job& job, const hal_collapsed_ldi& ldi) {
  const auto* coll_ldi_pd_ctx = engine_context(&ldi);
  KORD_ASSERT(coll_ldi_pd_ctx);
  if (coll_ldi_pd_ctx->nrldi_table_idx == 0) {
    TRACE_ERROR("Invalid nrldi_table_idx: Leaf_ctx: ", job.leaf.base.eng_pd_ctx);
    return EINVAL;
  }
  link_eos_half(job.image, job.leaf, coll_ldi_pd_ctx->nrldi_table_idx,
                coll_ldi_pd_ctx->num_entries);
  job.image.leaf_flag.non_recursive = 1;
  job.image.ecmp_table_base = ecmp_table_bases().nr_ldi;
  return 0;
}

void link_lwldi_block(const image_job& job, const lwldi_pd_ctx& ldi) {
  mpls_leaf_hw& image = job.image;
  // The PBTS block is used only if the caller permits it and the LDI has one. Otherwise the leaf
  // falls back to the plain block with its own bucket count.
  if (job.pbts_allowed && has_pbts_block(ldi)) {
    TRACE_EVENT("linking to pbts ldi %d\n", ldi.pbts_ldi_tbl_idx);
    image.leaf_flag.pbts = 1;
    link_eos_half(image, job.leaf, ldi.pbts_ldi_tbl_idx, HW_LEAF_PBTS_ENTRIES);
  } else {
    link_eos_half(image, job.leaf, ldi.ldi_tbl_idx, ldi.nbuckets);
  }
  image.ecmp_table_base = ecmp_table_bases().nr_ldi;

  if (job.leaf.self_label) {
    image.self_label = job.leaf.mpls.label;
    image.leaf_flag.self_label_valid = 1;
    image.leaf_flag.local_pop = 1;
  }
}

u32 link_lwldi(const image_job& job, const hal_lwldi& lwldi) {
  const lwldi_pd_ctx* ldi = engine_context(&lwldi);
  if (!ldi || ldi->ldi_tbl_idx == 0) {
    TRACE_ERROR("lwldi_pd_ctx->ldi_tbl_idx[NP_CP_0] is NULL: leaf_ctx ", job.leaf.base.eng_pd_ctx);
    return EINVAL;
  }
  job.image.leaf_flag.deag = ldi->need_mpls_leaf_vpn_special & 1;
  // A recursive leaf takes nothing but the deag flag from this LDI: no index, no fwd flag and no
  // counters.
  if (job.leaf.recursive) return 0;

  // The fast-track helper fills the image in place of link_lwldi_block. It gets the addresses of
  // the job's outputs, so it can also choose counters and per-NP images.
  if (ldi->flags & LWLDI_FLAG_MPLS_FASTTRACK) {
    const u32 rc = vyn_fib_hal_prepare_fasttrack_hw_mpls_leaf(&job.leaf, &job.image, ldi,
                                                              &job.pgm_np_all, &job.lsp_stats);
    if (rc) return rc;
  } else {
    link_lwldi_block(job, *ldi);
  }

  if (ldi->need_mpls_leaf_vpn_special && ldi->mpls_special_val) {
    job.count_per_np(ldi->mpls_special_val->stats_ptr);
  }
  return 0;
}

u32 link_ldi(const image_job& job) {
  u32 buf_type = 0;
  const void* ldi = find_lwldi(job.buf_types, job.cltn_buf, &buf_type);
  // The second lookup runs only when there is no LWLDI. Either one sets `buf_type`, which decides
  // the cast below.
  if (!ldi) ldi = job.fetch<void>(FIB_HAL_OBJECT_PI_LDI, &buf_type);

  // The 0 sends a missing object to the default branch, so that no cast is made from a null
  // pointer.
  switch (ldi ? buf_type : 0) {
    case FIB_HAL_OBJECT_REC_SHLDI:
      return link_rldi(job, *static_cast<const hal_rec_shldi_attr*>(ldi));
    case FIB_HAL_OBJECT_COLLAPSED_LDI:
      return link_collapsed_ldi(job, *static_cast<const hal_collapsed_ldi*>(ldi));
    case FIB_HAL_OBJECT_NRLWLDI:
      return link_lwldi(job, *static_cast<const hal_lwldi*>(ldi));
    default:
      TRACE_ERROR("Invalid buf_type ", buf_type, job.leaf.base.eng_pd_ctx);
      return EINVAL;
  }
}

u32 build_ldi_image(const image_job& job) {
  const hal_leaf& leaf = job.leaf;
  mpls_leaf_hw& image = job.image;
  if (leaf.sub_type == FIB_HAL_LEAF_MPLS_VPN) image.table_id = leaf.table_id;
  if (leaf.sub_type == FIB_HAL_LEAF_MPLS_MSPW) {
    image.leaf_flag.mspw = 1;
    // `label_ctx` cannot be null here: needs_label_info covers this sub type, and fetch_label_info
    // fails if the context is missing.
    job.count_per_np(job.label_ctx->stats_ptr);
  }

  // Has to precede link_ldi, which overrides these flags for some kinds of LDI.
  image.leaf_flag.recursive = leaf.recursive;
  image.leaf_flag.non_recursive = !leaf.recursive;
  // Packets with the router alert label are punted, so no LDI is looked up and a missing one is no
  // error.
  if (leaf.mpls.label != ROUTER_ALERT_LABEL) return link_ldi(job);
  image.leaf_flag.punt = 1;
  return 0;
}

// ---- Without one

void build_deag_image(const image_job& job) {
  hw_mpls_leaf_flags& flags = job.image.leaf_flag;
  job.image.table_id = job.leaf.table_id;
  flags.fwd = 1;
  // The two flags exclude each other: GAL_LABEL is marked non-recursive, and all other labels are
  // marked deag.
  flags.non_recursive = job.leaf.mpls.label == GAL_LABEL;
  flags.deag = job.leaf.mpls.label != GAL_LABEL;
  // This sub type may come without label info, so the context can be null, unlike in the TP and
  // MSPW builders.
  job.count_per_np(job.label_ctx ? job.label_ctx->stats_ptr : nullptr);
}

void build_tp_image(const image_job& job) {
  mpls_leaf_hw& image = job.image;
  // The eos bit picks one of two actions: with more labels below, the label is popped locally; at
  // the bottom of the stack the deag flag is set instead.
  image.leaf_flag.local_pop = job.leaf.mpls.eos == 0;
  image.leaf_flag.deag = job.leaf.mpls.eos != 0;
  image.tp.tp_word = job.li->tp_word;
  // Same form as a key that label_key_of builds without the merge and with eos clear: tunnel label
  // 100 gives 200.
  if (job.li->tunnel_lbl_valid) image.tp.label_key = job.li->tunnel_label * 2;
  job.count_per_np(job.label_ctx->stats_ptr);
}

// ---- All sub types

/// The merge indexes the label hash with the label.
u32 check_label_range(u32 label) {
  const fib_hal_engine_rsrc* mpls = rsrc_context(FIB_HAL_PROTO_MPLS);
  if (!mpls) return EINVAL;
  // Without the merge the hash is not used, so neither the limit nor the hash table matters.
  if (!mpls->eos_merge_mode) return 0;

  // The limit is exclusive: with max_labels at 1000, label 999 passes and 1000 is refused with
  // ENOTSUP.
  if (label >= mpls->max_labels) {
    raise_formatted(tav_msg_rec_plat_fib_error_not_supp,
                    "Out of range label key:%d, H/W supported max label key:%d", label,
                    mpls->max_labels - 1);
    return ENOTSUP;
  }
  return fib_hal_label_hash ? 0 : EINVAL;
}

bool needs_label_info(const hal_leaf& leaf) {
  // Relies on the order of the enum: a sub type placed between these two is taken to need label
  // info as well.
  return leaf.recursive_label_stats || leaf.sub_type == FIB_HAL_LEAF_MPLS_TP ||
         (leaf.sub_type >= FIB_HAL_LEAF_MPLS_MSPW && leaf.sub_type <= FIB_HAL_LEAF_MPLS_PWHE_DISPO);
}

// Success guarantees both `li` and `label_ctx` for every sub type but DEAG, and the builders use
// them without a check on that ground.
u32 fetch_label_info(image_job& job) {
  const pd_leaf_ctx* ctx = job.leaf.base.eng_pd_ctx;
  const bool is_pwhe = job.leaf.sub_type == FIB_HAL_LEAF_MPLS_PWHE_DISPO;
  job.li = job.fetch<hal_li>(FIB_HAL_OBJECT_LI);
  job.label_ctx = engine_context(job.li);

  if (!job.li) {
    TRACE_ERROR("hal_li_all is NULL. Leaf_ctx ", ctx);
    if (is_pwhe) TRACE_ERROR("hal_li_all is NULL: leaf_ctx ", ctx);
    return job.leaf.sub_type == FIB_HAL_LEAF_MPLS_DEAG ? 0 : EINVAL;
  }
  if (!job.label_ctx) {
    TRACE_ERROR("label_pd_ctx is NULL.LEAf_ctx ", ctx);
    if (is_pwhe) TRACE_ERROR("label_pd_ctx is NULL: leaf_ctx ", ctx);
    return EINVAL;
  }
  return 0;
}

u32 build_image(const image_job& job) {
  switch (job.leaf.sub_type) {
    case FIB_HAL_LEAF_MPLS:
    case FIB_HAL_LEAF_MPLS_VPN:
    case FIB_HAL_LEAF_MPLS_MSPW:
      return build_ldi_image(job);
    case FIB_HAL_LEAF_MPLS_DEAG:
      build_deag_image(job);
      return 0;
    case FIB_HAL_LEAF_MPLS_VPLS:
      build_vpls_image(job);
      return 0;
    case FIB_HAL_LEAF_MPLS_VPWS:
      return build_vpws_image(job);
    case FIB_HAL_LEAF_MPLS_PWHE_DISPO:
      return build_pwhe_image(job);
    case FIB_HAL_LEAF_MPLS_TP:
      build_tp_image(job);
      return 0;
    default:
      return 0;
  }
}

// Skips the source image itself and NPs that are down, whose images keep their old content. The
// smaller of the two limits keeps the loop inside the array.
void copy_to_other_nps(const mpls_leaf_hw& image, mpls_leaf_hw* images) {
  const u32 np_count = std::min(vyn_np_how_many(), HW_MPLS_LEAF_IMAGES);
  for (u32 np = 0; np < np_count; ++np) {
    if (&images[np] != &image && fib_hal_kord_is_np_up(np)) images[np] = image;
  }
}

}  // namespace

// Writes only the half that belongs to the leaf's eos bit and leaves the other index as it was.
// The entry count is a single field, so it does not distinguish the halves.
void leaves::link_eos_half(mpls_leaf_hw& image, const hal_leaf& leaf, u32 ldi_index,
                           u16 num_entry) {
  if (leaf.mpls.eos) {
    image.ldi.eos1_ldi_idx = ldi_index;
  } else {
    image.ldi.eos0_ldi_idx = ldi_index;
  }
  image.leaf_flag.eos_select = leaf.mpls.eos != 0;
  image.leaf_flag.fwd = 1;
  image.num_entry = num_entry;
}

u32 fib_hal_kord_get_mpls_leaf_result(mpls_leaf_hw* images, hal_leaf* leaf, u32* pgm_np_all,
                                      u32** lsp_stats, const fib_hal_obj_spec* spec,
                                      fib_hal_cltn_buf* cltn_buf, pwhe_tcam_addrs* pwhe_tcam,
                                      u32 pbts_allowed) {
  if (!images || !leaf) {
    TRACE_ERROR("Invalid argument buf or hal_leaf ptr ", images, leaf);
    return EINVAL;
  }
  // Comes before the first write to an image, so a refused label leaves the caller's images
  // untouched.
  if (const u32 rc = check_label_range(leaf->mpls.label)) return rc;
  const u32 first_np = first_running_np();
  // FIB_HAL_MAX_NP is the answer when no NP is running. It must not be used as an index, and the
  // caller can try again later.
  if (first_np == FIB_HAL_MAX_NP) return EAGAIN;

  mpls_leaf_hw& image = images[first_np];
  // A punted leaf needs no LDI, label info or counters, so none are looked up and their absence is
  // no error.
  if (leaf->flags & FIB_HAL_LEAF_FLAG_PUNT) {
    image.leaf_flag.punt = 1;
    return 0;
  }
  if (leaf->label_attr) {
    image.attr.label_attr = *leaf->label_attr;
    image.attr.label_attr_copy = *leaf->label_attr;
  }

  image_job job{*leaf,           image,    *pgm_np_all, *lsp_stats,
                spec->buf_types, cltn_buf, pwhe_tcam,   pbts_allowed != 0};
  if (needs_label_info(*leaf)) {
    if (const u32 rc = fetch_label_info(job)) return rc;
  }

  *pgm_np_all = 1;
  // P2MP gets the whole array and not just one image, and so bypasses both build_image and the
  // copy below.
  if (leaf->sub_type == FIB_HAL_LEAF_MPLS_P2MP) return build_p2mp_images(job, images);
  const u32 rc = build_image(job);
  // Must follow build_image, which may clear the flag and has to finish the image first. While the
  // flag is set, programming uses a single image and copies would serve nothing.
  if (!*pgm_np_all) copy_to_other_nps(image, images);
  return rc;
}
