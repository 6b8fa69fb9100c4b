// SRv6 local SIDs. Besides its route, the leaf of a local SID has an entry in `srv6_local_sid` that
// leads from the SID's function opcode to the leaf. The leaf decides what a failure here means.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_hw_leaf.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"
#include "fib_hal_kord_srv6.h"

TRACE_FILE(srv6_local_sid);

namespace {

bool is_valid_local_sid(const hw_leaf_result& leaf_result, u16 opcode) {
  if (!leaf_result.leaf_flag.srv6_local_sid) {
    TRACE_ERROR("Leaf result is not a SRv6 local SID", opcode);
    return false;
  }
  if (!leaf_result.leaf_flag.srv6_func_type_valid) {
    TRACE_ERROR("SRv6 function type in leaf result is invalid", leaf_result.srv6_func_type);
    return false;
  }
  if (opcode == 0) {
    TRACE_ERROR("SRv6 function opcode is invalid", leaf_result.srv6_func_type);
    return false;
  }
  return true;
}

/// A delete carries the result too.
u32 send_mapping(u64 prm_hdl, u16 opcode, u32 leaf_ptr, u32 action) {
  switch (action) {
    case FIB_HAL_ACTION_CREATE:
      return write_entry(prm_hdl, srv6_local_sid_table, prm_op::add, opcode, leaf_ptr);
    case FIB_HAL_ACTION_MODIFY:
      return write_entry(prm_hdl, srv6_local_sid_table, prm_op::mod, opcode, leaf_ptr);
    case FIB_HAL_ACTION_DELETE:
      return write_entry(prm_hdl, srv6_local_sid_table, prm_op::del, opcode, leaf_ptr);
    default:
      return ENOTSUP;
  }
}

}  // namespace

u32 vyn_kord_srv6_local_sid_program_hw(u64 prm_hdl, const hw_leaf_result* leaf_result,
                                       u32 function_opcode, u32 leaf_ptr, u32 action) {
  if (!engine_cap_info.srv6_local_sid_supported) return 0;
  if (!prm_hdl || !leaf_result) {
    TRACE_ERROR("Null parameter specified", prm_hdl, leaf_result);
    return EINVAL;
  }
  const u16 opcode = function_opcode;
  if (!is_valid_local_sid(*leaf_result, opcode)) return EINVAL;

  if (const u32 rc = send_mapping(prm_hdl, opcode, leaf_ptr, action)) {
    TRACE_ERROR("Failed to program SRv6 local SID entry", rc, action, opcode, leaf_ptr);
    return rc;
  }
  TRACE_EVENT("Programmed SRv6 local SID entry", action, opcode, leaf_ptr);
  return 0;
}

u32 vyn_kord_srv6_local_sid_show_from_leaf(u64 prm_hdl, fib_hal_shbuf* shbuf,
                                           const hw_leaf_result* leaf_result, u32 function_opcode) {
  if (!engine_cap_info.srv6_local_sid_supported) return 0;
  if (!prm_hdl || !shbuf || !leaf_result) {
    TRACE_ERROR("Null parameter specified", prm_hdl, shbuf, leaf_result);
    return EINVAL;
  }
  const u16 opcode = function_opcode;
  if (!is_valid_local_sid(*leaf_result, opcode)) return EINVAL;

  prm_disp_attr disp;
  if (const u32 rc = display_entry(prm_hdl, srv6_local_sid_table, opcode, disp)) {
    TRACE_ERROR("Failed to request SRv6 local SID entry show contents", rc, opcode);
    return rc;
  }
  if (const u32 rc = show_line(
          shbuf, "\nSRv6 Local SID H/W Result [opcode: 0x%x, common to all NPs]:\n", opcode)) {
    TRACE_ERROR("Failed to print SRv6 local SID entry show heading to show buffer", rc);
    return rc;
  }
  const u32 rc = show_entry(shbuf, disp);
  if (rc) TRACE_ERROR("Failed to print SRv6 local SID entry show contents to show buffer", rc);
  return rc;
}
