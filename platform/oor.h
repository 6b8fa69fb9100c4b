// The out-of-resource library: it accounts for every reservation and keeps small pools from which
// a table that has run full can still be served.
#pragma once

#include "prm.h"

struct fib_hal_engine_global;

enum kord_oor_class : u32 {
  KORD_OOR_RPF_STRICT = 0,
  KORD_OOR_IPV4_ROUTE = 1,
  KORD_OOR_IPV6_ROUTE = 2,
  KORD_OOR_IP_LEAF = 3,
  KORD_OOR_TX_ADJ = 4,
  KORD_OOR_NR_LDI = 5,
  KORD_OOR_TE_NH = 6,
  KORD_OOR_RX_ADJ = 7,
  KORD_OOR_R_LDI = 8,
  KORD_OOR_L2VPN_LDI = 9,
  KORD_OOR_IPV6_LL_ROUTE = 11,
  KORD_OOR_SR_TE_LSPA = 12,
};

/// The `hw_index` to report when the resource manager refused.
inline constexpr u32 KORD_OOR_REFUSED = 0xFFFFFFFF;

/// Fills the reply fields of a request that the resource manager had no room for.
using oor_pool_fn = u32(prm_rsv_attr* request);

extern "C" {

u32 fib_hal_kord_init_oor_subsys(fib_hal_engine_global* global_ctx);

u32 fib_hal_kord_oor_lock();
u32 fib_hal_kord_oor_verify(u32 oor_class, u32 pcode, u32 np_id, u32 hw_index);
u32 fib_hal_kord_oor_unlock();

oor_pool_fn fib_hal_kord_ip_leaf_pre_reserve_get;
oor_pool_fn fib_hal_kord_tx_adj_pre_reserve_get;
oor_pool_fn fib_hal_kord_nr_ldi_pre_reserve_get;
oor_pool_fn fib_hal_kord_r_ldi_pre_reserve_get;
oor_pool_fn fib_hal_kord_sr_te_lspa_pre_reserve_get;
oor_pool_fn fib_hal_kord_srv6_array_pre_reserve_get;
}
