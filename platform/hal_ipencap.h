// The HAL's record of an IP encapsulation (object type 102): the outer IP header and the LISP
// header that a packet takes on its way to a remote locator. Header fields are in network order.
#pragma once

#include "hal_object.h"

struct ipencap_ctx;

struct hal_ipencap_ipv4_header {
  u8 version_ihl;
  u8 tos;
  u8 total_length[2];
  u8 identification[2];
  u8 flags_fragment[2];  ///< HAL_IPENCAP_IPV4_DF lies in the first byte.
  u8 ttl;
  u8 protocol;
  u8 checksum[2];
  u8 src[4];
  u8 dst[4];
};
ASSERT_SIZE(hal_ipencap_ipv4_header, 20);

inline constexpr u8 HAL_IPENCAP_IPV4_DF = 0x40;

struct hal_ipencap_ipv6_header {
  u8 version_class_flow[4];  ///< Byte 1 goes where an IPv4 header's `tos` goes.
  u8 payload_length[2];
  u8 next_header;
  u8 hop_limit;
  u8 src[16];
  u8 dst[16];
};
ASSERT_SIZE(hal_ipencap_ipv6_header, 40);

struct hal_ipencap_ipv4 {
  hal_ipencap_ipv4_header header;
  u8 reserved_20[8];
  u8 encap_flag : 1;  ///< Passed on to the tx adjacency.
  u8 reserved_flags : 7;
  u8 reserved_29[59];
};
ASSERT_SIZE(hal_ipencap_ipv4, 88);

struct hal_ipencap_ipv6 {
  hal_ipencap_ipv6_header header;
  u8 reserved_40[8];
  u8 encap_flag : 1;  ///< Passed on to the tx adjacency.
  u8 reserved_flags : 7;
  u8 reserved_49[39];
};
ASSERT_SIZE(hal_ipencap_ipv6, 88);

/// The LISP data-plane header.
struct hal_lisp_header {
  u8 reserved_flags : 3;
  u8 instance_id_present : 1;     ///< I
  u8 map_version_present : 1;     ///< V
  u8 echo_nonce_request : 1;      ///< E
  u8 locator_status_enabled : 1;  ///< L
  u8 nonce_present : 1;           ///< N
  u8 nonce_or_map_version[3];
  u8 instance_id_and_status[4];
};
ASSERT_SIZE(hal_lisp_header, 8);

struct hal_ipencap {
  hal_base<ipencap_ctx> base;
  u16 reserved_40;
  u16 l3_mtu;
  u32 tbl_id;
  u8 reserved_48[8];
  union {
    hal_ipencap_ipv4 ipv4;
    hal_ipencap_ipv6 ipv6;
  } outer;
  hal_lisp_header lisp;
};
ASSERT_OFFSET(hal_ipencap, l3_mtu, 42);
ASSERT_OFFSET(hal_ipencap, tbl_id, 44);
ASSERT_OFFSET(hal_ipencap, outer, 56);
ASSERT_OFFSET(hal_ipencap, outer.ipv4.header.tos, 57);
ASSERT_OFFSET(hal_ipencap, outer.ipv4.header.flags_fragment, 62);
ASSERT_OFFSET(hal_ipencap, outer.ipv4.header.src, 68);
ASSERT_OFFSET(hal_ipencap, outer.ipv4.header.dst, 72);
ASSERT_OFFSET(hal_ipencap, outer.ipv4.reserved_29, 85);
ASSERT_OFFSET(hal_ipencap, outer.ipv6.header.src, 64);
ASSERT_OFFSET(hal_ipencap, outer.ipv6.header.dst, 80);
ASSERT_OFFSET(hal_ipencap, outer.ipv6.reserved_49, 105);
ASSERT_OFFSET(hal_ipencap, lisp, 144);
ASSERT_OFFSET(hal_ipencap, lisp.nonce_or_map_version, 145);
ASSERT_OFFSET(hal_ipencap, lisp.instance_id_and_status, 148);
