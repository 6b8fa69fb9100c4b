// What the files of the SR6Info object share.
#pragma once

#include "fib_hal_kord_srv6.h"

namespace srv6 {

/// The attribute buffer of a slot's SR6Info; null, after a trace point, if the call is not sound.
const hal_sr6info* updated_sr6info(u32 type, const fib_hal_obj* obj);

}  // namespace srv6

u32 fib_hal_kord_sr6info_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);
