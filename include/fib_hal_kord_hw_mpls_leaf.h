// What the NPs find at the end of a label lookup. The leaf builds and writes it, and the L2VPN LDI
// has one built to learn where a label leads.
#pragma once

#include "fib_hal_kord_hw_leaf.h"

struct hw_mpls_leaf_flags {
  u8 p2mp_ip_lookup : 1;
  u8 p2mp_local_replication : 1;  ///< Some NP of this line card makes copies.
  u8 p2mp_fwd : 1;
  /// Set for a deaggregation label and for an MPLS-TP label with EOS 1. Over a light-weight LDI it
  /// carries the LDI's label-statistics bit.
  u8 deag : 1;
  u8 vpls_stats : 1;
  u8 fast_switch : 1;
  u8 vpls : 1;
  u8 vpws : 1;

  u8 fwd : 1;
  u8 vc_attr : 1;  ///< Of a VPLS or VPWS label, from its label information.
  u8 mspw : 1;
  u8 p2mp_tail_decap : 1;
  u8 p2mp_bud_node : 1;
  u8 p2mp_head : 1;
  u8 recursive : 1;      ///< The LDI index is an R-LDI.
  u8 non_recursive : 1;  ///< The LDI index is an NR-LDI block.

  u8 punt : 1;
  u8 single_rldi_path : 1;
  u8 reserved_2_2 : 1;
  u8 remote_rack : 1;  ///< The attachment circuit of a VPWS label is in another rack.
  u8 local_pop : 1;    ///< Set with `self_label_valid`, and for an MPLS-TP label with EOS 0.
  u8 vpws_option : 1;
  u8 vc_stats : 1;  ///< The label information of a VPLS or VPWS label has statistics.
  u8 mldp_tunnel : 1;

  u8 mldp_ing_drop : 1;
  u8 mldp_egr_drop : 1;
  u8 mldp_signal : 1;
  u8 mldp_peek : 1;
  u8 eos_select : 1;  ///< The half that was built; after an EOS merge, whether half 0 is valid.
  u8 eos1_valid : 1;
  u8 eos_mixed : 1;  ///< One half is recursive and the other is not.
  u8 reserved_3_7 : 1;

  u8 port_is_lag : 1;  ///< This bit and the next three belong to the fast-switch form.
  u8 nhid_valid : 1;
  u8 port_flag : 1;  ///< The receive side qualifies for fast switching.
  u8 over_te_nh : 1;
  u8 pwhe : 1;
  u8 reserved_4_5 : 1;
  u8 p2mp_l2vpn : 1;
  u8 p2mp_l2vpn_disposition : 1;  ///< With `p2mp_l2vpn`, packets go to `bdid`.

  u8 pbts : 1;  ///< The LDI index is a PBTS class block.
  u8 p2mp_overlay : 1;
  u8 recursive_label_stats : 1;
  u8 self_label_valid : 1;
  u8 reserved_5_4 : 1;
  u8 vpws_option_override : 1;  ///< Replaces `vpws_option`.
  u8 reserved_5_6 : 2;
};
ASSERT_SIZE(hw_mpls_leaf_flags, 6);

// The forms of bytes 8 to 75 of a label image. Gaps are named by their offset in the image.

/// A label over an LDI. Each EOS value has its own half; the labels are the recursive half's.
struct [[gnu::packed]] hw_mpls_leaf_ldi {
  u32 eos0_ldi_idx;
  u8 eos0_num_paths;
  u32 eos1_ldi_idx;
  u8 eos1_num_paths;
  hw_leaf_label inline_label[HW_LEAF_INLINE_LABELS];
  u8 reserved_38[2];
  u32 ext_lsp_ptr;
  u8 reserved_44[32];
};
ASSERT_SIZE(hw_mpls_leaf_ldi, 68);

/// The two places that get the leaf's `label_attr` before a form is built over them.
struct [[gnu::packed]] hw_mpls_leaf_attr {
  u8 reserved_8[10];
  u16 label_attr_copy;
  u8 reserved_20[24];
  u16 label_attr;
  u8 reserved_46[30];
};
ASSERT_SIZE(hw_mpls_leaf_attr, 68);

/// A label switched straight onto a local next hop. The two halves are those of the LDI form.
struct [[gnu::packed]] hw_mpls_leaf_fast_switch {
  u8 reserved_8[12];
  u16 vqi_base;
  u16 reserved_22;
  u32 vqi_range;
  u32 if_handle;
  u32 nhid;
  hw_leaf_label local_label;
  hw_leaf_label out_label;
  hw_leaf_label
      bkup_label;  ///< Over a TE next hop the out label goes here, and the other two stay 0.
  u8 reserved_51;
  u32 fast_switch_te_word;  ///< The collapse tx adjacency of the tunnel, or of the backup tunnel.
  u32 rx_adj_index;         ///< The special one of a protected label.
  u16 label_attr;
  u8 reserved_62[14];
};
ASSERT_SIZE(hw_mpls_leaf_fast_switch, 68);

struct [[gnu::packed]] hw_mpls_leaf_vpls {
  u32 pd_xid;
  u32 vc_word;
  u8 stats_option : 1;
  u8 mode_selected : 1;     ///< `vpls_mode_select` is set, in either mode.
  u8 alt_mode_default : 1;  ///< The alternative mode without `vpls_mode_select`.
  u8 reserved_16_3 : 5;
  u8 reserved_17[59];
};
ASSERT_SIZE(hw_mpls_leaf_vpls, 68);

struct [[gnu::packed]] hw_mpls_leaf_vpws {
  u32 pd_xid;
  u32 vc_word;
  u16 bundle_id;  ///< When the attachment circuit is a bundle.
  u8 mode_preferred : 1;
  u8 mode_fallback : 1;
  u8 reserved_18_2 : 6;
  u8 reserved_19[57];
};
ASSERT_SIZE(hw_mpls_leaf_vpws, 68);

/// PW-HE disposition.
struct [[gnu::packed]] hw_mpls_leaf_pwhe {
  u8 tcam_addr[3];  ///< Differs between NPs.
  u8 reserved_11;
  u32 virtual_port_id;
  u8 vc_attr : 1;
  u8 vc_type : 2;  ///< HW_MPLS_LEAF_PWHE_VC_*.
  u8 reserved_16_3 : 5;
  u8 reserved_17[59];
};
ASSERT_SIZE(hw_mpls_leaf_pwhe, 68);

// The NP's codes for the pseudowire types 5, 4 and 11.
inline constexpr u8 HW_MPLS_LEAF_PWHE_VC_ETHERNET = 0;
inline constexpr u8 HW_MPLS_LEAF_PWHE_VC_VLAN = 1;
inline constexpr u8 HW_MPLS_LEAF_PWHE_VC_IP = 2;

struct [[gnu::packed]] hw_mpls_leaf_tp {
  u32 tp_word;
  u32 reserved_12;
  u32 label_key;  ///< Twice the label information's `tunnel_label`, when that is valid.
  u8 reserved_20[56];
};
ASSERT_SIZE(hw_mpls_leaf_tp, 68);

struct [[gnu::packed]] hw_mpls_leaf_p2mp {
  union [[gnu::packed]] {
    u32 rpf_id;   ///< Plain form.
    u32 ldi_idx;  ///< mLDP form.
  };
  u32 repnode_id;
  u32 p_cnt;   ///< Primary copies on this NP.
  u32 pb_cnt;  ///< Primary and backup copies.
  u8 olist_tid;
  u8 reserved_25[3];
  u32 fgid;
  u32 mgid;
  u32 reserved_36;
  u32 bfgid;
  u32 bmgid;
  u8 reserved_48[8];
  hw_leaf_label label;
  u8 reserved_61[3];
  u32 src_xid;
  u32 bdid;
  u32 reserved_72;
};
ASSERT_SIZE(hw_mpls_leaf_p2mp, 68);

/// One entry of `label_ufib`.
struct [[gnu::packed]] mpls_leaf_hw {
  hw_mpls_leaf_flags leaf_flag;
  u16 num_entry;
  union {
    hw_mpls_leaf_ldi ldi;
    hw_mpls_leaf_attr attr;
    hw_mpls_leaf_fast_switch fast_switch;
    hw_mpls_leaf_vpls vpls;
    hw_mpls_leaf_vpws vpws;
    hw_mpls_leaf_pwhe pwhe;
    hw_mpls_leaf_tp tp;
    hw_mpls_leaf_p2mp p2mp;
  };
  u16 table_id;        ///< The low half of the HAL's id; for P2MP, the table instance.
  u32 lsp_stats_base;  ///< Differs between NPs.
  u32 ecmp_table_base;
  u32 self_label;
  u8 rack_id;  ///< Of a VPWS label's attachment circuit.
};
ASSERT_SIZE(mpls_leaf_hw, 91);
ASSERT_OFFSET(mpls_leaf_hw, num_entry, 6);
ASSERT_OFFSET(mpls_leaf_hw, ldi.eos0_ldi_idx, 8);
ASSERT_OFFSET(mpls_leaf_hw, ldi.eos0_num_paths, 12);
ASSERT_OFFSET(mpls_leaf_hw, ldi.eos1_ldi_idx, 13);
ASSERT_OFFSET(mpls_leaf_hw, ldi.eos1_num_paths, 17);
ASSERT_OFFSET(mpls_leaf_hw, ldi.inline_label, 18);
ASSERT_OFFSET(mpls_leaf_hw, ldi.ext_lsp_ptr, 40);
ASSERT_OFFSET(mpls_leaf_hw, attr.label_attr_copy, 18);
ASSERT_OFFSET(mpls_leaf_hw, attr.label_attr, 44);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.vqi_base, 20);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.vqi_range, 24);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.if_handle, 28);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.nhid, 32);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.local_label, 36);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.out_label, 41);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.bkup_label, 46);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.fast_switch_te_word, 52);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.rx_adj_index, 56);
ASSERT_OFFSET(mpls_leaf_hw, fast_switch.label_attr, 60);
ASSERT_OFFSET(mpls_leaf_hw, vpls.vc_word, 12);
ASSERT_OFFSET(mpls_leaf_hw, vpws.vc_word, 12);
ASSERT_OFFSET(mpls_leaf_hw, vpws.bundle_id, 16);
ASSERT_OFFSET(mpls_leaf_hw, pwhe.virtual_port_id, 12);
ASSERT_OFFSET(mpls_leaf_hw, tp.label_key, 16);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.repnode_id, 12);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.p_cnt, 16);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.pb_cnt, 20);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.olist_tid, 24);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.fgid, 28);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.mgid, 32);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.bfgid, 40);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.bmgid, 44);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.label, 56);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.src_xid, 64);
ASSERT_OFFSET(mpls_leaf_hw, p2mp.bdid, 68);
ASSERT_OFFSET(mpls_leaf_hw, table_id, 76);
ASSERT_OFFSET(mpls_leaf_hw, lsp_stats_base, 78);
ASSERT_OFFSET(mpls_leaf_hw, ecmp_table_base, 82);
ASSERT_OFFSET(mpls_leaf_hw, self_label, 86);
ASSERT_OFFSET(mpls_leaf_hw, rack_id, 90);

/// A label is built into an array of this many images, indexed by NP number.
inline constexpr u32 HW_MPLS_LEAF_IMAGES = 10;

/// The key of a `label_ufib` entry.
struct hw_label_ufib_key {
  u32 label;
  u8 eos;  ///< When both EOS halves share the entry, bit 0 of the label.
  u8 reserved_5[3];
};
ASSERT_SIZE(hw_label_ufib_key, 8);
ASSERT_OFFSET(hw_label_ufib_key, eos, 4);
