// The images of the labels that end a pseudowire: in a bridge domain (VPLS), on an attachment
// circuit (VPWS), or on a PW-HE interface.

#include <optional>

#include "fib_hal_kord_label.h"
#include "fib_hal_kord_leaf_internal.h"
#include "plat_system.h"

// Fills the image in the job for a label that ends a pseudowire, with one builder for each of the
// three forms. The VPLS and VPWS builders begin by asserting that the label is of their kind, and
// they also work on the label's context, which holds its counters and interface. VPWS has to place
// the circuit before it can attach a bundle or a port. A PW-HE label whose interface is not hosted
// here succeeds with its forward flags unset.
TRACE_FILE(leaf);

namespace leaves {
namespace {

// The HAL's callback does not know the interface, in its own terms and in those of the FIB.
constexpr u32 INTF_INFO_NOT_FOUND = 0x834E8E00;
constexpr u32 FIB_INTF_NOT_FOUND = 0x8FF40C00;

/// Where the platform places an attachment circuit.
struct circuit_place {
  u64 pic = 0;
  u16 sfp = 0;
  u16 uidb = 0;
};

// The handle has to parse before it is looked up. `place` is complete only when the result is 0;
// after a failure it may be partly filled.
u32 locate_circuit(const image_job& job, u32 ifh, circuit_place& place) {
  const pd_leaf_ctx* ctx = job.leaf.base.eng_pd_ctx;
  platform_ifhandle_parts parts{};
  if (const u32 rc = platform_ifhandle_parse_ifhandle(ifh, &parts)) return rc;

  if (const u32 rc = engine_global_ctx->intf_info_get(ifh, &place.pic)) {
    TRACE_ERROR("pfi_ifh_get_pic() failed with ifhandle , pi_xid, leaf_ctx , rc =  ", ifh,
                job.li->pi_xid, ctx, rc);
    // Only the callback's not-found code is translated; other errors pass through unchanged.
    return rc == INTF_INFO_NOT_FOUND ? FIB_INTF_NOT_FOUND : rc;
  }
  const u32 rc = vyn_ifh_get_adj_info(ifh, &place.sfp, &place.uidb);
  if (rc) {
    TRACE_ERROR("ifh_get_adj_info() failed with ifhandle , pi_xid , leaf_ctx , rc = ", ifh,
                job.li->pi_xid, ctx, rc);
  }
  return rc;
}

u32 attach_port(const image_job& job, u32 ifh, const circuit_place& place) {
  mpls_leaf_hw& image = job.image;
  image.vpws.pd_xid =
      vyn_l2fib_local_pi_xid_2_pd_xid(job.li->pi_xid, place.sfp, place.uidb, place.pic);

  u32 chassis = 0;
  const u32 rc = vyn_cctl_get_local_chassis_number(&chassis);
  const u32 rack = fib_hal_engine_get_rackid(ifh);
  image.rack_id = rack;
  // Interfaces of another chassis are marked as remote: rack 1 seen from chassis 0 sets the flag,
  // rack 0 does not.
  image.leaf_flag.remote_rack = rack != chassis;
  return rc;
}

// A bundle is attached through the global XID translation, which needs no port place, and through
// its LAG ID.
u32 attach_bundle(const image_job& job, u32 ifh) {
  vyn_bundle_info bundle{};
  if (const u32 rc = vyn_bmp_get_bundle_from_ifh_api(ifh, &bundle)) {
    TRACE_ERROR("Unable to obtain Bundle Info for ifh: Leaf_ctx: ", ifh, job.leaf.base.eng_pd_ctx);
    return rc;
  }
  job.image.vpws.pd_xid = vyn_l2fib_global_pi_xid_2_pd_xid(job.li->pi_xid);
  job.image.vpws.bundle_id = bundle.lag_id;
  return 0;
}

// An empty answer tells an unsupported type apart from every valid hardware code.
std::optional<u8> pwhe_vc_code(u32 vc_type) {
  switch (vc_type) {
    case FIB_HAL_VC_TYPE_ETHERNET:
      return HW_MPLS_LEAF_PWHE_VC_ETHERNET;
    case FIB_HAL_VC_TYPE_VLAN:
      return HW_MPLS_LEAF_PWHE_VC_VLAN;
    case FIB_HAL_VC_TYPE_IP:
      return HW_MPLS_LEAF_PWHE_VC_IP;
    default:
      return std::nullopt;
  }
}

}  // namespace

void build_vpls_image(const image_job& job) {
  const hal_li* hal_li_all = job.li;
  KORD_ASSERT((hal_li_all->vc_label_vpls == 1));
  const hal_li& li = *hal_li_all;
  hw_mpls_leaf_flags& flags = job.image.leaf_flag;
  hw_mpls_leaf_vpls& form = job.image.vpls;

  flags.vpls = 1;
  flags.vc_attr = li.vc_attr;
  flags.vc_stats = li.vc_stats;
  job.image.num_entry = 1;
  // A zero `pi_xid` is not translated, so `pd_xid` keeps the value the image came with.
  if (li.pi_xid) form.pd_xid = vyn_l2fib_global_pi_xid_2_pd_xid(li.pi_xid);
  form.vc_word = li.vpls_word;

  // The alternative mode goes before the label's own statistics: when both are set, no counters
  // are attached. In this mode exactly one of the two bits is set, so a select of 0 gives
  // `alt_mode_default` 1.
  if (li.vpls_alt_mode) {
    form.mode_selected = li.vpls_mode_select;
    form.alt_mode_default = !li.vpls_mode_select;
  } else if (li.own_stats) {
    job.count_per_np(job.label_ctx->stats_ptr);
    flags.vpls_stats = 1;
    flags.vc_attr = li.vpls_mode_select || li.vc_attr;
    form.stats_option = li.vpls_stats_option;
    form.mode_selected = li.vpls_mode_select;
  }

  job.label_ctx->flags |= LABEL_FLAG_VC;
  // This looks at `own_stats` alone, so the context holds 0 for such a label in the alternative
  // mode too.
  job.label_ctx->pi_xid = li.own_stats ? 0 : li.pi_xid;
}

u32 build_vpws_image(const image_job& job) {
  const hal_li* hal_li_all = job.li;
  KORD_ASSERT((hal_li_all->vc_label_vpws == 1));
  const hal_li& li = *hal_li_all;
  hw_mpls_leaf_flags& flags = job.image.leaf_flag;
  hw_mpls_leaf_vpws& form = job.image.vpws;

  flags.vpws = 1;
  // The override suppresses the plain option, so the two flags are never both set.
  flags.vpws_option = li.vpws_option && !li.vpws_option_override;
  flags.vpws_option_override = li.vpws_option_override;
  flags.vc_attr = li.vc_attr;
  flags.vc_stats = li.vc_stats;
  job.image.num_entry = 1;
  form.vc_word = li.vpws_word;
  // These two bits share a byte with the leaf's `label_attr`, so they are only ever set.
  if (li.vpws_mode_preferred) {
    // Preferred wins when the label asks for both modes.
    form.mode_preferred = 1;
  } else if (li.vpws_mode_fallback) {
    form.mode_fallback = 1;
  }
  job.count_per_np(job.label_ctx->stats_ptr);

  const u32 ifh = job.label_ctx->ifh;
  // The place is looked up for a bundle too, although only a port uses it, so a failure here also
  // ends the build of a bundle.
  circuit_place place;
  if (const u32 rc = locate_circuit(job, ifh, place)) return rc;
  return platform_ifhandle_is_virtual(ifh) ? attach_bundle(job, ifh) : attach_port(job, ifh, place);
}

u32 build_pwhe_image(const image_job& job) {
  const hal_li& li = *job.li;
  const pd_leaf_ctx* ctx = job.leaf.base.eng_pd_ctx;
  if (!li.pwhe_hosted) {
    TRACE_EVENT("PWHE: drop if the LC is not hosting the interface. ", li.pwhe_ifh);
    return 0;
  }

  hw_mpls_leaf_pwhe& form = job.image.pwhe;
  job.image.leaf_flag.fwd = 1;
  job.image.leaf_flag.pwhe = 1;
  form.vc_attr = li.vc_attr;
  const std::optional<u8> vc_code = pwhe_vc_code(li.vc_type);
  if (!vc_code) {
    TRACE_ERROR("Unsupported VC type ", li.vc_type);
    return 0;
  }
  form.vc_type = *vc_code;

  u32 virtual_port_id = 0;
  if (const u32 rc = vyn_ifh_2_virtual_port_id(li.pwhe_ifh, &virtual_port_id)) {
    TRACE_ERROR("ifh_2_virtual_port_id failed, leaf_ctx ", ctx, rc);
    return rc;
  }
  form.virtual_port_id = virtual_port_id;

  // The TCAM address is fetched only for a caller that gave a place to put it.
  if (job.pwhe_tcam) {
    if (const u32 rc = vyn_eth_ea_get_tcam_addr_by_ifh(li.pwhe_ifh, job.pwhe_tcam)) {
      TRACE_ERROR("vyn_eth_ea_get_tcam_addr_by_ifh failed, leaf_ctx ", ctx, rc);
      return rc;
    }
  }
  // Cleared as the last step, so each earlier exit leaves the value the caller had.
  job.pgm_np_all = 0;
  return 0;
}

}  // namespace leaves
