// The cards on which the whole engine is tried.
#pragma once

#include <ostream>
#include <utility>
#include <vector>

#include "standin_config.h"

struct named_card {
  const char* name;
  standin::card_config config;

  friend std::ostream& operator<<(std::ostream& out, const named_card& card) {
    return out << card.name;
  }
};

/// The default card with other NPs, over which its ports are spread.
inline standin::card_config card_with_nps(u32 count, const std::vector<u32>& running) {
  standin::card_config card;
  card.np_count = count;
  card.running_nps = running;
  for (auto& [handle, interface] : card.interfaces) {
    if (interface.np == VYN_CHANNEL_ALL_NPS) continue;
    interface.np = running[interface.np * (running.size() - 1) / 3];
  }
  return card;
}

inline standin::card_config card_in_modes(bool merge_mode, bool leaf_mode) {
  standin::card_config card;
  card.eos_merge_mode = merge_mode;
  card.np_words.pholdr_leaf_mode = leaf_mode;
  return card;
}

inline standin::card_config card_without_capabilities() {
  standin::card_config card;
  // These two are sizes. The size of an external label block stays 0, as from a library that
  // reports none.
  const engine_caps all = std::exchange(card.caps, {});
  card.caps.vrf_limit = all.vrf_limit;
  card.caps.lspa_cap_a = all.lspa_cap_a;
  card.np_words = {};
  card.ecmp_bypass = card.hw_linklocal = 0;
  card.mpls_over_bvi = card.has_gre_tables = card.has_tunnel_rx_adj = false;
  return card;
}

inline std::vector<named_card> differing_cards() {
  return {{"OneNp", card_with_nps(1, {0})},
          {"FourNps", {}},
          {"EightNps", card_with_nps(8, {0, 1, 2, 3, 4, 5, 6, 7})},
          {"Np0Down", card_with_nps(4, {1, 2, 3})},
          {"MergeMode", card_in_modes(true, false)},
          {"LeafMode", card_in_modes(false, true)},
          {"MergeAndLeafMode", card_in_modes(true, true)},
          {"CapabilitiesOff", card_without_capabilities()}};
}
