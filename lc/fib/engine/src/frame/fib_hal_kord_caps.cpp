#include "fib_hal_kord_caps.h"

engine_caps engine_cap_info;
np_specific_words np_specific;
u32 card_type;
