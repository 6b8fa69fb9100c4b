// What the HAL and the engine exchange for every object type: the operations table, the record of
// one update, and the head that all attribute buffers share.
#pragma once

#include "plat_types.h"

/// Object type numbers, which double as the kinds of related buffers.
enum fib_hal_object_type : u32 {
  // The HAL's generic views of a related object.
  FIB_HAL_OBJECT_PI_TABLE = 2,
  FIB_HAL_OBJECT_PI_LEAF = 5,
  FIB_HAL_OBJECT_PI_LDI = 6,
  FIB_HAL_OBJECT_PI_NH = 8,
  FIB_HAL_OBJECT_PI_LW_LDI = 18,

  FIB_HAL_OBJECT_NHINFO_RX = 71,
  FIB_HAL_OBJECT_NHINFO_TX = 72,
  FIB_HAL_OBJECT_NHINFO_SPECIAL = 73,
  FIB_HAL_OBJECT_IPTUNL_NH = 74,
  FIB_HAL_OBJECT_TE_NH = 75,
  FIB_HAL_OBJECT_V6TE_NH = 76,
  FIB_HAL_OBJECT_SHLDI = 77,
  FIB_HAL_OBJECT_NRLWLDI = 78,
  FIB_HAL_OBJECT_LEAF = 79,
  FIB_HAL_OBJECT_TABLE = 81,
  FIB_HAL_OBJECT_IDB = 82,
  FIB_HAL_OBJECT_LSPA = 83,
  FIB_HAL_OBJECT_LI = 84,
  FIB_HAL_OBJECT_REC_SHLDI = 85,
  FIB_HAL_OBJECT_PHOLDR_LDI = 86,
  FIB_HAL_OBJECT_ECDLDI = 87,
  FIB_HAL_OBJECT_COLLAPSED_LDI = 89,
  FIB_HAL_OBJECT_MOL = 90,
  FIB_HAL_OBJECT_MPI = 91,
  FIB_HAL_OBJECT_ECDTRKR = 92,
  FIB_HAL_OBJECT_MPLS_FRR_PROT_NH = 95,
  FIB_HAL_OBJECT_MPLS_FRR_BKUP_NH = 96,
  FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH = 97,
  FIB_HAL_OBJECT_IPLDP_FRR_BKUP_NH = 98,
  FIB_HAL_OBJECT_CHILD_RLDI = 101,  ///< Only a buffer kind: a recursive LDI below another.
  FIB_HAL_OBJECT_IPENCAP = 102,
  FIB_HAL_OBJECT_LABEL_RPF = 103,
  FIB_HAL_OBJECT_LISP_IID_MAP = 104,
  FIB_HAL_OBJECT_LISP_SRC_FILTER = 105,
  FIB_HAL_OBJECT_SR6A = 109,
  FIB_HAL_OBJECT_SR6INFO = 110,
  FIB_HAL_OBJECT_SR6G = 112,
  FIB_HAL_OBJECT_PROTO_GBL = 113,
  FIB_HAL_OBJECT_MAX = 117,
};

/// The HAL's protocol codes, as attribute buffers carry them.
enum fib_hal_pcode : u32 {
  FIB_HAL_PCODE_IPV4 = 12,
  FIB_HAL_PCODE_MPLS = 13,
  FIB_HAL_PCODE_IPV6 = 19,
};

/// Protocol indices, by which per-protocol state is kept.
enum fib_hal_proto : u32 {
  FIB_HAL_PROTO_IPV4 = 0,
  FIB_HAL_PROTO_IPV6 = 1,
  FIB_HAL_PROTO_MPLS = 2,
  FIB_HAL_PROTO_COMM = 3,
  FIB_HAL_PROTO_MAX = 4,
};

/// Why a slot is being called.
enum fib_hal_action : u32 {
  FIB_HAL_ACTION_CREATE,
  FIB_HAL_ACTION_MODIFY,
  FIB_HAL_ACTION_DELETE,
  FIB_HAL_ACTION_BIND,
  FIB_HAL_ACTION_UNBIND,
  FIB_HAL_ACTION_FRR,
  FIB_HAL_ACTION_FRR_GLOBAL_ACTIVE,
  FIB_HAL_ACTION_FRR_GLOBAL_INACTIVE,
  FIB_HAL_ACTION_FRR_INTF_ACTIVE,
  FIB_HAL_ACTION_FRR_INTF_INACTIVE,
  FIB_HAL_ACTION_FRR_MAIN,
  FIB_HAL_ACTION_MODIFY_MTU,
  FIB_HAL_ACTION_MODIFY_RPF,
  FIB_HAL_ACTION_FRR_INTF_UP,
  FIB_HAL_ACTION_PROTO_ENABLE_INTF,
  FIB_HAL_ACTION_FRR_BM_DOWN,
  FIB_HAL_ACTION_INTF_REPLICATE_STATUS,
  FIB_HAL_ACTION_ENABLE_DEBUG,
  FIB_HAL_ACTION_DISABLE_DEBUG,
  FIB_HAL_ACTION_EOD,
  FIB_HAL_ACTION_INTF_CFG_FLAGS,
  FIB_HAL_ACTION_RETRY_START,
  FIB_HAL_ACTION_RETRY_END,
  FIB_HAL_ACTION_GBL_UPDATE,
  FIB_HAL_ACTION_FIB_LAST,
};
static_assert(FIB_HAL_ACTION_FIB_LAST == 24);

/// Update threads are numbered from 0; number 0 is a thread that cannot program the NPs.
inline constexpr u32 FIB_HAL_THRD_MAX = 5;
inline constexpr u32 FIB_HAL_THRD_IPV6 = 3;

/// The head of an attribute buffer. `Ctx` is the type's engine context, `HalCtx` the HAL's own.
template <typename Ctx = void, typename HalCtx = void>
struct hal_base {
  u8 reserved_0[8];
  u32 proto;  ///< A fib_hal_pcode.
  u32 reserved_12;
  HalCtx* hal_pd_ctx;
  Ctx* eng_pd_ctx;  ///< `eng_ctx_size` zeroed bytes that the HAL keeps for the object's life.
  u64 pi_obj_identifier;
};
ASSERT_SIZE(hal_base<>, 40);
ASSERT_OFFSET(hal_base<>, proto, 8);
ASSERT_OFFSET(hal_base<>, hal_pd_ctx, 16);
ASSERT_OFFSET(hal_base<>, eng_pd_ctx, 24);
ASSERT_OFFSET(hal_base<>, pi_obj_identifier, 32);

/// The collection buffer: the attribute buffers that the HAL gathered for one update.
struct fib_hal_cltn_buf {
  u8 reserved_0;
  u8 attr_valid : 1;
  u8 reserved_flags : 7;
  u8 reserved_2[6];
  void** attr_bufs;
  u8 reserved_16[1408];
  u32 upd_thread;
  u32 reserved_1428;
};
ASSERT_OFFSET(fib_hal_cltn_buf, attr_bufs, 8);
ASSERT_OFFSET(fib_hal_cltn_buf, upd_thread, 1424);

/// Where `attr_bufs` holds `self_buf`, the buffer of the object being updated.
inline constexpr u32 FIB_HAL_SELF_BUF = 2;

/// The HAL's own record of an object, in which a few slots leave a mark.
struct fib_hal_pi_record {
  u8 reserved_0[20];
  u32 show_flags;
  u8 reserved_24[60];
  u8 frr_flags;
  u8 reserved_85[3];
};
ASSERT_OFFSET(fib_hal_pi_record, show_flags, 20);
ASSERT_OFFSET(fib_hal_pi_record, frr_flags, 84);

inline constexpr u32 FIB_HAL_PI_SHOW_L2VPN = 0x10;    ///< In `show_flags`.
inline constexpr u8 FIB_HAL_PI_FRR_RECREATED = 0x04;  ///< In `frr_flags`.

/// One update, as a slot receives it.
struct fib_hal_obj {
  u8 reserved_0[592];
  u32 req_flags;  ///< Requests to the HAL; the engine only sets bits.
  u8 reserved_596[12];
  fib_hal_pi_record* pi_record;
  u8 reserved_616[40];
  fib_hal_obj* walk_entry;  ///< The walk that led to this call, if any.
  u32 post_process_req;     ///< 1 asks for the cleanup slot; only the HAL resets it.
  u32 reserved_668;
  void* post_process_ptr;  ///< What the cleanup slot will receive.
  u32 action;              ///< A fib_hal_action.
  u32 reserved_684;
  fib_hal_cltn_buf* databuf;
  u32 reserved_696;
  u32 origin;     ///< FIB_HAL_ORIGIN_*.
  void* ext_ctx;  ///< `ext_ctx_size` bytes.
};
ASSERT_OFFSET(fib_hal_obj, req_flags, 592);
ASSERT_OFFSET(fib_hal_obj, pi_record, 608);
ASSERT_OFFSET(fib_hal_obj, walk_entry, 656);
ASSERT_OFFSET(fib_hal_obj, post_process_req, 664);
ASSERT_OFFSET(fib_hal_obj, post_process_ptr, 672);
ASSERT_OFFSET(fib_hal_obj, action, 680);
ASSERT_OFFSET(fib_hal_obj, databuf, 688);
ASSERT_OFFSET(fib_hal_obj, origin, 700);
ASSERT_OFFSET(fib_hal_obj, ext_ctx, 704);

/// A bit of `origin`: set for the object's own update, clear for one that a backwalk caused.
inline constexpr u32 FIB_HAL_ORIGIN_DIRECT = 1;
/// The value of `origin` for an update that a backwalk caused.
inline constexpr u32 FIB_HAL_ORIGIN_BACKWALK = 2;

// Bits of `req_flags`.
inline constexpr u32 FIB_HAL_REQ_MPI_UPDATED = 0x2;
inline constexpr u32 FIB_HAL_REQ_FRR_SWITCHED = 0x8000;
inline constexpr u32 FIB_HAL_REQ_MOL_HEAD = 0x20000;
inline constexpr u32 FIB_HAL_REQ_MOL_UPDATED = 0x40000;

/// The HAL's show buffer; only fib_hal_print_to_shbuf looks inside.
struct fib_hal_shbuf;

// Values of `buf_type_mode`, one for each related buffer.
/// The HAL's usual handling of a related buffer.
inline constexpr u32 BUF_MODE_DEFAULT = 0;
/// A related buffer that an update may lack.
inline constexpr u32 BUF_MODE_OPTIONAL = 2;

// Bits of `hal_flags`, named by their place: what each asks of the HAL is the HAL's own, and the
// engine sets them by object type as the HAL requires.
/// Set by label information, LSPAs, recursive shared, light-weight and ECD LDIs, the SRv6 objects,
/// IPv6 TE next hops and fast-reroute next hops.
inline constexpr u32 FIB_HAL_SPEC_FLAG_BIT0 = 0x1;
/// Set by the leaf and the light-weight LDI.
inline constexpr u32 FIB_HAL_SPEC_FLAG_BIT3 = 0x8;

/// The operations table of an object type. A slot that the type lacks is null.
struct fib_hal_obj_spec {
  u32 (*create)(u32 type, fib_hal_obj* obj) = nullptr;
  u32 (*modify)(u32 type, fib_hal_obj* obj) = nullptr;
  u32 (*remove)(u32 type, fib_hal_obj* obj) = nullptr;  ///< The HAL's `delete` slot.
  u32 (*cleanup)(u32 type, void* record) = nullptr;
  u32 (*show)(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf) = nullptr;
  u32 pi_buf_type = 0;
  u32 pi_parent_buf_type = 0;
  u64 eng_ctx_size = 0;
  u32 buf_types[FIB_HAL_OBJECT_MAX] = {};      ///< Related buffers the slots fetch; ends at 0.
  u32 buf_type_mode[FIB_HAL_OBJECT_MAX] = {};  ///< Parallel to `buf_types`.
  u64 ext_ctx_size = 0;
  u32 hal_flags = 0;
  u32 reserved_1004 = 0;
};
ASSERT_SIZE(fib_hal_obj_spec, 1008);
ASSERT_OFFSET(fib_hal_obj_spec, remove, 16);
ASSERT_OFFSET(fib_hal_obj_spec, show, 32);
ASSERT_OFFSET(fib_hal_obj_spec, pi_buf_type, 40);
ASSERT_OFFSET(fib_hal_obj_spec, pi_parent_buf_type, 44);
ASSERT_OFFSET(fib_hal_obj_spec, eng_ctx_size, 48);
ASSERT_OFFSET(fib_hal_obj_spec, buf_types, 56);
ASSERT_OFFSET(fib_hal_obj_spec, buf_type_mode, 524);
ASSERT_OFFSET(fib_hal_obj_spec, ext_ctx_size, 992);
ASSERT_OFFSET(fib_hal_obj_spec, hal_flags, 1000);

extern "C" {

/// The attribute buffer of the index-th related object of a kind, or null. `found_type` receives
/// the concrete type behind a generic view.
void* fib_hal_get_object_buffer(const u32* buf_types, u32 kind, u32 index, u32* found_type,
                                fib_hal_cltn_buf* cltn_buf);

/// The fib_hal_proto of the object being updated.
u32 fib_hal_get_proto_from_attr_buf(const fib_hal_cltn_buf* cltn_buf, u32* proto);

/// Asks the HAL to update the object's users once the slot has returned.
u32 fib_hal_add_walk_reason(u32 kind, u32 reasons, u32 priority, u32 add, fib_hal_obj* obj);
u32 fib_hal_delete_walk_reason(u32 kind, u32 reasons, fib_hal_obj* walk_entry);

/// Appends text to a show buffer. `size` is that of the buffer behind `text`, not its length.
void fib_hal_print_to_shbuf(fib_hal_shbuf* shbuf, const char* text, u32 size, u32* rc);

/// The update-thread number of the calling thread.
u32 fib_hal_findtid();
/// That of the thread which runs an update.
u32 fib_hal_get_current_thread_from_attr_buf(const fib_hal_cltn_buf* cltn_buf);
}
