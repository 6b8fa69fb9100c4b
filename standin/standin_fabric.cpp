/*
 * Answers questions about multicast groups, slot masks and queue ranges from the card's
 * configuration. The getters for a mol reduce it to its label, ask card::fabric_of() for the whole
 * record and copy out the fields they need, so their answers for one label fit together.
 */
#include "standin_fabric.h"

#include "fib_hal_kord_multicast.h"
#include "hal_label.h"
#include "hal_multicast.h"
#include "standin_calls.h"

using namespace standin;

namespace {

constexpr u32 FIRST_MGID = 0x100;
constexpr u32 MGID_PAIRS = 0x7000;  // An MGID fits 16 bits.

p2mp_fabric fabric_of(const hal_mol& mol) { return card::fabric_of(mol.label & MPLS_LABEL_MAX); }

}  // namespace

p2mp_fabric card::fabric_of(u32 label) {
  const auto found = config().p2mp_labels.find(label);
  // A configured entry is taken whole; the defaults below do not fill its gaps.
  if (found != config().p2mp_labels.end()) return found->second;

  // Label 5 gets 0x10A and, as backup, 0x10B. The highest pair is 0xE0FE and 0xE0FF, and labels
  // that are 0x7000 apart share a pair.
  const u32 mgid = FIRST_MGID + label % MGID_PAIRS * 2;
  return {.prim_mgid = mgid,
          .bkup_mgid = mgid + 1,
          .prim_slots = 1u << config().slot,
          .bkup_slots = 1u << REMOTE_SLOT};
}

u32 vyn_fab_get_fgid(u32 slot_mask, u32* fgid) {
  if (const u32 rc = calls::enter(__func__, {slot_mask})) return rc;
  *fgid = card::fgid_of(slot_mask);
  return 0;
}

u32 vyn_fib_sfp_count_to_vqi_range(u32 sfp_count) {
  // Counts 0 to 3 give 0, 4, 8 and 16. A higher count is reported and then answered like a single
  // queue.
  if (sfp_count <= 3) return card::vqi_range_of(sfp_count);
  calls::illegal("there is no SFP count %u", sfp_count);
  return 0;
}

u32 fib_hal_kord_is_mol_replib_capable() { return config().replib_capable; }

u32 fib_hal_kord_mol_replib_init(u64 prm) { return calls::enter(__func__, {prm}); }

void fib_hal_kord_replib_print(const mol_pd_ctx* mol, fib_hal_shbuf* shbuf, u64 prm) {
  calls::note(__func__, {mol->repnode_id, prm});
  if (mol->repnode_id == 0) return;
  const std::string text = "Replication node " + std::to_string(mol->repnode_id) + "\n";
  u32 rc = 0;
  // The length includes the terminating zero.
  fib_hal_print_to_shbuf(shbuf, text.c_str(), text.size() + 1, &rc);
}

void fib_hal_kord_mol_get_mgid(const hal_mol* mol, u32* primary, u32* backup) {
  const p2mp_fabric fabric = fabric_of(*mol);
  *primary = fabric.prim_mgid;
  *backup = fabric.bkup_mgid;
}

void fib_hal_kord_mol_get_lbl_mgid(const hal_mol* mol, u32* primary, u32* backup) {
  const p2mp_fabric fabric = fabric_of(*mol);
  *primary = fabric.prim_lbl_mgid;
  *backup = fabric.bkup_lbl_mgid;
}

void fib_hal_kord_mol_get_irl_intf(const hal_mol* mol, u32 my_rack, u32* irl_ifh) {
  calls::note(__func__, {mol->label, my_rack});
  *irl_ifh = fabric_of(*mol).irl_ifh;
}

// Stores plain slot masks, without the shift that vyn_fab_get_fgid() applies. The rack is recorded
// but does not affect the answer.
void fib_hal_kord_mol_get_fgid(const hal_mol* mol, u32 my_rack, u32* primary, u32* backup) {
  calls::note(__func__, {mol->label, my_rack});
  const p2mp_fabric fabric = fabric_of(*mol);
  *primary = fabric.prim_slots;
  *backup = fabric.bkup_slots;
}

void fib_hal_kord_mol_get_remote_rack_fgid(const hal_mol* mol, u32 my_rack, u32 remote_rack,
                                           u32* primary, u32* backup) {
  calls::note(__func__, {mol->label, my_rack, remote_rack});
  const p2mp_fabric fabric = fabric_of(*mol);
  *primary = fabric.remote_prim_slots;
  *backup = fabric.remote_bkup_slots;
}
