// The show of a light-weight LDI: the label stacks of its SR-TE paths. Its context and its blocks
// are part of the leaf's show.

#include <algorithm>

#include "fib_hal_kord_label.h"
#include "fib_hal_kord_nrlwldi_internal.h"
#include "fib_hal_kord_show.h"

// Prints the hardware copies of the label stacks, path by path. show_paths finds the LDI and picks
// the paths with an SR-TE label, and show_stacks then handles the primary and, if protected, the
// backup stack of each. A stack is fetched from the NPs in full before any of it is printed,
// because print_stack compares the copies to choose between one common result and one per NP. The
// LDI and its context are only read.
TRACE_FILE(nrlwldi);

using namespace ldi;

namespace {

/// In the order of the entries in a label's block.
constexpr const char* STACK_NAMES[] = {"Primary", "Backup"};

using np_displays = prm_disp_attr[PRM_DISP_NPS];

// Stops at the first NP that fails, since an incomplete set of copies cannot be compared;
// show_stacks then leaves without printing this stack.
u32 fetch_stack(u64 hdl, u32 lptr, np_displays& displays) {
  return for_each_np({.stop = stop_at::any_failure}, [&](u32 np) {
    const u32 rc = display_entry(hdl, sr_te_lspa_table, lptr, displays[np], np);
    if (rc) TRACE_ERROR("error: failed to get nrldi data", rc, lptr, np);
    return rc;
  });
}

u32 print_copy(fib_hal_shbuf* shbuf, const prm_disp_attr& display) {
  const u32 rc = show_entry(shbuf, display);
  if (rc) TRACE_ERROR("error: nrldi sprintf to shbuf failed", rc);
  return rc;
}

u32 print_stack(fib_hal_shbuf* shbuf, const char* name, u32 path, u32 lptr,
                const np_displays& displays) {
  const running_nps nps;
  const lptr_text index(sr_te_lspa_table, lptr);
  const bool alike = std::ranges::all_of(nps, [&](u32 np) {
    return std::ranges::equal(displays[np].disp_text, displays[0].disp_text);
  });
  // Equal texts are printed once under a common heading. If one NP differs, each copy gets its own
  // heading with the NP id, which shows where the tables disagree.
  if (alike) {
    show_line(shbuf, "\nSR TE LI %s H/W Result for path %d [index: %s common to all NPs]:\n", name,
              path, index.text);
    return print_copy(shbuf, displays[nps.front()]);
  }

  // Nothing stops this loop, so a copy that fails to print does not hide those of the other NPs.
  return for_each_np({.stop = stop_at::nothing}, [&](u32 np) {
    show_line(shbuf, "\nSR TE LI %s (NR-LDI) H/W Result for path %d [NP Id: %d index: %s]\n", name,
              path, np, index.text);
    return print_copy(shbuf, displays[np]);
  });
}

// A null context is traced here, and both callers turn it into EINVAL.
const lwldi_pd_ctx* checked_context(const hal_lwldi* lwldi) {
  const lwldi_pd_ctx* ctx = engine_context(lwldi);
  if (!ctx) TRACE_ERROR("error: lwldi_pd_ctx is NULL", lwldi);
  return ctx;
}

u32 show_stacks(const hal_lwldi* lwldi, u32 path, const hal_li* li, fib_hal_shbuf* shbuf) {
  const lwldi_pd_ctx* ctx = checked_context(lwldi);
  if (!ctx) return EINVAL;
  const label_pd_ctx* label = engine_context(li);
  if (!label) {
    TRACE_ERROR("error: label_pd_ctx is NULL", path);
    return EINVAL;
  }

  // Any protocol other than IPv6 reads through the IPv4 handle.
  const u64 hdl = ctx->proto == FIB_HAL_PROTO_IPV6 ? prm_ipv6_hdl : prm_ipv4_hdl;
  // The backup entry directly follows the primary, so stack 0 reads sr_te_lspa_tbl_idx itself and
  // stack 1 the entry after it. The limit of 2 also keeps the index within STACK_NAMES.
  const u32 stacks = li->is_protected ? 2 : 1;
  u32 status = 0;
  for (u32 stack = 0; stack < stacks; ++stack) {
    const u32 lptr = vyn_prm_lptr_incr(label->sr_te_lspa_tbl_idx, stack);
    // Zeroed for each stack, so that no text of the primary is left when the backup is read.
    np_displays displays{};
    if (const u32 rc = fetch_stack(hdl, lptr, displays)) return rc;
    // A print failure is remembered and the backup is still shown, whereas a failed read above
    // ends the path at once.
    keep_first_failure(status, print_stack(shbuf, STACK_NAMES[stack], path, lptr, displays));
  }
  return status;
}

u32 show_paths(fib_hal_obj& obj, fib_hal_shbuf* shbuf) {
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl)) {
    TRACE_ERROR("error: fib_hal_engine_get_prm_handle() failed", rc);
    return EINVAL;
  }
  const auto* lwldi = self_buffer<hal_lwldi>(obj);
  if (!lwldi) {
    TRACE_ERROR("error: get self_buf for nrlwldi show failed");
    return EINVAL;
  }
  const lwldi_pd_ctx* ctx = checked_context(lwldi);
  if (!ctx) return EINVAL;

  u32 rc = 0;
  // The bound is the bucket count held in the context, so an LDI whose count is still 0 prints
  // nothing and succeeds.
  for (u16 path = 0; path < ctx->nbuckets; ++path) {
    const auto* li = path_buffer<hal_li>(obj, FIB_HAL_OBJECT_LI, path);
    // A path with no label, or with another kind of label, is passed over without an error: of
    // three paths with SR-TE on path 1 alone, only path 1 is printed.
    if (!li || li->sub_type != FIB_HAL_LI_SR_TE) continue;
    rc = fib_hal_get_sr_te_li_hw_data(&obj, lwldi, path, li, shbuf);
    if (rc) {
      TRACE_ERROR("error: failed to get SR TE NR-LDI hw data", rc, path,
                  li->base.pi_obj_identifier);
    }
  }
  return rc;
}

}  // namespace

// Works from the LDI and the label alone and does not read the object. It checks the context again
// through show_stacks, so it does not depend on show_paths having run.
u32 fib_hal_get_sr_te_li_hw_data(fib_hal_obj* /*obj*/, const hal_lwldi* lwldi, u16 path_index,
                                 const hal_li* li, fib_hal_shbuf* shbuf) {
  const u32 rc = show_stacks(lwldi, path_index, li, shbuf);
  TRACE_EVENT("fib_hal_get_sr_te_li_hw_data exit", rc, path_index);
  return rc;
}

u32 fib_hal_kord_nrlwldi_ip_show(u32 /*type*/, fib_hal_obj* obj, fib_hal_shbuf* shbuf) {
  const u32 rc = show_paths(*obj, shbuf);
  TRACE_EVENT("fib_hal_kord_nrlwldi_ip_show exit", rc);
  return rc;
}
