// The tx adjacency of a transmit next hop: what the platform says about the interface and the HAL
// about the neighbour becomes one image, of which each NP gets a copy with its own counter.

#include <algorithm>

#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_nhinfo_internal.h"
#include "plat_adjacency.h"
#include "plat_interface.h"
#include "plat_stats.h"

TRACE_FILE(nhinfo);

using namespace nexthop;

namespace {

/// The interface types on which the CPU can resolve a neighbour, so that packets to an incomplete
/// next hop are worth punting.
constexpr u32 PUNTING_IFTYPES[] = {8,  15, 24, 25, 28, 30,  73,  74,  75, 78,
                                   82, 84, 87, 89, 90, 195, 196, 202, 203};

/// One programming of an adjacency. Each step adds to `image` and to what the next ones go by.
struct tx_adj_build {
  const hal_tx& tx;
  fib_hal_obj& obj;
  u64 proto_handle;
  u32& tx_progress;

  const bool bundle_intf = is_tx_bundle(tx);
  const bool iflx_intf = is_iflx(tx.iftype);
  const bool pwhe_intf = tx.is_pwhe;
  nh_pd_ctx* const ctx = engine_context(&tx);

  u64 prm = 0;
  u32 np_count = 0;
  u32 uidb_rc = 0;
  bool is_mgmt = false;  ///< Only asked for an interface without a uidb.
  u32 channel_id = VYN_CHANNEL_ALL_NPS;
  u32 buf_type = 0;
  hw_tx_adj image{};

  hw_tx_adj_flags& flags() { return image.plain.adj_flag; }
};

u32 check_contexts(tx_adj_build& build) {
  if (!build.ctx) {
    TRACE_ERROR("pgm tx adj nh_pd_ctx null", build.tx.ifh);
    return KORD_ERR_NO_ENGINE_CTX;
  }
  if (const u32 rc = fib_hal_engine_get_prm_handle(build.obj.databuf, &build.prm)) {
    TRACE_ERROR("pgm tx adj get prm hdl fail", rc);
    return rc;
  }
  if (build.ctx->tx_adj == 0) {
    TRACE_ERROR("pgm tx adj null hw adj idx", build.tx.ifh);
    return KORD_ERR_NO_TX_ADJ;
  }
  const fib_hal_engine_rsrc* comm = comm_context();
  if (!comm) return EINVAL;
  build.np_count = std::min(comm->np_count, FIB_HAL_MAX_NP);
  return 0;
}

bool has_no_port(const hal_tx& tx) { return tx.is_bm_nh || tx.iftype == FIB_HAL_IFTYPE_PORTLESS; }

u32 find_uidb(tx_adj_build& build) {
  const hal_tx& tx = build.tx;
  u16 uidb = 0;
  build.uidb_rc = vyn_ifh_2_egress_uidb_index(tx.ifh, &uidb, 0);
  build.image.plain.uidb = uidb;
  if (build.uidb_rc == 0) return 0;

  const u32 mgmt_rc = ask_is_management(tx.ifh, build.is_mgmt);
  const bool bundle_may_lack = build.bundle_intf && !(tx.bundle_is_local && tx.is_ip_subscriber);
  const bool may_lack = bundle_may_lack || build.iflx_intf || build.pwhe_intf || has_no_port(tx);
  if (build.is_mgmt || (build.uidb_rc == ENOENT && may_lack)) {
    TRACE_EVENT(
        "tx adj ifh2_uidb rc is ENOENT, continuing...bundle intf 0x%x, ifh 0x%x, is_bm_nh %d\n",
        build.bundle_intf, tx.ifh, tx.is_bm_nh);
    return 0;
  }
  TRACE_ERROR("pgm tx adj ifh2_uidb fail", build.uidb_rc, mgmt_rc, tx.ifh);
  return EAGAIN;
}

u32 add_pseudowire(const hal_tx& tx, hw_tx_adj_pwhe& image) {
  u32 hash = 0;
  if (const u32 rc = hash_vc_label(tx.pwhe_vc_ll, hash)) {
    TRACE_ERROR("Failed to calculate PWHE VC label hash for TX adjacency", rc, tx.pwhe_vc_ll);
    return rc;
  }
  image.adj_flag.pwhe = 1;
  image.adj_flag.pwhe_option_a = tx.pwhe_option_a;
  image.adj_flag.pwhe_option_b = tx.pwhe_option_b;
  image.adj_flag.pwhe_option_c = tx.pwhe_option_c != 0;
  image.adj_flag.pwhe_option_d = tx.pwhe_option_d != 0;
  image.pwhe_vc_label = tx.pwhe_vc_ll;
  image.pwhe_vc_label_valid = 1;
  image.pwhe_vc_hash = hash;
  image.pwhe_label = tx.pwhe_label;
  image.pwhe_label_valid = tx.pwhe_label_valid;
  return 0;
}

/// Some kinds of next hop are written although this card has no channel for their interface.
u32 do_without_channel(tx_adj_build& build, u32 rc) {
  const hal_tx& tx = build.tx;
  const bool drops = build.iflx_intf || build.pwhe_intf || tx.is_ip_subscriber;
  if (!has_no_port(tx) && !(rc == ENOENT && (drops || build.bundle_intf))) return rc;

  if (drops || has_no_port(tx) || !tx.bundle_is_local) {
    build.flags().tx_drop = 1;
    return 0;
  }
  // A bundle with members here, which the platform has yet to learn of.
  build.flags().tx_punt = 1;
  if (tx.incomplete) return 0;
  TRACE_ERROR("H/W IDB is not yet present in PM. Going to retry now.", tx.ifh);
  return EAGAIN;
}

u32 find_channel(tx_adj_build& build) {
  const hal_tx& tx = build.tx;
  const u32 lookup_rc = vyn_ifh_2_channel_id(tx.ifh, &build.channel_id);
  if (lookup_rc == 0 && build.bundle_intf && !tx.bundle_is_local) build.flags().tx_drop = 1;

  const u32 rc = lookup_rc ? do_without_channel(build, lookup_rc) : 0;
  if (build.is_mgmt) {
    TRACE_EVENT("tx adj ifh2_chn failed. is_mgmt 0x%x rc1 0x%x, continuing rc 0x%x, ",
                build.is_mgmt, lookup_rc, rc);
  } else if (rc) {
    TRACE_ERROR("pgm tx adj ifh2_chn fail", rc, tx.ifh);
    return rc;
  }

  // A subscriber on a single port is known to that port's NP only.
  const bool on_all_nps = build.pwhe_intf || build.bundle_intf;
  build.ctx->pd_cid = on_all_nps ? build.np_count : build.channel_id;
  build.ctx->egress_np = !on_all_nps && tx.is_ip_subscriber ? build.channel_id : build.np_count;
  return 0;
}

u32 allocate_output_stats(tx_adj_build& build) {
  const hal_tx& tx = build.tx;
  if (build.ctx->egress_flags & NH_EGRESS_OUTPUT_STATS) return 0;
  if (const u32 rc = fib_adj_kord_lc_alloc_output_stats(build.proto_handle, tx.ifh, tx.base.proto,
                                                        build.ctx, tx.nh_addr, tx.nh_addr_len,
                                                        tx.base.pi_obj_identifier, 0, 0, 0)) {
    TRACE_ERROR("pgm tx adj alloc op stats fail", rc, tx.ifh);
    return rc;
  }
  build.ctx->egress_flags |= NH_EGRESS_OUTPUT_STATS;
  build.tx_progress = TX_STATS_ALLOCATED;
  return 0;
}

idb_stats_kind stats_kind_of(const hal_tx& tx) {
  if (tx.is_rsvp_nh) return IDB_STATS_RSVP;
  if (tx.is_sr_nh) return IDB_STATS_SR;
  return tx.is_v4v6_shared_nh ? IDB_STATS_V4OV6 : IDB_STATS_MAIN;
}

u32 share_interface_stats(tx_adj_build& build) {
  const auto* idb =
      related_buffer<hal_idb>(fib_hal_kord_nhinfo_spec_tx.buf_types, build.obj.databuf,
                              FIB_HAL_OBJECT_IDB, 0, &build.buf_type);
  const idb_pd_ctx* counters = build.buf_type == FIB_HAL_OBJECT_IDB ? engine_context(idb) : nullptr;
  if (!counters) {
    TRACE_ERROR("Error: either null hal_idb or wrong buf_type", idb, build.buf_type);
    return EINVAL;
  }

  const idb_stats_kind app_id = build.flags().tx_drop ? IDB_STATS_MAIN : stats_kind_of(build.tx);
  if (app_id != IDB_STATS_MAIN) {
    if (const u32 rc = fib_hal_kord_idb_alloc_stats(&build.obj, idb, app_id, 0, 0)) {
      TRACE_ERROR("Failed to alloc rsvp stats", rc, app_id);
      return rc;
    }
  }
  const stats_per_np* const by_kind[] = {&counters->stats_ptr, &counters->rsvp_stats_ptr,
                                         &counters->sr_stats_ptr, &counters->v4ov6_stats_ptr};
  copy_stats_words(build.ctx->stats_ptr, *by_kind[app_id]);
  return 0;
}

u32 find_stats(tx_adj_build& build) {
  const bool counts_alone =
      (build.tx.is_ip_subscriber && build.uidb_rc != ENOENT) || is_by_uidb(build.tx.iftype);
  return counts_alone ? allocate_output_stats(build) : share_interface_stats(build);
}

void force_drop(hw_tx_adj_flags& flags) {
  flags.tx_drop = 1;
  flags.tx_punt = 0;
}

void add_neighbour(tx_adj_build& build) {
  const hal_tx& tx = build.tx;
  hw_tx_adj_flags& flags = build.flags();
  const bool spans_cards = build.iflx_intf || build.bundle_intf;

  if (tx.incomplete) {
    const bool punts = std::ranges::count(PUNTING_IFTYPES, tx.iftype) != 0;
    flags.tx_punt |= punts || (spans_cards && tx.bundle_is_local);
    flags.tx_drop |= !punts || (spans_cards && !tx.bundle_is_local);
  } else {
    build.image.plain.l3_mtu = static_cast<u16>(tx.mtu);
    std::memcpy(build.image.plain.mac, tx.mac, sizeof tx.mac);
    if (spans_cards && !tx.bundle_is_local) {
      flags.tx_drop = 1;
      build.ctx->egress_np = build.np_count;
    }
  }
  if (tx.is_drop) force_drop(flags);
}

void add_subscriber(const hal_tx& tx, hw_tx_adj_sub_encap& image) {
  u16 sub_sid = 0;
  if (vyn_ifh_get_subscriber_sid(tx.ifh, &sub_sid)) {
    sub_sid = 0;
    image.adj_flag.tx_drop = 1;
  }
  image.adj_flag.subscriber = 1;
  image.adj_flag.sub_sid_valid = sub_sid != 0;
  image.sub_sid = sub_sid;
  if (sub_sid != 0 || !tx.wants_encap) return;

  image.adj_flag.encap_valid = 1;
  image.encap_hdr = tx.encap_hdr;
  std::memcpy(image.encap, tx.encap, std::min<size_t>(tx.encap_len, sizeof image.encap));
  if (tx.base.proto == FIB_HAL_PCODE_IPV4) image.encap_class = HW_TX_ENCAP_CLASS_IPV4;
  if (tx.base.proto == FIB_HAL_PCODE_IPV6) image.encap_class = HW_TX_ENCAP_CLASS_IPV6;
}

/// The forms overlap, and the later one wins: `tx_word20`, the pseudowire, the MAC, and last a
/// subscriber's encapsulation.
u32 describe_egress(tx_adj_build& build) {
  const hal_tx& tx = build.tx;
  if (const u32 rc = check_contexts(build)) return rc;

  build.flags().adj_option = tx.adj_option;
  build.flags().is_v4v6_shared_nh = tx.is_v4v6_shared_nh;
  build.flags().resolved = !tx.incomplete;
  build.image.plain.tx_word20 = tx.tx_word20;

  if (const u32 rc = find_uidb(build)) return rc;
  if (const u32 rc = build.pwhe_intf ? add_pseudowire(tx, build.image.pwhe) : 0) return rc;
  build.ctx->uidb = build.image.plain.uidb;
  if (const u32 rc = find_channel(build)) return rc;
  if (const u32 rc = find_stats(build)) return rc;
  add_neighbour(build);
  return 0;
}

u32 write_adjacency(tx_adj_build& build, np_range nps, bool is_create) {
  hw_tx_adj image = build.image;
  const u32 status = write_pass(nps, [&](u32 np) {
    image.plain.stats_ptr = build.ctx->stats_ptr[np];
    const u32 rc = write_entry(build.prm, tx_adj_table, add_or_mod(is_create), build.ctx->tx_adj,
                               image, {.np = np});
    if (is_create && rc != PRM_INVALID_DATA) build.tx_progress = ENTRY_ADDED;
    return rc;
  });
  if (status && is_create) TRACE_ERROR("pgm tx adj prm adj add fail", status, build.ctx->tx_adj);
  if (status && !is_create) TRACE_ERROR("pgm tx adj prm adj mod fail", status, build.ctx->tx_adj);
  return status;
}

u32 write_entries(tx_adj_build& build) {
  const hal_tx& tx = build.tx;
  u32 new_nhid = 0;
  if (const u32 rc = tx.nhid ? path_nhid(tx.base.proto, tx.nhid, new_nhid) : 0) {
    TRACE_ERROR("nhid ip2mpls map failed", rc, tx.nhid);
    return rc;
  }

  const u32 egress_np = build.ctx->egress_np;
  if (egress_np > build.np_count) {
    TRACE_ERROR("pgm tx adj invalid chnl id", egress_np, build.np_count);
    return EINVAL;
  }
  const np_range nps = egress_np == build.np_count ? np_range{0, build.np_count}
                                                   : np_range{egress_np, egress_np + 1};

  const bool is_create = build.obj.action == FIB_HAL_ACTION_CREATE;
  u32 status = write_adjacency(build, nps, is_create);
  if (status == PRM_INVALID_DATA) return status;
  keep_first_failure(
      status, program_nhid({tx, *build.ctx, build.prm, nps, build.image, new_nhid, is_create}));
  return status;
}

}  // namespace

u32 vyn_fib_program_tx_adj(hal_tx* tx, u64 proto_handle, fib_hal_obj* obj, u32* tx_progress) {
  tx_adj_build build{*tx, *obj, proto_handle, *tx_progress};
  u32 rc = describe_egress(build);
  if (rc == 0) {
    bool is_mgmt = false;
    if (const u32 mgmt_rc = ask_is_management(tx->ifh, is_mgmt)) return mgmt_rc;
    if (is_mgmt) force_drop(build.flags());
    if (tx->is_ip_subscriber) add_subscriber(*tx, build.image.sub_encap);
    rc = write_entries(build);
  }

  const u32 egress_np = build.ctx ? build.ctx->egress_np : TRACE_ABSENT;
  const u16 egress_flags = build.ctx ? build.ctx->egress_flags : 0;
  const bool output_stats = egress_flags & NH_EGRESS_OUTPUT_STATS;
  const bool stats_mark = egress_flags & NH_EGRESS_STATS_MARK;
  const u16 uidb = build.image.plain.uidb;
  TRACE_RESULT("pgm tx adj", rc, build.bundle_intf, build.iflx_intf, build.pwhe_intf,
               build.channel_id, uidb, egress_np, output_stats, stats_mark, build.buf_type);
  return rc;
}
