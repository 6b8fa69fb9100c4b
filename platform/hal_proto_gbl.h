// The protocol-global object: settings that hold for a whole protocol.
#pragma once

#include "hal_object.h"

/// The attribute buffer of FIB_HAL_OBJECT_PROTO_GBL. Only the NP hardware library reads it.
struct hal_proto_gbl {
  hal_base<> base;
  u64 settings;
};
