// Fasttrack: the leaves of an LDI with a single path point straight at its next hop. An IP LDI
// then needs no block; the LDI of a TE midpoint label keeps its block as well.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_nrlwldi_internal.h"
#include "fib_hal_kord_te.h"
#include "hal_srv6.h"

// Two shortcuts are decided here at different points of a modify. takes_fasttrack is asked before
// the main block is touched, and on a yes vyn_lwldi_process_fasttrack runs in place of building
// buckets. vyn_lwldi_process_mpls_fasttrack runs later, once the main block and its companions are
// settled, and decides afresh each time. The two exclude each other: the IP test refuses an LDI
// with a label, the MPLS test requires one. Their outcome reaches the leaves through the context
// flags and the transition fields of the update.
TRACE_FILE(nrlwldi);

u8 vyn_lwldi_qualifies_for_fasttrack(u8 nbuckets, const hal_lwldi* lwldi, const hal_li* li,
                                     const hal_sr6info* sr6info) {
  const bool is_srv6_endpoint = sr6info && sr6info->primary.srv6_func.is_end_oper;
  const bool qualifies = fib_hal_kord_is_lsr_midpt_collapse_supported() && nbuckets == 1 &&
                         np_specific.pholdr_leaf_mode && lwldi &&
                         !lwldi->lw_type_flags.no_fasttrack && !li &&
                         lwldi->lw_type_flags.is_ip_ldi && !is_srv6_endpoint;
  DBG_EVENT("qualifies for fasttrack: %d", qualifies);
  return qualifies;
}

namespace ldi {
namespace {

bool vyn_lwldi_qualifies_for_mpls_fasttrack(const hal_li* li, const nh_all* nh) {
  if (!fib_hal_kord_is_lsr_midpt_collapse_supported() || !li || !nh) return false;
  if (li->no_fasttrack || li->sub_type != FIB_HAL_LI_TE_MIDPOINT) return false;

  // A protected label with no LFA label, a valid backup label and tunnel label 100 is refused;
  // with tunnel label 0 this test lets it through.
  const bool backup_pushes_two_labels = li->is_protected && !li->lfa_lbl_valid &&
                                        li->bkup_lbl_valid && li->tunnel_lbl_valid &&
                                        li->tunnel_label != 0;
  if (backup_pushes_two_labels) return false;
  if (nh->type != FIB_HAL_OBJECT_TE_NH) return true;

  // A TE next hop qualifies only while its tunnel has a context with a nonzero
  // collapse_tx_adj_idx.
  const te_eng_pdctx* tunnel = engine_context(&nh->u.te_nh);
  return tunnel && tunnel->collapse_tx_adj_idx != 0;
}

// Not qualifying also returns 0, so the caller tells the outcome by LWLDI_FLAG_MPLS_FASTTRACK,
// which is set only after the next hop step has succeeded.
u32 enter_mpls_fasttrack_if_qualified(const lwldi_update& update) {
  const auto* li = path_buffer<hal_li>(update.obj, FIB_HAL_OBJECT_LI);
  const auto* nh = path_buffer<nh_all>(update.obj, FIB_HAL_OBJECT_PI_NH);
  if (!vyn_lwldi_qualifies_for_mpls_fasttrack(li, nh) ||
      !vyn_nh_all_qualifies_for_mpls_fasttrack(1, nh)) {
    return 0;
  }
  if (const u32 rc = vyn_fib_hal_kord_nhinfo_process_mpls_fasttrack(nh, &update.ctx)) return rc;
  update.ctx.flags |= LWLDI_FLAG_MPLS_FASTTRACK | LWLDI_FLAG_IN_HW;
  update.ctx.mpls_special_val = engine_context(li);
  return 0;
}

}  // namespace

bool takes_fasttrack(const fib_hal_obj& obj, const hal_lwldi& lwldi, u8 nbuckets) {
  const auto* li = path_buffer<hal_li>(obj, FIB_HAL_OBJECT_LI);
  const auto* nh = path_buffer<nh_all>(obj, FIB_HAL_OBJECT_PI_NH);
  const auto* sr6info = path_buffer<hal_sr6info>(obj, FIB_HAL_OBJECT_SR6INFO);
  return vyn_lwldi_qualifies_for_fasttrack(nbuckets, &lwldi, li, sr6info) && nh &&
         vyn_nh_all_qualifies_for_fasttrack(nbuckets, nh);
}

u32 vyn_lwldi_process_fasttrack(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  const auto* nh = path_buffer<nh_all>(update.obj, FIB_HAL_OBJECT_PI_NH);
  if (const u32 rc = vyn_fib_hal_kord_nhinfo_process_fasttrack(nh, &ctx.fasttrack_nh_ref)) {
    return rc;
  }
  ctx.flags |= LWLDI_FLAG_FASTTRACK | LWLDI_FLAG_IN_HW;
  // The leaves still point at the old block, so it is marked for the cleanup and not freed here.
  // shift_versions has already copied its index to prev_ldi_tbl_idx, so zeroing the current one
  // loses nothing: index 0x40 becomes previous 0x40, current 0.
  if (ctx.ldi_tbl_idx) ctx.flags |= LWLDI_FLAG_PREV_BLOCK_FREE;
  ctx.ldi_tbl_idx = 0;
  // Set even if the LDI was under fasttrack before, so that a modify walks the leaves whenever the
  // next hop is processed.
  update.fasttrack_transition = true;
  return 0;
}

u32 vyn_lwldi_process_mpls_fasttrack(lwldi_update& update) {
  lwldi_pd_ctx& ctx = update.ctx;
  const bool was_in_force = ctx.flags & LWLDI_FLAG_MPLS_FASTTRACK;
  // Cleared before the test, so that an LDI which no longer qualifies, or whose processing fails,
  // does not keep the flag.
  ctx.flags &= ~LWLDI_FLAG_MPLS_FASTTRACK;

  const bool is_candidate = ctx.nbuckets == 1 && !(ctx.flags & LWLDI_FLAG_FASTTRACK);
  const u32 rc = is_candidate ? enter_mpls_fasttrack_if_qualified(update) : 0;
  if (rc) TRACE_ERROR("lwldi_process_mpls_fasttrack failed rc=0x%x", rc);
  // Entering, staying in and leaving all need the leaves rewritten; only false before and false
  // after needs no walk.
  update.fasttrack_mpls_leaf_upd_reqd = was_in_force || (ctx.flags & LWLDI_FLAG_MPLS_FASTTRACK);
  return rc;
}

}  // namespace ldi
