// What kind of card the stand-in plays.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hal_caps.h"
#include "plat_types.h"
#include "standin_network.h"
#include "standin_tables.h"

namespace standin {

/// What an NP hardware library with every feature reports.
engine_caps all_capabilities();

/// The fabric's view of one P2MP label.
struct p2mp_fabric {
  u32 prim_mgid = 0;
  u32 bkup_mgid = 0;
  u32 prim_slots = 0;  ///< Bit n: slot n of this rack has a leg.
  u32 bkup_slots = 0;
  u32 remote_prim_slots = 0;  ///< The same for the other rack.
  u32 remote_bkup_slots = 0;
  u32 irl_ifh = 0;  ///< The link to the other rack.
  u32 prim_lbl_mgid = prim_mgid;
  u32 bkup_lbl_mgid = bkup_mgid;
};

struct card_config {
  // ---- The card
  u32 card_type = 0x2C;
  u32 rack = LOCAL_RACK;
  u32 slot = LOCAL_SLOT;

  // ---- The NP hardware library
  engine_caps caps = all_capabilities();  ///< The HAL's own settings in it are not used.
  np_specific_words np_words = {
      .pholdr_leaf_mode = 0, .fastnrldi_enabled = 1, .dummy_drop_chain = 1, .reserved_12 = 0};
  u32 eos_merge_mode = 0;
  u32 max_labels = 1 << 20;
  u32 ecmp_bypass = 1;
  u32 hw_linklocal = 1;
  u32 p2mp_commonization = 0;
  bool mpls_over_bvi = true;
  bool has_gre_tables = true;  ///< `gre_encap` and `gre_ifh2index`.
  bool has_tunnel_rx_adj = true;

  // ---- The router's configuration
  std::map<u32, interface_config> interfaces = default_interfaces();  ///< By handle.
  std::map<u32, u32> table_instances = default_table_instances();     ///< By table id.
  std::map<std::string, u32> sysdb_items = {};                        ///< By full path.
  u32 frr_hold_time = 2;                                              ///< Seconds.
  bool has_sysdb_library = true;
  std::optional<u32> hash_fields = 0;  ///< None: they cannot be configured.

  // ---- Multicast
  bool replib_capable = false;
  std::map<u32, p2mp_fabric> p2mp_labels = {};  ///< Others get what card::fabric_of derives.

  // ---- NPs
  u32 np_count = 4;
  u8 hw_state = 0;  ///< What the platform writes into the common context during hardware init.
  std::vector<u32> running_nps = {0, 1, 2, 3};

  // ---- NP tables
  /// How many indices may be reserved, or keys written, at once. Lowering a size takes nothing
  /// away, so 0 makes any table full. An indexed table also ends with its range of pointers.
  per_table<u32> table_size{1u << 21};
  /// How many more indices the out-of-resource library may lend, for the tables that have a pool.
  per_table<u32> pool_size{128};
  u32 min_block_size = 1;  ///< A power of two; a smaller request is granted this much.
};

/// The configuration of the card that is up. A test may change it between calls into the engine.
card_config& config();

}  // namespace standin
