// An interface's forwarding features. The engine writes no uidb itself; it asks the uidb library.

#include <algorithm>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_idb_internal.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_rsrc.h"
#include "hal_nexthop.h"
#include "kord_hw.h"
#include "plat_interface.h"
#include "plat_system.h"
#include "plat_uidb.h"

TRACE_FILE(idb);

using namespace interface;

namespace {

constexpr u32 RSI_TBL_ID_INVALID = 0;

/// Of the actions that send the IP features, BIND and MODIFY_MTU have one of these bits.
constexpr u32 ACTION_BITS_WITH_MTU = 0x0B;

constexpr fib_hal_iftype IGNORED_TYPES[] = {
    FIB_HAL_IFTYPE_NONE,           FIB_HAL_IFTYPE_PORTLESS,       FIB_HAL_IFTYPE_TE_TUNNEL,
    FIB_HAL_IFTYPE_UNPROGRAMMED_A, FIB_HAL_IFTYPE_UNPROGRAMMED_B, FIB_HAL_IFTYPE_NO_UIDB_A,
    FIB_HAL_IFTYPE_NO_UIDB_B,      FIB_HAL_IFTYPE_NO_UIDB_C,      FIB_HAL_IFTYPE_NO_UIDB_D,
    FIB_HAL_IFTYPE_NO_UIDB_E,
};

kord_uidb_feature_req empty_request(u32 ifhandle) {
  kord_uidb_feature_req request{};
  request.ifhandle = ifhandle;
  return request;
}

void add_feature(kord_uidb_feature_req& request, u32 op, u32 channel, uidb_feature_id feature,
                 u32 value) {
  request.features[request.num_features++] = {op, channel, feature, value, 0};
  request.size += sizeof(uidb_feature_rec);
}

void add_global_feature(kord_uidb_feature_req& request, uidb_feature_id feature, bool on) {
  add_feature(request, UIDB_OP_PLAIN, UIDB_CHANNEL_GLOBAL, feature, on);
}

u32 send_features(u32 proto, const kord_uidb_feature_req& request) {
  const fib_hal_engine_rsrc* rsrc = rsrc_context(proto);
  return rsrc ? vyn_uidb_set_feature(rsrc->uidb_conn, &request) : EINVAL;
}

/// Adds nothing for a table that has no VRF id; only a failed decode is a failure.
u32 add_vrf_id(kord_uidb_feature_req& request, u32 channel, u32 tblid) {
  const u32 invalid_vrf_id = kord_hw_get_invalid_vrf_id();
  if (tblid == RSI_TBL_ID_INVALID) {
    TRACE_ERROR("error: fib_hal_kord_ip_program_uidb has RSI_TBL_ID_INVALID tblid",
                request.ifhandle);
    return 0;
  }
  u32 vrf_id = invalid_vrf_id;
  if (const u32 rc = rsi_c_tbl_id_decode2(tblid, nullptr, nullptr, &vrf_id)) {
    TRACE_ERROR("error: fib_hal_kord_ip_program_uidb rsi decode failure", rc, tblid);
    return rc;
  }
  if (vrf_id == invalid_vrf_id) return 0;

  if (vrf_id > engine_cap_info.vrf_limit) {
    raise_message(tav_msg_rec_plat_fib_err_info_not_supp,
                  "VRF id being programmed is greater than 8k", vrf_id);
  }
  add_feature(request, UIDB_OP_PLAIN, channel, UIDB_FEATURE_VRF_ID, vrf_id & UIDB_VRF_ID_MASK);
  return 0;
}

u32 send_ext_intf(const hal_idb& idb) {
  if (proto_of(idb) != FIB_HAL_PROTO_COMM) {
    TRACE_ERROR("error: UIDB ext intf: Wrong proto.", idb.ifhandle, idb.base.proto);
    return EINVAL;
  }

  auto request = empty_request(idb.ifhandle);
  add_global_feature(request, UIDB_FEATURE_EXT_INTF, idb.ext_intf);
  if (const u32 rc = send_features(FIB_HAL_PROTO_COMM, request)) {
    TRACE_ERROR("error: vyn_uidb_set_feature failed", rc, idb.ifhandle);
    return rc;
  }
  TRACE_EVENT("uidb ext intf bit programmed", idb.ifhandle, idb.ext_intf);
  return 0;
}

}  // namespace

u32 fib_hal_kord_ignore_uidb_update(u32 if_type) {
  return std::ranges::find(IGNORED_TYPES, if_type) != std::end(IGNORED_TYPES);
}

u32 fib_hal_kord_ip_program_uidb(u32 proto, u32 ifhandle, u32 mtu, u32 tblid, u32 set_mtu) {
  u32 channel = VYN_CHANNEL_ALL_NPS;
  if (const u32 rc = vyn_ifh_2_channel_id(ifhandle, &channel)) {
    TRACE_ERROR("error: vyn_ifh_2_chan_id failed", rc, ifhandle);
    return rc;
  }
  if (proto != FIB_HAL_PROTO_IPV4 && proto != FIB_HAL_PROTO_IPV6) {
    DBG_EVENT("Neither v4 nor v6 proto ignore proto:%d", proto);
    return 0;
  }
  const bool default_table = proto == FIB_HAL_PROTO_IPV4 && tblid == rsi_c_tbl_id_ipv4_ucast_dflt();

  // A table that cannot be decoded does not hold up the other features.
  auto request = empty_request(ifhandle);
  const u32 decode_rc = add_vrf_id(request, channel, tblid);
  if (default_table) {
    add_feature(request, UIDB_OP_ALTERNATE, channel, UIDB_FEATURE_DEFAULT_TABLE, 0);
  }
  if (set_mtu) add_feature(request, UIDB_OP_ALTERNATE, channel, UIDB_FEATURE_MTU, mtu);

  DBG_EVENT("proto:%d ui->size:%d num_features:%d\n", proto, request.size, request.num_features);
  const u32 rc = send_features(proto, request);
  if (rc) TRACE_ERROR("error: UIDB set feature failed", rc, ifhandle, proto);
  return decode_rc ? decode_rc : rc;
}

u32 fib_hal_kord_ip_update_uidb(const fib_hal_obj& obj, const hal_idb& idb) {
  if (fib_hal_kord_ignore_uidb_update(idb.if_type)) {
    TRACE_EVENT("UIDB update ignored", idb.ifhandle, idb.if_type);
    return 0;
  }

  const bool set_mtu = obj.action & ACTION_BITS_WITH_MTU;
  const u32 rc =
      fib_hal_kord_ip_program_uidb(proto_of(idb), idb.ifhandle, idb.mtu, idb.tblid, set_mtu);
  if (rc == 0) return 0;

  // An interface that is going away may have lost its uidb first.
  if (obj.action == FIB_HAL_ACTION_UNBIND && (rc == UIDB_ERR_NO_ENTRY || rc == ENOENT)) return 0;
  DBG_ERROR("fib_hal_kord_ip_program_uidb failed rc %d ifh %#x action %s", rc, idb.ifhandle,
            action_name(obj.action));
  return EAGAIN;
}

u32 fib_hal_kord_ip_update_uidb_urpf(const hal_idb& idb, const hal_idb_urpf& urpf) {
  if (idb.base.proto != FIB_HAL_PCODE_IPV4) return 0;
  if (const u32 rc = fib_hal_valid_iftype(idb.if_type)) {
    TRACE_ERROR("error: URPF check iftype failed", rc, idb.ifhandle, idb.if_type);
    return rc;
  }

  auto request = empty_request(idb.ifhandle);
  add_global_feature(request, UIDB_FEATURE_URPF_OTHER, needs_urpf_list(urpf));
  add_global_feature(request, UIDB_FEATURE_URPF_FLAG0, urpf.urpf_options & HAL_IDB_URPF_FLAG0);
  add_global_feature(request, UIDB_FEATURE_URPF_FLAG1, urpf.urpf_options & HAL_IDB_URPF_FLAG1);
  add_global_feature(request, UIDB_FEATURE_URPF_ENABLE, urpf.urpf_enable);
  const u32 rc = send_features(FIB_HAL_PROTO_IPV4, request);
  if (rc) TRACE_ERROR("error: Set UIDB urpf fail", rc, idb.ifhandle);
  return rc;
}

u32 fib_hal_kord_ip_update_ext_intf(const fib_hal_obj& obj, const hal_idb& idb) {
  const u32 rc = send_ext_intf(idb);

  const u32 proto = proto_of(idb);
  const fib_hal_engine_rsrc* engine_ctx = proto == FIB_HAL_PROTO_COMM ? comm_context() : nullptr;
  const u64 uidb_conn = engine_ctx ? engine_ctx->uidb_conn : TRACE_ABSENT;
  TRACE_EXIT("fib_hal_kord_ip_update_ext_intf", rc, idb.base.pi_obj_identifier, proto, engine_ctx,
             uidb_conn, obj.action, idb.ifhandle, idb.ext_intf);
  return rc;
}
