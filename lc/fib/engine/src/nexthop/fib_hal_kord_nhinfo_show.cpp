// The shows of the three kinds of next hop: a heading for each entry, and the entry as the resource
// manager renders it. A line that the show buffer refuses is reported, and the show goes on.

#include "fib_hal_kord_nhinfo_internal.h"
#include "fib_hal_kord_show.h"
#include "plat_adjacency.h"

// Each show finds the resource manager's handle, the next hop and its engine context, and then
// asks for the entries at the indices held in the context. The special show prints one rx and one
// tx entry for the egress NP of the context. The tx show prints adjacency, nhindex and statistics
// for each running NP, and the rx show prints the adjacency for each. They differ on a failed
// query: the tx show prints that nothing was found and goes on, while the other two return the
// error.
TRACE_FILE(nhinfo);

// The label needs six conversions in this order: key size, three key words, result size and NP.
// The macro reads disp, so it has to follow the query that fills it.
#define TRACE_REQUEST(label, disp)                                                           \
  TRACE_EVENT(label, disp.key_size, disp.key[0], disp.key[1], disp.key[2], disp.result_size, \
              disp.np_id)

using namespace nexthop;

namespace {

constexpr const char* ENTRY_FAILED = "FIB_HAL_SPRINTF FAILED error=%#x";

// The status of the heading is returned rather than handled here, because show_entry_under takes
// it together with the entry and the message for a failed print.
u32 rx_heading(fib_hal_shbuf* shbuf, u32 np, u32 index) {
  return show_heading(shbuf, "\nRX H/W Result on NP:%d [Adj ptr:%s]:\n", np,
                      lptr_text(rx_adj_table, index, 0, np).text);
}

u32 tx_heading(fib_hal_shbuf* shbuf, u32 np, u32 index) {
  return show_heading(shbuf, "\nTX H/W Result for NP:%d (index: %s):\n", np,
                      lptr_text(tx_adj_table, index, 0, np).text);
}

// Returns nothing on purpose: a missing entry becomes a line of the output, so the caller's loop
// still reaches the nhindex, the statistics and the other NPs.
void show_tx_adj(fib_hal_shbuf* shbuf, u64 prm, u32 np, u32 index) {
  prm_disp_attr disp;
  const u32 rc = display_entry(prm, tx_adj_table, index, disp, np);
  // Traced before the status is tested, so that a failed request leaves its key in the trace as
  // well.
  TRACE_REQUEST("tx nhinfo show keysz %d, key0 0x%x, key1 0x%x, key2 0x%x, rsz %d, npid %d\n",
                disp);
  if (rc) {
    show_heading(shbuf, "\n No TX Adj found on NP:%d\n", np);
    return;
  }
  show_entry_under(shbuf, tx_heading(shbuf, np, index), "TX ADJ local_str print FAILED error=%#x",
                   disp, ENTRY_FAILED);
}

// Same course as show_tx_adj, but the line for a missing entry also prints the status.
void show_nhindex(fib_hal_shbuf* shbuf, u64 prm, u32 np, u32 nhid) {
  prm_disp_attr prm_disp_nhid;
  const u32 rc = display_entry(prm, nhindex_table, nhid, prm_disp_nhid, np);
  TRACE_REQUEST("nhindex show keysz %d, key0 0x%x, key1 0x%x, key2 0x%x, rsz %d, npid %d\n",
                prm_disp_nhid);
  if (rc) {
    show_heading(shbuf, "\n No NhIndex found on NP:%d, rc 0x%x\n", np, rc);
    return;
  }
  const u32 heading_rc = show_heading(shbuf, "\nNHINDEX H/W Result for NP:%d (index: %s):\n", np,
                                      lptr_text(nhindex_table, nhid, 0, np).text);
  show_entry_under(shbuf, heading_rc, "NHINDEX local_str print FAILED error=%#x", prm_disp_nhid,
                   ENTRY_FAILED);
}

u32 display_special(u64 prm, const np_table& table, u32 index, u32 egress_np, prm_disp_attr& disp) {
  const fib_hal_engine_rsrc* comm = comm_context();
  // An egress_np equal to the number of NPs stands for all of them. With np_count 4, the values 0
  // to 3 are asked for as they are and 4 becomes PRM_ALL_NPS. Without the common context the value
  // is passed on unchanged. The headings print egress_np itself, so that case reads as NP:4.
  const u32 np = comm && egress_np == comm->np_count ? PRM_ALL_NPS : egress_np;
  const u32 rc = display_entry(prm, table, index, disp, np);
  TRACE_REQUEST("sp nhinfo show keysz %d, key0 0x%x, key1 0x%x, key2 0x%x, result sz %d, npid %d\n",
                disp);
  return rc;
}

}  // namespace

// Shows the rx entry and then the tx entry, both through display_special.
u32 vyn_fib_special_nhinfo_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm)) {
    TRACE_ERROR("get prm hdl fail", rc);
    return rc;
  }
  const auto* sp = self_buffer<nh_sp>(*obj);
  if (!sp) {
    TRACE_ERROR("self fail");
    return KORD_ERR_NO_SELF_BUF;
  }
  const nh_pd_ctx* ctx = engine_context(sp);
  if (!ctx) {
    TRACE_ERROR("nh sp pd ctx null");
    return KORD_ERR_NO_ENGINE_CTX;
  }

  prm_disp_attr disp;
  // An index of 0 is only traced here and the query still goes out, whereas the tx and rx shows
  // stop at it.
  if (ctx->rx_adj == 0) TRACE_ERROR("sp pd rx adj ptr 0");
  if (const u32 rc = display_special(prm, rx_adj_table, ctx->rx_adj, ctx->egress_np, disp)) {
    TRACE_ERROR("sp nh show get hw disp fail", rc);
    return rc;
  }
  show_entry_under(shbuf, rx_heading(shbuf, ctx->egress_np, ctx->rx_adj),
                   "special RX ADJ local_str print FAILED error=%#x", disp, ENTRY_FAILED);

  if (ctx->tx_adj == 0) TRACE_ERROR("Null adj index tx ptr 0");
  // By now the rx entry has been shown, so a failure here returns an error with the first half of
  // the output already in the buffer. The same disp is filled again, which is fine because the rx
  // entry is no longer needed.
  if (const u32 rc = display_special(prm, tx_adj_table, ctx->tx_adj, ctx->egress_np, disp)) {
    TRACE_ERROR("tx get hw disp fail", rc);
    return rc;
  }
  show_entry_under(shbuf, tx_heading(shbuf, ctx->egress_np, ctx->tx_adj),
                   "special TX ADJ local_str print FAILED error=%#x", disp, ENTRY_FAILED);
  return 0;
}

u32 vyn_fib_tx_nhinfo_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm)) {
    TRACE_ERROR("tx nhinfo show prm hdl fail", rc);
    return rc;
  }
  const auto* tx = self_buffer<hal_tx>(*obj);
  if (!tx) {
    TRACE_ERROR("tx nhinfo get self fail");
    return KORD_ERR_NO_SELF_BUF;
  }
  // The adjacency and the nhindex do not need this context. It is fetched for
  // vyn_fib_tx_nhid_stats_show, and checked ahead of the loop so that a missing one ends the show
  // before any output.
  const fib_hal_engine_rsrc* rsrc = rsrc_context_of(tx->base.proto);
  if (!rsrc) {
    TRACE_ERROR("tx nhinfo show: engine ctx NULL", tx->base.proto);
    return KORD_ERR_NO_RSRC_CTX;
  }
  const nh_pd_ctx* ctx = engine_context(tx);
  if (!ctx) {
    TRACE_ERROR("tx pd ctx fail");
    return KORD_ERR_NO_ENGINE_CTX;
  }
  // A tx next hop without an index is a definite error here, while the rx show answers EAGAIN for
  // the same state.
  if (ctx->tx_adj == 0) {
    TRACE_ERROR("adj ptr null");
    return KORD_ERR_NO_TX_ADJ;
  }

  for (const u32 np : running_nps()) {
    show_tx_adj(shbuf, prm, np, ctx->tx_adj);
    show_nhindex(shbuf, prm, np, ctx->nhid_tbl_idx);
    vyn_fib_tx_nhid_stats_show(np, tx, ctx, rsrc, shbuf);
  }
  return 0;
}

u32 vyn_fib_rx_nhinfo_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &prm)) {
    TRACE_ERROR("rx nhinfo show prm hdl fail", rc);
    return rc;
  }
  const auto* rx = self_buffer<hal_rx>(*obj);
  if (!rx) {
    TRACE_ERROR("null nh rx");
    return KORD_ERR_NO_SELF_BUF;
  }
  const nh_pd_ctx* ctx = engine_context(rx);
  if (!ctx) {
    TRACE_ERROR("null pd ctx");
    return KORD_ERR_NO_ENGINE_CTX;
  }
  if (ctx->rx_adj == 0) {
    TRACE_ERROR("null adj ptr");
    return EAGAIN;
  }

  for (const u32 np : running_nps()) {
    prm_disp_attr disp;
    const u32 rc = display_entry(prm, rx_adj_table, ctx->rx_adj, disp);
    TRACE_REQUEST(
        "rx nhinfo show keysz %d, key0 0x%x, key1 0x%x, key2 0x%x, result sz %d, npid %d\n", disp);
    // The first failing query ends the whole show with its status. The entries of the NPs before
    // it stay in the buffer.
    if (rc) {
      TRACE_ERROR("get hw disp fail", rc, np);
      return rc;
    }
    show_entry_under(shbuf, rx_heading(shbuf, np, ctx->rx_adj),
                     "RX ADJ local_str print FAILED error=%#x", disp, ENTRY_FAILED);
  }
  return 0;
}
