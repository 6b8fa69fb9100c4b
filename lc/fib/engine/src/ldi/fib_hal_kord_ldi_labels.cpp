// The parts of a bucket that come from a path's label information and fast-reroute next hops.

#include <algorithm>
#include <span>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_label.h"
#include "fib_hal_kord_ldi_internal.h"
#include "plat_interface.h"

TRACE_FILE(nrlwldi);

namespace ldi {
namespace {

/// The contexts of a path's fast-reroute next hops; null for one that the path does not have.
struct frr_pair {
  const ipldp_frr_prot_eng_ctx* protect;
  const ipldp_frr_bkup_eng_ctx* backup;
  bool protect_lacks_context;
  bool backup_lacks_context;
};

frr_pair frr_next_hops(const block_build& build, u32 path) {
  const auto* protect =
      build.related<hal_ipldp_frr_protect>(FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH, path);
  const auto* backup = build.related<hal_ipldp_frr_backup>(FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH, path);
  return {.protect = engine_context(protect),
          .backup = engine_context(backup),
          .protect_lacks_context = protect && !engine_context(protect),
          .backup_lacks_context = backup && !engine_context(backup)};
}

/// The flags take the place of the rx adjacency.
void begin_lfa_form(hw_nr_ldi& image) {
  image.nr_ldi_flag.te_lfa_adj = 1;
  image.lfa_flags = {};
  image.lfa_flags.isIPLDP = 1;
}

void set_backup_label(hw_nr_ldi& image, u32 label) {
  image.backup_label = label;
  image.nr_ldi_flag.backup_label_valid = 1;
}

void set_backup_labels(hw_nr_ldi& image, u32 label, u32 pq_label) {
  set_backup_label(image, label);
  image.pq_label = pq_label;
  image.nr_ldi_flag.pq_label_valid = 1;
}

/// What the NP pushes on the backup path, by how far away the repair point is.
void set_repair_labels(hw_nr_ldi& image, const hal_li& li) {
  if (li.pq_tunnel_lbl_valid) {
    image.lfa_lbl = li.lfa_label;
    image.nr_ldi_flag.lfa_lbl_attr = li.lfa_lbl_valid;
    set_backup_labels(image, li.pq_tunnel_label, li.pq_label);
    image.nr_ldi_flag.pq_label_valid = li.pq_lbl_valid;
  } else if (li.pq_lbl_valid && li.lfa_lbl_valid) {
    set_backup_labels(image, li.lfa_label, li.pq_label);
  } else if (li.pq_lbl_valid) {
    set_backup_label(image, li.pq_label);
  } else if (li.lfa_lbl_valid && li.lfa_tunnel_lbl_valid) {
    set_backup_labels(image, li.lfa_tunnel_label, li.lfa_label);
  } else if (li.lfa_lbl_valid) {
    set_backup_label(image, li.lfa_label);
  } else if (li.bkup_lbl_valid && li.tunnel_label == 0) {
    set_backup_label(image, li.bkup_label);
  } else if (li.bkup_lbl_valid && li.tunnel_lbl_valid) {
    set_backup_labels(image, li.tunnel_label, li.bkup_label);
  }
}

void set_label_protection(hw_nr_ldi& image, const hal_li& li, const label_pd_ctx& label) {
  const bool te_lfa = li.sub_type == FIB_HAL_LI_TE_MIDPOINT && li.is_protected;
  const bool ipldp_lfa = li.sub_type == FIB_HAL_LI_PLAIN && li.ipldp_lfa;
  if (!te_lfa && !ipldp_lfa) return;

  begin_lfa_form(image);
  if (te_lfa) image.adj.te_lfa_adj_ptr.te_nh_adj_ptr = label.midpt_tenh_idx;
  image.lfa_flags.label_protected = 1;
  set_repair_labels(image, li);
}

void take_local_and_out_label(block_build& build, u32 bucket, const hal_li& li) {
  if (build.lwldi && build.lwldi->ldi_type == HAL_LDI_TYPE_LABEL_OPTIONAL && !li.out_lbl_valid &&
      !li.is_protected) {
    build.unlabelled_path_seen = true;
    return;
  }
  if (li.local_label <= MPLS_LABEL_MAX) {
    build.lsp.local_label = li.local_label;
    build.lsp.local_label_valid = 1;
  }
  build.lsp.out_label[bucket] = li.out_label;
  build.lsp.out_label_valid[bucket] = li.out_lbl_valid;
}

bool has_interface(const nh_all* nh) {
  if (!nh) return false;
  return nh->type == FIB_HAL_OBJECT_NHINFO_RX || nh->type == FIB_HAL_OBJECT_NHINFO_TX ||
         (nh->type == FIB_HAL_OBJECT_NHINFO_SPECIAL &&
          nh->u.sp.nh_spl_type == FIB_HAL_NH_SPL_GLEAN);
}

u32 take_label_stats(const block_build& build, const bucket_path& path, const label_pd_ctx& label) {
  auto& stats = build.lsp.statsptr[path.bucket];
  copy_stats_words(stats, label.stats_ptr, unset_words::kept, build.nps);
  if (label.flags & LABEL_FLAG_STATS_ALL_NP) {
    build.lbuf.stats_np0[path.bucket] |= 1;
    return 0;
  }

  // A bucket that forwards by nhid is counted where the packet enters, which may be any NP.
  const hal_path_adj* adj = build.path_adj ? build.path_adj[path.bucket] : nullptr;
  if (stats[build.nps.front()] == 0 || !adj || !has_interface(path.nh)) return 0;
  if (!adj->pd_adj) {
    TRACE_ERROR("get rx nhid capable: pd_adj NULL", path.bucket);
    return EAGAIN;
  }
  if (fib_hal_engine_nhid_capable(adj->pd_adj) && path.image.nhid_label) {
    ldi_set_bucket_per_np(build.lbuf, path.bucket);
  }
  return 0;
}

bool offers_uloop_stack(const hal_li* li) {
  return li && engine_cap_info.sr_uloop_supported && li->sub_type == FIB_HAL_LI_PLAIN &&
         !li->is_protected && !li->ipldp_lfa && !li->recursive && li->is_prim_lbl_stack;
}

bool is_unreserved_label(u32 label) {
  return label >= MPLS_LABEL_FIRST_UNRESERVED && label <= MPLS_LABEL_MAX;
}

u32 too_many_uloop_labels(const hal_li& li) {
  TRACE_ERROR("Exceeded maximum labels for SR uloop avoidance", li.prim_lbl_cnt);
  return ERANGE;
}

u32 set_uloop_labels(hw_nr_ldi& image, const hal_li& li, std::span<const u32> stack) {
  TRACE_EVENT("Setting output labels for SR uloop avoidance", li.base.pi_obj_identifier);
  if (li.is_bkp_lbl_stack) {
    TRACE_ERROR("Unexpected backup labels for SR uloop avoidance", li.base.pi_obj_identifier);
    return EINVAL;
  }

  const std::array slots{&image.igp_olbl, &image.lbl2, &image.lbl3};
  u32 taken = 0;
  for (const u32 label : stack) {
    if (label > MPLS_LABEL_MAX || label == MPLS_LABEL_IMPLICIT_NULL) {
      TRACE_EVENT("Skipped invalid output label for SR uloop avoidance", label);
      continue;
    }
    if (taken == slots.size()) return too_many_uloop_labels(li);
    *slots[taken++] = label;
  }
  image.nr_ldi_flag.igp_olbl_valid = taken >= 1;
  image.nr_ldi_flag.lbl2_valid = taken >= 2;
  image.nr_ldi_flag.lbl3_valid = taken == 3;
  image.nr_ldi_flag.multi_lbl = taken >= 2;
  return 0;
}

u32 set_sr_te_adjacencies(hw_nr_ldi& image, const frr_pair& frr) {
  if (frr.protect_lacks_context || frr.backup_lacks_context) return EINVAL;
  if (frr.protect) image.adj.tx_adj_index = frr.protect->tx_adj;
  if (frr.backup) {
    image.bkup_tx = frr.backup->tx_adj;
    image.rx_adj_index = frr.backup->backup.rx_adj_idx;
    image.np_bit_map = HW_NR_LDI_ALL_NPS;
  }
  return 0;
}

u32 set_lfa_backup(hw_nr_ldi& image, const hal_li* li, const frr_pair& frr) {
  if (frr.backup_lacks_context) return EINVAL;
  if (!frr.backup) return 0;

  begin_lfa_form(image);
  image.lfa_flags.uturn_check = li && !li->lfa_tunnel_lbl_valid && !li->uturn_exempt &&
                                !li->skip_uturn_check && !li->ipldp_lfa;
  image.adj.te_lfa_adj_ptr.te_nh_adj_ptr = frr.backup->pri_te_nh;
  if (frr.protect) {
    const hw_rx_adj_plain& primary = frr.protect->frr_special_rx_entry.plain;
    if (!primary.rx_adj_flag.adj_down) image.ifhandle = primary.ifh;
  }
  return 0;
}

}  // namespace

u32 set_frr_protected_adjacencies(const block_build& build, const bucket_path& path) {
  const frr_pair frr = frr_next_hops(build, path.path);
  if (frr.protect_lacks_context || frr.backup_lacks_context) return EINVAL;

  path.image.nr_ldi_flag.frr_protected = 1;
  if (frr.protect) path.image.adj.tx_adj_index = frr.protect->tx_adj;
  if (frr.backup) {
    path.image.bkup_tx_adj_index = frr.backup->tx_adj;
    path.image.rx_adj_index = frr.backup->backup.rx_adj_idx;
  }
  return 0;
}

u32 take_labels(block_build& build, const bucket_path& path) {
  build.lsp.local_label = 0;
  build.lsp.local_label_valid = 0;

  const bool next_hop_is_te_nh = path.nh && path.nh->type == FIB_HAL_OBJECT_TE_NH;
  if (next_hop_is_te_nh && build.lwldi && build.lwldi->afi_proto == FIB_HAL_PCODE_IPV6) {
    build.lsp.out_label[path.bucket] = MPLS_LABEL_IPV6_EXPLICIT_NULL;
    build.lsp.out_label_valid[path.bucket] = 1;
    return 0;
  }
  if (!path.li) return 0;
  const hal_li& li = *path.li;
  const label_pd_ctx* label = engine_context(&li);
  if (!label) return EINVAL;

  set_label_protection(path.image, li, *label);
  take_local_and_out_label(build, path.bucket, li);
  if (const u32 rc = take_label_stats(build, path, *label)) return rc;
  if (li.sub_type == FIB_HAL_LI_SR_TE) {
    path.image.nr_ldi_flag.sr_te_label = 1;
    path.image.sr_te_word = label->sr_te_lspa_tbl_idx;
    path.image.nr_ldi_flag.nhid_valid = 0;
  }
  if (li.li_attr) path.image.nr_ldi_flag.li_attr = 1;
  return 0;
}

u32 set_out_labels(const block_build& build, const bucket_path& path) {
  if (offers_uloop_stack(path.li)) {
    const hal_li& li = *path.li;
    if (li.prim_lbl_cnt > FIB_HAL_LI_MAX_STACK_LABELS) return too_many_uloop_labels(li);
    const std::span stack(li.prim_lbl_stack, li.prim_lbl_cnt);
    if (std::ranges::any_of(stack, is_unreserved_label)) {
      return set_uloop_labels(path.image, li, stack);
    }
  }
  const u32 valid = build.lsp.out_label_valid[path.bucket];
  path.image.nr_ldi_flag.igp_olbl_valid = valid & 1;
  path.image.igp_olbl = valid ? build.lsp.out_label[path.bucket] : 0;
  return 0;
}

u32 set_frr_adjacencies(const block_build& build, const bucket_path& path) {
  switch (path.li ? path.li->sub_type : FIB_HAL_LI_PLAIN) {
    case FIB_HAL_LI_SR_TE:
      return set_sr_te_adjacencies(path.image, frr_next_hops(build, path.path));
    case FIB_HAL_LI_NO_LFA:
    case FIB_HAL_LI_TE_MIDPOINT:
      return 0;
  }
  const bool takes_lfa = build.lwldi ? build.lwldi->sub_type != HAL_LWLDI_SUB_TYPE_FRR_PROTECTED
                                     : build.caller == FIB_HAL_OBJECT_COLLAPSED_LDI;
  return takes_lfa ? set_lfa_backup(path.image, path.li, frr_next_hops(build, path.path)) : 0;
}

}  // namespace ldi
