#include "builders/label.h"

#include <numeric>
#include <span>

namespace standin {
namespace {

/// Answers the whole count, also where `room` holds fewer.
u32 copy_labels(const std::vector<u32>& labels, std::span<u32> room) {
  std::copy_n(labels.begin(), std::min(labels.size(), room.size()), room.begin());
  return labels.size();
}

}  // namespace

blueprint<hal_li> label_info(u32 local_label, u32 sub_type) {
  blueprint<hal_li> plan(FIB_HAL_OBJECT_LI);
  plan.attrs.base.proto = FIB_HAL_PCODE_MPLS;
  plan.attrs.afi_proto = FIB_HAL_PCODE_IPV4;
  plan.attrs.sub_type = sub_type;
  plan.attrs.local_label = local_label;
  return plan;
}

blueprint<hal_li> swap_label(u32 local_label, u32 out_label, object_ref next_hop, u32 sub_type) {
  auto plan = label_info(local_label, sub_type);
  plan.attrs.out_label = out_label;
  plan.attrs.out_lbl_valid = 1;
  return plan.with(FIB_HAL_OBJECT_PI_NH, next_hop);
}

blueprint<hal_li> pop_label(u32 local_label, object_ref next_hop, u32 sub_type) {
  auto plan = label_info(local_label, sub_type);
  plan.attrs.out_label = MPLS_LABEL_IMPLICIT_NULL;
  plan.attrs.php = 1;
  return plan.with(FIB_HAL_OBJECT_PI_NH, next_hop);
}

blueprint<hal_li> recursive_label(u32 local_label, u32 out_label, u32 sub_type) {
  auto plan = swap_label(local_label, out_label, {}, sub_type);
  plan.attrs.recursive = 1;
  return plan;
}

blueprint<hal_li> vpws_label(u32 local_label, object_ref next_hop) {
  auto plan = label_info(local_label, FIB_HAL_LI_VC_ATTACHED);
  plan.attrs.vc_label_vpws = 1;
  return plan.with(FIB_HAL_OBJECT_PI_NH, next_hop);
}

blueprint<hal_li> vpls_label(u32 local_label) {
  auto plan = label_info(local_label, FIB_HAL_LI_VC_A);
  plan.attrs.vc_label_vpls = 1;
  return plan;
}

blueprint<hal_li> sr_te_label(u32 local_label, const std::vector<u32>& primary,
                              const std::vector<u32>& backup) {
  auto plan = label_info(local_label, FIB_HAL_LI_SR_TE);
  hal_li& li = plan.attrs;
  li.is_prim_lbl_stack = !primary.empty();
  li.is_protected = li.is_bkp_lbl_stack = !backup.empty();
  li.prim_lbl_cnt = copy_labels(primary, li.prim_lbl_stack);
  li.bkup_lbl_cnt = copy_labels(backup, li.bkup_lbl_stack);
  return plan;
}

blueprint<hal_li> protected_by(blueprint<hal_li> label, object_ref mpls_backup) {
  label.attrs.is_protected = 1;
  return label.with(FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH, mpls_backup);
}

blueprint<hal_lspa> label_stack(const std::vector<u32>& labels) {
  blueprint<hal_lspa> plan(FIB_HAL_OBJECT_LSPA);
  hal_lspa& lspa = plan.attrs;
  lspa.base.proto = FIB_HAL_PCODE_MPLS;
  lspa.eos = 1;
  lspa.num_labels = copy_labels(labels, lspa.labels);
  for (u32 i = 0; i < FIB_HAL_LSPA_MAX_LABELS; ++i) lspa.label_flags[i].valid = i < labels.size();
  return plan;
}

std::vector<u32> labels_from(u32 first, u32 count) {
  std::vector<u32> labels(count);
  std::iota(labels.begin(), labels.end(), first);
  return labels;
}

}  // namespace standin
