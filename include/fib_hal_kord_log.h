// Debug messages, operator messages and assertions. Logging never changes an operation's result,
// and a debug message whose category is off evaluates none of its arguments.
//
// A source file that logs starts with TRACE_FILE (see fib_hal_kord_trace.h).
#pragma once

#include <unistd.h>

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_trace.h"
#include "hal_debug.h"

// ---- Debug messages

/// What a message says about itself, where that is not the file's default.
struct dbg_context {
  const char* function = nullptr;  ///< For a step that speaks in the name of its operation.
  u32 scope = DBG_SCOPE_TYPE;
  u32 object_type = 0;  ///< 0 is the file's own.
  u32 level = 0;
  u64 identifier = 0;
};

/// The category's record while it is enabled, else null.
inline dbg_evt_category* dbg_enabled(dbg_evt_index index) {
  // The array is not there before the HAL has set it up.
  constexpr std::uintptr_t LOWEST_VALID_ADDRESS = 4096;
  const auto address =
      reinterpret_cast<std::uintptr_t>(fib_hal_dbg_evts) + index * sizeof(dbg_evt_category);
  if (address < LOWEST_VALID_ADDRESS) return nullptr;
  return fib_hal_dbg_evts[index].enabled ? &fib_hal_dbg_evts[index] : nullptr;
}

constexpr dbg_evt_hdr dbg_header(const dbg_context& context, const trace_file& file) {
  dbg_evt_hdr hdr{};
  hdr.version = DBG_HDR_VERSION;
  hdr.scope = context.scope;
  hdr.object_type = context.object_type ? context.object_type : file.object_type;
  hdr.level = context.level;
  hdr.identifier = context.identifier;
  return hdr;
}

/// For a `format` that itself begins with the function, the line and the thread.
#define DBG_PREFIXED(index, context, format, ...)                                \
  do {                                                                           \
    if (dbg_evt_category* dbg_category_ = dbg_enabled(index)) [[unlikely]] {     \
      const dbg_context dbg_context_ = context;                                  \
      const dbg_evt_hdr dbg_hdr_ = dbg_header(dbg_context_, trace_source);       \
      buginf(dbg_category_, &dbg_hdr_, 0, format,                                \
             dbg_context_.function ? dbg_context_.function : __func__, __LINE__, \
             gettid() __VA_OPT__(, ) __VA_ARGS__);                               \
    }                                                                            \
  } while (false)

/// Puts the function, the line and the thread in front of `format`.
#define DBG_MESSAGE(index, context, format, ...) \
  DBG_PREFIXED(index, context, "%s():%d: tid %d " format __VA_OPT__(, ) __VA_ARGS__)

#define DBG_INIT_ERROR(...) DBG_MESSAGE(dbg_evt_init_errors, {}, __VA_ARGS__)
#define DBG_ERROR(...) DBG_MESSAGE(dbg_evt_errors, {}, __VA_ARGS__)
#define DBG_EVENT(...) DBG_MESSAGE(dbg_evt_events, {}, __VA_ARGS__)

// The same with a dbg_context.
#define DBG_INIT_ERROR_AS(context, ...) DBG_MESSAGE(dbg_evt_init_errors, context, __VA_ARGS__)
#define DBG_ERROR_AS(context, ...) DBG_MESSAGE(dbg_evt_errors, context, __VA_ARGS__)
#define DBG_EVENT_AS(context, ...) DBG_MESSAGE(dbg_evt_events, context, __VA_ARGS__)

// ---- Operator messages

KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_info;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_info_init;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_info_not_supp;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_info_oper;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_info_prm;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_info_rt;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_info_show;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_error;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_error_init;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_error_not_supp;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_error_oper;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_error_rt;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_error_rt_show;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_error_show;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_str;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_str_init;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_str_rt;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_str_rt_acc;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_err_str_rt_prm;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_info;
KORD_EXPORT const tav_msg_rec tav_msg_rec_plat_fib_info_show;

KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_err_info_not_supp;
KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_err_info_rt;
KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_error_not_supp;
KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_error_rt;
KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_error_rt_show;
KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_err_str_rt;
KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_err_str_rt_acc;
KORD_EXPORT tav_msg_limit tav_msg_limit_plat_fib_err_str_rt_prm;

/// For the `error` and `info` records.
void raise_message(const tav_msg_rec& record, const char* text);

/// For the `err_info` records.
void raise_message(const tav_msg_rec& record, const char* text, u32 number);

/// For the `err_str` records: `text`, what the status means, and the status.
void raise_status(const tav_msg_rec& record, const char* text, u32 rc);

/// For the `error` records, with a text of up to 160 bytes formatted here.
[[gnu::format(printf, 2, 3)]] void raise_formatted(const tav_msg_rec& record, const char* format,
                                                   ...);

// ---- Assertions

[[noreturn]] void assertion_failed(const char* file, int line, const char* expression);

/// For what the HAL and the engine's own callers must keep; never for an object's content.
#define KORD_ASSERT(expression) \
  ((expression) ? void() : assertion_failed(__FILE__, __LINE__, #expression))
