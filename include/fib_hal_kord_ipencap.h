// The IP encapsulation (object type 102), LISP's next hop: a tx and an rx adjacency that put an
// outer header on the packet. Recursive LDIs of the IP-encapsulation kind point at the pair.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_ipencap.h"
#include "hal_object.h"

struct trace_fltr_rec;

/// The engine context; an index of 0 means none. On a card that cannot encapsulate, the two
/// adjacency indices are those of a special adjacency, which the object does not own.
struct ipencap_ctx {
  u32 hw_idx_tx;
  u32 hw_idx_rx;
  u32 lisp_encap_idx;   ///< IPv6 transport: the entry of the `gre_encap` table.
  u8 lisp_encap_valid;  ///< 1: the adjacencies have the IPv6 form.
  u8 reserved_13[3];
};
ASSERT_SIZE(ipencap_ctx, 16);
ASSERT_OFFSET(ipencap_ctx, hw_idx_rx, 4);
ASSERT_OFFSET(ipencap_ctx, lisp_encap_idx, 8);
ASSERT_OFFSET(ipencap_ctx, lisp_encap_valid, 12);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_ipencap_spec;

KORD_EXPORT u32 fib_hal_engine_ipencap_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_ipencap_fltr(trace_fltr_rec* table);

/// Release an adjacency index that was never written, and zero it on success. `proto` only goes
/// into the trace.
KORD_EXPORT u32 fib_hal_engine_ipencap_free_tx(u64 prm_handle, u32* index, u32 proto);
KORD_EXPORT u32 fib_hal_engine_ipencap_free_rx(u64 prm_handle, u32* index, u32 proto);
