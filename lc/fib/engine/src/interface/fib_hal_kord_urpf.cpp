#include "fib_hal_kord_urpf.h"

#include <algorithm>

#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_prm.h"

TRACE_FILE(common);

// These messages repeat the function and the line. The _AS form is for a step that speaks in the
// name of its operation.
#define URPF_MESSAGE(index, name, format, ...)                                    \
  DBG_MESSAGE(index, dbg_context{.function = name}, "%s _LINE_ %d " format, name, \
              __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define URPF_ERROR_AS(name, ...) \
  URPF_MESSAGE(dbg_evt_errors, name, "engine-urpf-error " __VA_ARGS__)
#define URPF_EVENT_AS(name, ...) \
  URPF_MESSAGE(dbg_evt_events, name, "engine-urpf-event " __VA_ARGS__)
#define URPF_ERROR(...) URPF_ERROR_AS(__func__, __VA_ARGS__)
#define URPF_EVENT(...) URPF_EVENT_AS(__func__, __VA_ARGS__)

namespace {

constexpr request_options LIST_REQUEST{.flags = PRM_FLAG_RESERVED};

u64 handle_of(u32 proto) { return proto == FIB_HAL_PROTO_IPV6 ? prm_ipv6_hdl : prm_ipv4_hdl; }

void* as_pointer(u64 hdl) { return reinterpret_cast<void*>(hdl); }

const char* write_call_name(bool add) {
  return add ? "vyn_prm_srh_rpf_strict_add" : "vyn_prm_srh_rpf_strict_mod";
}

// ---- Reserving and releasing

/// The new list's logical pointer, or 0. A failed verify or unlock does not take it away again.
u32 reserve_list(u64 hdl, const char* operation) {
  const reservation outcome = reserve_block(hdl, rpf_strict_table);
  if (outcome.lock_rc) URPF_ERROR_AS(operation, "oor lock failed %#x", outcome.lock_rc);
  if (outcome.verify_rc) URPF_ERROR_AS(operation, "oor verify failed %#x", outcome.verify_rc);
  if (outcome.unlock_rc) URPF_ERROR_AS(operation, "oor unlock failed %#x", outcome.unlock_rc);
  if (outcome.reserve_rc) {
    URPF_ERROR_AS(operation,
                  "vyn_prm_srh_rpf_strict_reserve() failedrc = %s, prm_attr.np_id = %u, "
                  "prm_attr.num_request = %u",
                  cerr_strerror(outcome.reserve_rc), outcome.reply.np_id,
                  outcome.reply.num_request);
  }
  if (outcome.status()) return 0;

  URPF_EVENT_AS(operation, "%s urpf_intf_list_hw_ptr = %d", operation, outcome.reply.base_lptr);
  return outcome.reply.base_lptr;
}

/// Answers 0 once the entry is given back; a failed verify or unlock does not take it back again.
u32 fib_hal_kord_strict_urpf_release(const u32* list_ptr, u32 proto) {
  if (const u32 rc = fib_hal_kord_oor_lock()) {
    URPF_ERROR("oor lock failed %#x", rc);
    return rc;
  }

  prm_rpf_strict_release_attr request{};
  request.np_id = PRM_ALL_NPS;
  request.count = 1;
  request.base_lptr = *list_ptr;
  const u32 release_rc = vyn_prm_srh_rpf_strict_release(handle_of(proto), &request);
  if (const u32 rc =
          fib_hal_kord_oor_verify(rpf_strict_table.oor_class, rpf_strict_table.oor_pcode,
                                  PRM_ALL_NPS, release_rc ? KORD_OOR_REFUSED : request.hw_index)) {
    URPF_ERROR("oor verify failed %#x", rc);
  }
  URPF_EVENT("vyn_prm_srh_rpf_strict_release returned %s forurpf_ptr = %d, handle = %p, proto = %d",
             cerr_strerror(release_rc), *list_ptr, as_pointer(handle_of(proto)), proto);

  if (const u32 rc = fib_hal_kord_oor_unlock()) URPF_ERROR("oor unlock failed %#x", rc);
  return release_rc;
}

/// Nothing may point at an entry that was never written.
void drop_unwritten_list(u32& list, u32 proto) {
  fib_hal_kord_strict_urpf_release(&list, proto);
  list = 0;
}

// ---- Writing

/// A loose list names no interface. A strict one has room for the first paths only.
urpf_intf_list_entry build_ldi_list(const urpf_info& urpf, const char* operation) {
  urpf_intf_list_entry entry{};
  entry.loose = urpf.loose_mode & 1;
  const u32 paths = urpf.loose_mode ? 0 : std::min(urpf.num_urpf_paths, URPF_LIST_MAX_UIDBS);
  for (u32 i = 0; i < paths; ++i) {
    if (!urpf.nh_tx[i]) {
      URPF_EVENT_AS(operation, "urpf_info->nh_tx[%d] = %p eng_tx_ctx = %p", i, nullptr, nullptr);
      continue;
    }
    const nh_pd_ctx* eng_tx_ctx = urpf_eng_tx_ctx(urpf.nh_tx[i]);
    entry.uidb[i] = eng_tx_ctx->uidb;
    URPF_EVENT_AS(operation, " i = %d, uidb = %d eng_tx_ctx = %p", i, eng_tx_ctx->uidb, eng_tx_ctx);
  }
  return entry;
}

u32 fib_hal_kord_strict_urpf_modify_internal(const urpf_info* info, u32 proto, bool add) {
  const u32 list = info->urpf_intf_list_hw_ptr;
  if (list == 0) {
    URPF_EVENT("no-op as urpf_intf_list_hw_ptr is 0");
    return 0;
  }

  prm_attr request = make_request(list, build_ldi_list(*info, __func__), LIST_REQUEST);
  const u32 rc = send_request(handle_of(proto), rpf_strict_table, add_or_mod(add), request);
  if (rc) {
    URPF_ERROR("call to %s failed rc = %s, prm_attr.np_id = %d, prm_attr.result_size = %d",
               write_call_name(add), cerr_strerror(rc), request.np_id, request.result_size);
  }
  URPF_EVENT("prm_hdl = %p proto = %d urpf_intf_list_hw_ptr = %d, %s mode = %s num_urpf_paths = %d",
             as_pointer(handle_of(proto)), proto, list, add ? "add" : "modify",
             info->loose_mode ? "Loose Mode" : "Strict Mode", info->num_urpf_paths);
  return rc;
}

/// An interface's list is written through the IPv4 handle, whatever its protocol.
u32 fib_hal_kord_idb_strict_urpf_modify_internal(u16 uidb, u32 proto, const u32* list_ptr,
                                                 bool add) {
  urpf_intf_list_entry entry{};
  entry.uidb[0] = uidb;
  prm_attr request = make_request(*list_ptr, entry, LIST_REQUEST);
  URPF_EVENT("%s prm_hdl = %p, proto = %d, uidb = %d, urpf_intf_list_hw_ptr = %d, key_size = %d",
             __func__, as_pointer(handle_of(proto)), proto, uidb, *list_ptr, request.key_size);

  const u32 rc = send_request(prm_ipv4_hdl, rpf_strict_table, add_or_mod(add), request);
  if (rc) {
    URPF_ERROR("%s() failedrc = %s, prm_attr.np_id = %d, prm_attr.result_size = %d",
               write_call_name(add), cerr_strerror(rc), request.np_id, request.result_size);
  }
  return rc;
}

bool becomes_default(const urpf_info& urpf) {
  return urpf.loose_mode &&
         (urpf.urpf_kind == URPF_KIND_DEFAULT_A || urpf.urpf_kind == URPF_KIND_DEFAULT_B);
}

/// Deletes and releases a list, and answers the first refusal. `keep_if_refused` leaves a list
/// whose delete was refused reserved and written, for an owner that tries again; otherwise the
/// release follows all the same. Both forms speak as the plain delete.
u32 delete_list(const u32* list_ptr, u32 proto, bool keep_if_refused) {
  constexpr const char* operation = "fib_hal_kord_strict_urpf_delete";
  const fib_hal_engine_rsrc* rsrc = rsrc_context(proto);
  if (*list_ptr == 0 || (rsrc && *list_ptr == rsrc->default_urpf_list)) return 0;

  prm_attr request = make_key_request(*list_ptr, rpf_strict_table.image_size, LIST_REQUEST);
  const u32 del_rc = send_request(handle_of(proto), rpf_strict_table, prm_op::del, request);
  if (del_rc) {
    URPF_ERROR_AS(
        operation,
        "vyn_prm_srh_rpf_strict_del() failedrc = %s, prm_attr.np_id = %d, prm_attr.key_size = %d",
        cerr_strerror(del_rc), request.np_id, request.key_size);
  }
  URPF_EVENT_AS(operation, "%s urpf_intf_list_hw_ptr = %d", operation, *list_ptr);
  if (del_rc && keep_if_refused) return del_rc;
  const u32 release_rc = fib_hal_kord_strict_urpf_release(list_ptr, proto);
  return del_rc ? del_rc : release_rc;
}

}  // namespace

void fib_hal_kord_strict_urpf_create(urpf_info* info, u32 proto) {
  u32& list = info->urpf_intf_list_hw_ptr;
  list = reserve_list(handle_of(proto), __func__);
  if (list == 0) return;

  if (fib_hal_kord_strict_urpf_modify_internal(info, proto, true)) {
    drop_unwritten_list(list, proto);
    return;
  }
  fib_hal_engine_rsrc* rsrc = rsrc_context(proto);
  if (rsrc && becomes_default(*info)) rsrc->default_urpf_list = list;
}

void fib_hal_kord_strict_urpf_modify(const urpf_info* info, u32 proto) {
  fib_hal_kord_strict_urpf_modify_internal(info, proto, false);
}

void fib_hal_kord_idb_strict_urpf_create(u16 uidb, u32 proto, u32* list_ptr) {
  *list_ptr = reserve_list(prm_ipv4_hdl, __func__);
  if (*list_ptr == 0) return;

  if (fib_hal_kord_idb_strict_urpf_modify_internal(uidb, proto, list_ptr, true)) {
    drop_unwritten_list(*list_ptr, proto);
  }
}

void fib_hal_kord_idb_strict_urpf_modify(u16 uidb, u32 proto, const u32* list_ptr) {
  fib_hal_kord_idb_strict_urpf_modify_internal(uidb, proto, list_ptr, false);
}

void fib_hal_kord_strict_urpf_delete(const u32* list_ptr, u32 proto) {
  delete_list(list_ptr, proto, false);
}

u32 fib_hal_kord_strict_urpf_delete_or_keep(const u32* list_ptr, u32 proto) {
  return delete_list(list_ptr, proto, true);
}

void fib_hal_kord_idb_strict_urpf_delete(const u32* list_ptr, u32 proto) {
  fib_hal_kord_strict_urpf_delete(list_ptr, proto);
}
