// What the benchmark loads, and the two ways in which it does: through the engine's leaf slots, and
// as the same requests sent straight to the resource manager, which is the floor.
#pragma once

#include <array>
#include <deque>
#include <filesystem>
#include <vector>

#include "builders/leaf.h"
#include "prm_route.h"

namespace bench {

/// One kind of leaf, and how much of it a full card has.
struct family {
  const char* name;
  u32 pcode;
  u32 leaves;
  u32 ldis;
};

inline constexpr family IPV4{"ipv4", FIB_HAL_PCODE_IPV4, 1'000'000, 700};
inline constexpr family IPV6{"ipv6", FIB_HAL_PCODE_IPV6, 200'000, 200};
inline constexpr family LABELS{"label", FIB_HAL_PCODE_MPLS, 100'000, 100};

/// A modify moves each leaf to another LDI.
enum phase { ADD, MODIFY, DELETE };

/// A cold-started card in a directory of its own.
class fresh_card {
 public:
  fresh_card();
  fresh_card(const fresh_card&) = delete;
  ~fresh_card();

  /// Loads and starts the plug-in, which must be unloaded.
  void start() const;

 private:
  std::filesystem::path dir_;
};

/// The IPv4 /24 of that number. Successive ones lie far apart.
u32 ipv4_prefix(u32 number);

/// Leaves that go through the engine's slots.
///
/// It plays the HAL as cheaply as it can, so that the time is the engine's: of each leaf it keeps
/// only the contexts, and each LDI has one update whose buffers serve its leaves, which come one
/// after another.
class engine_leaves {
 public:
  /// Adds the LDIs and their next hops.
  engine_leaves(const family& kind, u32 count);

  /// Throws std::runtime_error when a slot fails or writes nothing.
  void run(phase step);

  /// Adds, modifies and deletes every leaf once, and leaves their contexts as new.
  void warm_up();

 private:
  struct contexts {
    pd_leaf_ctx engine;
    leaf_hal_pd_ctx hal;
  };

  const family& kind_;
  u32 count_;
  contexts* contexts_;  ///< In the card's state.
  std::deque<standin::update> updates_;
};

/// The floor. It records what the engine asks of the resource manager for one leaf, and repeats
/// that with each leaf's key and index.
class floor_leaves {
 public:
  floor_leaves(const family& kind, u32 count);

  void run(phase step);
  void warm_up();

 private:
  void record(phase step, engine_leaves& sample);
  u32 send_route(phase step, u32 number);
  u32 send_label(phase step, u32 number);

  const family& kind_;
  u32 count_;
  u32* leaf_indices_;  ///< In the card's state.
  std::array<prm_rdt_attr, 3> route_requests_{};
  std::array<prm_attr, 3> label_requests_{};
};

}  // namespace bench
