// The LISP source filter: one entry for one source address of an instance that filters its sources.
// All but the address comes from the context that the HAL keeps for the instance.

#include "fib_hal_kord_lisp_hash.h"

// Keeps the hardware in step with one filter object. Create and modify share one path: fetch the
// contexts and a prm handle, turn the RLOC table into a VRF, then compare what the instance asks
// for with ctx.installed and add or delete the entry. While the instance is incomplete the call
// returns 0 without an entry, and a later create or modify has to finish the work. Delete rebuilds
// the key and removes the entry. The installed mark changes only after a request has succeeded, so
// a refused one can be tried again.
TRACE_FILE(lisp_src_filter);

namespace {

/// What a filter's entry is keyed by, and how to reach it.
struct filter_entry {
  // A reference, so the pointer in the HAL's context must be checked for null before an entry is
  // built.
  hal_lisp_filter_tbl_ctx& table;
  const u8* address;
  u64 hdl;
  // Filled in by lisp::decode_table after construction; the key is not complete before that.
  u32 rloc_vrf_id = 0;

  // Any proto other than FIB_HAL_PCODE_IPV4 yields the IPv6 family.
  u8 family() const {
    return table.proto == FIB_HAL_PCODE_IPV4 ? LISP_FAMILY_IPV4 : LISP_FAMILY_IPV6;
  }

  u32 add(u16 eid_vrf_id) const {
    return fib_lisp_program_hash_table_add(LISP_ENTRY_SRC_FILTER, table.iid_data.iid, family(),
                                           rloc_vrf_id, address, eid_vrf_id, 0, hdl);
  }
};

u32 install(const filter_entry& entry, src_filter_ctx& ctx) {
  TRACE_EVENT("Add hw entires");
  const hal_lisp_iid_data& instance = entry.table.iid_data;
  // The IPv4 table wins whatever the family of the filter's address: ids 5 and 7 give 5, while 0
  // and 7 give 7.
  const u32 eid_table = instance.ipv4.tbl_id ? instance.ipv4.tbl_id : instance.ipv6.tbl_id;
  if (eid_table == 0) {
    // The mark makes the HAL come back once the instance has a table.
    entry.table.eid_pending = 1;
    TRACE_ERROR("Dpsec invalid eid");
    return 0;
  }

  u32 eid_vrf_id = 0;
  if (const u32 rc = lisp::decode_table(eid_table, eid_vrf_id)) {
    TRACE_ERROR("Dpsec rsi_c_tbl_id_decode2 failed", rc);
    return rc;
  }
  if (const u32 rc = entry.add(eid_vrf_id)) {
    TRACE_ERROR("lisp eid add hw entry failed", rc);
    return rc;
  }
  ctx.installed = 1;
  ctx.eid_table_instance = eid_vrf_id;
  return 0;
}

// The key is built from what the HAL's context holds now, not from a stored copy, so the instance,
// family, RLOC VRF and address must still be those given to add().
u32 uninstall(const filter_entry& entry, src_filter_ctx& ctx) {
  if (const u32 rc = fib_lisp_program_hash_table_del(LISP_ENTRY_SRC_FILTER,
                                                     entry.table.iid_data.iid, entry.family(),
                                                     entry.rloc_vrf_id, entry.address, entry.hdl)) {
    TRACE_ERROR("Lisp eid del hw entry failed", rc);
    return rc;
  }
  ctx.installed = 0;
  ctx.eid_table_instance = LISP_NO_VRF;
  return 0;
}

u32 follow_configuration(const filter_entry& entry, src_filter_ctx& ctx) {
  const hal_lisp_iid_data& instance = entry.table.iid_data;
  // An install that had to wait for a table, or that was refused, left the mark clear and is tried
  // again here by the next create or modify.
  if (instance.src_filtering && !ctx.installed) return install(entry, ctx);

  // An installed entry stays while filtering is on and at least one family is enabled: IPv4 off
  // and IPv6 on keeps it, both off removes it.
  const bool still_wanted =
      instance.src_filtering && (instance.ipv4.enabled || instance.ipv6.enabled);
  if (ctx.installed && !still_wanted) {
    TRACE_EVENT("Delete hw entires");
    return uninstall(entry, ctx);
  }
  ctx.eid_table_instance = LISP_NO_VRF;
  return 0;
}

/// An instance that the HAL has not finished describing is no error; its filters wait.
bool is_described(const hal_lisp_filter_tbl_ctx* table) {
  // The order matters: the null test guards the two tests that read through the pointer.
  const char* lack = !table                    ? "NULL p_filter_tbl_ctx"
                     : !table->initialized     ? "uninitialized filter table contex"
                     : table->rloc_tbl_id == 0 ? "DPSEC Invalid rloc_tblid"
                                               : nullptr;
  if (lack) TRACE_ERROR(lack);
  return !lack;
}

u32 fib_hal_kord_lisp_src_filter_create(u32 /*type*/, fib_hal_obj* obj) {
  const auto* filter = self_buffer<hal_lisp_src_filter>(*obj);
  if (!filter) {
    TRACE_ERROR("Get self buf for LISP SRC FILTER error");
    return EINVAL;
  }
  src_filter_ctx* ctx = engine_context(filter);
  const src_filter_hal_pd_ctx* hal_ctx = hal_context(filter);
  if (!ctx || !hal_ctx) {
    TRACE_ERROR("Fail to get engine src_filter_ctx", ctx, hal_ctx);
    return EINVAL;
  }
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("Fail to get prm hdl", rc);
    return rc;
  }
  // Beyond this point the table pointer can be dereferenced and rloc_tbl_id is not 0.
  if (!is_described(hal_ctx->p_filter_tbl_ctx)) return 0;

  filter_entry entry{*hal_ctx->p_filter_tbl_ctx, hal_ctx->prefix, hdl};
  if (const u32 rc = lisp::decode_table(entry.table.rloc_tbl_id, entry.rloc_vrf_id)) {
    TRACE_ERROR("DPSEC rsi_c_tbl_id_decode2 rloc_tblid failed", rc);
    return rc;
  }
  if (!entry.address) {
    TRACE_ERROR("DPSEC Invalid prefix");
    return 0;
  }
  return follow_configuration(entry, *ctx);
}

// Create acts on the difference between configuration and context, so it also serves a filter that
// already has its entry.
u32 fib_hal_kord_lisp_src_filter_modify(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_lisp_src_filter_create(type, obj);
}

u32 fib_hal_kord_lisp_src_filter_delete(u32 /*type*/, fib_hal_obj* obj) {
  const auto* filter = self_buffer<hal_lisp_src_filter>(*obj);
  if (!filter) return EINVAL;
  src_filter_ctx* ctx = engine_context(filter);
  const src_filter_hal_pd_ctx* hal_ctx = hal_context(filter);
  if (!ctx || !hal_ctx) {
    TRACE_ERROR("Fail to get pd contex");
    return EINVAL;
  }
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("%s, fail to get prm hdl", __func__);
    return rc;
  }
  // Without its instance an entry cannot be named, which matters only if there is one.
  if (!hal_ctx->p_filter_tbl_ctx) return ctx->installed ? EINVAL : 0;

  filter_entry entry{*hal_ctx->p_filter_tbl_ctx, hal_ctx->prefix, hdl};
  if (entry.table.rloc_tbl_id == 0) {
    TRACE_ERROR("Invalid rloc_tblid");
    return 0;
  }
  if (const u32 rc = lisp::decode_table(entry.table.rloc_tbl_id, entry.rloc_vrf_id)) {
    TRACE_ERROR("DPSEC rsi_c_tbl_id_decode2 failed", rc);
    return rc;
  }
  if (!entry.address) return EINVAL;
  // Nothing was added, or an earlier modify has withdrawn it, so there is no entry to name in a
  // request.
  if (!ctx->installed) {
    TRACE_EVENT("src filter is not enabled");
    return 0;
  }
  return uninstall(entry, *ctx);
}

u32 fib_hal_engine_lisp_src_filter_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_lisp_src_filter_spec{
    .create = fib_hal_kord_lisp_src_filter_create,
    .modify = fib_hal_kord_lisp_src_filter_modify,
    .remove = fib_hal_kord_lisp_src_filter_delete,
    .cleanup = fib_hal_engine_lisp_src_filter_cleanup,
    .eng_ctx_size = sizeof(src_filter_ctx),
    .buf_types = {FIB_HAL_OBJECT_LISP_SRC_FILTER},
};

u32 fib_hal_engine_lisp_iid_src_filter_init(u32 type, fib_hal_obj_spec* spec) {
  return lisp::hand_out_spec(type == FIB_HAL_OBJECT_LISP_SRC_FILTER, type,
                             fib_hal_kord_lisp_src_filter_spec, spec,
                             "engine src filter error, bad type");
}

void fib_hal_engine_set_lisp_src_filter_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}
