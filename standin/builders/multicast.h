// P2MP labels: replication nodes, their legs, and label RPF lists.
//
//   const mol_object node = add_node(midpoint_node(24100));
//   const mpi_object leg = add_leg(node, ifh::PORT_1, 16001);
//   hal::add(p2mp_label_leaf(24100, EOS, node));
//
// A change of a leg is followed by a modify of its node, and that by a modify of the node's other
// users, which attach it as FIB_HAL_OBJECT_MOL. Only then does the node's cleanup run.
#pragma once

#include <vector>

#include "fib_hal_kord_label_rpf.h"
#include "fib_hal_kord_multicast.h"
#include "hal_label.h"
#include "standin_network.h"
#include "standin_objects.h"

namespace standin {

using mol_plan = blueprint<hal_mol>;
using mol_object = object<hal_mol>;
using mpi_plan = blueprint<hal_mpi>;
using mpi_object = object<hal_mpi>;

// ---- Nodes. Their fabric groups are those of card::fabric_of(label).

mol_plan midpoint_node(u32 label);

/// A head with a tunnel interface has statistics.
mol_plan head_node(u32 label, u32 tunnel_ifh = ifh::TE_TUNNEL);

// Labels with the same `shared_rpf_id` pool their NP masks, so they must be given the same groups
// in `config().p2mp_labels`.
mol_plan tail_node(u32 label, u32 shared_rpf_id = 0);
mol_plan bud_node(u32 label, u32 shared_rpf_id = 0);

/// The same node as an overlay: it takes packets into `table` through an entry of its own.
mol_plan with_lspvif(mol_plan plan, u32 lspvif_ifh = ifh::LSPVIF, u32 table = table_id::IPV4_RED);

/// Creates the node and runs its first modify, which gives it its groups and masks.
mol_object add_node(const mol_plan& plan);

// ---- Legs. An interface handle of 0 stands for a path that does not leave through this card.

/// A leg with a bucket of its own, over the generic next hop of the label information `li`. It has
/// two buckets if the out label is implicit null.
mpi_plan leg_of(object_ref node, object<hal_li> li, u32 primary_ifh, u32 backup_ifh = 0);

/// An R-LDI leg. `child` is a light-weight LDI or, in `pholdr_leaf_mode`, a label leaf.
mpi_plan lfa_leg_of(object_ref node, object_ref li, object_ref child, u32 primary_ifh,
                    u32 backup_ifh = 0);

/// Adds a next hop on the primary interface, or else on the backup, and label information over it.
mpi_plan leg_via(object_ref node, u32 primary_ifh, u32 out_label, u32 backup_ifh = 0);

/// Creates the leg and binds it.
mpi_object add_leg(const mpi_plan& plan);
mpi_object add_leg(object_ref node, u32 primary_ifh, u32 out_label);

/// Hands the leg's node a BIND or an UNBIND for it, and nothing more.
u32 send_leg_action(object_ref leg, u32 action, const tampering& tamper = {});

// The action and then the node's modify; each answers the first failure.
u32 bind_leg(object_ref leg);
u32 unbind_leg(object_ref leg);

/// Unbinds the leg and, if that succeeds, deletes it.
u32 remove_leg(object_ref leg);

// ---- Label RPF

blueprint<label_rpf_attr> label_rpf(const std::vector<u32>& interfaces);

}  // namespace standin
