#include "standin_debug.h"

#include <cstdio>
#include <cstring>
#include <deque>

#include "standin_calls.h"
#include "standin_state.h"

using namespace standin;

namespace {

constexpr u32 MODULE_NUMBER = 9;
constexpr u64 FIRST_BUFFER_HANDLE = 0xB0F00;

// Tags are not buffer numbers: fib_hal_ltrace_idx maps the one to the other.
constexpr trace_fltr_rec DEFAULT_TAGS = {3, 2, 1};

struct debug_process {
  ed_module* module = nullptr;
  std::deque<std::vector<u8>> filter_tables;
  u32 auto_enable[TRACE_THREADS] = {};
};

dbg_evt_category categories[dbg_evt_events + 1];
std::atomic<bool> logging_ltrace;
std::atomic<u32> trace_ids_given;
thread_local u32 trace_id;

std::string formatted(const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

void note_point(const char* name, const ed_debug_point& point, const u64* values,
                const char* label) {
  calls::note({name, {values, values + point.n_names}, label});
}

std::vector<std::string> logged_texts(std::string_view name) {
  std::vector<std::string> texts;
  for (const call& entry : calls::logged(name)) texts.push_back(entry.text);
  return texts;
}

}  // namespace

std::span<u8> standin::make_filter_table(size_t record_size) {
  auto& table =
      process_local<debug_process>().filter_tables.emplace_back(TRACE_THREADS * record_size);
  for (u32 tid = 0; tid < TRACE_THREADS; ++tid) {
    std::memcpy(&table[tid * record_size], &DEFAULT_TAGS, sizeof DEFAULT_TAGS);
  }
  return table;
}

void card::enable_debug_messages(bool on) {
  for (dbg_evt_category& category : categories) category.enabled = on;
}

std::vector<ed_debug_point*> card::trace_points() {
  std::vector<ed_debug_point*> points;
  const ed_module* module = process_local<debug_process>().module;
  for (auto* point = module ? module->points->first : nullptr; point; point = point->ext->next) {
    points.push_back(point);
  }
  return points;
}

void card::print_trace_points() {
  for (ed_debug_point* point : trace_points()) point->flags |= ED_PRINT;
}

void card::log_ltrace(bool on) { logging_ltrace = on; }

std::vector<std::string> card::debug_messages() {
  auto texts = logged_texts("buginf");
  for (std::string& text : texts)
    text.erase(0, text.find(' ', text.find("tid ", text.find("():")) + 4) + 1);
  return texts;
}

std::vector<std::string> card::operator_messages() { return logged_texts("tav_errmsg"); }

std::vector<std::string> card::trace_labels() { return logged_texts("ed_print_debug"); }

dbg_evt_category* fib_hal_dbg_evts = categories;
u64 fib_hal_ltrace_bufs[FIB_HAL_MAX_LTRACE_BUFS];
u32 fib_hal_ltrace_idx[FIB_HAL_MAX_LTRACE_BUFS] = {0, 2, 1, 0};

void fib_hal_init_dbg_variables(dbg_evt_category* /*categories*/) { calls::note(__func__); }

void fib_hal_invalidate_dbg_variable(dbg_evt_category* /*categories*/) { calls::note(__func__); }

void fib_hal_init_lt_variables(ed_module* module, u32 flags, const char* library, u64* bufs,
                               u32* /*idx*/) {
  calls::note(__func__, {flags}, library);
  module->module_number = MODULE_NUMBER;
  for (u32 i = 0; i < FIB_HAL_MAX_LTRACE_BUFS; ++i) {
    module->ltrace_bufs[i] = bufs[i] = FIRST_BUFFER_HANDLE + i;
  }
  process_local<debug_process>().module = module;
}

void fib_hal_get_ltrace_tag_from_proto(u32 /*proto*/, trace_fltr_rec* tags) {
  *tags = DEFAULT_TAGS;
}

u32 fib_hal_get_tid() { return trace_id; }

u32 fib_hal_set_tid() { return trace_id = 1 + trace_ids_given++ % (TRACE_THREADS - 1); }

u32* fib_hal_get_event_trace_auto_enable_buffer() {
  return process_local<debug_process>().auto_enable;
}

void buginf(dbg_evt_category* category, const dbg_evt_hdr* hdr, u32 /*flags*/, const char* format,
            ...) {
  va_list args;
  va_start(args, format);
  const u64 index = category - categories;
  calls::note(__func__, {index, hdr->scope, hdr->object_type, hdr->level, hdr->identifier},
              formatted(format, args));
  va_end(args);
}

void ed_print_debug(ed_debug_point* point, ed_module* /*module*/, const u64* values, u32 /*flags*/,
                    u32 /*line*/, u32 /*file*/, const char* label, u32 /*n_context*/) {
  note_point(__func__, *point, values, label);
}

void ed_slow_debugs(ed_debug_point* point, ed_module* /*module*/, u32* matched, const u64* values,
                    u32 /*flags*/, u32 /*line*/, u32 /*file*/, const char* label,
                    u32 /*n_context*/) {
  note_point(__func__, *point, values, label);
  *matched = 1;
}

u32 vlstrace(u64 buffer, u64 word, va_list values) {
  if (!logging_ltrace.load(std::memory_order_relaxed)) return 0;
  call entry{"ltrace", {buffer - FIRST_BUFFER_HANDLE, word}, {}};
  for (u32 i = 0; i < word >> 32; ++i) entry.args.push_back(va_arg(values, u64));
  calls::note(std::move(entry));
  return 0;
}

u32 _ltrace(u64 buffer, u64 word, ...) {
  va_list values;
  va_start(values, word);
  const u32 rc = vlstrace(buffer, word, values);
  va_end(values);
  return rc;
}

void tav_errmsg(const tav_msg_rec* record, u32 severity, ...) {
  va_list args;
  va_start(args, severity);
  calls::note(__func__, {record->id, severity},
              record->mnemonic + (": " + formatted(record->format, args)));
  va_end(args);
}

u32 cerr_register_dll(u32 component, const char* decoder) {
  calls::note(__func__, {component}, decoder);
  return 0;
}

const char* cerr_strerror(u32 status) {
  const char* known = status < 0x1000 ? strerrordesc_np(status) : nullptr;
  return known ? known : "Platform error";
}
