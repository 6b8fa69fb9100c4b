// Turns a resolved path into the adjacency fields of its bucket, and writes finished buckets.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_init.h"
#include "fib_hal_kord_ldi_internal.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_te.h"
#include "plat_fabric.h"

TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

/// A tunnel's entry exists on every NP. Only an ordinary IPv6 bucket keeps the tunnel's channel.
void choose_te_channel(ldi_path_fill& fill, const nh_all& nh, u32 afi_proto, bool is_fastnrldi) {
  if (!fill.teadjptr) return;
  const hal_te_nh& tunnel = nh.u.te_nh;
  const bool is_ipv6 = afi_proto == FIB_HAL_PCODE_IPV6;

  if (!is_ipv6 || !is_fastnrldi) fill.ifh = tunnel.tunnel_ifh;
  if (!is_ipv6 || is_fastnrldi) {
    fill.txcid = LDI_TXCID_COMMON;
  } else if (const te_eng_pdctx* ctx = engine_context(&tunnel)) {
    fill.txcid = ctx->chan_id;
  } else {
    TRACE_ERROR("nh_all te_pd_sapce null", tunnel.tunnel_ifh);
  }
}

/// The next hop's own programming reads this word to find the NP that holds its tx adjacency.
u32 record_egress_np(const nh_all& nh, u32 txcid) {
  nh_pd_ctx* ctx = nullptr;
  switch (nh.type) {
    case FIB_HAL_OBJECT_NHINFO_RX:
    case FIB_HAL_OBJECT_NHINFO_TX:
      ctx =
          nh.type == FIB_HAL_OBJECT_NHINFO_RX ? engine_context(&nh.u.rx) : engine_context(&nh.u.tx);
      if (ctx) break;
      TRACE_ERROR("nh_pd_ctx NULL", nh.type);
      return EINVAL;
    case FIB_HAL_OBJECT_NHINFO_SPECIAL:
      ctx = engine_context(&nh.u.sp);
      if (ctx || !nh.u.sp.glean_adj) break;
      TRACE_ERROR("nh_type spl: nh_pd_ctx NULL", nh.u.sp.nh_spl_type);
      return EINVAL;
  }
  if (ctx) ctx->egress_np = txcid;
  return 0;
}

void set_rx_side(hw_nr_ldi& image, const ldi_path_fill& fill, u64 obj_id) {
  if (fill.rx_status == LDI_STATUS_UNRESOLVED) {
    fib_hal_kord_nr_ldi_get_dummy_drop_adj(&image.rx_adj_index, nullptr);
    TRACE_EVENT("Incomplete Rx", obj_id, image.rx_adj_index);
    return;
  }
  if (!fill.teadjptr) image.rx_adj_index = fill.rx.rx_adj_idx;
  image.ifhandle = fill.ifh;
}

void set_fastnrldi_nhid(hw_nr_ldi& image, const fastnrldi_path_info& fast) {
  image.nr_ldi_flag.nhid_valid = 0;
  const u32 ip_nhid = fast.l2nh_tx_nhid;
  if (ip_nhid == 0 || !fib_hal_kord_is_nhid_fwd_allowed(ip_nhid)) {
    image.nhid_label = 0;
    return;
  }

  image.nr_ldi_flag.nhid_capable = fast.nhid_capable & 1;
  u32 nhid = 0;
  if (const u32 rc = path_nhid(fast.rx_adj_proto, ip_nhid, nhid)) {
    TRACE_ERROR("setnrldi nhid ip2mpls map failed", rc, ip_nhid);
    return;
  }
  image.nhid_label = nhid;
  image.nr_ldi_flag.nhid_valid = nhid != 0;
}

void set_fastnrldi_form(hw_nr_ldi& image, const fastnrldi_path_info& fast) {
  hw_nr_ldi_flags& flags = image.nr_ldi_flag;
  flags.fastnrldi = 1;
  if (fast.is_drop) flags.is_drop = 1;

  flags.igp_local_lbl_valid = 1;
  image.igp_local_label = fast.local_label;
  flags.igp_olbl_valid = fast.outlabel_valid & 1;
  image.igp_olbl = fast.outlabel;
  if (fast.tunnel_over_tunnel) {
    flags.tunnel_over_tunnel = 1;
    flags.lbl2_valid = fast.outlabel_valid != 0;
    if (fast.outlabel_valid) image.lbl2 = fast.outlabel;
    image.ifhandle = fast.bkup_phy_ifh;
  } else {
    flags.lbl2_valid = fast.mpl_valid & 1;
    image.lbl2 = fast.merge_point_label;
    image.ifhandle = fast.pri_phy_ifh;
  }

  image.te_rx_adj_index = fast.rx_adj;
  image.bkup_tx_adj_index = fast.tx_adj;
  image.adj.sfp_or_lagid = fast.sfp_or_lagid;
  if (fast.is_lag) {
    flags.is_lag = 1;
  } else {
    image.vqi_range = vyn_fib_sfp_count_to_vqi_range(fast.sfp_count);
  }
  set_fastnrldi_nhid(image, fast);
}

void set_tx_side(hw_nr_ldi& image, const ldi_path_fill& fill, bool is_fastnrldi,
                 const hal_lwldi* lwldi) {
  const fastnrldi_path_info& fast = fill.tx.u.fastnrldi;
  if (!fill.teadjptr) {
    image.adj.tx_adj_index = fill.tx.u.adj.txadj_idx;
    image.nr_ldi_flag.ip_tunnel = fill.ip_tunnel & 1;
  } else if (is_fastnrldi && !fast.is_rhb && !fast.is_rpdestined) {
    set_fastnrldi_form(image, fast);
  } else if (!lwldi || lwldi->sub_type != HAL_LWLDI_SUB_TYPE_FRR_PROTECTED) {
    // A protected LDI takes its adjacencies from its fast-reroute next hops instead.
    image.nr_ldi_flag.te_lfa_adj = 1;
    image.adj.te_lfa_adj_ptr.te_nh_adj_ptr = fill.te_nh_tbl_idx;
  }
}

bool is_counted(u32 tx_status) {
  switch (tx_status) {
    case LDI_STATUS_NO_ADJ:
    case LDI_STATUS_PUNT:
    case LDI_STATUS_NULL:
    case LDI_STATUS_GLEAN:
    case LDI_STATUS_UNPROGRAMMED:
    case LDI_STATUS_UNKNOWN_SPECIAL:
    case LDI_STATUS_ALT_PUNT:
      return false;
    default:
      return true;
  }
}

u32 choose_stats_word(const ldi_build_buf& lbuf, const lbl_stats_info& stats, u32 bucket, u32 np_id,
                      bool per_np) {
  if (per_np) {
    const bool is_fast = lbuf.u.ldi[bucket].nr_ldi_flag.fastnrldi;
    return stats_word(is_fast ? lbuf.statsptr[bucket] : stats.statsptr[bucket], np_id);
  }
  const bool first_np = lbuf.stats_np0[bucket] & 1;
  return stats_word(stats.statsptr[bucket],
                    first_np ? fib_hal_kord_running_np_at_idx(0) : lbuf.txcid[bucket]);
}

}  // namespace

u32 fib_hal_kord_ldi_init_lbuf(u32 proto, u32 npaths, u32 nbuckets, ldi_build_buf* lbuf) {
  KORD_ASSERT(lbuf);
  *lbuf = {};
  lbuf->proto = proto;
  if (proto > FIB_HAL_PROTO_MPLS) {
    TRACE_ERROR("Invalid protocol", proto);
    return EINVAL;
  }
  lbuf->npaths = npaths;
  lbuf->nbuckets = nbuckets;
  if (lbuf->nbuckets > LDI_MAX_BUCKETS) {
    TRACE_ERROR("nbuckets invalid", nbuckets);
    return EINVAL;
  }
  return 0;
}

u32 fib_hal_kord_nr_ldi_fill_path(ldi_build_buf* lbuf, u8 bucket, nh_all* nh, u32 caller_word,
                                  u32 proto, ldi_path_rec* path_rec, u32 is_fastnrldi, u64 obj_id,
                                  const hal_lwldi* lwldi) {
  if (!lbuf || !path_rec || bucket >= LDI_MAX_BUCKETS) return EINVAL;
  lbuf->build_flags &= ~LDI_BUILD_LAST_PATH_BVI;
  path_rec->bucket = bucket;
  path_rec->obj_id = obj_id;

  ldi_path_fill fill{};
  fill.rx.caller_word = caller_word;
  fill.proto = proto;
  if (const u32 rc =
          fib_hal_kord_fill_ldi_entry(&fill, nh, bucket, proto, path_rec, is_fastnrldi)) {
    TRACE_ERROR("fill_ldi_entry failed", rc, bucket, obj_id);
    return rc;
  }

  choose_te_channel(fill, *nh, path_rec->afi_proto, is_fastnrldi);
  lbuf->txcid[bucket] = fill.txcid;
  if (const u32 rc = record_egress_np(*nh, fill.txcid)) return rc;
  if (fill.txcid == every_np_channel() || fill.txcid == LDI_TXCID_COMMON) {
    ldi_set_bucket_per_np(*lbuf, bucket);
  }

  if (const u32 rc =
          fib_hal_kord_nr_ldi_fill_hw_info(lbuf, &fill, bucket, is_fastnrldi, obj_id, lwldi)) {
    TRACE_ERROR("fill_hw_info failed", rc, bucket, obj_id);
    return rc;
  }
  if (mpls_bvi_unsupported && fill.isbvi) {
    lbuf->build_flags |= LDI_BUILD_ANY_PATH_BVI | LDI_BUILD_LAST_PATH_BVI;
  }
  return 0;
}

u32 fib_hal_kord_nr_ldi_fill_hw_info(ldi_build_buf* lbuf, const ldi_path_fill* fill, u8 bucket,
                                     u32 is_fastnrldi, u64 obj_id, const hal_lwldi* lwldi) {
  if (!lbuf || !fill || bucket >= LDI_MAX_BUCKETS) {
    TRACE_ERROR("nrldi fill hw info Invalid args", lbuf, fill, bucket, obj_id);
    return EINVAL;
  }
  hw_nr_ldi& image = lbuf->u.ldi[bucket];
  image.nr_ldi_flag.igp_local_lbl_valid = 0;

  set_rx_side(image, *fill, obj_id);
  if (fill->tx_status == LDI_STATUS_UNRESOLVED) {
    fib_hal_kord_nr_ldi_get_dummy_drop_adj(nullptr, &image.adj.tx_adj_index);
    TRACE_EVENT("Incomplete Tx", obj_id, image.adj.tx_adj_index);
    return 0;
  }
  set_tx_side(image, *fill, is_fastnrldi, lwldi);
  if (fill->isbvi) {
    image.nr_ldi_flag.bvi = 1;
    TRACE_EVENT("IRB setting bvi flag in nrldi", obj_id, bucket);
  }

  if (fill->tx_status == LDI_STATUS_NO_ADJ && lbuf->txcid[bucket] == LDI_TXCID_NONE) {
    lbuf->txcid[bucket] = every_np_channel();
  }
  if (!is_counted(fill->tx_status)) return 0;

  const u32* words = is_fastnrldi ? fill->tx.u.fastnrldi.statsptr : fill->tx.u.adj.statsptr;
  for (const u32 np : running_nps()) {
    lbuf->statsptr[bucket][np] = words[np];
    TRACE_DETAIL("stats ptr info", obj_id, bucket, np, words[np]);
  }
  return 0;
}

void fib_hal_kord_nr_ldi_get_dummy_drop_adj(u32* rx_out, u32* tx_out) {
  const dummy_drop_chain* chain = nullptr;
  if (np_specific.dummy_drop_chain) {
    chain = fib_hal_engine_get_dummy_drop_chain_data();
    if (!chain) {
      raise_message(tav_msg_rec_plat_fib_error_oper, "failed to get dummy ADJ drop entries");
    }
  }
  if (rx_out) *rx_out = chain ? chain->rx_adj : 0;
  if (tx_out) *tx_out = chain ? chain->tx_adj : 0;
}

u32 fib_hal_kord_nr_ldi_pgm_hw(fib_hal_obj* obj, ldi_build_buf* lbuf, const u32* base_lptr,
                               u32 count, const lbl_stats_info* stats) {
  if (count > LDI_MAX_BUCKETS) return EINVAL;

  for (u32 bucket = 0; bucket < count; ++bucket) {
    const u32 key = vyn_prm_lptr_incr(*base_lptr, bucket);
    const bool per_np = ldi_bucket_is_per_np(*lbuf, bucket);
    const auto write = [&](u32 np) {
      return fib_hal_kord_nr_ldi_pgm_hw_path(obj, lbuf, &key, np, bucket, stats, per_np);
    };
    const u32 rc = per_np ? for_each_np({.stop = stop_at::any_failure}, write) : write(PRM_ALL_NPS);
    if (rc) return rc;
  }
  return 0;
}

u32 fib_hal_kord_nr_ldi_pgm_hw_path(fib_hal_obj* obj, ldi_build_buf* lbuf, const u32* key,
                                    u32 np_id, u32 bucket, const lbl_stats_info* stats,
                                    u32 per_np) {
  if (bucket >= LDI_MAX_BUCKETS) return EINVAL;
  hw_nr_ldi& image = lbuf->u.ldi[bucket];
  image.label_stats_index = choose_stats_word(*lbuf, *stats, bucket, np_id, per_np);

  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("get_prm_handle failed rc=0x%x", rc);
    return rc;
  }
  prm_attr request = make_request(*key, image, {.np = np_id, .bucket = bucket});
  if (const u32 rc = send_request(hdl, nr_ldi_table, prm_op::add, request)) {
    TRACE_ERROR("NR-LDI add to PRM failed", rc, np_id, *key);
    return rc;
  }
  DBG_EVENT("NR-LDI successfully programmed: np_id : %d, key_size : %d, key : %p", np_id,
            request.key_size, static_cast<void*>(request.key));
  return 0;
}
