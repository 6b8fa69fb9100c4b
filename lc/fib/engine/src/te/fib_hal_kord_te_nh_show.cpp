// The TE next hop's show: the context, the tunnel's entries with the adjacencies they point at, and
// then the backup side.

#include <cstdio>

#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_show.h"
#include "fib_hal_kord_te_internal.h"
#include "kord_hw.h"

// Prints one TE next hop into the caller's buffer: the engine context, the IPv6 companion entry if
// there is one, the tunnel's entry with its adjacencies, then the backup side. The entry point
// gathers the PRM handle, the object's buffer and its context into a tunnel_show that the later
// steps share. A step's bool says whether the show goes on, while its status is what the caller
// gets, so true can go with a nonzero status. SR-TE tunnels add their NR-LDI buckets, which are
// read into the global prm_disp_nrldi rows; these are cleared once per run, before the first
// bucket.
TRACE_FILE(te_nh);

using namespace te;

namespace {

constexpr const char* OPERATION = "fib_hal_kord_te_nh_show";

// ---- Single entries

/// What the heading of an adjacency calls it.
struct entry_label {
  entry_label(const char* prefix, const char* name) {
    // The longest pair used here, " Backup " with "TP Path Selector", takes 8 + 16 = 24 characters
    // plus the terminator. A pair too long for the buffer would be cut off, not written past its
    // end.
    std::snprintf(text, sizeof text, "%s%s", prefix, name);
  }

  char text[32];
};

/// The NP whose copy speaks for all: the first running one, or NP 0 while none runs, so that it
/// always names a row of the display buffers, where first_running_np() would name none.
u32 shown_np() { return running_nps().front(); }

// `function` is the caller's name, so the log tells which step failed to read, while the line
// number logged is that of this helper.
u32 display_common(u64 hdl, const np_table& table, u32 index, prm_disp_attr& disp,
                   const char* function) {
  const u32 rc = display_entry(hdl, table, index, disp);
  if (rc) {
    DBG_ERROR_AS(dbg_context{function}, "%s (%d): error: %s (%d)", function, __LINE__,
                 cerr_strerror(rc), rc);
  }
  return rc;
}

u32 show_te_entry(u64 hdl, u32 index, const char* prefix, fib_hal_shbuf* shbuf,
                  const char* function) {
  prm_disp_attr disp;
  // Only a failed read is answered. How the two prints went is left to show_entry_under, and the
  // function then answers 0.
  if (const u32 rc = display_common(hdl, te_nh_table, index, disp, function)) return rc;
  show_entry_under(shbuf,
                   show_heading(shbuf, "\n%sTE-NH H/W Result for all NP:%d [index: %s]:\n", prefix,
                                shown_np(), lptr_text(te_nh_table, index).text),
                   "TE-NH local_str print FAILED error=%#x", disp,
                   "TE-NH FIB_HAL_SPRINTF FAILED error=%#x");
  return 0;
}

u32 fib_hal_kord_show_v6te(u32 v6te_nh_idx, fib_hal_shbuf* shbuf, u64 hdl) {
  // Index 0 means the tunnel has no companion entry. show_tunnel tests for it first, so getting
  // here with 0 is a caller's mistake.
  if (v6te_nh_idx == 0) {
    DBG_ERROR("Null v6te_nh_idx");
    return EINVAL;
  }
  return show_te_entry(hdl, v6te_nh_idx, "v6", shbuf, __func__);
}

// The path selector comes through here too: its index is looked up in `rx_adj_table` like an rx
// adjacency's, and only the label tells the two apart in the output.
u32 fib_hal_kord_te_nh_show_get_rx(u64 hdl, u32 rx_idx, const entry_label& label,
                                   fib_hal_shbuf* shbuf) {
  prm_disp_attr disp;
  if (const u32 rc = display_common(hdl, rx_adj_table, rx_idx, disp, __func__)) return rc;
  show_entry_under(shbuf,
                   show_heading(shbuf, "\n%sH/W Result for 1st NP:%d [index: %s]:\n", label.text,
                                shown_np(), lptr_text(rx_adj_table, rx_idx).text),
                   "RX print FAILED error=%#x", disp, "RX FIB_HAL_SPRINTF FAILED error=%#x");
  return 0;
}

/// Always answers 0: a tx adjacency need not be on every NP.
u32 fib_hal_kord_te_nh_show_get_tx(u64 hdl, u32 tx_idx, const entry_label& label,
                                   fib_hal_shbuf* shbuf) {
  constexpr const char* HEADING_FAILED = "TX print FAILED error=%#x";
  prm_disp_attr disp;
  for (const u32 np : running_nps()) {
    // An NP whose read fails gets a line of its own saying so, and the loop goes on, so one NP
    // without the adjacency does not hide the copies on the others.
    if (display_entry(hdl, tx_adj_table, tx_idx, disp, np)) {
      report_print_failure(show_heading(shbuf, "\n No TX Adj found on NP:%d\n", np),
                           HEADING_FAILED);
      continue;
    }
    show_entry_under(shbuf,
                     show_heading(shbuf, "\n%sH/W Result for NP:%d [index: %s]:\n", label.text, np,
                                  lptr_text(tx_adj_table, tx_idx).text),
                     HEADING_FAILED, disp, "TX FIB_HAL_SPRINTF FAILED error=%#x");
  }
  return 0;
}

constexpr const char* RX_LINE_FAILED = "RX local_str print FAILED error=%#x";
constexpr const char* TX_LINE_FAILED = "TX local_str print FAILED error=%#x";

/// Shows a `te_nh` entry and what it points at; a null `path_ss` or `collapse_tx` is left out.
u32 fib_hal_kord_te_nh_show_get(u64 hdl, const u32* te_nh_idx, const u32* rx_adj, const u32* tx_adj,
                                const u32* path_ss, const u32* collapse_tx, const char* prefix,
                                fib_hal_shbuf* shbuf) {
  if (!te_nh_idx) {
    DBG_ERROR("Null te_nh_idx");
    return EINVAL;
  }
  // The adjacencies are shown only under an entry that could be read; otherwise nothing below is
  // tried.
  if (const u32 rc = show_te_entry(hdl, *te_nh_idx, prefix, shbuf, __func__)) return rc;

  // A failing adjacency step does not end the function: rx and tx are still tried after a path
  // selector that could not be read.
  u32 status = 0;
  // A null pointer and a zero index are both passed over in silence here, whereas a zero rx or tx
  // index prints a line.
  if (path_ss && *path_ss) {
    status = fib_hal_kord_te_nh_show_get_rx(hdl, *path_ss, {prefix, "TP Path Selector"}, shbuf);
  }

  // Three cases, the same for tx below: a null pointer is a caller's mistake and is only logged, a
  // nonzero index is read and shown, and index 0 prints that the adjacency is not programmed.
  if (!rx_adj) {
    DBG_ERROR("Null rxadj_idx");
  } else if (*rx_adj) {
    status = fib_hal_kord_te_nh_show_get_rx(hdl, *rx_adj, {prefix, "RX "}, shbuf);
  } else {
    show_unprogrammed_adjacency(shbuf, SHOW_HEADING_SIZE, prefix, "RX", RX_LINE_FAILED);
  }

  if (!tx_adj) {
    DBG_ERROR("Null txadj_idx");
  } else if (*tx_adj) {
    status = fib_hal_kord_te_nh_show_get_tx(hdl, *tx_adj, {prefix, "TX "}, shbuf);
  } else {
    show_unprogrammed_adjacency(shbuf, SHOW_HEADING_SIZE, prefix, "TX", TX_LINE_FAILED);
  }

  // The backup callers pass null, so their output has no collapse line at all; the primary side
  // passes a pointer and gets either the adjacency or the "not programmed" line.
  if (!collapse_tx) return status;
  if (*collapse_tx) {
    return fib_hal_kord_te_nh_show_get_tx(hdl, *collapse_tx, {prefix, "Collapse TX "}, shbuf);
  }
  report_print_failure(show_heading(shbuf, "\n%sCollapse TX is not programmed\n", prefix),
                       "Collapse TX local_str print FAILED error=%#x");
  return status;
}

// ---- The tunnel

/// One run of the show. A step that answers false has ended it.
struct tunnel_show {
  // Nothing here is owned. The handle, the references and the buffer belong to the call of
  // fib_hal_kord_te_nh_show that builds this struct on its stack.
  u64 hdl;
  const fib_hal_obj& obj;
  const hal_te_nh& te_nh;
  // Not const, because find_srte_ldi stores the LDI's index in it.
  te_eng_pdctx& ctx;
  fib_hal_shbuf* shbuf;
  // The entry point's answer. Later steps overwrite it, and a step may set it to an error and
  // still answer true.
  u32 status = 0;

  // Without a backup side there is nothing to tell apart, so the prefix shrinks to one space: the
  // rx heading reads " RX H/W Result" instead of " Primary RX H/W Result".
  const char* primary_prefix() const { return has_backup_side(te_nh) ? " Primary " : " "; }
  const char* backup_prefix() const { return has_backup_side(te_nh) ? " Backup " : " "; }

  // Answers false so that a step can record its error and end the show in one return statement.
  bool fail(u32 rc) {
    status = rc;
    return false;
  }
};

void show_context(tunnel_show& show) {
  const hal_te_nh& te_nh = show.te_nh;
  const te_eng_pdctx& ctx = show.ctx;
  DBG_EVENT_AS(about(te_nh, OPERATION),
               "%s tunnel-ifh: 0x%x, protected: %s tunnel-over-tunnel: %s, RX adj idx: 0x%x, "
               "TX adj idx:\n  0x%x\n, backup TE NH adj idx: 0x%xtp_ss_idx %#x \nte_nh_idx %#x\n",
               kind_text(te_nh), te_nh.tunnel_ifh, truth_text(te_nh.is_protected),
               truth_text(te_nh.tunnel_over_tunnel), ctx.rx_adj, ctx.tx_adj, ctx.bkup_te_nh,
               ctx.path_ss, ctx.te_nh_idx);

  // Eight elements are printed below, so `stats_ptr` has to point at no fewer than that.
  const u32* stats = ctx.stats_ptr;
  show_line(show.shbuf,
            "\nTE-NH eng ctx:\n \tflags: %#x, te_nh: %#x, path_ss: %#x, rx_adj : %#x tx_adj: %#x, "
            "bkup_te_nh: %#x \n\tstats_ptr : \n\t\t0: %#x, 1: %#x, 2: %#x, 3: %#x\n"
            "\t\t4: %#x, 5: %#x, 6: %#x, 7: %#x \n",
            ctx.flags, ctx.te_nh_idx, ctx.path_ss, ctx.rx_adj, ctx.tx_adj, ctx.bkup_te_nh, stats[0],
            stats[1], stats[2], stats[3], stats[4], stats[5], stats[6], stats[7]);
  // For a tunnel with neither a companion nor an entry of its own, the result of this print is the
  // final answer of the show.
  show.status = show_line(show.shbuf, "IPv6 tenh :%#x\n ", ctx.v6te_nh_idx);
}

// ---- The buckets of an SR-TE tunnel

/// Null ends the show. The tunnel's context takes over where the LDI's block is now.
const lwldi_pd_ctx* find_srte_ldi(tunnel_show& show) {
  // The two null answers differ in status: a tunnel without a related LDI keeps the status reached
  // so far, while an LDI without an engine context sets EINVAL.
  const hal_lwldi* ldi = related_ldi(show.obj, SRTE_LDI);
  if (!ldi) {
    TRACE_ERROR("Failed to get ldi ", show.te_nh.tunnel_ifh);
    return nullptr;
  }
  const lwldi_pd_ctx* ldi_ctx = engine_context(ldi);
  if (!ldi_ctx) {
    TRACE_ERROR("NULL lwldi_pd_ctx", show.te_nh.tunnel_ifh);
    show.fail(EINVAL);
    return nullptr;
  }
  // build_srte_companion copies this index into the IPv6 companion's image, so a show can alter
  // what the next write of that entry contains.
  show.ctx.srte_nrldi_idx = ldi_ctx->ldi_tbl_idx;
  return ldi_ctx;
}

bool fits_display_array(tunnel_show& show, u32 buckets) {
  // Paths are numbered from 0, so the highest row used is `buckets - 1` and a count equal to
  // PRM_DISP_BUCKETS still passes. Both bucket loops rely on this check having run.
  if (buckets <= PRM_DISP_BUCKETS) return true;
  TRACE_ERROR("te_nh_show: too many paths", buckets);
  return show.fail(ERANGE);
}

/// Null when the resource manager cannot display the bucket.
const prm_disp_attr* display_bucket(u64 hdl, u32 key, u32 path) {
  // One NP's copy is read to stand for all, into that NP's column of the path's row. The answer
  // points into the global array, so the next clear or read of the same row changes what it shows.
  const u32 np = shown_np();
  prm_disp_attr& disp = prm_disp_nrldi[path][np];
  return display_entry(hdl, nr_ldi_table, key, disp, np) ? nullptr : &disp;
}

/// `heading_rc` is the status of the heading's print.
bool print_bucket(tunnel_show& show, u32 heading_rc, const prm_disp_attr& disp) {
  // The heading's status goes along with the entry so that both prints are judged together. The
  // code of a failure goes only to the trace; the show ends with EINVAL.
  const u32 rc = show_entry_anyway(show.shbuf, heading_rc, disp);
  if (rc == 0) return true;
  TRACE_ERROR("SR-TE nrldi print FAILED error=", rc);
  return show.fail(EINVAL);
}

/// Only the bucket itself knows its adjacencies, so it is read back.
void show_bucket_adjacencies(tunnel_show& show, u32 key) {
  prm_get_attr request = make_read_request(nr_ldi_table, key);
  // A bucket that cannot be read back sets the status but does not end the loop in
  // show_srte_paths, so the remaining paths are still shown.
  if (const u32 rc = vyn_prm_srh_nr_ldi_get(show.hdl, &request, 1)) {
    TRACE_ERROR("logical to physical convertion not supported:", rc, key);
    show.status = rc;
    return;
  }

  const char* prefix = show.primary_prefix();
  // The key starts at 0, which is also the value taken below to mean that the bucket has no such
  // adjacency.
  u32 rx_key = 0;
  kord_hw_get_rx_adj_key_from_te_nh_srte_nrldi(request.result, &rx_key);
  if (rx_key) {
    show.status = fib_hal_kord_te_nh_show_get_rx(show.hdl, rx_key, {prefix, "RX "}, show.shbuf);
  } else {
    report_print_failure(show_line(show.shbuf, "\n%sRX is not programmed in srte nrldi\n", prefix),
                         RX_LINE_FAILED);
  }

  u32 tx_key = 0;
  kord_hw_get_tx_adj_key_from_te_nh_srte_nrldi(request.result, &tx_key);
  if (tx_key) {
    show.status = fib_hal_kord_te_nh_show_get_tx(show.hdl, tx_key, {prefix, "TX "}, show.shbuf);
  } else {
    report_print_failure(show_line(show.shbuf, "\n%sTX is not programmed in srte nrldi\n", prefix),
                         TX_LINE_FAILED);
  }
}

bool show_srte_paths(tunnel_show& show) {
  const lwldi_pd_ctx* ldi = find_srte_ldi(show);
  if (!ldi || !fits_display_array(show, show.te_nh.sr_num_path)) return false;

  for (u32 path = 0; path < show.te_nh.sr_num_path; ++path) {
    // The paths' buckets follow one another from the LDI's first index, so path 0 is that index
    // itself and path 2 lies two places further on.
    const u32 key = vyn_prm_lptr_incr(ldi->ldi_tbl_idx, path);
    const prm_disp_attr* disp = display_bucket(show.hdl, key, path);
    if (!disp) {
      TRACE_ERROR("Failed to get sr-te nrldi data from PRM - pwhe rec_shldi ", key);
      return show.fail(EINVAL);
    }
    const u32 rc = show_line(
        show.shbuf, "\n SR-TE NR-LDI H/W Result for path %d [Common to all NPs: index: %s]", path,
        lptr_text(nr_ldi_table, key).text);
    if (!print_bucket(show, rc, *disp)) return false;
    show_bucket_adjacencies(show, key);
  }
  return true;
}

// Goes by the LDI's own bucket count, not by `sr_num_path`, and treats a count of 0 as an error,
// where show_srte_paths would print nothing and go on. It shows the buckets without their
// adjacencies, and reuses the display rows of the primary paths, which have been printed by then.
bool show_srte_backup(tunnel_show& show) {
  const lwldi_pd_ctx* ldi = find_srte_ldi(show);
  if (!ldi || !fits_display_array(show, ldi->nbuckets)) return false;
  if (ldi->nbuckets == 0) {
    TRACE_ERROR("NULL lwldi_pd_ctx", show.te_nh.tunnel_ifh);
    return show.fail(EINVAL);
  }

  for (u32 bucket = 0; bucket < ldi->nbuckets; ++bucket) {
    const u32 key = vyn_prm_lptr_incr(ldi->ldi_tbl_idx, bucket);
    const prm_disp_attr* disp = display_bucket(show.hdl, key, bucket);
    if (!disp) {
      TRACE_ERROR("Failed to get sr-te nrldi data from PRM - rec_shldi ", key);
      return show.fail(EINVAL);
    }
    const u32 rc = show_line(
        show.shbuf, "\n PW-HE NR-LDI H/W Result for path %d [Common to all NPs: index: %s]\n",
        bucket, lptr_text(nr_ldi_table, key).text);
    if (!print_bucket(show, rc, *disp)) return false;
  }
  return true;
}

// ---- The two sides

bool show_related_tunnel(tunnel_show& show) {
  const te_eng_pdctx* other = engine_context(related_tunnel(show.obj));
  if (!other) {
    DBG_ERROR_AS(about(show.te_nh, OPERATION), "ll %d ifh %x failed to get bkup_te_nh",
                 show.te_nh.local_label, show.te_nh.tunnel_ifh);
    return show.fail(EINVAL);
  }
  // A related tunnel that has no entry yet is not an error: nothing is printed and the show goes
  // on.
  if (other->te_nh_idx) {
    show.status =
        fib_hal_kord_te_nh_show_get(show.hdl, &other->te_nh_idx, &other->rx_adj, &other->tx_adj,
                                    nullptr, nullptr, show.backup_prefix(), show.shbuf);
  }
  return true;
}

// The backup lives in a different place for each kind: a plain TE tunnel has a second tunnel
// object, an SR-TE tunnel has the buckets of its LDI, and the remaining kind has a second entry
// named by its own context.
bool show_backup_side(tunnel_show& show) {
  if (is_plain_te(show.te_nh)) return show_related_tunnel(show);
  if (is_srte(show.te_nh)) return show_srte_backup(show);

  const te_eng_pdctx& ctx = show.ctx;
  if (owns_backup_entry(show.te_nh, ctx)) {
    // The one call that passes a path selector, so only this kind of backup has one in its output.
    show.status = fib_hal_kord_te_nh_show_get(show.hdl, &ctx.bkup_te_nh, &ctx.tp_bkup_rx_adj,
                                              &ctx.tp_bkup_tx_adj, &ctx.path_ss, nullptr,
                                              show.backup_prefix(), show.shbuf);
  }
  return true;
}

bool show_tunnel(tunnel_show& show) {
  const te_eng_pdctx& ctx = show.ctx;
  show_context(show);
  // A companion that cannot be shown is traced and does not keep the tunnel's own entry from being
  // shown.
  if (ctx.v6te_nh_idx) {
    show.status = fib_hal_kord_show_v6te(ctx.v6te_nh_idx, show.shbuf, show.hdl);
    if (show.status) TRACE_ERROR("Failed to show v6TE", show.status, ctx.v6te_nh_idx);
  }
  // Without an entry of its own the tunnel has neither side shown, yet the show counts as run to
  // its end.
  if (ctx.te_nh_idx == 0) return true;

  show.status =
      fib_hal_kord_te_nh_show_get(show.hdl, &ctx.te_nh_idx, &ctx.rx_adj, &ctx.tx_adj, nullptr,
                                  &ctx.collapse_tx_adj_idx, show.primary_prefix(), show.shbuf);
  // The primary paths come before the backup because both fill the same display rows, and each row
  // is printed before it is filled again.
  if (is_srte(show.te_nh) && !show_srte_paths(show)) return false;
  return !has_backup_side(show.te_nh) || show_backup_side(show);
}

}  // namespace

u32 fib_hal_kord_te_nh_show(u32 /*object_type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    DBG_ERROR("failed to get prm_hdl rc 0x%x", rc);
    return EINVAL;
  }
  const auto* te_nh = self_buffer<hal_te_nh>(*obj);
  if (!te_nh) {
    DBG_ERROR("failed to get hal_te_nh rc 0x%x", 0);
    return EINVAL;
  }
  // Other kinds of tunnel do not read into these rows here, so only an SR-TE tunnel needs them
  // emptied of what an earlier show left.
  if (is_srte(*te_nh)) clear_displays(prm_disp_nrldi);
  te_eng_pdctx* ctx = engine_context(te_nh);
  if (!ctx) {
    DBG_ERROR_AS(about(*te_nh, OPERATION), "ll %d ifh %x failed to get eng_space",
                 te_nh->local_label, te_nh->tunnel_ifh);
    return EINVAL;
  }

  tunnel_show show{hdl, *obj, *te_nh, *ctx, shbuf};
  // Reached only if no step broke off. The status may still hold an error of a step that went on.
  if (show_tunnel(show)) end_show_walk(*obj);
  return show.status;
}

// Unlike the helpers above it has external linkage, and it takes the size of the line from its
// caller. A label " Backup " with side "RX" gives " Backup RX is not programmed in TE-NH".
void show_unprogrammed_adjacency(fib_hal_shbuf* shbuf, u32 size, const char* label,
                                 const char* side, const char* print_failed) {
  report_print_failure(show_sized(shbuf, size, "\n%s%s is not programmed in TE-NH\n", label, side),
                       print_failed);
}
