// The leaf's show: its own entry as the resource manager renders it, then the entries of what it
// points at.

#include "fib_hal_kord_init.h"
#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_multicast.h"
#include "fib_hal_kord_rldi.h"
#include "fib_hal_kord_show.h"
#include "fib_hal_kord_srv6.h"
#include "plat_fabric.h"
#include "prm_stats.h"

TRACE_FILE(leaf);

using namespace leaves;

namespace {

constexpr const char* SLOT = "fib_hal_kord_leaf_show";

// ---- What the leaf points at

u32 fib_hal_kord_leaf_show_lspa(fib_hal_obj* obj, const hal_leaf* leaf, fib_hal_shbuf* shbuf) {
  if (!leaf->recursive) return 0;
  const auto* lspa = linked<hal_lspa>(obj->databuf, FIB_HAL_OBJECT_LSPA);
  if (!lspa) {
    TRACE_ERROR("NULL hal lspa");
    return EINVAL;
  }
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm)) {
    TRACE_ERROR("Unable to get prm handle", rc);
    return EINVAL;
  }
  return kord_hw_lspa_show(obj, lspa, shbuf, prm);
}

u32 fib_hal_kord_leaf_show_sr6a(fib_hal_obj* obj, const hal_leaf* leaf, fib_hal_shbuf* shbuf) {
  if (!engine_cap_info.srv6_encap_supported) return 0;
  if (!obj || !leaf || !shbuf) {
    TRACE_ERROR("Invalid input parameters", obj, leaf, shbuf);
    return EINVAL;
  }
  if (!leaf->recursive) return 0;

  const auto* sr6a = linked<hal_sr6a>(obj->databuf, FIB_HAL_OBJECT_SR6A);
  if (!sr6a) {
    TRACE_ERROR("Unable to collect SR6A");
    return ENOTSUP;
  }
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm)) {
    TRACE_ERROR("unable to get prm handle", rc);
    return EINVAL;
  }
  return kord_hw_sr6a_show(sr6a, shbuf, prm);
}

u32 fib_hal_kord_leaf_show_collapsed_ldi(fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u32 buf_type = 0;
  const auto* ldi = linked<hal_collapsed_ldi>(obj->databuf, FIB_HAL_OBJECT_PI_LDI, &buf_type);
  if (!ldi || buf_type != FIB_HAL_OBJECT_COLLAPSED_LDI) return 0;
  return fib_hal_kord_collapsed_ldi_show(ldi, obj, shbuf);
}

u32 show_linked_objects(fib_hal_obj& obj, hal_leaf& leaf, fib_hal_shbuf* shbuf) {
  const pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (const u32 rc = fib_hal_kord_leaf_show_lspa(&obj, &leaf, shbuf)) {
    TRACE_ERROR("Error printing LSPA data, leaf_ctx , err:()\n", ctx, rc);
  }
  if (const u32 rc = fib_hal_kord_leaf_show_sr6a(&obj, &leaf, shbuf)) {
    TRACE_ERROR("Error printing SR6A data, leaf_ctx , err:()\n", ctx, rc);
  }
  if (const u32 rc = fib_hal_get_nrldi_hw_data(&obj, &leaf, shbuf)) {
    TRACE_ERROR("Error printing NR-LDI data, leaf_ctx , err:()\n", ctx, rc);
  }
  if (const u32 rc = fib_hal_kord_leaf_show_collapsed_ldi(&obj, shbuf)) {
    TRACE_ERROR("Error printing Collapse-ldi data, leaf_ctx , err:()\n", ctx, rc);
  }
  const u32 rc = vyn_kord_sr6info_show_from_leaf(shbuf, fib_hal_kord_leaf_spec.buf_types,
                                                 obj.databuf, leaf.srv6.num_paths);
  if (rc) TRACE_ERROR("Failed to print SR6Info show contents", ctx, rc);
  return rc;
}

// ---- Routes

/// Has a route's entry rendered and prints it. A failed print goes to `print_rc`.
u32 show_route_entry(route_show_fn* display, const hal_leaf& leaf, const route_build& route,
                     fib_hal_shbuf* shbuf, u32& print_rc) {
  display_text text{};
  std::memcpy(text.data(), &route.result, sizeof route.result);
  const u32 rc = display(PRM_ALL_NPS, text.data(), leaf.base.eng_pd_ctx, route.key);
  if (exists_is_ok(rc) != 0) return EAGAIN;

  // A display that has nothing to render leaves the result's bytes, which are no text.
  const bool rendered = std::memcmp(text.data(), &route.result, sizeof route.result) != 0;
  if (rendered) print_rc = print_text(shbuf, text.data(), text.size());
  return 0;
}

void show_srv6_counters(const pd_leaf_ctx& ctx, fib_hal_shbuf* shbuf) {
  if (!ctx.flag.srv6_stats_allocated) return;
  u64 conn = 0;
  if (const u32 rc = vyn_kord_get_vyn_prm_stats_con(&conn)) {
    TRACE_ERROR("Failed to get prm stats conn, rc: ", rc);
  }

  u32 count = 2;
  u64 packets[2] = {};
  u64 bytes[2] = {};
  vyn_prm_stats_cl_read(conn, ctx.srv6_stats_ptr, 0, 0, &count, packets, bytes, 1);
  show_line(shbuf,
            "srv6_fwd_stats_ptr = 0x%x (%lu packets, %lu bytes)\n"
            "srv6_drop_stats_ptr = 0x%x (%lu packets, %lu bytes)\n",
            ctx.srv6_stats_ptr, packets[0], bytes[0], ctx.srv6_stats_ptr + 1, packets[1], bytes[1]);
}

void show_local_sid(const hal_leaf& leaf, const hw_leaf_result& result, fib_hal_shbuf* shbuf) {
  if (!result.leaf_flag.srv6_local_sid) return;
  const u32 rc = vyn_kord_srv6_local_sid_show_from_leaf(prm_ipv6_hdl, shbuf, &result,
                                                        leaf.srv6.local_sid_opcode);
  if (rc) TRACE_ERROR("Failed to print SRv6 local SID entry show contents", rc);
}

struct route_view {
  fib_hal_proto proto;
  route_show_fn* display;

  // Trace labels.
  const char* no_context;
  const char* not_on_all_nps;
  const char* bailing_out;
  const char* print_failed;
};

constexpr route_view IPV4_VIEW = {
    FIB_HAL_PROTO_IPV4,
    fib_hal_kord_rdt_show_v4_entry,
    "engine_rsrc_ctx[FIB_HAL_PROTO_IPV4] is NULL: Leaf_ctx ",
    "v4 leaf is not programmed on all NPs []. Incorrect! leaf_ctx ",
    "Failed to get v4 leaf h/w data. Bailing out on LDI data fetch.Leaf_ctx , rc: ",
    "ipv4 leaf h/w data print FAILED error= ",
};

constexpr route_view IPV6_VIEW = {
    FIB_HAL_PROTO_IPV6,
    fib_hal_kord_rdt_show_v6_entry,
    " engine_rsrc_ctx[FIB_HAL_PROTO_IPV6] is NULL: Leaf_ctx ",
    "v6 leaf is not programmed on all NPs []. Incorrect! Leaf_ctx ",
    "Failed to get v6 leaf h/w data. Bailing out on LDI data fetch.Leaf_ctx , rc: ",
    "ipv6 leaf FIB_HAL_SPRINTF FAILED error=",
};

u32 show_route(const route_view& view, fib_hal_obj& obj, hal_leaf& leaf, fib_hal_shbuf* shbuf) {
  const pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!rsrc_context(view.proto)) {
    TRACE_ERROR(view.no_context, ctx);
    return EAGAIN;
  }

  route_build route;
  if (route.build(obj, leaf, GET_LEAF_SHOW) != 0) return 0;
  const u32 option = route.channel_info.hw_pgm_option;
  if (route.key.vrfid_16 == HW_LEAF_NO_TABLE || option == HW_PGM_NOTHING) return 0;

  const bool is_ipv6 = view.proto == FIB_HAL_PROTO_IPV6;
  u32 rc = EINVAL;
  u32 print_rc = 0;
  if (option == HW_PGM_ALL_NPS) {
    if (is_ipv6) show_srv6_counters(*ctx, shbuf);
    rc = show_route_entry(view.display, leaf, route, shbuf, print_rc);
  } else {
    TRACE_ERROR(view.not_on_all_nps, option, ctx);
  }
  if (rc) {
    TRACE_ERROR(view.bailing_out, ctx, rc);
    return rc;
  }
  if (print_rc) TRACE_ERROR(view.print_failed, print_rc);

  if (is_ipv6) show_local_sid(leaf, route.result, shbuf);
  return show_linked_objects(obj, leaf, shbuf);
}

u32 show_link_local(fib_hal_obj& obj, const hal_leaf& leaf, fib_hal_shbuf* shbuf) {
  route_build route;
  if (const u32 rc = route.build(obj, leaf, GET_LEAF_SHOW)) {
    DBG_PREFIX(dbg_evt_events, about(leaf, SLOT), leaf.key,
               "Failed to get IPv6 LL leaf prefix/len");
    return rc;
  }
  const u32 option = route.channel_info.hw_pgm_option;
  if (option == HW_PGM_NOTHING) {
    tav_errmsg(&tav_msg_rec_plat_fib_info_show, TAV_SEVERITY_INFO,
               "v6 leaf is not pgmmed in h/w. Quitting");
    return 0;
  }
  if (option != HW_PGM_ALL_NPS) {
    DBG_PREFIX(dbg_evt_errors, about(leaf, SLOT), leaf.key,
               "v6 leaf is not programmed on all NPs [%d]. Incorrect!", option);
    return EINVAL;
  }

  u32 print_rc = 0;
  const u32 rc = show_route_entry(fib_hal_kord_show_v6_ll_entry, leaf, route, shbuf, print_rc);
  report_print_failure(print_rc, "ipv6 LL leaf FIB_HAL_SPRINTF FAILED error");
  return rc;
}

// ---- Labels

/// The rest of a pseudowire is shown by the L2 side, which the HAL asks when it finds this mark.
void ask_for_l2vpn_show(const fib_hal_obj& obj) {
  if (obj.walk_entry && obj.walk_entry->pi_record) {
    obj.walk_entry->pi_record->show_flags |= FIB_HAL_PI_SHOW_L2VPN;
  }
}

u32 show_label(fib_hal_obj& obj, hal_leaf& leaf, fib_hal_shbuf* shbuf) {
  const pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!rsrc_context(FIB_HAL_PROTO_MPLS)) {
    TRACE_ERROR("engine_rsrc_ctx[FIB_HAL_PROTO_MPLS] is NULL!Leaf_ctx ", ctx);
    return EAGAIN;
  }

  // A label whose images cannot be built has nothing to show.
  label_build label;
  if (label.build(obj.databuf, leaf) != 0) return 0;

  if (const u32 rc = fib_hal_kord_show_v4_label_leaf(&leaf, shbuf)) {
    TRACE_ERROR("FIB_HAL_SPRINTF FAILED error= ", rc);
    TRACE_ERROR("Failed to get leaf h/w data on LDI data fetch.Leaf_ctx , rc = ", ctx, rc);
    return rc;
  }
  if (has_eos_halves(leaf.sub_type)) return show_linked_objects(obj, leaf, shbuf);
  ask_for_l2vpn_show(obj);
  return 0;
}

u32 show_label_only(const hal_leaf& leaf, fib_hal_shbuf* shbuf) {
  return report_print_failure(fib_hal_kord_show_v4_label_leaf(&leaf, shbuf),
                              "FIB_HAL_SPRINTF FAILED error");
}

void show_replication_node(const mol_pd_ctx& mol, fib_hal_shbuf* shbuf) {
  show_line(shbuf, "\nMOL:\n");
  if (const mol_irl_ctx& irl = mol.irl_ctx; irl.irl_local) {
    show_line(shbuf,
              "\nirl_ctx: irl_local/irl_primary %d/%d irl_ifh/cid 0x%x/%d "
              "fgid: primary/backup 0x%x/0x%x ",
              irl.irl_local, irl.irl_primary, irl.irl_ifh, irl.irl_ifh_cid,
              irl.remote_primary_slotmask, irl.remote_backup_slotmask);
  }
  show_line(shbuf,
            "np_prim_mgid_mask:          0x%x          np_bkup_mgid_mask 0x%x\n"
            "tunnel_ifh:                 0x%x          decap_flag: %d\n"
            "primary mgid:               0x%x          backup mgid: 0x%x\n"
            "old primary mgid:           0x%x          old backup mgid: 0x%x\n"
            "flags:                      0x%x          rpfid: 0x%x\n",
            mol.prim_mgid_np_mask, mol.bkup_mgid_np_mask, mol.tunnel_ifh, mol.decap_flag,
            mol.prim_mgid, mol.bkup_mgid, mol.old_prim_mgid, mol.old_bkup_mgid, mol.flags,
            mol.rpfid);
}

u32 show_p2mp(fib_hal_obj& obj, const hal_leaf& leaf, fib_hal_shbuf* shbuf, u64 prm) {
  const pd_leaf_ctx* ctx = leaf.base.eng_pd_ctx;
  if (!rsrc_context(FIB_HAL_PROTO_MPLS)) {
    TRACE_ERROR("engine_rsrc_ctx[FIB_HAL_PROTO_MPLS] is NULL! Leaf_ctx - ", ctx);
    return EAGAIN;
  }
  const auto* molbuf = linked<hal_mol>(obj.databuf, FIB_HAL_OBJECT_MOL);
  const mol_pd_ctx* mol = engine_context(molbuf);
  if (!mol) {
    TRACE_ERROR("NULL molbuf", molbuf);
    return EINVAL;
  }

  if (const u32 rc = show_label_only(leaf, shbuf)) {
    TRACE_ERROR("Failed to get leaf h/w data on LDI data fetch.Leaf_ctx , rc =  ", ctx, rc);
    return rc;
  }
  show_replication_node(*mol, shbuf);
  fib_hal_kord_replib_print(mol, shbuf, prm);
  return fib_hal_kord_show_mpi_olist_info(mol, 0, shbuf);
}

u32 show_by_sub_type(fib_hal_obj& obj, hal_leaf& leaf, fib_hal_shbuf* shbuf, u64 prm) {
  switch (leaf.sub_type) {
    case FIB_HAL_LEAF_IPV4:
      return show_route(IPV4_VIEW, obj, leaf, shbuf);
    case FIB_HAL_LEAF_IPV6:
      return show_route(IPV6_VIEW, obj, leaf, shbuf);
    case FIB_HAL_LEAF_IPV6_LL:
      return show_link_local(obj, leaf, shbuf);
    case FIB_HAL_LEAF_MPLS_DEAG:
    case FIB_HAL_LEAF_MPLS_TP:
      return show_label_only(leaf, shbuf);
    case FIB_HAL_LEAF_MPLS_P2MP:
      return show_p2mp(obj, leaf, shbuf, prm);
    default:
      return takes_label_road(leaf.sub_type) ? show_label(obj, leaf, shbuf) : 0;
  }
}

}  // namespace

u32 fib_hal_kord_leaf_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm)) {
    TRACE_ERROR("fib_hal_engine_get_prm_handle() failed, rc = ", rc);
    return EINVAL;
  }
  if (const u32 rc = show_line(shbuf, "\nLeaf H/W Result:\n")) {
    TRACE_ERROR("FIB_HAL_SPRINTF FAILED error= ", rc);
  }

  auto* leaf = self_buffer<hal_leaf>(*obj);
  if (!leaf) {
    TRACE_ERROR("Failed to get self_buf for leaf show error=", EINVAL);
    return EINVAL;
  }
  if (leaf->sub_type == FIB_HAL_LEAF_IPV6_LL && !link_local_ready(*leaf, SLOT)) return EAGAIN;

  const u32 rc = show_by_sub_type(*obj, *leaf, shbuf, prm);
  TRACE_EVENT("Exit fib_hal_kord_leaf_show:", sub_type_name(leaf->sub_type), rc);
  return rc;
}
