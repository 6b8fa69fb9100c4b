// The resource manager's route tables: the IPv4 and IPv6 route trees and the IPv6 link-local table.
// Each route is bound to a reserved `ip_leaf` index, which the route's delete gives back.
#pragma once

#include "prm.h"

/// Carries a route's `ip_leaf` index. Every request has two, and a write fills both alike.
struct prm_index_slot {
  u32 size;  ///< 4.
  u32 leaf_index;
  u8 reserved_8[12];
};
ASSERT_SIZE(prm_index_slot, 20);

/// One add, modify or delete in a route tree.
struct prm_rdt_attr {
  u32 np_id;
  u32 reserved_4[2];
  u32 vrf_id;
  u32 key_size;
  u8 key[200];
  u32 prefix_length;
  prm_index_slot slot_a;
  prm_index_slot slot_b;
  u32 result_size;
  u8 result[200];
};
ASSERT_SIZE(prm_rdt_attr, 468);
ASSERT_OFFSET(prm_rdt_attr, vrf_id, 12);
ASSERT_OFFSET(prm_rdt_attr, key, 20);
ASSERT_OFFSET(prm_rdt_attr, prefix_length, 220);
ASSERT_OFFSET(prm_rdt_attr, slot_a, 224);
ASSERT_OFFSET(prm_rdt_attr, slot_b, 244);
ASSERT_OFFSET(prm_rdt_attr, result_size, 264);
ASSERT_OFFSET(prm_rdt_attr, result, 268);

/// Asks for a route rendered as text.
struct prm_rdt_disp {
  u32 np_id;
  u32 vrf_id;
  u32 key_size;
  u8 key[100];
  u32 prefix_length;
  u32 slot_a_size;
  prm_index_slot slot_b;
  u32 result_size;
  char disp_text[6144];
};
ASSERT_SIZE(prm_rdt_disp, 6288);
ASSERT_OFFSET(prm_rdt_disp, key, 12);
ASSERT_OFFSET(prm_rdt_disp, prefix_length, 112);
ASSERT_OFFSET(prm_rdt_disp, slot_b, 120);
ASSERT_OFFSET(prm_rdt_disp, result_size, 140);
ASSERT_OFFSET(prm_rdt_disp, disp_text, 144);

/// Looks an IPv4 route up. The reply is `slot_a.leaf_index` and `result`.
struct prm_rdt_get_attr {
  u32 vrf_id;
  u32 key_size;
  u8 key[100];
  u32 prefix_length;
  prm_index_slot slot_a;
  prm_index_slot slot_b;
  u32 result_size;
  u8 result[200];
};
ASSERT_SIZE(prm_rdt_get_attr, 356);
ASSERT_OFFSET(prm_rdt_get_attr, key, 8);
ASSERT_OFFSET(prm_rdt_get_attr, prefix_length, 108);
ASSERT_OFFSET(prm_rdt_get_attr, slot_a, 112);
ASSERT_OFFSET(prm_rdt_get_attr, slot_b, 132);
ASSERT_OFFSET(prm_rdt_get_attr, result_size, 152);
ASSERT_OFFSET(prm_rdt_get_attr, result, 156);

/// One add, modify or delete in the link-local table, whose key has no VRF and no length.
struct prm_ll_attr {
  u32 np_id;
  u32 reserved_4[2];
  u32 key_size;
  u8 key[100];
  prm_index_slot slot_a;
  prm_index_slot slot_b;
  u32 result_size;
  u8 result[200];
};
ASSERT_SIZE(prm_ll_attr, 360);
ASSERT_OFFSET(prm_ll_attr, key_size, 12);
ASSERT_OFFSET(prm_ll_attr, key, 16);
ASSERT_OFFSET(prm_ll_attr, slot_a, 116);
ASSERT_OFFSET(prm_ll_attr, slot_b, 136);
ASSERT_OFFSET(prm_ll_attr, result_size, 156);
ASSERT_OFFSET(prm_ll_attr, result, 160);

/// Asks for a link-local route rendered as text.
struct prm_ll_disp {
  u32 np_id;
  u32 key_size;
  u8 key[100];
  u32 slot_a_size;
  prm_index_slot slot_b;
  u32 result_size;
  char disp_text[6144];
};
ASSERT_SIZE(prm_ll_disp, 6280);
ASSERT_OFFSET(prm_ll_disp, key, 8);
ASSERT_OFFSET(prm_ll_disp, slot_a_size, 108);
ASSERT_OFFSET(prm_ll_disp, slot_b, 112);
ASSERT_OFFSET(prm_ll_disp, result_size, 132);
ASSERT_OFFSET(prm_ll_disp, disp_text, 136);

using prm_rdt_write_fn = u32(u64 hdl, prm_rdt_attr* request);
using prm_rdt_display_fn = u32(u64 hdl, prm_rdt_disp* request, u32 count);
using prm_ll_write_fn = u32(u64 hdl, prm_ll_attr* request);

extern "C" {

prm_rdt_write_fn vyn_prm_srh_ipv4_leaf_add;
prm_rdt_write_fn vyn_prm_srh_ipv4_leaf_mod;
prm_rdt_write_fn vyn_prm_srh_ipv4_leaf_del;
u32 vyn_prm_srh_ipv4_leaf_get(u64 hdl, prm_rdt_get_attr* request, u32 count);
prm_rdt_display_fn vyn_prm_srh_ipv4_leaf_get_hw_disp;

prm_rdt_write_fn vyn_prm_srh_ipv6_leaf_add;
prm_rdt_write_fn vyn_prm_srh_ipv6_leaf_mod;
prm_rdt_write_fn vyn_prm_srh_ipv6_leaf_del;
prm_rdt_display_fn vyn_prm_srh_ipv6_leaf_get_hw_disp;

prm_ll_write_fn vyn_prm_srh_ipv6_ll_leaf_add;
prm_ll_write_fn vyn_prm_srh_ipv6_ll_leaf_mod;
prm_ll_write_fn vyn_prm_srh_ipv6_ll_leaf_del;
u32 vyn_prm_srh_ipv6_ll_leaf_get_hw_disp(u64 hdl, prm_ll_disp* request, u32 count);
}
