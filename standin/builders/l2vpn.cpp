#include "builders/l2vpn.h"

#include <optional>
#include <stdexcept>

#include "hal_ldi.h"

namespace standin {
namespace {

/// What the image of a label is built from.
constexpr u32 LEAF_PARTS[] = {FIB_HAL_OBJECT_PI_LDI, FIB_HAL_OBJECT_PI_LW_LDI, FIB_HAL_OBJECT_LSPA};

const class_registration ecd_class({.type = FIB_HAL_OBJECT_ECDLDI,
                                    .hal_ctx_size = sizeof(hal_ecdldi_ctx)});

void require_room(size_t count, size_t room) {
  if (count > room) throw std::length_error("more than the HAL's record has room for");
}

nrldi_path path_set(const std::vector<flood_path>& paths) {
  require_room(paths.size(), ECD_MAX_ECMP_PATHS);
  nrldi_path set{};
  for (const flood_path& path : paths) {
    hal_flood_path& added = set.path[set.num_path++];
    if (path.primary.rx) added.primary_nh = flood_record_of(path.primary.rx);
    if (path.backup.rx) added.backup_nh = flood_record_of(path.backup.rx);
  }
  return set;
}

}  // namespace

ecd_plan ecd_ldi(object_ref child) {
  ecd_plan plan(FIB_HAL_OBJECT_ECDLDI);
  plan.attrs.base.proto = FIB_HAL_PCODE_MPLS;
  if (!child) return plan;

  const bool is_leaf = child.type() == FIB_HAL_OBJECT_LEAF;
  plan.attrs.is_resolve = ECD_LDI_RESOLVED;
  plan.attrs.chain_complete = 1;
  plan.attrs.child_buf_type = is_leaf ? FIB_HAL_OBJECT_PI_LEAF : FIB_HAL_OBJECT_PI_NH;
  if (is_leaf) {
    for (const u32 kind : LEAF_PARTS) plan.with(kind, child.related(kind));
  }
  return plan.with(plan.attrs.child_buf_type, child);
}

ecd_plan p2mp_ecd_ldi(object_ref node) {
  ecd_plan plan = ecd_ldi();
  plan.attrs.is_resolve = ECD_LDI_RESOLVED;
  plan.attrs.chain_complete = 1;
  plan.attrs.is_p2mp = 1;
  return plan.with(FIB_HAL_OBJECT_MOL, node);
}

ecd_plan with_tx_list(ecd_plan plan, u16 id, const std::vector<u8>& positions) {
  hal_txl_db& lists = plan.attrs.txl_db;
  require_room(lists.num_txl + 1, ECD_MAX_TX_LISTS);
  require_room(positions.size(), ECD_MAX_ECMP_PATHS);

  hal_txl_entry& added = lists.txl_entry[lists.num_txl++];
  added.txl_id = id;
  added.num_ecmp = positions.size();
  std::ranges::copy(positions, added.xlate_table);
  return plan;
}

flood_list igp_flood_list(const std::vector<flood_path>& paths) {
  flood_list list{ECD_LDI_LEVEL_IGP, std::make_unique<hal_flood_pathinfo>()};
  list.pathinfo->igp = path_set(paths);
  return list;
}

flood_list bgp_flood_list(const std::vector<std::vector<flood_path>>& paths) {
  require_room(paths.size(), ECD_MAX_ECMP_PATHS);
  flood_list list{ECD_LDI_LEVEL_BGP, std::make_unique<hal_flood_pathinfo>()};
  for (const auto& igp_paths : paths) list.igp_sets.push_back(path_set(igp_paths));

  rldi_level1_path bgp{};
  for (nrldi_path& set : list.igp_sets) bgp.path[bgp.num_path++] = &set;
  list.pathinfo->bgp = bgp;
  return list;
}

translation translate(ecd_object ecd, const flood_list& list, const translation_options& options) {
  update current(ecd, FIB_HAL_ACTION_MODIFY, options.tamper);
  auto* attrs = static_cast<hal_ecdldi*>(current.self_buf());
  if (attrs) {
    attrs->floodlist.ldi_level = list.level;
    attrs->floodlist.pathinfo = list.pathinfo.get();
  }
  std::optional<update> ldi;
  if (options.ldi) ldi.emplace(options.ldi, FIB_HAL_ACTION_MODIFY);

  translation told;
  void* record = nullptr;
  show_result shown = capture_show([&](fib_hal_shbuf* shbuf) {
    return ENGINE(fib_hal_engine_translate_flooding_list)(
        attrs, &record, &told.size, &current.obj(), shbuf, options.flags,
        ldi ? static_cast<const hal_lwldi*>(ldi->self_buf()) : nullptr);
  });
  told.status = shown.status;
  told.shown = std::move(shown.text);
  if (!record) return told;

  const auto* bytes = static_cast<const u8*>(record);
  told.record.assign(bytes,
                     bytes + (attrs->is_p2mp ? sizeof(p2mp_ecd_notify) : sizeof(s_l2fib_notify)));
  told.chain_complete = attrs->chain_complete;
  return told;
}

blueprint<hal_ecdtrkr> ecd_tracker(u32 type) {
  blueprint<hal_ecdtrkr> plan(FIB_HAL_OBJECT_ECDTRKR);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV6;
  plan.attrs.ecdtrkr_type = type;
  return plan;
}

ecdv2ldi_eng_ctx ecdv2_pointing_at(u32 index, u16 flags) {
  ecdv2ldi_eng_ctx ecdv2{};
  ecdv2.flags = ECDTRKR_FLAG_INDEX_IN_USE | flags;
  (flags & ECDTRKR_FLAG_V6TE ? ecdv2.lwldi_tbl_idx : ecdv2.ldi_idx) = index;
  return ecdv2;
}

u32 pulse(tracker_object tracker, const ecdv2ldi_eng_ctx& ecdv2) {
  return ENGINE(fib_hal_engine_ecdtracker_pulse_hdlr)(&tracker.ctx(), &ecdv2);
}

}  // namespace standin
