// SR6Info: the SRv6 function and the SIDs of one load-balancing path, in one entry of `srv6_info`.
// The path's NR-LDI bucket points at it and, for a protected path, at its backup's.

#include <algorithm>
#include <optional>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_hw_ldi.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_sr6info_internal.h"

TRACE_FILE(sr6info);

namespace {

/// A recursive path has its SIDs in a SID array, and a bare endpoint function is the leaf's affair.
bool needs_entry(const hal_sr6info_path& path) {
  if (path.is_recursive) return false;
  return !path.srv6_func.is_end_oper || path.is_protected || path.is_backup || path.num_sids != 0;
}

std::optional<u32> function_type_of(const hal_srv6_func& func) {
  if (func.is_end_oper) {
    if (func.u.end > SRV6_NUM_END_FUNCS) return std::nullopt;
    return func.u.end;
  }
  if (func.u.transit > SRV6_NUM_TRANSIT_FUNCS) return std::nullopt;
  return func.u.transit == 0 ? 0 : SRV6_NUM_END_FUNCS + func.u.transit;
}

u32 build_entry(const hal_sr6info_path& path, hw_srv6_info& entry) {
  if (path.num_sids > VYN_SRV6_MAX_NUM_SR6I_SID_PER_PATH) {
    TRACE_ERROR("Number of SIDs in SR6Info out of range", path.num_sids,
                VYN_SRV6_MAX_NUM_SR6I_SID_PER_PATH, SRV6_SID_LIST_MAX_SIZE);
    return ERANGE;
  }
  const std::optional<u32> function_type = function_type_of(path.srv6_func);
  if (!function_type) {
    TRACE_ERROR("Invalid function type for SR6Info", path.srv6_func.is_end_oper,
                path.srv6_func.u.end);
    return EINVAL;
  }

  entry = {};
  entry.num_sids = path.num_sids;
  entry.function_type = *function_type;
  std::copy_n(path.sids, path.num_sids, entry.sids);
  return 0;
}

/// The out-of-resource library does not account for this table, so its lock is not taken.
u32 reserve_entry(sr6info_ctx& ctx, u64 prm_hdl) {
  if (ctx.key.srv6_info_key != 0) {
    TRACE_ERROR("Expected null key for SR6Info reservation", ctx.key.srv6_info_key);
    return EINVAL;
  }
  const u32 rc = reserve_unaccounted(prm_hdl, srv6_info_table, ctx.key.srv6_info_key);
  if (rc) TRACE_ERROR("Failed to reserve SR6Info entry", rc);
  return rc;
}

u32 send_entry(u64 prm_hdl, u32 action, u32 key, const hw_srv6_info& entry) {
  if (key == 0) {
    TRACE_ERROR("Null SR6Info entry key", action);
    return EINVAL;
  }
  u32 rc = ENOTSUP;
  if (action == FIB_HAL_ACTION_DELETE) {
    rc = delete_block(prm_hdl, srv6_info_table, key);
  } else if (action == FIB_HAL_ACTION_CREATE || action == FIB_HAL_ACTION_MODIFY) {
    rc = write_entry(prm_hdl, srv6_info_table, add_or_mod(action == FIB_HAL_ACTION_CREATE), key,
                     entry, {.flags = PRM_FLAG_RESERVED});
  }
  if (rc) TRACE_ERROR("SR6Info PRM request failed", rc, action, key);
  return rc;
}

u32 program_entry(sr6info_ctx& ctx, const hal_sr6info_path& path, u64 prm_hdl, u32 action) {
  hw_srv6_info entry{};
  if (action != FIB_HAL_ACTION_DELETE) {
    if (const u32 rc = build_entry(path, entry)) {
      TRACE_ERROR("Failed to build SR6Info entry", rc);
      return rc;
    }
  }
  if (!prm_hdl) {
    TRACE_ERROR("Null parameter specified", prm_hdl);
    return EINVAL;
  }
  const bool is_add = action == FIB_HAL_ACTION_CREATE;
  if (is_add) {
    if (const u32 rc = reserve_entry(ctx, prm_hdl)) return rc;
  }

  u32& key = ctx.key.srv6_info_key;
  if (const u32 rc = send_entry(prm_hdl, action, key, entry)) {
    TRACE_ERROR("Failed to program SR6Info entry", rc, action, key);
    // A retry of the add expects to find no key.
    if (is_add && send_entry(prm_hdl, FIB_HAL_ACTION_DELETE, key, {}) == 0) key = 0;
    return rc;
  }
  TRACE_EVENT("Programmed SR6Info entry", action, key);
  return 0;
}

/// A delete goes by the key, since the attributes may have changed since the entry was written.
bool has_work(const hal_sr6info& info, u32 action) {
  const sr6info_ctx* ctx = engine_context(&info);
  if (action == FIB_HAL_ACTION_DELETE && ctx) return ctx->key.srv6_info_key != 0;
  return needs_entry(info.primary);
}

u32 fib_hal_kord_sr6info_program(u32 type, fib_hal_obj* obj) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  const hal_sr6info* info = srv6::updated_sr6info(type, obj);
  if (!info) return EINVAL;
  if (!has_work(*info, obj->action)) {
    TRACE_EVENT("Skipped programming SR6Info entry", obj->action, info->base.pi_obj_identifier);
    return 0;
  }

  sr6info_ctx* ctx = engine_context(info);
  if (!ctx) {
    TRACE_ERROR("Failed to get SR6Info engine context", info->base.pi_obj_identifier);
    return EINVAL;
  }
  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("Failed to get PRM handle", rc);
    return rc;
  }
  return program_entry(*ctx, info->primary, prm_hdl, obj->action);
}

u32 fib_hal_kord_sr6info_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 link_primary(hw_nr_ldi_srv6& srv6, const sr6info_ctx* ctx, u32 path_index) {
  if (!ctx) {
    TRACE_ERROR("Failed to get primary SR6Info engine context", path_index);
    return EINVAL;
  }
  const u32 key = ctx->key.srv6_info_key;
  srv6.prim_valid = key != 0;
  if (srv6.prim_valid) {
    srv6.sr6info_prim_ptr = key;
    TRACE_EVENT("Set primary SR6Info pointer in NRLDI entry", path_index, key);
  } else {
    TRACE_EVENT("Skipped setting primary SR6Info pointer in NRLDI entry", path_index);
  }
  return 0;
}

u32 link_backup(hw_nr_ldi_srv6& srv6, const sr6info_ctx* ctx, u32 path_index) {
  if (!ctx) {
    TRACE_ERROR("Failed to get backup SR6Info engine context", path_index);
    return EINVAL;
  }
  const u32 key = ctx->key.srv6_info_key;
  srv6.bkup_valid = key != 0;
  if (srv6.bkup_valid) {
    srv6.sr6info_bkup_ptr = key;
    TRACE_EVENT("Set backup SR6Info pointer in NRLDI entry", path_index, key);
  } else {
    TRACE_EVENT("Skipped setting backup SR6Info pointer in NRLDI entry", path_index);
  }
  return 0;
}

}  // namespace

const hal_sr6info* srv6::updated_sr6info(u32 type, const fib_hal_obj* obj) {
  if (type != FIB_HAL_OBJECT_SR6INFO) {
    TRACE_ERROR("Invalid object type specified", type);
    return nullptr;
  }
  if (!obj) {
    TRACE_ERROR("Null parameter specified", obj);
    return nullptr;
  }
  const auto* info = self_buffer<hal_sr6info>(*obj);
  if (!info) TRACE_ERROR("Failed to get SR6Info attributes", obj->action);
  return info;
}

u32 vyn_kord_sr6info_populate_nrldi_entry(hw_nr_ldi* bucket, const u32* buf_types,
                                          fib_hal_cltn_buf* cltn_buf, u32 path_index) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  if (!bucket || !buf_types || !cltn_buf) {
    TRACE_ERROR("Null parameter specified", bucket, buf_types, cltn_buf);
    return EINVAL;
  }
  const auto* info =
      related_buffer<hal_sr6info>(buf_types, cltn_buf, FIB_HAL_OBJECT_SR6INFO, path_index);
  if (!info) return 0;

  if (const u32 rc = link_primary(bucket->srv6, engine_context(info), path_index)) return rc;
  if (!info->primary.is_protected) return 0;
  return link_backup(bucket->srv6, info->bkup_eng_pd_ctx, path_index);
}

u32 fib_hal_engine_sr6info_init(u32 object_type, fib_hal_obj_spec* spec) {
  if (object_type != FIB_HAL_OBJECT_SR6INFO) {
    TRACE_ERROR("Expected SR6Info object type", object_type);
    return EINVAL;
  }
  if (!spec) {
    TRACE_ERROR("Null parameter specified", spec);
    return EINVAL;
  }
  *spec = {
      .create = fib_hal_kord_sr6info_program,
      .modify = fib_hal_kord_sr6info_program,
      .remove = fib_hal_kord_sr6info_program,
      .cleanup = fib_hal_kord_sr6info_cleanup,
      .show = fib_hal_kord_sr6info_show,
      .eng_ctx_size = sizeof(sr6info_ctx),
      .buf_types = {FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH},
      .buf_type_mode = {BUF_MODE_OPTIONAL},
      .hal_flags = FIB_HAL_SPEC_FLAG_BIT0,
  };
  TRACE_EVENT("Initialized SR6Info object specification", object_type);
  return 0;
}

void fib_hal_engine_set_sr6info_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}
