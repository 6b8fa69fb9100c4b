// Builders of SID arrays, the global SRv6 encapsulation and the SR6Info of a path.
#pragma once

#include <vector>

#include "fib_hal_kord_srv6.h"
#include "standin_objects.h"

namespace standin {

/// The address fc00::`number`.
srv6_sid sid(u16 number);

/// `count` consecutive SIDs.
std::vector<srv6_sid> sids_from(u16 first, u32 count);

blueprint<hal_sr6a> sid_array(const std::vector<srv6_sid>& sids);

/// The router-wide settings, which take effect with a modify of action FIB_HAL_ACTION_GBL_UPDATE.
/// A card has one such object at most.
blueprint<hal_sr6g> srv6_encap(const srv6_sid& source, const std::vector<srv6_sid>& locators);

/// A path that applies a transit function (1 to 7) and pushes `sids`.
blueprint<hal_sr6info> sr6info_transit(u8 function, const std::vector<srv6_sid>& sids);

/// A path that applies an endpoint function (1 to 28). Without SIDs or protection it has no entry.
blueprint<hal_sr6info> sr6info_end(u8 function, const std::vector<srv6_sid>& sids = {});

/// The same path as the backup of another.
blueprint<hal_sr6info> as_backup(blueprint<hal_sr6info> path);

/// The same path, protected by the SR6Info `backup`.
blueprint<hal_sr6info> protected_by(blueprint<hal_sr6info> path, object_ref backup);

}  // namespace standin
