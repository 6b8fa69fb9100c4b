// Hardware initialisation: the common part, then the three protocols. Every step may run again, on
// a warm start or on a running engine, and then takes over what it finds in shared memory.

#include "fib_hal_kord_init.h"

#include "fib_hal_kord_frame_internal.h"
#include "fib_hal_kord_lsr.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_p2mp_frr.h"
#include "hal_nhtbl.h"
#include "kord_hw.h"
#include "np_list.h"
#include "plat_fabric.h"
#include "plat_startup.h"
#include "prm_stats.h"

TRACE_FILE(init);

namespace {

/// The operation in whose name the steps below log.
constexpr const char* HW_INIT_PROTO = "fib_hal_engine_hw_init_proto";

constexpr u32 SHLDI_POOL_ELEMENT_SIZE = 168;
constexpr u32 SHLDI_POOL_ELEMENTS = 1024;
constexpr u32 EOS_MERGE_BY_LABEL_HASH = 1;

/// The `hw_state`, set by the platform, in which the NPs' libraries are left unconnected.
constexpr u8 HW_STATE_SKIP_NP_INIT = 3;

struct init_stage {
  u32 proto;
  const char* client_name;
  const char* title;
};

constexpr init_stage STAGES[] = {
    {FIB_HAL_PROTO_COMM, "fib_hal_common", "common"},
    {FIB_HAL_PROTO_IPV4, "ipv4_fib", "ipv4_fib"},
    {FIB_HAL_PROTO_IPV6, "ipv6_fib", "ipv6_fib"},
    {FIB_HAL_PROTO_MPLS, "mpls_fib", "mpls_fib"},
};

void name_context(fib_hal_engine_rsrc& rsrc, u32 proto, u64 proto_hdl, u32 shm_id) {
  rsrc.proto_hdl = proto_hdl;
  rsrc.shm_id = shm_id;
  rsrc.proto_idx = proto;
}

// ---- The common part

u32 create_shldi_pool(fib_hal_engine_rsrc& comm) {
  if (comm.shldi_pool) return 0;
  const u32 rc =
      shmwin_pool_create_v2(engine_global_ctx->gbl_shmwin_id, "pd_fib_shldi_pool",
                            SHLDI_POOL_ELEMENT_SIZE, SHLDI_POOL_ELEMENTS, &comm.shldi_pool);
  return rc == SHMWIN_POOL_EXISTS ? 0 : rc;
}

u32 open_stats_connection(u64 comm_hdl) {
  if (const u32 rc = vyn_prm_mgr_open(comm_hdl, 0, "vyn_kord", 0, 0, 0, &prm_stats_conn)) {
    DBG_STEP_FAILED(HW_INIT_PROTO, "vyn prm mgr open failed \n", rc);
    return rc;
  }
  const u32 rc = vyn_prm_stats_cl_bind(prm_stats_conn, 0);
  if (rc) DBG_STEP_FAILED(HW_INIT_PROTO, "vyn prm stats cl bind failed \n", rc);
  return rc;
}

u32 init_common_context(fib_hal_engine_rsrc& comm) {
  const u64 comm_hdl = engine_global_ctx->comm_hdl;
  name_context(comm, FIB_HAL_PROTO_COMM, comm_hdl, engine_global_ctx->comm_shm_id);
  comm.np_count = vyn_np_how_many();
  comm.hw_state = 0;
  comm.ready_bits = 0;

  if (const u32 rc = create_shldi_pool(comm)) {
    DBG_STEP_FAILED(HW_INIT_PROTO, "SHLDI Shared memory creation failed \n", rc);
    return rc;
  }
  if (const u32 rc = vyn_fib_shared_rx_adj_init(&comm)) {
    DBG_STEP_FAILED(HW_INIT_PROTO, "Shared RX ADJ Init failed \n", rc);
    return rc;
  }
  if (const u32 rc = fib_hal_kord_edm_init(comm_hdl)) {
    DBG_STEP_FAILED(HW_INIT_PROTO, "edm init failed \n", rc);
    return rc;
  }
  if (const u32 rc = fib_hal_nhtbl_open_create()) {
    DBG_STEP_FAILED(HW_INIT_PROTO, "nhtbl init failed \n", rc);
    return rc;
  }
  if (const u32 rc = frame::fib_hal_kord_sysdb_notif_init(comm_hdl)) {
    DBG_STEP_FAILED(HW_INIT_PROTO, "sysdb notif init failed \n", rc);
    return rc;
  }
  return open_stats_connection(comm_hdl);
}

u32 init_replication_library() {
  if (!fib_hal_kord_is_mol_replib_capable()) return 0;
  if (const u32 rc = fib_hal_kord_mol_replib_init(prm_ipv4_hdl)) {
    DBG_STEP_FAILED(HW_INIT_PROTO, "vyn_replib_init failed \n", rc);
    return rc;
  }
  fib_hal_kord_replib_init_done = 1;
  constexpr dbg_context progress{.function = HW_INIT_PROTO, .level = frame::DBG_LEVEL_PROGRESS};
  DBG_EVENT_AS(progress, "vyn_replib_init done\n");
  return 0;
}

/// The last process's hold timer died with it; without a new one its mask would stay for good.
u32 restore_p2mp_frr() {
  if (!fib_hal_kord_p2mp_frr_is_frr_active()) return fib_hal_kord_p2mp_frr_reset_global_mask();
  const u32 rc = fib_hal_kord_p2mp_frr_start_timer(P2MP_FRR_DEFAULT_HOLD_SECONDS);
  if (rc) DBG_STEP_FAILED(HW_INIT_PROTO, "failed to start p2mp inactive timer \n", rc);
  return rc;
}

u32 init_common(fib_hal_engine_rsrc& comm, const char* name) {
  if (const u32 rc = init_common_context(comm)) return rc;
  if (comm.hw_state == HW_STATE_SKIP_NP_INIT) return 0;

  if (const u32 rc = fib_hal_kord_lsr_mutex_init(comm.proto_hdl)) return rc;
  if (const u32 rc = vyn_fib_uidb_init(&comm, name)) return rc;
  if (const u32 rc = vyn_fib_prm_init(&comm, name)) return rc;
  prm_ipv4_hdl = comm.prm_ipv4_hdl;
  prm_ipv6_hdl = comm.prm_ipv6_hdl;

  if (const u32 rc = fib_hal_kord_p2mp_frr_timer_init(comm.proto_hdl)) return rc;
  if (const u32 rc = init_replication_library()) return rc;
  // A stale mask only replicates too much, which is no reason to fail the start.
  if (restore_p2mp_frr() == 0) fib_hal_kord_cluster_init();
  return 0;
}

// ---- The protocols

u32 init_protocol_context(u32 proto) {
  u32 rc = 0;
  if (proto == FIB_HAL_PROTO_IPV4) {
    rc = fib_hal_engine_ipv4_ctx_init_common();
    if (rc) DBG_STEP_FAILED(HW_INIT_PROTO, "IPv4 Ctx Init failed \n", rc);
  } else if (proto == FIB_HAL_PROTO_IPV6) {
    rc = fib_hal_engine_ipv6_ctx_init_common();
    if (rc) DBG_STEP_FAILED(HW_INIT_PROTO, "IPv6 Ctx Init failed \n", rc);
  } else {
    rc = fib_hal_engine_mpls_ctx_init_common();
    if (rc) DBG_STEP_FAILED(HW_INIT_PROTO, "MPLS Protocol Init failed \n", rc);
  }
  return rc;
}

void connect_process_manager(u64 proto_hdl) {
  const u32 rc = vyn_pmlib_server_connect(proto_hdl);
  if (rc == 0 || rc == EAGAIN) return;
  raise_message(tav_msg_rec_plat_fib_err_info_init,
                "fib_hal_engine_hw_init_proto: vyn_pmlib_server_connect failed. rc = ", rc);
}

u32 init_protocol(u32 proto, const fib_hal_engine_rsrc& comm) {
  if (const u32 rc = init_protocol_context(proto)) return rc;

  fib_hal_engine_rsrc& rsrc = *rsrc_context(proto);
  rsrc.ready_bits = comm.ready_bits;
  rsrc.platform_word = comm.platform_word;
  rsrc.uidb_conn = comm.uidb_conn;

  // MPLS shares the IPv4 handle, and with it that connection.
  if (proto != FIB_HAL_PROTO_MPLS) connect_process_manager(rsrc.proto_hdl);
  return 0;
}

u32 set_prm_attributes(u64 prm, u32 proto, const char* title) {
  const u32 rc = vyn_fib_prm_set_attributes(prm, rsrc_context(proto)->proto_hdl);
  if (rc) {
    raise_formatted(tav_msg_rec_plat_fib_error_init,
                    "engine hw init prm set %s attrib failed error,  rc=0x%x (%s)", title, rc,
                    cerr_strerror(rc));
  }
  return rc;
}

}  // namespace

u32 fib_hal_engine_hw_init() {
  for (const init_stage& stage : STAGES) {
    if (const u32 rc = fib_hal_engine_hw_init_proto(stage.proto, stage.client_name)) {
      raise_formatted(tav_msg_rec_plat_fib_error_init,
                      "engine hw init %s failed error, rc=0x%x (%s)", stage.title, rc,
                      cerr_strerror(rc));
      return rc;
    }
  }

  if (engine_cap_info.prm_set_attributes) {
    const fib_hal_engine_rsrc& comm = *comm_context();
    if (const u32 rc = set_prm_attributes(comm.prm_ipv4_hdl, FIB_HAL_PROTO_IPV4, "ipv4")) return rc;
    if (const u32 rc = set_prm_attributes(comm.prm_ipv6_hdl, FIB_HAL_PROTO_IPV6, "ipv6")) return rc;
  }
  vyn_fib_ecd_allow_ecd_file_log(1, "l3fib_lc");
  return 0;
}

u32 fib_hal_engine_hw_init_proto(u32 proto, const char* name) {
  if (proto >= FIB_HAL_PROTO_MAX) return EINVAL;
  fib_hal_engine_rsrc* ectx_com = comm_context();
  KORD_ASSERT(ectx_com);
  return proto == FIB_HAL_PROTO_COMM ? init_common(*ectx_com, name)
                                     : init_protocol(proto, *ectx_com);
}

u32 fib_hal_engine_ipv4_ctx_init() { return fib_hal_engine_ipv4_ctx_init_common(); }

u32 fib_hal_engine_ipv4_ctx_init_common() {
  fib_hal_engine_rsrc* rsrc = rsrc_context(FIB_HAL_PROTO_IPV4);
  if (!rsrc) return EINVAL;
  name_context(*rsrc, FIB_HAL_PROTO_IPV4, engine_global_ctx->ipv4_hdl,
               engine_global_ctx->ipv4_shm_id);

  const u32 rc = vyn_fib_shared_rx_adj_init(rsrc);
  if (rc) DBG_STEP_FAILED(__func__, "Shared RX ADJ Init failed \n", rc);
  return rc;
}

u32 fib_hal_engine_ipv6_ctx_init_common() {
  fib_hal_engine_rsrc* rsrc = rsrc_context(FIB_HAL_PROTO_IPV6);
  if (!rsrc) return EINVAL;
  name_context(*rsrc, FIB_HAL_PROTO_IPV6, engine_global_ctx->ipv6_hdl,
               engine_global_ctx->ipv6_shm_id);

  const u32 rc = vyn_fib_shared_rx_adj_init(rsrc);
  if (rc) DBG_STEP_FAILED(__func__, "Shared RX ADJ Init failed\n", rc);
  return rc;
}

u32 fib_hal_engine_mpls_ctx_init_common() {
  fib_hal_engine_rsrc* rsrc = rsrc_context(FIB_HAL_PROTO_MPLS);
  if (!rsrc) return EINVAL;
  name_context(*rsrc, FIB_HAL_PROTO_MPLS, engine_global_ctx->ipv4_hdl,
               engine_global_ctx->mpls_shm_id);
  rsrc->max_labels = kord_hw_get_max_labels();
  rsrc->eos_merge_mode = kord_hw_eos_merge_init();

  if (rsrc->eos_merge_mode == EOS_MERGE_BY_LABEL_HASH) {
    if (const u32 rc = frame::map_label_hash(rsrc->max_labels)) {
      DBG_STEP_FAILED(__func__, "Label Hash Init failed\n", rc);
      return rc;
    }
  }

  const u32 rc = vyn_fib_shared_rx_adj_init(rsrc);
  if (rc) DBG_STEP_FAILED(__func__, "Shared RX ADJ Init failed\n", rc);
  return rc;
}

u32 fib_hal_kord_cluster_init() { return 0; }

u32 fib_hal_check_engine_status(u32 proto) { return fib_hal_check_engine_status_common(proto); }

u32 fib_hal_check_engine_status_common(u32 proto) {
  KORD_ASSERT(proto < FIB_HAL_PROTO_MAX);
  const fib_hal_engine_rsrc* rsrc = rsrc_context(proto);
  if (!rsrc || !frame::is_ready(*rsrc)) return EAGAIN;
  if (engine_conn_error == 1) {
    DBG_ERROR("engine conn_error TRUE, proto=%#x", proto);
    return EAGAIN;
  }
  return 0;
}

u32 vyn_kord_get_vyn_prm_stats_con(u64* con) {
  KORD_ASSERT(con);
  *con = prm_stats_conn;
  return 0;
}
