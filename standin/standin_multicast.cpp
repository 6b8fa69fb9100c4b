// What the platform keeps for P2MP labels: the fabric's NP mask of each multicast group, the masks
// that labels of one RPF id share, and the replication nodes.

#include <unistd.h>

#include <array>
#include <bit>

#include "fib_hal_kord_multicast.h"
#include "standin_calls.h"
#include "standin_fabric.h"
#include "standin_state.h"

using namespace standin;

namespace {

/// For each NP, how many labels need it.
using np_users = std::array<u32, 16>;

struct multicast_state {
  state_map<u32, u16> group_masks;                       ///< By MGID; none is 0.
  state_map<std::pair<u32, bool>, np_users> rpf_shares;  ///< By RPF id and whether primary.
  state_map<u32, u32> node_labels;                       ///< By replication node.
  u32 last_node = 0x7000;
};
std::mutex multicast_mutex;

const holdings_source multicast_holdings([](holdings& held) {
  const auto& state = persistent<multicast_state>();
  const std::lock_guard lock(multicast_mutex);
  if (!state.group_masks.empty()) held["fabric multicast groups"] = state.group_masks.size();
  if (!state.rpf_shares.empty()) held["shared NP masks"] = state.rpf_shares.size();
  if (!state.node_labels.empty()) held["replication nodes"] = state.node_labels.size();
});

u32 change_group(const char* call, u32 mgid, u16 set, u16 clear) {
  if (const u32 rc = calls::enter(call, {mgid, u32{set} | clear})) return rc;
  if (mgid == 0) return calls::illegal("%s: there is no group 0", call);

  auto& groups = persistent<multicast_state>().group_masks;
  const std::lock_guard lock(multicast_mutex);
  groups[mgid] = (groups[mgid] | set) & ~clear;
  if (groups[mgid] == 0) groups.erase(mgid);
  return 0;
}

/// Answers the NPs that are still needed.
u16 count_users(np_users& users, u16 added, u16 withdrawn) {
  u16 needed = 0;
  for (u32 np = 0; np < users.size(); ++np) {
    if ((withdrawn >> np & 1) && users[np] != 0) --users[np];
    if (added >> np & 1) ++users[np];
    if (users[np] != 0) needed |= 1u << np;
  }
  return needed;
}

/// A leg that joins an NP takes the next place there.
u16 olist_index(const mol_pd_ctx& mol, u16 index, u16 mask, u16 old_mask) {
  const u32 np = std::countr_zero(mask);
  if (np >= FIB_HAL_MAX_NP) return MPI_OLIST_IDX_NONE;
  if (mask == old_mask) return index;
  return mol.np_info[np].prim_list.count + mol.np_info[np].bkup_list.count;
}

}  // namespace

u16 card::mgid_mask(u32 mgid) {
  const auto& groups = persistent<multicast_state>().group_masks;
  const std::lock_guard lock(multicast_mutex);
  const auto found = groups.find(mgid);
  return found == groups.end() ? 0 : found->second;
}

u32 card::np_mask_shares(u32 rpf_id) {
  const auto& shares = persistent<multicast_state>().rpf_shares;
  const std::lock_guard lock(multicast_mutex);
  u32 total = 0;
  for (const bool is_primary : {true, false}) {
    const auto found = shares.find({rpf_id, is_primary});
    if (found == shares.end()) continue;
    for (const u32 users : found->second) total += users;
  }
  return total;
}

u32 vyn_register_fabric_mcast(const char* name) { return calls::enter(__func__, {}, name); }

// Takes the place of the C library's: the engine sleeps between its attempts to register, and this
// card has nothing to wait for.
unsigned sleep(unsigned seconds) {
  calls::note(__func__, {seconds});
  return 0;
}

u32 vyn_set_fabric_mgid_bits(u32 mgid, u16 np_mask) {
  return change_group(__func__, mgid, np_mask, 0);
}

u32 vyn_clear_fabric_mgid_bits(u32 mgid, u16 np_mask) {
  return change_group(__func__, mgid, 0, np_mask);
}

u32 vyn_mol_npmask_lib_init(u64 handle) { return calls::enter(__func__, {handle}); }

u32 vyn_mol_npmask_get_collapsed_bitmask(u32 rpf_id, u32 is_primary, u16 new_mask, u16 old_mask,
                                         u32 action, u16* collapsed) {
  if (const u32 rc = calls::enter(__func__, {rpf_id, is_primary, new_mask, old_mask, action})) {
    return rc;
  }
  auto& shares = persistent<multicast_state>().rpf_shares;
  const std::lock_guard lock(multicast_mutex);
  const std::pair key{rpf_id, is_primary != 0};
  *collapsed = action == VYN_NPMASK_CLEAR ? count_users(shares[key], 0, new_mask)
                                          : count_users(shares[key], new_mask, old_mask);
  if (*collapsed == 0) shares.erase(key);
  return 0;
}

void fib_hal_kord_mol_init_rack_id(u32 chassis, u32* my_rack, u32* remote_rack) {
  *my_rack = chassis;
  *remote_rack = chassis ^ 1;
}

u32 fib_hal_kord_mol_repnode_alloc(mol_pd_ctx* mol) {
  if (const u32 rc = calls::enter(__func__, {mol->label})) return rc;
  auto& state = persistent<multicast_state>();
  const std::lock_guard lock(multicast_mutex);
  mol->repnode_id = ++state.last_node;
  state.node_labels[mol->repnode_id] = mol->label;
  return 0;
}

u32 fib_hal_kord_mol_repnode_free(mol_pd_ctx* mol) {
  if (const u32 rc = calls::enter(__func__, {mol->repnode_id})) return rc;
  auto& nodes = persistent<multicast_state>().node_labels;
  const std::lock_guard lock(multicast_mutex);
  if (!nodes.erase(mol->repnode_id)) {
    return calls::illegal("replication node %u is freed but not allocated", mol->repnode_id);
  }
  mol->repnode_id = 0;
  return 0;
}

u32 fib_hal_kord_mpi_update_replib(mol_pd_ctx* mol, mpi_pd_ctx* mpi, fib_hal_obj* /*obj*/) {
  if (const u32 rc = calls::enter(__func__, {mol->repnode_id, mpi->np_prim_mask, mpi->np_bkup_mask,
                                             mpi->np_prim_mask_old, mpi->np_bkup_mask_old})) {
    return rc;
  }
  if (!config().replib_capable) return 0;
  mpi->prim_olist_idx =
      olist_index(*mol, mpi->prim_olist_idx, mpi->np_prim_mask, mpi->np_prim_mask_old);
  mpi->bkup_olist_idx =
      olist_index(*mol, mpi->bkup_olist_idx, mpi->np_bkup_mask, mpi->np_bkup_mask_old);
  return 0;
}
