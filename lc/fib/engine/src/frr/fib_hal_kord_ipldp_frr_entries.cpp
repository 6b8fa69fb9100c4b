// The entries of an IP/LDP backup. Unlike those of an MPLS pair, its `te_nh` entries are reserved
// one at a time, carry the nhid, and look alike for the primary and the backup path.

#include "fib_hal_kord_frr_internal.h"

TRACE_FILE(ipldp_frr);

using namespace frr;

u32 fib_hal_kord_alloc_te_nh(u32* index) {
  if (*index) return 0;

  const reservation outcome = reserve_entries(te_nh_table, release_te_nh, 1, *index);
  if (outcome.lock_rc) {
    TRACE_ERROR("OOR lock failed", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.verify_rc) TRACE_ERROR("OOR verify failed", outcome.verify_rc);
  if (outcome.reserve_rc == PRM_INVALID_DATA) TRACE_ERROR("Invalid data passed to te_nh reserve");
  if (outcome.reserve_rc) return EAGAIN;

  if (outcome.unlock_rc) TRACE_ERROR("OOR unlock failed", outcome.unlock_rc);
  return outcome.unlock_rc;
}

u32 fib_hal_kord_fill_n_pgm_lfa_te_nh(const u32* te_nh_index, const u32* rx, const u32* tx,
                                      const u32* bkup_te_nh, u32 nhid) {
  if (*te_nh_index == 0) return 0;

  hw_te_nh image{};
  image.rx_adj_idx = *rx;
  image.tx_adj_idx = *tx;
  image.nhid_valid = nhid != 0;
  image.nhid = nhid;
  if (bkup_te_nh) image.bkup_te_nh_idx = *bkup_te_nh;

  const u32 status = for_each_np({}, [&](u32 np) {
    image.stats_ptr = default_stats_word(np);
    const u32 rc = add_te_nh(*te_nh_index, image, np);
    if (rc == PRM_INVALID_DATA) TRACE_ERROR("Invalid data passed to te_nh add ", np);
    return rc;
  });
  TRACE_EVENT("fib_hal_kord_fill_n_pgm_lfa_te_nh ", status, *te_nh_index);
  return status;
}

// An entry whose delete is refused keeps its index and its flag, for a repeated delete.

u32 frr::drop_lfa_backup_te_nh(ipldp_frr_bkup_eng_ctx& ctx) {
  if (!(ctx.flags & IPLDP_FRR_FLAG_BKUP_TE_NH)) return 0;
  if (const u32 rc = fib_hal_kord_delete_dummy_te_nh(&ctx.bakup_te, nullptr)) {
    TRACE_ERROR("LFA_ERR: Error deleting bkup te_nh", rc);
    return rc;
  }
  ctx.flags &= ~IPLDP_FRR_FLAG_BKUP_TE_NH;
  return 0;
}

u32 frr::drop_lfa_primary_te_nh(ipldp_frr_bkup_eng_ctx& ctx) {
  if (const u32 rc = fib_hal_kord_delete_dummy_te_nh(&ctx.pri_te_nh, nullptr)) {
    TRACE_ERROR("LFA_ERR: Error deleting pri te_nh", rc);
    return rc;
  }
  ctx.flags &= ~IPLDP_FRR_FLAG_PRI_TE_NH;
  return 0;
}

u32 frr::program_lfa_backup_rx(ipldp_frr_bkup_eng_ctx& ctx,
                               const ipldp_frr_prot_eng_ctx* unswitched) {
  if (!unswitched) ctx.frr_special_rx_entry.plain.rx_adj_flag.adj_down = 1;
  const hw_rx_adj& image = unswitched ? unswitched->frr_special_rx_entry : ctx.frr_special_rx_entry;
  const u32 rc = fib_hal_kord_program_special_rx(&ctx.backup.rx_adj_idx, &image);
  if (rc) TRACE_ERROR("LFA_ERR: Error programming special rx", rc, ctx.backup.rx_adj_idx);
  return rc;
}
