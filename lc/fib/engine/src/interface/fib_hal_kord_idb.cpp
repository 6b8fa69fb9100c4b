// The interface object's slots. Management interfaces are on no NP, so every slot leaves them
// alone.

#include "fib_hal_kord_idb_internal.h"
#include "fib_hal_kord_log.h"
#include "plat_interface.h"

TRACE_FILE(idb);

using namespace interface;

namespace {

const hal_idb* interface_buffer(const fib_hal_obj* obj) {
  return obj ? self_buffer<hal_idb>(*obj) : nullptr;
}

u32 fib_hal_kord_idb_ip_create(u32 /*type*/, fib_hal_obj* obj) {
  const hal_idb* idb = interface_buffer(obj);
  if (!idb) {
    DBG_ERROR("Got a NULL attribute buffer\n");
    return EINVAL;
  }
  idb_pd_ctx* ictx = engine_context(idb);
  if (!ictx) {
    TRACE_ERROR("error: Null ictx", idb->ifhandle);
    return EINVAL;
  }
  const hal_idb_pd_ctx* state = hal_context(idb);
  if (!state) return EINVAL;

  DBG_EVENT(" IDB create: flag : %d, rpf_mode : %d\n", ictx->flag, ictx->rpf_mode);
  ictx->flag = 0;
  ictx->stats_kinds = 0;
  ictx->rpf_mode = 0;

  bool is_mgmt = false;
  if (const u32 rc = ask_is_management(idb->ifhandle, is_mgmt)) {
    TRACE_ERROR("error: Is Mgmt interface check fail", rc, idb->ifhandle);
    return rc;
  }
  if (is_mgmt) return 0;

  const u32 rc = state->is_pwhe ? update_pwhe_stats(*obj, *idb) : alloc_main_stats(*obj, *idb);
  if (rc && rc != EAGAIN) {
    DBG_ERROR("Failed to allocate adj stats for ifhandle:0x%08x", idb->ifhandle);
    TRACE_ERROR("error: Stats alloc fail", rc, idb->ifhandle);
  }
  return rc;
}

u32 fib_hal_kord_idb_ip_modify(u32 /*type*/, fib_hal_obj* obj) {
  const hal_idb* idb = interface_buffer(obj);
  if (!idb) {
    DBG_ERROR("Got NULL buffer \n");
    return EINVAL;
  }
  obj->post_process_ptr = nullptr;
  DBG_EVENT(" IDB modify: action : %s, engine_ctx : %p\n", action_name(obj->action),
            engine_context(idb));

  bool is_mgmt = false;
  if (const u32 rc = ask_is_management(idb->ifhandle, is_mgmt)) {
    TRACE_ERROR("error: Is mgmt check", rc, idb->ifhandle);
    return rc;
  }
  return is_mgmt ? 0 : run_action(*obj, *idb);
}

void report_failures(const freed_stats& freed, u32 ifhandle) {
  constexpr dbg_context DELETE{.function = "fib_hal_kord_idb_ip_delete"};
  if (freed.main_rc) {
    DBG_ERROR_AS(DELETE, "Unable to free IDB adj stats for ifhandle:0x%08x", ifhandle);
  }
  if (freed.rsvp_rc) {
    DBG_ERROR_AS(DELETE, "Unable to free rsvp IDB adj stats for ifhandle:0x%08x, rc:%x", ifhandle,
                 freed.rsvp_rc);
  }
  if (freed.sr_rc) {
    DBG_ERROR_AS(DELETE, "Unable to free sr IDB adj stats for ifhandle:0x%08x, rc:%x", ifhandle,
                 freed.sr_rc);
  }
  if (freed.v4ov6_rc) {
    DBG_ERROR_AS(DELETE, "Unable to free V4oV6 IDB adj stats for ifhandle:0x%08x, rc:%x", ifhandle,
                 freed.v4ov6_rc);
  }
}

u32 fib_hal_kord_idb_ip_delete(u32 /*type*/, fib_hal_obj* obj) {
  const hal_idb* idb = interface_buffer(obj);
  if (!idb) {
    DBG_ERROR("Got NULL pointer.");
    return EINVAL;
  }
  idb_pd_ctx* ictx = engine_context(idb);
  if (!ictx) {
    DBG_ERROR("IDB eng pd ctx is NULL rc=%#x,ifh=%#x\n", EINVAL, idb->ifhandle);
    return EINVAL;
  }

  bool is_mgmt = false;
  if (const u32 rc = ask_is_management(idb->ifhandle, is_mgmt)) {
    TRACE_ERROR("error: Is Mgmt check fail", rc, idb->ifhandle);
    return rc;
  }
  if (is_mgmt) return 0;

  const freed_stats freed = free_all_stats(*obj, *idb, *ictx);
  report_failures(freed, idb->ifhandle);
  delete_urpf_list(*idb, *ictx);

  DBG_EVENT(" IDB delete: engine_ctx : %p, flag : %d, rpf_mode : %d\n", ictx, ictx->flag,
            ictx->rpf_mode);
  ictx->flag = 0;
  ictx->rpf_mode = 0;
  return freed.status();
}

u32 fib_hal_engine_idb_cleanup(u32 /*type*/, void* record) {
  const auto* instance = static_cast<const idb_post_proc_instance*>(record);
  if (!instance) return 0;

  const u32 action = instance->actn_params.action;
  DBG_EVENT("%s called with post_proc_instance->actn_params.action %s", __func__,
            action_name(action));
  const hal_idb_urpf* urpf = instance->idb.urpf;
  if (action != FIB_HAL_ACTION_MODIFY_RPF || !urpf || !needs_urpf_list(*urpf)) return 0;
  return fib_hal_kord_ip_update_uidb_urpf(instance->idb, *urpf);
}

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_idb_spec = {
    .create = fib_hal_kord_idb_ip_create,
    .modify = fib_hal_kord_idb_ip_modify,
    .remove = fib_hal_kord_idb_ip_delete,
    .cleanup = fib_hal_engine_idb_cleanup,
    .eng_ctx_size = sizeof(idb_pd_ctx),
};

u32 fib_hal_engine_idb_init(u32 type, fib_hal_obj_spec* spec) {
  if (type != FIB_HAL_OBJECT_IDB) {
    DBG_ERROR("Error, invalid object type %d", type);
    TRACE_ERROR("error: IDB init: Unknown type", type);
    return 0;
  }
  *spec = fib_hal_kord_idb_spec;
  return 0;
}

u32 ask_is_management(u32 ifh, bool& is_management) {
  u32 answer = 0;
  const u32 rc = vyn_fwdlib_is_mgmt_interface(&ifh, &answer);
  is_management = rc == 0 && answer != 0;
  return rc == ENOTSUP ? 0 : rc;
}

void fib_hal_engine_set_idb_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }

u32 fib_hal_kord_idb_get_tid() { return trace_thread_id(); }
