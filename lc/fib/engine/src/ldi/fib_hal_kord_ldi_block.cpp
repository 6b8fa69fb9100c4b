#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_trace.h"

TRACE_FILE(nrlwldi);

u32 fib_hal_kord_nrlwldi_fast_free_abort(u32 num_entries, const u32* base) {
  if (num_entries != 1 || *base != 0) return 0;
  TRACE_EVENT("Trying to free H/W NRLDI index of 0");
  return 1;
}
