// The router-wide SRv6 encapsulation: the source address and the locators, in the single entry of
// `srv6_glb_encap`. All three slots are alike; the action code says what to do.

#include <algorithm>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"
#include "fib_hal_kord_srv6.h"
#include "plat_system.h"

TRACE_FILE(sr6g);

/// The settings change so rarely that their progress is logged with the start-up errors.
#define SR6G_LOG(name, format, ...) \
  DBG_PREFIXED(dbg_evt_init_errors, {.function = name}, "%s():%d:tid %d SR6G: " format, __VA_ARGS__)

fib_hal_obj_spec fib_hal_kord_sr6g_spec;

namespace {

constexpr const char* PROC_UPDATE = "fib_hal_kord_sr6g_proc_update";

constexpr u8 SR6G_KEY = 0;
constexpr u32 SHOW_LINE_SIZE = 256;

struct sid_text {
  explicit sid_text(const srv6_sid& sid) { srv6_util_sid_val_print(&sid, text, sizeof text); }

  char text[100] = {};
};

u32 fib_hal_kord_sr6g_build_prm_entry(const hal_sr6g& sr6g, prm_attr& request, u8 key,
                                      hw_srv6_glb_encap& entry, bool is_delete) {
  entry = {};
  entry.num_sa = sr6g.source_addr_cnt;
  entry.srv6_num_loc = sr6g.locator_cnt;
  entry.srv6_default_loc_set = sr6g.default_loc_set;
  entry.srv6_default_loc_idx = sr6g.default_loc_idx;

  const hal_sr6g_locator* const locators[FIB_HAL_SR6G_MAX_LOCATORS] = {&sr6g.first_locator,
                                                                       &sr6g.second_locator};
  for (u32 i = 0; i < sr6g.locator_cnt && i < FIB_HAL_SR6G_MAX_LOCATORS; ++i) {
    if (locators[i]->fmt != FIB_HAL_SRV6_FMT_BASE) {
      TRACE_ERROR("Unsupported SID format ", i, locators[i]->fmt);
      return EINVAL;
    }
    entry.locator[i] = locators[i]->prefix;
  }
  if (sr6g.source_addr_cnt != 0) entry.src_addr = sr6g.source_addr;

  SR6G_LOG(__func__,
           "build entry num_sa:%d num_loc:%d  def_loc_set:%d def_locator:%d src_addr:%s "
           "loc[0]:%s loc[1]:%s delete:%d ",
           entry.num_sa, entry.srv6_num_loc, entry.srv6_default_loc_set, entry.srv6_default_loc_idx,
           sid_text(entry.src_addr).text, sid_text(entry.locator[0]).text,
           sid_text(entry.locator[1]).text, is_delete);
  request = is_delete ? make_key_request(key, 0) : make_request(key, entry);
  return 0;
}

u32 delete_settings(sr6g_eng_ctx& ctx, const hal_sr6g& sr6g, u64 prm_hdl, u32 action) {
  prm_attr request;
  hw_srv6_glb_encap entry;
  if (const u32 rc = fib_hal_kord_sr6g_build_prm_entry(sr6g, request, SR6G_KEY, entry, true)) {
    return rc;
  }
  if (const u32 rc = send_request(prm_hdl, srv6_glb_encap_table, prm_op::del, request)) {
    TRACE_ERROR("SR6G: VYN PRM api to delete SR6G failed", rc);
    return rc;
  }

  SR6G_LOG(PROC_UPDATE, "process delete success action:%d ", action);
  TRACE_EVENT("Deleted SR6G", action);
  ctx = {};
  return 0;
}

u32 write_settings(sr6g_eng_ctx& ctx, const hal_sr6g& sr6g, u64 prm_hdl, u32 action) {
  const u32 max_locators =
      std::min<u32>(engine_cap_info.srv6_max_num_locators_supported, FIB_HAL_SR6G_MAX_LOCATORS);
  if (sr6g.locator_cnt > max_locators) {
    TRACE_ERROR("SR6G: exceeded max loctors limit", sr6g.locator_cnt, max_locators);
    return ENOTSUP;
  }

  prm_attr request;
  hw_srv6_glb_encap entry;
  if (const u32 rc = fib_hal_kord_sr6g_build_prm_entry(sr6g, request, SR6G_KEY, entry, false)) {
    return rc;
  }
  if (entry == ctx.entry) {
    TRACE_EVENT("Skipping redundant SR6G update", action);
    return 0;
  }
  if (const u32 rc = send_request(prm_hdl, srv6_glb_encap_table, prm_op::add, request)) {
    TRACE_ERROR("SR6G: VYN PRM api to add SR6G failed", rc);
    return rc;
  }

  ctx.locator_cnt = sr6g.locator_cnt;
  ctx.source_addr_cnt = sr6g.source_addr_cnt;
  ctx.sr6g_init = 1;
  ctx.entry = entry;
  SR6G_LOG(PROC_UPDATE, "process update success action:%d ", action);
  TRACE_EVENT("Updated SR6G", ctx.locator_cnt, ctx.source_addr_cnt);
  return 0;
}

u32 fib_hal_kord_sr6g_proc_update(u32 /*type*/, fib_hal_obj* obj) {
  hal_sr6g* sr6g = obj ? self_buffer<hal_sr6g>(*obj) : nullptr;
  if (!sr6g) {
    TRACE_ERROR("cannot get hal sr6g attr or action_params", obj);
    return EINVAL;
  }
  if (!engine_cap_info.srv6_encap_supported) return 0;
  const u32 action = obj->action;
  SR6G_LOG(PROC_UPDATE, "process update action:%d  flags:%x", action, sr6g->upd_flags);

  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("SR6G: cannot get prm hdl", rc);
    return rc;
  }
  sr6g_eng_ctx* ctx = sr6g->eng_pd_ctx;
  if (!ctx) {
    TRACE_ERROR("SR6G: Eng PD ctx is null ", action);
    return EINVAL;
  }

  if (sr6g->upd_flags == 0 || sr6g->srv6_enabled == 0) {
    sr6g->locator_cnt = sr6g->source_addr_cnt = 0;
    TRACE_EVENT("Treating SR6G null update as delete", sr6g->upd_flags, sr6g->srv6_enabled);
    return delete_settings(*ctx, *sr6g, prm_hdl, action);
  }
  sr6g->source_addr_cnt = 1;
  if (action == FIB_HAL_ACTION_DELETE) return delete_settings(*ctx, *sr6g, prm_hdl, action);
  if (action == FIB_HAL_ACTION_GBL_UPDATE) return write_settings(*ctx, *sr6g, prm_hdl, action);
  TRACE_ERROR("SR6G: unsupported action", action);
  return 0;
}

u32 fib_hal_kord_sr6g_create(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_sr6g_proc_update(type, obj);
}

u32 fib_hal_kord_sr6g_modify(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_sr6g_proc_update(type, obj);
}

u32 fib_hal_kord_sr6g_delete(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_sr6g_proc_update(type, obj);
}

u32 fib_hal_kord_sr6g_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 fib_hal_kord_sr6g_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  const hal_sr6g* sr6g = obj ? self_buffer<hal_sr6g>(*obj) : nullptr;
  if (!sr6g) {
    TRACE_ERROR("cannot get hal sr6g attr or action_params", obj);
    return EINVAL;
  }
  u64 prm_hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm_hdl)) {
    TRACE_ERROR("SR6G: cannot get prm hdl", rc);
    return EINVAL;
  }

  const sr6g_eng_ctx* ctx = sr6g->eng_pd_ctx;
  if (!ctx || !ctx->sr6g_init) {
    return show_sized(shbuf, SHOW_LINE_SIZE, "\n SR6G not initialized \n");
  }
  prm_disp_attr disp;
  const u32 np = fib_hal_kord_running_np_at_idx(0);
  if (const u32 rc = display_entry(prm_hdl, srv6_glb_encap_table, SR6G_KEY, disp, np)) {
    TRACE_ERROR("SR6G: VYN PRM api to display SR6G failed", rc, np);
    return rc;
  }
  show_sized(shbuf, SHOW_LINE_SIZE, "\n SRv6 Global encap data (init:%d) (common to all NPs):\n",
             ctx->sr6g_init);
  return show_entry(shbuf, disp);
}

}  // namespace

u32 fib_hal_engine_sr6g_init(u32 /*object_type*/, fib_hal_obj_spec* spec) {
  fib_hal_kord_sr6g_spec = {
      .create = fib_hal_kord_sr6g_create,
      .modify = fib_hal_kord_sr6g_modify,
      .remove = fib_hal_kord_sr6g_delete,
      .cleanup = fib_hal_kord_sr6g_cleanup,
      .show = fib_hal_kord_sr6g_show,
      .eng_ctx_size = sizeof(sr6g_eng_ctx),
      .hal_flags = FIB_HAL_SPEC_FLAG_BIT0,
  };
  *spec = fib_hal_kord_sr6g_spec;
  return 0;
}

void fib_hal_engine_set_sr6g_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }
