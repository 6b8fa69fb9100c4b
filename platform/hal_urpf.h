// The HAL's description of the interfaces through which a source may arrive. It lies inside the
// attributes of a shared or recursive LDI, and the engine builds the LDI's uRPF list from it.
#pragma once

#include "plat_types.h"

struct nh_pd_ctx;

inline constexpr u32 URPF_MAX_PATHS = 64;

/// The head of the HAL's block for a transmit next hop. The engine context follows it directly.
struct alignas(8) urpf_nh_block {
  u8 reserved_0[24];
};
ASSERT_SIZE(urpf_nh_block, 24);

inline const nh_pd_ctx* urpf_eng_tx_ctx(const urpf_nh_block* block) {
  return reinterpret_cast<const nh_pd_ctx*>(block + 1);
}

/// A loose list of either of these kinds becomes its protocol's default list.
inline constexpr u32 URPF_KIND_DEFAULT_A = 2;
inline constexpr u32 URPF_KIND_DEFAULT_B = 3;

struct urpf_info {
  u32 urpf_intf_list_hw_ptr;  ///< The list's logical pointer, or 0. The engine writes it.
  u32 num_urpf_paths;
  u32 num_shared_paths;  ///< Asks for a list like `num_urpf_paths`, but only in a recursive LDI.
  u32 reserved_12;
  const urpf_nh_block* nh_tx[URPF_MAX_PATHS];  ///< Any of them may be null.
  u32 loose_mode;
  u32 urpf_kind;
};
ASSERT_SIZE(urpf_info, 536);
ASSERT_OFFSET(urpf_info, num_urpf_paths, 4);
ASSERT_OFFSET(urpf_info, num_shared_paths, 8);
ASSERT_OFFSET(urpf_info, nh_tx, 16);
ASSERT_OFFSET(urpf_info, loose_mode, 528);
ASSERT_OFFSET(urpf_info, urpf_kind, 532);
