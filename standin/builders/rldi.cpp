#include "builders/rldi.h"

#include <cstring>

namespace standin {
namespace {

constexpr u32 DEFAULT_LEVEL = 2;

struct ldi_hal_state : shldi_hal_pd_ctx {
  u32 own_urpf_list;  ///< The list that the engine left in the attributes.
};

ldi_hal_state& state_of(object_ref ldi) { return *static_cast<ldi_hal_state*>(ldi.raw_hal_ctx()); }

template <typename Attrs>
void complete_with_urpf(object_ref ldi, void* attrs) {
  complete_base(ldi, attrs);
  urpf_info& urpf = static_cast<Attrs*>(attrs)->urpf;
  if (urpf.urpf_intf_list_hw_ptr == 0) urpf.urpf_intf_list_hw_ptr = state_of(ldi).own_urpf_list;
  for (u32 path = 0; path < urpf.num_urpf_paths && path < URPF_MAX_PATHS; ++path) {
    if (const object_ref tx = ldi.related(FIB_HAL_OBJECT_NHINFO_TX, path)) {
      urpf.nh_tx[path] = static_cast<const urpf_nh_block*>(tx.raw_ctx()) - 1;
    }
  }
}

template <typename Attrs>
void keep_urpf_list(object_ref ldi, const void* attrs) {
  const u32 left = static_cast<const Attrs*>(attrs)->urpf.urpf_intf_list_hw_ptr;
  u32& named = object<Attrs>(ldi).attrs().urpf.urpf_intf_list_hw_ptr;
  if (named != 0 && named != left) named = 0;
  state_of(ldi).own_urpf_list = named == 0 ? left : 0;
}

void complete_recursive(object_ref ldi, void* attrs) {
  complete_with_urpf<hal_rec_shldi_attr>(ldi, attrs);
  for (hal_path_prefix& prefix : static_cast<hal_rec_shldi_attr*>(attrs)->nh_prefix) {
    prefix.addr = prefix.addr_buf;
  }
}

const class_registration recursive_class({.type = FIB_HAL_OBJECT_REC_SHLDI,
                                          .hal_ctx_size = sizeof(ldi_hal_state),
                                          .complete = complete_recursive,
                                          .keep = keep_urpf_list<hal_rec_shldi_attr>});
const class_registration shared_class({.type = FIB_HAL_OBJECT_SHLDI,
                                       .hal_ctx_size = sizeof(ldi_hal_state),
                                       .complete = complete_with_urpf<hal_ldi>,
                                       .keep = keep_urpf_list<hal_ldi>});
const class_registration placeholder_class({.type = FIB_HAL_OBJECT_PHOLDR_LDI,
                                            .hal_ctx_size = sizeof(shldi_hal_pd_ctx)});

hal_path_prefix next_hop_of_path(u32 path, u32 pcode) {
  const u8 host = path + 1;
  const u8 ipv4[16] = {192, 0, 2, host};
  const u8 ipv6[16] = {0x20, 0x01, 0x0d, 0xb8, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, host};
  const bool is_ipv6 = pcode == FIB_HAL_PCODE_IPV6;

  hal_path_prefix prefix{};
  prefix.proto = is_ipv6 ? FIB_HAL_PCODE_IPV6 : FIB_HAL_PCODE_IPV4;
  prefix.addr_len = is_ipv6 ? 16 : 4;
  std::memcpy(prefix.addr_buf, is_ipv6 ? ipv6 : ipv4, sizeof prefix.addr_buf);
  return prefix;
}

/// Attaches a child under the kinds by which the engine finds it.
void attach_child(rldi_plan& plan, object_ref child, u32 path) {
  switch (child ? child.type() : 0) {
    case FIB_HAL_OBJECT_NRLWLDI:
      plan.with(FIB_HAL_OBJECT_PI_LW_LDI, child, path);
      break;
    case FIB_HAL_OBJECT_LEAF:
      plan.with(FIB_HAL_OBJECT_PI_LEAF, child, path);
      attach_child(plan, child.related(FIB_HAL_OBJECT_PI_LW_LDI), path);
      attach_child(plan, child.related(FIB_HAL_OBJECT_PI_LDI), path);
      break;
    case FIB_HAL_OBJECT_PHOLDR_LDI:
      plan.with(FIB_HAL_OBJECT_PI_LDI, child, path).with(FIB_HAL_OBJECT_PHOLDR_LDI, child, path);
      break;
    case FIB_HAL_OBJECT_REC_SHLDI:
      plan.with(FIB_HAL_OBJECT_PI_LDI, child, path).with(FIB_HAL_OBJECT_CHILD_RLDI, child, path);
      break;
    case FIB_HAL_OBJECT_ECDTRKR:
    case FIB_HAL_OBJECT_IPENCAP:
    case FIB_HAL_OBJECT_PI_NH:
      plan.with(child.type(), child, path);
      break;
  }
}

template <typename Attrs>
void ask_for_urpf(blueprint<Attrs>& plan, const std::vector<object_ref>& next_hops) {
  plan.attrs.urpf.num_urpf_paths = next_hops.size();
  for (u32 path = 0; path < next_hops.size(); ++path) {
    plan.with(FIB_HAL_OBJECT_NHINFO_TX, next_hops[path].related(FIB_HAL_OBJECT_NHINFO_TX), path);
  }
}

}  // namespace

rldi_plan recursive_ldi(const std::vector<object_ref>& children, u32 pcode) {
  rldi_plan plan(FIB_HAL_OBJECT_REC_SHLDI);
  plan.attrs.base.proto = pcode;
  plan.attrs.level = DEFAULT_LEVEL;
  plan.attrs.nbukts = plan.attrs.num_label_groups = children.size();
  for (u32 path = 0; path < children.size() && path < HAL_RLDI_MAX_PATHS; ++path) {
    plan.attrs.label_slot[path] = path;
    plan.attrs.nh_prefix[path] = next_hop_of_path(path, pcode);
    attach_child(plan, children[path], path);
  }
  return plan;
}

rldi_plan encapsulation_ldi(const std::vector<object_ref>& paths, u32 pcode) {
  rldi_plan plan = recursive_ldi(paths, pcode);
  plan.attrs.is_ipencap = 1;
  plan.attrs.ldi_flags = HAL_RLDI_FLAG_PHOLDR_PARENT;
  return plan;
}

rldi_plan with_sids(rldi_plan plan, object_ref sid_array) {
  plan.attrs.has_sr6a = 1;
  for (u32 path = 0; path < plan.attrs.nbukts && path < HAL_RLDI_MAX_PATHS; ++path) {
    plan.attrs.sr6a_index[path] = path;
    plan.with(FIB_HAL_OBJECT_SR6A, sid_array, path);
  }
  return plan;
}

blueprint<hal_ldi> shared_ldi(const std::vector<object_ref>& next_hops, u32 pcode) {
  blueprint<hal_ldi> plan(FIB_HAL_OBJECT_SHLDI);
  plan.attrs.base.proto = pcode;
  plan.attrs.num_paths = plan.attrs.nbuckets = next_hops.size();
  for (u32 path = 0; path < next_hops.size(); ++path) {
    plan.with(FIB_HAL_OBJECT_PI_NH, next_hops[path], path);
  }
  return plan;
}

rldi_plan with_urpf(rldi_plan plan, const std::vector<object_ref>& next_hops) {
  plan.attrs.urpf_update = 1;
  ask_for_urpf(plan, next_hops);
  return plan;
}

blueprint<hal_ldi> with_urpf(blueprint<hal_ldi> plan, const std::vector<object_ref>& next_hops) {
  plan.attrs.flags |= HAL_SHLDI_FLAG_URPF;
  ask_for_urpf(plan, next_hops);
  return plan;
}

blueprint<hal_pholdr_ldi> placeholder_ldi(object_ref next_hop, object_ref parent_leaf, u32 pcode) {
  blueprint<hal_pholdr_ldi> plan(FIB_HAL_OBJECT_PHOLDR_LDI);
  plan.attrs.base.proto = pcode;
  return plan.with(FIB_HAL_OBJECT_PI_NH, next_hop).with(FIB_HAL_OBJECT_PI_LEAF, parent_leaf);
}

blueprint<hal_collapsed_ldi> collapsed_ldi(const std::vector<std::vector<object_ref>>& paths,
                                           u32 pcode) {
  blueprint<hal_collapsed_ldi> plan(FIB_HAL_OBJECT_COLLAPSED_LDI);
  plan.attrs.base.proto = pcode;
  plan.attrs.npaths = paths.size();
  u32 bucket = 0;
  for (u32 path = 0; path < paths.size() && path < HAL_RLDI_MAX_PATHS; ++path) {
    plan.attrs.label_slot[path] = path;
    plan.attrs.path[path].num_entries = paths[path].size();
    for (u32 entry = 0; entry < paths[path].size() && entry < HAL_COLLAPSED_MAX_ENTRIES; ++entry) {
      plan.attrs.path[path].bucket_tag[entry] = 0x10 * (path + 1) + entry;
      plan.with(FIB_HAL_OBJECT_PI_NH, paths[path][entry], bucket++);
    }
  }
  return plan;
}

}  // namespace standin
