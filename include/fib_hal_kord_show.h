// Show output: the engine's own lines, entries as the resource manager renders them, and logical
// pointers in printable form. Each print answers the show buffer's status; what a failure means is
// up to the show.
#pragma once

#include <cstring>

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_tables.h"
#include "fib_hal_kord_walk.h"
#include "hal_object.h"

/// Prints a line of up to 1024 bytes.
[[gnu::format(printf, 2, 3)]] u32 show_line(fib_hal_shbuf* shbuf, const char* format, ...);

/// How long a heading may be.
inline constexpr u32 SHOW_HEADING_SIZE = 100;

/// Prints a heading of up to SHOW_HEADING_SIZE bytes.
[[gnu::format(printf, 2, 3)]] u32 show_heading(fib_hal_shbuf* shbuf, const char* format, ...);

/// Prints a line of up to `size` bytes, which must be no more than show_line allows.
[[gnu::format(printf, 3, 4)]] u32 show_sized(fib_hal_shbuf* shbuf, u32 size, const char* format,
                                             ...);

/// Prints the text that display_entry fetched.
u32 show_entry(fib_hal_shbuf* shbuf, const prm_disp_attr& disp);

/// Tells the operator about a print that failed; does nothing for 0. Answers `rc`.
u32 report_print_failure(u32 rc, const char* text);

/// Prints an entry under the heading whose print answered `heading_rc`, unless that failed: a show
/// that stops at its first failure leaves no entry without its heading. Answers the first failure.
u32 show_entry_after(fib_hal_shbuf* shbuf, u32 heading_rc, const prm_disp_attr& disp);

/// Prints an entry under the heading whose print answered `heading_rc`, even if that failed, for a
/// show that goes on past a failure. Answers the first failure.
u32 show_entry_anyway(fib_hal_shbuf* shbuf, u32 heading_rc, const prm_disp_attr& disp);

/// Prints an entry under the heading whose print answered `heading_rc`. A failure of either is
/// only told to the operator, in the words given, so that the rest of the show still follows.
void show_entry_under(fib_hal_shbuf* shbuf, u32 heading_rc, const char* heading_failed,
                      const prm_disp_attr& disp, const char* entry_failed);

/// Ends the walk that led to a tunnel's or a fast-reroute next hop's show, if one did.
inline void end_show_walk(const fib_hal_obj& obj) {
  if (obj.walk_entry) fib_hal_delete_walk_reason(WALK_KIND_SHOW, WALK_REASON_SHOW, obj.walk_entry);
}

/// Has the resource manager render one entry into `disp`. After a failure the text is empty.
template <typename Key>
u32 display_entry(u64 hdl, const np_table& table, Key key, prm_disp_attr& disp,
                  u32 np = PRM_ALL_NPS, u32 bucket = 0) {
  static_assert(sizeof key <= sizeof disp.key);
  disp = {};
  disp.np_id = np;
  disp.bucket = bucket;
  disp.key_size = sizeof key;
  std::memcpy(disp.key, &key, sizeof key);
  disp.result_size = table.display_size;
  return table.display(hdl, &disp, 1);
}

/// Asks for an entry's image, for a show that follows the indices in it.
inline prm_get_attr make_read_request(const np_table& table, u32 index, u32 np = PRM_ALL_NPS) {
  prm_get_attr request{};
  request.np_id = np;
  request.key_size = sizeof index;
  std::memcpy(request.key, &index, sizeof index);
  request.result_size = table.display_size;
  return request;
}

inline constexpr u32 PRM_DISP_BUCKETS = 64;
inline constexpr u32 PRM_DISP_NPS = 10;

/// Room for a show that fetches a whole block, by bucket and NP, before it prints. There is no
/// lock: the HAL runs one show at a time.
using prm_disp_array = prm_disp_attr[PRM_DISP_BUCKETS][PRM_DISP_NPS];
KORD_EXPORT prm_disp_array prm_disp;
KORD_EXPORT prm_disp_array prm_disp_nrldi;

inline void clear_displays(prm_disp_array& displays) { std::memset(displays, 0, sizeof displays); }

// ---- Logical pointers

using logical_ptr_display_fn = u32(u32 table, u32 np, u32 base, u32 offset, u32 size, char* text);

KORD_EXPORT logical_ptr_display_fn fib_hal_engine_default_logical_ptr_display;

/// Calls the installed display function.
KORD_EXPORT logical_ptr_display_fn fib_hal_engine_gdp_logical_ptr_display;
KORD_EXPORT void fib_hal_engine_set_gdp_logical_ptr_display_func(logical_ptr_display_fn* display);

/// A logical pointer as a heading prints it: `lptr_text(tx_adj_table, index).text`.
struct lptr_text {
  lptr_text(const np_table& table, u32 base, u32 offset = 0, u32 np = PRM_ALL_NPS) {
    fib_hal_engine_gdp_logical_ptr_display(table.display_id, np, base, offset, sizeof text, text);
  }

  char text[80] = {};
};
