// What the slots of the light-weight LDI share.
//
// Who owns what: each of `ldi_tbl_idx`, `fastnrldi`, `pbts_ldi_tbl_idx` and `fastpbts` owns a block
// while it is not 0, and the delete frees these. A modify frees no block that a user may point at:
// it retires the block into a `prev_` field under one of LEFTOVER_FLAGS and asks for a walk, and
// the cleanup frees it afterwards. Only a block that nobody has seen yet is given back at once.
#pragma once

#include "fib_hal_kord_ldi_internal.h"

/// Builds and writes the FastNRLDI block, reserving one unless `only_modify` is set. A failure
/// leaves the LDI without one.
u32 fib_hal_kord_lw_ldi_build_fastnrldi(fib_hal_obj* obj, lwldi_pd_ctx* ctx, const u32* buf_types,
                                        u32 obj_caller_type, u32 only_modify);

/// The same for the PBTS or the FAST_PBTS block, whose flag the caller then sets. The class map
/// must have passed ldi::is_sound_class_map.
u32 fib_hal_kord_lw_ldi_build_pbts_hw_entries(fib_hal_obj* obj, const hal_lwldi* lwldi,
                                              const hal_pbts_class_entry* class_map, u32 fast_pbts,
                                              u32 in_place);

/// Retires the FastNRLDI block, if there is one.
void fib_hal_kord_nrlwldi_latch_pending(lwldi_pd_ctx* ctx);

u32 fib_hal_kord_nrlwldi_ip_modify(u32 type, fib_hal_obj* obj);
u32 fib_hal_engine_nrlwldi_cleanup(u32 type, void* record);
u32 fib_hal_kord_nrlwldi_ip_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);

namespace ldi {

inline constexpr u32 LEFTOVER_FLAGS =
    LWLDI_FLAG_TAIL_INVALIDATE | LWLDI_FLAG_PREV_BLOCK_FREE | LWLDI_FLAG_PREV_BLOCK_FREE_PBTS |
    LWLDI_FLAG_PREV_PBTS_FREE | LWLDI_FLAG_PREV_FASTNRLDI_FREE | LWLDI_FLAG_PREV_FAST_PBTS_FREE;

template <typename Attrs>
Attrs* path_buffer(const fib_hal_obj& obj, u32 kind, u32 path = 0) {
  return related_buffer<Attrs>(fib_hal_kord_nrlwldi_spec.buf_types, obj.databuf, kind, path);
}

inline bool overrides_count(const hal_lwldi& lwldi) {
  return lwldi.lw_nbuckets != 0 && lwldi.lw_flags.path_subset;
}

/// An LDI under a pseudowire label takes no block before its first modify.
inline bool is_pseudowire_label(const hal_li* li) {
  return li &&
         (li->sub_type == FIB_HAL_LI_VC_ATTACHED || li->sub_type == FIB_HAL_LI_VC_OPTIONAL_STATS);
}

/// The bucket count that the main block was sized for, also before it is first written.
inline u32 main_block_count(const lwldi_pd_ctx& ctx) {
  return ctx.nbuckets ? ctx.nbuckets : ctx.created_nbuckets;
}

inline bool awaits_cleanup(const lwldi_pd_ctx& ctx) {
  return ctx.hal_obj && ctx.hal_obj->post_process_req;
}

/// Deletes the first `count` entries of a block, gives it back and zeroes `base`.
u32 release_nr_ldi_block(u64 hdl, u32& base, u32 count);

/// Frees what LEFTOVER_FLAGS mark, up to the first failure. The users must have moved.
u32 free_leftovers(fib_hal_obj& obj, u64 hdl, lwldi_pd_ctx& ctx);

/// Whether every range lies within a block and names one of the classes.
bool is_sound_class_map(const hal_pbts_class_entry* class_map);

void retire_pbts(lwldi_pd_ctx& ctx);
void retire_fast_pbts(lwldi_pd_ctx& ctx);

/// Both halves of the IP fasttrack test, for the LDI's first path.
bool takes_fasttrack(const fib_hal_obj& obj, const hal_lwldi& lwldi, u8 nbuckets);

/// One modify, and what its stages found that the LDI's users must learn.
struct lwldi_update {
  fib_hal_obj& obj;
  const hal_lwldi& lwldi;
  lwldi_pd_ctx& ctx;
  hal_ldi_header& header;
  u64 hdl = 0;

  bool fasttrack_transition = false;
  bool fasttrack_mpls_leaf_upd_reqd = false;
  bool vpn_special_changed = false;
  bool pbts_changed = false;
  bool is_bkwk_to_rldi_needed = false;

  bool is_create() const { return obj.action == FIB_HAL_ACTION_CREATE; }
  bool hal_flag(u32 flag) const { return lwldi.base.hal_pd_ctx->flags & flag; }
};

/// Points the LDI straight at its next hop and retires the main block.
u32 vyn_lwldi_process_fasttrack(lwldi_update& update);
u32 vyn_lwldi_process_mpls_fasttrack(lwldi_update& update);

/// Brings the FastNRLDI and PBTS blocks in step with a main block that has just been written.
u32 update_companions(lwldi_update& update);

/// Under fasttrack there is no main block for them to follow.
void retire_companions(lwldi_update& update);

}  // namespace ldi
