// The SRv6 side of a leaf: the function that its result names and, for a local SID, its counters
// and the entry that leads from its opcode to the leaf.

#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_srv6.h"
#include "hal_rldi.h"
#include "plat_stats.h"
#include "plat_system.h"

TRACE_FILE(leaf);

namespace {

// ---- The result's fields

/// The one function code that stands for all the leaf's paths.
u32 common_function(const hal_leaf_srv6& srv6, u32& code) {
  constexpr u32 PLAIN_TRANSIT = 1;
  const bool is_end = srv6.path_function[0].is_end_oper != 0;
  if (is_end != (srv6.is_local_sid != 0)) {
    TRACE_ERROR("Unexpected function type for SRv6 leaf", is_end, srv6.is_local_sid);
    return EINVAL;
  }

  const auto code_of = [&](const auto& path) { return is_end ? path.u.end : path.u.transit; };
  const u32 first_code = code_of(srv6.path_function[0]);
  code = first_code;
  for (const hal_leaf_srv6_path& path : std::span(srv6.path_function, srv6.num_paths)) {
    const bool differs = code_of(path) != first_code;
    if ((path.is_end_oper != 0) != is_end || (is_end && differs)) {
      TRACE_ERROR("Unexpected mix of function types for SRv6 leaf paths", srv6.num_paths);
      return EINVAL;
    }
    if (differs) code = PLAIN_TRANSIT;
  }
  return 0;
}

u16 function_type(const hal_leaf_srv6& srv6, u32 code) {
  if (code == 0) return HW_LEAF_SRV6_FUNC_NONE;
  const bool deaggregates = srv6.ldi_is_deagg && srv6.ldi_parent_is_table;

  if (!srv6.is_local_sid) {
    if (deaggregates || code > SRV6_NUM_TRANSIT_FUNCS) return HW_LEAF_SRV6_FUNC_INVALID;
    return HW_LEAF_SRV6_FUNC_END_LAST + code;
  }
  if (code > HW_LEAF_SRV6_FUNC_END_LAST) return HW_LEAF_SRV6_FUNC_INVALID;
  const bool is_dx =
      code >= HW_LEAF_SRV6_FUNC_END_DX_FIRST && code <= HW_LEAF_SRV6_FUNC_END_DX_LAST;
  if (!is_dx || !deaggregates) return code;
  return HW_LEAF_SRV6_FUNC_END_DX_DEAGG_FIRST + (code - HW_LEAF_SRV6_FUNC_END_DX_FIRST);
}

u32 check_function_type(u16 type, const hal_rec_shldi_attr* rldi) {
  if (type == HW_LEAF_SRV6_FUNC_NONE || type == HW_LEAF_SRV6_FUNC_INVALID) {
    TRACE_ERROR("Invalid function type for SRv6 leaf", type);
    return EINVAL;
  }
  if (type < HW_LEAF_SRV6_FUNC_END_DX_DEAGG_FIRST) return 0;

  if (!rldi) {
    TRACE_ERROR("Expected recursive SHLDI for SRv6 End.DX4/6 deagg leaf", type);
    return EINVAL;
  }
  if (rldi->nbukts != 1) {
    TRACE_ERROR("Expected unipath recursive SHLDI for SRv6 End.DX4/6 deagg leaf", rldi->nbukts);
    return ENOTSUP;
  }
  return 0;
}

u32 fill_local_sid_fields(const hal_leaf_srv6& srv6, const pd_leaf_ctx& ctx,
                          hw_leaf_result& result) {
  if (const u32 table_id = srv6.local_sid_table_id) {
    u32 instance = 0;
    if (const u32 rc = rsi_c_tbl_id_decode2(table_id, nullptr, nullptr, &instance)) {
      TRACE_ERROR("Failed to extract table instance from SRv6 local SID table ID", table_id, rc);
      return rc;
    }
    result.leaf_flag.srv6_table_instance_valid = 1;
    result.srv6_table_instance = instance;
  }
  if (ctx.flag.srv6_stats_allocated) {
    result.leaf_flag.srv6_stats_valid = 1;
    result.srv6_stats_ptr = ctx.srv6_stats_ptr;
  }
  return 0;
}

// ---- The local SID's entry

u32 send_local_sid_delete(u16 opcode, u32 leaf_index) {
  // The writer reads only these two flags, which the leaf's present result may lack.
  hw_leaf_result local_sid{};
  local_sid.leaf_flag.srv6_local_sid = 1;
  local_sid.leaf_flag.srv6_func_type_valid = 1;

  const u32 rc = vyn_kord_srv6_local_sid_program_hw(prm_ipv6_hdl, &local_sid, opcode, leaf_index,
                                                    FIB_HAL_ACTION_DELETE);
  if (rc) TRACE_ERROR("Failed to delete leaf from SRv6 local SID table", opcode, rc);
  return rc;
}

u32 give_up_opcode(pd_leaf_ctx& ctx, u32 leaf_index) {
  const u32 rc = send_local_sid_delete(ctx.local_sid_opcode, leaf_index);
  if (rc == 0) ctx.local_sid_opcode = 0;
  return rc;
}

}  // namespace

u32 leaves::fill_srv6_fields(const hal_leaf& leaf, const hal_rec_shldi_attr* rldi,
                             hw_leaf_result& result) {
  const hal_leaf_srv6& srv6 = leaf.srv6;
  const pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!ctx) {
    TRACE_ERROR("Null parameter specified");
    return EINVAL;
  }
  if (srv6.num_paths > FIB_MAX_PATHS) {
    TRACE_ERROR("Number of paths for SRv6 leaf exceeds maximum supported", srv6.num_paths);
    return ERANGE;
  }
  if (srv6.num_paths == 0) {
    if (!srv6.is_local_sid) return 0;
    TRACE_ERROR("Expected at least 1 path for SRv6 local SID", ctx);
    return ERANGE;
  }

  u32 code = 0;
  if (const u32 rc = common_function(srv6, code)) return rc;
  const u16 type = function_type(srv6, code);
  if (const u32 rc = check_function_type(type, rldi)) return rc;

  result.leaf_flag.srv6_local_sid = srv6.is_local_sid != 0;
  result.leaf_flag.srv6_func_type_valid = 1;
  result.leaf_flag.srv6_path_attr = srv6.path_attr;
  result.srv6_func_type = type;
  result.srv6_table_instance = HW_LEAF_NO_TABLE;
  return srv6.is_local_sid ? fill_local_sid_fields(srv6, *ctx, result) : 0;
}

u32 fib_hal_kord_get_srv6_leaf_stats(const hal_leaf* leaf) {
  pd_leaf_ctx* ctx = leaf->base.eng_pd_ctx;
  if (!ctx) {
    TRACE_ERROR("NULL leaf eng_pd_ctx");
    return EINVAL;
  }

  u32 rc = 0;
  if (!leaf->srv6.is_local_sid && ctx->flag.srv6_stats_allocated) {
    rc = vyn_fib_srv6_leaf_stats_free(leaf);
    if (rc) TRACE_ERROR("srv6 leaf drop stats free failed", ctx, rc);
    ctx->flag.srv6_stats_allocated = 0;
  } else if (leaf->srv6.is_local_sid && !ctx->flag.srv6_stats_allocated) {
    rc = vyn_fib_srv6_leaf_stats_alloc(leaf);
    if (rc) TRACE_ERROR("failed srv6 stats allocation", ctx, rc);
    ctx->flag.srv6_stats_allocated = rc == 0;
  }
  return rc;
}

u32 leaves::update_local_sid(const hal_leaf& leaf, const hw_leaf_result& result,
                             u32 local_sid_action) {
  pd_leaf_ctx& ctx = *leaf.base.eng_pd_ctx;
  const u16 opcode = result.leaf_flag.srv6_local_sid ? leaf.srv6.local_sid_opcode : 0;

  // An entry under an earlier opcode would outlive the leaf, and point at another's index.
  if (ctx.local_sid_opcode != 0 && ctx.local_sid_opcode != opcode) {
    if (const u32 rc = give_up_opcode(ctx, ctx.rdt_hw_idx)) return rc;
  }
  if (!result.leaf_flag.srv6_local_sid) return 0;

  const auto program = [&](u32 action) {
    return vyn_kord_srv6_local_sid_program_hw(prm_ipv6_hdl, &result, opcode, ctx.rdt_hw_idx,
                                              action);
  };
  u32 rc = program(local_sid_action);
  if (rc == EEXIST) rc = program(FIB_HAL_ACTION_MODIFY);
  if (rc) {
    TRACE_ERROR("Failed to add leaf to SRv6 local SID table", opcode, rc);
    return rc;
  }
  ctx.local_sid_opcode = opcode;
  return 0;
}

u32 leaves::delete_local_sid(const hal_leaf& leaf, const hw_leaf_result& result, u32 leaf_index) {
  pd_leaf_ctx& ctx = *leaf.base.eng_pd_ctx;
  if (ctx.local_sid_opcode != 0) return give_up_opcode(ctx, leaf_index);

  // No write of this leaf's entry is known to have succeeded, so a refusal leaves nothing behind.
  if (result.leaf_flag.srv6_local_sid)
    send_local_sid_delete(leaf.srv6.local_sid_opcode, leaf_index);
  return 0;
}
