// The show of SR6Info entries: one object's own, or those of all the paths of a leaf.

#include <cstdio>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"
#include "fib_hal_kord_sr6info_internal.h"

TRACE_FILE(sr6info);

namespace {

constexpr i32 MAX_SHOWN_PATHS = 64;
constexpr i32 NO_PATH = -1;

u32 print_entry(fib_hal_shbuf* shbuf, const hal_sr6info& info, u32 key, i32 path_index,
                const prm_disp_attr& disp) {
  char path[32] = "";
  if (path_index >= 0) std::snprintf(path, sizeof path, "for path %d ", path_index);
  const char* role = info.primary.is_backup ? "backup" : "primary";

  if (const u32 rc =
          show_line(shbuf, "\nSR6Info H/W Result %s[index: %s, %s, common to all NPs]:\n", path,
                    lptr_text(srv6_info_table, key).text, role)) {
    TRACE_ERROR("Failed to print SR6Info entry show heading to show buffer", rc);
    return rc;
  }
  const u32 rc = show_entry(shbuf, disp);
  if (rc) TRACE_ERROR("Failed to print SR6Info entry show contents to show buffer", rc);
  return rc;
}

u32 fib_hal_kord_sr6info_hw_show(fib_hal_shbuf* shbuf, const fib_hal_cltn_buf* cltn_buf,
                                 const hal_sr6info* info, i32 path_index) {
  if (!shbuf || !cltn_buf || !info) {
    TRACE_ERROR("Null parameter specified", shbuf, cltn_buf, info);
    return EINVAL;
  }
  if (path_index >= MAX_SHOWN_PATHS) {
    TRACE_ERROR("Maximum supported paths exceeded", path_index, MAX_SHOWN_PATHS);
    return ERANGE;
  }
  const sr6info_ctx* ctx = engine_context(info);
  if (!ctx) {
    TRACE_ERROR("Failed to get SR6Info engine context", path_index);
    return EINVAL;
  }
  const u32 key = ctx->key.srv6_info_key;
  if (key == 0) return 0;

  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(cltn_buf, &prm_hdl)) {
    TRACE_ERROR("Failed to get PRM handle", rc);
    return rc;
  }
  prm_disp_attr disp;
  if (const u32 rc = display_entry(prm_hdl, srv6_info_table, key, disp)) {
    TRACE_ERROR("Failed to request SR6Info entry show contents", rc, key);
    return rc;
  }
  return print_entry(shbuf, *info, key, path_index, disp);
}

u32 show_path(fib_hal_shbuf* shbuf, const fib_hal_cltn_buf* cltn_buf, const hal_sr6info* info,
              i32 path_index) {
  const u32 rc = fib_hal_kord_sr6info_hw_show(shbuf, cltn_buf, info, path_index);
  if (rc) TRACE_ERROR("Failed to print SR6Info show contents", rc, path_index);
  return rc;
}

}  // namespace

u32 fib_hal_kord_sr6info_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  const hal_sr6info* info = srv6::updated_sr6info(type, obj);
  return info ? show_path(shbuf, obj->databuf, info, NO_PATH) : EINVAL;
}

u32 vyn_kord_sr6info_show_from_leaf(fib_hal_shbuf* shbuf, const u32* buf_types,
                                    fib_hal_cltn_buf* cltn_buf, u64 num_paths) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  if (!shbuf || !buf_types || !cltn_buf) {
    TRACE_ERROR("Null parameter specified", shbuf, buf_types, cltn_buf);
    return EINVAL;
  }
  if (num_paths > MAX_SHOWN_PATHS) {
    TRACE_ERROR("Maximum supported paths exceeded", num_paths, MAX_SHOWN_PATHS);
    return ERANGE;
  }

  for (u32 path = 0; path < num_paths; ++path) {
    const auto* info =
        related_buffer<hal_sr6info>(buf_types, cltn_buf, FIB_HAL_OBJECT_SR6INFO, path);
    if (!info) continue;
    if (const u32 rc = show_path(shbuf, cltn_buf, info, path)) return rc;
  }
  return 0;
}
