// The HAL's attribute buffers for SRv6: a route's SID array (SR6A), the router-wide encapsulation
// settings (SR6G) and the function and SIDs of one load-balancing path (SR6Info).
#pragma once

#include "hal_object.h"

struct sr6a_eng_ctx;
struct sr6g_eng_ctx;
struct sr6info_ctx;

/// A segment identifier, a locator or a source address; copied to the NP as it is stored.
struct srv6_sid {
  u8 bytes[16];

  bool operator==(const srv6_sid&) const = default;
};
ASSERT_SIZE(srv6_sid, 16);

inline constexpr u32 FIB_HAL_SR6A_MAX_SIDS = 33;

/// FIB_HAL_OBJECT_SR6A.
struct hal_sr6a {
  hal_base<sr6a_eng_ctx> base;
  u32 reserved_40;
  u32 program_in_hw;
  u64 num_paths;  ///< The number of SIDs; it can exceed the room in `sids`.
  u8 reserved_56[16];
  srv6_sid sids[FIB_HAL_SR6A_MAX_SIDS];
};
ASSERT_OFFSET(hal_sr6a, program_in_hw, 44);
ASSERT_OFFSET(hal_sr6a, num_paths, 48);
ASSERT_OFFSET(hal_sr6a, sids, 72);

inline constexpr u32 FIB_HAL_SR6G_MAX_LOCATORS = 2;
/// The only locator format that the NP supports.
inline constexpr u32 FIB_HAL_SRV6_FMT_BASE = 1;

struct hal_sr6g_locator {
  srv6_sid prefix;
  u8 reserved_16[8];
  u32 fmt;
};

/// FIB_HAL_OBJECT_SR6G. It lacks the common head, and other fields lie between its two locators.
struct hal_sr6g {
  u8 upd_flags;  ///< 0 marks an update without settings.
  u8 reserved_1[31];
  sr6g_eng_ctx* eng_pd_ctx;
  u8 reserved_40[8];
  u8 locator_cnt;  ///< The engine clears it for an update without settings.
  u8 reserved_49[3];
  u32 default_loc_set;
  u8 default_loc_idx;
  u8 reserved_57[71];
  hal_sr6g_locator first_locator;
  u8 reserved_156[12];
  srv6_sid source_addr;
  u8 source_addr_cnt;  ///< Written by the engine.
  u8 reserved_185[15];
  u32 srv6_enabled;  ///< 0 marks an update without settings.
  u8 reserved_204[28];
  hal_sr6g_locator second_locator;
  u32 reserved_260;
};
ASSERT_OFFSET(hal_sr6g, eng_pd_ctx, 32);
ASSERT_OFFSET(hal_sr6g, locator_cnt, 48);
ASSERT_OFFSET(hal_sr6g, default_loc_set, 52);
ASSERT_OFFSET(hal_sr6g, default_loc_idx, 56);
ASSERT_OFFSET(hal_sr6g, first_locator.prefix, 128);
ASSERT_OFFSET(hal_sr6g, first_locator.fmt, 152);
ASSERT_OFFSET(hal_sr6g, source_addr, 168);
ASSERT_OFFSET(hal_sr6g, source_addr_cnt, 184);
ASSERT_OFFSET(hal_sr6g, srv6_enabled, 200);
ASSERT_OFFSET(hal_sr6g, second_locator.prefix, 232);
ASSERT_OFFSET(hal_sr6g, second_locator.fmt, 256);

inline constexpr u32 SRV6_SID_LIST_MAX_SIZE = 10;

struct hal_srv6_func {
  std::int8_t is_end_oper;  ///< Non-zero for an endpoint function, 0 for a transit function.
  u8 reserved_1[3];
  union {
    u8 end;
    u8 transit;
  } u;
  u8 reserved_5[3];
};

struct hal_sr6info_path {
  i32 is_recursive;
  i32 is_protected;
  i32 is_backup;
  u32 reserved_12;
  hal_srv6_func srv6_func;
  u32 reserved_24;
  u8 num_sids;
  u8 reserved_29[3];
  srv6_sid sids[SRV6_SID_LIST_MAX_SIZE];
};

/// FIB_HAL_OBJECT_SR6INFO.
struct hal_sr6info {
  hal_base<sr6info_ctx> base;
  u8 reserved_40[16];
  hal_sr6info_path primary;
  u8 reserved_248[216];
  sr6info_ctx* bkup_eng_pd_ctx;  ///< The backup path's context, when `primary.is_protected`.
};
ASSERT_OFFSET(hal_sr6info, primary.is_recursive, 56);
ASSERT_OFFSET(hal_sr6info, primary.is_protected, 60);
ASSERT_OFFSET(hal_sr6info, primary.is_backup, 64);
ASSERT_OFFSET(hal_sr6info, primary.srv6_func.is_end_oper, 72);
ASSERT_OFFSET(hal_sr6info, primary.srv6_func.u, 76);
ASSERT_OFFSET(hal_sr6info, primary.num_sids, 84);
ASSERT_OFFSET(hal_sr6info, primary.sids, 88);
ASSERT_OFFSET(hal_sr6info, bkup_eng_pd_ctx, 464);
