// The HAL's record of an interface that carries IP, and the request with which the engine asks the
// uidb library to change the interface's features in the NPs.
#pragma once

#include "hal_object.h"
#include "plat_types.h"

struct idb_pd_ctx;

/// The HAL's own state of an interface.
struct hal_idb_pd_ctx {
  u8 reserved_0;
  u8 reserved_state_low : 1;
  u8 proto_en : 1;
  u8 replicate_state : 1;
  u8 is_pwhe : 1;
  u8 reserved_state_high : 4;
};
ASSERT_SIZE(hal_idb_pd_ctx, 2);

struct hal_idb_urpf {
  u32 urpf_enable;
  u32 urpf_options;  ///< HAL_IDB_URPF_*.
  u32 urpf_no_list;  ///< The check needs no interface list.
};
ASSERT_OFFSET(hal_idb_urpf, urpf_options, 4);
ASSERT_OFFSET(hal_idb_urpf, urpf_no_list, 8);

// Bits of `urpf_options`. Each is passed on as the uidb feature of the same name.
inline constexpr u32 HAL_IDB_URPF_FLAG0 = 0x1;
inline constexpr u32 HAL_IDB_URPF_FLAG1 = 0x2;

/// The attribute buffer of FIB_HAL_OBJECT_IDB.
struct hal_idb {
  hal_base<idb_pd_ctx, hal_idb_pd_ctx> base;
  u32 ifhandle;
  u32 if_type;
  hal_idb_urpf* urpf;  ///< May be null.
  u16 mtu;
  u16 reserved_58;
  u32 tblid;
  u8 reserved_64[8];
  u32 ext_intf : 1;
  u32 reserved_flags : 31;
  u32 reserved_76;
};
ASSERT_SIZE(hal_idb, 80);
ASSERT_OFFSET(hal_idb, ifhandle, 40);
ASSERT_OFFSET(hal_idb, if_type, 44);
ASSERT_OFFSET(hal_idb, urpf, 48);
ASSERT_OFFSET(hal_idb, mtu, 56);
ASSERT_OFFSET(hal_idb, tblid, 60);
ASSERT_OFFSET(hal_idb, reserved_76, 76);

/// The sets of adjacency counters that the statistics library keeps for an interface.
enum idb_stats_kind : u32 {
  IDB_STATS_MAIN = 0,
  IDB_STATS_RSVP = 1,
  IDB_STATS_SR = 2,
  IDB_STATS_V4OV6 = 3,
};

enum uidb_feature_id : u32 {
  UIDB_FEATURE_MTU = 123,
  UIDB_FEATURE_DEFAULT_TABLE = 265,
  UIDB_FEATURE_VRF_ID = 267,
  UIDB_FEATURE_URPF_ENABLE = 300,
  UIDB_FEATURE_URPF_FLAG0 = 301,
  UIDB_FEATURE_URPF_FLAG1 = 302,
  UIDB_FEATURE_URPF_OTHER = 303,
  UIDB_FEATURE_EXT_INTF = 640,
};

// The uidb library wants the second operation for the MTU and the default table only.
inline constexpr u32 UIDB_OP_PLAIN = 0;
inline constexpr u32 UIDB_OP_ALTERNATE = 2;

/// The channel of the features that are not sent to the interface's own channel.
inline constexpr u32 UIDB_CHANNEL_GLOBAL = 11;

inline constexpr u32 UIDB_VRF_ID_MASK = 0x3FFF;

struct uidb_feature_rec {
  u32 op;  ///< UIDB_OP_*.
  u32 channel;
  u32 feature;  ///< A uidb_feature_id.
  u32 value;
  u32 reserved_16;
};
ASSERT_SIZE(uidb_feature_rec, 20);
ASSERT_OFFSET(uidb_feature_rec, channel, 4);
ASSERT_OFFSET(uidb_feature_rec, feature, 8);
ASSERT_OFFSET(uidb_feature_rec, value, 12);

inline constexpr u32 UIDB_MAX_FEATURES = 5;

struct kord_uidb_feature_req {
  u32 ifhandle;
  u16 num_features;
  u16 size;  ///< Bytes of `features` in use.
  uidb_feature_rec features[UIDB_MAX_FEATURES];
};
ASSERT_SIZE(kord_uidb_feature_req, 108);
ASSERT_OFFSET(kord_uidb_feature_req, num_features, 4);
ASSERT_OFFSET(kord_uidb_feature_req, size, 6);
ASSERT_OFFSET(kord_uidb_feature_req, features, 8);
