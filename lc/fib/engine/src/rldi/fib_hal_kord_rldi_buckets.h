// What the two LDIs that own plain NR-LDI buckets, the placeholder and the collapsed LDI, do alike.
// The messages go out in the name of the caller's source file, `trace_source`.
#pragma once

#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_show.h"

namespace rldi {

inline bool find_prm_handle(const fib_hal_obj& obj, u64& hdl, const trace_file& trace_source,
                            const char* function) {
  if (fib_hal_engine_get_prm_handle(obj.databuf, &hdl) == 0) return true;
  DBG_ERROR_AS({.function = function}, "Unable to get PRM handle");
  return false;
}

/// Prints a bucket under its heading. Failures are only logged, so that the rest is still shown.
template <typename PrintHeading>
void show_bucket(u64 hdl, u32 key, fib_hal_shbuf* shbuf, const trace_file& trace_source,
                 PrintHeading print_heading) {
  prm_disp_attr disp;
  if (const u32 rc = display_entry(hdl, nr_ldi_table, key, disp)) {
    DBG_ERROR("vyn_prm_srh_nr_ldi_get_hw_disp() returned %#x(%s)", rc, cerr_strerror(rc));
  }
  const u32 rc = show_entry_anyway(shbuf, print_heading(), disp);
  if (rc) DBG_ERROR("Error printing nrLDI data: error=%#x", rc);
}

}  // namespace rldi
