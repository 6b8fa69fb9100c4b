// The engine's source files as the platform's debug tools know them. Files that were split from
// one object's file share its entry.
#pragma once

#include <span>

#include "hal_debug.h"
#include "hal_object.h"

/// A value in a thread's filter record that a trace point can be filtered on.
struct trace_context_field {
  // Comes from the member's spelling, so renaming the record's member also renames the value in
  // trace output.
  const char* name;
  // Copied by each `trace_site` into the filter value at the same position.
  trace_fltr_kind kind;
  // One byte is enough only for members that start within the first 256 bytes of the record. The
  // braces in `TRACE_FIELD` make a larger offset a compile error, not a silent cut.
  u8 offset;
  u8 size;
};

/// The layout of the filter records that the HAL keeps for an object family.
struct trace_context {
  // The size of the whole record, including members that no field lists.
  u32 record_size;
  // The span owns nothing, so it must view an array with static storage. It may hold at most
  // TRACE_MAX_CONTEXT fields, because a `trace_site` has that many filter slots.
  std::span<const trace_context_field> fields;
};

// Guards the state dumps of TRACE_EXIT and TRACE_RESULT, apart from the flags of ordinary points.
struct trace_gate {
  u8 debug_flag;
  const char* label;
};

namespace trace_files {

// Expands `piobj` to its name, kind, offset and size, so that these cannot drift from the record's
// real layout.
#define TRACE_FIELD(record, member, kind) \
  { #member, kind, offsetof(record, member), sizeof(record::member) }

inline constexpr trace_context_field OBJECT_FIELDS[] = {
    TRACE_FIELD(trace_fltr_rec_object, piobj, TRACE_FLTR_PIOBJ),
};
// These seven fields fill TRACE_MAX_CONTEXT exactly; an eighth needs that constant raised first.
// Their order is also the order of the names and filter values at a trace point.
inline constexpr trace_context_field NHINFO_FIELDS[] = {
    TRACE_FIELD(trace_fltr_rec_nhinfo, piobj, TRACE_FLTR_PIOBJ),
    TRACE_FIELD(trace_fltr_rec_nhinfo, ifh, TRACE_FLTR_IFH),
    TRACE_FIELD(trace_fltr_rec_nhinfo, proto, TRACE_FLTR_PROTO),
    TRACE_FIELD(trace_fltr_rec_nhinfo, action, TRACE_FLTR_ACTION),
    TRACE_FIELD(trace_fltr_rec_nhinfo, iftype, TRACE_FLTR_IFTYPE),
    TRACE_FIELD(trace_fltr_rec_nhinfo, nhtype, TRACE_FLTR_NHTYPE),
    TRACE_FIELD(trace_fltr_rec_nhinfo, spnhtype, TRACE_FLTR_SPNHTYPE),
};
inline constexpr trace_context_field TE_NH_FIELDS[] = {
    TRACE_FIELD(trace_fltr_rec_te_nh, Action, TRACE_FLTR_ACTION),
    TRACE_FIELD(trace_fltr_rec_te_nh, TunnelHandle, TRACE_FLTR_TUNNEL_HANDLE),
    TRACE_FIELD(trace_fltr_rec_te_nh, PIObjectIdentifier, TRACE_FLTR_PIOBJ),
};

#undef TRACE_FIELD

// With no fields, a point gets a null `fltr_vals` and a filter count of 0.
inline constexpr trace_context NO_CONTEXT{sizeof(trace_fltr_rec), {}};
inline constexpr trace_context OBJECT_CONTEXT{sizeof(trace_fltr_rec_object), OBJECT_FIELDS};
inline constexpr trace_context NHINFO_CONTEXT{sizeof(trace_fltr_rec_nhinfo), NHINFO_FIELDS};
inline constexpr trace_context TE_NH_CONTEXT{sizeof(trace_fltr_rec_te_nh), TE_NH_FIELDS};

}  // namespace trace_files

// The order is event, error, detail, while `trace_class` puts error first. The tables below fill
// it by position, so {18, 19, 20} means event 18, error 19 and detail 20. Where event and detail
// share a number, switching on one switches on the other.
struct trace_debug_flags {
  u8 event;
  u8 error;
  u8 detail;
};

inline constexpr u8 TRACE_NO_DEBUG_FLAG = 255;

// TRACE_FILE binds a source file's `trace_source` to one of these records, and each trace site in
// that file takes its flags, context and gate from it.
struct trace_file {
  u8 number;
  u32 object_type = FIB_HAL_OBJECT_MAX;  ///< Of its debug messages; the default is engine-wide.
  trace_debug_flags debug_flags = {TRACE_NO_DEBUG_FLAG, TRACE_NO_DEBUG_FLAG, TRACE_NO_DEBUG_FLAG};
  trace_context context = trace_files::OBJECT_CONTEXT;
  // Files that name no gate share flag 2, so switching it on affects the dumps of all of them.
  trace_gate gate = {2, "allevents"};
};

namespace trace_files {

// One more than the highest file number, 35, so that an array of this size can be indexed by
// number. Raise it when adding a file with a higher number.
inline constexpr u32 COUNT = 36;

// A file without debug flags has debug messages but no trace points.
inline constexpr trace_file api{1};
inline constexpr trace_file collapsed_ldi{2, FIB_HAL_OBJECT_COLLAPSED_LDI};
inline constexpr trace_file common{3};
inline constexpr trace_file ecdldi{4, FIB_HAL_OBJECT_ECDLDI, {0, 1, 3}};
inline constexpr trace_file ecdtrkr{5, FIB_HAL_OBJECT_ECDTRKR, {4, 5, 4}};
// Its points carry no context values, so they cannot be filtered on an object.
inline constexpr trace_file idb{6, FIB_HAL_OBJECT_IDB, {6, 7, 8}, NO_CONTEXT};
inline constexpr trace_file init{7};
inline constexpr trace_file ipencap{8, FIB_HAL_OBJECT_IPENCAP, {9, 10, 9}};
inline constexpr trace_file ipldp_frr{9, FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH, {11, 12, 13}};
inline constexpr trace_file iptunl{10, FIB_HAL_OBJECT_IPTUNL_NH, {14, 14, 14}};
inline constexpr trace_file label_rpf{11, FIB_HAL_OBJECT_LABEL_RPF, {15, 16, 15}};
inline constexpr trace_file leaf{
    12, FIB_HAL_OBJECT_LEAF, {18, 19, 20}, OBJECT_CONTEXT, {17, "leafevts"}};
// Shares the number and object type of `leaf` but has its own flag and gate, so its output is
// switched separately.
inline constexpr trace_file ipv6_ll{
    12, FIB_HAL_OBJECT_LEAF, {22, 22, 22}, OBJECT_CONTEXT, {21, "ipv6ll"}};
inline constexpr trace_file li{13, FIB_HAL_OBJECT_LI, {23, 24, 23}};
inline constexpr trace_file lisp{14, FIB_HAL_OBJECT_LISP_IID_MAP, {25, 26, 25}};
inline constexpr trace_file lisp_src_filter{15, FIB_HAL_OBJECT_LISP_SRC_FILTER, {27, 28, 27}};
inline constexpr trace_file lspa{16, FIB_HAL_OBJECT_LSPA, {29, 30, 29}};
// The object type repeats the default only because the members after it are given by position.
inline constexpr trace_file lsr{17, FIB_HAL_OBJECT_MAX, {31, 33, 34}, OBJECT_CONTEXT, {32, "lsr"}};
inline constexpr trace_file mol{18, FIB_HAL_OBJECT_MOL, {35, 36, 37}};
inline constexpr trace_file mpi{19, FIB_HAL_OBJECT_MPI, {37, 38, 37}};
inline constexpr trace_file mpls_frr{20, FIB_HAL_OBJECT_MPLS_FRR_PROT_NH, {39, 40, 39}};
inline constexpr trace_file nhinfo{21, FIB_HAL_OBJECT_NHINFO_TX, {41, 42, 43}, NHINFO_CONTEXT};
inline constexpr trace_file nrlwldi{22, FIB_HAL_OBJECT_NRLWLDI, {44, 45, 46}};
inline constexpr trace_file p2mp_frr{23};
inline constexpr trace_file pholdr_ldi{24, FIB_HAL_OBJECT_PHOLDR_LDI};
inline constexpr trace_file proto_gbl{25, FIB_HAL_OBJECT_PROTO_GBL};
inline constexpr trace_file rec_shldi{26, FIB_HAL_OBJECT_REC_SHLDI, {47, 48, 47}};
inline constexpr trace_file shldi{27, FIB_HAL_OBJECT_SHLDI};
inline constexpr trace_file sr6a{28, FIB_HAL_OBJECT_SR6A, {49, 50, 49}};
inline constexpr trace_file sr6g{29, FIB_HAL_OBJECT_SR6G, {51, 52, 51}};
inline constexpr trace_file table{30, FIB_HAL_OBJECT_TABLE, {53, 54, 53}};
inline constexpr trace_file te_nh{31, FIB_HAL_OBJECT_TE_NH, {55, 56, 55}, TE_NH_CONTEXT};
inline constexpr trace_file uidb_ignore{32};
// Uses the default context with `piobj` alone, not the tunnel fields of `te_nh`.
inline constexpr trace_file v6te_nh{33, FIB_HAL_OBJECT_V6TE_NH, {57, 58, 57}};
inline constexpr trace_file sr6info{34, FIB_HAL_OBJECT_SR6INFO, {59, 60, 59}};
// Its debug messages count as those of leaves, but it has its own file number and flags.
inline constexpr trace_file srv6_local_sid{35, FIB_HAL_OBJECT_LEAF, {61, 62, 61}};

}  // namespace trace_files
