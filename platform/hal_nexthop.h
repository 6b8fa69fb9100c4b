// The HAL's next-hop records: the attribute buffers of the receive, transmit, special and IP tunnel
// next hops, the generic next hop through which every other object reaches them, and the entry of
// the slow-path next-hop table.
#pragma once

#include "hal_object.h"
#include "hal_te.h"
#include "plat_types.h"

struct nh_pd_ctx;

/// The platform's interface types that the engine has a rule for. Types that it treats alike share
/// a name and differ in the last letter.
enum fib_hal_iftype : u32 {
  FIB_HAL_IFTYPE_NONE = 0,
  FIB_HAL_IFTYPE_NO_UIDB_A = 16,  ///< The interface object sends it no IP features.
  FIB_HAL_IFTYPE_PORTLESS = 17,   ///< May have neither uidb nor channel; its traffic is dropped.
  FIB_HAL_IFTYPE_NO_UIDB_B = 23,
  FIB_HAL_IFTYPE_VLAN = 25,  ///< On a bundle when platform_ifhandle_is_bundle says so.
  FIB_HAL_IFTYPE_NO_UIDB_C = 27,
  FIB_HAL_IFTYPE_BUNDLE = 28,
  FIB_HAL_IFTYPE_BUNDLE_NO_TX = 29,  ///< A bundle whose transmit next hops are left alone.
  FIB_HAL_IFTYPE_TE_TUNNEL = 36,
  FIB_HAL_IFTYPE_GRE_TUNNEL = 37,
  FIB_HAL_IFTYPE_UNPROGRAMMED_A = 64,  ///< Holds a tx adjacency index that is never written.
  FIB_HAL_IFTYPE_BY_UIDB_A = 70,       ///< Its rx adjacency names a uidb instead of a handle.
  FIB_HAL_IFTYPE_BY_UIDB_B = 71,
  FIB_HAL_IFTYPE_IFLX_A = 74,
  FIB_HAL_IFTYPE_IFLX_B = 75,
  FIB_HAL_IFTYPE_BVI = 78,
  FIB_HAL_IFTYPE_NO_NHID_A = 82,  ///< Cannot be forwarded to by nhid.
  FIB_HAL_IFTYPE_NO_NHID_B = 84,
  FIB_HAL_IFTYPE_NO_UIDB_D = 85,
  FIB_HAL_IFTYPE_MAYBE_BUNDLE_A = 89,  ///< A bundle when platform_ifhandle_is_virtual says so.
  FIB_HAL_IFTYPE_MAYBE_BUNDLE_B = 90,
  FIB_HAL_IFTYPE_UNPROGRAMMED_B = 97,
  FIB_HAL_IFTYPE_NO_UIDB_E = 98,
};

/// The HAL's adjacency record of a receive next hop.
struct hal_rx_adj_rec {
  u8 reserved_0[24];
  u64 uidb_ref;  ///< For fib_hal_engine_adj2uidb; 0 for none.
};
ASSERT_OFFSET(hal_rx_adj_rec, uidb_ref, 24);

/// A receive next hop: how the ingress NP reaches the egress interface.
struct hal_rx {
  hal_base<nh_pd_ctx> base;
  u32 is_ancestor;  ///< 1: nothing is programmed; the next hop's users are walked instead.
  u8 reserved_44[8];
  u32 ifh;
  u32 iftype;
  u32 reserved_60;
  void* pd_adj;  ///< The platform's record of the interface, for its LAG and SFP fillers.
  u8 reserved_72_low : 1;
  u8 is_pwhe : 1;    ///< A pseudowire head end, which every NP serves.
  u8 keep_path : 1;  ///< An LDI that skips paths keeps this one.
  u8 is_ipsec : 1;
  u8 reserved_72_high : 4;
  u8 incomplete;
  u8 reserved_74[6];
  hal_rx_adj_rec* adj_rec;  ///< Null while there is no adjacency to program.
  u32 pwhe_vc_ll;
  u32 reserved_92;
  u32 pwhe_option;  ///< The NP is told whether it is non-zero.
  u8 reserved_100[20];
};
ASSERT_SIZE(hal_rx, 120);
ASSERT_OFFSET(hal_rx, is_ancestor, 40);
ASSERT_OFFSET(hal_rx, ifh, 52);
ASSERT_OFFSET(hal_rx, iftype, 56);
ASSERT_OFFSET(hal_rx, pd_adj, 64);
ASSERT_OFFSET(hal_rx, incomplete, 73);
ASSERT_OFFSET(hal_rx, adj_rec, 80);
ASSERT_OFFSET(hal_rx, pwhe_vc_ll, 88);
ASSERT_OFFSET(hal_rx, pwhe_option, 96);

/// A transmit next hop: how the egress NP sends to the neighbour. The `pwhe_option` members mean
/// nothing to the engine; each sets the flag of the same name in the tx adjacency.
struct hal_tx {
  hal_base<nh_pd_ctx> base;
  u32 reserved_40;
  u32 reserved_44_low : 20;
  u32 is_ip_subscriber : 1;
  u32 reserved_44_high : 11;
  u8 reserved_48[8];
  u32 ifh;
  u32 iftype;
  u32 mtu;  ///< The low 16 bits are the L3 MTU.
  u8 mac[6];
  u8 reserved_74[88];

  u8 leave_tx_adj : 1;  ///< The engine neither programs nor deletes the tx adjacency.
  u8 is_drop : 1;
  u8 is_pwhe : 1;      ///< A pseudowire head end, which every NP serves.
  u8 wants_encap : 1;  ///< A subscriber without session id takes `encap` instead of `mac`.
  u8 reserved_162 : 1;
  u8 bundle_is_local : 1;  ///< Without it, a bundle or IFLX next hop drops on this card.
  u8 pwhe_option_a : 1;
  u8 adj_option : 1;  ///< Handed to the NP.

  u8 is_v4v6_shared_nh : 1;
  u8 is_rsvp_nh : 1;
  u8 is_sr_nh : 1;
  u8 is_bm_nh : 1;  ///< A bundle member; with interface type 0 it has no transmit side.
  u8 reserved_163 : 4;

  u8 pwhe_option_b : 1;
  u8 reserved_164 : 7;
  u8 reserved_165[3];

  u8 incomplete;
  u8 nh_addr[16];
  u8 nh_addr_len;  ///< 4 or 16.
  u8 reserved_186[18];
  u32 table_id;
  u32 pwhe_vc_ll;
  u32 pwhe_label : 20;
  u32 pwhe_label_valid : 1;
  u32 reserved_212 : 11;
  u32 reserved_216;
  u32 pwhe_option_c;
  u32 pwhe_option_d;
  u32 reserved_228;
  u32 nhid;       ///< In its IP form; 0 for none.
  u32 tx_word20;  ///< Handed to the NP.
  u16 encap_hdr;
  u8 encap[16];
  u8 encap_len;  ///< Can exceed the size of `encap`.
  u8 reserved_259[37];
};
ASSERT_SIZE(hal_tx, 296);
ASSERT_OFFSET(hal_tx, ifh, 56);
ASSERT_OFFSET(hal_tx, iftype, 60);
ASSERT_OFFSET(hal_tx, mtu, 64);
ASSERT_OFFSET(hal_tx, mac, 68);
ASSERT_OFFSET(hal_tx, reserved_165, 165);
ASSERT_OFFSET(hal_tx, incomplete, 168);
ASSERT_OFFSET(hal_tx, nh_addr, 169);
ASSERT_OFFSET(hal_tx, nh_addr_len, 185);
ASSERT_OFFSET(hal_tx, table_id, 204);
ASSERT_OFFSET(hal_tx, pwhe_vc_ll, 208);
ASSERT_OFFSET(hal_tx, pwhe_option_c, 220);
ASSERT_OFFSET(hal_tx, pwhe_option_d, 224);
ASSERT_OFFSET(hal_tx, nhid, 232);
ASSERT_OFFSET(hal_tx, tx_word20, 236);
ASSERT_OFFSET(hal_tx, encap_hdr, 240);
ASSERT_OFFSET(hal_tx, encap, 242);
ASSERT_OFFSET(hal_tx, encap_len, 258);

/// The values of `nh_spl_type`, which also index a protocol's special adjacency records.
enum fib_hal_nh_spl_type : u32 {
  FIB_HAL_NH_SPL_DROP = 0,
  FIB_HAL_NH_SPL_NULL = 1,
  FIB_HAL_NH_SPL_PUNT = 2,
  FIB_HAL_NH_SPL_DEFAULT_DROP = 3,  ///< Also taken by objects with no adjacency of their own.
  FIB_HAL_NH_SPL_GLEAN = 4,         ///< Has an interface, `sp_rx`, and borrows the punt entries.
  FIB_HAL_NH_SPL_UNPROGRAMMED = 5,
  FIB_HAL_NH_SPL_ALT_PUNT = 6,
  FIB_HAL_NH_SPL_ALT_DROP = 7,
  FIB_HAL_NH_SPL_ENCAP_PUNT = 8,
  FIB_HAL_NH_SPL_MAX = 9,
};

/// A special next hop: traffic that is not sent to a neighbour.
struct nh_sp {
  hal_base<nh_pd_ctx> base;
  u8 reserved_40[12];
  u32 nh_spl_type;  ///< A fib_hal_nh_spl_type.
  u8 glean_adj : 1;
  u8 bundle_is_local : 1;  ///< Without it, a bundle need not have a uidb on this card.
  u8 reserved_56 : 6;
  u8 reserved_57[7];
  hal_rx sp_rx;  ///< Its `ifh` is 0 when the next hop has no interface.
};
ASSERT_SIZE(nh_sp, 184);
ASSERT_OFFSET(nh_sp, nh_spl_type, 52);
ASSERT_OFFSET(nh_sp, sp_rx, 64);
ASSERT_OFFSET(nh_sp, sp_rx.ifh, 116);

inline constexpr u32 FIB_HAL_IPTUNL_SUBTYPE_GRE = 0;

enum fib_hal_iptunl_nhtype : u32 {
  FIB_HAL_IPTUNL_NH_TX = 0,  ///< Owns both adjacencies.
  FIB_HAL_IPTUNL_NH_RX = 1,  ///< Programs nothing.
};

/// The tunnel modes that the engine tells from the rest.
enum fib_hal_iptunl_mode : u32 {
  FIB_HAL_IPTUNL_MODE_NO_LOOKUP = 4,   ///< Has no `gre_ifh2index` entry.
  FIB_HAL_IPTUNL_MODE_ALT_FORM_A = 5,  ///< Takes the alternative tx adjacency.
  FIB_HAL_IPTUNL_MODE_ALT_FORM_B = 6,
};

/// A tunnel's outer addresses, in network order.
union hal_iptunl_addrs {
  struct {
    u8 src[16];
    u8 dst[16];
  } v6;
  struct {
    u32 src;
    u32 dst;
  } v4;
};

/// An IP tunnel next hop. The `base.eng_pd_ctx` of `rx` and of `tx` is one and the same
/// `iptunl_pd_ctx`. The `param` and `option` members mean nothing to the engine; each goes to the
/// field of the same name in the GRE form of an adjacency.
struct hal_iptunl {
  u32 subtype;
  u32 nhtype;  ///< A fib_hal_iptunl_nhtype.

  hal_rx rx;
  u32 rx_param_ipv4;
  u8 reserved_132[12];
  u16 rx_param_a;
  u16 reserved_146;
  u32 rx_param_b;
  u8 rx_ipv6_transport : 1;
  u8 reserved_152 : 7;
  u8 reserved_153[7];

  hal_tx tx;
  u32 reserved_456;
  hal_iptunl_addrs addrs;
  u32 tx_param_a;
  u16 tx_param_b;
  u16 tx_param_c;
  u32 tx_param_d;
  u8 reserved_504;
  u8 tx_param_e;
  u8 tx_param_f;
  u8 tx_option_a : 1;
  u8 tx_option_b : 1;
  u8 tx_option_c : 1;
  u8 gre_ipv6_transport : 1;
  u8 reserved_507 : 4;
  u32 tunnel_mode;
  u8 tx_option_d : 1;
  u8 reserved_512 : 7;
  u8 reserved_513[7];
};
ASSERT_SIZE(hal_iptunl, 520);
ASSERT_OFFSET(hal_iptunl, nhtype, 4);
ASSERT_OFFSET(hal_iptunl, rx, 8);
ASSERT_OFFSET(hal_iptunl, rx_param_ipv4, 128);
ASSERT_OFFSET(hal_iptunl, rx_param_a, 144);
ASSERT_OFFSET(hal_iptunl, rx_param_b, 148);
ASSERT_OFFSET(hal_iptunl, tx, 160);
ASSERT_OFFSET(hal_iptunl, addrs, 460);
ASSERT_OFFSET(hal_iptunl, addrs.v4.dst, 464);
ASSERT_OFFSET(hal_iptunl, addrs.v6.dst, 476);
ASSERT_OFFSET(hal_iptunl, tx_param_a, 492);
ASSERT_OFFSET(hal_iptunl, tx_param_b, 496);
ASSERT_OFFSET(hal_iptunl, tx_param_c, 498);
ASSERT_OFFSET(hal_iptunl, tx_param_d, 500);
ASSERT_OFFSET(hal_iptunl, tx_param_e, 505);
ASSERT_OFFSET(hal_iptunl, tx_param_f, 506);
ASSERT_OFFSET(hal_iptunl, tunnel_mode, 508);

/// The generic next hop (FIB_HAL_OBJECT_PI_NH). The members of `u` do not overlap: a transmit next
/// hop comes with its receive member filled too.
struct nh_all {
  u32 type;  ///< FIB_HAL_OBJECT_NHINFO_RX up to FIB_HAL_OBJECT_TE_NH.
  u32 reserved_4;
  struct {
    hal_rx rx;
    hal_tx tx;
    nh_sp sp;
    hal_iptunl iptunl;
    hal_te_nh te_nh;
  } u;
};
static_assert(sizeof(nh_all) >= 1592);
ASSERT_OFFSET(nh_all, u.rx, 8);
ASSERT_OFFSET(nh_all, u.tx, 128);
ASSERT_OFFSET(nh_all, u.sp, 424);
ASSERT_OFFSET(nh_all, u.sp.sp_rx, 488);
ASSERT_OFFSET(nh_all, u.iptunl, 608);
ASSERT_OFFSET(nh_all, u.iptunl.rx.base.eng_pd_ctx, 640);
ASSERT_OFFSET(nh_all, u.iptunl.tx.base.eng_pd_ctx, 792);
ASSERT_OFFSET(nh_all, u.te_nh, 1128);

/// What the HAL's slow-path table knows of one nhid.
struct nhtbl_entry {
  u8 valid;
  u8 reserved_1[3];
  u32 ifh;
  u32 nhtype;  ///< The interface type.
  u32 proto;   ///< The fib_hal_pcode of `nh_addr`, or 0.
  u8 nh_addr[16];
  u64 owner;  ///< The writer's `pi_obj_identifier`; only the owner clears an entry.
};
ASSERT_SIZE(nhtbl_entry, 40);
ASSERT_OFFSET(nhtbl_entry, ifh, 4);
ASSERT_OFFSET(nhtbl_entry, nhtype, 8);
ASSERT_OFFSET(nhtbl_entry, proto, 12);
ASSERT_OFFSET(nhtbl_entry, nh_addr, 16);
ASSERT_OFFSET(nhtbl_entry, owner, 32);

/// What vyn_fib_hash_func hashes, as far as a pseudowire's VC label needs it.
struct vyn_fib_hash_input {
  u8 reserved_0[12];
  u32 label_swapped;  ///< `label` with its bytes reversed.
  u32 label;
  u8 reserved_20[44];
  u32 label_count;
  u8 reserved_68[14];
  u8 label_valid;
  u8 reserved_83[61];
};
ASSERT_SIZE(vyn_fib_hash_input, 144);
ASSERT_OFFSET(vyn_fib_hash_input, label_swapped, 12);
ASSERT_OFFSET(vyn_fib_hash_input, label, 16);
ASSERT_OFFSET(vyn_fib_hash_input, label_count, 64);
ASSERT_OFFSET(vyn_fib_hash_input, label_valid, 82);

/// One of the two answers of vyn_fib_hash_func; the adjacencies take the second one's hash.
struct vyn_fib_hash_output {
  u32 reserved_0;
  u32 hash;
};
ASSERT_SIZE(vyn_fib_hash_output, 8);
ASSERT_OFFSET(vyn_fib_hash_output, hash, 4);
