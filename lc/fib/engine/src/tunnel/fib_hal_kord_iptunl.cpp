// The slots of the GRE tunnel next hop, and its moves between IPv4 and IPv6 transport. Nothing is
// rolled back: the context records each index as soon as it is reserved, so that a retry goes on
// where a failure left off and a delete finds all there is.

#include "fib_hal_kord_tunnel_internal.h"
#include "plat_interface.h"

TRACE_FILE(iptunl);

using namespace tunnel;

namespace {

// ---- The checks that open a slot

bool is_tunnel_type(u32 type) {
  if (type == FIB_HAL_OBJECT_IPTUNL_NH) return true;
  DBG_ERROR("Invalid HAL object type:%d", type);
  return false;
}

/// The update's attribute buffer, if it is there and of a known form.
hal_iptunl* tunnel_of(const fib_hal_obj& obj) {
  auto* tunnel = self_buffer<hal_iptunl>(obj);
  if (!tunnel) {
    DBG_ERROR("fib_hal_get_self_buf returned NULL");
    return nullptr;
  }
  if (tunnel->nhtype != FIB_HAL_IPTUNL_NH_TX && tunnel->nhtype != FIB_HAL_IPTUNL_NH_RX) {
    DBG_ERROR("Invalid nhtype:%d ", tunnel->nhtype);
    return nullptr;
  }
  return tunnel;
}

bool has_rsrc_context(const hal_iptunl& tunnel) {
  if (rsrc_context_of(tunnel.tx.base.proto)) return true;
  DBG_ERROR("engine ctx NULL");
  return false;
}

// ---- Transport

/// The context's copy of the mode decides, so that what was written is also what gets deleted.
bool has_lookup_entry(const iptunl_pd_ctx& ctx) {
  return ctx.tunnel_mode != FIB_HAL_IPTUNL_MODE_NO_LOOKUP;
}

u32 reserve_gre_encap(u64 hdl, iptunl_pd_ctx& ctx) {
  if (ctx.gre_encap_idx == 0) {
    if (const u32 rc = fib_hal_kord_iptunl_alloc_gre_encap(hdl, &ctx.gre_encap_idx)) return rc;
  }
  ctx.gre_encap_in_use = 1;
  return 0;
}

struct failure_texts {
  const char* encap;
  const char* lookup;
};

constexpr failure_texts AT_CREATE{"Failure to program GRE encap entry during create",
                                  "Failure to program IFH_PROTO_2_IDX table during create"};
constexpr failure_texts AT_REWRITE{"Failure to update GRE encap entry during modify",
                                   "Failure to update GRE ifh_prot_2_idx during modify"};
constexpr failure_texts AT_SWITCH{"Failure to program GRE encap table during modify",
                                  "Failure to programIFH_PROTO_2_IDX table during modify"};

u32 write_gre_entries(const hal_iptunl& tunnel, const iptunl_pd_ctx& ctx, const fib_hal_obj& obj,
                      const failure_texts& texts) {
  if (const u32 rc = fib_hal_kord_iptunl_program_gre_encap(tunnel, obj)) {
    DBG_ERROR("%s rc:(%d) %s", texts.encap, rc, cerr_strerror(rc));
    return rc;
  }
  if (!has_lookup_entry(ctx)) return 0;
  const u32 rc = fib_hal_kord_iptunl_program_gre_ifh_proto_2_encap_index(tunnel, obj);
  if (rc) DBG_ERROR("%s rc:(%d) %s", texts.lookup, rc, cerr_strerror(rc));
  return rc;
}

u32 remove_gre_entries(const hal_iptunl& tunnel, iptunl_pd_ctx& ctx, const fib_hal_obj& obj) {
  if (!ctx.gre_encap_in_use) return 0;
  if (const u32 rc = fib_hal_kord_iptunl_nh_gre_encap_delete(ctx, obj)) {
    DBG_STATUS("Failure to delete GRE encap entry during mode change ", rc);
    return rc;
  }
  ctx.gre_encap_idx = 0;

  if (has_lookup_entry(ctx)) {
    if (const u32 rc = fib_hal_kord_iptunl_nh_ifh_proto_2_gre_encap_index_delete(tunnel, obj)) {
      DBG_STATUS("Failure to delete  IFH_PROTO_2_IDX table during mode change ", rc);
      return rc;
    }
  }
  ctx.gre_encap_in_use = 0;
  return 0;
}

u32 update_transport(u64 hdl, const hal_iptunl& tunnel, iptunl_pd_ctx& ctx,
                     const fib_hal_obj& obj) {
  const bool was_ipv6 = ctx.gre_encap_in_use;
  if (obj.action == FIB_HAL_ACTION_CREATE) {
    return was_ipv6 ? write_gre_entries(tunnel, ctx, obj, AT_CREATE) : 0;
  }
  if (!tunnel.gre_ipv6_transport) return remove_gre_entries(tunnel, ctx, obj);

  // A switch to IPv4 that failed half-way leaves a tunnel in IPv6 transport without its index.
  if (const u32 rc = reserve_gre_encap(hdl, ctx)) {
    DBG_STATUS("gre_encap_idx allocation failed during modify", rc);
    return rc;
  }
  if (!was_ipv6) ctx.tunnel_mode = tunnel.tunnel_mode;
  return write_gre_entries(tunnel, ctx, obj, was_ipv6 ? AT_REWRITE : AT_SWITCH);
}

// ---- Create

/// Keeps what an earlier attempt holds, but for GRE entries that no longer fit the tunnel.
u32 prepare_context(const hal_iptunl& tunnel, iptunl_pd_ctx& ctx, const fib_hal_obj& obj) {
  const u8 mode = tunnel.tunnel_mode;
  if (!tunnel.gre_ipv6_transport || ctx.tunnel_mode != mode) {
    if (const u32 rc = remove_gre_entries(tunnel, ctx, obj)) return rc;
  }
  if (ctx.tx_adj_idx == 0 && ctx.rx_adj_idx == 0 && !ctx.gre_encap_in_use) ctx = {};
  ctx.tunnel_mode = mode;
  return 0;
}

u32 reserve_adjacency(u64 hdl, u32& index, const hal_iptunl& tunnel, u32 kind) {
  if (index != 0) return 0;
  const u32 rc = fib_hal_kord_iptunl_alloc_adj(hdl, &index, tunnel, kind);
  if (rc) DBG_ERROR("alloc_adj failed");
  return rc;
}

u32 reserve_indices(u64 hdl, const hal_iptunl& tunnel, iptunl_pd_ctx& ctx) {
  if (const u32 rc = reserve_adjacency(hdl, ctx.tx_adj_idx, tunnel, FIB_HAL_IPTUNL_NH_TX))
    return rc;
  if (tunnel.gre_ipv6_transport) {
    if (const u32 rc = reserve_gre_encap(hdl, ctx)) {
      DBG_ERROR("gre_encap_idx allocation failed");
      return rc;
    }
  }
  return reserve_adjacency(hdl, ctx.rx_adj_idx, tunnel, FIB_HAL_IPTUNL_NH_RX);
}

// ---- The slots

u32 fib_hal_kord_iptunl_nh_modify(u32 type, fib_hal_obj* obj) {
  hal_iptunl* tunnel = is_tunnel_type(type) ? tunnel_of(*obj) : nullptr;
  if (!tunnel) return EINVAL;
  if (tunnel->nhtype == FIB_HAL_IPTUNL_NH_RX) return 0;
  if (!has_rsrc_context(*tunnel)) return EINVAL;
  iptunl_pd_ctx* ctx = iptunl_tx_ctx(*tunnel);
  if (!ctx) {
    DBG_ERROR("eng_pd_ctx NULL");
    return EINVAL;
  }
  // Ahead of every write, so that a tunnel without its interface changes nothing.
  const idb_pd_ctx* interface = interface_of(*obj);
  if (!interface) return EINVAL;
  u64 hdl = 0;
  if (const u32 rc = get_handle(*obj, hdl)) return rc;

  u16 uidb = 0;
  const u32 uidb_rc = vyn_ifh_2_egress_uidb_index(tunnel->tx.ifh, &uidb, tunnel->tx.base.proto);
  if (const u32 rc = lookup_status(uidb_rc, *tunnel)) return rc;
  ctx->uidb = uidb;

  // First, since both adjacencies carry the `gre_encap` index.
  if (const u32 rc = update_transport(hdl, *tunnel, *ctx, *obj)) return rc;

  if (const u32 rc = fib_hal_kord_iptunl_program_tx_adj(hdl, *tunnel, *ctx, *interface, *obj)) {
    DBG_STATUS("program_tx_adj failed. ", rc);
    return rc;
  }
  const u32 rc = fib_hal_kord_iptunl_program_rx_adj(hdl, *tunnel, *obj);
  if (rc) DBG_STATUS("program_rx_adj failed. ", rc);
  return rc;
}

u32 fib_hal_kord_iptunl_nh_create(u32 type, fib_hal_obj* obj) {
  const hal_iptunl* tunnel = is_tunnel_type(type) ? tunnel_of(*obj) : nullptr;
  if (!tunnel) return EINVAL;
  if (tunnel->nhtype == FIB_HAL_IPTUNL_NH_RX) return 0;
  if (!has_rsrc_context(*tunnel)) return EINVAL;
  iptunl_pd_ctx* ctx = iptunl_tx_ctx(*tunnel);
  if (!ctx) {
    DBG_ERROR("eng_pdctx NULL");
    return EINVAL;
  }
  if (!interface_of(*obj)) return EINVAL;
  u64 hdl = 0;
  if (const u32 rc = get_handle(*obj, hdl)) return rc;

  if (const u32 rc = prepare_context(*tunnel, *ctx, *obj)) return rc;
  if (const u32 rc = reserve_indices(hdl, *tunnel, *ctx)) return rc;
  const u32 rc = fib_hal_kord_iptunl_nh_modify(type, obj);
  if (rc) DBG_STATUS("nh_modify failed. ", rc);
  return rc;
}

u32 fib_hal_kord_iptunl_nh_delete(u32 /*type*/, fib_hal_obj* obj) {
  hal_iptunl* tunnel = tunnel_of(*obj);
  if (!tunnel) return EINVAL;
  if (tunnel->nhtype == FIB_HAL_IPTUNL_NH_RX) return 0;
  u64 hdl = 0;
  if (!has_rsrc_context(*tunnel) || get_handle(*obj, hdl)) return EINVAL;

  if (const u32 rc = fib_hal_kord_iptunl_nh_delete_tx(hdl, *tunnel)) {
    DBG_STATUS("nh_delete_tx failed. ", rc);
    return rc;
  }
  if (const u32 rc = fib_hal_kord_iptunl_nh_delete_rx(hdl, *tunnel)) {
    DBG_STATUS("nh_delete_rx failed. ", rc);
    return rc;
  }
  return remove_gre_entries(*tunnel, *iptunl_tx_ctx(*tunnel), *obj);
}

u32 fib_hal_kord_iptunl_nh_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

u32 fib_hal_kord_iptunl_nh_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  const hal_iptunl* tunnel = is_tunnel_type(type) ? tunnel_of(*obj) : nullptr;
  u64 hdl = 0;
  if (!tunnel || get_handle(*obj, hdl)) return EINVAL;

  // The receive side is worth showing even when the transmit side cannot be shown.
  if (tunnel->nhtype == FIB_HAL_IPTUNL_NH_TX) fib_hal_kord_iptunl_nh_tx_show(shbuf, hdl, *tunnel);
  return fib_hal_kord_iptunl_nh_rx_show(shbuf, hdl, *tunnel);
}

}  // namespace

u32 tunnel::get_handle(const fib_hal_obj& obj, u64& hdl) {
  const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl);
  if (rc) DBG_STATUS("get_prm_handle failed. ", rc);
  return rc;
}

constinit fib_hal_obj_spec fib_hal_kord_iptunl_nhinfo_spec{
    .create = fib_hal_kord_iptunl_nh_create,
    .modify = fib_hal_kord_iptunl_nh_modify,
    .remove = fib_hal_kord_iptunl_nh_delete,
    .cleanup = fib_hal_kord_iptunl_nh_cleanup,
    .show = fib_hal_kord_iptunl_nh_show,
    .eng_ctx_size = sizeof(iptunl_pd_ctx),
    .buf_types = {FIB_HAL_OBJECT_PI_NH, FIB_HAL_OBJECT_IDB},
    .buf_type_mode = {BUF_MODE_DEFAULT, BUF_MODE_OPTIONAL},
};

u32 fib_hal_engine_iptunl_nh_init(u32 type, fib_hal_obj_spec* spec) {
  if (is_tunnel_type(type)) {
    *spec = fib_hal_kord_iptunl_nhinfo_spec;
  } else {
    TRACE_ERROR("Invalid HAL object type", type);
  }
  return 0;
}

void fib_hal_engine_set_iptunl_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
  // The table is the HAL's to write, so the answer is not kept.
  trace_fltr_rec tags{};
  fib_hal_get_ltrace_tag_from_proto(FIB_HAL_PCODE_IPV4, &tags);
}
