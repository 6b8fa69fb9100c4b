// The racks between which P2MP traffic is replicated; fast reroute consults them too.

#include "fib_hal_kord_multicast.h"

u32 mol_my_rack_id;
u32 mol_remote_rack_id;
u32 mol_irl_intf_slot_mask;
