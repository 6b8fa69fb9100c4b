// The actions of the interface's modify slot, and the updates that they save for its cleanup slot.

#include "fib_hal_kord_idb_internal.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_urpf.h"
#include "hal_nexthop.h"
#include "plat_interface.h"

TRACE_FILE(idb);

idb_post_proc_instance ipv4_idb_post_proc_instance;
idb_post_proc_instance ipv6_idb_post_proc_instance;

idb_post_proc_instance* fib_hal_kord_idb_post_proc_instance(u32 thread) {
  return thread == FIB_HAL_THRD_IPV6 ? &ipv6_idb_post_proc_instance : &ipv4_idb_post_proc_instance;
}

namespace interface {
namespace {

constexpr dbg_context MODIFY{.function = "fib_hal_kord_idb_ip_modify"};

const idb_post_proc_instance& save_for_cleanup(fib_hal_obj& obj, const hal_idb& idb) {
  idb_post_proc_instance* instance =
      fib_hal_kord_idb_post_proc_instance(fib_hal_get_current_thread_from_attr_buf(obj.databuf));
  instance->idb = idb;
  instance->actn_params = obj;
  instance->actn_params.ext_ctx = engine_context(&idb);
  request_cleanup(obj, instance);
  return *instance;
}

u32 refuse_missing_context(const hal_idb& idb) {
  DBG_ERROR_AS(MODIFY, "eng pd ctx is NULL in IDB rc=%#x,ifh=%#x\n", EINVAL, idb.ifhandle);
  TRACE_ERROR("error: Null ictx", idb.ifhandle);
  return EINVAL;
}

// ---- BIND, UNBIND and MODIFY_MTU

u32 update_ip_features(const fib_hal_obj& obj, const hal_idb& idb) {
  idb_pd_ctx* ictx = engine_context(&idb);
  if (!ictx) return refuse_missing_context(idb);

  if (obj.action == FIB_HAL_ACTION_BIND) ictx->flag |= IDB_FLAG_BOUND;
  if (obj.action == FIB_HAL_ACTION_UNBIND) ictx->flag &= ~IDB_FLAG_BOUND;

  const u32 rc = fib_hal_kord_ip_update_uidb(obj, idb);
  if (rc) {
    DBG_ERROR_AS(MODIFY, "kord_ip_update_uidb failed. rc=%d", rc);
    TRACE_ERROR("error: UIDB update fail", rc, idb.ifhandle);
  }
  return rc;
}

// ---- MODIFY_RPF

/// The check must not run without its list: it is switched off before the list goes, and switched
/// on only by the cleanup, when the HAL has handed the new list to the routes.
u32 update_urpf(fib_hal_obj& obj, const hal_idb& idb) {
  idb_pd_ctx* ictx = engine_context(&idb);
  if (!ictx) return refuse_missing_context(idb);
  if (!idb.urpf) return 0;

  if (!needs_urpf_list(*idb.urpf)) {
    fib_hal_kord_ip_update_uidb_urpf(idb, *idb.urpf);
    delete_urpf_list(idb, *ictx);
    return 0;
  }
  if (ictx->idb_urpf_ptr) {
    fib_hal_kord_ip_update_uidb_urpf(idb, *idb.urpf);
    DBG_ERROR_AS(MODIFY, "ictx->idb_urpf_ptr already exist = %d", ictx->idb_urpf_ptr);
    return 0;
  }

  u8 count = 0;
  u16 uidb = 0;
  if (const u32 rc = vyn_ifh_2_ingress_uidb_index(idb.ifhandle, &count, &uidb)) {
    DBG_ERROR_AS(MODIFY, "ifh2ingress_uidb_idx failed rc=%#x,ifh=%#x\n", rc, idb.ifhandle);
    TRACE_ERROR("error: IFH2 IUIDB fail", rc, idb.ifhandle);
    return rc;
  }
  fib_hal_kord_idb_strict_urpf_create(uidb, proto_of(idb), &ictx->idb_urpf_ptr);
  save_for_cleanup(obj, idb);
  return 0;
}

// ---- PROTO_ENABLE_INTF

/// Whether the interface has counters only while its protocol is enabled.
bool counters_follow_protocol(const hal_idb& idb) {
  switch (idb.if_type) {
    case FIB_HAL_IFTYPE_BY_UIDB_A:
    case FIB_HAL_IFTYPE_BY_UIDB_B:
    case FIB_HAL_IFTYPE_BUNDLE:
    case FIB_HAL_IFTYPE_BUNDLE_NO_TX:
      return true;
    case FIB_HAL_IFTYPE_MAYBE_BUNDLE_A:
    case FIB_HAL_IFTYPE_MAYBE_BUNDLE_B:
      return platform_ifhandle_is_virtual(idb.ifhandle);
    case FIB_HAL_IFTYPE_VLAN:
      return platform_ifhandle_is_bundle(idb.ifhandle);
    default:
      return false;
  }
}

u32 enable_protocol(fib_hal_obj& obj, const hal_idb& idb) {
  const u32 rc = alloc_main_stats(obj, idb);
  if (rc && rc != EAGAIN) {
    TRACE_ERROR("error: IDB alloc stats fail", rc, idb.ifhandle);
    return rc;
  }
  save_for_cleanup(obj, idb);
  return 0;
}

void report_failures(const freed_stats& freed, u32 ifhandle) {
  if (freed.main_rc) TRACE_ERROR("error: IDB free stats fail", freed.main_rc, ifhandle);
  if (freed.rsvp_rc) {
    DBG_ERROR_AS(MODIFY, "Unable to free IDB rsvp adj stats for ifhandle:0x%08x", ifhandle);
    TRACE_ERROR("error: IDB free rsvp bundle stats fail", freed.rsvp_rc, ifhandle);
  }
  if (freed.sr_rc) {
    DBG_ERROR_AS(MODIFY, "Unable to free IDB sr adj stats for ifhandle:0x%08x", ifhandle);
    TRACE_ERROR("error: IDB free sr bundle stats fail", freed.sr_rc, ifhandle);
  }
  if (freed.v4ov6_rc) {
    DBG_ERROR_AS(MODIFY, "Unable to free IDB V4oV6 adj stats for ifhandle:0x%08x", ifhandle);
    TRACE_ERROR("error: IDB free V4oV6 stats fail", freed.v4ov6_rc, ifhandle);
  }
}

u32 disable_protocol(fib_hal_obj& obj, const hal_idb& idb, const idb_pd_ctx& ictx) {
  const freed_stats freed = free_all_stats(obj, idb, ictx);
  report_failures(freed, idb.ifhandle);
  if (freed.status()) return freed.status();

  const hal_idb& saved = save_for_cleanup(obj, idb).idb;
  DBG_EVENT_AS(MODIFY, "post_proc->hal_idb: 0x%p, ifh:0x%x hal_pd_ctx:0x%p", &saved, saved.ifhandle,
               saved.base.hal_pd_ctx);
  DBG_EVENT_AS(MODIFY, "Set protoEnab cleanup ctx. hal_idb: 0x%p, ifh:0x%x hal_pd_ctx:0x%p", &idb,
               idb.ifhandle, idb.base.hal_pd_ctx);
  return 0;
}

u32 update_protocol_state(fib_hal_obj& obj, const hal_idb& idb) {
  const idb_pd_ctx* ictx = engine_context(&idb);
  const hal_idb_pd_ctx* state = hal_context(&idb);
  if (!ictx || !state) {
    DBG_ERROR_AS(MODIFY, "PD HAL/PD ENG ctx is NULL in IDB rc=%#x,ifh=%#x\n", EINVAL, idb.ifhandle);
    TRACE_ERROR("error: Null IDB_PD_CTX or ictx", idb.ifhandle, state, ictx);
    return EINVAL;
  }
  DBG_EVENT_AS(MODIFY, "is_pwhe %d iftype %d proto_en %d ifh 0x%08x replicate_state %d proto %d",
               state->is_pwhe, idb.if_type, state->proto_en, idb.ifhandle, state->replicate_state,
               proto_of(idb));
  if (state->is_pwhe) return update_pwhe_stats(obj, idb);

  if (!counters_follow_protocol(idb)) {
    DBG_ERROR_AS(MODIFY,
                 "Action_intf_protocol_enable. interface not bundle nor bundle subif vlan. "
                 "iftype : %d\n",
                 idb.if_type);
    TRACE_ERROR("error: Intf proto event", idb.ifhandle, idb.if_type);
    return EINVAL;
  }
  DBG_EVENT_AS(MODIFY, "request bwalk reason IDB_PROTO_EN");
  return state->proto_en ? enable_protocol(obj, idb) : disable_protocol(obj, idb, *ictx);
}

// ---- INTF_REPLICATE_STATUS

u32 update_replicate_state(fib_hal_obj& obj, const hal_idb& idb) {
  const hal_idb_pd_ctx* state = hal_context(&idb);
  if (!state) {
    DBG_ERROR_AS(MODIFY, "pd ctx is NULL in IDB rc=%#x,ifh=%#x\n", EINVAL, idb.ifhandle);
    TRACE_ERROR("error: Replicate status NULL hal_idb_pd_ctx", idb.ifhandle);
    return EINVAL;
  }
  DBG_EVENT_AS(MODIFY, "ifh 0x%08x proto_en %d pwhe %d replicate_state %d proto %d", idb.ifhandle,
               state->proto_en, state->is_pwhe, state->replicate_state, proto_of(idb));
  if (!state->is_pwhe) return 0;

  if (state->replicate_state) {
    // Only asked to learn whether the interface has reached the NPs.
    pwhe_tcam_addrs addrs{};
    if (const u32 rc = vyn_eth_ea_get_tcam_addr_by_ifh(idb.ifhandle, &addrs)) {
      TRACE_ERROR("error: Ether-EA get TCAM address failed", rc, idb.ifhandle);
      return rc;
    }
  }
  if (proto_of(idb) != FIB_HAL_PROTO_IPV4) return 0;

  const u32 rc = update_pwhe_stats(obj, idb);
  if (rc) TRACE_ERROR("error: PWHE stats fail", rc, idb.ifhandle);
  return rc;
}

}  // namespace

void delete_urpf_list(const hal_idb& idb, idb_pd_ctx& ictx) {
  fib_hal_kord_idb_strict_urpf_delete(&ictx.idb_urpf_ptr, proto_of(idb));
  ictx.idb_urpf_ptr = 0;
}

u32 run_action(fib_hal_obj& obj, const hal_idb& idb) {
  switch (obj.action) {
    case FIB_HAL_ACTION_MODIFY:
      fib_hal_kord_ip_update_ext_intf(obj, idb);
      return 0;
    case FIB_HAL_ACTION_BIND:
    case FIB_HAL_ACTION_UNBIND:
    case FIB_HAL_ACTION_MODIFY_MTU:
      return update_ip_features(obj, idb);
    case FIB_HAL_ACTION_MODIFY_RPF:
      return update_urpf(obj, idb);
    case FIB_HAL_ACTION_PROTO_ENABLE_INTF:
      return update_protocol_state(obj, idb);
    case FIB_HAL_ACTION_INTF_REPLICATE_STATUS:
      return update_replicate_state(obj, idb);
    default:
      DBG_ERROR_AS(MODIFY, "Action not supported: %s", action_name(obj.action));
      TRACE_ERROR("error: Unknown action", obj.action, idb.ifhandle);
      return 0;
  }
}

}  // namespace interface
