#include "builders/ldi.h"

#include "hal_nexthop.h"

namespace standin {
namespace {

void complete_ldi(object_ref ldi, void* attrs) {
  complete_base(ldi, attrs);
  auto& kept = *static_cast<ldi_attrs*>(ldi.raw_attrs());
  auto& copy = *static_cast<ldi_attrs*>(attrs);
  copy.base.hal_pd_ctx = &kept.hal_ctx;
  copy.ldi_pd_ctx = &kept.header;
  copy.pbts_class_map = kept.class_map;
  for (u32 path = 0; path < LDI_MAX_BUCKETS; ++path) copy.path_adj[path] = &kept.adjacencies[path];
}

const class_registration ldi_class{
    {.type = FIB_HAL_OBJECT_NRLWLDI, .modify_after_create = true, .complete = complete_ldi}};

ldi_plan ldi_with_buckets(size_t count, u32 pcode) {
  ldi_plan plan(FIB_HAL_OBJECT_NRLWLDI);
  plan.attrs.base.proto = pcode;
  plan.attrs.afi_proto = pcode;
  plan.attrs.lw_type_flags.is_ip_ldi = pcode != FIB_HAL_PCODE_MPLS;
  plan.attrs.lw_flags.forwarding = 1;
  plan.attrs.header.flags = HAL_LDI_HEADER_VALID;
  plan.attrs.header.npaths = plan.attrs.header.nbuckets = count;
  return plan;
}

/// The HAL repeats a few facts about each next hop in the LDI's own buffer.
void describe_path(ldi_attrs& ldi, u32 path, object_ref next_hop) {
  std::vector<u8> buffer(next_hop.attrs_size());
  next_hop.copy_attrs(buffer.data());
  const auto& nh = *reinterpret_cast<const nh_all*>(buffer.data());

  const hal_rx& rx = nh.type == FIB_HAL_OBJECT_NHINFO_SPECIAL ? nh.u.sp.sp_rx : nh.u.rx;
  ldi.adjacencies[path].pd_adj = rx.pd_adj;
  ldi.nhid[path] = nh.u.tx.nhid;
}

}  // namespace

ldi_plan ldi_over(const std::vector<object_ref>& next_hops, u32 pcode) {
  ldi_plan plan = ldi_with_buckets(next_hops.size(), pcode);
  for (u32 path = 0; path < next_hops.size() && path < LDI_MAX_BUCKETS; ++path) {
    plan.with(FIB_HAL_OBJECT_PI_NH, next_hops[path], path);
    if (next_hops[path]) describe_path(plan.attrs, path, next_hops[path]);
  }
  return plan;
}

ldi_plan ldi_over_table(object_ref table, u32 pcode) {
  return ldi_with_buckets(1, pcode).with(FIB_HAL_OBJECT_PI_TABLE, table);
}

ldi_plan with_fastnrldi(ldi_plan plan) {
  plan.attrs.ldi_type = HAL_LDI_TYPES_WITH_FASTNRLDI[1];
  plan.attrs.lw_flags.ip_leaf_has_dependents = 1;
  return plan;
}

ldi_plan with_pbts(ldi_plan plan, const std::vector<pbts_class>& classes) {
  plan.attrs.hal_ctx.flags |= HAL_LWLDI_PBTS;
  for (u32 i = 0; i < classes.size() && i < PBTS_NUM_CLASSES; ++i) {
    plan.attrs.class_map[i].fwd_class = classes[i].fwd_class;
    plan.attrs.class_map[i].start = classes[i].start;
    plan.attrs.class_map[i].count = classes[i].count;
  }
  return plan;
}

}  // namespace standin
