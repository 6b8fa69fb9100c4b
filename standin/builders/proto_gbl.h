// The protocol-global object.
#pragma once

#include "hal_proto_gbl.h"
#include "standin_objects.h"

namespace standin {

inline blueprint<hal_proto_gbl> protocol_settings(u32 pcode, u64 settings) {
  blueprint<hal_proto_gbl> plan(FIB_HAL_OBJECT_PROTO_GBL);
  plan.attrs.base.proto = pcode;
  plan.attrs.settings = settings;
  return plan;
}

}  // namespace standin
