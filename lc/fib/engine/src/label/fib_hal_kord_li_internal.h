// What label information needs of its SR-TE label stacks.
#pragma once

#include "fib_hal_kord_label.h"

/// Writes or removes the stacks of an SR-TE label, as the update's action says.
u32 fib_hal_kord_sr_te_li_hw_upd(const fib_hal_obj& obj, const hal_li& li);
