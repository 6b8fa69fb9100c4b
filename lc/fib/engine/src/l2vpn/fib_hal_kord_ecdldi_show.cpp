// Makes an ECD LDI and its notification readable: in the show buffer, or as trace events. A refused
// line ends the show, except within a block of tx lists or a path, where it ends only that.

#include <cstdio>

#include "fib_hal_kord_ecdldi_internal.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"

// Prints an ECD LDI's context, its programmed entry and its notification, or writes the paths of a
// notification to the trace. The show goes from the context to the notification's heading and on
// to the form that its recursion level calls for; both forms end in the same printing of IGP
// paths. The log follows the same two forms without a show buffer. Path counts in a notification
// may exceed its arrays, so both outputs bound them before reading.
TRACE_FILE(ecdldi);

using l2vpn::first_of;

namespace {

constexpr u32 LINE_SIZE = 240;
constexpr u32 TX_LIST_SIZE = 256;

constexpr const char* HEADER_INDENT = "   ";
constexpr const char* BLOCK_INDENT = "     ";
constexpr const char* PATH_ID_INDENT = "       ";
constexpr const char* PATH_INDENT = "         ";

constexpr const char* FAILED = "FIB_HAL_SPRINTF_TO_SHBUF failed";
constexpr const char* FAILED_FOR_IGP = "FIB_HAL_SPRINTF_TO_SHBUF failed for IGP";

/// Records a refused print under `label`. Answers `rc`.
u32 traced(const char* label, u32 rc) {
  if (rc) TRACE_ERROR(label, rc);
  return rc;
}

// ---- Show

u32 fib_hal_kord_ecdldi_show_txlist(const ecd_txl_db* txl_db, fib_hal_shbuf* shbuf,
                                    const char* indent) {
  u32 rc = show_sized(shbuf, TX_LIST_SIZE, "%s  Txlist info follows (Tx lists: %d):\n", indent,
                      txl_db->num_txl);
  // A count beyond the array is printed in the heading, but none of its lists is. This differs
  // from the path counts, which `first_of` cuts down to what fits.
  const u32 count = txl_db->num_txl <= ECD_MAX_TX_LISTS ? txl_db->num_txl : 0;
  for (u32 n = 0; rc == 0 && n < count; ++n) {
    const ecd_txl_info& list = txl_db->txl_info[n];
    // In these bitmaps path 0 is the top bit of `bmap[0]`, so a list of paths 0 and 2 reads
    // 0xa0000000, and path 32 is the top bit of `bmap[1]`.
    rc = show_sized(shbuf, TX_LIST_SIZE,
                    "%s    Tx list %d\n"
                    "%s      Tx list id: %d\n"
                    "%s      Num ECMP matching Tx list: %d\n"
                    "%s      Txlist bmap[0] 0x%08x\n"
                    "%s      Txlist bmap[1] 0x%08x\n\n",
                    indent, n, indent, list.txl_id, indent, list.num_ecmp, indent, list.bmap[0],
                    indent, list.bmap[1]);
  }
  return traced(FAILED, rc);
}

// Takes two prints, since the end of the line depends on whether the interface handle is valid.
// Neither ends the last line: the backup text that follows begins with the newline.
u32 show_primary(const ecd_l2_path_info& info, fib_hal_shbuf* shbuf, const char* indent) {
  const ecd_l2_egress& path = info.primary_path;
  u32 rc = show_sized(shbuf, LINE_SIZE,
                      " %s is_unresolved: %d \n"
                      " %s Primary path: is_lag: %d, sfp_or_lagid: %#x, \n"
                      " %s use sat lag hash %d, sat lag hash %#x, \n"
                      " %s is_bvi %d, ",
                      indent, info.is_unresolved, indent, path.is_lag, path.sfp_or_lagid, indent,
                      path.use_sat_lag_hash, path.sat_lag_hash, indent, path.is_bvi);
  if (rc) return traced(FAILED_FOR_IGP, rc);

  rc = path.is_ifh_valid ? show_sized(shbuf, LINE_SIZE, "ifhandle: %#x", path.ifhandle)
                         : show_sized(shbuf, LINE_SIZE, "%s Primary ifhandle is not valid", indent);
  return traced("FIB_HAL_SPRINTF_TO_SHBUF failed for Primary", rc);
}

u32 show_backup(const ecd_l2_egress& path, fib_hal_shbuf* shbuf, const char* indent) {
  u32 rc = show_sized(shbuf, LINE_SIZE,
                      "\n %s Backup path: is_lag: %d, sfp_or_lagid: %#x,  is_bvi: %d, ", indent,
                      path.is_lag, path.sfp_or_lagid, path.is_bvi);
  if (rc) return traced("FIB_HAL_SPRINTF_TO_SHBUF failed for Bkup", rc);

  // The blank line that parts one path from the next comes from this print, in both of its forms.
  rc = path.is_ifh_valid
           ? show_sized(shbuf, LINE_SIZE, "%s ifhandle: %#x \n\n", indent, path.ifhandle)
           : show_sized(shbuf, LINE_SIZE, "%s Bkup ifhandle is not valid \n\n", indent);
  return traced("FIB_HAL_SPRINTF_TO_SHBUF failed for backup", rc);
}

// A path without a backup still gets a line saying so, which also ends the line that the primary
// path left open.
u32 fib_hal_kord_ecdldi_show_path_info(const ecd_l2_path_info* info, fib_hal_shbuf* shbuf,
                                       const char* indent) {
  if (const u32 rc = show_primary(*info, shbuf, indent)) return rc;
  if (info->is_bkup_valid) return show_backup(info->bkup_path, shbuf, indent);
  return traced(
      "FIB_HAL_SPRINTF_TO_SHBUF failed for Bkup path",
      show_sized(shbuf, LINE_SIZE, "\n %s Bkup path: Not avalaible or Not valid \n\n", indent));
}

// Both recursion levels print their IGP paths here. Only a refused heading or path id is passed
// up; a refusal inside the tx lists or a path's own text is traced and dropped, and the next path
// is still tried. `path_id_failed` changes nothing but the label a refused id is traced under.
u32 show_igp_paths(const ecd_txl_db& txl_db, std::span<const ecd_l2_path_info> paths,
                   fib_hal_shbuf* shbuf, const char* path_id_failed) {
  fib_hal_kord_ecdldi_show_txlist(&txl_db, shbuf, BLOCK_INDENT);
  if (const u32 rc = show_sized(shbuf, LINE_SIZE, " %s IGP Paths info : \n", BLOCK_INDENT)) {
    return traced(FAILED, rc);
  }
  for (u32 i = 0; i < paths.size(); ++i) {
    if (const u32 rc = show_sized(shbuf, LINE_SIZE, " %s IGP Path Id: %d\n", PATH_ID_INDENT, i)) {
      return traced(path_id_failed, rc);
    }
    fib_hal_kord_ecdldi_show_path_info(&paths[i], shbuf, PATH_INDENT);
  }
  return 0;
}

u32 show_igp_form(const s_l2fib_notify& notify, fib_hal_shbuf* shbuf) {
  const u32 rc = show_sized(shbuf, LINE_SIZE,
                            "\n %s recursion_level: %d (RECURSION_NONE), IGP num_paths: %d\n",
                            HEADER_INDENT, notify.recursion_level, notify.num_paths);
  if (rc) return traced(FAILED, rc);

  const igp_path_info& body = notify.body.igp;
  // The heading above shows the count as notified, so it can name more paths than are listed here.
  return show_igp_paths(body.txl_db, first_of(body.paths, notify.num_paths), shbuf, FAILED_FOR_IGP);
}

u32 show_bgp_form(const s_l2fib_notify& notify, fib_hal_shbuf* shbuf) {
  u32 rc = show_sized(shbuf, LINE_SIZE,
                      "\n %s recursion_level: %d (RECURSION_ONE), BGP num of paths: %d",
                      HEADER_INDENT, notify.recursion_level, notify.num_paths);
  if (rc) return traced(FAILED, rc);

  const auto entries = first_of(notify.body.bgp, notify.num_paths);
  for (u32 k = 0; rc == 0 && k < entries.size(); ++k) {
    rc = show_sized(shbuf, LINE_SIZE, "\n %s  BGP Path Id: %d\n", HEADER_INDENT, k);
    if (rc) return traced(FAILED_FOR_IGP, rc);

    const bgp_path_info& entry = entries[k];
    // The loop tests this result, so a refusal passed up from one BGP path keeps the later ones
    // from being printed.
    rc = show_igp_paths(entry.txl_db, first_of(entry.paths, entry.num_of_igp_path), shbuf, FAILED);
  }
  return rc;
}

u32 show_notification(const s_l2fib_notify& notify, fib_hal_shbuf* shbuf) {
  const u32 rc = show_sized(shbuf, LINE_SIZE,
                            "\n %s L3 to L2 NOTIFICATION DATA :\n\n %s l2vpn_ldi_index (BE): %#x ",
                            HEADER_INDENT, HEADER_INDENT, notify.l2vpn_ldi_index);
  if (rc) return traced(FAILED_FOR_IGP, rc);

  // The level decides which member of `body` was filled, so it has to be tested before either is
  // read.
  if (notify.recursion_level == RECURSION_NONE) return show_igp_form(notify, shbuf);
  if (notify.recursion_level == RECURSION_ONE) return show_bgp_form(notify, shbuf);
  // An unknown level goes to standard output, not to the show buffer, and is not counted as a
  // failure.
  std::printf("\n %s This recursion level: %d NOT SUPPORTED\n", HEADER_INDENT,
              notify.recursion_level);
  return 0;
}

u32 show_context(u64 hdl, const ecdldi_pd_ctx& ctx, fib_hal_shbuf* shbuf) {
  const u32 rc = show_sized(shbuf, LINE_SIZE,
                            "\n ECD LDI platform context data: (0x%p)\n"
                            " %s L2VPN LDI index (BE): %#x \n"
                            " %s Preferred path index (BE): 0x%x \n"
                            " %s flags=%#x \n\n",
                            static_cast<const void*>(&ctx), HEADER_INDENT, ctx.l2vpn_ldi_idx,
                            HEADER_INDENT, ctx.pref_path_ldi_idx, HEADER_INDENT, ctx.flags);
  if (rc) return traced(FAILED, rc);
  // An index that is only reserved has no entry to read back, and after a delete the flag is clear
  // again.
  if (!(ctx.flags & ECDLDI_FLAG_PROGRAMMED)) return 0;

  prm_disp_attr disp;
  // A failed read is traced and then answered with 0, so that the notification is still shown.
  if (const u32 display_rc = display_entry(hdl, l2vpn_ldi_table, ctx.l2vpn_ldi_idx, disp)) {
    TRACE_ERROR("Failed to get l2vpn_ldi_result from prm", display_rc, ctx.l2vpn_ldi_idx);
    return 0;
  }
  return traced(FAILED, show_entry(shbuf, disp));
}

// ---- Log

/// A path takes three records.
using path_labels = const char* [3];
// The labels are all that tells the two forms apart in the trace.
constexpr path_labels IGP_FORM_LABELS = {"notif1:", "notif2:", "notif3:"};
constexpr path_labels BGP_FORM_LABELS = {"notif21:", "notif22:", "notif23:"};

void log_paths(std::span<const ecd_l2_path_info> paths, const path_labels& labels) {
  for (const ecd_l2_path_info& path : paths) {
    const ecd_l2_egress& primary = path.primary_path;
    const ecd_l2_egress& bkup = path.bkup_path;
    // The records carry no path number, so a path is known only by its place in the order: two IGP
    // paths give `notif1:` to `notif3:` twice. The fields are spread by position, and the primary
    // path's `is_bvi` comes only in the third record.
    TRACE_EVENT(labels[0], path.is_unresolved, primary.ifhandle, primary.is_ifh_valid,
                primary.sfp_or_lagid, primary.is_lag, primary.sat_lag_hash);
    TRACE_EVENT(labels[1], primary.use_sat_lag_hash, path.is_bkup_valid, bkup.ifhandle,
                bkup.is_ifh_valid, bkup.sfp_or_lagid, bkup.is_lag);
    TRACE_EVENT(labels[2], bkup.sat_lag_hash, bkup.use_sat_lag_hash, primary.is_bvi, bkup.is_bvi);
  }
}

}  // namespace

// Works on its own copy of the notification. A missing context is traced but answered with 0,
// whereas a missing PRM handle gives EINVAL.
u32 fib_hal_engine_ecdldi_show(const ecdldi_pd_ctx* ctx, fib_hal_shbuf* shbuf, fib_hal_obj* obj,
                               s_l2fib_notify notify) {
  if (!ctx) {
    TRACE_ERROR("Null ecdldi_eng_pd_ctx for fib_hal_engine_ecdldi_show");
    return 0;
  }
  u64 hdl = 0;
  // The handle is fetched whether or not an entry is programmed, so a failure here also keeps the
  // notification from being shown.
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj ? obj->databuf : nullptr, &hdl)) {
    TRACE_ERROR("failed to get prm handle objtype FIB_HAL_OBJECT_ECDLDI", rc);
    return EINVAL;
  }
  if (const u32 rc = show_context(hdl, *ctx, shbuf)) return rc;
  if (const u32 rc = show_notification(notify, shbuf)) return rc;
  std::printf("\n---- End of platform context data ----\n");
  return 0;
}

void fib_hal_engine_log_notif_data(const void* /*unused_first*/, const hal_ecdldi* ecdldi,
                                   const s_l2fib_notify* notify, const void* /*unused_fourth*/,
                                   i32 fromwhichplace) {
  // Written before any check, so the call leaves a mark in the trace even when there is nothing to
  // log.
  TRACE_EVENT("THIS NOT ERRORS BUT THE ECD NOTIFICATION INFOS: notif:ecdldi fromwhich",
              fromwhichplace);
  if (!ecdldi) return;
  // A P2MP LDI is notified with a record of another type, so `notify` is not read for it.
  if (ecdldi->is_p2mp) {
    TRACE_EVENT("notif:ecdldi is p2mp");
    return;
  }
  if (!notify) return;

  TRACE_EVENT("notif:ecdldi is regular", notify->recursion_level, notify->num_paths);
  if (notify->recursion_level == RECURSION_NONE) {
    log_paths(first_of(notify->body.igp.paths, notify->num_paths), IGP_FORM_LABELS);
  } else if (notify->recursion_level == RECURSION_ONE) {
    // The records do not say which BGP path they belong to. Entries with two and three IGP paths
    // give fifteen records in a row under the same three labels.
    for (const bgp_path_info& entry : first_of(notify->body.bgp, notify->num_paths)) {
      log_paths(first_of(entry.paths, entry.num_of_igp_path), BGP_FORM_LABELS);
    }
  } else {
    TRACE_EVENT("notif:reclevel unknown", notify->recursion_level, notify->num_paths);
  }
}
