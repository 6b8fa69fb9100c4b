// Trace points. Each one writes its arguments to the lightweight trace and, when the platform's
// debug library has switched it on, prints them with their names. A point formats nothing itself.
//
//   TRACE_FILE(leaf);                          // once, at the top of the source file
//   TRACE_ERROR("reserve failed", rc, index);  // also TRACE_EVENT and TRACE_DETAIL
//   TRACE_EXIT("leaf_delete", rc, index);      // a state dump behind the file's event gate
#pragma once

#include <array>
#include <initializer_list>

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_trace_files.h"

KORD_EXPORT u32* fib_hal_event_trace_auto_enable_buffer;
KORD_EXPORT ed_point_list ed_dummy_libfib_hal_engine_kord;
KORD_EXPORT ed_point_list ed_perf_dummy_libfib_hal_engine_kord;

/// Lists the library's points and registers them with the HAL.
void register_trace_points();

/// What a file's fib_hal_engine_set_<object>_fltr does.
void set_trace_filters(const trace_file& file, trace_fltr_rec* fltr_tbl);

/// The calling thread's trace id; a thread that has none is given one.
inline u32 trace_thread_id() {
  const u32 tid = fib_hal_get_tid();
  return tid ? tid : fib_hal_set_tid();
}

/// What a state dump shows for a value that lies behind a missing pointer.
inline constexpr u32 TRACE_ABSENT = 0xcafebabe;

inline constexpr u32 TRACE_MAX_CONTEXT = 7;
inline constexpr u32 TRACE_MAX_ARGS = 28;

enum class trace_class : u8 { error, event, detail, gate };

/// A number or a pointer, widened to 64 bits.
struct trace_arg {
  template <typename T>
  trace_arg(const T& number) : value(static_cast<u64>(+number)) {}
  template <typename T>
  trace_arg(T* pointer) : value(reinterpret_cast<std::uintptr_t>(pointer)) {}

  u64 value;
};

/// The static record of one call site.
struct trace_site {
  constexpr trace_site(const trace_file& source, trace_class site_class, const char* source_path,
                       u16 source_line, const char* const* names, u32 n_args)
      : file(source), path(source_path), line(source_line), kind(site_class) {
    constexpr u16 CALL_SITE_FLAGS = 0x0c30;
    constexpr u16 GATE_FLAGS = 0x0410 | ED_NO_PRINT;
    const bool is_gate = kind == trace_class::gate;
    const auto fields = file.context.fields;

    debug_flag = is_gate                      ? file.gate.debug_flag
                 : kind == trace_class::error ? file.debug_flags.error
                 : kind == trace_class::event ? file.debug_flags.event
                                              : file.debug_flags.detail;
    point.flags = is_gate ? GATE_FLAGS : CALL_SITE_FLAGS;
    point.debug_flag = debug_flag;
    point.ltrace_buf_idx = is_gate ? 255 : 0;
    point.id = id();
    point.n_names = fields.size() + n_args;
    point.n_fltr = fields.size();
    point.ext = &ext;
    point.fltr_vals = fields.empty() ? nullptr : fltr_vals;
    for (u32 i = 0; i < fields.size(); ++i) fltr_vals[i].kind = fields[i].kind;
    ext = {1, !is_gate, &debug_flag, &ltrace_buf_idx, names, nullptr};
  }

  constexpr u32 id() const { return u32{file.number} << 16 | line; }

  ed_debug_point point{};
  ed_debug_point_ext ext{};  ///< The debug library expects it right after the point.
  trace_fltr_val fltr_vals[TRACE_MAX_CONTEXT]{};
  u8 debug_flag = 0;
  u8 ltrace_buf_idx = 255;
  u32 trace_number = 0;
  const trace_file& file;
  const char* path;
  u16 line;
  trace_class kind;
};

/// Evaluates a point, and answers whether it matched.
bool trace_fire(trace_site& site, const char* label, std::initializer_list<trace_arg> args);

/// Evaluates a gate, and answers whether the dump behind it should run.
bool trace_gate_open(trace_site& gate, u32 rc);

/// The names of a file's context values, followed by those of a call site's arguments.
template <typename... Names>
constexpr auto trace_names(const trace_file& file, Names... args) {
  static_assert(sizeof...(args) <= TRACE_MAX_ARGS);
  std::array<const char*, TRACE_MAX_CONTEXT + sizeof...(args)> names{};
  u32 count = 0;
  for (const trace_context_field& field : file.context.fields) names[count++] = field.name;
  ((names[count++] = args), ...);
  return names;
}

#define TRACE_FILE(name) \
  [[maybe_unused]] static constexpr const trace_file& trace_source = trace_files::name

// Turns `a, b` into `, "a", "b"`.
#define TRACE_NAMES(...) __VA_OPT__(TRACE_RESCAN(TRACE_NAMES_STEP(__VA_ARGS__)))
#define TRACE_NAMES_STEP(first, ...) \
  , #first __VA_OPT__(TRACE_NAMES_AGAIN TRACE_PARENS(__VA_ARGS__))
#define TRACE_NAMES_AGAIN() TRACE_NAMES_STEP
#define TRACE_PARENS ()
#define TRACE_RESCAN(...) TRACE_RESCAN_9(TRACE_RESCAN_9(TRACE_RESCAN_9(__VA_ARGS__)))
#define TRACE_RESCAN_9(...) TRACE_RESCAN_3(TRACE_RESCAN_3(TRACE_RESCAN_3(__VA_ARGS__)))
#define TRACE_RESCAN_3(...) TRACE_RESCAN_1(TRACE_RESCAN_1(TRACE_RESCAN_1(__VA_ARGS__)))
#define TRACE_RESCAN_1(...) __VA_ARGS__

// The linker gathers every `kord_trace_entry` (see trace_points.ld), so that no code has to run at
// load time to find the points.
#define TRACE_NAMED_SITE(kind, names)                                                          \
  static constexpr auto trace_names_ = names;                                                  \
  static constinit trace_site trace_site_(trace_source, trace_class::kind, __FILE__, __LINE__, \
                                          trace_names_.data(),                                 \
                                          trace_names_.size() - TRACE_MAX_CONTEXT);            \
  [[gnu::used]] static constinit trace_site* kord_trace_entry = &trace_site_

#define TRACE_SITE(kind, ...) \
  TRACE_NAMED_SITE(kind, trace_names(trace_source TRACE_NAMES(__VA_ARGS__)))

#define TRACE_POINT(kind, label, ...)              \
  do {                                             \
    TRACE_SITE(kind, __VA_ARGS__);                 \
    trace_fire(trace_site_, label, {__VA_ARGS__}); \
  } while (false)

#define TRACE_ERROR(...) TRACE_POINT(error, __VA_ARGS__)
#define TRACE_EVENT(...) TRACE_POINT(event, __VA_ARGS__)
#define TRACE_DETAIL(...) TRACE_POINT(detail, __VA_ARGS__)

/// A point whose values are named by `captions`, a list in parentheses, and not by their spelling.
#define TRACE_CAPTIONED(kind, label, captions, ...)                             \
  do {                                                                          \
    TRACE_NAMED_SITE(kind, trace_names(trace_source, TRACE_RESCAN_1 captions)); \
    trace_fire(trace_site_, label, {__VA_ARGS__});                              \
  } while (false)

#define TRACE_GATED(error_label, event_label, rc, ...)         \
  do {                                                         \
    TRACE_SITE(gate);                                          \
    if (!trace_gate_open(trace_site_, rc)) break;              \
    if (rc) {                                                  \
      TRACE_ERROR(error_label, rc __VA_OPT__(, ) __VA_ARGS__); \
    } else {                                                   \
      TRACE_EVENT(event_label, rc __VA_OPT__(, ) __VA_ARGS__); \
    }                                                          \
  } while (false)

/// Dumps a function's state when it failed, or when its thread or its gate asks for dumps.
#define TRACE_EXIT(function, ...) \
  TRACE_GATED("error: Exit " function ":", "Exit " function ":", __VA_ARGS__)

/// The same under a label of the function's own.
#define TRACE_RESULT(label, ...) TRACE_GATED(label, label, __VA_ARGS__)
