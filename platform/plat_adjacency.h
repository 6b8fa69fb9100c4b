// What the platform's FIB library does for next hops: the NPs' hash function, subscriber sessions,
// inline services, fast reroute's copy of an rx adjacency, and a next hop's counters in its show.
#pragma once

#include "hal_nexthop.h"

struct engine_caps;
struct fib_hal_engine_rsrc;
union hw_rx_adj;

extern "C" {

/// Hashes `count` inputs as the NPs would.
u32 vyn_fib_hash_func(const vyn_fib_hash_input* input, u32 count, vyn_fib_hash_output* first,
                      vyn_fib_hash_output* second);

/// `sid` receives 0 for a subscriber without a session id.
u32 vyn_ifh_get_subscriber_sid(u32 ifh, u16* sid);

// Inline services hear of every write of an interface's rx adjacency, and once of its end.
u32 vyn_inline_svc_fib_request_add(const hal_rx* rx, u16 vqi_or_lagid, u32 iftype, u32 card_type);
u32 vyn_inline_svc_fib_request_del(const hal_rx* rx, u32 iftype, u32 card_type);

/// Overwrites `image` with the way to the interface of `rx`; `adj_down` is left clear.
u32 fib_hal_kord_fill_special_rx(const hal_rx* rx, hw_rx_adj* image, const engine_caps* caps);

void vyn_fib_tx_nhid_stats_show(u32 np, const hal_tx* tx, const nh_pd_ctx* ctx,
                                const fib_hal_engine_rsrc* rsrc, fib_hal_shbuf* shbuf);
}
