// The HAL's records of the objects that configure LISP decapsulation: VRF tables (object type 81),
// instance-id mappings (104) and source filters (105). Leaves and LDIs that end in a table lookup
// read the table's record too.
#pragma once

#include "hal_object.h"

struct iid_ctx;
struct src_filter_ctx;
struct table_eng_ctx;

struct hal_table {
  hal_base<table_eng_ctx> base;
  u32 tbl_id;
  u32 reserved_44;
  /// An LDI whose parent is this table drops when this is non-zero, and punts otherwise.
  u32 default_drop;
  u32 reserved_52;
  u32 decap_tbl_id;  ///< Where decapsulated packets of both families are forwarded.
  u8 ipv4_decap;     ///< Non-zero: LISP decapsulation is configured.
  u8 ipv6_decap;
  u8 reserved_62[2];
};
ASSERT_OFFSET(hal_table, tbl_id, 40);
ASSERT_OFFSET(hal_table, default_drop, 48);
ASSERT_OFFSET(hal_table, decap_tbl_id, 56);
ASSERT_OFFSET(hal_table, ipv4_decap, 60);
ASSERT_OFFSET(hal_table, ipv6_decap, 61);

/// The EIDs of one address family of an instance.
struct hal_lisp_eid_family {
  u8 enabled;
  u8 reserved_1[3];
  u32 tbl_id;
};

/// A LISP instance, as its mapping and its source filters both see it.
struct hal_lisp_iid_data {
  u32 iid;
  hal_lisp_eid_family ipv4;
  hal_lisp_eid_family ipv6;
  u8 src_filtering : 1;
  u8 reserved_flags : 7;
  u8 reserved_21[3];
};
ASSERT_SIZE(hal_lisp_iid_data, 24);

struct hal_lisp_iid_mapping {
  hal_base<iid_ctx> base;
  u32 rloc_tbl_id;  ///< Where the encapsulated packets arrive.
  hal_lisp_iid_data iid_data;
  u32 reserved_68;
};
ASSERT_OFFSET(hal_lisp_iid_mapping, rloc_tbl_id, 40);
ASSERT_OFFSET(hal_lisp_iid_mapping, iid_data.iid, 44);
ASSERT_OFFSET(hal_lisp_iid_mapping, iid_data.ipv4.enabled, 48);
ASSERT_OFFSET(hal_lisp_iid_mapping, iid_data.ipv4.tbl_id, 52);
ASSERT_OFFSET(hal_lisp_iid_mapping, iid_data.ipv6.enabled, 56);
ASSERT_OFFSET(hal_lisp_iid_mapping, iid_data.ipv6.tbl_id, 60);
ASSERT_OFFSET(hal_lisp_iid_mapping, iid_data.reserved_21, 65);

/// What the HAL keeps for all the source filters of one instance.
struct hal_lisp_filter_tbl_ctx {
  u8 initialized;
  u8 eid_pending;  ///< Set by the engine when a filter finds no EID table.
  u8 reserved_2[2];
  u32 rloc_tbl_id;
  hal_lisp_iid_data iid_data;
  u32 proto;  ///< The fib_hal_pcode of the filters' addresses.
};
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, eid_pending, 1);
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, rloc_tbl_id, 4);
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, iid_data.iid, 8);
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, iid_data.ipv4.enabled, 12);
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, iid_data.ipv4.tbl_id, 16);
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, iid_data.ipv6.enabled, 20);
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, iid_data.ipv6.tbl_id, 24);
ASSERT_OFFSET(hal_lisp_filter_tbl_ctx, proto, 32);

/// The HAL's own context of a source filter.
struct src_filter_hal_pd_ctx {
  hal_lisp_filter_tbl_ctx* p_filter_tbl_ctx;
  u8 reserved_8[16];
  const u8* prefix;  ///< Starts with the address: 4 bytes for IPv4, else 16.
};
ASSERT_OFFSET(src_filter_hal_pd_ctx, prefix, 24);

struct hal_lisp_src_filter {
  hal_base<src_filter_ctx, src_filter_hal_pd_ctx> base;
};
