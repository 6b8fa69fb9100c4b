// The show of an MPLS backup. It follows the indices that the NPs hold, not those of the contexts:
// from the primary entry to its adjacencies and to the backup entry, which may be a tunnel's.

#include <optional>

#include "fib_hal_kord_frr_internal.h"
#include "fib_hal_kord_show.h"
#include "kord_hw.h"

TRACE_FILE(mpls_frr);

using namespace frr;

namespace {

constexpr entry_wording TE_NH_WORDING{"\n%sTE-NH H/W Result for NP:%d (Index: %s):\n",
                                      SHOW_HEADING_SIZE, "TE-NH local_str print FAILED error",
                                      "TE-NH FIB_HAL_SPRINTF FAILED error"};
constexpr entry_wording RX_WORDING{"\n%s RX H/W Result for NP:%d (index: %s):\n", SHOW_HEADING_SIZE,
                                   "RX print FAILED error", "RX FIB_HAL_SPRINTF FAILED error"};
constexpr entry_wording TX_WORDING{"\n%s TX H/W Result for NP:%d (Index: %s):\n", SHOW_HEADING_SIZE,
                                   "TX print FAILED error", "TX FIB_HAL_SPRINTF FAILED error"};

u32 fib_hal_kord_mpls_frr_nh_show_get_rx(u64 hdl, u32 rx, const char* label, fib_hal_shbuf* shbuf,
                                         u32 np) {
  const u32 rc = show_np_entry(
      hdl, {.table = rx_adj_table, .index = rx, .np = np, .common = true, .index_np = np},
      RX_WORDING, label, shbuf);
  if (rc) TRACE_ERROR("rx adj display failed", rc, rx);
  return rc;
}

/// Always answers 0: a tx adjacency need not be on every NP.
u32 fib_hal_kord_mpls_frr_nh_show_get_tx(u64 hdl, u32 tx, const char* label, fib_hal_shbuf* shbuf,
                                         u32 np) {
  show_tx_entry(hdl, tx, np, TX_WORDING, label, shbuf);
  return 0;
}

/// Answers the status of the last one shown.
u32 show_adjacencies(u64 hdl, const prm_get_attr& entry, const char* label, fib_hal_shbuf* shbuf) {
  u32 status = 0;
  u32 rx = 0;
  kord_hw_get_rx_adj_key_from_te_nh_mpls_frr_prim(entry.result, &rx);
  if (rx) {
    status = fib_hal_kord_mpls_frr_nh_show_get_rx(hdl, rx, adjacency_label(label, "RX").text, shbuf,
                                                  entry.np_id);
  } else {
    show_unprogrammed_adjacency(shbuf, SHOW_HEADING_SIZE, label, "RX",
                                "RX local_str print FAILED error");
  }

  u32 tx = 0;
  kord_hw_get_tx_adj_key_from_te_nh_mpls_frr_prim(entry.result, &tx);
  if (tx) {
    status = fib_hal_kord_mpls_frr_nh_show_get_tx(hdl, tx, adjacency_label(label, "TX").text, shbuf,
                                                  entry.np_id);
  } else {
    show_unprogrammed_adjacency(shbuf, SHOW_HEADING_SIZE, label, "TX",
                                "TX local_str print FAILED error");
  }
  return status;
}

/// `next`, if given, receives the entry's backup index once every NP's copy has been read.
u32 fib_hal_kord_mpls_frr_nh_show_get(u64 hdl, const u32* te_nh_index, const char* label,
                                      fib_hal_shbuf* shbuf, std::optional<u32>* next) {
  if (!te_nh_index) return refuse_show("te_nh_idx is NULL error");

  const running_nps nps;
  prm_get_attr entry{};
  u32 status = 0;
  for (const u32 np : nps) {
    u32 rc = show_np_entry(hdl, {te_nh_table, *te_nh_index, np}, TE_NH_WORDING, label, shbuf);
    if (rc == 0) {
      entry = make_read_request(te_nh_table, *te_nh_index, np);
      rc = vyn_prm_srh_te_nh_get(hdl, &entry, 1);
    }
    if (rc) {
      TRACE_ERROR("te-nh display or read failed", rc, *te_nh_index, np);
      return rc;
    }
    status = show_adjacencies(hdl, entry, label, shbuf);
  }
  if (next && !nps.empty()) {
    kord_hw_get_bkup_te_nh_index_from_pri_te_nh(entry.result, &next->emplace());
  }
  return status;
}

u32 show_pair(u64 hdl, const mpls_frr_bkup_eng_ctx& ctx, fib_hal_shbuf* shbuf) {
  if (ctx.dummy_te_nh_idx == 0) return 0;
  std::optional<u32> backup;
  const u32 rc =
      fib_hal_kord_mpls_frr_nh_show_get(hdl, &ctx.dummy_te_nh_idx, " Primary ", shbuf, &backup);
  return backup ? fib_hal_kord_mpls_frr_nh_show_get(hdl, &*backup, " Backup ", shbuf, nullptr) : rc;
}

}  // namespace

u32 fib_hal_kord_mpls_frr_nh_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 hdl = 0;
  if (fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    return refuse_show("Error getting prm handle error");
  }
  const auto* backup = self_buffer<hal_mpls_frr_backup>(*obj);
  if (!backup) {
    return refuse_show("Error getting frr_backup attrb error", tav_msg_rec_plat_fib_err_info_oper);
  }
  const mpls_frr_bkup_eng_ctx* ctx = engine_context(backup);
  if (!ctx) return refuse_show("frr_backup pd space is NULL error");

  const u32 status = show_pair(hdl, *ctx, shbuf);
  end_show_walk(*obj);
  return status;
}
