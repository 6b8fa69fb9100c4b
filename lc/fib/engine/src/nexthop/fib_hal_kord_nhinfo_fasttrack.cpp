// The next hop's side of fasttrack: the leaves of an LDI with a single path skip the LDI and are
// built from the next hop's contexts. Nothing here writes to the NPs.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_nhinfo_internal.h"
#include "fib_hal_kord_te.h"
#include "plat_interface.h"

// Decides whether a path may bypass its LDI, and hands over the contexts from which its leaves are
// then built. The two supports functions judge an interface, and the receive next hop keeps their
// verdicts as flags in its context. The two qualifies functions read those flags for a given path,
// and the process functions pass on the pointers, to the caller for IP and to the LDI's context
// for MPLS. A transmit next hop is judged by its receive context, since the flags are read there.
TRACE_FILE(nhinfo);

using namespace nexthop;

namespace {

bool is_neighbour(const nh_all& nh) {
  return nh.type == FIB_HAL_OBJECT_NHINFO_RX || nh.type == FIB_HAL_OBJECT_NHINFO_TX;
}

bool is_present(const nh_pd_ctx* rx_ctx) {
  if (!rx_ctx) TRACE_ERROR("rx nhinfo is NULL");
  return rx_ctx != nullptr;
}

bool qualifies_for_ip(const nh_all& nh) {
  const nh_pd_ctx* rx_ctx = engine_context(&nh.u.rx);
  if (!is_neighbour(nh) || !is_present(rx_ctx)) return false;

  const bool remote = rx_ctx->egress_flags & NH_EGRESS_RMT;
  // A remote next hop is refused even with the flag set, and so is an IPsec one, though without a
  // trace.
  if ((rx_ctx->flags & NH_FLAG_IP_FASTTRACK) && !remote) return !nh.u.rx.is_ipsec;
  TRACE_EVENT("rx nhinfo no fasttrack nh 0x%x, flags 0x%x, remote %d\n", rx_ctx, rx_ctx->flags,
              remote);
  return false;
}

bool qualifies_for_mpls(const nh_all& nh) {
  const te_eng_pdctx* tunnel =
      nh.type == FIB_HAL_OBJECT_TE_NH ? engine_context(&nh.u.te_nh) : nullptr;
  // A tunnel without an engine context ends here too, as `tunnel` is then null and its type is no
  // neighbour.
  if (!tunnel && !is_neighbour(nh)) return false;
  const nh_pd_ctx* rx_ctx = tunnel ? nh_port_ctx(tunnel->nh_pd) : engine_context(&nh.u.rx);
  if (!is_present(rx_ctx)) return false;

  const bool remote = rx_ctx->egress_flags & NH_EGRESS_RMT;
  if ((rx_ctx->flags & NH_FLAG_MPLS_FASTTRACK) && !remote) return true;
  TRACE_EVENT("rx nhinfo no mpls_fasttrack nh 0x%x, flags 0x%x, remote %d\n", rx_ctx, rx_ctx->flags,
              remote);
  return false;
}

/// Makes everything that a leaf needs reachable from one context, `nh_ref`.
u32 link_contexts(const nh_all& nh, nh_pd_ctx*& nh_ref) {
  nh_ref = nullptr;
  if (!is_neighbour(nh)) {
    TRACE_ERROR("Not a valid nh_type", nh.type);
    return KORD_ERR_OBJECT_TYPE;
  }

  nh_pd_ctx* rx_ctx = engine_context(&nh.u.rx);
  if (nh.type == FIB_HAL_OBJECT_NHINFO_RX) {
    nh_ref = rx_ctx;
  } else if (nh_pd_ctx* tx_ctx = engine_context(&nh.u.tx)) {
    tx_ctx->linked_ctx = rx_ctx;
    nh_ref = tx_ctx;
  } else {
    TRACE_ERROR("nhinfo_pd_ctx passed from HAL is NULL");
    return KORD_ERR_NO_ENGINE_CTX;
  }
  // A missing receive context is no failure: a receive next hop then yields a null `nh_ref` with
  // an answer of 0, so callers must check the pointer as well.
  if (rx_ctx) rx_ctx->phy_ifh = nh.u.rx.ifh;
  return 0;
}

}  // namespace

u32 vyn_nhinfo_supports_fasttrack(u32 iftype, u32 ifh) {
  return fib_hal_kord_is_lsr_midpt_collapse_supported() && !platform_ifhandle_is_virtual(ifh) &&
         !is_bundle_vlan(iftype, ifh);
}

u32 vyn_nhinfo_supports_mpls_fasttrack(const nh_pd_ctx* rx_ctx, u32 iftype, u32 ifh) {
  const fib_hal_engine_rsrc* comm = comm_context();
  if (!comm || !rx_ctx || comm->rack_serial_present) return 0;
  if (rx_ctx->egress_flags & NH_EGRESS_USE_SAT_LAG_HASH) return 0;
  // A VLAN on a bundle qualifies here, though vyn_nhinfo_supports_fasttrack refuses it for IP. The
  // checks above come first: a rack serial or NH_EGRESS_USE_SAT_LAG_HASH rules out even an
  // interface of the bundle type.
  return (rx_ctx->egress_flags & NH_EGRESS_NHID_CAPABLE) || is_bundle_vlan(iftype, ifh) ||
         iftype == FIB_HAL_IFTYPE_BUNDLE;
}

u32 vyn_nh_all_qualifies_for_fasttrack(u8 npaths, const nh_all* nh) {
  if (!fib_hal_kord_is_lsr_midpt_collapse_supported()) return 0;
  // The order keeps `nh` from being read unless there is exactly one path and the pointer is set.
  const bool qual = npaths == 1 && nh && qualifies_for_ip(*nh);
  TRACE_EVENT("nhinfo_qualifies_for_fasttrack: npaths %d, nh_all 0x%x, qual %d\n", npaths, nh,
              qual);
  return qual;
}

u32 vyn_nh_all_qualifies_for_mpls_fasttrack(u8 npaths, const nh_all* nh) {
  const bool qual = npaths == 1 && nh && qualifies_for_mpls(*nh);
  TRACE_EVENT("nhinfo_qualifies_for_mpls_fasttrack: npaths %d, nh_all 0x%x, qual %d\n", npaths, nh,
              qual);
  return qual;
}

u32 vyn_fib_hal_kord_nhinfo_process_fasttrack(const nh_all* nh_all, nh_pd_ctx** nh_ref) {
  KORD_ASSERT(nh_all != 0);
  const u32 rc = link_contexts(*nh_all, *nh_ref);
  TRACE_RESULT("fasstrack process rc 0x%x\n", rc);
  return rc;
}

u32 vyn_fib_hal_kord_nhinfo_process_mpls_fasttrack(const nh_all* nh_all, lwldi_pd_ctx* ldi_ctx) {
  KORD_ASSERT(nh_all != 0);
  if (!ldi_ctx) return EINVAL;

  u32 rc = 0;
  nh_pd_ctx* nh_ref = nullptr;
  te_eng_pdctx* te_ref = nullptr;
  if (nh_all->type != FIB_HAL_OBJECT_TE_NH) {
    rc = link_contexts(*nh_all, nh_ref);
  } else if (te_ref = engine_context(&nh_all->u.te_nh); !te_ref) {
    TRACE_ERROR("te_nhinfo_pd_ctx passed from HAL is NULL");
    rc = KORD_ERR_NO_ENGINE_CTX;
  }
  // Both are stored even after a failure, and at most one is set, so no reference from an earlier
  // path survives: a tunnel clears the next hop's, and a neighbour clears the tunnel's.
  ldi_ctx->fasttrack_nh_ref = nh_ref;
  ldi_ctx->fasttrack_te_ref = te_ref;
  TRACE_RESULT("fasstrack process rc 0x%x\n", rc);
  return rc;
}
