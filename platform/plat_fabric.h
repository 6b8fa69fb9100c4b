// The fabric between the line cards, and the replication library that keeps its multicast groups.
#pragma once

#include "plat_types.h"

struct fib_hal_shbuf;
struct hal_mol;
struct mol_pd_ctx;

extern "C" {

/// The form in which the NPs take a mask of line-card slots.
u32 vyn_fab_get_fgid(u32 slot_mask, u32* fgid);

/// The range of fabric queues behind an SFP count of 0 to 3.
u32 vyn_fib_sfp_count_to_vqi_range(u32 sfp_count);

/// Non-zero when the library builds the output lists itself.
u32 fib_hal_kord_is_mol_replib_capable();
u32 fib_hal_kord_mol_replib_init(u64 prm);
void fib_hal_kord_replib_print(const mol_pd_ctx* mol, fib_hal_shbuf* shbuf, u64 prm);

/// The multicast groups of a P2MP label; 0 for none.
void fib_hal_kord_mol_get_mgid(const hal_mol* mol, u32* primary, u32* backup);

// The slots in which a P2MP label has legs: in this card's rack, and in the other one.
void fib_hal_kord_mol_get_fgid(const hal_mol* mol, u32 my_rack, u32* primary, u32* backup);
void fib_hal_kord_mol_get_remote_rack_fgid(const hal_mol* mol, u32 my_rack, u32 remote_rack,
                                           u32* primary, u32* backup);
}
