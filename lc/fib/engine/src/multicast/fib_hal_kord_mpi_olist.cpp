// Output lists: on each NP, one `p2mp_mpls_lpbck` entry for every copy that the NP makes of a
// label's packets. The inter-rack copy comes first, then the primary legs, then the backup legs.
//
// A list is never changed in place. The next generation is written under the other table id, so
// the NP always has one whole list to follow.

#include <algorithm>

#include "fib_hal_kord_hw_multicast.h"
#include "fib_hal_kord_multicast_internal.h"
#include "fib_hal_kord_show.h"
#include "hal_label.h"
#include "plat_bits.h"
#include "plat_fabric.h"

TRACE_FILE(mpi);

namespace multicast {
namespace {

constexpr u32 other_table_id(u32 table_id) { return table_id == 0 ? 1 : 0; }

ol_key make_key(u32 label, u32 table_id, u32 olist_index) {
  ol_key key{};
  key.olist_index = olist_index;
  key.mpls_lbl = label & MPLS_LABEL_MAX;
  key.table_id = table_id;
  return key;
}

template <typename Visit>
void for_each_member(const plat_list& list, Visit visit) {
  for (const plat_list_node* link = list.head; link; link = link->next) {
    if (link->element) visit(*static_cast<const mpi_pd_ctx*>(link->element));
  }
}

/// The requests that write, or delete, one generation of one NP's list.
struct olist_batch {
  u64 prm;
  u32 np;
  u32 label;
  u32 table_id;
  u32 total;
  u16 copy_num = 0;  ///< The index of the next request.

  ol_key key() const { return make_key(label, table_id, copy_num); }
  request_options options() const {
    return {.np = np, .flags = copy_num + 1u == total ? PRM_FLAG_LAST_OF_BATCH : 0};
  }
  u32 add(const ol_res& copy) const {
    return write_entry(prm, p2mp_mpls_lpbck_table, prm_op::add, key(), copy, options());
  }
};

/// A copy that fails takes no index.
u32 fib_hal_kord_mpi_olist_irl_add_entry(const mol_irl_ctx& irl, olist_batch& batch) {
  if (batch.copy_num >= batch.total) {
    TRACE_ERROR("P2MP: copy_num  >= pb_cnt ", batch.copy_num, batch.total);
    return KORD_ERR_OLIST_FULL;
  }

  u32 primary_fgid = 0;
  if (const u32 rc = vyn_fab_get_fgid(irl.remote_primary_slotmask, &primary_fgid)) {
    TRACE_ERROR(
        "vyn_fab_get_fgid() failed for primary remote slotmask.FGID conv check for Zorvath failed ",
        rc, irl.remote_primary_slotmask);
    return rc;
  }
  u32 backup_fgid = 0;
  if (const u32 rc = vyn_fab_get_fgid(irl.remote_backup_slotmask, &backup_fgid)) {
    TRACE_ERROR(
        "vyn_fab_get_fgid() failed for backup remote slotmask.FGID conv check for Zorvath failed ",
        rc, irl.remote_backup_slotmask);
    return rc;
  }

  ol_res copy{};
  copy.irl_copy = 1;
  copy.primary_fgid = primary_fgid;
  copy.backup_fgid = backup_fgid;
  copy.np_stats_base = default_stats_word(batch.np);
  if (const u32 rc = batch.add(copy)) {
    TRACE_ERROR("Error adding entry irl copy_num ", batch.copy_num, rc);
    return rc;
  }
  ++batch.copy_num;
  return 0;
}

ol_res build_member_copy(const mpi_pd_ctx& leg, u32 np) {
  ol_res copy{};
  copy.label_raw_hash = vyn_fib_vc_label_to_raw_hash(leg.mol_ll);
  if (leg.flags & MPI_FLAG_MLDP_LFA) {
    copy.rldi_copy = 1;
    copy.rldi_idx = leg.rldi_idx;
    copy.stats_ptr = leg.stats_ptr[np];  // The R-LDI entry is the same on all NPs.
  } else {
    copy.p2mp_imp_null = (leg.flags & MPI_FLAG_IMP_NULL) != 0;
    copy.nrldi_idx = leg.nrldi_idx;
  }
  return copy;
}

u32 fib_hal_kord_mpi_olist_build_and_add_entry(const mpi_pd_ctx& leg, const olist_batch& batch) {
  const u32 rc = batch.add(build_member_copy(leg, batch.np));
  if (rc) TRACE_ERROR("P2MP: error adding entry copy_num: rc ", batch.copy_num, rc);
  return rc;
}

/// A copy that fails takes no index, so that the label's counts name only copies that are written.
u32 fib_hal_kord_mpi_olist_build_and_add_entries(const plat_list& members, olist_batch& batch) {
  u32 status = 0;
  for_each_member(members, [&](const mpi_pd_ctx& leg) {
    const u32 rc = fib_hal_kord_mpi_olist_build_and_add_entry(leg, batch);
    keep_first_failure(status, rc);
    if (rc == 0) ++batch.copy_num;
  });
  return status;
}

u32 fib_hal_kord_mpi_olist_remove_entry(const olist_batch& batch) {
  const u32 rc = delete_entry(batch.prm, p2mp_mpls_lpbck_table, batch.key(), batch.options());
  if (rc) {
    TRACE_ERROR("P2MP: error deleting entry ", batch.np, batch.table_id, batch.label,
                batch.copy_num, rc);
  }
  return rc;
}

void show_member(const mpi_pd_ctx& leg, u32 np, bool is_primary, u32 olist_index,
                 fib_hal_shbuf* shbuf) {
  const bool is_rldi = leg.flags & MPI_FLAG_MLDP_LFA;
  show_line(shbuf,
            "\nOLIST (MPI): %s Head: olist index: %d %crldi_ptr:0x%08x\n"
            "Primary Path: label:%10d out_ifh:0x%08x np_prim_mask : 0x%08x\n"
            "Backup Path: label:%10d out_ifh:0x%08x np_backup_mask: 0x%08x\n"
            "Stats_ptr :0x%08x flags :0x%08x imp_null_mpi: 0x%x\n",
            is_primary ? "Primary" : "Backup", olist_index, is_rldi ? ' ' : 'n',
            is_rldi ? leg.rldi_idx : leg.nrldi_idx, leg.mpi_prim_ol, leg.primary_out_ifh,
            leg.np_prim_mask, leg.mpi_bkup_ol, leg.backup_out_ifh, leg.np_bkup_mask,
            leg.stats_ptr[np], leg.flags, (leg.flags & MPI_FLAG_IMP_NULL) != 0);
}

void fib_hal_kord_show_mpi_olist_entry(const mol_pd_ctx& node, u32 np, bool is_primary,
                                       u32 first_index, fib_hal_shbuf* shbuf) {
  const mol_np_info& info = node.np_info[np];
  u32 position = first_index;
  for_each_member(is_primary ? info.prim_list : info.bkup_list, [&](const mpi_pd_ctx& leg) {
    const u32 assigned = is_primary ? leg.prim_olist_idx : leg.bkup_olist_idx;
    const u32 olist_index = fib_hal_kord_is_mol_replib_capable() ? assigned : position++;
    show_member(leg, np, is_primary, olist_index, shbuf);
    show_line(shbuf, "\nOLIST H/W Result on NP:%d\n", np);

    prm_disp_attr disp;
    const ol_key key = make_key(node.label, info.olist_table_id, olist_index);
    if (const u32 rc = display_entry(prm_ipv4_hdl, p2mp_mpls_lpbck_table, key, disp, np)) {
      TRACE_ERROR("P2MP: error displaying entry ", np, node.label, olist_index, rc);
    } else {
      show_entry(shbuf, disp);
    }
  });
}

}  // namespace

u32 fib_hal_kord_mpi_olist_add_entries(mol_pd_ctx& node, u32 np, u64 prm) {
  mol_np_info& info = node.np_info[np];
  const mol_irl_ctx& irl = node.irl_ctx;
  const bool has_irl = irl.irl_local && irl.irl_ifh_cid == np;
  const bool irl_is_backup = has_irl && !irl.irl_primary;

  const u32 members = info.prim_list.count + info.bkup_list.count;
  const u32 primary_limit = info.prim_list.count + (has_irl && irl.irl_primary);
  // With a backup inter-rack copy the batch is declared longer than it is, so no request ends it.
  const u32 total = (irl_is_backup ? 2 * members : members) + has_irl;
  olist_batch batch{prm, np, node.label, other_table_id(info.olist_table_id), total};

  u32 status = has_irl ? fib_hal_kord_mpi_olist_irl_add_entry(irl, batch) : 0;
  const bool irl_written = batch.copy_num != 0;
  keep_first_failure(status, fib_hal_kord_mpi_olist_build_and_add_entries(info.prim_list, batch));
  const u32 primaries_end = batch.copy_num;
  keep_first_failure(status, fib_hal_kord_mpi_olist_build_and_add_entries(info.bkup_list, batch));

  // An NP that wrote no copy keeps the list that it has, unless it is to have none: an update whose
  // copies were all refused then leaves the NP's label as it was.
  if (batch.copy_num == 0 && (status != 0 || info.olist_cnt == 0)) return status;
  assign_bits(node.irl_copy_np_mask, np_bit(np), irl_written);
  assign_bits(node.irl_bkup_np_mask, np_bit(np), irl_is_backup);
  info.olist_prev_cnt = info.olist_cnt;
  info.olist_table_id = batch.table_id;
  info.olist_prim_cnt = std::min<u32>(primary_limit, primaries_end);
  info.olist_cnt = batch.copy_num;
  return status;
}

u32 fib_hal_kord_mpi_olist_remove_entries(mol_pd_ctx& node, u32 np, u64 prm,
                                          olist_generation which) {
  mol_np_info& info = node.np_info[np];
  const bool is_current = which == olist_generation::current;
  const u32 table_id = is_current ? info.olist_table_id : other_table_id(info.olist_table_id);
  const u32 count = is_current ? info.olist_cnt : info.olist_prev_cnt;
  if (count == 0) {
    TRACE_EVENT("P2MP: Olist Remove, nothing to update", np, node.label);
    return 0;
  }

  u32 status = 0;
  for (olist_batch batch{prm, np, node.label, table_id, count}; batch.copy_num < count;
       ++batch.copy_num) {
    keep_first_failure(status, fib_hal_kord_mpi_olist_remove_entry(batch));
  }
  info.olist_prev_cnt = 0;
  if (is_current) info.olist_prim_cnt = info.olist_cnt = 0;
  return status;
}

}  // namespace multicast

u32 fib_hal_kord_show_mpi_olist_info(const mol_pd_ctx* mol, u32 /*unused*/, fib_hal_shbuf* shbuf) {
  using namespace multicast;
  if (!mol) return 0;
  for (const u32 np : running_nps()) {
    const u32 first_primary = (mol->irl_copy_np_mask & np_bit(np)) ? 1 : 0;
    const u32 first_backup = first_primary + mol->np_info[np].prim_list.count;
    fib_hal_kord_show_mpi_olist_entry(*mol, np, true, first_primary, shbuf);
    fib_hal_kord_show_mpi_olist_entry(*mol, np, false, first_backup, shbuf);
  }
  return 0;
}
