// What the files of the recursive, shared, placeholder and collapsed LDIs share.
#pragma once

#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_rldi.h"
#include "fib_hal_kord_walk.h"
#include "hal_leaf.h"

/// Builds one entry per path. Whatever it answers, the caller owns the references in `fill_buf.v6`.
/// It records the label stacks that it allocates in the context, which the caller has emptied.
u32 fib_hal_engine_rec_shldi_process_update(fib_hal_obj& obj, hal_rec_shldi_attr& attr,
                                            rldi_fill_buf& fill_buf);

/// Links a path straight to the block behind its leaf, and moves the leaf's labels into the entry.
u32 fib_hal_engine_rec_shldi_skipleaf(fib_hal_obj& obj, const hal_rec_shldi_attr& attr,
                                      rldi_fill_buf& fill_buf, rldi_pd_ctx& ctx, u32 path,
                                      bool fastnrldi);

u32 fib_hal_engine_rec_shldi_fill_fastnrldi(fib_hal_obj& obj, const hal_rec_shldi_attr& attr,
                                            rldi_fill_buf& fill_buf, u32 path);

/// Whether a path may use its light-weight LDI's FastNRLDI block. Any pointer may be null.
bool fib_hal_engine_rec_shldi_is_fastnrldi_case(const shldi_hal_pd_ctx* hal_ctx,
                                                const hal_leaf* leaf, const hal_lwldi* lwldi,
                                                const hal_rec_shldi_attr& attr);

/// Stores one of the two keys; `*is_ip_leaf` tells which. The leaf must have its engine context.
u32 fib_hal_engine_get_leaf_key_from_attr(hal_leaf& leaf, const shldi_hal_pd_ctx* hal_ctx,
                                          u32* ip_leaf_key, u32* label_key, u32* is_ip_leaf);

/// The create and the modify of a recursive LDI of the IP-encapsulation kind.
u32 fib_hal_kord_ipencap_ldi_update(fib_hal_obj& obj, const hal_rec_shldi_attr& attr);

u32 fib_hal_engine_rec_shldi_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);

namespace rldi {

/// The engine's event counters that recursive LDIs keep.
enum event_counter : u32 {
  EVT_CREATES = 0,
  EVT_MODIFIES = 1,
  EVT_DELETES = 2,
  EVT_RESERVE_ATTEMPTS = 3,
  EVT_RESERVE_FAILURES = 4,
  EVT_ENTRIES_RESERVED = 5,
  EVT_CREATE_PROGRAMS = 6,
  EVT_CREATE_PROGRAM_FAILURES = 7,
  EVT_ENTRIES_PROGRAMMED = 8,
  EVT_BLOCK_DELETES = 9,
  EVT_ENTRIES_DELETED = 10,
};

/// The entries of a block that there is an ECMP choice between.
inline constexpr u32 MIN_ECMP_PATHS = 2;

// ---- The recursive LDI

/// A related buffer of one path of a recursive LDI.
template <typename Attrs>
Attrs* path_buffer(fib_hal_obj& obj, u32 kind, u32 path, u32* found_type = nullptr) {
  return related_buffer<Attrs>(fib_hal_kord_rec_shldi_spec.buf_types, obj.databuf, kind, path,
                               found_type);
}

// Levels of the forwarding chain.
inline constexpr u32 SECOND_RLDI_LEVEL = 3;
inline constexpr u32 DEEPEST_LEVEL = 4;

/// One path while its entry is being built.
struct path_build {
  fib_hal_obj& obj;
  hal_rec_shldi_attr& attr;
  rldi_fill_buf& fill_buf;
  rldi_pd_ctx& ctx;
  u32 path;
  hw_r_ldi& entry;
};

/// Finds what the path resolves through and points its entry at that. `resolved` stays false for a
/// path that has nothing to point at and so drops.
u32 link_child(const path_build& build, bool& resolved);

/// The context of a light-weight LDI whose block is in the NPs; otherwise null, and a trace.
const lwldi_pd_ctx* programmed_lwldi(const hal_lwldi& lwldi);

inline const u8* address_of(const hal_path_prefix& prefix) {
  return prefix.addr ? prefix.addr : prefix.addr_buf;
}

inline bool is_pwhe(const shldi_hal_pd_ctx* hal_ctx) { return hal_ctx && hal_ctx->is_pwhe; }

inline bool has_pwhe_dummies(const hal_rec_shldi_attr& attr) {
  return attr.pwhe_nrldi && attr.pwhe_leaf;
}

/// Leaves the block that `ext_ctx` saved to the cleanup that follows the walk.
inline void leave_to_cleanup(fib_hal_obj& obj, rldi_ext_ctx& ext_ctx) {
  ext_ctx.cleanup_due = RLDI_CLEANUP_THIS_UPDATE;
  obj.post_process_req = 1;
}

/// The PRM handle of an update, or of the calling thread; a failure is traced.
u32 get_prm_handle(const fib_hal_cltn_buf* cltn_buf, u64& hdl);

// ---- What a recursive LDI holds besides its block

void init_v6_compression();

/// Takes a reference to the compressed form of the path's IPv6 next hop, and makes it the key.
u32 take_v6_next_hop(const path_build& build);

/// Gives back the references of a build that is no longer, or never was, in the NPs.
void release_v6_next_hops(rldi_v6_next_hops& v6, u32 num_entries);

/// The same for the references of an LDI that is being deleted.
void delete_v6_next_hops(rldi_v6_next_hops& v6);

constexpr u64 path_bit(u32 path) { return u64{1} << path; }

inline void forget_external_lspa(rldi_pd_ctx& ctx, u32 path) {
  ctx.ext_lspa_mask &= ~path_bit(path);
  ctx.ext_lspa[path] = 0;
}

/// Stops at the first stack that cannot be freed, so the call can be repeated.
u32 free_external_lspas(rldi_pd_ctx& ctx);

/// Clears the context's record of its stacks, which the caller has kept, for a build to fill.
void forget_external_lspas(rldi_pd_ctx& ctx);

/// Makes `to` record the stacks, and the label counts, that `from` records.
void copy_external_lspas(rldi_pd_ctx& to, const rldi_pd_ctx& from);

/// Frees the block of shared memory that the HAL's context may hold.
void free_nh_cache(shldi_hal_pd_ctx* hal_ctx);

}  // namespace rldi
