// Integer names and the compile-time layout checks that every record uses.
#pragma once

#include <cstddef>
#include <cstdint>

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i32 = std::int32_t;
using i64 = std::int64_t;

#define ASSERT_SIZE(type, size) static_assert(sizeof(type) == (size), #type " has the wrong size")
#define ASSERT_OFFSET(type, member, offset) \
  static_assert(offsetof(type, member) == (offset), #type "::" #member " has moved")

/// NP numbers run from 0 to 7; per-NP arrays are indexed by NP number.
inline constexpr u32 FIB_HAL_MAX_NP = 8;
