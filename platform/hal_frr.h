// The HAL's view of fast reroute. A protected path is two objects, the protect next hop (the
// primary path) and the backup next hop, in one of two families: MPLS, and IP/LDP loop-free
// alternates. TE next hops, label information and LDI buckets fetch them as related buffers.
#pragma once

#include "hal_object.h"

struct ipldp_frr_bkup_eng_ctx;
struct ipldp_frr_prot_eng_ctx;
struct mpls_frr_bkup_eng_ctx;
struct mpls_frr_prot_eng_ctx;

/// The HAL's own context of a protect of either family.
struct frr_prot_ctx {
  u32 reserved_0;
  u32 ifh;  ///< The protected interface.
};
ASSERT_OFFSET(frr_prot_ctx, ifh, 4);

/// The `subtype` of an MPLS protect or backup that belongs to an MPLS-TP path.
inline constexpr u32 FIB_HAL_MPLS_FRR_SUBTYPE_TP = 1;

/// The attribute buffer of FIB_HAL_OBJECT_MPLS_FRR_PROT_NH.
struct hal_mpls_frr_protect {
  hal_base<mpls_frr_prot_eng_ctx, frr_prot_ctx> base;
  u8 reserved_40[8];
  u32 subtype;
  u32 reserved_52;
};
ASSERT_OFFSET(hal_mpls_frr_protect, subtype, 48);

/// The attribute buffer of FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH.
struct hal_mpls_frr_backup {
  hal_base<mpls_frr_bkup_eng_ctx> base;
  u32 reserved_40;
  u32 parent_l2nh;  ///< Non-zero: the backup is a plain next hop; 0: a TE tunnel.
  u32 subtype;
  u32 reserved_52;
};
ASSERT_OFFSET(hal_mpls_frr_backup, parent_l2nh, 44);
ASSERT_OFFSET(hal_mpls_frr_backup, subtype, 48);

/// The attribute buffer of FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH.
struct hal_ipldp_frr_protect {
  hal_base<ipldp_frr_prot_eng_ctx, frr_prot_ctx> base;
  u32 frrActive;  ///< Non-zero while the path is switched to its backup.
  u32 frrFlags;
  u32 subType;
  u32 reserved_52;
};
ASSERT_OFFSET(hal_ipldp_frr_protect, frrActive, 40);
ASSERT_OFFSET(hal_ipldp_frr_protect, frrFlags, 44);
ASSERT_OFFSET(hal_ipldp_frr_protect, subType, 48);

/// A bit of `frrFlags`: a switch-over leaves this protect alone.
inline constexpr u32 FIB_HAL_IPLDP_FRR_NO_SWITCH = 0x1;

/// The attribute buffer of FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH.
struct hal_ipldp_frr_backup {
  hal_base<ipldp_frr_bkup_eng_ctx> base;
  u32 frrActive;
  u32 subType;
};
ASSERT_OFFSET(hal_ipldp_frr_backup, frrActive, 40);
ASSERT_OFFSET(hal_ipldp_frr_backup, subType, 44);

/// The platform's global configuration, as fib_hal_access_get_platf_gbl_cfg fills it.
struct fib_hal_platf_gbl_cfg {
  u32 frr_hold_time;  ///< Seconds for which the P2MP slot mask outlives a reroute.
};
