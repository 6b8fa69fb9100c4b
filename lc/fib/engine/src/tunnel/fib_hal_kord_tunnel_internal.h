// What the files of GRE tunnels and IP encapsulations share.
#pragma once

#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_iptunl.h"
#include "fib_hal_kord_prm.h"

// ---- A tunnel's two adjacencies

/// Reserves the adjacency of one side, a fib_hal_iptunl_nhtype. `*index` is 0 after a failure.
u32 fib_hal_kord_iptunl_alloc_adj(u64 hdl, u32* index, const hal_iptunl& tunnel, u32 kind);

/// Takes the counters of `interface`, the tunnel's interface.
u32 fib_hal_kord_iptunl_program_tx_adj(u64 hdl, const hal_iptunl& tunnel, iptunl_pd_ctx& ctx,
                                       const idb_pd_ctx& interface, const fib_hal_obj& obj);
u32 fib_hal_kord_iptunl_program_rx_adj(u64 hdl, hal_iptunl& tunnel, fib_hal_obj& obj);

u32 fib_hal_kord_iptunl_nh_delete_tx(u64 hdl, const hal_iptunl& tunnel);
u32 fib_hal_kord_iptunl_nh_delete_rx(u64 hdl, hal_iptunl& tunnel);

u32 fib_hal_kord_iptunl_nh_tx_show(fib_hal_shbuf* shbuf, u64 hdl, const hal_iptunl& tunnel);
u32 fib_hal_kord_iptunl_nh_rx_show(fib_hal_shbuf* shbuf, u64 hdl, const hal_iptunl& tunnel);

// ---- The entries of IPv6 transport. On a card without their tables all of these do nothing.

/// `*index` is 0 after a failure, and on a card without the tables.
u32 fib_hal_kord_iptunl_alloc_gre_encap(u64 hdl, u32* index);

u32 fib_hal_kord_iptunl_program_gre_encap(const hal_iptunl& tunnel, const fib_hal_obj& obj);
u32 fib_hal_kord_iptunl_program_gre_ifh_proto_2_encap_index(const hal_iptunl& tunnel,
                                                            const fib_hal_obj& obj);

u32 fib_hal_kord_iptunl_nh_ifh_proto_2_gre_encap_index_delete(const hal_iptunl& tunnel,
                                                              const fib_hal_obj& obj);
/// Leaves `gre_encap_idx` for the caller to clear.
u32 fib_hal_kord_iptunl_nh_gre_encap_delete(const iptunl_pd_ctx& ctx, const fib_hal_obj& obj);

namespace tunnel {

inline constexpr per_np_rules STOP_AT_FAILURE{.stop = stop_at::any_failure};
inline constexpr request_options DELETE_AND_RELEASE{.flags = PRM_FLAG_RESERVED | PRM_FLAG_RELEASE};

/// The action alone decides, so a modify also writes a fresh entry with the table's modify.
inline prm_op write_op(const fib_hal_obj& obj) {
  return add_or_mod(obj.action == FIB_HAL_ACTION_CREATE);
}

/// Writes the outer addresses to a `gre_encap` entry on every running NP.
u32 write_gre_encap(u64 hdl, prm_op op, u32 index, const u8 (&src)[16], const u8 (&dst)[16]);

/// Deletes a `gre_encap` entry, written or not, and gives its index back.
u32 delete_gre_encap(u64 hdl, u32 index);

/// The status of a reservation that may draw on the tx adjacencies' pool, whose failures it logs.
u32 tx_space_status(const reservation& outcome, const dbg_context& caller);

/// Takes what a look-up of the tunnel's interface answered. A tunnel that is incomplete can do
/// without an interface that is not available yet; a complete one has to be retried.
u32 lookup_status(u32 rc, const hal_iptunl& tunnel);

/// The engine context of the tunnel's interface, whose counters the tx adjacency takes; null, with
/// the reason logged, when the update lacks it.
const idb_pd_ctx* interface_of(const fib_hal_obj& obj);

/// The rx member's context if it holds an adjacency; else null, and the reason is logged.
iptunl_pd_ctx* rx_context_with_adjacency(const hal_iptunl& tunnel);

/// fib_hal_engine_get_prm_handle, with its failure logged.
u32 get_handle(const fib_hal_obj& obj, u64& hdl);

/// The indices that objects take when they cannot have adjacencies of their own; 0 until the
/// special next hop has been programmed.
inline spl_adj_rec default_drop_adjacencies(u32 pcode) {
  const spl_adj_rec* records = spl_adj[fib_hal_kord_proto_from_pcode(pcode)];
  return records ? records[FIB_HAL_NH_SPL_DEFAULT_DROP] : spl_adj_rec{};
}

}  // namespace tunnel

/// A debug error that ends in a status and its meaning.
#define DBG_STATUS(text, rc) DBG_ERROR(text "rc:(%d) %s", rc, cerr_strerror(rc))
