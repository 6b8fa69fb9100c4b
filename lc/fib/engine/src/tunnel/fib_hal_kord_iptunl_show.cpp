// The show of a GRE tunnel's adjacencies. A line that the show buffer refuses is reported, and the
// show goes on.

#include "fib_hal_kord_show.h"
#include "fib_hal_kord_tunnel_internal.h"

// Reads a tunnel's tx and rx adjacency entries back from the hardware tables and prints them as
// text. Both functions first check that the side's context holds an adjacency index, then read and
// print the entry. Tx does this once per running NP, rx once for all NPs. A failed read ends the
// show with its status.
TRACE_FILE(iptunl);

u32 fib_hal_kord_iptunl_nh_tx_show(fib_hal_shbuf* shbuf, u64 hdl, const hal_iptunl& tunnel) {
  const iptunl_pd_ctx* ctx = iptunl_tx_ctx(tunnel);
  if (!ctx) {
    DBG_ERROR("eng_pd_ctx NULL");
    return EINVAL;
  }
  // Index 0 means that no adjacency is reserved, so there is no entry to read.
  if (ctx->tx_adj_idx == 0) {
    DBG_ERROR("tx adj_ptr NULL");
    return EINVAL;
  }

  for (const u32 np : running_nps()) {
    prm_disp_attr disp;
    // Reading before the heading leaves a failing NP without one; the output of earlier NPs stays
    // in the buffer.
    if (const u32 rc = display_entry(hdl, tx_adj_table, ctx->tx_adj_idx, disp, np)) {
      DBG_STATUS("failed vyn_prm_srh_tx_adj_get_hw_disp. ", rc);
      return rc;
    }
    const lptr_text index(tx_adj_table, ctx->tx_adj_idx);
    show_entry_under(
        shbuf, show_heading(shbuf, "\nTX H/W Result for NP:%d [index: %s]:\n", np, index.text),
        "TX ADJ local_str print FAILED error=%#x", disp, "FIB_HAL_SPRINTF FAILED error=%#x");
  }
  return 0;
}

u32 fib_hal_kord_iptunl_nh_rx_show(fib_hal_shbuf* shbuf, u64 hdl, const hal_iptunl& tunnel) {
  const iptunl_pd_ctx* ctx = tunnel::rx_context_with_adjacency(tunnel);
  // The helper has already logged the reason.
  if (!ctx) return EINVAL;

  const lptr_text index(rx_adj_table, ctx->rx_adj_idx);
  report_print_failure(
      show_heading(shbuf, "\nRX H/W Result for all NPs [index: %s]:\n", index.text),
      "RX ADJ local_str print FAILED");
  prm_disp_attr disp;
  // The heading is already out by now, so a failed read leaves it with no entry below.
  if (const u32 rc = display_entry(hdl, rx_adj_table, ctx->rx_adj_idx, disp)) {
    DBG_STATUS("failed vyn_prm_srh_rx_adj_get_hw_disp. ", rc);
    return rc;
  }
  report_print_failure(show_entry(shbuf, disp), "FIB_HAL_SPRINTF FAILED");
  return 0;
}
