// GRE tunnel next hops. A tunnel owns one tx and one rx adjacency, whose indices LDIs, TE tunnels
// and the ECD LDI read from its engine context. With IPv6 transport it may also own an entry in
// each of the two tables below.
#pragma once

#include "fib_hal_kord_export.h"
#include "hal_nexthop.h"
#include "hal_object.h"
#include "plat_types.h"

struct trace_fltr_rec;

// Bits of `iptunl_pd_ctx::flags`.
inline constexpr u16 IPTUNL_FLAG_IN_HW = 0x0001;  ///< Both adjacencies are written.
inline constexpr u16 IPTUNL_FLAG_RX_ADJ = 0x0004;
inline constexpr u16 IPTUNL_FLAG_TX_ADJ = 0x0008;

/// A tunnel's engine context. What it has in common with `nh_pd_ctx` lies at the same offsets.
struct iptunl_pd_ctx {
  u16 flags;
  u16 uidb;
  u32 reserved_4;
  u32 cid;  ///< The NP count once the tx adjacency is written, 255 after a delete.
  u8 reserved_12[8];
  u32 stats_ptr[FIB_HAL_MAX_NP];
  u8 reserved_52[164];
  u8 gre_encap_in_use;  ///< Set for IPv6 transport, also where the card needs no index for it.
  u8 reserved_217[7];
  u32 rx_adj_idx;
  u32 tx_adj_idx;
  u32 gre_encap_idx;
  u8 tunnel_mode;  ///< The HAL's, as of the create or the last switch to IPv6 transport.
  u8 reserved_237[15];
  u32 gre_ifhandle;
  u8 reserved_256[8];
};
ASSERT_SIZE(iptunl_pd_ctx, 264);
ASSERT_OFFSET(iptunl_pd_ctx, uidb, 2);
ASSERT_OFFSET(iptunl_pd_ctx, cid, 8);
ASSERT_OFFSET(iptunl_pd_ctx, stats_ptr, 20);
ASSERT_OFFSET(iptunl_pd_ctx, rx_adj_idx, 224);
ASSERT_OFFSET(iptunl_pd_ctx, tx_adj_idx, 228);
ASSERT_OFFSET(iptunl_pd_ctx, gre_ifhandle, 252);

// The context as each member of the tunnel points at it, or null. The members are ordinary
// next-hop records, so their own pointers have the wrong type.
inline iptunl_pd_ctx* iptunl_rx_ctx(const hal_iptunl& tunnel) {
  return reinterpret_cast<iptunl_pd_ctx*>(tunnel.rx.base.eng_pd_ctx);
}
inline iptunl_pd_ctx* iptunl_tx_ctx(const hal_iptunl& tunnel) {
  return reinterpret_cast<iptunl_pd_ctx*>(tunnel.tx.base.eng_pd_ctx);
}

/// One entry of the `gre_encap` table: the outer IPv6 addresses of a GRE or LISP encapsulation.
struct [[gnu::packed]] hw_gre_encap {
  u8 reserved_0[20];
  u8 ipv6_src[16];
  u8 ipv6_dst[16];
  u8 reserved_52[20];
  u8 reserved_72_low : 2;
  u8 valid : 1;
  u8 reserved_72_high : 5;
  u8 reserved_73[17];
};
ASSERT_SIZE(hw_gre_encap, 90);
ASSERT_OFFSET(hw_gre_encap, ipv6_src, 20);
ASSERT_OFFSET(hw_gre_encap, ipv6_dst, 36);

inline constexpr u8 HW_GRE_IFH2INDEX_KEY_TYPE = 1;

/// The key of the `gre_ifh2index` table, which finds a tunnel's `gre_encap` entry.
struct [[gnu::packed]] hw_gre_ifh2index_key {
  u8 reserved_0[10];
  u8 key_type;
  u8 reserved_11;
  u32 ifh;
  u8 proto;  ///< A fib_hal_pcode.
  u8 reserved_17[19];
};
ASSERT_SIZE(hw_gre_ifh2index_key, 36);
ASSERT_OFFSET(hw_gre_ifh2index_key, key_type, 10);
ASSERT_OFFSET(hw_gre_ifh2index_key, ifh, 12);
ASSERT_OFFSET(hw_gre_ifh2index_key, proto, 16);

struct [[gnu::packed]] hw_gre_ifh2index {
  u8 valid;
  u8 reserved_1[3];
  u32 gre_encap_idx;
  u32 reserved_8;
};
ASSERT_SIZE(hw_gre_ifh2index, 12);
ASSERT_OFFSET(hw_gre_ifh2index, gre_encap_idx, 4);

KORD_EXPORT fib_hal_obj_spec fib_hal_kord_iptunl_nhinfo_spec;

KORD_EXPORT u32 fib_hal_engine_iptunl_nh_init(u32 type, fib_hal_obj_spec* spec);
KORD_EXPORT void fib_hal_engine_set_iptunl_fltr(trace_fltr_rec* table);

/// Non-zero keeps a full `gre_encap` table from borrowing pre-reserved tx adjacency indices.
KORD_EXPORT void fib_hal_engine_set_do_not_allow_gre_encap_to_borrow_from_tx_adj(u32 value);
