// The NP entries that belong to fast reroute alone: the special rx adjacencies of both families,
// and the dummy `te_nh` pair of an MPLS backup.

#include "fib_hal_kord_frr_internal.h"

TRACE_FILE(mpls_frr);

using namespace frr;

namespace {

/// Deletes an entry on all NPs. Its index is forgotten only once the resource manager has taken
/// it back, so that a repeated delete can finish.
u32 delete_te_nh(u32* index) {
  // Index 0 stands for no entry, so deleting what was never reserved, or is already gone,
  // succeeds.
  if (!index || *index == 0) return 0;
  const u32 rc = delete_block(prm_ipv4_hdl, te_nh_table, *index);
  if (rc == 0) *index = 0;
  return rc;
}

// The image is taken by value because its statistics word differs from NP to NP; the caller's copy
// goes on unchanged to the next one.
u32 add_primary_copy(u32 index, hw_te_nh image, u32 np) {
  image.stats_ptr = default_stats_word(np);
  const u32 rc = add_te_nh(index, image, np);
  if (rc == PRM_INVALID_DATA) {
    TRACE_ERROR("invalid data during dummy te-nh add", rc, index, np);
  } else if (rc) {
    TRACE_ERROR("dummy te-nh add failed", rc, index, np);
  }
  return rc;
}

u32 add_backup_copy(u32 index, const nh_pd_ctx& bkup_nh_pd, u32 np) {
  // A backup copy carries only the backup mark and the rx adjacency of the backup next hop; its
  // other fields stay zero.
  hw_te_nh image{};
  image.frr_backup = 1;
  image.rx_adj_idx = bkup_nh_pd.rx_adj;
  const u32 rc = add_te_nh(index, image, np);
  if (rc == PRM_INVALID_DATA) {
    TRACE_ERROR("invalid data during dummy bkup te-nh add", rc, index, np);
  } else if (rc) {
    TRACE_ERROR("dummy bkup-te-nh add failed", rc, index, np);
  }
  return rc;
}

}  // namespace

reservation frr::reserve_entries(const np_table& table, u32 (&release)(u64, u32), u32 count,
                                 u32& index) {
  const reservation outcome = reserve_block(prm_ipv4_hdl, table, count);
  if (outcome.status()) {
    index = 0;
  } else if (outcome.unlock_rc) {
    // The entries are reserved although the unlock failed. The caller gets no index for them, so
    // they are given back one at a time: a count of 2 releases the base and the base plus one.
    // `index` keeps its earlier value here.
    for (u32 offset = 0; offset < count; ++offset) {
      release(prm_ipv4_hdl, vyn_prm_lptr_incr(outcome.reply.base_lptr, offset));
    }
  } else {
    index = outcome.reply.base_lptr;
  }
  return outcome;
}

u32 frr::add_te_nh(u32 index, const hw_te_nh& image, u32 np) {
  return write_entry(prm_ipv4_hdl, te_nh_table, prm_op::add, index, image, {.np = np});
}

// ---- The special rx adjacency

u32 fib_hal_kord_alloc_special_rx(u32* index) {
  const reservation outcome = reserve_entries(rx_adj_table, release_rx_adj, 1, *index);
  if (outcome.lock_rc) TRACE_ERROR("oor lock failed for special RX", outcome.lock_rc);
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed for special RX", outcome.verify_rc);
  if (outcome.reserve_rc) TRACE_ERROR("failed to reserve special RX entry", outcome.reserve_rc);
  if (outcome.status()) return outcome.status();

  if (outcome.unlock_rc) TRACE_ERROR("oor unlock failed for special RX", outcome.unlock_rc);
  // Returned as a failure because reserve_entries() has then released the entry again and stored
  // no index.
  return outcome.unlock_rc;
}

u32 fib_hal_kord_fill_tp_path_ss(hw_rx_adj* image) {
  *image = {};
  return 0;
}

u32 fib_hal_kord_program_special_rx(const u32* index, const hw_rx_adj* image) {
  // Only a null pointer is skipped, not an index of 0, which switch_protect() for one rules out
  // before it calls.
  if (!index) return 0;
  const u32 rc = write_entry(prm_ipv4_hdl, rx_adj_table, prm_op::add, *index, *image,
                             {.flags = PRM_FLAG_SPECIAL});
  if (rc == PRM_INVALID_DATA) {
    TRACE_ERROR("rx_add failed due to invalid data", rc, *index);
  } else if (rc) {
    TRACE_ERROR("prm failed to add special rx entries", rc, *index);
  }
  return rc;
}

u32 fib_hal_kord_delete_special_rx(const u32* index) {
  if (!index) return 0;
  const u32 rc = delete_block(prm_ipv4_hdl, rx_adj_table, *index);
  if (rc == 0) return 0;
  // Invalid data goes back to the caller as it is. Any other refusal becomes EAGAIN, and the
  // resource manager's own code appears only in the trace.
  if (rc == PRM_INVALID_DATA) {
    TRACE_ERROR("special rx delete failed with invalid data er", rc, *index);
    return rc;
  }
  TRACE_ERROR("special rx delete failed", rc, *index);
  return EAGAIN;
}

// ---- The dummy pair

u32 fib_hal_kord_alloc_dummy_te_nh(u32* index, u8 count) {
  if (*index) return 0;

  // The entries form one block, of which `*index` receives the first.
  const reservation outcome = reserve_entries(te_nh_table, release_te_nh, count, *index);
  if (outcome.lock_rc) {
    TRACE_ERROR("oor lock failed for dummy te-nh alloc", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed for dummy te-nh alloc", outcome.verify_rc);
  if (outcome.reserve_rc) {
    if (outcome.reserve_rc == PRM_INVALID_DATA) {
      TRACE_ERROR("invalid data to PRM for dummy te-nh alloc", count);
    }
    TRACE_ERROR("dummy te-nh reserve failed", outcome.reserve_rc, count);
    // The caller sees EAGAIN whatever the resource manager answered; the real code is only traced.
    return EAGAIN;
  }
  if (outcome.unlock_rc) TRACE_ERROR("oor unlock failed for dummy te-nh alloc", outcome.unlock_rc);
  return outcome.unlock_rc;
}

u32 fib_hal_kord_fill_n_pgm_dummy_te_nh(const u32* primary, const u32* backup,
                                        const mpls_frr_prot_eng_ctx& protect,
                                        const te_eng_pdctx* bkup_te_nh_pd, const nh_pd_ctx* nh_pd,
                                        const nh_pd_ctx* bkup_nh_pd, u32 has_backup_entry) {
  if (*primary == 0) return 0;
  // Checked before the first write, so that no primary entry is left naming a backup entry that
  // cannot be filled.
  if (has_backup_entry && !bkup_nh_pd) {
    TRACE_ERROR("failed to add bkup-te-nh null bkup-nh-pd ptr", *primary);
    return EINVAL;
  }

  hw_te_nh image{};
  // The rx adjacency is the protect's, while the tx adjacency comes from `nh_pd` and stays 0
  // without it. The link to a backup likewise stays 0 when there is neither a backup entry nor a
  // backup tunnel.
  image.rx_adj_idx = protect.frr.primary.rx_adj_idx;
  if (nh_pd) image.tx_adj_idx = nh_pd->tx_adj;
  if (has_backup_entry) {
    image.bkup_te_nh_idx = *backup;
  } else if (bkup_te_nh_pd) {
    image.bkup_te_nh_idx = bkup_te_nh_pd->te_nh_idx;
  }

  // Holds the result of the latest NP written, apart from the overall status. Invalid data there
  // ends the work before the backup copies; after any other failure they are still written.
  u32 last = 0;
  u32 status =
      for_each_np({}, [&](u32 np) { return last = add_primary_copy(*primary, image, np); });
  if (!has_backup_entry || last == PRM_INVALID_DATA) return status;

  keep_first_failure(
      status, for_each_np({}, [&](u32 np) { return add_backup_copy(*backup, *bkup_nh_pd, np); }));
  return status;
}

u32 frr::delete_dummy_pair(mpls_frr_bkup_eng_ctx& ctx) {
  const u32 rc = fib_hal_kord_delete_dummy_te_nh(&ctx.dummy_te_nh_idx, &ctx.dummy_bkup_te_nh_idx);
  if (rc) {
    TRACE_ERROR("failed to delete dummy_te_nh", rc);
    ctx.flags |= MPLS_FRR_FLAG_PAIR_UNWRITTEN;
  }
  return rc;
}

u32 fib_hal_kord_delete_dummy_te_nh(u32* primary, u32* backup) {
  // The primary entry goes first because it may link to the backup, and a refusal does not stop
  // the second delete. If only the primary is refused, its code is returned, `*backup` is already
  // 0, and a repeated call has just the primary left to delete.
  const u32 primary_rc = delete_te_nh(primary);
  if (primary_rc == PRM_INVALID_DATA) TRACE_ERROR("invalid data to prm for dummy te-nh del");
  if (primary_rc) TRACE_ERROR("failed to delete dummy te-nh", primary_rc);

  const u32 backup_rc = delete_te_nh(backup);
  if (backup_rc == PRM_INVALID_DATA) TRACE_ERROR("invalid data to prm for dummy bkup-te-nh del");
  if (backup_rc) TRACE_ERROR("failed to delete dummy bkup-te-nh", backup_rc);
  return primary_rc ? primary_rc : backup_rc;
}
