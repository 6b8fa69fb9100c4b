// What the files of the receive, transmit and special next hops share.
#pragma once

#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_prm.h"

// The slots.
u32 fib_hal_kord_rx_nhinfo_create(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_rx_nhinfo_modify(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_rx_nhinfo_delete(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_tx_nhinfo_create(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_tx_nhinfo_modify(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_tx_nhinfo_delete(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_sp_nhinfo_create(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_sp_nhinfo_modify(u32 type, fib_hal_obj* obj);

namespace nexthop {

/// How far a create came, which tells the delete that undoes it how much there is.
enum progress : u32 {
  NOTHING_DONE = 0,
  FULL_DELETE = 0x01,  ///< What the delete slots pass.
  RX_INDEX_RESERVED = 0x02,
  ENTRY_ADDED = 0x04,
  TX_STATS_ALLOCATED = 0x08,
  RX_NODE_JOINED = 0x10,
};

/// The `egress_np` of a next hop that has been deleted.
inline constexpr u32 NO_EGRESS_NP = 255;

/// Reserves one entry of `tx_adj_table` or `rx_adj_table`, and traces the out-of-resource library's
/// failures. A failed unlock fails the reservation, so the index has then been given back.
[[nodiscard]] reservation reserve_adjacency(u64 prm, const np_table& table);

// ---- Interfaces

bool is_bundle_vlan(u32 iftype, u32 ifh);

// Whether a next hop leaves through a bundle. The transmit side does not count the bundles whose
// transmit next hops it leaves alone.
bool is_tx_bundle(const hal_tx& tx);
bool is_rx_bundle(const hal_rx& rx);

constexpr bool is_iflx(u32 iftype) {
  return iftype == FIB_HAL_IFTYPE_IFLX_A || iftype == FIB_HAL_IFTYPE_IFLX_B;
}

constexpr bool is_by_uidb(u32 iftype) {
  return iftype == FIB_HAL_IFTYPE_BY_UIDB_A || iftype == FIB_HAL_IFTYPE_BY_UIDB_B;
}

constexpr bool may_be_bundle(u32 iftype) {
  return iftype == FIB_HAL_IFTYPE_MAYBE_BUNDLE_A || iftype == FIB_HAL_IFTYPE_MAYBE_BUNDLE_B;
}

[[nodiscard]] u32 hash_vc_label(u32 label, u32& hash);

// ---- The entries of a transmit next hop

/// The NPs that hold a transmit next hop's entries: from `first` up to, but without, `end`.
struct np_range {
  u32 first;
  u32 end;
};

/// Runs `write(np)` on those that are up. Invalid data ends the pass and is its answer; otherwise
/// the answer is the first failure.
template <typename Write>
u32 write_pass(np_range nps, Write write) {
  u32 status = 0;
  for (u32 np = nps.first; np < nps.end; ++np) {
    if (!fib_hal_kord_is_np_up(np)) continue;
    const u32 rc = exists_is_ok(write(np));
    if (rc == PRM_INVALID_DATA) return rc;
    keep_first_failure(status, rc);
  }
  return status;
}

/// What it takes to bring the entries of a transmit next hop's nhid in step with its adjacency.
struct nhid_update {
  const hal_tx& tx;
  nh_pd_ctx& ctx;
  u64 prm;
  np_range nps;
  const hw_tx_adj& adjacency;
  u32 new_nhid;  ///< In the form in which it is stored.
  bool is_create;
};

/// Writes, moves or removes the slow-path entry and the `nhindex` entries.
u32 program_nhid(const nhid_update& update);

/// Removes them.
u32 delete_nhid(const hal_tx& tx, nh_pd_ctx& ctx, u64 prm);

}  // namespace nexthop
