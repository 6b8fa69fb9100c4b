// The HAL's attribute buffers for MPLS labels: the information about one local label, and the label
// stack push array (LSPA). Label leaves, LDI buckets and multicast legs read them as well.
#pragma once

#include "hal_object.h"

struct label_pd_ctx;
struct lspa_eng_ctx;

inline constexpr u32 MPLS_LABEL_IPV4_EXPLICIT_NULL = 0;
inline constexpr u32 MPLS_LABEL_IPV6_EXPLICIT_NULL = 2;
inline constexpr u32 MPLS_LABEL_IMPLICIT_NULL = 3;
inline constexpr u32 MPLS_LABEL_FIRST_UNRESERVED = 16;
inline constexpr u32 MPLS_LABEL_MAX = 0xFFFFF;

/// Named for how the engine treats them; a letter tells apart those that it treats alike.
enum hal_li_subtype : u32 {
  FIB_HAL_LI_PLAIN = 0,
  FIB_HAL_LI_UNCOUNTED_A = 1,
  FIB_HAL_LI_UNCOUNTED_B = 2,
  FIB_HAL_LI_VC_A = 3,
  FIB_HAL_LI_VC_ATTACHED = 4,        ///< Remembers the interface of its attachment circuit.
  FIB_HAL_LI_VC_OPTIONAL_STATS = 5,  ///< Counted only with `own_stats`.
  FIB_HAL_LI_VC_B = 6,
  FIB_HAL_LI_UNCOUNTED_PROG = 7,  ///< The only one whose programming type is 1.
  FIB_HAL_LI_OPTIONAL_NH = 8,     ///< Accepted without a next hop when `nh_optional` is set.
  FIB_HAL_LI_NO_LFA = 9,
  FIB_HAL_LI_TE_MIDPOINT = 10,
  FIB_HAL_LI_TE_LEG = 11,
  FIB_HAL_LI_P2MP = 12,
  FIB_HAL_LI_VC_C = 13,
  FIB_HAL_LI_RECURSIBLE_LEG = 14,  ///< Has a midpoint index only while it is not recursive.
  FIB_HAL_LI_SR_TE = 15,
};

/// The values of `vc_type` that a PW-HE interface supports.
enum hal_li_vc_type : u32 {
  FIB_HAL_VC_TYPE_VLAN = 4,
  FIB_HAL_VC_TYPE_ETHERNET = 5,
  FIB_HAL_VC_TYPE_IP = 11,
};

inline constexpr u32 FIB_HAL_LI_MAX_STACK_LABELS = 10;

/// FIB_HAL_OBJECT_LI.
struct hal_li {
  hal_base<label_pd_ctx> base;
  u32 sub_type;  ///< A hal_li_subtype.

  // Byte 44.
  u8 is_protected : 1;  ///< For SR-TE: there is a backup stack.
  u8 ipldp_lfa : 1;
  u8 recursive : 1;
  u8 vc_attr : 1;  ///< Passed on to the context and to the label entry of a pseudowire.
  u8 reserved_44_4 : 1;
  u8 php : 1;
  u8 uhp : 1;
  u8 reserved_44_7 : 1;

  // Byte 45.
  u8 vc_label_vpws : 1;
  u8 vc_label_vpls : 1;
  u8 reserved_45_2 : 1;
  u8 out_lbl_valid : 1;
  u8 bkup_lbl_valid : 1;
  u8 lfa_lbl_valid : 1;
  u8 tunnel_lbl_valid : 1;
  u8 lfa_tunnel_lbl_valid : 1;  ///< Also turns the U-turn check off.

  // Byte 46.
  u8 pq_tunnel_lbl_valid : 1;
  u8 pq_lbl_valid : 1;
  u8 vpws_mode_preferred : 1;  ///< Wins over `vpws_mode_fallback`.
  u8 vpws_mode_fallback : 1;
  u8 vpws_option : 1;
  u8 vpws_option_override : 1;  ///< Replaces `vpws_option` in the label entry.
  u8 reserved_46_6 : 2;

  // Byte 47.
  u8 uturn_exempt : 1;
  u8 vc_stats : 1;  ///< Passed on to the context's statistics flag and to the label entry.
  u8 vpls_alt_mode : 1;
  u8 vpls_mode_select : 1;   ///< Chooses within either VPLS mode.
  u8 pwhe_hosted : 1;        ///< This card hosts the PW-HE interface.
  u8 own_stats : 1;          ///< The label has per-NP statistics, and its context no cross-connect.
  u8 vpls_stats_option : 1;  ///< Reaches the label entry only with `own_stats`.
  u8 li_te_head : 1;

  // Byte 48.
  u8 nh_optional : 1;
  u8 reserved_48_1 : 7;
  u8 reserved_49[3];

  // Byte 52.
  u8 li_attr : 1;  ///< Passed on to the LDI bucket.
  u8 skip_uturn_check : 1;
  u8 reserved_52_2 : 6;
  u8 reserved_53[3];

  u32 pi_xid;     ///< The pseudowire's cross-connect id.
  u32 vpws_word;  ///< Passed on to a VPWS label entry.
  u32 vpls_word;  ///< Passed on to a VPLS label entry.
  u8 reserved_68[8];
  u32 local_label;
  u32 out_label;
  u32 bkup_label;  ///< The out label on the backup path.
  u32 lfa_label;
  u32 tunnel_label;  ///< Pushed over `bkup_label`; an MPLS-TP label entry carries it too.
  u32 reserved_96;
  u32 lfa_tunnel_label;  ///< Pushed over `lfa_label`.
  u32 pq_tunnel_label;   ///< Pushed over `pq_label`.
  u32 pq_label;
  u32 reserved_112;
  u32 afi_proto;  ///< The fib_hal_pcode with which a multicast leg resolves its path.
  u32 reserved_120;
  u32 tp_word;  ///< Passed on to an MPLS-TP label entry.
  u32 pwhe_ifh;
  u32 vc_type;  ///< A hal_li_vc_type.
  u8 reserved_136[18];

  // Byte 154.
  u8 reserved_154_0 : 6;
  u8 no_fasttrack : 1;
  u8 reserved_154_7 : 1;
  u8 reserved_155[21];

  // Byte 176.
  u8 reserved_176_0 : 1;
  u8 is_prim_lbl_stack : 1;
  u8 is_bkp_lbl_stack : 1;
  u8 reserved_176_3 : 5;
  u8 reserved_177[3];

  u32 prim_lbl_cnt;
  u32 prim_lbl_stack[FIB_HAL_LI_MAX_STACK_LABELS];
  u32 bkup_lbl_cnt;
  u32 bkup_lbl_stack[FIB_HAL_LI_MAX_STACK_LABELS];
  u32 reserved_268;
};
ASSERT_OFFSET(hal_li, sub_type, 40);
ASSERT_OFFSET(hal_li, reserved_49, 49);
ASSERT_OFFSET(hal_li, reserved_53, 53);
ASSERT_OFFSET(hal_li, pi_xid, 56);
ASSERT_OFFSET(hal_li, vpws_word, 60);
ASSERT_OFFSET(hal_li, vpls_word, 64);
ASSERT_OFFSET(hal_li, local_label, 76);
ASSERT_OFFSET(hal_li, out_label, 80);
ASSERT_OFFSET(hal_li, bkup_label, 84);
ASSERT_OFFSET(hal_li, lfa_label, 88);
ASSERT_OFFSET(hal_li, tunnel_label, 92);
ASSERT_OFFSET(hal_li, lfa_tunnel_label, 100);
ASSERT_OFFSET(hal_li, pq_tunnel_label, 104);
ASSERT_OFFSET(hal_li, pq_label, 108);
ASSERT_OFFSET(hal_li, afi_proto, 116);
ASSERT_OFFSET(hal_li, tp_word, 124);
ASSERT_OFFSET(hal_li, pwhe_ifh, 128);
ASSERT_OFFSET(hal_li, vc_type, 132);
ASSERT_OFFSET(hal_li, reserved_155, 155);
ASSERT_OFFSET(hal_li, reserved_177, 177);
ASSERT_OFFSET(hal_li, prim_lbl_cnt, 180);
ASSERT_OFFSET(hal_li, prim_lbl_stack, 184);
ASSERT_OFFSET(hal_li, bkup_lbl_cnt, 224);
ASSERT_OFFSET(hal_li, bkup_lbl_stack, 228);

inline constexpr u32 FIB_HAL_LSPA_MAX_LABELS = 128;

struct hal_lspa_label_flags {
  u8 valid : 1;
  u8 reserved_flags : 7;
};

/// FIB_HAL_OBJECT_LSPA.
struct hal_lspa {
  hal_base<lspa_eng_ctx> base;
  u32 reserved_40;
  u32 labels[FIB_HAL_LSPA_MAX_LABELS];
  hal_lspa_label_flags label_flags[FIB_HAL_LSPA_MAX_LABELS];
  u8 reserved_684;
  u8 reserved_685_0 : 2;
  u8 eos : 1;  ///< Ends the label stack; an IP leaf carries only such a stack inline.
  u8 reserved_685_3 : 5;
  u8 num_labels;
  u8 reserved_687;
};
ASSERT_OFFSET(hal_lspa, labels, 44);
ASSERT_OFFSET(hal_lspa, label_flags, 556);
ASSERT_OFFSET(hal_lspa, reserved_684, 684);
ASSERT_OFFSET(hal_lspa, num_labels, 686);
