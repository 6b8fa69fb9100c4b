// The leaf's operations table, and the small services that all its slots use.

#include <arpa/inet.h>

#include <cstdio>

#include "fib_hal_kord_leaf_internal.h"
#include "plat_system.h"

// Hands the engine a copy of the slot table at init, after which an operation on a leaf arrives at
// one of the functions named there. The table also stays in use here: its buffer types steer the
// look-up of what a leaf points at. The other functions turn keys, sub types and LDI pointers into
// text or bytes, and keep no state between calls.
TRACE_FILE(leaf);

namespace {

/// The trace points of link-local leaves are filtered by the leaf's table, not by this one.
trace_fltr_rec* ipv6_ll_fltr_tbl;

/// A modify rewrites the entry in place, so nothing is left over.
u32 fib_hal_kord_leaf_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_leaf_spec = {
    .create = fib_hal_kord_leaf_create_modify,
    .modify = fib_hal_kord_leaf_create_modify,
    .remove = fib_hal_kord_leaf_delete,
    .cleanup = fib_hal_kord_leaf_cleanup,
    .show = fib_hal_kord_leaf_show,
    .eng_ctx_size = sizeof(pd_leaf_ctx),
    .buf_types = {FIB_HAL_OBJECT_PI_LW_LDI, FIB_HAL_OBJECT_PI_LDI, FIB_HAL_OBJECT_MOL,
                  FIB_HAL_OBJECT_LSPA, FIB_HAL_OBJECT_LI, FIB_HAL_OBJECT_SR6A,
                  FIB_HAL_OBJECT_SR6INFO, FIB_HAL_OBJECT_PI_TABLE},
    .buf_type_mode = {BUF_MODE_OPTIONAL},
    .hal_flags = FIB_HAL_SPEC_FLAG_BIT3,
};

u32 fib_hal_engine_leaf_init(u32 /*type*/, fib_hal_obj_spec* spec) {
  u64& ctx_size = fib_hal_kord_leaf_spec.eng_ctx_size;
  // The size is only ever raised, so a larger one already in the table survives, and the copy
  // below must come after this.
  if (ctx_size < sizeof(pd_leaf_ctx)) ctx_size = sizeof(pd_leaf_ctx);
  *spec = fib_hal_kord_leaf_spec;
  return 0;
}

void fib_hal_engine_set_leaf_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }

void fib_hal_engine_set_ipv6_ll_fltr(trace_fltr_rec* table) { ipv6_ll_fltr_tbl = table; }

void fib_hal_kord_leaf_ensure_tid() { trace_thread_id(); }

// Stores the low 24 bits with the highest byte first: 0x123456 becomes 12 34 56. Bits 24 to 31 are
// dropped.
void fib_hal_kord_ldi_ptr_to_key(u32 ldi_ptr, u8* key) {
  key[0] = ldi_ptr >> 16;
  key[1] = ldi_ptr >> 8;
  key[2] = ldi_ptr;
}

char* fib_hal_kord_leaf_key_to_str(const hal_leaf_key* key, char* text, u32 size) {
  if (!key || !key->bytes) return text;

  if (key->proto == FIB_HAL_PCODE_MPLS || key->proto == FIB_HAL_LEAF_KEY_PCODE_MPLS_ALT) {
    u32 word = 0;
    std::memcpy(&word, key->bytes, sizeof word);
    std::snprintf(text, size, "label:eos=%u:%u", word >> FIB_HAL_LEAF_KEY_LABEL_SHIFT,
                  word >> FIB_HAL_LEAF_KEY_EOS_SHIFT & 1);
    return text;
  }

  const bool ipv6 =
      key->proto == FIB_HAL_PCODE_IPV6 || key->proto == FIB_HAL_LEAF_KEY_PCODE_IPV6_ALT;
  // An IPv4 key fills just the first four bytes, which is where AF_INET reads. Any protocol that
  // is neither MPLS nor IPv6 is printed as IPv4.
  in6_addr address{};
  std::memcpy(&address, key->bytes, ipv6 ? leaves::IPV6_KEY_SIZE : leaves::IPV4_KEY_SIZE);
  char address_text[INET6_ADDRSTRLEN + 1] = {};
  qn_inet_ntop(ipv6 ? AF_INET6 : AF_INET, &address, address_text, sizeof address_text);
  std::snprintf(text, size, "%s/%zd", address_text, key->length);
  return text;
}

const char* leaves::sub_type_name(u32 sub_type) {
  // Indexed by the sub type's value, so the order must follow the enumeration: 0 gives IPV4, 14
  // gives Invalid, and 15 or more falls through to unknown.
  static constexpr const char* NAMES[] = {
      "IPV4",      "IPV6",      "MPLS",       "MPLS_VPN",        "MPLS_MSPW",
      "MPLS_DEAG", "MPLS_VPLS", "MPLS_VPWS",  "MPLS_PWHE_DISPO", "MPLS_PWHE_IMPOS",
      "MPLS_TP",   "MPLS_P2MP", "MPLS_P2PTE", "IPV6_LL",         "Invalid"};
  return sub_type < std::size(NAMES) ? NAMES[sub_type] : "unknown";
}

bool leaves::link_local_ready(const hal_leaf& leaf, const char* slot) {
  if (rsrc_context(FIB_HAL_PROTO_IPV6)) return true;
  DBG_PREFIX(dbg_evt_errors, about(leaf, slot), leaf.key,
             "engine_rsrc_ctx[FIB_HAL_PROTO_IPV6] is NULL");
  return false;
}
