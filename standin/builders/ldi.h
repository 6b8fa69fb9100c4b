// Light-weight LDIs. Bucket b is built from what is attached at index b, so a label, an SR6Info or
// a fast-reroute pair joins a path through the blueprint:
//
//   auto ldi = hal::add(ldi_over({first, second}).with(FIB_HAL_OBJECT_LI, label, 1));
//   hal::modify(ldi, ldi_over({first}));
//
// Users attach the LDI itself, as FIB_HAL_OBJECT_PI_LW_LDI or FIB_HAL_OBJECT_NRLWLDI.
#pragma once

#include <vector>

#include "fib_hal_kord_ldi.h"
#include "hal_ldi.h"
#include "standin_objects.h"

namespace standin {

/// The attribute buffer, followed by the HAL's records that it points at.
struct ldi_attrs : hal_lwldi {
  hal_ldi_header header;
  nrlwldi_hal_pd_ctx hal_ctx;
  hal_pbts_class_entry class_map[PBTS_NUM_CLASSES];
  hal_path_adj adjacencies[LDI_MAX_BUCKETS];
};

using ldi_plan = blueprint<ldi_attrs>;
using ldi_object = object<ldi_attrs>;

/// A forwarding LDI with one bucket for each generic next hop (`nh_all`); a next hop may be named
/// more than once. A single IP path takes fasttrack on a card with `pholdr_leaf_mode`.
ldi_plan ldi_over(const std::vector<object_ref>& next_hops, u32 pcode = FIB_HAL_PCODE_IPV4);

/// An LDI of one bucket whose parent is a VRF table instead of a next hop.
ldi_plan ldi_over_table(object_ref table, u32 pcode = FIB_HAL_PCODE_IPV4);

/// As when recursive routes resolve over the LDI. The block comes with a modify, not the create.
ldi_plan with_fastnrldi(ldi_plan plan);

struct pbts_class {
  u8 fwd_class;
  u8 start;  ///< The first bucket of the class.
  u8 count;
};

/// Policy-based tunnel selection; the classes are in ascending order.
ldi_plan with_pbts(ldi_plan plan, const std::vector<pbts_class>& classes);

}  // namespace standin
