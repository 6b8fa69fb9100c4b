// The requests of `lisp_inst_hash`, for the three objects that write it. Nothing is reserved for
// this table, and every answer but 0 is a failure, "exists" included.
#pragma once

#include "fib_hal_kord_lisp.h"
#include "fib_hal_kord_prm.h"

namespace lisp {

/// A key without an address. Its I flag is set for every instance but 0.
hw_lisp_inst_key make_key(u8 type, u32 instance_id, u8 family, u16 rloc_vrf_id);

hw_lisp_inst_result make_result(u16 eid_vrf_id, bool src_filtering = false);

struct stated_sizes {
  u32 key = LISP_KEY_SIZE;
  u32 result = LISP_RESULT_SIZE;
};

u32 send(u64 hdl, prm_op op, const hw_lisp_inst_key& key, const hw_lisp_inst_result& result,
         stated_sizes sizes = {});

/// Leaves `vrf_id` alone when it fails.
u32 decode_table(u32 table_id, u32& vrf_id);

/// What the three types' inits do.
u32 hand_out_spec(bool is_own_type, u32 type, const fib_hal_obj_spec& own, fib_hal_obj_spec* spec,
                  const char* complaint);

}  // namespace lisp
