// The only code that runs when the library is loaded or closed.

#include <cstdlib>

#include "fib_hal_kord_init.h"
#include "fib_hal_kord_trace.h"
#include "plat_startup.h"

namespace {

bool hooks_wanted() { return std::getenv("NO_DLLMAIN") == nullptr; }

[[gnu::constructor]] void on_load() {
  if (hooks_wanted()) fib_hal_engine_dllmain(nullptr, DLLMAIN_ATTACH, nullptr);
}

/// At the end of the process the HAL may be gone already.
[[gnu::destructor]] void on_unload() {
  if (hooks_wanted() && __in_dlclose()) fib_hal_engine_dllmain(nullptr, DLLMAIN_DETACH, nullptr);
}

}  // namespace

u32 fib_hal_engine_dllmain(void* /*handle*/, u32 reason, void* /*reserved*/) {
  if (reason == DLLMAIN_ATTACH) {
    fib_hal_event_trace_auto_enable_buffer = fib_hal_get_event_trace_auto_enable_buffer();
    _init_libc_globals();
    fib_hal_init_dbg_variables(fib_hal_dbg_evts);
  } else if (reason == DLLMAIN_DETACH) {
    fib_hal_invalidate_dbg_variable(fib_hal_dbg_evts);
  }
  return 0;
}
