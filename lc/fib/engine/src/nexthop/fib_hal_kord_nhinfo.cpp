// The operations tables of the three kinds of next hop, and the small steps that they share.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_nhinfo_internal.h"
#include "plat_adjacency.h"
#include "plat_interface.h"
#include "plat_system.h"

// Gives the HAL its entry points for receive, transmit and special next hops, and holds helpers
// that the code behind them has in common. fib_hal_engine_nhinfo_init copies the operations table
// of the requested type into the caller's spec, whose slots lead to the creates, modifies and
// deletes. Deleting a receive or transmit next hop does real work, while the slot of a special one
// only answers 0. The helpers reserve adjacencies, tell bundles from other interfaces and hash VC
// labels.
TRACE_FILE(nhinfo);

namespace {

u32 fib_hal_kord_nhinfo_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

// Other objects point at the special adjacencies without holding a special next hop, so they stay.
u32 fib_hal_kord_sp_nhinfo_delete(u32 /*type*/, fib_hal_obj* /*obj*/) { return 0; }

// Three tests in order: the bundle type counts by itself, a type that may be a bundle counts if
// its handle is virtual, and a VLAN counts if it sits on a bundle and is not flagged `is_pwhe`.
// The flag has no effect on the first two.
bool is_bundle(u32 iftype, u32 ifh, bool is_pwhe) {
  if (iftype == FIB_HAL_IFTYPE_BUNDLE) return true;
  if (nexthop::may_be_bundle(iftype)) return platform_ifhandle_is_virtual(ifh);
  return nexthop::is_bundle_vlan(iftype, ifh) && !is_pwhe;
}

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_nhinfo_spec_rx{
    .create = fib_hal_kord_rx_nhinfo_create,
    .modify = fib_hal_kord_rx_nhinfo_modify,
    .remove = fib_hal_kord_rx_nhinfo_delete,
    .cleanup = fib_hal_kord_nhinfo_cleanup,
    .show = vyn_fib_rx_nhinfo_show,
    .pi_buf_type = FIB_HAL_OBJECT_PI_NH,
    .pi_parent_buf_type = FIB_HAL_OBJECT_PI_LEAF,
    .eng_ctx_size = sizeof(nh_pd_ctx),
};

constinit fib_hal_obj_spec fib_hal_kord_nhinfo_spec_tx{
    .create = fib_hal_kord_tx_nhinfo_create,
    .modify = fib_hal_kord_tx_nhinfo_modify,
    .remove = fib_hal_kord_tx_nhinfo_delete,
    .cleanup = fib_hal_kord_nhinfo_cleanup,
    .show = vyn_fib_tx_nhinfo_show,
    .pi_buf_type = FIB_HAL_OBJECT_PI_NH,
    .pi_parent_buf_type = FIB_HAL_OBJECT_PI_LEAF,
    .eng_ctx_size = sizeof(nh_pd_ctx),
    .buf_types = {FIB_HAL_OBJECT_IDB},
    .buf_type_mode = {BUF_MODE_OPTIONAL},
};

// The HAL expects this type's two generic buffer words the other way round.
constinit fib_hal_obj_spec fib_hal_kord_nhinfo_spec_sp{
    .create = fib_hal_kord_sp_nhinfo_create,
    .modify = fib_hal_kord_sp_nhinfo_modify,
    .remove = fib_hal_kord_sp_nhinfo_delete,
    .cleanup = fib_hal_kord_nhinfo_cleanup,
    .show = vyn_fib_special_nhinfo_show,
    .pi_buf_type = FIB_HAL_OBJECT_PI_LEAF,
    .pi_parent_buf_type = FIB_HAL_OBJECT_PI_NH,
    .eng_ctx_size = sizeof(nh_pd_ctx),
};

u32 fib_hal_engine_nhinfo_init(u32 type, fib_hal_obj_spec* spec) {
  switch (type) {
    case FIB_HAL_OBJECT_NHINFO_RX:
      // Kept here because the receive delete passes it to the inline service request, so this type
      // has to be initialised before its next hops are deleted.
      card_type = platform_get_my_card_type();
      *spec = fib_hal_kord_nhinfo_spec_rx;
      break;
    case FIB_HAL_OBJECT_NHINFO_TX:
      *spec = fib_hal_kord_nhinfo_spec_tx;
      break;
    case FIB_HAL_OBJECT_NHINFO_SPECIAL:
      *spec = fib_hal_kord_nhinfo_spec_sp;
      break;
    default:
      TRACE_ERROR("nhinfo init invalid type", type);
  }
  return 0;
}

void fib_hal_engine_set_nhinfo_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}

u32 fib_hal_kord_nhinfo_ensure_tid() { return trace_thread_id(); }

namespace nexthop {

// The release function is picked by the table's address, so a copy of `tx_adj_table` would be
// given back as a receive adjacency.
reservation reserve_adjacency(u64 prm, const np_table& table) {
  const reservation outcome =
      reserve_or_release(prm, table, &table == &tx_adj_table ? release_tx_adj : release_rx_adj);
  if (outcome.lock_rc) TRACE_ERROR("oor lock failed", outcome.lock_rc);
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed %#x", outcome.verify_rc);
  if (outcome.status() == 0 && outcome.unlock_rc) {
    TRACE_ERROR("oor unlock failed", outcome.unlock_rc);
  }
  return outcome;
}

bool is_bundle_vlan(u32 iftype, u32 ifh) {
  return iftype == FIB_HAL_IFTYPE_VLAN && platform_ifhandle_is_bundle(ifh);
}

bool is_tx_bundle(const hal_tx& tx) { return is_bundle(tx.iftype, tx.ifh, tx.is_pwhe); }

bool is_rx_bundle(const hal_rx& rx) {
  return rx.iftype == FIB_HAL_IFTYPE_BUNDLE_NO_TX || is_bundle(rx.iftype, rx.ifh, rx.is_pwhe);
}

u32 hash_vc_label(u32 label, u32& hash) {
  vyn_fib_hash_input input{};
  // The label goes in both byte orders: 0x12345 is passed as 0x45230100 here and unchanged in
  // `label`.
  input.label_swapped = __builtin_bswap32(label);
  input.label = label;
  input.label_count = 1;
  input.label_valid = 1;

  // The hash function fills two results, of which the second is used. It is stored even when the
  // call fails, so check the answer before using `hash`.
  vyn_fib_hash_output first{}, second{};
  const u32 rc = vyn_fib_hash_func(&input, 1, &first, &second);
  hash = second.hash;
  return rc;
}

}  // namespace nexthop
