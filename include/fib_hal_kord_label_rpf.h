// Label RPF: the interfaces on which the labels of one RPF id are accepted. The NP keeps a bitmap
// for each block of 32 uidbs, so a change is first staged by block and each touched block is then
// written once. No other folder calls these functions; they are exported for the platform.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_multicast.h"

struct trace_fltr_rec;

struct label_rpf_eng_ctx {
  u16 rpf_id;  ///< 0: none.
  u16 reserved_2;
  u32 num_of_interfaces;
  u16 uidb[FIB_RPF_PD_MAX_INTF_CNT];  ///< Ingress uidbs, in the order of the HAL's list.
};
ASSERT_SIZE(label_rpf_eng_ctx, 136);

inline constexpr u32 LABEL_RPF_UIDBS_PER_BLOCK = 32;
inline constexpr u32 LABEL_RPF_BLOCKS = 2048;

/// What a staged block still needs.
enum label_rpf_action : u32 {
  LABEL_RPF_ACTION_NONE,
  LABEL_RPF_ACTION_ADD,
  LABEL_RPF_ACTION_MODIFY,
  LABEL_RPF_ACTION_DELETE,
  LABEL_RPF_ACTION_MAX,
};

/// One update thread's staged blocks; all zero between operations.
struct sw_hashtable_slice {
  u32 word[LABEL_RPF_BLOCKS];
  u8 action[LABEL_RPF_BLOCKS];  ///< Each a label_rpf_action.
};
ASSERT_SIZE(sw_hashtable_slice, 10240);
ASSERT_OFFSET(sw_hashtable_slice, action, 8192);

using hw_hashtable_action = u32 (*)(u32 np, u32 key, u32 bitmap);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_label_rpf_spec;
KORD_EXPORT sw_hashtable_slice g_sw_hashtable[FIB_HAL_THRD_MAX];
KORD_EXPORT hw_hashtable_action hw_hashtable_func[LABEL_RPF_ACTION_MAX];

KORD_EXPORT u32 fib_hal_engine_label_rpf_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_label_rpf_fltr(trace_fltr_rec* table);

/// Takes the lowest free id; ENOENT when there is none.
KORD_EXPORT u32 fib_hal_kord_create_rpf_id(u16* rpf_id);
KORD_EXPORT void fib_hal_kord_delet_rpf_id(u16 rpf_id);
KORD_EXPORT u32 fib_hal_kord_xlate_ifhs_to_uidbs(const u32* ifhandles, u32 count, u16* uidbs,
                                                 u32* out_count);

// Each writes the touched blocks on every running NP, also after a failure, and answers the first
// add or modify that failed.
KORD_EXPORT u32 kord_create_label_rpf_object(u16 rpf_id, const u16* uidbs, u32 count);
KORD_EXPORT u32 kord_modify_label_rpf_object(u16 rpf_id, const u16* old_uidbs, u32 old_count,
                                             const u16* new_uidbs, u32 new_count);
KORD_EXPORT u32 kord_delete_label_rpf_object(u16 rpf_id, const u16* uidbs, u32 count);

/// The calling thread's slice.
KORD_EXPORT sw_hashtable_slice* get_sw_hashtable();
KORD_EXPORT u32 get_16bits_np_uidb(u32 np, u32 uidb);
KORD_EXPORT void sw_hashtable_stage_add_entries(u32 np, const u16* uidbs, u32 count,
                                                sw_hashtable_slice* slice);
KORD_EXPORT void sw_hashtable_stage_delete_entries(u32 np, const u16* uidbs, u32 count,
                                                   sw_hashtable_slice* slice);
KORD_EXPORT void build_sw_hashtable(u32 np, u32 unused, const u16* uidbs, u32 count, u32 action);

/// Takes the staged bitmap and action of the uidb's block out of the slice.
KORD_EXPORT void read_entry_from_sw_hashtable(u32 np, u16 uidb, sw_hashtable_slice* slice,
                                              u32* bitmap, u32* action);

/// Writes the staged blocks of a list to one NP and answers the first add or modify that failed.
KORD_EXPORT u32 move_sw_hashtable_to_hw_hashtable(u32 np, u16 rpf_id, const u16* uidbs, u32 count);

KORD_EXPORT u32 hw_hashtable_action_noop(u32 np, u32 key, u32 bitmap);
KORD_EXPORT u32 hw_hashtable_action_add(u32 np, u32 key, u32 bitmap);
KORD_EXPORT u32 hw_hashtable_action_modify(u32 np, u32 key, u32 bitmap);
KORD_EXPORT u32 hw_hashtable_action_delete(u32 np, u32 key, u32 bitmap);

// The platform's two CRC32 calls, with `length` narrowed to 16 bits and the rest passed as it is.
KORD_EXPORT u32 fib_hal_calc_crc32_raw_hash(const u8* data, u32 length);
KORD_EXPORT u32 fib_hal_get_crc32_hash(const u8* data, u32 length, u64 arg3, u64 arg4, u64 arg5,
                                       u64 arg6, u64 arg7);
