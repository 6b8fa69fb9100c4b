#include "builders/te.h"

namespace standin {
namespace {

void complete_tunnel(object_ref tunnel, void* attrs) {
  complete_base(tunnel, attrs);
  const object_ref backup = tunnel.related(HELPER_TE_NH);
  static_cast<hal_te_nh*>(attrs)->bkup_pd_space =
      backup ? static_cast<te_eng_pdctx*>(backup.raw_ctx()) : nullptr;
}

const class_registration tunnel_class({.type = FIB_HAL_OBJECT_TE_NH, .complete = complete_tunnel});
const class_registration v6te_class({.type = FIB_HAL_OBJECT_V6TE_NH,
                                     .hal_ctx_size = sizeof(hal_v6te_pdctx)});

void protect_with(blueprint<hal_te_nh>& plan, object_ref protect) {
  plan.attrs.is_protected = 1;
  plan.attrs.merge_point_label_valid = 1;
  plan.attrs.merge_point_label = TE_MERGE_POINT_LABEL;
  plan.with(FIB_HAL_OBJECT_MPLS_FRR_PROT_NH, protect);
}

}  // namespace

blueprint<hal_te_nh> te_tunnel(object_ref path, const te_options& options) {
  blueprint<hal_te_nh> plan(FIB_HAL_OBJECT_TE_NH);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV4;
  plan.attrs.proto = FIB_HAL_PCODE_IPV4;
  plan.attrs.subtype = FIB_HAL_TE_SUBTYPE_TE;
  plan.attrs.tunnel_ifh = options.ifh;
  plan.attrs.local_label = options.local_label;
  plan.attrs.outlabel = options.outlabel;
  plan.attrs.outlabel_valid = options.outlabel != 0;
  plan.attrs.nhid = te_nhid(options.local_label);
  return plan.with(FIB_HAL_OBJECT_PI_NH, path);
}

blueprint<hal_te_nh> incomplete_te_tunnel(const te_options& options) {
  auto plan = te_tunnel({}, options);
  plan.attrs.incomplete = 1;
  return plan;
}

blueprint<hal_te_nh> protected_te_tunnel(object_ref path, object_ref protect,
                                         object<hal_te_nh> backup, const te_options& options) {
  auto plan = te_tunnel(path, options);
  protect_with(plan, protect);
  return plan.with(HELPER_TE_NH, backup);
}

blueprint<hal_te_nh> te_tunnel_over(object<hal_te_nh> carrier, object_ref path,
                                    const te_options& options) {
  auto plan = te_tunnel(path, options);
  plan.attrs.tunnel_over_tunnel = 1;
  return plan.with(HELPER_TE_NH, carrier);
}

blueprint<hal_te_nh> tp_tunnel(object_ref path, const te_options& options) {
  auto plan = te_tunnel(path, options);
  plan.attrs.subtype = FIB_HAL_TE_SUBTYPE_TP;
  return plan;
}

blueprint<hal_te_nh> protected_tp_tunnel(object_ref path, object_ref protect,
                                         object_ref backup_path, object_ref selector,
                                         const te_options& options) {
  auto plan = tp_tunnel(path, options);
  protect_with(plan, protect);
  plan.attrs.bkup_ll = TP_BACKUP_LABEL;
  return plan.with(HELPER_NH_ALL, backup_path).with(FIB_HAL_OBJECT_MPLS_FRR_PROT_NH, selector, 1);
}

blueprint<hal_te_nh> sr_te_tunnel(object_ref ldi, object_ref lsp_ldi, u32 paths,
                                  object_ref backup_path, const te_options& options) {
  auto plan = te_tunnel(backup_path, options);
  plan.attrs.subtype = FIB_HAL_TE_SUBTYPE_SR;
  plan.attrs.sr_num_path = paths;
  plan.attrs.is_backup_tunnel = backup_path ? 1 : 0;
  return plan.with(FIB_HAL_OBJECT_NRLWLDI, ldi).with(FIB_HAL_OBJECT_NRLWLDI, lsp_ldi, 1);
}

blueprint<hal_v6te_nh> v6te_next_hop(object_ref tracker, u32 tunnel_ifh) {
  blueprint<hal_v6te_nh> plan(FIB_HAL_OBJECT_V6TE_NH);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV6;
  plan.attrs.tunnel_ifh = tunnel_ifh;
  return plan.with(FIB_HAL_OBJECT_ECDTRKR, tracker);
}

}  // namespace standin
