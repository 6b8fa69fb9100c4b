// The show of a recursive LDI. The first display or print that fails ends it.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_rldi_internal.h"
#include "fib_hal_kord_show.h"

// Prints a summary of the engine context, then reads the LDI's entries back from hardware and
// prints them path by path. A PW-HE LDI with dummies also gets its NR-LDI buckets shown and, in
// leaf mode, its dummy leaf. The result of each heading is handed to show_entry_after, so one
// return code covers heading and entry and can stop the path loop.
TRACE_FILE(rec_shldi);

using namespace rldi;

namespace {

u32 show_path(u64 hdl, const hal_rec_shldi_attr& attr, u32 path, fib_hal_shbuf* shbuf) {
  const rldi_pd_ctx& ctx = *engine_context(&attr);
  // IP encapsulation LDIs are written to the NR-LDI table, so their index has to be looked up
  // there and not among the R-LDIs.
  const np_table& table = ctx.flags & RLDI_FLAG_IPENCAP ? nr_ldi_table : r_ldi_table;
  const u32 key = vyn_prm_lptr_incr(ctx.rldi_table_idx, path);
  prm_disp_attr disp;
  if (const u32 rc = display_entry(hdl, table, key, disp, PRM_ALL_NPS, path)) {
    TRACE_ERROR("vyn_prm_srh_r_ldi_get_hw_disp returned", rc, key);
    return rc;
  }

  const char* heading =
      is_pwhe(hal_context(&attr))
          ? "\nPW-HE R-LDI H/W Result for path %d [index: %s] (common to all NPs):\n"
          : "\nR-LDI H/W Result for path %d [index: %s] (common to all NPs):\n";
  const u32 rc =
      show_entry_after(shbuf, show_line(shbuf, heading, path, lptr_text(table, key).text), disp);
  if (rc) TRACE_ERROR("Error printing rLDI data: error", rc);
  return rc;
}

u32 show_pwhe_leaf(u64 hdl, const hal_pwhe_leaf& leaf, fib_hal_shbuf* shbuf) {
  // A copy, so that the changed display_size does not reach ip_leaf_table itself.
  np_table dummy_leaves = ip_leaf_table;
  dummy_leaves.display_size = 0;
  prm_disp_attr disp;
  if (const u32 rc = display_entry(hdl, dummy_leaves, leaf.leaf_idx, disp)) {
    TRACE_ERROR("Failed to get the Dummy ip_leaf_result from prm", rc, leaf.leaf_idx);
    return rc;
  }
  const u32 heading_rc = show_line(
      shbuf, "\n PW-HE LEAF H/W Result [index: %#x (BE)] (common to all NPs):\n", leaf.leaf_idx);
  return show_entry_after(shbuf, heading_rc, disp);
}

/// The buckets are the same on every NP, so the first running one speaks for all.
u32 show_pwhe_buckets(u64 hdl, const hal_pwhe_nrldi& nrldi, fib_hal_shbuf* shbuf) {
  const running_nps nps;
  if (nps.empty()) return 0;

  // PRM_DISP_BUCKETS bounds the display array, so buckets beyond it are not shown.
  for (u32 bucket = 0; bucket < nrldi.nbuckets && bucket < PRM_DISP_BUCKETS; ++bucket) {
    prm_disp_attr& disp = prm_disp_nrldi[bucket][nps.front()];
    const u32 key = vyn_prm_lptr_incr(nrldi.ldi_tbl_idx, bucket);
    if (const u32 rc = display_entry(hdl, nr_ldi_table, key, disp, nps.front())) {
      TRACE_ERROR("Failed to get pbts dummy nrldi data from PRM - pwhe rec_shldi ", rc, key);
      return rc;
    }

    const u32 heading_rc = show_line(
        shbuf, "\n PW-HE NR-LDI H/W Result for path %d [Common to all NPs: index: %#x (BE)]\n",
        bucket, nrldi.ldi_tbl_idx + bucket);
    const u32 rc = show_entry_after(shbuf, heading_rc, disp);
    // report_print_failure decides whether the code counts as a failure; only then does the loop
    // end early.
    if (report_print_failure(rc, "PWHE nrldi print FAILED error")) {
      TRACE_ERROR("PWHE nrldi print FAILED error=", rc);
      return rc;
    }
  }
  return 0;
}

u32 show_pwhe_dummies(u64 hdl, const hal_rec_shldi_attr& attr, fib_hal_shbuf* shbuf) {
  if (!is_pwhe(hal_context(&attr)) || !has_pwhe_dummies(attr)) return 0;
  // The dummy leaf is shown only for NPs in leaf mode; the buckets are shown in both modes.
  if (np_specific.pholdr_leaf_mode) {
    if (const u32 rc = show_pwhe_leaf(hdl, *attr.pwhe_leaf, shbuf)) return rc;
  }
  return show_pwhe_buckets(hdl, *attr.pwhe_nrldi, shbuf);
}

}  // namespace

u32 fib_hal_engine_rec_shldi_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  // show_pwhe_buckets fills prm_disp_nrldi, which outlives the call, so data from an earlier show
  // is cleared first.
  clear_displays(prm_disp_nrldi);
  u64 hdl = 0;
  if (const u32 rc = get_prm_handle(obj->databuf, hdl)) return rc;
  const auto* attr = self_buffer<hal_rec_shldi_attr>(*obj);
  const rldi_pd_ctx* ctx = engine_context(attr);
  if (!ctx) {
    TRACE_ERROR("Null attribute buffer", attr);
    return EINVAL;
  }

  u32 rc = show_line(shbuf,
                     "\nrLDI eng ctx:\n flags: 0x%x, rldi_table_idx: 0x%x, num_entries: 0x%x,\n"
                     " urpf_ptr: 0x%x, is_fastnrldi: 0x%x\n",
                     ctx->flags, ctx->rldi_table_idx, ctx->num_entries, ctx->urpf_ptr,
                     fib_hal_engine_is_rldi_fastnrldi_case(ctx));
  // HAL_RLDI_MAX_PATHS caps nbukts, and a failed summary line keeps the loop from starting. The
  // dummies belong to the LDI and not to a path, so with 3 paths they are printed three times,
  // once after each entry.
  for (u32 path = 0; rc == 0 && path < attr->nbukts && path < HAL_RLDI_MAX_PATHS; ++path) {
    rc = show_path(hdl, *attr, path, shbuf);
    if (rc == 0) rc = show_pwhe_dummies(hdl, *attr, shbuf);
  }
  return rc;
}
