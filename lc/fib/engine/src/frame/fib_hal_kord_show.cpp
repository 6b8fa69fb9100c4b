/*
 * Formats text for the show commands, prints it to a shared buffer, and turns an NP logical
 * pointer into text through a replaceable function. The formatted printers share one path: the
 * text goes into a zeroed line buffer, and then a fixed number of bytes, not the length of the
 * text, goes to the shared buffer. Printers return a status with 0 for success, so a heading's
 * result can be handed to the helper that prints the entry under it.
 */
#include "fib_hal_kord_show.h"

#include <cstdarg>
#include <cstdio>

#include "fib_hal_kord_log.h"

prm_disp_array prm_disp;
prm_disp_array prm_disp_nrldi;
static_assert(sizeof prm_disp == 4'008'960);

namespace {

constexpr u32 LINE_SIZE = 1024;

logical_ptr_display_fn* installed_display = fib_hal_engine_default_logical_ptr_display;

u32 print(fib_hal_shbuf* shbuf, const char* text, u32 size) {
  u32 rc = 0;
  fib_hal_print_to_shbuf(shbuf, text, size, &rc);
  return rc;
}

u32 print_formatted(fib_hal_shbuf* shbuf, u32 size, const char* format, va_list args) {
  // Zeroed because print() sends all `size` bytes: what lies behind the text goes out as zeros and
  // not as stack contents.
  char show_line_buf[LINE_SIZE] = {};
  std::vsnprintf(show_line_buf, size, format, args);
  return print(shbuf, show_line_buf, size);
}

}  // namespace

u32 show_line(fib_hal_shbuf* shbuf, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const u32 rc = print_formatted(shbuf, LINE_SIZE, format, args);
  va_end(args);
  return rc;
}

u32 show_heading(fib_hal_shbuf* shbuf, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const u32 rc = print_formatted(shbuf, SHOW_HEADING_SIZE, format, args);
  va_end(args);
  return rc;
}

u32 show_sized(fib_hal_shbuf* shbuf, u32 size, const char* format, ...) {
  // A larger size would let vsnprintf() and print() run past the end of the line buffer.
  KORD_ASSERT(size <= LINE_SIZE);
  va_list args;
  va_start(args, format);
  const u32 rc = print_formatted(shbuf, size, format, args);
  va_end(args);
  return rc;
}

u32 show_entry(fib_hal_shbuf* shbuf, const prm_disp_attr& disp) {
  return print(shbuf, disp.disp_text, sizeof disp.disp_text);
}

u32 report_print_failure(u32 rc, const char* text) {
  if (rc) raise_message(tav_msg_rec_plat_fib_err_info_show, text, rc);
  return rc;
}

u32 show_entry_after(fib_hal_shbuf* shbuf, u32 heading_rc, const prm_disp_attr& disp) {
  return heading_rc ? heading_rc : show_entry(shbuf, disp);
}

u32 show_entry_anyway(fib_hal_shbuf* shbuf, u32 heading_rc, const prm_disp_attr& disp) {
  // Unlike show_entry_after(), this prints the entry even under a failed heading, whose status
  // still takes precedence.
  const u32 rc = show_entry(shbuf, disp);
  return heading_rc ? heading_rc : rc;
}

void show_entry_under(fib_hal_shbuf* shbuf, u32 heading_rc, const char* heading_failed,
                      const prm_disp_attr& disp, const char* entry_failed) {
  report_print_failure(heading_rc, heading_failed);
  report_print_failure(show_entry(shbuf, disp), entry_failed);
}

u32 fib_hal_engine_default_logical_ptr_display(u32 /*table*/, u32 /*np*/, u32 base, u32 offset,
                                               u32 size, char* text) {
  // Base 0x100 with offset 4 gives "0x104 (BE)".
  std::snprintf(text, size, "%#x (BE)", base + offset);
  return 0;
}

u32 fib_hal_engine_gdp_logical_ptr_display(u32 table, u32 np, u32 base, u32 offset, u32 size,
                                           char* text) {
  return installed_display(table, np, base, offset, size, text);
}

void fib_hal_engine_set_gdp_logical_ptr_display_func(logical_ptr_display_fn* display) {
  installed_display = display;
}
