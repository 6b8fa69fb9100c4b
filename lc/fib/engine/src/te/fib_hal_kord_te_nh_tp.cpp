// The backup entry of an MPLS-TP tunnel: a second `te_nh` entry, common to all NPs, with the backup
// path's adjacencies and labels.

#include "fib_hal_kord_te_internal.h"
#include "hal_helper.h"

// Programs the entry that an MPLS-TP tunnel falls back on. The entry point resolves the backup
// next hop into a scratch context, copies the two adjacencies into the tunnel's context and builds
// the image from there; if no next hop is known it builds a placeholder instead. Both images go
// through write_tp_backup, which marks the context once the entry is in place. The index in
// `bkup_te_nh` has to be there beforehand, as nothing here reserves one.
TRACE_FILE(te_nh);

using namespace te;

namespace {

constexpr const char* OPERATION = "fib_hal_kord_te_nh_program_tp_bkup_nh";

hw_te_nh build_tp_backup(const hal_te_nh& te_nh, const te_eng_pdctx& ctx) {
  hw_te_nh image{};
  // Taken from the tunnel's context, so the entry point has to store the resolved adjacencies
  // before it calls this.
  image.rx_adj_idx = ctx.tp_bkup_rx_adj;
  image.tx_adj_idx = ctx.tp_bkup_tx_adj;
  image.label1 = te_nh.bkup_ll;
  image.label1_valid = 1;
  // Without a merge point label the second label stays zero and invalid, and the entry carries
  // `bkup_ll` alone.
  if (te_nh.merge_point_label_valid) {
    image.label2 = te_nh.merge_point_label;
    image.label2_valid = 1;
  }
  return image;
}

/// While the backup path is unknown, the tunnel's entry names this one all the same.
hw_te_nh build_tp_backup_placeholder() {
  hw_te_nh image{};
  image.incomplete = 1;
  return image;
}

u32 write_tp_backup(const hal_te_nh& te_nh, te_eng_pdctx& ctx, bool is_new, const hw_te_nh& image) {
  // Only creates are counted, here and on failure; a modify leaves both counters as they are.
  if (is_new) count_event(EVT_PROGRAM);
  const u32 rc = exists_is_ok(
      write_entry(prm_ipv4_hdl, te_nh_table, add_or_mod(is_new), ctx.bkup_te_nh, image));
  if (rc == 0) {
    // Set for the placeholder as well, so the flag says that the entry is written, not that the
    // backup path is known.
    ctx.flags |= TE_FLAG_TP_BKUP;
    return 0;
  }

  if (is_new) count_event(EVT_PROGRAM_FAILED);
  // Only PRM_INVALID_DATA is logged, worded by operation; other codes go back to the caller
  // without a trace from here.
  if (rc == PRM_INVALID_DATA && is_new) {
    TRACE_ERROR("te_nh_create: vyn_prm_srh_add", rc, ctx.bkup_te_nh);
    DBG_ERROR_AS(about(te_nh, OPERATION), "ll %d ifh %x invalid data passed to te_nh add",
                 te_nh.local_label, te_nh.tunnel_ifh);
  } else if (rc == PRM_INVALID_DATA) {
    TRACE_ERROR("te_nh_create: vyn_prm_srh_mod", rc, ctx.bkup_te_nh);
    DBG_ERROR_AS(about(te_nh, OPERATION), "ll %d ifh %x invalid data passed to te_nh modify",
                 te_nh.local_label, te_nh.tunnel_ifh);
  }
  return rc;
}

}  // namespace

write_outcome fib_hal_kord_te_nh_program_tp_bkup_nh(u32 /*object_type*/, fib_hal_obj* obj,
                                                    const hal_te_nh* te_nh, te_eng_pdctx* ctx) {
  // No index means no backup entry to write, and the empty outcome does not stop the caller.
  if (ctx->bkup_te_nh == 0) return {};

  const bool is_new = obj->action == FIB_HAL_ACTION_CREATE;
  u32 found_type = 0;
  const nh_all* nh = fib_hal_get_helper_nh_all_object_buffer(0, &found_type, obj->databuf);
  if (!nh) {
    TRACE_ERROR("te_nh_create: null nh_all", te_nh->tunnel_ifh);
    DBG_ERROR_AS(about(*te_nh, OPERATION), "ll %d ifh %x Failed to get nh_all", te_nh->local_label,
                 te_nh->tunnel_ifh);
    // The primary path comes up even so.
    const u32 rc = write_tp_backup(*te_nh, *ctx, is_new, build_tp_backup_placeholder());
    return {.status = rc, .stopped = rc == PRM_INVALID_DATA};
  }

  // The tunnel's own context describes the primary path.
  te_eng_pdctx backup_path{};
  // An unresolved next hop stops the caller, unlike a missing one, and leaves both the stored
  // adjacencies and the entry untouched.
  if (const u32 rc = fib_hal_kord_te_nh_get_nh_rx_tx(&backup_path, nh)) {
    TRACE_ERROR("te_nh_create: get_nh_rx_tx", rc, te_nh->tunnel_ifh);
    DBG_ERROR_AS(about(*te_nh, OPERATION), "ll %d ifh %x Faield to get backup rx_tx",
                 te_nh->local_label, te_nh->tunnel_ifh);
    return {.status = rc, .stopped = true};
  }
  ctx->tp_bkup_rx_adj = backup_path.rx_adj;
  ctx->tp_bkup_tx_adj = backup_path.tx_adj;

  TRACE_EVENT("te_nh_program_tp_bkup_nh", te_nh->tunnel_ifh, backup_path.rx_adj, backup_path.tx_adj,
              ctx->bkup_te_nh);
  DBG_EVENT_AS(about(*te_nh, OPERATION),
               "%s tunnel ifh %x ll %dol %d mp %d rx_adj %x tx_adj %x backup-te-nh(BE) %x,  "
               "path selctor(BE) %x, ",
               kind_text(*te_nh), te_nh->tunnel_ifh, te_nh->local_label, te_nh->outlabel,
               te_nh->merge_point_label, backup_path.rx_adj, backup_path.tx_adj, ctx->bkup_te_nh,
               ctx->path_ss);
  const u32 rc = write_tp_backup(*te_nh, *ctx, is_new, build_tp_backup(*te_nh, *ctx));
  // Only PRM_INVALID_DATA stops the caller; another failure is reported in the status alone.
  return {.status = rc, .stopped = rc == PRM_INVALID_DATA};
}
