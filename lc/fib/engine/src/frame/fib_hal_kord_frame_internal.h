// The steps of start-up that have a file of their own.
#pragma once

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_rsrc.h"

/// Logs a failed step of start-up in the name of `operation`; `text` leads up to the status.
#define DBG_STEP_FAILED(operation, text, rc) \
  DBG_INIT_ERROR_AS({.function = operation}, text "rc=%#x (%s)\n", rc, cerr_strerror(rc))

namespace frame {

/// The header level of the debug messages that only report progress.
inline constexpr u32 DBG_LEVEL_PROGRESS = 2;

// Each withdraws its feature from `caps` when the configuration turns it off.
u32 fib_hal_engine_hw_init_ler_profile(engine_caps& caps);
u32 fib_hal_engine_hw_init_lsr_profile(engine_caps& caps);

/// Fills `rack_serial_present` and keeps it up to date.
u32 fib_hal_kord_sysdb_notif_init(u64 comm_hdl);

/// Sets `fib_hal_label_hash`; EAGAIN when it cannot.
u32 map_label_hash(u32 max_labels);

/// Reserves the entries that the chain still lacks, and writes all four.
u32 build_dummy_drop_chain(fib_hal_engine_rsrc& comm);

inline bool is_ready(const fib_hal_engine_rsrc& rsrc) {
  return (rsrc.ready_bits & RSRC_READY) == RSRC_READY;
}

}  // namespace frame
