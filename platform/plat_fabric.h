// The fabric between the line cards, and the replication library that keeps its multicast groups.
#pragma once

#include "plat_types.h"

struct fib_hal_shbuf;
struct fib_hal_obj;
struct hal_mol;
struct mol_pd_ctx;
struct mpi_pd_ctx;

/// What a label does to its share of the NP mask of an RPF id.
enum vyn_npmask_action : u32 {
  VYN_NPMASK_ADD = 1,
  VYN_NPMASK_CLEAR = 2,  ///< Withdraws `new_mask`.
  VYN_NPMASK_MODIFY = 3,
};

extern "C" {

/// The form in which the NPs take a mask of line-card slots.
u32 vyn_fab_get_fgid(u32 slot_mask, u32* fgid);

/// The range of fabric queues behind an SFP count of 0 to 3.
u32 vyn_fib_sfp_count_to_vqi_range(u32 sfp_count);

// ---- Multicast groups (MGIDs). Bit n of a group's mask makes NP n receive its packets.

u32 vyn_register_fabric_mcast(const char* name);
u32 vyn_set_fabric_mgid_bits(u32 mgid, u16 np_mask);
u32 vyn_clear_fabric_mgid_bits(u32 mgid, u16 np_mask);

u32 vyn_mol_npmask_lib_init(u64 handle);

/// Records one label's change, and answers what all labels of the RPF id need together.
u32 vyn_mol_npmask_get_collapsed_bitmask(u32 rpf_id, u32 is_primary, u16 new_mask, u16 old_mask,
                                         u32 action, u16* collapsed);

// ---- The replication library

/// Non-zero when the library builds the output lists itself.
u32 fib_hal_kord_is_mol_replib_capable();
u32 fib_hal_kord_mol_replib_init(u64 prm);
void fib_hal_kord_mol_init_rack_id(u32 chassis, u32* my_rack, u32* remote_rack);

// The library keeps the node in `repnode_id`.
u32 fib_hal_kord_mol_repnode_alloc(mol_pd_ctx* mol);
u32 fib_hal_kord_mol_repnode_free(mol_pd_ctx* mol);

/// Follows a leg from its old NP masks to the new ones, and assigns its output-list indices.
u32 fib_hal_kord_mpi_update_replib(mol_pd_ctx* mol, mpi_pd_ctx* mpi, fib_hal_obj* obj);

void fib_hal_kord_replib_print(const mol_pd_ctx* mol, fib_hal_shbuf* shbuf, u64 prm);

/// The multicast groups of a P2MP label; 0 for none.
void fib_hal_kord_mol_get_mgid(const hal_mol* mol, u32* primary, u32* backup);
void fib_hal_kord_mol_get_lbl_mgid(const hal_mol* mol, u32* primary, u32* backup);

/// The interface through which the label's packets leave this rack for the other one.
void fib_hal_kord_mol_get_irl_intf(const hal_mol* mol, u32 my_rack, u32* irl_ifh);

// The slots in which a P2MP label has legs: in this card's rack, and in the other one.
void fib_hal_kord_mol_get_fgid(const hal_mol* mol, u32 my_rack, u32* primary, u32* backup);
void fib_hal_kord_mol_get_remote_rack_fgid(const hal_mol* mol, u32 my_rack, u32 remote_rack,
                                           u32* primary, u32* backup);
}
