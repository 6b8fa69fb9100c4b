#include "builders/srv6.h"

#include <span>

namespace standin {
namespace {

void complete_sr6g(object_ref object, void* attrs) {
  static_cast<hal_sr6g*>(attrs)->eng_pd_ctx = static_cast<sr6g_eng_ctx*>(object.raw_ctx());
}

void complete_sr6info(object_ref object, void* attrs) {
  complete_base(object, attrs);
  if (const object_ref backup = object.related(FIB_HAL_OBJECT_SR6INFO)) {
    static_cast<hal_sr6info*>(attrs)->bkup_eng_pd_ctx = static_cast<sr6info_ctx*>(backup.raw_ctx());
  }
}

const class_registration sr6g_class({.type = FIB_HAL_OBJECT_SR6G, .complete = complete_sr6g});
const class_registration sr6info_class({.type = FIB_HAL_OBJECT_SR6INFO,
                                        .complete = complete_sr6info});

/// Answers the whole count, also where `room` holds fewer.
size_t copy_sids(const std::vector<srv6_sid>& sids, std::span<srv6_sid> room) {
  std::copy_n(sids.begin(), std::min(sids.size(), room.size()), room.begin());
  return sids.size();
}

hal_sr6g_locator locator(const srv6_sid& prefix) {
  return {.prefix = prefix, .reserved_16 = {}, .fmt = FIB_HAL_SRV6_FMT_BASE};
}

}  // namespace

srv6_sid sid(u16 number) {
  srv6_sid address{{0xFC}};
  address.bytes[14] = number >> 8;
  address.bytes[15] = number;
  return address;
}

std::vector<srv6_sid> sids_from(u16 first, u32 count) {
  std::vector<srv6_sid> sids;
  for (u32 i = 0; i < count; ++i) sids.push_back(sid(first + i));
  return sids;
}

blueprint<hal_sr6a> sid_array(const std::vector<srv6_sid>& sids) {
  blueprint<hal_sr6a> plan(FIB_HAL_OBJECT_SR6A);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV6;
  plan.attrs.program_in_hw = 1;
  plan.attrs.num_paths = copy_sids(sids, plan.attrs.sids);
  return plan;
}

blueprint<hal_sr6g> srv6_encap(const srv6_sid& source, const std::vector<srv6_sid>& locators) {
  blueprint<hal_sr6g> plan(FIB_HAL_OBJECT_SR6G);
  hal_sr6g& sr6g = plan.attrs;
  sr6g.upd_flags = 1;
  sr6g.srv6_enabled = 1;
  sr6g.source_addr = source;
  sr6g.locator_cnt = locators.size();
  sr6g.default_loc_set = !locators.empty();
  if (locators.size() > 0) sr6g.first_locator = locator(locators[0]);
  if (locators.size() > 1) sr6g.second_locator = locator(locators[1]);
  return plan;
}

blueprint<hal_sr6info> sr6info_transit(u8 function, const std::vector<srv6_sid>& sids) {
  blueprint<hal_sr6info> plan(FIB_HAL_OBJECT_SR6INFO);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV6;
  plan.attrs.primary.srv6_func.u.transit = function;
  plan.attrs.primary.num_sids = copy_sids(sids, plan.attrs.primary.sids);
  return plan;
}

blueprint<hal_sr6info> sr6info_end(u8 function, const std::vector<srv6_sid>& sids) {
  auto plan = sr6info_transit(0, sids);
  plan.attrs.primary.srv6_func.is_end_oper = 1;
  plan.attrs.primary.srv6_func.u.end = function;
  return plan;
}

blueprint<hal_sr6info> as_backup(blueprint<hal_sr6info> path) {
  path.attrs.primary.is_backup = 1;
  return path;
}

blueprint<hal_sr6info> protected_by(blueprint<hal_sr6info> path, object_ref backup) {
  path.attrs.primary.is_protected = 1;
  return path.with(FIB_HAL_OBJECT_SR6INFO, backup);
}

}  // namespace standin
