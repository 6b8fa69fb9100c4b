// The show of an IP/LDP backup: the contexts of the pair, each followed by its `te_nh` entry and
// adjacencies on every running NP.

#include "fib_hal_kord_frr_internal.h"
#include "fib_hal_kord_show.h"

// Prints what the contexts of a fast reroute pair record next to what the hardware holds at those
// indices. The entry point is called on the backup, finds the protect through it, and shows the
// primary side before the backup side. For each side it prints the context, then hands the stored
// indices to one helper, which goes through the running NPs and reads the `te_nh` entry, the rx
// adjacency and the tx adjacency in turn. The contexts are only read, and an index of 0 in them
// means that there is nothing to look up.
TRACE_FILE(ipldp_frr);

using namespace frr;

namespace {

// The longest text under this limit is the backup context: 107 fixed characters plus six values of
// at most 10 each (0x and eight digits), 167 in all. A new field there has to fit into what
// remains.
constexpr u32 LINE_SIZE = 200;
// RX and TX share this heading, so only the label tells them apart. The label brings its own
// trailing space, as in "Primary ".
constexpr const char* ADJACENCY_HEADING = "\n%sH/W Result for NP:%d (Index: %s):\n";

constexpr entry_wording TE_NH_WORDING{"\n%sTE-NH H/W Result for NP:%d (Index: %s):\n", LINE_SIZE,
                                      "TE-NH local_str print FAILED error=%#x",
                                      "TE-NH FIB_HAL_SPRINTF FAILED error=%#x"};
constexpr entry_wording RX_WORDING{ADJACENCY_HEADING, SHOW_HEADING_SIZE,
                                   "RX print FAILED error=%#x",
                                   "RX FIB_HAL_SPRINTF FAILED error=%#x"};
constexpr entry_wording TX_WORDING{ADJACENCY_HEADING, SHOW_HEADING_SIZE,
                                   "TX print FAILED error=%#x",
                                   "TX FIB_HAL_SPRINTF FAILED error=%#x"};

u32 fib_hal_kord_ipldp_frr_nh_show_get_rx(u64 hdl, u32 rx, const char* label, fib_hal_shbuf* shbuf,
                                          u32 np) {
  const u32 rc = show_np_entry(hdl, {.table = rx_adj_table, .index = rx, .np = np, .common = true},
                               RX_WORDING, label, shbuf);
  if (rc) TRACE_ERROR("error:", rc, rx);
  return rc;
}

/// Always answers 0: a tx adjacency need not be on every NP.
u32 fib_hal_kord_ipldp_frr_nh_show_get_tx(u64 hdl, u32 tx, const char* label, fib_hal_shbuf* shbuf,
                                          u32 np) {
  show_tx_entry(hdl, tx, np, TX_WORDING, label, shbuf);
  return 0;
}

/// Answers the status of the last entry shown.
u32 fib_hal_kord_ipldp_frr_nh_show_get(u64 hdl, const u32* te_nh_index, u32 rx, u32 tx,
                                       const char* label, fib_hal_shbuf* shbuf) {
  if (!te_nh_index) return refuse_show("te_nh_idx is NULL error=%#x");

  u32 status = 0;
  for (const u32 np : running_nps()) {
    status = show_np_entry(hdl, {te_nh_table, *te_nh_index, np}, TE_NH_WORDING, label, shbuf);
    // A failed `te_nh` read ends the show of this path, while a failed rx read is traced and the
    // remaining NPs are still visited.
    if (status) {
      TRACE_ERROR("error:", status, *te_nh_index, np);
      return status;
    }
    // Without a recorded index a line says so, instead of entry 0 being read as if it belonged to
    // this path.
    if (rx) {
      status = fib_hal_kord_ipldp_frr_nh_show_get_rx(hdl, rx, adjacency_label(label, "RX").text,
                                                     shbuf, np);
    } else {
      show_unprogrammed_adjacency(shbuf, LINE_SIZE, label, "RX",
                                  "RX local_str print FAILED error=%#x");
    }
    if (tx) {
      status = fib_hal_kord_ipldp_frr_nh_show_get_tx(hdl, tx, adjacency_label(label, "TX").text,
                                                     shbuf, np);
    } else {
      show_unprogrammed_adjacency(shbuf, LINE_SIZE, label, "TX",
                                  "TX local_str print FAILED error=%#x");
    }
  }
  return status;
}

void show_context(const ipldp_frr_prot_eng_ctx& ctx, fib_hal_shbuf* shbuf) {
  report_print_failure(
      show_sized(shbuf, LINE_SIZE,
                 "\nIPLDP_FRR_NH Protect eng ctx:\n"
                 " \tflags: %#x, frr_lc_bitmask:%#x, rx_adj : %#x tx_adj: %#x \n",
                 ctx.flags, ctx.frr_lc_bitmask, ctx.frr.primary.rx_adj_idx, ctx.tx_adj),
      "Protect eng ctx print FAILED error=%#x");
}

void show_context(const ipldp_frr_bkup_eng_ctx& ctx, fib_hal_shbuf* shbuf) {
  report_print_failure(
      show_sized(shbuf, LINE_SIZE,
                 "\nIPLDP_FRR_NH FRR backup eng ctx:\n"
                 " \tflags: %#x, frr_lc_bitmask:%#x, pri_te_nh: %#x, bakup_te: %#x,"
                 " rx_adj : %#x tx_adj: %#x \n",
                 ctx.flags, ctx.frr_lc_bitmask, ctx.pri_te_nh, ctx.bakup_te, ctx.rx_adj,
                 ctx.tx_adj),
      "Backup eng ctx print FAILED error=%#x");
}

}  // namespace

u32 fib_hal_kord_ipldp_frr_nh_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 hdl = 0;
  if (fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    return refuse_show("Error getting prm handle error=%#x", tav_msg_rec_plat_fib_err_info_prm);
  }
  const auto* backup = self_buffer<hal_ipldp_frr_backup>(*obj);
  if (!backup) return refuse_show("Error getting frr_backup attrb error=%#x");
  const ipldp_frr_bkup_eng_ctx* ctx = engine_context(backup);
  if (!ctx) return refuse_show("frr_backup pd space is NULL error=%#x");
  const ipldp_frr_prot_eng_ctx* protect = engine_context(lfa_protect_of(*obj));
  if (!protect) {
    TRACE_ERROR("LFA_ERR: Error getting hal frr_protect_nh");
    return EINVAL;
  }

  u32 status = 0;
  // The index decides here, not IPLDP_FRR_FLAG_PRI_TE_NH: an entry whose undo was refused has no
  // flag but keeps its index, and is still shown.
  if (ctx->pri_te_nh) {
    show_context(*protect, shbuf);
    // These are the two adjacencies the primary entry is written with: the protect's special rx,
    // and the tx recorded when the entry was last filled.
    status = fib_hal_kord_ipldp_frr_nh_show_get(
        hdl, &ctx->pri_te_nh, protect->frr.primary.rx_adj_idx, protect->tx_adj, "Primary ", shbuf);
  }
  show_context(*ctx, shbuf);
  if (ctx->bakup_te) {
    // Over a tunnel `bakup_te` is the tunnel's own entry, and creating the backup does not record
    // the tunnel's adjacencies in `rx_adj` and `tx_adj`.
    status = fib_hal_kord_ipldp_frr_nh_show_get(hdl, &ctx->bakup_te, ctx->rx_adj, ctx->tx_adj,
                                                "Backup ", shbuf);
  }
  end_show_walk(*obj);
  return status;
}
