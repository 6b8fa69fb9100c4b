// The member lists of a replication node: for each NP, the legs whose primary path leaves through
// it, and those whose backup path does. A leg has one link for either kind of list.

#include <bit>

#include "fib_hal_kord_multicast_internal.h"

TRACE_FILE(mpi);

namespace multicast {
namespace {

/// MOL_NO_NP for a mask without an NP, such as that of an interface which no single NP holds.
u32 fib_hal_kord_mpi_np_mask_to_np(u16 np_mask) {
  const u32 np = std::countr_zero(np_mask);
  return np < vyn_np_how_many() && np < FIB_HAL_MAX_NP ? np : MOL_NO_NP;
}

/// True when the link is in no list afterwards.
bool leave(plat_list_node& link) {
  plat_list* list = link.list;
  if (!list) return true;
  const auto remove = list->remove_hook ? list->remove_hook : list_remove_default;
  return remove(list, &link, nullptr) != nullptr;
}

/// True when the link is in `list` afterwards, or in none if that is null. It is never in two: a
/// link that an earlier removal failed on has to come out first.
bool join(plat_list* list, plat_list_node& link, mpi_pd_ctx& leg) {
  if (link.list == list) return true;
  if (!leave(link)) return false;
  if (!list) return true;
  const auto enqueue = list->enqueue_hook ? list->enqueue_hook : list_enqueue_default;
  return enqueue(list, &link, &leg) != 0;
}

plat_list* list_for(mol_pd_ctx& node, plat_list mol_np_info::*kind, u16 np_mask) {
  const u32 np = fib_hal_kord_mpi_np_mask_to_np(np_mask);
  return np == MOL_NO_NP ? nullptr : &(node.np_info[np].*kind);
}

void leave_lists(mpi_pd_ctx& leg, bool primary, bool backup) {
  if (primary && !leave(leg.prim_list_node)) {
    TRACE_ERROR("P2MP: MPI primary member dequeue failed, ", leg.mol_ll, leg.np_prim_mask_old);
  }
  if (backup && !leave(leg.bkup_list_node)) {
    TRACE_ERROR("P2MP: MPI backup  member dequeue failed, ", leg.mol_ll, leg.np_bkup_mask_old);
  }
}

bool join_lists(mol_pd_ctx& node, mpi_pd_ctx& leg) {
  plat_list* primary = list_for(node, &mol_np_info::prim_list, leg.np_prim_mask);
  if (primary && !join(primary, leg.prim_list_node, leg)) {
    TRACE_ERROR("P2MP: MPI primary member enqueue failed, ", leg.mol_ll, leg.np_prim_mask);
    return false;
  }
  plat_list* backup = list_for(node, &mol_np_info::bkup_list, leg.np_bkup_mask);
  if (backup && !join(backup, leg.bkup_list_node, leg)) {
    TRACE_ERROR("P2MP: MPI backup member enqueue failed, ", leg.mol_ll, leg.np_bkup_mask);
    return false;
  }
  return true;
}

}  // namespace

void fib_hal_kord_mpi_np_create_list(plat_list& list, u32 np, u32 label) {
  if (!list_create(&list, 0, 0, sizeof(plat_list_node))) {
    TRACE_ERROR("MPI NP List create: Failed ", np, label);
    return;
  }
  list_set_action_default_null(&list);
}

u32 move_leg(mol_pd_ctx& node, mpi_pd_ctx& leg) {
  plat_list* const old_primary = leg.prim_list_node.list;
  plat_list* const old_backup = leg.bkup_list_node.list;

  leave_lists(leg, leg.np_prim_mask != leg.np_prim_mask_old,
              leg.np_bkup_mask != leg.np_bkup_mask_old);
  if (join_lists(node, leg)) return 0;

  join(old_primary, leg.prim_list_node, leg);
  join(old_backup, leg.bkup_list_node, leg);
  return KORD_ERR_MPI_ENQUEUE;
}

void unlink_leg(mpi_pd_ctx& leg) { leave_lists(leg, true, true); }

void count_members(mol_pd_ctx& node) {
  for (const u32 np : running_nps()) {
    mol_np_info& info = node.np_info[np];
    info.olist_prev_cnt = info.olist_cnt;
    info.olist_prim_cnt = info.prim_list.count;
    info.olist_cnt = info.prim_list.count + info.bkup_list.count;
  }
}

}  // namespace multicast
