/*
 * Connects the library's trace call sites with the debug library and the lightweight trace.
 * register_trace_points() collects the sites between the linker's bounds, numbers them, links them
 * into the list of debug points and sets up the trace buffers. Afterwards trace_fire() takes each
 * hit: the calling thread's filter record chooses the buffer, the site's flags decide whether
 * event debugging runs, and the arguments go out as trace records. The filter tables arrive
 * separately, one for each source file, through set_trace_filters().
 */
#include "fib_hal_kord_trace.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>

#include "fib_hal_kord_log.h"

// The bounds of the linker's list of call sites.
extern "C" [[gnu::visibility("hidden")]] trace_site* kord_trace_entries_begin[];
extern "C" [[gnu::visibility("hidden")]] trace_site* kord_trace_entries_end[];

u32* fib_hal_event_trace_auto_enable_buffer;
ed_point_list ed_dummy_libfib_hal_engine_kord;
ed_point_list ed_perf_dummy_libfib_hal_engine_kord;

namespace {

constexpr u32 LTRACE_VALUES = 7;

/// Announces one lightweight-trace buffer to the debug library.
struct buffer_record {
  ed_debug_point point;
  ed_debug_point_ext ext;
  u8 debug_flag;
  u8 ltrace_buf_idx;
};

constinit ed_module ed_module_ctx{
    0, 0, 0, &ed_dummy_libfib_hal_engine_kord, &ed_perf_dummy_libfib_hal_engine_kord, {}};
buffer_record buffer_records[FIB_HAL_MAX_LTRACE_BUFS];
trace_fltr_rec* fltr_tbls[trace_files::COUNT];

// ---- The list of points

void prepend(ed_debug_point& point) {
  point.ext->next = ed_dummy_libfib_hal_engine_kord.first;
  ed_dummy_libfib_hal_engine_kord.first = &point;
}

// Compares the file number, then the path, then the line. The path keeps apart sites whose files
// share a number.
bool in_source_order(const trace_site* a, const trace_site* b) {
  if (a->file.number != b->file.number) return a->file.number < b->file.number;
  const int by_path = std::strcmp(a->path, b->path);
  return by_path != 0 ? by_path < 0 : a->line < b->line;
}

/// A sanitizer pads the entries with zeros and would object to reading them.
[[gnu::no_sanitize_address]] std::span<trace_site*> collect_sites(std::span<trace_site*> room) {
  size_t count = 0;
  for (trace_site** entry = kord_trace_entries_begin; entry != kord_trace_entries_end; ++entry) {
    if (!*entry) continue;
    KORD_ASSERT(count < room.size());
    room[count++] = *entry;
  }
  return room.first(count);
}

void list_call_sites() {
  trace_site* room[4096];
  const auto sites = collect_sites(room);
  std::ranges::sort(sites, in_source_order);
  // Numbers start at 1. Three sites are numbered and prepended as 3, 2, 1, and so read 1, 2, 3
  // from the head.
  for (u32 number = sites.size(); number > 0; --number) {
    sites[number - 1]->trace_number = number;
    prepend(sites[number - 1]->point);
  }
}

void list_buffer_records() {
  constexpr u16 BUFFER_FLAGS = 0x0430;
  constexpr u32 BUFFER_ID = 4 << 16 | 41;
  // The test comes before the decrement, so the unsigned counter ends cleanly after 0: four
  // buffers would run as 3, 2, 1, 0.
  for (u8 buffer = FIB_HAL_MAX_LTRACE_BUFS; buffer-- > 0;) {
    buffer_record& record = buffer_records[buffer];
    record.debug_flag = record.point.debug_flag = TRACE_NO_DEBUG_FLAG;
    record.ltrace_buf_idx = 255;
    record.point.flags = BUFFER_FLAGS;
    record.point.ltrace_buf_idx = buffer;
    record.point.id = BUFFER_ID;
    record.point.ext = &record.ext;
    // These pointers lead back into the record itself, which must therefore never move; the static
    // array sees to that.
    record.ext = {0, 1, &record.debug_flag, &record.ltrace_buf_idx, nullptr, nullptr};
    prepend(record.point);
  }
}

// ---- Evaluating a point

/// The bytes of the calling thread's filter record; null until the HAL has set the file's table.
const u8* thread_record(const trace_file& file) {
  const u32 tid = trace_thread_id();
  const auto* fltr_tbl = reinterpret_cast<const u8*>(fltr_tbls[file.number]);
  // The stride is the record size of the file's context, not that of `trace_fltr_rec`, hence the
  // byte arithmetic. With records of 64 bytes, thread 3 starts at byte 192.
  return fltr_tbl ? &fltr_tbl[tid * file.context.record_size] : nullptr;
}

u32 buffer_number(const u8* record, trace_class kind) {
  // Without a record, number 0 is used directly and the index table is not consulted.
  if (!record) return 0;
  const auto& tags = *reinterpret_cast<const trace_fltr_rec*>(record);
  return fib_hal_ltrace_idx[kind == trace_class::error    ? tags.ltrace_tag_err
                            : kind == trace_class::detail ? tags.ltrace_tag_dtl
                                                          : tags.ltrace_tag_evt];
}

/// All threads share these bytes, so they only inform the debug library; the record itself goes to
/// the buffer that its own thread chose.
void publish_buffer_number(trace_site& site, u8 buffer) {
  std::atomic_ref(site.point.ltrace_buf_idx).store(buffer, std::memory_order_relaxed);
  std::atomic_ref(site.ltrace_buf_idx).store(buffer, std::memory_order_relaxed);
}

bool matches(const trace_site& site, u16 flags, const u64* context) {
  const ed_debug_point& point = site.point;
  // With neither a filter nor an id to compare, the point matches at once, and ED_INVERT has no
  // effect.
  if (point.fltr_mask == 0 && !(flags & ED_MATCH_ID)) return true;

  bool matched = !(flags & ED_MATCH_ID) || point.id == site.id();
  for (u32 i = 0; i < point.n_fltr; ++i) {
    // Bit i of the mask switches filter i on: a mask of 0b101 compares context values 0 and 2 and
    // ignores value 1.
    if ((point.fltr_mask >> i & 1) && context[i] != point.fltr_vals[i].value) matched = false;
  }
  return flags & ED_INVERT ? !matched : matched;
}

[[gnu::cold]] bool run_event_debug(trace_site& site, u16 flags, const u8* record, const char* label,
                                   std::initializer_list<trace_arg> args) {
  const auto fields = site.file.context.fields;
  // Context values come first and the arguments after them. Without a record the context slots
  // stay 0, so the arguments keep their positions.
  u64 values[TRACE_MAX_CONTEXT + TRACE_MAX_ARGS] = {};
  for (u32 i = 0; record && i < fields.size(); ++i) {
    std::memcpy(&values[i], &record[fields[i].offset], fields[i].size);
  }
  std::ranges::transform(args, &values[fields.size()], &trace_arg::value);

  u32 matched = 0;
  // With ED_PRINT the match is decided here, and a match can count without being printed.
  // Otherwise ed_slow_debugs() fills in `matched`.
  if (flags & ED_PRINT) {
    matched = matches(site, flags, values);
    if (matched && !(flags & (ED_NO_PRINT | ED_TRACE_MATCHES_ONLY))) {
      ed_print_debug(&site.point, &ed_module_ctx, values, 0, site.line, site.file.number, label,
                     fields.size());
    }
  } else {
    ed_slow_debugs(&site.point, &ed_module_ctx, &matched, values, 0, site.line, site.file.number,
                   label, fields.size());
  }
  return matched;
}

u64 ltrace_word(const trace_site& site, u32 record_index) {
  // The upper half holds the value count. Below it come the set bit 31, the record index from bit
  // 28, five bits of module number from bit 23, and the site number. Record 1 of module 2 at site
  // 5 gives 0x91000005 in the lower half.
  return u64{LTRACE_VALUES} << 32 | 1u << 31 | record_index << 28 |
         (ed_module_ctx.module_number & 0x1F) << 23 | site.trace_number;
}

void write_ltrace(const trace_site& site, u64 buffer, std::initializer_list<trace_arg> args) {
  const trace_arg* next = args.begin();
  u32 record_index = 0;
  // The body runs at least once, so a site without arguments still leaves a record of seven zeros.
  // Nine arguments make two records: seven values, then two values and five zeros.
  do {
    u64 v[LTRACE_VALUES] = {};
    for (u32 i = 0; i < LTRACE_VALUES && next != args.end(); ++i) v[i] = next++->value;
    _ltrace(buffer, ltrace_word(site, record_index++), v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  } while (next != args.end());
}

}  // namespace

void register_trace_points() {
  // Prepending points that are already linked would tie the list into a loop, so it is built only
  // once. The buffer setup below runs on every call.
  if (!ed_dummy_libfib_hal_engine_kord.first) {
    list_call_sites();
    list_buffer_records();
  }
  fib_hal_init_lt_variables(&ed_module_ctx, 0, "libfib_hal_engine_kord", fib_hal_ltrace_bufs,
                            fib_hal_ltrace_idx);
}

void set_trace_filters(const trace_file& file, trace_fltr_rec* fltr_tbl) {
  fltr_tbls[file.number] = fltr_tbl;
}

bool trace_fire(trace_site& site, const char* label, std::initializer_list<trace_arg> args) {
  const u8* record = thread_record(site.file);
  const u32 buffer = buffer_number(record, site.kind);
  publish_buffer_number(site, buffer);

  // Loaded once, so that every decision for this hit rests on the same flags even if they change
  // meanwhile.
  const u16 flags = std::atomic_ref(site.point.flags).load(std::memory_order_relaxed);
  const bool matched =
      (flags & (ED_PRINT | ED_SLOW_PATH)) && run_event_debug(site, flags, record, label, args);

  const bool wanted = matched || !(flags & ED_TRACE_MATCHES_ONLY);
  // A number past the last buffer means that nothing is written; the test also keeps the array
  // index in range.
  if (wanted && buffer < FIB_HAL_MAX_LTRACE_BUFS) {
    write_ltrace(site, ed_module_ctx.ltrace_bufs[buffer], args);
  }
  return matched;
}

bool trace_gate_open(trace_site& gate, u32 rc) {
  // Fired before the result is worked out, so the gate is traced even when `rc` alone would open
  // it.
  const bool matched = trace_fire(gate, gate.file.gate.label, {});
  const u32* auto_enable = fib_hal_event_trace_auto_enable_buffer;
  return rc != 0 || matched || (auto_enable && auto_enable[trace_thread_id()] != 0);
}
