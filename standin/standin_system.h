// What tests can see of the operating system's services. The system log goes to the call log.
#pragma once

#include "plat_system.h"
#include "standin_config.h"

namespace standin::card {

/// Throws std::out_of_range for an id that no table has.
inline u32 vrf_id_of(u32 table_id) { return config().table_instances.at(table_id); }

}  // namespace standin::card
