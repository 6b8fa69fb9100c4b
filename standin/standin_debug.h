// The sinks of the engine's logging. What arrives goes to the call log, under the names "buginf",
// "tav_errmsg", "ed_print_debug", "ed_slow_debugs" and "ltrace".
#pragma once

#include <span>
#include <string>
#include <vector>

#include "hal_debug.h"

namespace standin {

/// Trace ids are below this, so it is the length of every per-thread table.
inline constexpr u32 TRACE_THREADS = 64;

/// A filter table for records of the given size. Its tags send error, event and detail points to
/// the buffers 0, 1 and 2.
std::span<u8> make_filter_table(size_t record_size);

namespace card {

void enable_debug_messages(bool on);

/// The points that the engine registered.
std::vector<ed_debug_point*> trace_points();

/// Switches on the print of every registered point.
void print_trace_points();

/// Logs lightweight-trace records too, which are otherwise dropped for their number.
void log_ltrace(bool on);

// The texts in the call log.
std::vector<std::string> debug_messages();     ///< Without function, line and thread.
std::vector<std::string> operator_messages();  ///< As "MNEMONIC: text".
std::vector<std::string> trace_labels();

}  // namespace card
}  // namespace standin
