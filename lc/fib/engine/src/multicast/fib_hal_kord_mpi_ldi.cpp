// The entries that forward a leg's copy: a bucket built from its next hop (two for implicit null),
// or, for mLDP with a loop-free alternate, an R-LDI entry over the unicast path to the neighbour.

#include <algorithm>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_label.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf.h"
#include "fib_hal_kord_multicast_internal.h"
#include "fib_hal_kord_rldi.h"
#include "hal_nexthop.h"
#include "plat_interface.h"

// Programs the hardware entry through which a leg sends its copy. Creation reserves an index, a
// bind or modify writes the entry at that index, and the free gives it back; the leg's flags pick
// the form and the bucket count, so those flags must not change in between. An update gathers the
// label information and local paths first, then writes the entry, and stores the new paths in the
// leg's context last. The caller compares the NP masks stored here with the old ones to move the
// leg between member lists.
TRACE_FILE(mpi);

namespace multicast {
namespace {

bool is_rldi_leg(const mpi_pd_ctx& ctx) { return ctx.flags & MPI_FLAG_MLDP_LFA; }
u32 bucket_count(const mpi_pd_ctx& ctx) { return (ctx.flags & MPI_FLAG_IMP_NULL) ? 2 : 1; }
// Zero stands for no entry: an update refuses to run on it, and the free skips the hardware.
u32 entry_index(const mpi_pd_ctx& ctx) { return is_rldi_leg(ctx) ? ctx.rldi_idx : ctx.nrldi_idx; }

/// The update that carries the leg's related buffers: its own, or its node's bind.
struct leg_update {
  fib_hal_obj& obj;
  // Must describe the object that obj.databuf belongs to: the node's spec on a bind, the leg's own
  // on a modify. Otherwise fetch would search by another object's list of buffer types.
  const fib_hal_obj_spec& spec;
  // Raised just before the hardware call, so a write that fails still counts as a possible change
  // and the caller asks for the node to be modified.
  bool& wrote;

  template <typename Attrs>
  Attrs* fetch(u32 kind, u32* found_type = nullptr) const {
    return related_buffer<Attrs>(spec.buf_types, obj.databuf, kind, 0, found_type);
  }
};

// ---- Where the leg leaves the card

struct local_paths {
  u32 primary_out_ifh = 0;
  u32 backup_out_ifh = 0;
  u32 prim_cid = MOL_NO_NP;
  u32 bkup_cid = MOL_NO_NP;
};

u32 find_local_paths(const hal_mpi& mpi, u32 flags, u32 label, local_paths& paths) {
  if (flags & MPI_FLAG_PRIM_LOCAL) {
    paths.primary_out_ifh = mpi.primary_out_ifh;
    // A local path without an interface is logged but does not fail the update; its channel stays
    // MOL_NO_NP. A failed lookup, in contrast, ends the update with EAGAIN before anything is
    // written.
    if (mpi.primary_out_ifh == 0) {
      TRACE_ERROR("P2MP: MPI update, primary is local but primary_out_ifh is NULL", label);
    } else if (const u32 rc = vyn_ifh_2_channel_id(mpi.primary_out_ifh, &paths.prim_cid)) {
      TRACE_ERROR("P2MP: MPI update: primary is local, ifh_2_channel_id failed", rc, label);
      return EAGAIN;
    }
  }
  if (flags & MPI_FLAG_BKUP_LOCAL) {
    paths.backup_out_ifh = mpi.backup_out_ifh;
    if (mpi.backup_out_ifh == 0) {
      TRACE_ERROR("P2MP: MPI update, backup is local but backup_out_ifh is NULL", label);
    } else if (const u32 rc = vyn_ifh_2_channel_id(mpi.backup_out_ifh, &paths.bkup_cid)) {
      TRACE_ERROR("P2MP: MPI update: backup is local, ifh_2_channel_id failed", rc, label);
      return EAGAIN;
    }
  }
  return 0;
}

// With both paths on channel 2, the primary mask gets that NP's bit and the backup mask is 0, so
// the leg joins only the primary list and is not replicated twice there. With channels 2 and 3,
// each mask gets its own bit.
void store_local_paths(const local_paths& paths, mpi_pd_ctx& ctx) {
  ctx.primary_out_ifh = paths.primary_out_ifh;
  ctx.backup_out_ifh = paths.backup_out_ifh;
  ctx.np_prim_mask = np_bit(paths.prim_cid);
  // One copy on an NP serves both paths.
  ctx.np_bkup_mask = paths.bkup_cid == paths.prim_cid ? 0 : np_bit(paths.bkup_cid);
}

/// The leg counts on its label information's counters.
void adopt_stats(const label_pd_ctx& li_ctx, mpi_pd_ctx& ctx) {
  const running_nps nps;
  copy_stats_words(ctx.stats_ptr, li_ctx.stats_ptr, unset_words::kept, nps);
  // The auxiliary word goes with the counters, so it is taken here only if some running NP has a
  // stats word.
  if (std::ranges::any_of(nps, [&](u32 np) { return li_ctx.stats_ptr[np] != 0; })) {
    ctx.li_aux_word = li_ctx.aux_word;
  }
}

// ---- The R-LDI form

u32 point_at_leaf(const leg_update& update, hw_r_ldi& entry) {
  const auto* leaf = update.fetch<hal_leaf>(FIB_HAL_OBJECT_LEAF);
  if (!leaf || leaf->sub_type != FIB_HAL_LEAF_MPLS) {
    TRACE_ERROR("Unable to get leaf_attr", leaf);
    return KORD_ERR_MPI_UPDATE;
  }
  const pd_leaf_ctx* leaf_ctx = engine_context(leaf);
  if (!leaf_ctx) return EINVAL;

  entry.r_ldi_flags.label_leaf = 1;
  entry.next_ptr = leaf_ctx->rdt_hw_idx;
  entry.num_buckets = 1;
  return 0;
}

u32 point_at_ldi(const leg_update& update, hw_r_ldi& entry) {
  const auto* ldi = update.fetch<hal_lwldi>(FIB_HAL_OBJECT_PI_LW_LDI);
  if (!ldi || ldi->sub_type != HAL_LWLDI_SUB_TYPE_PLAIN) {
    TRACE_ERROR("Unable to get nrlwldi_attr", ldi);
    return KORD_ERR_MPI_UPDATE;
  }
  const lwldi_pd_ctx* ldi_ctx = engine_context(ldi);
  // The R-LDI entry will hold this index, so the LDI must already be in hardware and have a
  // nonzero one.
  if (!ldi_ctx || !(ldi_ctx->flags & LWLDI_FLAG_IN_HW) || ldi_ctx->ldi_tbl_idx == 0) {
    TRACE_ERROR("Couldn't find a valid indx for the NRLDI", ldi_ctx);
    return EINVAL;
  }

  entry.r_ldi_flags.skip_leaf = 1;
  entry.next_ptr = ldi_ctx->ldi_tbl_idx;
  // The bucket count must follow the LDI that is pointed at, whereas the leaf form has just one.
  entry.num_buckets = ldi_ctx->nbuckets;
  return 0;
}

u32 program_rldi(mpi_pd_ctx& ctx, const hal_li& li, const leg_update& update) {
  adopt_stats(*engine_context(&li), ctx);
  ctx.li_aux_word = engine_context(&li)->aux_word;

  rldi_fill_buf fill_buf{};
  hw_r_ldi& entry = fill_buf.r_ldi[0];
  // Both functions fill next_ptr, num_buckets and the flag that tells which kind of child follows.
  // They fail before the hardware is touched, so a missing child leaves the old entry in place.
  const auto point_at_child = np_specific.pholdr_leaf_mode ? point_at_leaf : point_at_ldi;
  if (const u32 rc = point_at_child(update, entry)) return rc;
  entry.r_ldi_flags.first_rldi = 1;
  entry.r_ldi_flags.label_valid = 1;
  entry.r_ldi_flags.pwhe = 1;
  // fib_hal_kord_mpi_update has stored the current outgoing label here before the call.
  entry.label_or_extlspa = ctx.mpi_prim_ol;

  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(update.obj.databuf, &prm)) {
    TRACE_ERROR("Unable to get PRM handle", rc);
    return rc;
  }
  update.wrote = true;
  return fib_hal_kord_hw_program_rldi_entries(prm, &fill_buf, &ctx.rldi_idx, 1, /*add=*/1);
}

// ---- The NR-LDI form

/// Gives bucket 0 the adjacencies of the leg's next hop.
u32 resolve_next_hop(const hal_li& li, const leg_update& update, u32 label, ldi_build_buf& lbuf) {
  auto* nh = update.fetch<nh_all>(FIB_HAL_OBJECT_PI_NH);
  if (!nh) {
    TRACE_ERROR("P2MP: MPI update, failed to get nh attribute buffer ", label);
    return KORD_ERR_MPI_NO_NEXT_HOP;
  }

  ldi_path_rec path_rec{};
  path_rec.afi_proto = li.afi_proto;
  ldi_path_fill fill{};
  fill.proto = FIB_HAL_PROTO_MPLS;
  fill.txcid = LDI_TXCID_NONE;
  if (const u32 rc = fib_hal_kord_fill_ldi_entry(&fill, nh, 0, FIB_HAL_PROTO_MPLS, &path_rec, 0)) {
    TRACE_ERROR("P2MP: MPI update, fill ldi handler failed ", rc, label);
    return rc;
  }
  if (const u32 rc = fib_hal_kord_nr_ldi_fill_hw_info(&lbuf, &fill, 0, 0, label, nullptr)) {
    TRACE_ERROR("P2MP: MPI update, fill H/W info failed ", rc, label);
    return rc;
  }
  // The path may resolve over a TE adjacency, and the bucket has to say so.
  if (fill.teadjptr) lbuf.u.ldi[0].lfa_flags.over_te_nh = 1;
  return 0;
}

bool is_protected_te_leg(const hal_li& li) {
  return li.is_protected && (li.sub_type == FIB_HAL_LI_TE_LEG || li.sub_type == FIB_HAL_LI_P2MP ||
                             li.sub_type == FIB_HAL_LI_RECURSIBLE_LEG);
}

/// Sends the bucket through the TE next hop that fast reroute switches.
void protect_bucket(const hal_li& li, hw_nr_ldi& bucket) {
  bucket.nr_ldi_flag.te_lfa_adj = 1;
  bucket.lfa_flags.label_protected = 1;
  bucket.lfa_flags.isIPLDP = 1;
  // The index comes from the label information's context, so the bucket refers to the shared TE
  // next hop instead of holding a backup path of its own.
  bucket.adj.te_lfa_adj_ptr.te_nh_adj_ptr = engine_context(&li)->midpt_tenh_idx;
  bucket.nr_ldi_flag.backup_label_valid = li.bkup_lbl_valid;
  if (li.bkup_lbl_valid) bucket.backup_label = li.bkup_label;
}

/// An implicit-null leg can leave with a label, explicit null, or without one.
void add_popping_bucket(ldi_build_buf& lbuf) {
  hw_nr_ldi& labelled = lbuf.u.ldi[0];
  // The copy has to come first, while bucket 0 is complete but its label is not yet rewritten.
  // With outgoing label 3, implicit null, bucket 1 keeps 3 with its valid bit cleared and so sends
  // no label, while bucket 0 changes to 2, IPv6 explicit null.
  lbuf.u.ldi[1] = labelled;
  lbuf.u.ldi[1].nr_ldi_flag.igp_olbl_valid = 0;
  if (labelled.igp_olbl == MPLS_LABEL_IMPLICIT_NULL) {
    labelled.igp_olbl = MPLS_LABEL_IPV6_EXPLICIT_NULL;
  }
}

void count_bucket(const label_pd_ctx& li_ctx, u32 bucket, ldi_build_buf& lbuf,
                  lbl_stats_info& stats) {
  // The counters go both into the build buffer and into the separate stats record, since the
  // programming call is given the two.
  ldi_set_bucket_per_np(lbuf, bucket);
  copy_stats_words(lbuf.statsptr[bucket], li_ctx.stats_ptr, unset_words::kept);
  copy_stats_words(stats.statsptr[bucket], li_ctx.stats_ptr, unset_words::kept);
}

u32 fib_hal_kord_mpi_program_nrldi(mpi_pd_ctx& ctx, const hal_li& li, const leg_update& update,
                                   u32 label) {
  ldi_build_buf lbuf{};
  lbuf.proto = FIB_HAL_PROTO_MPLS;
  lbuf.npaths = 1;
  if (const u32 rc = resolve_next_hop(li, update, label, lbuf)) return rc;

  hw_nr_ldi& bucket = lbuf.u.ldi[0];
  if (is_protected_te_leg(li)) {
    ctx.mpi_bkup_ol = li.bkup_label;
    protect_bucket(li, bucket);
  }
  // The mask keeps the value within the label field. These three fields must be set before
  // add_popping_bucket, which copies bucket 0 whole.
  bucket.igp_olbl = li.out_label & MPLS_LABEL_MAX;
  bucket.nr_ldi_flag.igp_olbl_valid = li.out_lbl_valid;
  bucket.np_bit_map = HW_NR_LDI_ALL_NPS;
  if (ctx.flags & MPI_FLAG_IMP_NULL) add_popping_bucket(lbuf);

  const label_pd_ctx& li_ctx = *engine_context(&li);
  adopt_stats(li_ctx, ctx);
  lbl_stats_info stats{};
  // One bucket, or two for implicit null: the same count that was reserved at creation and that
  // the free will release.
  const u32 count = bucket_count(ctx);
  for (u32 i = 0; i < count; ++i) count_bucket(li_ctx, i, lbuf, stats);
  update.wrote = true;
  return fib_hal_kord_nr_ldi_pgm_hw(&update.obj, &lbuf, &ctx.nrldi_idx, count, &stats);
}

// ---- Freeing

u32 free_rldi(fib_hal_obj& obj, mpi_pd_ctx& ctx) {
  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &prm)) {
    TRACE_ERROR("MPI Free: get_prm_handle failed", rc, ctx.mol_ll);
    return rc;
  }
  const u32 rc = fib_hal_kord_hw_delete_rldi_entries(prm, &ctx.rldi_idx, 1);
  if (rc) TRACE_ERROR("MPI free: Failed to delete rldi_tbl_idx h/w entries", rc, ctx.rldi_idx);
  return rc;
}

u32 free_nrldi(fib_hal_obj& obj, mpi_pd_ctx& ctx) {
  u32 state = LDI_BLOCK_IN_HW;
  const u32 rc = fib_hal_kord_ldi_clean_up_hw(&obj, 1, &ctx.nrldi_idx, &state, bucket_count(ctx));
  if (rc) TRACE_ERROR("MPI free: Failed to delete nrldi_tbl_idx h/w entries", rc, ctx.nrldi_idx);
  return rc;
}

}  // namespace

u32 reserve_leg_entries(u64 prm, mpi_pd_ctx& ctx) {
  if (is_rldi_leg(ctx)) return fib_hal_kord_hw_reserve_rldi_entries(prm, &ctx.rldi_idx, 1);
  // An NR-LDI index that the context already holds is kept, so a repeated reservation does not
  // replace it.
  if (ctx.nrldi_idx != 0) return 0;
  return fib_hal_kord_reserve_hw_ldi_entries(prm, LDI_BLOCK_NR_LDI, &ctx.nrldi_idx,
                                             bucket_count(ctx));
}

u32 fib_hal_kord_mpi_update(mpi_pd_ctx* mpi_pd_ctx, fib_hal_obj& obj, u32 label, bool& wrote) {
  KORD_ASSERT(mpi_pd_ctx != NULL);
  auto& ctx = *mpi_pd_ctx;
  // On a bind the object is the node and the leg is one of its related buffers; on a modify the
  // object is the leg itself. The action therefore decides both the spec and where the leg's
  // attributes are found.
  const bool is_bind = obj.action == FIB_HAL_ACTION_BIND;
  if (!is_bind && obj.action != FIB_HAL_ACTION_MODIFY) {
    TRACE_ERROR("P2MP: Error unsupported action", obj.action, label);
    return KORD_ERR_MPI_UPDATE;
  }
  wrote = false;
  const leg_update update{obj, is_bind ? fib_hal_kord_mol_spec : fib_hal_kord_mpi_spec, wrote};
  const auto* mpibuf =
      is_bind ? update.fetch<hal_mpi>(FIB_HAL_OBJECT_MPI) : self_buffer<hal_mpi>(obj);
  KORD_ASSERT(mpibuf);

  u32 found_type = 0;
  const auto* li = update.fetch<hal_li>(FIB_HAL_OBJECT_LI, &found_type);
  // The type is checked too, since the fetch reports what it found and only a label information
  // buffer can be read as one.
  if (!li || found_type != FIB_HAL_OBJECT_LI) {
    TRACE_ERROR("P2MP: MPI update, failed to obtain label info", label, found_type);
    return KORD_ERR_MPI_NO_LABEL_INFO;
  }
  if (!engine_context(li) || entry_index(ctx) == 0) {
    TRACE_ERROR("P2MP: MPI update without a label context or an entry", label, entry_index(ctx));
    return EINVAL;
  }
  ctx.mpi_prim_ol = li->out_label;

  local_paths paths;
  // Paths are resolved before the entry is written, so a lookup that has to be retried leaves the
  // hardware alone.
  if (const u32 rc = find_local_paths(*mpibuf, ctx.flags, label, paths)) return rc;
  const u32 rc = is_rldi_leg(ctx) ? program_rldi(ctx, *li, update)
                                  : fib_hal_kord_mpi_program_nrldi(ctx, *li, update, label);
  // Stored only on success: after a failed write the masks still name the NPs whose lists hold the
  // leg, and a retry sees the move as still to be done.
  if (rc == 0) store_local_paths(paths, ctx);
  return rc;
}

u32 fib_hal_kord_mpi_free(fib_hal_obj& obj, mpi_pd_ctx& ctx) {
  u32 rc = 0;
  if (entry_index(ctx) != 0) rc = is_rldi_leg(ctx) ? free_rldi(obj, ctx) : free_nrldi(obj, ctx);
  if (rc) raise_status(tav_msg_rec_plat_fib_err_str_rt_prm, "Failed to delete ldi h/w entries", rc);
  // The context is cleared even if the hardware refused. This wipes the list links as well, so the
  // caller must unlink the leg first, or its neighbours would still point at it.
  ctx = {};
  return rc;
}

}  // namespace multicast
