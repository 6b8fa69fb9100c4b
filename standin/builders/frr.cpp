/*
 * Builds the protect and backup objects of fast reroute pairs, for MPLS and for IP/LDP, and
 * switches added pairs between their paths. The builders return blueprints: a protect takes the
 * primary's receive next hop, while a backup names the protect and the primary besides its own
 * next hop or tunnel. A protect that a backup is to refer to must therefore be added first.
 * Switching then goes through hal::modify on the added objects.
 */
#include "builders/frr.h"

#include "fib_hal_kord_object.h"

namespace standin {
namespace {

/// The protected interface is that of the receive next hop.
void complete_protect(object_ref protect, void* attrs) {
  complete_base(protect, attrs);
  const object<hal_rx> rx(protect.related(FIB_HAL_OBJECT_NHINFO_RX));
  u32& kept = static_cast<frr_prot_ctx*>(protect.raw_hal_ctx())->ifh;
  // The HAL context holds its own copy of the handle, refreshed here from the receive next hop;
  // without one, the earlier value stays.
  if (rx && kept != rx.attrs().ifh) kept = rx.attrs().ifh;
}

const class_registration mpls_protect_class({.type = FIB_HAL_OBJECT_MPLS_FRR_PROT_NH,
                                             .hal_ctx_size = sizeof(frr_prot_ctx),
                                             .complete = complete_protect});
const class_registration lfa_protect_class({.type = FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH,
                                            .hal_ctx_size = sizeof(frr_prot_ctx),
                                            .complete = complete_protect});

// The part that all four backups share. HELPER_NH_ALL gets the primary; callers add the backup
// path themselves. The protect is filed under its own type, so one template serves both families,
// and an empty protect adds no relation.
template <typename Attrs>
blueprint<Attrs> backup_of(u32 type, u32 pcode, object_ref protect, const next_hop& primary) {
  blueprint<Attrs> plan(type);
  plan.attrs.base.proto = pcode;
  if (protect) plan.with(protect.type(), protect);
  return plan.with(HELPER_NH_ALL, primary);
}

auto mpls_backup_of(object_ref protect, const next_hop& primary) {
  return backup_of<hal_mpls_frr_backup>(FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH, FIB_HAL_PCODE_MPLS,
                                        protect, primary);
}

auto lfa_backup_of(object_ref protect, const next_hop& primary) {
  return backup_of<hal_ipldp_frr_backup>(FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH, FIB_HAL_PCODE_IPV4,
                                         protect, primary);
}

template <typename Pair>
u32 tell_both(const Pair& pair, u32 action) {
  u32 status = hal::modify(pair.protect, action);
  // Runs even when the protect's modify failed, so the backup is told in either case.
  keep_first_failure(status, hal::modify(pair.backup, action));
  return status;
}

}  // namespace

blueprint<hal_mpls_frr_protect> mpls_protect(const next_hop& primary) {
  blueprint<hal_mpls_frr_protect> plan(FIB_HAL_OBJECT_MPLS_FRR_PROT_NH);
  plan.attrs.base.proto = FIB_HAL_PCODE_MPLS;
  return plan.with(FIB_HAL_OBJECT_NHINFO_RX, primary.rx);
}

blueprint<hal_mpls_frr_protect> mpls_tp_protect(const next_hop& primary) {
  auto plan = mpls_protect(primary);
  plan.attrs.subtype = FIB_HAL_MPLS_FRR_SUBTYPE_TP;
  return plan;
}

blueprint<hal_mpls_frr_backup> mpls_backup(object_ref protect, const next_hop& primary,
                                           const next_hop& backup) {
  auto plan = mpls_backup_of(protect, primary);
  // Set only for a backup over a next hop; the tunnel overload leaves it alone.
  plan.attrs.parent_l2nh = 1;
  return plan.with(FIB_HAL_OBJECT_NHINFO_RX, backup.rx);
}

blueprint<hal_mpls_frr_backup> mpls_backup(object_ref protect, const next_hop& primary,
                                           object<hal_te_nh> tunnel) {
  return mpls_backup_of(protect, primary).with(FIB_HAL_OBJECT_TE_NH, tunnel);
}

blueprint<hal_ipldp_frr_protect> lfa_protect(const next_hop& primary) {
  blueprint<hal_ipldp_frr_protect> plan(FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH);
  plan.attrs.base.proto = FIB_HAL_PCODE_IPV4;
  return plan.with(FIB_HAL_OBJECT_NHINFO_RX, primary.rx);
}

blueprint<hal_ipldp_frr_backup> lfa_backup(object_ref protect, const next_hop& primary,
                                           const next_hop& backup) {
  return lfa_backup_of(protect, primary)
      .with(FIB_HAL_OBJECT_NHINFO_RX, backup.rx)
      .with(FIB_HAL_OBJECT_PI_NH, backup);
}

blueprint<hal_ipldp_frr_backup> lfa_backup(object_ref protect, const next_hop& primary,
                                           object<hal_te_nh> tunnel) {
  auto plan = lfa_backup_of(protect, primary);
  // Goes from the tunnel to its PI next hop and on to that one's receive next hop.
  if (const object_ref path = tunnel.related(FIB_HAL_OBJECT_PI_NH)) {
    plan.with(FIB_HAL_OBJECT_NHINFO_RX, path.related(FIB_HAL_OBJECT_NHINFO_RX));
  }
  return plan.with(FIB_HAL_OBJECT_TE_NH, tunnel);
}

u32 switch_over(const mpls_frr_pair& pair) { return tell_both(pair, FIB_HAL_ACTION_FRR); }

// Unlike the switch-over, this modifies the protect alone, with the default action.
u32 switch_back(const mpls_frr_pair& pair) { return hal::modify(pair.protect); }

u32 switch_over(const lfa_pair& pair) {
  // Both flags change before either modify, so the protect's call already finds the pair in
  // agreement.
  pair.protect.attrs().frrActive = pair.backup.attrs().frrActive = 1;
  return tell_both(pair, FIB_HAL_ACTION_FRR);
}

u32 switch_back(const lfa_pair& pair) {
  pair.protect.attrs().frrActive = pair.backup.attrs().frrActive = 0;
  return tell_both(pair, FIB_HAL_ACTION_FRR_INTF_UP);
}

}  // namespace standin
