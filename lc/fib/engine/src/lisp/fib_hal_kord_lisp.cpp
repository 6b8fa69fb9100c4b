// The LISP instance-id mapping: per enabled EID family, one entry that leads from an instance id in
// an RLOC VRF to the VRF of its EIDs.

#include "fib_hal_kord_lisp_hash.h"

// Keeps the LISP instance entries in step with the HAL's mapping objects. Each slot goes through
// for_each_family(), which checks the object, decodes the RLOC table and runs one step per row of
// FAMILIES. The steps compare the configuration with iid_ctx, which remembers per family whether
// an entry is installed and to which VRF it leads. That record changes only after the hardware
// request has succeeded, so a repeated update starts from what was really programmed.
TRACE_FILE(lisp);

namespace {

// Pointers to members pick the fields of one family, so that a single step serves both. The texts
// differ per family because they are traced as they stand.
struct eid_family {
  u8 family;
  hal_lisp_eid_family hal_lisp_iid_data::*eids;
  u8 iid_ctx::*installed;
  u32 iid_ctx::*eid_table_instance;
  const char* decode_failed;
  const char* add_failed;
  const char* withdraw_failed;
  const char* delete_failed;
};

constexpr eid_family FAMILIES[] = {
    {
        .family = LISP_FAMILY_IPV4,
        .eids = &hal_lisp_iid_data::ipv4,
        .installed = &iid_ctx::ipv4_installed,
        .eid_table_instance = &iid_ctx::ipv4_eid_table_instance,
        .decode_failed = "iid rsi_c_tbl_id_decode2 v4 failed",
        .add_failed = "lisp eid add entry failed, rc = %08x",
        .withdraw_failed = "lisp eid del entry failed, rc = %08x",
        .delete_failed = "lisp ipv4 eid del entry failed, rc = %08x",
    },
    {
        .family = LISP_FAMILY_IPV6,
        .eids = &hal_lisp_iid_data::ipv6,
        .installed = &iid_ctx::ipv6_installed,
        .eid_table_instance = &iid_ctx::ipv6_eid_table_instance,
        .decode_failed = "rsi_c_tbl_id_decode2 failed",
        .add_failed = "lisp eid add v6 entry failed, rc = %08x",
        .withdraw_failed = "lisp eid del v6 entry failed, rc = %08x",
        .delete_failed = "lisp ipv6 eid del entry failed, rc = %08x",
    },
};

/// An update that has passed its checks.
struct mapping_update {
  // The references point into the HAL object and its engine context, so an update must not outlive
  // the slot call.
  const hal_lisp_iid_data& instance;
  iid_ctx& ctx;
  u64 hdl;
  u32 rloc_vrf_id;

  // The key holds no EID VRF. A mapping that moves to another EID table therefore rewrites its
  // entry instead of adding a second one.
  u32 send(prm_op op, const eid_family& family, const hw_lisp_inst_result& result) const {
    const auto key = lisp::make_key(LISP_ENTRY_INSTANCE, instance.iid, family.family, rloc_vrf_id);
    return lisp::send(hdl, op, key, result);
  }
};

u32 write_instance_entry(const mapping_update& update, const eid_family& family, u32& eid_vrf_id) {
  // Decoded before anything is sent, so a bad table id leaves the entry and its record as they
  // were.
  if (const u32 rc = lisp::decode_table((update.instance.*family.eids).tbl_id, eid_vrf_id)) {
    TRACE_ERROR(family.decode_failed, rc);
    return rc;
  }
  // The record decides between add and modify, not the slot that the HAL called.
  const bool is_new = !(update.ctx.*family.installed);
  const u32 rc = update.send(add_or_mod(is_new), family,
                             lisp::make_result(eid_vrf_id, update.instance.src_filtering));
  if (rc && is_new) TRACE_ERROR(family.add_failed, rc);
  if (rc && !is_new)
    TRACE_ERROR("lisp eid mod entry failed for vrf id %d, rc = %08x", eid_vrf_id, rc);
  return rc;
}

// Enabled and not installed adds, enabled and installed modifies, disabled and installed deletes,
// and disabled and not installed sends nothing.
u32 follow_configuration(const mapping_update& update, const eid_family& family) {
  iid_ctx& ctx = update.ctx;
  const u8 enabled = (update.instance.*family.eids).enabled;
  u32 eid_vrf_id = LISP_NO_VRF;
  if (enabled) {
    if (const u32 rc = write_instance_entry(update, family, eid_vrf_id)) return rc;
  } else if (ctx.*family.installed) {
    // The recorded VRF is used, since eid_vrf_id is still LISP_NO_VRF for a disabled family.
    const auto result =
        lisp::make_result(ctx.*family.eid_table_instance, update.instance.src_filtering);
    if (const u32 rc = update.send(prm_op::del, family, result)) {
      TRACE_ERROR(family.withdraw_failed, rc);
      return rc;
    }
  }
  // A failed request has returned by now. After a withdrawal this records 0 and LISP_NO_VRF.
  ctx.*family.installed = enabled;
  ctx.*family.eid_table_instance = eid_vrf_id;
  return 0;
}

u32 remove_instance_entry(const mapping_update& update, const eid_family& family) {
  // Makes a repeated delete succeed without a request.
  if (!(update.ctx.*family.installed)) return 0;
  if (const u32 rc = update.send(prm_op::del, family, {})) {
    TRACE_ERROR(family.delete_failed, rc);
    return rc;
  }
  update.ctx.*family.installed = 0;
  update.ctx.*family.eid_table_instance = LISP_NO_VRF;
  return 0;
}

/// Makes the checks that all slots share, then runs `step` for each family until one fails.
u32 for_each_family(const fib_hal_obj& obj, const char* operation, const char* rloc_decode_failed,
                    u32 (*step)(const mapping_update&, const eid_family&)) {
  const auto* mapping = self_buffer<hal_lisp_iid_mapping>(obj);
  if (!mapping) {
    TRACE_ERROR("Get self buf for LISP IID returned NULL");
    return EINVAL;
  }
  // The instance's mapping of the other protocol programs both EID families.
  if (mapping->base.proto == FIB_HAL_PCODE_IPV6) return 0;

  iid_ctx* ctx = engine_context(mapping);
  if (!ctx) {
    TRACE_ERROR("%s, fail to get iid_ctx", operation);
    return EINVAL;
  }
  // The two zeros are placeholders for the handle and the RLOC VRF, which are both filled in
  // before a step sees them.
  mapping_update update{mapping->iid_data, *ctx, 0, 0};
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &update.hdl)) {
    TRACE_ERROR("%s, fail to get prm hdl", operation);
    return rc;
  }
  // Without an RLOC table there is no key to build, so nothing is programmed or removed and the
  // slot still reports success.
  if (mapping->rloc_tbl_id == 0) {
    TRACE_ERROR("Invalid rloc_tblid");
    return 0;
  }
  if (const u32 rc = lisp::decode_table(mapping->rloc_tbl_id, update.rloc_vrf_id)) {
    TRACE_ERROR(rloc_decode_failed, rc);
    return rc;
  }

  // IPv4 comes first and is not rolled back if IPv6 fails. When the update is repeated, IPv4 is
  // found installed and modified, and IPv6 is tried again.
  for (const eid_family& family : FAMILIES) {
    if (const u32 rc = step(update, family)) return rc;
  }
  return 0;
}

// Serves modify as well, because follow_configuration() works out the operation for each family.
u32 fib_hal_kord_lisp_iid_map_create(u32 /*type*/, fib_hal_obj* obj) {
  const u32 rc =
      for_each_family(*obj, __func__, "iid rsi_c_tbl_id_decode2 rloc failed", follow_configuration);
  TRACE_EVENT("LISP IID table createmodif exit", rc);
  return rc;
}

u32 fib_hal_kord_lisp_iid_map_modify(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_lisp_iid_map_create(type, obj);
}

u32 fib_hal_kord_lisp_iid_map_delete(u32 /*type*/, fib_hal_obj* obj) {
  const u32 rc =
      for_each_family(*obj, __func__, "rsi_c_tbl_id_decode2 failed", remove_instance_entry);
  TRACE_EVENT("LISP IID table", rc);
  return rc;
}

u32 fib_hal_engine_lisp_iid_map_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_lisp_iid_mapping_spec{
    .create = fib_hal_kord_lisp_iid_map_create,
    .modify = fib_hal_kord_lisp_iid_map_modify,
    .remove = fib_hal_kord_lisp_iid_map_delete,
    .cleanup = fib_hal_engine_lisp_iid_map_cleanup,
    .eng_ctx_size = sizeof(iid_ctx),
};

// Another type raises a message and leaves `spec` as it was, but the result is 0 in both cases.
u32 fib_hal_engine_lisp_iid_map_init(u32 type, fib_hal_obj_spec* spec) {
  return lisp::hand_out_spec(type == FIB_HAL_OBJECT_LISP_IID_MAP, type,
                             fib_hal_kord_lisp_iid_mapping_spec, spec,
                             "engine lisp iid mapping init Error, bad type");
}

void fib_hal_engine_set_lisp_iid_mapping_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}
