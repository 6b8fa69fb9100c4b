// Walks: a slot that changes something which the object's users have copied asks the HAL to update
// them once it has returned. This is the catalogue of the HAL's walk terms and of every walk that
// the engine asks for; what the HAL does with the numbers is the HAL's.
#pragma once

#include "hal_object.h"

/// Which users of the object the HAL visits.
enum walk_kind : u32 {
  WALK_KIND_USERS = 0,               ///< The objects that point at it; they read it again.
  WALK_KIND_USERS_REWRITE = 5,       ///< The same, which rewrite their entries in full.
  WALK_KIND_SHOW = 8,                ///< The walk that hands a show to the object.
  WALK_KIND_NH_USERS = 19,           ///< The users of a next hop.
  WALK_KIND_TE_NEXT_HOPS = 22,       ///< The TE tunnels above a label.
  WALK_KIND_FRR_NEXT_HOPS = 25,      ///< The fast-reroute next hops over a next hop.
  WALK_KIND_LABEL_USERS = 27,        ///< The users of a recursive LDI's label stacks.
  WALK_KIND_TRACKED = 28,            ///< What follows an ECD tracker that walks at every update.
  WALK_KIND_DEPENDANTS = 30,         ///< The objects that copy from it into their own entries.
  WALK_KIND_TRACKED_ON_CHANGE = 31,  ///< What follows an ECD tracker that walks on a change.
};

/// Why the users are visited; the bits may be combined.
enum walk_reason : u32 {
  WALK_REASON_SHOW = 0x1,
  WALK_REASON_CONTENT = 0x20,            ///< What the users read or copy of it changed.
  WALK_REASON_TE = 0x100,                ///< What a TE tunnel takes from it changed.
  WALK_REASON_FRR = 0x400,               ///< What fast-reroute next hops follow changed.
  WALK_REASON_BLOCK_CHANGED = 0x800000,  ///< What the users take of the object's entries changed.
  WALK_REASON_LEAF_CHANGED = 0x8000040,  ///< A leaf's result changed.
};

/// The HAL's priority of a walk.
enum walk_priority : u32 {
  WALK_PRIORITY_DEFAULT = 5,
  /// What depends on a leaf, a bundle next hop or an on-change tracker.
  WALK_PRIORITY_DEPENDANTS = 6,
  WALK_PRIORITY_TE = 8,  ///< TE tunnels, after a change of their labels.
};

/// A walk in the HAL's terms.
struct walk_terms {
  u32 kind;
  u32 reasons;
  u32 priority;
};

inline void request_walk(fib_hal_obj& obj, const walk_terms& walk, u32 add = 1) {
  fib_hal_add_walk_reason(walk.kind, walk.reasons, walk.priority, add, &obj);
}

// ---- Every walk that the engine asks for

/// The walk of the users that copy an object's adjacencies or labels into their own entries, so
/// that they copy them afresh.
inline constexpr walk_terms COPIES_WALK{.kind = WALK_KIND_DEPENDANTS,
                                        .reasons = WALK_REASON_CONTENT,
                                        .priority = WALK_PRIORITY_DEFAULT};

/// Has the leaves over an LDI read it again, without rewriting what they copied of its block.
inline constexpr walk_terms WALK_LEAVES{.kind = WALK_KIND_USERS,
                                        .reasons = WALK_REASON_BLOCK_CHANGED,
                                        .priority = WALK_PRIORITY_DEFAULT};
/// Has the leaves rewrite what they copied of an LDI's block: its place, or its number of entries.
inline constexpr walk_terms WALK_BLOCK_MOVED{.kind = WALK_KIND_USERS_REWRITE,
                                             .reasons = WALK_REASON_BLOCK_CHANGED,
                                             .priority = WALK_PRIORITY_DEFAULT};
/// The recursive LDIs that copy a light-weight LDI's buckets (FastNRLDI).
inline constexpr walk_terms WALK_RECURSIVE_LDIS{.kind = WALK_KIND_DEPENDANTS,
                                                .reasons = WALK_REASON_BLOCK_CHANGED,
                                                .priority = WALK_PRIORITY_DEFAULT};
/// The TE tunnels above an SR-TE label, whose light-weight LDI changed.
inline constexpr walk_terms WALK_TE_NEXT_HOPS{
    .kind = WALK_KIND_TE_NEXT_HOPS, .reasons = WALK_REASON_TE, .priority = WALK_PRIORITY_TE};
/// The users of a recursive LDI's label stacks, which moved.
inline constexpr walk_terms WALK_LABELS_MOVED{.kind = WALK_KIND_LABEL_USERS,
                                              .reasons = WALK_REASON_BLOCK_CHANGED,
                                              .priority = WALK_PRIORITY_DEFAULT};
/// The leaves of a single-path shared LDI, whose uRPF list changed.
inline constexpr walk_terms WALK_URPF_CHANGED{
    .kind = WALK_KIND_USERS, .reasons = WALK_REASON_CONTENT, .priority = WALK_PRIORITY_DEFAULT};

/// The walk that brings a TE tunnel in line with the label at its head.
inline constexpr walk_terms TE_HEAD_WALK{
    .kind = WALK_KIND_USERS, .reasons = WALK_REASON_TE, .priority = WALK_PRIORITY_TE};
/// What depends on a route or label leaf.
inline constexpr walk_terms LEAF_DEPENDANTS_WALK{.kind = WALK_KIND_DEPENDANTS,
                                                 .reasons = WALK_REASON_LEAF_CHANGED,
                                                 .priority = WALK_PRIORITY_DEPENDANTS};

/// The walk that an ancestor next hop asks for in place of being programmed.
inline constexpr walk_terms ANCESTOR_WALK{
    .kind = WALK_KIND_NH_USERS, .reasons = WALK_REASON_CONTENT, .priority = WALK_PRIORITY_DEFAULT};
/// Lets the fast-reroute next hops follow a VLAN on a bundle.
inline constexpr walk_terms FRR_WALK{.kind = WALK_KIND_FRR_NEXT_HOPS,
                                     .reasons = WALK_REASON_FRR,
                                     .priority = WALK_PRIORITY_DEPENDANTS};
/// The users of an MPLS protect that the HAL re-created.
inline constexpr walk_terms PROTECT_RECREATE_WALK{.kind = WALK_KIND_NH_USERS,
                                                  .reasons = WALK_REASON_TE | WALK_REASON_CONTENT,
                                                  .priority = WALK_PRIORITY_DEFAULT};

/// The walk of a tracker's dependants, which its IPv6 TE next hop asks for too.
inline constexpr walk_terms ECDTRKR_WALK{.kind = WALK_KIND_TRACKED,
                                         .reasons = WALK_REASON_BLOCK_CHANGED,
                                         .priority = WALK_PRIORITY_DEFAULT};
/// The same of a tracker that its dependants follow only once its index changed.
inline constexpr walk_terms ECDTRKR_CHANGE_WALK{.kind = WALK_KIND_TRACKED_ON_CHANGE,
                                                .reasons = WALK_REASON_BLOCK_CHANGED,
                                                .priority = WALK_PRIORITY_DEPENDANTS};
