#include "builders/lisp.h"

namespace standin {
namespace {

hal_lisp_iid_data red_instance(u32 instance_id) {
  hal_lisp_iid_data instance{};
  instance.iid = instance_id;
  instance.ipv4 = {1, {}, table_id::IPV4_RED};
  instance.ipv6 = {1, {}, table_id::IPV6_RED};
  return instance;
}

void complete_filter(object_ref ref, void* attrs) {
  complete_base(ref, attrs);
  const object<source_filter_attrs> filter(ref);
  filter.hal_ctx().p_filter_tbl_ctx = &filter.attrs().table;
  filter.hal_ctx().prefix = filter.attrs().address;
}

const class_registration filter_class({.type = FIB_HAL_OBJECT_LISP_SRC_FILTER,
                                       .hal_ctx_size = sizeof(src_filter_hal_pd_ctx),
                                       .complete = complete_filter});

}  // namespace

blueprint<hal_table> decapsulating_table(u32 table, u32 decap_table) {
  blueprint<hal_table> plan(FIB_HAL_OBJECT_TABLE);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV4;
  plan.attrs.tbl_id = table;
  plan.attrs.decap_tbl_id = decap_table;
  plan.attrs.ipv4_decap = 1;
  plan.attrs.ipv6_decap = 1;
  return plan;
}

blueprint<hal_lisp_iid_mapping> instance_mapping(u32 instance_id) {
  blueprint<hal_lisp_iid_mapping> plan(FIB_HAL_OBJECT_LISP_IID_MAP);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV4;
  plan.attrs.rloc_tbl_id = table_id::IPV4_DEFAULT;
  plan.attrs.iid_data = red_instance(instance_id);
  return plan;
}

blueprint<source_filter_attrs> source_filter(u32 instance_id, const std::vector<u8>& address) {
  blueprint<source_filter_attrs> plan(FIB_HAL_OBJECT_LISP_SRC_FILTER);
  hal_lisp_filter_tbl_ctx& table = plan.attrs.table;
  table.initialized = 1;
  table.rloc_tbl_id = table_id::IPV4_DEFAULT;
  table.iid_data = red_instance(instance_id);
  table.iid_data.src_filtering = 1;
  table.proto = plan.attrs.base.proto =
      address.size() == 4 ? FIB_HAL_PCODE_IPV4 : FIB_HAL_PCODE_IPV6;
  for (size_t i = 0; i < address.size() && i < sizeof plan.attrs.address; ++i) {
    plan.attrs.address[i] = address[i];
  }
  return plan;
}

}  // namespace standin
