// What the files of the replication node (MOL) and of its legs (MPIs) share.
//
// Nothing here takes a lock: the HAL never runs two updates of one node, or of a node and one of
// its legs, at the same time.
#pragma once

#include "fib_hal_kord_multicast.h"
#include "fib_hal_kord_prm.h"

namespace multicast {

inline constexpr u32 KORD_ERR_MPI_UPDATE = 0x4B508600;
inline constexpr u32 KORD_ERR_OLIST_FULL = 0x4B508200;
inline constexpr u32 KORD_ERR_MPI_NO_LABEL_INFO = 0x4B509800;
inline constexpr u32 KORD_ERR_MPI_NO_NEXT_HOP = 0x4B509A00;
inline constexpr u32 KORD_ERR_MPI_WAS_NOT_LOCAL = 0x4B509C00;
inline constexpr u32 KORD_ERR_MPI_IS_NOT_LOCAL = 0x4B509E00;
inline constexpr u32 KORD_ERR_MPI_ENQUEUE = 0xCB508000;

inline constexpr u32 NP_MASK_BITS = 16;

/// An NP's bit in an NP mask; none for a channel that is no NP.
constexpr u16 np_bit(u32 np) { return np < NP_MASK_BITS ? 1u << np : 0; }

template <typename Word>
constexpr void assign_bits(Word& word, u32 bits, bool on) {
  word = on ? word | bits : word & ~bits;
}

// ---- The node's fabric groups

/// Registers with the fabric and starts the NP-mask library, unless an earlier node has.
u32 set_up_fabric();

/// Fetches the node's groups and RPF id, and notes what changed.
void fib_hal_kord_mol_compute_mgids(const hal_mol& mol);

/// A change of group has two halves, so that packets arrive under both until the users have moved.
enum class mgid_change { set_new, clear_old };

u32 fib_hal_kord_mol_process_mgid_changed_wrapper(const hal_mol& mol, mgid_change half);

/// Both halves at once, after a bind or an unbind.
u32 fib_hal_kord_mol_mgid_changed(const hal_mol& mol, mol_pd_ctx& ctx, u32 action);

/// Makes the NPs that have copies receive the node's groups.
u32 fib_hal_kord_mol_update_label_bitmask(mol_pd_ctx& ctx);

/// Takes the node out of its groups.
u32 fib_hal_kord_mol_clear_mgid_bitmask(mol_pd_ctx& ctx);

// ---- The inter-rack link

void init_rack_ids();
u32 fib_hal_kord_mol_update_irl_info(const hal_mol& mol);

// ---- The node's own NR-LDI entry

/// Reserves the entry unless the node has it.
u32 fib_hal_kord_mol_alloc(fib_hal_obj& obj, mol_pd_ctx& ctx);
u32 fib_hal_kord_mol_update_hw_info(const hal_mol& mol, fib_hal_obj& obj);
u32 fib_hal_kord_mol_free(fib_hal_obj& obj, mol_pd_ctx& ctx);

// ---- Legs. Bind and unbind arrive with the node's update, which then carries the leg's buffers.

u32 fib_hal_kord_mpi_bind(const hal_mol& mol, fib_hal_obj& obj);
u32 fib_hal_kord_mpi_unbind(const hal_mol& mol, fib_hal_obj& obj);

u32 reserve_leg_entries(u64 prm, mpi_pd_ctx& ctx);

/// Writes the leg's entries and, if that succeeds, stores its new NP masks. `wrote` tells whether
/// it got as far as writing: before that, a failure has changed nothing.
u32 fib_hal_kord_mpi_update(mpi_pd_ctx* mpi_pd_ctx, fib_hal_obj& obj, u32 label, bool& wrote);

/// Zeroes the context, even if the entries could not be freed.
u32 fib_hal_kord_mpi_free(fib_hal_obj& obj, mpi_pd_ctx& ctx);

// ---- Member lists

void fib_hal_kord_mpi_np_create_list(plat_list& list, u32 np, u32 label);

/// Moves the leg from the lists of its old NP masks to those of its current ones. After a failure
/// it is in the lists in which it was before.
u32 move_leg(mol_pd_ctx& node, mpi_pd_ctx& leg);

/// Takes the leg out of whatever lists it is in.
void unlink_leg(mpi_pd_ctx& leg);

/// For a replication library that builds the output lists: gives each NP the counts of its members.
void count_members(mol_pd_ctx& node);

// ---- Output lists

/// Writes the NP's whole list under the table id that is not in use, and makes it the current one.
/// It goes on after a failure, and answers the first.
u32 fib_hal_kord_mpi_olist_add_entries(mol_pd_ctx& node, u32 np, u64 prm);

enum class olist_generation { previous, current };

/// Forgets the list even if a delete fails, so the first failure that it answers is only news.
u32 fib_hal_kord_mpi_olist_remove_entries(mol_pd_ctx& node, u32 np, u64 prm,
                                          olist_generation which);

}  // namespace multicast
