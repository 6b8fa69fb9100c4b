// The uidb library, which keeps the NPs' forwarding features: those of one interface, and the
// generic ones that hold for all. `conn` is a resource context's `uidb_conn`.
#pragma once

#include "plat_types.h"

struct kord_uidb_feature_req;

inline constexpr u32 UIDB_TABLE_IP = 10;

enum uidb_generic_feature_id : u32 {
  UIDB_FEATURE_LSR_MATCH = 115,
  UIDB_FEATURE_LSR = 116,
};

struct uidb_generic_feature_req {
  u32 table;
  u32 feature;  ///< A uidb_generic_feature_id.
  u32 value;
};
ASSERT_SIZE(uidb_generic_feature_req, 12);

/// The answer for an interface that has lost its uidb already.
inline constexpr u32 UIDB_ERR_NO_ENTRY = 0x4B2F8800;

extern "C" {

u32 vyn_uidb_set_feature(u64 conn, const kord_uidb_feature_req* request);
u32 vyn_uidb_set_generic_feature(u64 conn, const uidb_generic_feature_req* request);
}
