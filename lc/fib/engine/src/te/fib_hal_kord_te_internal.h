// What the files of the TE next hop share. A tunnel owns a `te_nh` entry and a collapse tx
// adjacency, and may own an IPv6 companion entry and, for MPLS-TP, a backup entry. All of them go
// through `prm_ipv4_hdl`, whatever the protocol and the update thread.
#pragma once

#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_te.h"
#include "hal_ldi.h"

// The slots.
u32 fib_hal_kord_te_nh_create(u32 object_type, fib_hal_obj* obj);
u32 fib_hal_kord_te_nh_modify(u32 object_type, fib_hal_obj* obj);
u32 fib_hal_kord_te_nh_delete(u32 object_type, fib_hal_obj* obj);
u32 fib_hal_kord_te_nh_show(u32 object_type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);

// The collapse tx adjacency: reserving it, writing it once the path is resolved, and freeing it.
u32 fib_hal_kord_te_collapse_tx_create(u32 object_type, fib_hal_obj* obj);
u32 fib_hal_kord_te_collapse_tx_modify(u32 object_type, fib_hal_obj* obj);
u32 fib_hal_kord_te_collapse_tx_delete(u32 object_type, fib_hal_obj* obj);

/// Adds (`modify` 0) or rewrites the placeholder of an incomplete tunnel's `te_nh` entry or IPv6
/// companion. `stats_words` goes by NP.
u32 fib_hal_kord_tenh_pgmhw_incomplete(u32 modify, u32 te_nh_idx, const u32* stats_words);

/// Adds (`modify` 0) or rewrites the IPv6 companion from what the last modify left in `ctx`.
u32 fib_hal_kord_v6tenh_pgmhw(u32 modify, te_eng_pdctx* ctx, const hal_te_nh* te_nh);

namespace te {

/// The tunnels' counters in `kord_evt_stats`.
enum event : u32 {
  EVT_CREATE = 11,
  EVT_MODIFY = 12,
  EVT_DELETE = 13,
  EVT_RESERVE = 14,
  EVT_RESERVE_FAILED = 15,
  EVT_PROGRAM = 16,
  EVT_PROGRAM_FAILED = 17,
  EVT_RELEASE = 18,
  EVT_RELEASE_FAILED = 19,
  EVT_ENTRY_DELETE = 20,
  EVT_ENTRY_DELETE_FAILED = 21,
};

/// The indices at which an SR-TE tunnel's light-weight LDIs are attached.
enum srte_ldi : u32 { SRTE_LDI = 0, SRTE_LSP_LDI = 1 };

// ---- The tunnel's attributes

constexpr bool is_tp(const hal_te_nh& te_nh) { return te_nh.subtype == FIB_HAL_TE_SUBTYPE_TP; }
constexpr bool is_srte(const hal_te_nh& te_nh) { return te_nh.subtype == FIB_HAL_TE_SUBTYPE_SR; }
constexpr bool is_plain_te(const hal_te_nh& te_nh) {
  return te_nh.subtype == FIB_HAL_TE_SUBTYPE_TE;
}

constexpr bool has_backup_side(const hal_te_nh& te_nh) {
  return te_nh.is_protected || te_nh.tunnel_over_tunnel;
}

constexpr bool has_related_tunnel(const hal_te_nh& te_nh) {
  return is_plain_te(te_nh) && has_backup_side(te_nh);
}

/// Only an MPLS-TP tunnel owns its `bkup_te_nh`; any other borrows that of a related tunnel.
constexpr bool owns_backup_entry(const hal_te_nh& te_nh, const te_eng_pdctx& ctx) {
  return is_tp(te_nh) && ctx.bkup_te_nh != 0;
}

/// For a debug message about one tunnel, in the name of the operation `function`.
constexpr dbg_context about(const hal_te_nh& te_nh, const char* function) {
  return {
      .function = function, .scope = DBG_SCOPE_OBJECT, .identifier = te_nh.base.pi_obj_identifier};
}

constexpr const char* kind_text(const hal_te_nh& te_nh) { return is_plain_te(te_nh) ? "TE" : "TP"; }
constexpr const char* truth_text(u32 value) { return value ? "TRUE" : "FALSE"; }

// ---- Related objects; null when the HAL has none

template <typename Attrs>
Attrs* related(const fib_hal_obj& obj, u32 kind, u32 index = 0, u32* found_type = nullptr) {
  return related_buffer<Attrs>(fib_hal_kord_nhinfo_te_nh_spec.buf_types, obj.databuf, kind, index,
                               found_type);
}

const hal_lwldi* related_ldi(const fib_hal_obj& obj, srte_ldi which);

/// The tunnel that protects or carries this one.
const hal_te_nh* related_tunnel(const fib_hal_obj& obj);

// ---- The parts that a tunnel's own entry and its companion have in common

/// An image with the local and the outer label.
hw_te_nh labelled_image(const hal_te_nh& te_nh);
void add_tunnel_over_tunnel(hw_te_nh& image, const hal_te_nh& te_nh);
void add_srte_paths(hw_te_nh& image, const hal_te_nh& te_nh);

/// The image of any tunnel but an SR-TE one, from a context whose path is resolved.
hw_te_nh lsp_image(const hal_te_nh& te_nh, const te_eng_pdctx& ctx);

// ---- Resources

inline void mark_incomplete(te_eng_pdctx& ctx) {
  ctx.flags = (ctx.flags & ~TE_FLAG_TX_NH) | TE_FLAG_INCOMPLETE;
}

/// Moves the tunnel's slow-path entry to `nhid`, or with 0 clears it. After a failure the context
/// still names the old one.
u32 move_slow_path_entry(const hal_te_nh& te_nh, te_eng_pdctx& ctx, u32 nhid);

/// Writes the collapse entry, if the tunnel has one, as an incomplete tunnel's: buckets that copy
/// the tunnel may point at it before its path is known.
u32 write_collapse_placeholder(prm_op op, const te_eng_pdctx& ctx);

/// Reserves one `te_nh` entry and counts the attempt.
[[nodiscard]] reservation reserve_entry();

/// Allocates the statistics of the tunnel's own entry, unless it has them.
u32 ensure_stats(const hal_te_nh& te_nh, te_eng_pdctx& ctx);

/// How the writes of an entry's copies went.
struct write_outcome {
  u32 status = 0;        ///< The first failure.
  bool stopped = false;  ///< PRM_INVALID_DATA: later NPs were left out, and the modify ends.
};

/// Writes an entry on every running NP, each with its own word of `stats_words` (zero without any),
/// and calls `written()` after each copy that was accepted.
template <typename Image, typename Written = void (*)()>
write_outcome write_copies(
    const np_table& table, prm_op op, u32 index, Image image, const u32* stats_words,
    Written written = [] {}) {
  write_outcome outcome;
  outcome.status = for_each_np({}, [&](u32 np) {
    image.stats_ptr = stats_words ? stats_words[np] : 0;
    const u32 rc = exists_is_ok(write_entry(prm_ipv4_hdl, table, op, index, image, {.np = np}));
    outcome.stopped = rc == PRM_INVALID_DATA;
    if (rc == 0) written();
    return rc;
  });
  return outcome;
}

}  // namespace te

/// Writes the backup entry of an MPLS-TP tunnel. `stopped` also when its path is unusable.
te::write_outcome fib_hal_kord_te_nh_program_tp_bkup_nh(u32 object_type, fib_hal_obj* obj,
                                                        const hal_te_nh* te_nh, te_eng_pdctx* ctx);
