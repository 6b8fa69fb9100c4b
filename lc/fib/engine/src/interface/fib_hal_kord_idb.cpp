#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_trace.h"

TRACE_FILE(idb);

void fib_hal_engine_set_idb_fltr(trace_fltr_rec* table) { set_trace_filters(trace_source, table); }

u32 fib_hal_kord_idb_get_tid() { return trace_thread_id(); }
