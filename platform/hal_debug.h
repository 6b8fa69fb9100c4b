// The platform's logging facilities: debug messages, event debug, lightweight trace, operator
// messages and status texts, with the static records that they read from the engine.
#pragma once

#include <cstdarg>

#include "plat_types.h"

// ---- Debug messages

struct dbg_evt_category {
  u64 reserved_0;
  u64 enabled;
  u8 reserved_16[176];
};
ASSERT_SIZE(dbg_evt_category, 192);
ASSERT_OFFSET(dbg_evt_category, enabled, 8);

/// Positions in `fib_hal_dbg_evts`.
enum dbg_evt_index : u32 {
  dbg_evt_init_errors = 1,
  dbg_evt_errors = 2,
  dbg_evt_events = 3,
};

/// Tells the HAL's debug filters what a message is about.
struct dbg_evt_hdr {
  u32 version;
  u32 scope;  ///< DBG_SCOPE_*.
  u32 object_type;
  u32 reserved_12;
  u64 reserved_16;
  u32 level;
  u32 reserved_28;
  u64 identifier;
};
ASSERT_SIZE(dbg_evt_hdr, 40);
ASSERT_OFFSET(dbg_evt_hdr, object_type, 8);
ASSERT_OFFSET(dbg_evt_hdr, level, 24);
ASSERT_OFFSET(dbg_evt_hdr, identifier, 32);

inline constexpr u32 DBG_HDR_VERSION = 5;
inline constexpr u32 DBG_SCOPE_OBJECT = 2;  ///< One object, named by `identifier`.
inline constexpr u32 DBG_SCOPE_LEAF = 3;    ///< One leaf, named by `identifier`.
inline constexpr u32 DBG_SCOPE_TYPE = 4;    ///< Any object of the type.

// ---- Event debug and lightweight trace

inline constexpr u32 FIB_HAL_MAX_LTRACE_BUFS = 25;

/// One thread's entry in a filter table: which buffer each class of trace point goes to. Most
/// object families follow it with the context of the thread's current update.
struct trace_fltr_rec {
  u32 ltrace_tag_err;
  u32 ltrace_tag_evt;
  u32 ltrace_tag_dtl;
};
ASSERT_SIZE(trace_fltr_rec, 12);

struct trace_fltr_rec_object {
  trace_fltr_rec tags;
  u32 piobj;
};
ASSERT_SIZE(trace_fltr_rec_object, 16);

struct trace_fltr_rec_nhinfo {
  trace_fltr_rec tags;
  u32 piobj;
  u32 ifh;
  u32 proto;
  u32 action;
  u32 iftype;
  u32 nhtype;
  u32 spnhtype;
  u8 reserved_40[20];
};
ASSERT_SIZE(trace_fltr_rec_nhinfo, 60);

struct trace_fltr_rec_te_nh {
  trace_fltr_rec tags;
  u32 Action;
  u32 TunnelHandle;
  u8 reserved_20[68];
  u64 PIObjectIdentifier;
  u8 reserved_96[8];
};
ASSERT_SIZE(trace_fltr_rec_te_nh, 104);
ASSERT_OFFSET(trace_fltr_rec_te_nh, TunnelHandle, 16);
ASSERT_OFFSET(trace_fltr_rec_te_nh, PIObjectIdentifier, 88);

enum trace_fltr_kind : u8 {
  TRACE_FLTR_PIOBJ = 4,
  TRACE_FLTR_IGPLABEL = 5,
  TRACE_FLTR_IFH = 6,
  TRACE_FLTR_SFP = 7,
  TRACE_FLTR_PROTO = 8,
  TRACE_FLTR_ACTION = 9,
  TRACE_FLTR_MODE = 10,
  TRACE_FLTR_LEVEL = 11,
  TRACE_FLTR_PARENT = 12,
  TRACE_FLTR_DEAGCNT = 13,
  TRACE_FLTR_LSREN = 14,
  TRACE_FLTR_GLMATCH = 15,
  TRACE_FLTR_GLFRR = 16,
  TRACE_FLTR_BGTIMER = 17,
  TRACE_FLTR_MISC = 18,
  TRACE_FLTR_IFTYPE = 19,
  TRACE_FLTR_NHTYPE = 20,
  TRACE_FLTR_HALTYPE = 21,
  TRACE_FLTR_SPNHTYPE = 22,
  TRACE_FLTR_TABLE_ID = 26,
  TRACE_FLTR_TUNNEL_HANDLE = 27,
};

struct [[gnu::packed]] trace_fltr_val {
  trace_fltr_kind kind;
  u64 value;
};
ASSERT_SIZE(trace_fltr_val, 9);

struct ed_debug_point;

struct [[gnu::packed]] ed_debug_point_ext {
  u8 is_call_site;  ///< 0 on a buffer record.
  u8 is_printable;  ///< 0 on a gate.
  u8* debug_flag;
  u8* ltrace_buf_idx;
  const char* const* names;
  ed_debug_point* next;
};
ASSERT_SIZE(ed_debug_point_ext, 34);
ASSERT_OFFSET(ed_debug_point_ext, ltrace_buf_idx, 10);
ASSERT_OFFSET(ed_debug_point_ext, next, 26);

/// The debug library switches a point by writing `flags`, `id`, `fltr_mask` and `fltr_vals`.
struct ed_debug_point {
  u16 flags;
  u8 debug_flag;
  u8 ltrace_buf_idx;
  u32 id : 24;  ///< File number above a 16-bit line.
  u32 fltr_mask : 8;
  u8 n_names;
  u8 n_fltr;
  u8 reserved_10[6];
  ed_debug_point_ext* ext;
  trace_fltr_val* fltr_vals;
};
ASSERT_SIZE(ed_debug_point, 32);
ASSERT_OFFSET(ed_debug_point, n_names, 8);
ASSERT_OFFSET(ed_debug_point, ext, 16);
ASSERT_OFFSET(ed_debug_point, fltr_vals, 24);

// Bits of ed_debug_point::flags; the others are the debug library's own.
inline constexpr u16 ED_NO_PRINT = 0x02;
inline constexpr u16 ED_TRACE_MATCHES_ONLY = 0x04;  ///< Also suppresses the print.
inline constexpr u16 ED_PRINT = 0x40;
inline constexpr u16 ED_SLOW_PATH = 0x80;
inline constexpr u16 ED_INVERT = 0x100;
inline constexpr u16 ED_MATCH_ID = 0x200;

struct ed_point_list {
  u64 reserved_0[2];
  ed_debug_point* first;
  u64 reserved_24;
};
ASSERT_SIZE(ed_point_list, 32);
ASSERT_OFFSET(ed_point_list, first, 16);

/// A library's registration; the HAL fills in the module number and the buffer handles.
struct ed_module {
  u32 reserved_0;
  u32 module_number;
  u64 reserved_8;
  ed_point_list* points;
  ed_point_list* perf_points;
  u64 ltrace_bufs[FIB_HAL_MAX_LTRACE_BUFS];
};
ASSERT_OFFSET(ed_module, module_number, 4);
ASSERT_OFFSET(ed_module, points, 16);
ASSERT_OFFSET(ed_module, ltrace_bufs, 32);

// ---- Operator messages

struct tav_msg_limit {
  u64 limit;
  u8 library_state[24];
};
ASSERT_SIZE(tav_msg_limit, 32);

struct tav_msg_rec {
  u64 reserved_0;
  const char* format;
  tav_msg_limit* limit;
  const char* facility;
  const char* category;
  const char* mnemonic;
  u16 is_error;
  u16 severity;
  u8 reserved_52[12];
  u32 id;
  u32 reserved_68;
};
ASSERT_SIZE(tav_msg_rec, 72);
ASSERT_OFFSET(tav_msg_rec, mnemonic, 40);
ASSERT_OFFSET(tav_msg_rec, severity, 50);
ASSERT_OFFSET(tav_msg_rec, id, 64);

inline constexpr u16 TAV_SEVERITY_ERROR = 3;
inline constexpr u16 TAV_SEVERITY_INFO = 6;

extern "C" {

/// Null until the HAL has set up its debug events.
extern dbg_evt_category* fib_hal_dbg_evts;
extern u64 fib_hal_ltrace_bufs[FIB_HAL_MAX_LTRACE_BUFS];
/// Maps a filter record's tag to a buffer number.
extern u32 fib_hal_ltrace_idx[];

void fib_hal_init_dbg_variables(dbg_evt_category* categories);
void fib_hal_invalidate_dbg_variable(dbg_evt_category* categories);
void fib_hal_init_lt_variables(ed_module* module, u32 flags, const char* library, u64* bufs,
                               u32* idx);

/// The calling thread's trace id, 0 until fib_hal_set_tid has given it one.
u32 fib_hal_get_tid();
u32 fib_hal_set_tid();

/// The tags under which a protocol traces; `proto` is a fib_hal_proto.
void fib_hal_get_ltrace_tag_from_proto(u32 proto, trace_fltr_rec* tags);

/// One word per trace id; a non-zero word asks for that thread's state dumps.
u32* fib_hal_get_event_trace_auto_enable_buffer();

[[gnu::format(printf, 4, 5)]] void buginf(dbg_evt_category* category, const dbg_evt_hdr* hdr,
                                          u32 flags, const char* format, ...);

void ed_print_debug(ed_debug_point* point, ed_module* module, const u64* values, u32 flags,
                    u32 line, u32 file, const char* label, u32 n_context);
void ed_slow_debugs(ed_debug_point* point, ed_module* module, u32* matched, const u64* values,
                    u32 flags, u32 line, u32 file, const char* label, u32 n_context);

/// Writes one record; the upper half of `word` is the number of values that follow.
u32 _ltrace(u64 buffer, u64 word, ...);
u32 vlstrace(u64 buffer, u64 word, va_list values);

void tav_errmsg(const tav_msg_rec* record, u32 severity, ...);

u32 cerr_register_dll(u32 component, const char* decoder);
const char* cerr_strerror(u32 status);
}
