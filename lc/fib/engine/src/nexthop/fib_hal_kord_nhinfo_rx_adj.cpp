// The rx adjacency of a receive next hop: the way across the fabric to its egress interface, which
// the platform describes in the engine context and one entry tells to all NPs.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_nhinfo_internal.h"
#include "plat_adjacency.h"
#include "plat_fabric.h"
#include "plat_interface.h"

// Works in two steps that share the engine context. First fib_hal_kord_adj_fill_rx_lagid_or_sfp
// has the platform describe the way to the interface in the context: flags, and a sfp or LAG ID.
// Then vyn_fib_program_rx_adj turns the context into one hardware image and writes it at
// ctx->rx_adj. The fill has to come first, because the image takes its fabric path from the
// context alone. The index must be there already, since nothing here reserves one.
TRACE_FILE(nhinfo);

using namespace nexthop;

namespace {

// What now needs load balancing, for fib_hal_kord_uidb_ecmp_bypass_mode.
constexpr u32 ECMP_BYPASS_LAG = 2;
constexpr u32 ECMP_BYPASS_VQI_RANGE = 3;

// One matching bit is enough: with a mask of two flags the answer is true if either is set.
bool has(const nh_pd_ctx& ctx, u16 egress_flags) { return ctx.egress_flags & egress_flags; }

u32 fill_lag(const hal_rx& rx, nh_pd_ctx& ctx) {
  if (const u32 rc = fib_hal_engine_lagid_or_sfp(rx.pd_adj, &ctx, &rx)) {
    TRACE_ERROR("lagid or sfp not available", rc, rx.ifh);
  }
  const u32 rc = fib_hal_kord_uidb_ecmp_bypass_mode(0, ECMP_BYPASS_LAG);
  if (rc) TRACE_ERROR("lagid or sfp ecmp bypass", rc);
  return rc;
}

u32 fill_sfp(const hal_rx& rx, nh_pd_ctx& ctx) {
  if (rx.iftype == FIB_HAL_IFTYPE_BVI) ctx.egress_flags |= NH_EGRESS_IS_BVI;
  // Flags from an earlier fill are dropped before the platform call, so an interface that has
  // since moved does not keep its old drop or torp mark.
  ctx.egress_flags &= ~(NH_EGRESS_RPDRP | NH_EGRESS_TORP);
  ctx.rx_adj_proto = rx.base.proto;

  const u32 rc = fib_hal_engine_adj_fill_rx_sfp(rx.pd_adj, &ctx, &rx, &engine_cap_info);
  TRACE_EVENT("adj fill rx sfp rc 0x%x", rc);
  if (rc) TRACE_ERROR("lagid or sfp fill rx sfp fail", rc, rx.ifh);
  return rc;
}

// A next hop with a platform adjacency is filled as a LAG or as a sfp, by is_rx_bundle. Without
// one the answer is EAGAIN, except for interfaces that go by uidb.
u32 fill(const hal_rx& rx, nh_pd_ctx* ctx) {
  if (!ctx) {
    TRACE_ERROR("lagid or sfp no pd space", rx.ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }
  if (rx.pd_adj) return is_rx_bundle(rx) ? fill_lag(rx, *ctx) : fill_sfp(rx, *ctx);

  TRACE_ERROR("lagid or sfp pd adj null", rx.ifh, rx.iftype);
  if (!is_by_uidb(rx.iftype)) return EAGAIN;
  // An interface that goes by uidb can do without the platform's adjacency. With the LAG flag
  // cleared and sfp 0, build_fabric_path takes its non-LAG branch and writes 0 as vqi_or_lagid.
  ctx->egress_flags &= ~(NH_EGRESS_LAG | NH_EGRESS_IS_BVI);
  ctx->sfp = 0;
  return 0;
}

// ctx.sfp goes into vqi_or_lagid in both branches, and rx_LAG_adj tells how to read it. The torp,
// drop, remote and nhid flags and the rack are set only without a LAG, so they stay 0 for one.
hw_rx_adj_plain build_fabric_path(const hal_rx& rx, const nh_pd_ctx& ctx) {
  hw_rx_adj_plain image{};
  hw_rx_adj_flags& flags = image.rx_adj_flag;
  if (has(ctx, NH_EGRESS_LAG)) {
    flags.rx_LAG_adj = 1;
    flags.rx_lag_hash_en = has(ctx, NH_EGRESS_USE_SAT_LAG_HASH | NH_EGRESS_LAG_HASH_EN);
    image.lag_hash = ctx.sat_lag_hash;
  } else {
    flags.torp = has(ctx, NH_EGRESS_TORP);
    flags.rx_drop = has(ctx, NH_EGRESS_RPDRP);
    // A BVI is not marked remote even when the context carries NH_EGRESS_RMT.
    flags.remote = has(ctx, NH_EGRESS_RMT) && rx.iftype != FIB_HAL_IFTYPE_BVI;
    flags.nhid_capable = has(ctx, NH_EGRESS_NHID_CAPABLE);
    image.rack_id = ctx.rid;
  }
  // A rhb of 0 means that there is none, so the valid bit follows from the value itself.
  flags.rhb_valid = ctx.rhb != 0;
  flags.ipsec = rx.is_ipsec;
  image.rhb_offset = ctx.rhb;
  image.vqi_or_lagid = ctx.sfp;
  image.vqi_range = vyn_fib_sfp_count_to_vqi_range(nh_sfp_count(ctx));
  return image;
}

// Labels that differ only in the lowest bit share a hash: 100 and 101 are both hashed as 50. The
// egress_port_id still gets the whole label, 101 in the second case.
u32 add_pseudowire(const hal_rx& rx, hw_rx_adj_plain& image) {
  // Unlike the transmit side, this side hashes the label without its lowest bit.
  u32 hash = 0;
  if (const u32 rc = hash_vc_label(rx.pwhe_vc_ll >> 1, hash)) {
    TRACE_ERROR("Failed to calculate PWHE VC label hash for RX adjacency", rc, rx.pwhe_vc_ll);
    return rc;
  }
  image.rx_adj_flag.pwhe = 1;
  image.rx_adj_flag.pwhe_option = rx.pwhe_option != 0;
  image.egress_port_id = rx.pwhe_vc_ll;
  image.pwhe_vc_hash = hash;
  return 0;
}

// Runs after add_pseudowire, whose label sits in egress_port_id. The is_pwhe test below keeps the
// port number from overwriting it.
void add_interface(const hal_rx& rx, const nh_pd_ctx& ctx, hw_rx_adj_plain& image) {
  image.ifh = rx.ifh;
  if (is_by_uidb(rx.iftype)) {
    // Without a uidb reference the image keeps the interface handle set above, and ifh_is_uidb
    // stays 0 to say so.
    if (rx.adj_rec->uidb_ref == 0) return;
    image.rx_adj_flag.ifh_is_uidb = 1;
    image.ifh = static_cast<u16>(fib_hal_engine_adj2uidb(rx.adj_rec->uidb_ref));
  } else if (!rx.is_pwhe && !has(ctx, NH_EGRESS_LAG) && !may_be_bundle(rx.iftype)) {
    image.egress_port_id = ctx.egress_port_id;
    TRACE_EVENT("egressPortid", ctx.egress_port_id);
  }
}

// Tests what the later steps use without asking again: add_interface dereferences adj_rec, and the
// caller dereferences the context once this returns 0. EAGAIN marks a next hop that is not
// complete yet.
u32 check_programmable(const hal_rx& rx, const fib_hal_obj& obj, u64& prm) {
  if (rx.incomplete) {
    TRACE_ERROR("pgm rx adj incomplete", rx.ifh);
    return EAGAIN;
  }
  if (!rx.adj_rec) {
    TRACE_ERROR("pgm rx adj null rx adj", rx.ifh);
    return EAGAIN;
  }
  const nh_pd_ctx* ctx = engine_context(&rx);
  if (!ctx) {
    TRACE_ERROR("pgm rx adj null nh pd ctx", rx.ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm)) {
    TRACE_ERROR("get prm hdl fail", rc);
    return rc;
  }
  // Index 0 means that no adjacency has been reserved, so it must not reach the table.
  if (ctx->rx_adj == 0) {
    TRACE_ERROR("pgm rx adj null hw adj idx", rx.ifh);
    return KORD_ERR_NO_RX_ADJ;
  }
  return 0;
}

u32 build_rx_adj(const hal_rx& rx, const nh_pd_ctx& ctx, hw_rx_adj_plain& image) {
  // This assignment replaces the whole image, so it has to precede the two steps that add to it.
  image = build_fabric_path(rx, ctx);
  if (const u32 rc = rx.is_pwhe ? add_pseudowire(rx, image) : 0) return rc;
  add_interface(rx, ctx, image);
  return 0;
}

u32 write_rx_adj(u64 prm, u32 index, const hw_rx_adj_plain& image, bool is_create, u32& progress) {
  u32 rc = write_entry(prm, rx_adj_table, add_or_mod(is_create), index, image);
  // Every next hop of the interface adds the entry that they share.
  if (is_create) rc = exists_is_ok(rc);
  if (rc == 0) {
    // Progress is also set when the entry was there already, because exists_is_ok has turned that
    // answer into success. A modify leaves progress untouched.
    if (is_create) progress = ENTRY_ADDED;
    return 0;
  }
  if (rc == PRM_INVALID_DATA) {
    TRACE_ERROR("pgm rx adj prm pgm invalid", rc, index);
  } else {
    TRACE_ERROR("pgm rx adj prm pgm error", rc, index);
  }
  return invalid_or_retry(rc);
}

/// Tells the platform's other libraries of the entry.
u32 announce(const hal_rx& rx, const hw_rx_adj_plain& image) {
  // The entry is already in the table here. If either call fails, its status goes back to the
  // caller and the entry stays, with progress still telling of it.
  if (image.vqi_range != 0) {
    if (const u32 rc = fib_hal_kord_uidb_ecmp_bypass_mode(0, ECMP_BYPASS_VQI_RANGE)) {
      TRACE_ERROR("pgm rx adj uidb ecmp bypass fail", rc);
      return rc;
    }
  }
  const u32 rc = vyn_inline_svc_fib_request_add(&rx, image.vqi_or_lagid, rx.iftype, card_type);
  if (rc) TRACE_ERROR("inline_svc_fib_request failed rc = 0x%x", rc);
  return rc;
}

/// Stands in for a missing context in the closing trace points.
constexpr nh_pd_ctx BLANK_CTX{};

void trace_programmed(u32 rc, const nh_pd_ctx& ctx, const hw_rx_adj_plain& image) {
  const bool lag = has(ctx, NH_EGRESS_LAG), torp = has(ctx, NH_EGRESS_TORP);
  const bool rpdrp = has(ctx, NH_EGRESS_RPDRP), rmt = has(ctx, NH_EGRESS_RMT);
  const u32 sfcnt = nh_sfp_count(ctx), vqi_range = image.vqi_range;
  TRACE_RESULT(
      "pgm rx adj rc 0x%x, lag %d, torp %d, rpdrp %d, rmt %d, rid %d, rhb %d, sfp 0x%x, sfcnt %d, "
      "vqirng %d, lhash en %d, lhash %d\n",
      rc, lag, torp, rpdrp, rmt, ctx.rid, ctx.rhb, ctx.sfp, sfcnt, vqi_range,
      image.rx_adj_flag.rx_lag_hash_en, image.lag_hash);
}

}  // namespace

// Apart from a null argument, every outcome reaches the closing trace, even a missing context.
u32 fib_hal_kord_adj_fill_rx_lagid_or_sfp(hal_rx* fill_adj) {
  if (!fill_adj) {
    TRACE_ERROR("Null fill_adj; early bailout");
    return KORD_ERR_NO_LAG_BUF;
  }
  nh_pd_ctx* ctx = engine_context(fill_adj);
  const u32 rc = fill(*fill_adj, ctx);

  const nh_pd_ctx& filled = ctx ? *ctx : BLANK_CTX;
  const bool lag = has(filled, NH_EGRESS_LAG), is_bvi = has(filled, NH_EGRESS_IS_BVI);
  const bool use_sat_lag_hash = has(filled, NH_EGRESS_USE_SAT_LAG_HASH);
  TRACE_RESULT("lagid or sfp rc 0x%x, islag %d, sfp 0x%x, slag(%d, %d) ifh 0x%x is_bvi %d\n", rc,
               lag, filled.sfp, use_sat_lag_hash, filled.sat_lag_hash, fill_adj->ifh, is_bvi);
  return rc;
}

// Each step runs only if those before it returned 0, and the closing trace reports the first
// failure. The exception is a failed management query, which returns at once without that trace.
u32 vyn_fib_program_rx_adj(hal_rx* rx, fib_hal_obj* obj, u32* progress) {
  const nh_pd_ctx* ctx = engine_context(rx);
  hw_rx_adj_plain image{};
  u64 prm = 0;
  u32 rc = check_programmable(*rx, *obj, prm);
  if (rc == 0) rc = build_rx_adj(*rx, *ctx, image);
  if (rc == 0) {
    bool is_mgmt = false;
    if (const u32 mgmt_rc = ask_is_management(rx->ifh, is_mgmt)) return mgmt_rc;
    // Set after the image is built, so that it overrides the drop flag taken from the context. The
    // torp flag is never set for a LAG, so a LAG on a management interface is dropped too.
    if (is_mgmt && !image.rx_adj_flag.torp) image.rx_adj_flag.rx_drop = 1;
    rc = write_rx_adj(prm, ctx->rx_adj, image, obj->action == FIB_HAL_ACTION_CREATE, *progress);
  }
  if (rc == 0) rc = announce(*rx, image);
  trace_programmed(rc, ctx ? *ctx : BLANK_CTX, image);
  return rc;
}
