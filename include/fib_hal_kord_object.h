// How a slot finds its way around an update: its own attribute buffer and engine context, and
// those of the objects it depends on. Everything here answers null for what is missing.
#pragma once

#include <cerrno>

#include "fib_hal_kord_export.h"
#include "hal_object.h"

// The engine's own statuses, besides errno values.
inline constexpr u32 KORD_ERROR_COMPONENT = 5793;
inline constexpr u32 KORD_ERR_OBJECT_TYPE = 0x4B508400;
inline constexpr u32 KORD_ERR_TREE_NODE = 0x4B508800;
inline constexpr u32 KORD_ERR_NO_SEARCH_RECORD = 0x4B508A00;
inline constexpr u32 KORD_ERR_NO_SELF_BUF = 0x4B508E00;
inline constexpr u32 KORD_ERR_NO_ENGINE_CTX = 0x4B509000;
inline constexpr u32 KORD_ERR_NO_PRM_HANDLE = 0x4B509200;
inline constexpr u32 KORD_ERR_NO_LAG_BUF = 0x4B509400;
inline constexpr u32 KORD_ERR_NO_RSRC_CTX = 0x4B509600;
inline constexpr u32 KORD_ERR_NO_RX_ADJ = 0x4B50A000;
inline constexpr u32 KORD_ERR_NO_TX_ADJ = 0x4B50A200;

/// For work that goes on after a failure but must still report it.
constexpr void keep_first_failure(u32& first, u32 rc) {
  if (first == 0) first = rc;
}

/// Copies the operations table of an object type into the HAL's buffer.
KORD_EXPORT u32 fib_hal_engine_object_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT u32 fib_hal_engine_object_init_common(u32 type, fib_hal_obj_spec* spec);

constexpr u32 fib_hal_kord_proto_from_pcode(u32 pcode) {
  switch (pcode) {
    case FIB_HAL_PCODE_IPV4:
      return FIB_HAL_PROTO_IPV4;
    case FIB_HAL_PCODE_IPV6:
      return FIB_HAL_PROTO_IPV6;
    case FIB_HAL_PCODE_MPLS:
      return FIB_HAL_PROTO_MPLS;
    default:
      return FIB_HAL_PROTO_COMM;
  }
}

KORD_EXPORT const char* const fib_hal_action_names[FIB_HAL_ACTION_FIB_LAST + 1];

inline const char* action_name(u32 action) {
  return action <= FIB_HAL_ACTION_FIB_LAST ? fib_hal_action_names[action] : "ERROR-OUTOFBOUND";
}

/// The attribute buffer of the object being updated.
template <typename Attrs>
Attrs* self_buffer(const fib_hal_cltn_buf* cltn_buf) {
  if (!cltn_buf || !cltn_buf->attr_valid || !cltn_buf->attr_bufs) return nullptr;
  return static_cast<Attrs*>(cltn_buf->attr_bufs[FIB_HAL_SELF_BUF]);
}

template <typename Attrs>
Attrs* self_buffer(const fib_hal_obj& obj) {
  return self_buffer<Attrs>(obj.databuf);
}

/// The attribute buffer of a related object. `buf_types` is the list of the calling type's own
/// operations table; `index` is the path number where there are several.
template <typename Attrs>
Attrs* related_buffer(const u32* buf_types, fib_hal_cltn_buf* cltn_buf, u32 kind, u32 index = 0,
                      u32* found_type = nullptr) {
  u32 ignored = 0;
  return static_cast<Attrs*>(fib_hal_get_object_buffer(
      buf_types, kind, index, found_type ? found_type : &ignored, cltn_buf));
}

/// The engine context behind an attribute buffer.
template <typename Attrs>
auto* engine_context(const Attrs* attrs) {
  return attrs ? attrs->base.eng_pd_ctx : nullptr;
}

/// The HAL's own context behind an attribute buffer.
template <typename Attrs>
auto* hal_context(const Attrs* attrs) {
  return attrs ? attrs->base.hal_pd_ctx : nullptr;
}

/// Asks the HAL to call the cleanup slot with `record` once the object's users have moved.
inline void request_cleanup(fib_hal_obj& obj, void* record) {
  obj.post_process_req = 1;
  obj.post_process_ptr = record;
}
