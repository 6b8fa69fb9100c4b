// The adjacency entries as the NP reads them: `tx_adj`, `rx_adj` and `nhindex`. Next hops, TE
// tunnels, GRE tunnels, IP encapsulations and fast reroute all write into the first two tables;
// the flags at the head of an entry tell the NP which form follows.
//
// The `param` and `option` fields carry the HAL's values of the same name, unread by the engine.
#pragma once

#include "plat_types.h"

struct [[gnu::packed]] hw_tx_adj_flags {
  u8 tx_null : 1;
  u8 tx_punt : 1;
  u8 tx_drop : 1;
  u8 reserved_0 : 1;
  u8 resolved : 1;
  u8 sub_sid_valid : 1;
  u8 tunnel : 1;  ///< The GRE and IP encapsulation forms.
  u8 gre : 1;

  u8 subscriber : 1;
  u8 ip_encap : 1;
  u8 pwhe : 1;
  u8 pwhe_option_b : 1;
  u8 gre_alt_form : 1;  ///< Set instead of `gre`.
  u8 pwhe_option_a : 1;
  u8 encap_valid : 1;
  u8 reserved_1 : 1;

  u8 te_collapse : 1;
  u8 adj_option : 1;
  u8 is_v4v6_shared_nh : 1;
  u8 pwhe_option_c : 1;
  u8 pwhe_option_d : 1;
  u8 reserved_2 : 3;

  u8 reserved_3;
};
ASSERT_SIZE(hw_tx_adj_flags, 4);

/// A transmit next hop. The PW-HE and subscriber forms are written over this one.
struct [[gnu::packed]] hw_tx_adj_plain {
  hw_tx_adj_flags adj_flag;
  u16 uidb;
  u16 l3_mtu;
  u32 stats_ptr;  ///< In every form that has it, the only word that differs between NPs.
  u8 mac[6];
  u8 reserved_18[2];
  u32 tx_word20;
  u8 reserved_24[64];
  u16 sub_sid;
};
ASSERT_SIZE(hw_tx_adj_plain, 90);
ASSERT_OFFSET(hw_tx_adj_plain, uidb, 4);
ASSERT_OFFSET(hw_tx_adj_plain, l3_mtu, 6);
ASSERT_OFFSET(hw_tx_adj_plain, stats_ptr, 8);
ASSERT_OFFSET(hw_tx_adj_plain, mac, 12);
ASSERT_OFFSET(hw_tx_adj_plain, tx_word20, 20);
ASSERT_OFFSET(hw_tx_adj_plain, sub_sid, 88);

/// A pseudowire head end; its labels cover `tx_word20`.
struct [[gnu::packed]] hw_tx_adj_pwhe {
  hw_tx_adj_flags adj_flag;
  u16 uidb;
  u16 l3_mtu;
  u32 stats_ptr;
  u8 mac[6];
  u32 pwhe_vc_label;
  u8 pwhe_vc_label_valid;
  u32 pwhe_label;
  u8 pwhe_label_valid;
  u32 pwhe_vc_hash;
  u8 reserved_32[56];
  u16 sub_sid;
};
ASSERT_SIZE(hw_tx_adj_pwhe, 90);
ASSERT_OFFSET(hw_tx_adj_pwhe, pwhe_vc_label, 18);
ASSERT_OFFSET(hw_tx_adj_pwhe, pwhe_vc_label_valid, 22);
ASSERT_OFFSET(hw_tx_adj_pwhe, pwhe_label, 23);
ASSERT_OFFSET(hw_tx_adj_pwhe, pwhe_label_valid, 27);
ASSERT_OFFSET(hw_tx_adj_pwhe, pwhe_vc_hash, 28);

inline constexpr u8 HW_TX_ENCAP_CLASS_IPV4 = 1;
inline constexpr u8 HW_TX_ENCAP_CLASS_IPV6 = 2;

/// A subscriber without a session id: an encapsulation string takes the MAC's place.
struct [[gnu::packed]] hw_tx_adj_sub_encap {
  hw_tx_adj_flags adj_flag;
  u16 uidb;
  u16 l3_mtu;
  u32 stats_ptr;
  u8 encap_class;
  u8 reserved_13;
  u16 encap_hdr;
  u8 encap[16];
  u8 reserved_32[56];
  u16 sub_sid;
};
ASSERT_SIZE(hw_tx_adj_sub_encap, 90);
ASSERT_OFFSET(hw_tx_adj_sub_encap, encap_class, 12);
ASSERT_OFFSET(hw_tx_adj_sub_encap, encap_hdr, 14);
ASSERT_OFFSET(hw_tx_adj_sub_encap, encap, 16);

/// A TE tunnel as a whole: its egress port and its labels in one entry.
struct [[gnu::packed]] hw_tx_adj_te_collapse {
  hw_tx_adj_flags adj_flag;
  u32 reserved_4;
  u32 stats_ptr;
  u8 reserved_12_low : 1;
  u8 lag : 1;
  u8 nhid_valid : 1;
  u8 nhid_capable : 1;
  u8 reserved_12_high : 4;
  u8 reserved_13[3];
  u16 sfp;
  u16 reserved_18;
  u32 vqi_range;
  u32 ifh;
  u32 nhid;
  u32 local_label;
  u8 local_label_valid;
  u32 outlabel;
  u8 outlabel_valid;
  u8 reserved_42[48];
};
ASSERT_SIZE(hw_tx_adj_te_collapse, 90);
ASSERT_OFFSET(hw_tx_adj_te_collapse, stats_ptr, 8);
ASSERT_OFFSET(hw_tx_adj_te_collapse, sfp, 16);
ASSERT_OFFSET(hw_tx_adj_te_collapse, vqi_range, 20);
ASSERT_OFFSET(hw_tx_adj_te_collapse, ifh, 24);
ASSERT_OFFSET(hw_tx_adj_te_collapse, nhid, 28);
ASSERT_OFFSET(hw_tx_adj_te_collapse, local_label, 32);
ASSERT_OFFSET(hw_tx_adj_te_collapse, local_label_valid, 36);
ASSERT_OFFSET(hw_tx_adj_te_collapse, outlabel, 37);
ASSERT_OFFSET(hw_tx_adj_te_collapse, outlabel_valid, 41);

struct [[gnu::packed]] hw_tx_adj_gre {
  hw_tx_adj_flags adj_flag;
  u16 uidb;
  u16 l3_mtu;
  u32 stats_ptr;
  u32 ipv4_src;
  u32 ipv4_dst;
  u8 ipv6_src[16];
  u8 ipv6_dst[16];
  u16 tx_param_b;
  u16 tx_param_c;
  u32 tx_param_d;
  u32 tx_param_a;
  u8 tx_param_e;
  u8 tx_param_f;
  u16 reserved_66;
  u32 gre_encap_idx;
  u8 tx_option_b : 1;
  u8 gre_ipv6_transport : 1;
  u8 reserved_72 : 6;
  u8 tx_option_a : 1;
  u8 tx_option_c : 1;
  u8 tx_option_d : 1;
  u8 reserved_73 : 5;
  u8 reserved_74[16];
};
ASSERT_SIZE(hw_tx_adj_gre, 90);
ASSERT_OFFSET(hw_tx_adj_gre, stats_ptr, 8);
ASSERT_OFFSET(hw_tx_adj_gre, ipv4_src, 12);
ASSERT_OFFSET(hw_tx_adj_gre, ipv4_dst, 16);
ASSERT_OFFSET(hw_tx_adj_gre, ipv6_src, 20);
ASSERT_OFFSET(hw_tx_adj_gre, ipv6_dst, 36);
ASSERT_OFFSET(hw_tx_adj_gre, tx_param_b, 52);
ASSERT_OFFSET(hw_tx_adj_gre, tx_param_c, 54);
ASSERT_OFFSET(hw_tx_adj_gre, tx_param_d, 56);
ASSERT_OFFSET(hw_tx_adj_gre, tx_param_a, 60);
ASSERT_OFFSET(hw_tx_adj_gre, tx_param_e, 64);
ASSERT_OFFSET(hw_tx_adj_gre, tx_param_f, 65);
ASSERT_OFFSET(hw_tx_adj_gre, gre_encap_idx, 68);

/// A LISP encapsulation: the outer IP header and the LISP header.
struct [[gnu::packed]] hw_tx_adj_ipencap {
  hw_tx_adj_flags adj_flag;
  u16 uidb;
  u16 l3_mtu;
  u32 reserved_8;
  // The LISP flags, in the opposite order to the header's.
  u8 lisp_n : 1;
  u8 lisp_l : 1;
  u8 lisp_e : 1;
  u8 lisp_v : 1;
  u8 lisp_i : 1;
  u8 reserved_12 : 3;
  u8 reserved_13[3];
  u8 lisp_nonce[3];
  u8 reserved_19;
  u16 table_index;
  u8 tos;
  u8 reserved_23;
  u8 lisp_instance[4];  ///< Instance id and locator-status bits, as in the header.
  u32 reserved_28;
  u32 lisp_encap_idx;
  u8 reserved_36_low : 1;
  u8 lisp_encap_valid : 1;  ///< IPv6 transport.
  u8 reserved_36_high : 6;
  u8 reserved_37[3];
  u32 ipv4_src;
  u32 ipv4_dst;
  u8 ipv6_src[16];
  u8 ipv6_dst[16];
  u16 ipv4_checksum;
  u16 reserved_82;
  u8 dont_fragment : 1;
  u8 header_option : 1;
  u8 reserved_84 : 6;
  u8 reserved_85[5];
};
ASSERT_SIZE(hw_tx_adj_ipencap, 90);
ASSERT_OFFSET(hw_tx_adj_ipencap, lisp_nonce, 16);
ASSERT_OFFSET(hw_tx_adj_ipencap, table_index, 20);
ASSERT_OFFSET(hw_tx_adj_ipencap, tos, 22);
ASSERT_OFFSET(hw_tx_adj_ipencap, lisp_instance, 24);
ASSERT_OFFSET(hw_tx_adj_ipencap, lisp_encap_idx, 32);
ASSERT_OFFSET(hw_tx_adj_ipencap, ipv4_src, 40);
ASSERT_OFFSET(hw_tx_adj_ipencap, ipv4_dst, 44);
ASSERT_OFFSET(hw_tx_adj_ipencap, ipv6_src, 48);
ASSERT_OFFSET(hw_tx_adj_ipencap, ipv6_dst, 64);
ASSERT_OFFSET(hw_tx_adj_ipencap, ipv4_checksum, 80);

/// The special adjacencies and the drop chain: nothing but flags.
struct [[gnu::packed]] hw_tx_adj_special {
  hw_tx_adj_flags adj_flag;
  u8 reserved_4[86];
};
ASSERT_SIZE(hw_tx_adj_special, 90);

/// One entry of the `tx_adj` table.
union hw_tx_adj {
  hw_tx_adj_plain plain;
  hw_tx_adj_pwhe pwhe;
  hw_tx_adj_sub_encap sub_encap;
  hw_tx_adj_te_collapse te_collapse;
  hw_tx_adj_gre gre;
  hw_tx_adj_ipencap ipencap;
  hw_tx_adj_special special;
};
ASSERT_SIZE(hw_tx_adj, 90);

struct [[gnu::packed]] hw_rx_adj_flags {
  u8 rx_null : 1;
  u8 rx_punt : 1;
  u8 rx_drop : 1;
  u8 torp : 1;    ///< Destined to the route processor.
  u8 tunnel : 1;  ///< The GRE and IP encapsulation forms.
  u8 gre : 1;
  u8 ip_encap : 1;
  u8 reserved_0 : 1;

  u8 rx_LAG_adj : 1;
  u8 rx_lag_hash_en : 1;
  u8 rhb_valid : 1;
  u8 pwhe : 1;
  u8 adj_down : 1;  ///< Fast reroute has switched the path to its backup.
  u8 remote : 1;
  u8 ifh_is_uidb : 1;
  u8 nhid_capable : 1;

  u8 gre_ipv6_transport : 1;
  u8 lisp_encap_valid : 1;
  u8 ipsec : 1;
  u8 pwhe_option : 1;
  u8 reserved_2 : 4;

  u8 reserved_3;
};
ASSERT_SIZE(hw_rx_adj_flags, 4);

/// A receive next hop, or fast reroute's own copy of one.
struct [[gnu::packed]] hw_rx_adj_plain {
  hw_rx_adj_flags rx_adj_flag;
  u16 vqi_or_lagid;  ///< The LAG id with `rx_LAG_adj`, else the VQI base.
  u16 reserved_6;
  u32 vqi_range;
  u32 egress_port_id;  ///< The VC label with `pwhe`.
  u32 pwhe_vc_hash;
  u32 reserved_20;
  u32 ifh;
  u8 rhb_offset;
  u8 lag_hash;
  u8 rack_id;
};
ASSERT_SIZE(hw_rx_adj_plain, 31);
ASSERT_OFFSET(hw_rx_adj_plain, vqi_or_lagid, 4);
ASSERT_OFFSET(hw_rx_adj_plain, vqi_range, 8);
ASSERT_OFFSET(hw_rx_adj_plain, egress_port_id, 12);
ASSERT_OFFSET(hw_rx_adj_plain, pwhe_vc_hash, 16);
ASSERT_OFFSET(hw_rx_adj_plain, ifh, 24);
ASSERT_OFFSET(hw_rx_adj_plain, rhb_offset, 28);
ASSERT_OFFSET(hw_rx_adj_plain, lag_hash, 29);
ASSERT_OFFSET(hw_rx_adj_plain, rack_id, 30);

struct [[gnu::packed]] hw_rx_adj_gre {
  hw_rx_adj_flags rx_adj_flag;
  u8 reserved_4[8];
  u32 transport;  ///< IPv4: the HAL's `rx_param_ipv4`. IPv6: the GRE encapsulation index.
  u16 rx_param_a;
  u16 reserved_18;
  u32 rx_param_b;
  u32 ifh;
  u8 reserved_28[3];
};
ASSERT_SIZE(hw_rx_adj_gre, 31);
ASSERT_OFFSET(hw_rx_adj_gre, transport, 12);
ASSERT_OFFSET(hw_rx_adj_gre, rx_param_a, 16);
ASSERT_OFFSET(hw_rx_adj_gre, rx_param_b, 20);
ASSERT_OFFSET(hw_rx_adj_gre, ifh, 24);

struct [[gnu::packed]] hw_rx_adj_ipencap {
  hw_rx_adj_flags rx_adj_flag;
  u8 reserved_4[8];
  u32 ipv4_dst;
  u32 lisp_encap_idx;
  u16 table_index;
  u8 reserved_22[9];
};
ASSERT_SIZE(hw_rx_adj_ipencap, 31);
ASSERT_OFFSET(hw_rx_adj_ipencap, ipv4_dst, 12);
ASSERT_OFFSET(hw_rx_adj_ipencap, lisp_encap_idx, 16);
ASSERT_OFFSET(hw_rx_adj_ipencap, table_index, 20);

/// The special adjacencies and the drop chain: nothing but flags.
struct [[gnu::packed]] hw_rx_adj_special {
  hw_rx_adj_flags rx_adj_flag;
  u8 reserved_4[27];
};
ASSERT_SIZE(hw_rx_adj_special, 31);

/// One entry of the `rx_adj` table, common to all NPs.
union hw_rx_adj {
  hw_rx_adj_plain plain;
  hw_rx_adj_gre gre;
  hw_rx_adj_ipencap ipencap;
  hw_rx_adj_special special;
};
ASSERT_SIZE(hw_rx_adj, 31);

/// One entry of the `nhindex` table: a short copy of a tx adjacency, keyed by nhid.
struct [[gnu::packed]] hw_nhindex {
  u8 tx_null : 1;
  u8 tx_punt : 1;
  u8 tx_drop : 1;
  u8 resolved : 1;
  u8 is_v4v6_shared_nh : 1;
  u8 reserved_0 : 3;
  u16 uidb;
  u16 l3_mtu;
  u32 stats_ptr;
  u8 mac[6];  ///< Whatever the tx adjacency holds in the MAC's place.
  u16 reserved_15;
  u32 ifh;
};
ASSERT_SIZE(hw_nhindex, 21);
ASSERT_OFFSET(hw_nhindex, uidb, 1);
ASSERT_OFFSET(hw_nhindex, l3_mtu, 3);
ASSERT_OFFSET(hw_nhindex, stats_ptr, 5);
ASSERT_OFFSET(hw_nhindex, mac, 9);
ASSERT_OFFSET(hw_nhindex, ifh, 17);
