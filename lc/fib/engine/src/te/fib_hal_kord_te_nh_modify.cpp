// The TE next hop's modify: it takes what the tunnel depends on into the engine context, builds the
// entry afresh from that, and rewrites everything in place.

#include <optional>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_te_internal.h"
#include "fib_hal_kord_walk.h"
#include "hal_nexthop.h"

TRACE_FILE(te_nh);

using namespace te;

namespace {

constexpr const char* OPERATION = "fib_hal_kord_te_nh_modify";

/// The indices at which the MPLS fast-reroute protects are attached.
enum protect_role : u32 { PATH_PROTECT = 0, TP_PATH_SELECTOR = 1 };

struct tunnel_update {
  u32 object_type;
  fib_hal_obj& obj;
  const hal_te_nh& te_nh;
  te_eng_pdctx& ctx;
};

/// Set by a step after which the modify ends, to the status that it ends with. That can be 0: a
/// path that the HAL does not know yet is no failure, and a later modify will bring it.
using early_end = std::optional<u32>;
constexpr early_end GO_ON = std::nullopt;
constexpr early_end NOT_YET = 0u;

/// What a FastNRLDI bucket copies of the tunnel's path instead of pointing at its entry. Once the
/// path has moved, the old one's adjacencies are about to be freed under the copies.
/// A protected tunnel's buckets also copy its backup tunnel's collapse entry.
struct copied_path {
  u32 rx_adj;
  u32 tx_adj;
  const nh_pd_ctx* nh_pd;
  u32 bkup_te_nh;
  bool operator==(const copied_path&) const = default;
};

copied_path copied_path_of(const te_eng_pdctx& ctx) {
  return {ctx.rx_adj, ctx.tx_adj, ctx.nh_pd, ctx.bkup_te_nh};
}

// ---- Resolving

early_end resolve_next_hop(te_eng_pdctx& ctx, const nh_all& nh) {
  if (const u32 rc = fib_hal_kord_te_nh_get_nh_rx_tx(&ctx, &nh)) {
    TRACE_ERROR("Failed to get backup rx_tx", rc, nh.type);
    return rc;
  }
  return GO_ON;
}

early_end take_ldi_block(const hal_lwldi& ldi, u32& index) {
  const lwldi_pd_ctx* ldi_ctx = engine_context(&ldi);
  if (!ldi_ctx) {
    TRACE_ERROR("NULL lwldi_pd_ctx");
    return EINVAL;
  }
  index = ldi_ctx->ldi_tbl_idx;
  return GO_ON;
}

early_end resolve_srte(const tunnel_update& update) {
  const auto& [object_type, obj, te_nh, ctx] = update;
  // The NP spreads over that many buckets of the LDI's block, and no LDI has more than this; the
  // entry's byte would also turn a larger count into a wrong one.
  if (te_nh.sr_num_path > LDI_MAX_BUCKETS) {
    TRACE_ERROR("te_nh_modify: too many sr-te paths", te_nh.tunnel_ifh, te_nh.sr_num_path);
    return EINVAL;
  }
  const hal_lwldi* ldi = related_ldi(obj, SRTE_LDI);
  if (!ldi) {
    TRACE_ERROR("Failed to get ldi ", te_nh.tunnel_ifh);
    return NOT_YET;
  }
  if (const early_end end = take_ldi_block(*ldi, ctx.srte_nrldi_idx)) return end;

  const hal_lwldi* lsp_ldi = related_ldi(obj, SRTE_LSP_LDI);
  if (!lsp_ldi) {
    TRACE_ERROR("Failed to get ldi lsp ", te_nh.tunnel_ifh);
    return NOT_YET;
  }
  if (const early_end end = take_ldi_block(*lsp_ldi, ctx.srte_lsp_nrldi_idx)) return end;

  if (te_nh.is_backup_tunnel) {
    const auto* nh = related<nh_all>(obj, FIB_HAL_OBJECT_PI_NH);
    if (!nh) {
      TRACE_ERROR("Failed to get nh_all for the backup srte", te_nh.tunnel_ifh);
      return NOT_YET;
    }
    if (const early_end end = resolve_next_hop(ctx, *nh)) return end;
  }
  TRACE_EVENT("te_nh_modify - Segment Routing NP", te_nh.tunnel_ifh, te_nh.sr_num_path,
              ctx.srte_nrldi_idx, ctx.srte_lsp_nrldi_idx);
  return GO_ON;
}

const mpls_frr_prot_eng_ctx* protect_context(const fib_hal_obj& obj, protect_role role) {
  return engine_context(related<hal_mpls_frr_protect>(obj, FIB_HAL_OBJECT_MPLS_FRR_PROT_NH, role));
}

early_end resolve_related_tunnel(const tunnel_update& update) {
  const te_eng_pdctx* related_ctx = engine_context(related_tunnel(update.obj));
  if (!related_ctx) {
    TRACE_ERROR("te_nh_modify: null bkup_te_nh", update.te_nh.tunnel_ifh);
    return EINVAL;
  }
  update.ctx.bkup_te_nh = related_ctx->te_nh_idx;
  return GO_ON;
}

/// Also writes the backup entry, which must be there before the tunnel's entry points at it.
early_end resolve_tp_protection(const tunnel_update& update, u32& refused) {
  const auto& [object_type, obj, te_nh, ctx] = update;
  const write_outcome backup =
      fib_hal_kord_te_nh_program_tp_bkup_nh(object_type, &obj, &te_nh, &ctx);
  if (backup.stopped) return backup.status;
  refused = backup.status;
  const mpls_frr_prot_eng_ctx* selector = protect_context(obj, TP_PATH_SELECTOR);
  if (!selector) {
    TRACE_ERROR("te_nh_modify: null tp_path_ss buf", te_nh.tunnel_ifh);
    return EINVAL;
  }
  ctx.path_ss = selector->frr.primary.rx_adj_idx;
  DBG_EVENT_AS(about(te_nh, OPERATION),
               "Protect TP TE-NH ifh %x ll %dmp %d bkup_ll %d backup-te-nh(BE) %x, "
               "path selctor(BE) %x, ",
               te_nh.tunnel_ifh, te_nh.local_label, te_nh.merge_point_label, te_nh.bkup_ll,
               ctx.bkup_te_nh, ctx.path_ss);
  return GO_ON;
}

early_end resolve_lsp(const tunnel_update& update, u32& refused) {
  const auto& [object_type, obj, te_nh, ctx] = update;
  const auto* nh = related<nh_all>(obj, FIB_HAL_OBJECT_PI_NH);
  if (!nh) {
    TRACE_ERROR("Failed to get nh_all", te_nh.tunnel_ifh);
    return NOT_YET;
  }
  if (const early_end end = resolve_next_hop(ctx, *nh)) return end;

  if (te_nh.is_protected) {
    ctx.flags |= TE_FLAG_PROTECTED;
    const mpls_frr_prot_eng_ctx* protect = protect_context(obj, PATH_PROTECT);
    if (!protect) {
      TRACE_ERROR("te_nh_modify: null frr_protect", te_nh.tunnel_ifh);
      return EINVAL;
    }
    // A switch-over rewrites only this special adjacency, not the tunnels that point at it.
    ctx.rx_adj = protect->frr.primary.rx_adj_idx;
  }
  if (has_related_tunnel(te_nh)) return resolve_related_tunnel(update);
  if (is_tp(te_nh) && te_nh.is_protected) return resolve_tp_protection(update, refused);
  return GO_ON;
}

// ---- Writing

hw_te_nh build_srte(const hal_te_nh& te_nh, const te_eng_pdctx& ctx) {
  hw_te_nh image = labelled_image(te_nh);
  add_srte_paths(image, te_nh);
  image.srte_nrldi_idx = ctx.srte_nrldi_idx;
  image.srte_lsp_nrldi_idx = ctx.srte_lsp_nrldi_idx;
  if (te_nh.is_backup_tunnel) {
    image.rx_adj_idx = ctx.rx_adj;
    image.tx_adj_idx = ctx.tx_adj;
    image.label2_valid = 1;
  } else {
    image.srte_no_backup = 1;
  }
  return image;
}

void log_entry(const hal_te_nh& te_nh, const te_eng_pdctx& ctx) {
  TRACE_EVENT("te_nh_modify", te_nh.tunnel_ifh, te_nh.subtype, ctx.te_nh_idx, ctx.rx_adj,
              ctx.tx_adj, ctx.bkup_te_nh);
  DBG_EVENT_AS(about(te_nh, OPERATION),
               "%s tunnel-ifh: 0x%x, protected: %s tunnel-over-tunnel: %s, RX adj idx: 0x%x "
               "TX adj idx: 0x%x, backup TE NH adj idx: 0x%x",
               kind_text(te_nh), te_nh.tunnel_ifh, truth_text(te_nh.is_protected),
               truth_text(te_nh.tunnel_over_tunnel), ctx.rx_adj, ctx.tx_adj, ctx.bkup_te_nh);
}

write_outcome write_tunnel_entry(const hal_te_nh& te_nh, te_eng_pdctx& ctx, bool is_new) {
  const hw_te_nh image = is_srte(te_nh) ? build_srte(te_nh, ctx) : lsp_image(te_nh, ctx);

  u32 companion_rc = 0;
  const auto rewrite_companion = [&] {
    if (is_new || !(ctx.flags & TE_FLAG_V6_PGMD)) return;
    const u32 rc = fib_hal_kord_v6tenh_pgmhw(1, &ctx, &te_nh);
    if (rc) TRACE_ERROR("v6te_nh_modify: prm_srh_mod", rc, ctx.v6te_nh_idx);
    keep_first_failure(companion_rc, rc);
  };
  write_outcome outcome = write_copies(te_nh_table, add_or_mod(is_new), ctx.te_nh_idx, image,
                                       ctx.stats_ptr, rewrite_companion);

  if (outcome.stopped && is_new) {
    TRACE_ERROR("te_nh_modify: vyn_prm_srh_add", outcome.status, ctx.te_nh_idx);
    DBG_ERROR_AS(about(te_nh, OPERATION), "ll %d ifh %x te_nh add failure", te_nh.local_label,
                 te_nh.tunnel_ifh);
  } else if (outcome.stopped) {
    TRACE_ERROR("te_nh_modify: vyn_prm_srh_mod", outcome.status, ctx.te_nh_idx);
    DBG_ERROR_AS(about(te_nh, OPERATION), "ll %d ifh %x te_nh mod failure", te_nh.local_label,
                 te_nh.tunnel_ifh);
  }
  keep_first_failure(outcome.status, companion_rc);
  return outcome;
}

/// A refusal that does not end the modify is left in `refused`.
early_end program_entry(const tunnel_update& update, u32& refused) {
  const auto& [object_type, obj, te_nh, ctx] = update;
  const early_end end = is_srte(te_nh) ? resolve_srte(update) : resolve_lsp(update, refused);
  if (end) return end;
  log_entry(te_nh, ctx);
  if (const u32 rc = ensure_stats(te_nh, ctx)) return rc;

  const auto outcome = write_tunnel_entry(te_nh, ctx, obj.action == FIB_HAL_ACTION_CREATE);
  keep_first_failure(refused, outcome.status);
  if (outcome.stopped) return refused;

  if (const u32 rc = move_slow_path_entry(te_nh, ctx, te_nh.nhid)) {
    TRACE_ERROR("vyn_fib_program_slowpath_nhtbl_entry failed", rc, ctx.nhid, te_nh.nhid);
    return rc;
  }
  return GO_ON;
}

/// Whatever buckets may point at gets the placeholder, not only the tunnel's own entry. An ordinary
/// refusal by one entry keeps none of the others from it.
u32 program_incomplete(const fib_hal_obj& obj, const hal_te_nh& te_nh, te_eng_pdctx& ctx) {
  u32 status = fib_hal_kord_tenh_pgmhw_incomplete(obj.action, ctx.te_nh_idx, ctx.stats_ptr);
  if (status == PRM_INVALID_DATA) return status;
  if (ctx.flags & TE_FLAG_V6_PGMD) {
    const u32 rc = fib_hal_kord_v6tenh_pgmhw(1, &ctx, &te_nh);
    if (rc) TRACE_ERROR("v6te_nh_modify: prm_srh_mod", rc, ctx.v6te_nh_idx);
    keep_first_failure(status, rc);
  }
  keep_first_failure(
      status, write_collapse_placeholder(add_or_mod(obj.action == FIB_HAL_ACTION_CREATE), ctx));
  return status;
}

u32 program_complete(const tunnel_update& update, u32& refused, bool& users_walked) {
  if (update.ctx.te_nh_idx) {
    if (const early_end end = program_entry(update, refused)) return *end;
  }
  if (const u32 rc = fib_hal_kord_te_collapse_tx_modify(update.object_type, &update.obj)) {
    TRACE_ERROR("fib_hal_kord_te_collapse_tx_modify failed", rc);
    return rc;
  }

  // Under this profile buckets carry copies of the tunnel's labels and egress.
  if (fib_hal_kord_is_default_ler_supported()) {
    request_walk(update.obj, COPIES_WALK);
    users_walked = true;
  }
  return 0;
}

/// Whatever the modify ended with: a retry would find the path already moved.
void walk_moved_copies(fib_hal_obj& obj, const te_eng_pdctx& ctx, const copied_path& before) {
  if (!(ctx.flags & TE_FLAG_FASTNRLDI) || copied_path_of(ctx) == before) return;
  TRACE_EVENT("te_nh_modify: path of FastNRLDI copies moved", ctx.te_nh_idx, before.tx_adj,
              ctx.tx_adj);
  request_walk(obj, COPIES_WALK);
}

u32 modify_tunnel(u32 object_type, fib_hal_obj& obj, const hal_te_nh& te_nh, te_eng_pdctx& ctx,
                  bool& users_walked) {
  ctx.flags &= ~TE_FLAG_PROTECTED;
  ctx.nh_pd = nullptr;
  if (te_nh.incomplete) {
    mark_incomplete(ctx);
    TRACE_EVENT("te_nh_modify with TENH incomplete", te_nh.tunnel_ifh, ctx.te_nh_idx);
    if (ctx.te_nh_idx == 0) return 0;
    return program_incomplete(obj, te_nh, ctx);
  }

  // One NP's refusal does not keep the others from the new state, but the HAL is told.
  u32 refused = 0;
  const u32 rc = program_complete({object_type, obj, te_nh, ctx}, refused, users_walked);
  return refused ? refused : rc;
}

}  // namespace

u32 fib_hal_kord_te_nh_modify(u32 object_type, fib_hal_obj* obj) {
  if (obj->action == FIB_HAL_ACTION_MODIFY) count_event(EVT_MODIFY);
  const auto* te_nh = self_buffer<hal_te_nh>(*obj);
  if (!te_nh) {
    TRACE_ERROR("te_nh_modify getself fail");
    return 0;
  }
  te_eng_pdctx* ctx = engine_context(te_nh);
  if (!ctx) {
    TRACE_ERROR("te_nh_modify: null ps_space");
    return EINVAL;
  }

  const copied_path before = copied_path_of(*ctx);
  bool users_walked = false;
  const u32 rc = modify_tunnel(object_type, *obj, *te_nh, *ctx, users_walked);
  if (!users_walked) walk_moved_copies(*obj, *ctx, before);
  return rc;
}
