// What tests can see of the platform's services for tunnels.
#pragma once

#include "plat_tunnel.h"

namespace standin::card {

inline constexpr u16 DUMMY_UIDB = 0x3FFE;

}  // namespace standin::card
