// From lists of uidbs to writes of the `label_rpf` table. The old list is staged as deletions and
// the new one as additions; what is then left of each block of 32 uidbs tells whether it needs an
// add, a modify or a delete. Each update thread stages in a slice of its own, so there is no lock.

#include <bit>
#include <span>
#include <utility>

#include "fib_hal_kord_hw_multicast.h"
#include "fib_hal_kord_label_rpf.h"
#include "fib_hal_kord_prm.h"
#include "plat_bits.h"

TRACE_FILE(label_rpf);

sw_hashtable_slice g_sw_hashtable[FIB_HAL_THRD_MAX];

hw_hashtable_action hw_hashtable_func[LABEL_RPF_ACTION_MAX] = {
    hw_hashtable_action_noop, hw_hashtable_action_add, hw_hashtable_action_modify,
    hw_hashtable_action_delete};

namespace {

constexpr u16 block_of(u16 uidb) { return uidb / LABEL_RPF_UIDBS_PER_BLOCK; }

/// Has `stage(word, action, bit)` work on the block of each uidb; 0 stands for no uidb.
template <typename Stage>
void stage_list(u32 np, std::span<const u16> uidbs, sw_hashtable_slice& slice, Stage stage) {
  for (const u16 listed : uidbs) {
    const u16 uidb = get_16bits_np_uidb(np, listed);
    if (uidb == 0) continue;
    const u16 uidb11msb = block_of(uidb);
    const u32 uidb5lsb_bmap = 1u << uidb % LABEL_RPF_UIDBS_PER_BLOCK;
    stage(slice.word[uidb11msb], slice.action[uidb11msb], uidb5lsb_bmap);
    TRACE_DETAIL("label rpf staged", np, uidb, uidb11msb, uidb5lsb_bmap, slice.action[uidb11msb]);
  }
}

u32 send(label_rpf_action action, prm_label_rpf_fn* call, u32 np, u32 hash_key, u32 bitmap) {
  u64 prm_handle = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(nullptr, &prm_handle)) {
    TRACE_ERROR("No valid prm_handle", rc, action);
    return rc;
  }

  label_rpf_prm_entry request{};
  request.np_id = np;
  request.key_size = sizeof hash_key;
  std::memcpy(request.key, &hash_key, sizeof hash_key);
  if (action != LABEL_RPF_ACTION_DELETE) {
    const hw_label_rpf_result hash_result{bitmap};
    request.result_size = sizeof hash_result;
    std::memcpy(request.result, &hash_result, sizeof hash_result);
  }

  const u32 rc = call(prm_handle, &request, 1);
  const auto key = std::bit_cast<hw_label_rpf_key>(hash_key);
  const u16 rpf_id = key.rpf_id;
  const u16 uidb_idx = key.uidb_idx;
  if (rc) {
    TRACE_ERROR("label rpf write failed", rc, action, prm_handle, np, rpf_id, uidb_idx, bitmap);
  } else {
    TRACE_EVENT("label rpf written", action, prm_handle, np, rpf_id, uidb_idx, bitmap);
  }
  return rc;
}

/// An earlier failure can have left an NP with a block that the lists do not expect, or without one
/// that they do, so a refused add or modify is tried as the other. A failed delete is only traced.
u32 write_block(u32 action, u32 np, u32 key, u32 bitmap) {
  const u32 rc = hw_hashtable_func[action](np, key, bitmap);
  if (rc == 0 || action == LABEL_RPF_ACTION_DELETE) return 0;
  if (action == LABEL_RPF_ACTION_MODIFY) return hw_hashtable_action_add(np, key, bitmap) ? rc : 0;
  return rc == EEXIST ? hw_hashtable_action_modify(np, key, bitmap) : rc;
}

}  // namespace

u32 hw_hashtable_action_noop(u32 np, u32 key, u32 bitmap) {
  TRACE_DETAIL("label rpf unchanged", np, key, bitmap);
  return 0;
}

u32 hw_hashtable_action_add(u32 np, u32 key, u32 bitmap) {
  return send(LABEL_RPF_ACTION_ADD, vyn_prm_srh_label_rpf_add, np, key, bitmap);
}

u32 hw_hashtable_action_modify(u32 np, u32 key, u32 bitmap) {
  return send(LABEL_RPF_ACTION_MODIFY, vyn_prm_srh_label_rpf_mod, np, key, bitmap);
}

u32 hw_hashtable_action_delete(u32 np, u32 key, u32 bitmap) {
  return send(LABEL_RPF_ACTION_DELETE, vyn_prm_srh_label_rpf_del, np, key, bitmap);
}

sw_hashtable_slice* get_sw_hashtable() {
  const u32 thread = fib_hal_findtid();
  KORD_ASSERT(thread < FIB_HAL_THRD_MAX);
  return &g_sw_hashtable[thread];
}

u32 get_16bits_np_uidb(u32 /*np*/, u32 uidb) { return uidb; }

void sw_hashtable_stage_delete_entries(u32 np, const u16* uidbs, u32 count,
                                       sw_hashtable_slice* slice) {
  stage_list(np, {uidbs, count}, *slice, [](u32& word, u8& action, u32 bit) {
    word |= bit;
    action = LABEL_RPF_ACTION_DELETE;
  });
}

void sw_hashtable_stage_add_entries(u32 np, const u16* uidbs, u32 count,
                                    sw_hashtable_slice* slice) {
  stage_list(np, {uidbs, count}, *slice, [](u32& word, u8& action, u32 bit) {
    if (action == LABEL_RPF_ACTION_DELETE) {
      word = 0;
      action = LABEL_RPF_ACTION_MODIFY;
    }
    word |= bit;
    if (action != LABEL_RPF_ACTION_MODIFY) action = LABEL_RPF_ACTION_ADD;
  });
}

void build_sw_hashtable(u32 np, u32 /*unused*/, const u16* uidbs, u32 count, u32 action) {
  if (action == LABEL_RPF_ACTION_ADD) {
    sw_hashtable_stage_add_entries(np, uidbs, count, get_sw_hashtable());
  } else if (action == LABEL_RPF_ACTION_DELETE) {
    sw_hashtable_stage_delete_entries(np, uidbs, count, get_sw_hashtable());
  }
}

void read_entry_from_sw_hashtable(u32 np, u16 uidb, sw_hashtable_slice* slice, u32* bitmap,
                                  u32* action) {
  *bitmap = *action = 0;
  if (uidb == 0) return;
  const u16 block = block_of(get_16bits_np_uidb(np, uidb));
  *bitmap = std::exchange(slice->word[block], 0);
  *action = std::exchange(slice->action[block], LABEL_RPF_ACTION_NONE);
}

u32 move_sw_hashtable_to_hw_hashtable(u32 np, u16 rpf_id, const u16* uidbs, u32 count) {
  sw_hashtable_slice* slice = get_sw_hashtable();
  u32 status = 0;
  for (const u16 uidb : std::span(uidbs, count)) {
    // The first uidb of a block takes the block's action; later ones find none.
    u32 bitmap = 0;
    u32 action = 0;
    read_entry_from_sw_hashtable(np, uidb, slice, &bitmap, &action);
    if (action >= LABEL_RPF_ACTION_MAX || !hw_hashtable_func[action]) {
      TRACE_ERROR("Invalid action_type: ", action);
      continue;
    }
    const auto key = std::bit_cast<u32>(hw_label_rpf_key{rpf_id, block_of(uidb)});
    keep_first_failure(status, write_block(action, np, key, bitmap));
  }
  return status;
}

u32 kord_modify_label_rpf_object(u16 rpf_id, const u16* old_uidbs, u32 old_count,
                                 const u16* new_uidbs, u32 new_count) {
  // A move empties the slice, so the lists are staged for each NP anew.
  return for_each_np({.stop = stop_at::nothing}, [&](u32 np) {
    build_sw_hashtable(np, 0, old_uidbs, old_count, LABEL_RPF_ACTION_DELETE);
    build_sw_hashtable(np, 0, new_uidbs, new_count, LABEL_RPF_ACTION_ADD);
    u32 status = move_sw_hashtable_to_hw_hashtable(np, rpf_id, old_uidbs, old_count);
    keep_first_failure(status, move_sw_hashtable_to_hw_hashtable(np, rpf_id, new_uidbs, new_count));
    return status;
  });
}

u32 kord_create_label_rpf_object(u16 rpf_id, const u16* uidbs, u32 count) {
  return kord_modify_label_rpf_object(rpf_id, nullptr, 0, uidbs, count);
}

u32 kord_delete_label_rpf_object(u16 rpf_id, const u16* uidbs, u32 count) {
  return kord_modify_label_rpf_object(rpf_id, uidbs, count, nullptr, 0);
}

u32 fib_hal_calc_crc32_raw_hash(const u8* data, u32 length) {
  return vyn_calculate_crc32(data, static_cast<u16>(length));
}

u32 fib_hal_get_crc32_hash(const u8* data, u32 length, u64 arg3, u64 arg4, u64 arg5, u64 arg6,
                           u64 arg7) {
  return vyn_get_crc32_hash(data, static_cast<u16>(length), arg3, arg4, arg5, arg6, arg7);
}
