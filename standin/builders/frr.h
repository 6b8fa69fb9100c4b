// Fast reroute. A protected path is a pair of objects: the protect over the primary next hop, and
// the backup over another next hop or a TE tunnel.
//
//   const lfa_pair pair = add_lfa(primary, alternate);
//   hal::add(with_lfa(ldi_over({primary}), pair));
//   switch_over(pair);
//
// A tunnel takes the protect of an MPLS pair (protected_te_tunnel), a label its backup
// (protected_by).
#pragma once

#include "builders/nexthop.h"
#include "fib_hal_kord_frr.h"

namespace standin {

// ---- MPLS

blueprint<hal_mpls_frr_protect> mpls_protect(const next_hop& primary);

/// The protect of an MPLS-TP path, or the selector between a tunnel's two paths.
blueprint<hal_mpls_frr_protect> mpls_tp_protect(const next_hop& primary);

blueprint<hal_mpls_frr_backup> mpls_backup(object_ref protect, const next_hop& primary,
                                           const next_hop& backup);
blueprint<hal_mpls_frr_backup> mpls_backup(object_ref protect, const next_hop& primary,
                                           object<hal_te_nh> tunnel);

struct mpls_frr_pair {
  object<hal_mpls_frr_protect> protect;
  object<hal_mpls_frr_backup> backup;
};

/// `backup` is a next hop or a tunnel.
template <typename Backup>
mpls_frr_pair add_mpls_frr(const next_hop& primary, const Backup& backup) {
  const auto protect = hal::add(mpls_protect(primary));
  return {protect, hal::add(mpls_backup(protect, primary, backup))};
}

// ---- IP/LDP loop-free alternates

blueprint<hal_ipldp_frr_protect> lfa_protect(const next_hop& primary);

blueprint<hal_ipldp_frr_backup> lfa_backup(object_ref protect, const next_hop& primary,
                                           const next_hop& backup);
/// The backup's receive next hop is the one under the tunnel, if it has one.
blueprint<hal_ipldp_frr_backup> lfa_backup(object_ref protect, const next_hop& primary,
                                           object<hal_te_nh> tunnel);

struct lfa_pair {
  object<hal_ipldp_frr_protect> protect;
  object<hal_ipldp_frr_backup> backup;
};

/// `backup` is a next hop or a tunnel.
template <typename Backup>
lfa_pair add_lfa(const next_hop& primary, const Backup& backup) {
  const auto protect = hal::add(lfa_protect(primary));
  return {protect, hal::add(lfa_backup(protect, primary, backup))};
}

/// Has the pair protect one path of a light-weight or collapsed LDI.
template <typename Attrs>
blueprint<Attrs> with_lfa(blueprint<Attrs> ldi, const lfa_pair& pair, u32 path = 0) {
  return ldi.with(FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH, pair.protect, path)
      .with(FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH, pair.backup, path);
}

// ---- What the HAL does when the protected interface goes down or comes back. Each answers the
// first failure.

u32 switch_over(const mpls_frr_pair& pair);
u32 switch_back(const mpls_frr_pair& pair);
u32 switch_over(const lfa_pair& pair);
u32 switch_back(const lfa_pair& pair);

}  // namespace standin
