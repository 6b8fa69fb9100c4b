// Hands each object type number to the init that fills in its operations table.

#include "fib_hal_kord_api.h"
#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_ipencap.h"
#include "fib_hal_kord_iptunl.h"
#include "fib_hal_kord_l2vpn.h"
#include "fib_hal_kord_label.h"
#include "fib_hal_kord_label_rpf.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf.h"
#include "fib_hal_kord_lisp.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_multicast.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_rldi.h"
#include "fib_hal_kord_srv6.h"
#include "fib_hal_kord_te.h"

TRACE_FILE(api);

// A name is tied to its number by position alone: CREATE is 0, BIND is 3 and FIB_LAST is 24.
// Inserting one in the middle shifts all that follow, and no null entry marks the end.
const char* const fib_hal_action_names[] = {"CREATE",
                                            "MODIFY",
                                            "DELETE",
                                            "BIND",
                                            "UNBIND",
                                            "FRR",
                                            "FRR_GLOBAL_ACTIVE",
                                            "FRR_GLOBAL_INACTIVE",
                                            "FRR_INTF_ACTIVE",
                                            "FRR_INTF_INACTIVE",
                                            "FRR_MAIN",
                                            "MODIFY_MTU",
                                            "MODIFY_RPF",
                                            "FRR_INTF_UP",
                                            "PROTO_ENABLE_INTF",
                                            "FRR_BM_DOWN",
                                            "INTF_REPLICATE_STATUS",
                                            "ENABLE_DEBUG",
                                            "DISABLE_DEBUG",
                                            "EOD",
                                            "INTF_CFG_FLAGS",
                                            "RETRY_START",
                                            "RETRY_END",
                                            "GBL_UPDATE",
                                            "FIB_LAST"};

u32 fib_hal_engine_object_init(u32 type, fib_hal_obj_spec* spec) {
  return fib_hal_engine_object_init_common(type, spec);
}

// The switch runs over a plain u32, so the compiler does not point out an enumerator without a
// case; a new object type needs its line here or it ends in the default. The status of the chosen
// init goes back unchanged, and `spec` is only passed along.
u32 fib_hal_engine_object_init_common(u32 type, fib_hal_obj_spec* spec) {
  switch (type) {
      // The frame
    case FIB_HAL_OBJECT_PROTO_GBL:
      return fib_hal_engine_proto_gbl_init(type, spec);

      // Interfaces
    case FIB_HAL_OBJECT_IDB:
      // fib_hal_engine_get_attribute reads the context of this type as an idb_pd_ctx, so the
      // operations installed here must keep to that layout.
      return fib_hal_engine_idb_init(type, spec);

      // Next hops
    case FIB_HAL_OBJECT_NHINFO_RX:
    // The three kinds of next hop share one init, and `type` is what tells it which of them it is
    // filling in. For the transmit kind, fib_hal_engine_get_attribute expects an nh_pd_ctx.
    case FIB_HAL_OBJECT_NHINFO_TX:
    case FIB_HAL_OBJECT_NHINFO_SPECIAL:
      return fib_hal_engine_nhinfo_init(type, spec);

      // Traffic engineering
    case FIB_HAL_OBJECT_TE_NH:
      // IPv4 and IPv6 TE next hops have separate inits, unlike the kinds of plain next hop above,
      // so a change to one table does not reach the other by itself.
      return fib_hal_engine_te_nh_init(type, spec);
    case FIB_HAL_OBJECT_V6TE_NH:
      return fib_hal_engine_v6te_nh_init(type, spec);

      // Labels and SRv6
    case FIB_HAL_OBJECT_LSPA:
      return fib_hal_engine_lspa_init(type, spec);
    case FIB_HAL_OBJECT_LI:
      return fib_hal_engine_li_init(type, spec);
    case FIB_HAL_OBJECT_SR6A:
      return fib_hal_engine_sr6a_init(type, spec);
    case FIB_HAL_OBJECT_SR6INFO:
      return fib_hal_engine_sr6info_init(type, spec);
    case FIB_HAL_OBJECT_SR6G:
      return fib_hal_engine_sr6g_init(type, spec);

      // Light-weight LDIs
    case FIB_HAL_OBJECT_NRLWLDI:
      return fib_hal_engine_nrlwldi_init(type, spec);

      // Recursive LDIs and their kin
    case FIB_HAL_OBJECT_SHLDI:
      // Shared and recursive LDIs both carry a uRPF list pointer, but in different contexts:
      // fib_hal_engine_get_attribute casts to shldi_eng_ctx for this type and to rldi_pd_ctx for
      // the next. Swapping the two inits would make it read the wrong field.
      return fib_hal_engine_shldi_init(type, spec);
    case FIB_HAL_OBJECT_REC_SHLDI:
      return fib_hal_engine_rec_shldi_init(type, spec);
    case FIB_HAL_OBJECT_PHOLDR_LDI:
      return fib_hal_engine_pholdr_ldi_init(type, spec);
    case FIB_HAL_OBJECT_COLLAPSED_LDI:
      return fib_hal_engine_collapsed_ldi_init(type, spec);

      // Leaves
    case FIB_HAL_OBJECT_LEAF:
      // There is a single leaf type, so whatever differs between protocols has to be sorted out
      // behind this init, not here.
      return fib_hal_engine_leaf_init(type, spec);

      // Fast reroute
    case FIB_HAL_OBJECT_MPLS_FRR_PROT_NH:
    // Protect and backup share an init within each family, while MPLS and IP/LDP stay apart. The
    // type passed on distinguishes the two roles.
    case FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH:
      return fib_hal_engine_mpls_frr_nh_init(type, spec);
    case FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH:
    case FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH:
      return fib_hal_engine_ipldp_frr_nh_init(type, spec);

      // Multicast
    case FIB_HAL_OBJECT_MOL:
      return fib_hal_engine_mol_init(type, spec);
    case FIB_HAL_OBJECT_MPI:
      return fib_hal_engine_mpi_init(type, spec);
    case FIB_HAL_OBJECT_LABEL_RPF:
      return fib_hal_engine_label_rpf_init(type, spec);

      // L2VPN
    case FIB_HAL_OBJECT_ECDLDI:
      // The two ECD inits take no type number, as each serves exactly one type.
      return fib_hal_engine_ecdldi_init(spec);
    case FIB_HAL_OBJECT_ECDTRKR:
      return fib_hal_engine_ecdtrkr_init(spec);

      // Tunnels, LISP and VRF tables
    case FIB_HAL_OBJECT_IPTUNL_NH:
      return fib_hal_engine_iptunl_nh_init(type, spec);
    case FIB_HAL_OBJECT_IPENCAP:
      return fib_hal_engine_ipencap_init(type, spec);
    case FIB_HAL_OBJECT_TABLE:
      return fib_hal_engine_table_init(type, spec);
    case FIB_HAL_OBJECT_LISP_IID_MAP:
      return fib_hal_engine_lisp_iid_map_init(type, spec);
    case FIB_HAL_OBJECT_LISP_SRC_FILTER:
      return fib_hal_engine_lisp_iid_src_filter_init(type, spec);

    default:
      // An unknown type is logged and refused, and `spec` stays as the caller passed it, so its
      // operations must not be used after EINVAL.
      DBG_ERROR("%s: Unsupported object %d\n", __func__, type);
      return EINVAL;
  }
}
