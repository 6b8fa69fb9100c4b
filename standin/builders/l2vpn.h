// L2VPN load information: ECD LDIs, their flood lists, and ECD trackers.
//
//   const ecd_object ecd = hal::add(ecd_ldi(hal::add(next_hop_view(tunnel))));
//   const translation told = translate(ecd, igp_flood_list({{east, west}, {west}}));
//
//   const tracker_object tracker = hal::add(ecd_tracker());
//   hal::add(recursive_ldi({tracker}));
//   pulse(tracker, ecdv2_pointing_at(index));
//   hal::modify(tracker);
#pragma once

#include <memory>
#include <vector>

#include "builders/nexthop.h"
#include "fib_hal_kord_l2vpn.h"
#include "standin_prm.h"

namespace standin {

// ---- ECD LDIs

using ecd_plan = blueprint<hal_ecdldi>;
using ecd_object = object<hal_ecdldi>;

/// `child` is the generic view of a TE or GRE tunnel, or a label leaf, which brings what it is
/// attached to at this moment. Without a child the ECD LDI is unresolved.
ecd_plan ecd_ldi(object_ref child = {});

/// Over a replication node, or with none an incomplete chain.
ecd_plan p2mp_ecd_ldi(object_ref node);

/// Adds a tx list of these positions in the flood list.
ecd_plan with_tx_list(ecd_plan plan, u16 id, const std::vector<u8>& positions);

// ---- Flood lists. They point into their next hops, so they are made for a translation and not
// kept with the ECD LDI.

/// Either next hop may be empty; otherwise it needs a receive side.
struct flood_path {
  next_hop primary = {};
  next_hop backup = {};
};

/// An empty one has no path sets.
struct flood_list {
  u32 level = 0;  ///< An ecd_ldi_level.
  std::unique_ptr<hal_flood_pathinfo> pathinfo = {};
  std::vector<nrldi_path> igp_sets = {};  ///< What the BGP paths point at.
};

flood_list igp_flood_list(const std::vector<flood_path>& paths);

/// One BGP path for each set of IGP paths.
flood_list bgp_flood_list(const std::vector<std::vector<flood_path>>& paths);

struct translation_options {
  u32 flags = 0;        ///< ECD_SHOW_FLAG has the notification printed.
  object_ref ldi = {};  ///< The light-weight LDI that gives the PBTS classes.
  tampering tamper = {};
};

/// What the L2 side gets for an ECD LDI.
struct translation {
  u32 status = 0;
  u32 size = 0;
  image record = {};  ///< A copy of the engine's whole record, whatever `size` says.
  std::string shown = {};
  bool chain_complete = false;
};

translation translate(ecd_object ecd, const flood_list& list = {},
                      const translation_options& options = {});

// ---- Trackers

using tracker_object = object<hal_ecdtrkr>;

blueprint<hal_ecdtrkr> ecd_tracker(u32 type = ECDTRKR_TYPE_WALK_ALWAYS);

/// The state of an ECDv2 LDI whose index is in use. With ECDTRKR_FLAG_V6TE among the further
/// `flags` it is an IPv6 TE tunnel's.
ecdv2ldi_eng_ctx ecdv2_pointing_at(u32 index, u16 flags = 0);

/// Only the pulse: the tracker's users move with its next modify.
u32 pulse(tracker_object tracker, const ecdv2ldi_eng_ctx& ecdv2);

}  // namespace standin
