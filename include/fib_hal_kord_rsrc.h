// The engine's global state: one resource context per protocol and a common one. They live in
// shared memory and outlive the process, so their layout is a stored format: a new build must find
// every field where the last one left it.
#pragma once

#include <pthread.h>

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_relaxed.h"
#include "hal_global.h"
#include "hal_object.h"

struct avl_tree;
struct shared_rx_adj_node;

/// The adjacencies of one special next-hop type; 0 is "not programmed".
struct spl_adj_rec {
  u32 rx_adj;
  u32 tx_adj;
  u8 reserved_8[64];
};
ASSERT_SIZE(spl_adj_rec, 72);

inline constexpr u32 SPL_ADJ_TYPES = 9;
inline constexpr u32 KORD_EVT_COUNTERS = 48;
inline constexpr u32 LABEL_RPF_ID_BITMAP_BYTES = 8192;

/// A complete path that ends in a drop; 0 is "not reserved".
struct dummy_drop_chain {
  u32 r_ldi;
  u32 nr_ldi;
  u32 rx_adj;
  u32 tx_adj;
};

/// Both bits of `ready_bits`; they are set outside the engine.
inline constexpr u8 RSRC_READY = 0x03;

/// A field that names no protocol is used in the common context only.
struct fib_hal_engine_rsrc {
  u64 proto_hdl;  ///< All contexts, like the next two and `ready_bits` to `uidb_conn`.
  u32 shm_id;
  u32 proto_idx;
  u8 hw_state;
  u8 ready_bits;
  u8 reserved_18[6];
  u64 platform_word;
  u64 uidb_conn;
  u8 reserved_40[8];
  u8 ldi_prersv_done;
  u8 ldi_prersv2_done;
  u8 reserved_50[6];
  u64 shldi_pool;
  u32 np_count;
  u32 reserved_68;
  spl_adj_rec special_adj[SPL_ADJ_TYPES];  ///< All contexts.
  u8 reserved_720[72];
  u64 prm_ipv4_hdl;
  u64 prm_ipv6_hdl;
  u32 modulo_tbl_done;
  u32 reserved_812;
  avl_tree* shared_rx_adj_tree;
  shared_rx_adj_node* rx_adj_avl_obj;  ///< Each protocol's search record.
  u32 rx_adj_lock_init;
  relaxed<u32> frr_active;  ///< MPLS.
  pthread_rwlock_t shared_rx_adj_rwlock;
  u32 ecmp_bypass;
  relaxed<u32> default_urpf_list;     ///< Each protocol's default loose list, or 0.
  u32 np_stats_base[FIB_HAL_MAX_NP];  ///< Common and MPLS; the platform fills it.
  u32 max_labels;                     ///< MPLS.
  u32 eos_merge_mode;                 ///< MPLS.
  u8* label_rpf_id_bitmap;            ///< Guarded by the window lock.
  u8 reserved_platform[794920];
  relaxed<i32> ipv6_ll_oor_count;  ///< IPv6.
  u32 reserved_795876;
  relaxed<u32> deag_cnt[FIB_HAL_THRD_MAX];
  relaxed<u32> rack_serial_present;
  dummy_drop_chain dummy_drop_idx;
  u64 npmask_lib_word;
  relaxed<u64> kord_evt_stats[KORD_EVT_COUNTERS];
};
ASSERT_SIZE(fib_hal_engine_rsrc, 796312);
ASSERT_OFFSET(fib_hal_engine_rsrc, shm_id, 8);
ASSERT_OFFSET(fib_hal_engine_rsrc, proto_idx, 12);
ASSERT_OFFSET(fib_hal_engine_rsrc, hw_state, 16);
ASSERT_OFFSET(fib_hal_engine_rsrc, ready_bits, 17);
ASSERT_OFFSET(fib_hal_engine_rsrc, platform_word, 24);
ASSERT_OFFSET(fib_hal_engine_rsrc, uidb_conn, 32);
ASSERT_OFFSET(fib_hal_engine_rsrc, ldi_prersv_done, 48);
ASSERT_OFFSET(fib_hal_engine_rsrc, ldi_prersv2_done, 49);
ASSERT_OFFSET(fib_hal_engine_rsrc, shldi_pool, 56);
ASSERT_OFFSET(fib_hal_engine_rsrc, np_count, 64);
ASSERT_OFFSET(fib_hal_engine_rsrc, special_adj, 72);
ASSERT_OFFSET(fib_hal_engine_rsrc, prm_ipv4_hdl, 792);
ASSERT_OFFSET(fib_hal_engine_rsrc, prm_ipv6_hdl, 800);
ASSERT_OFFSET(fib_hal_engine_rsrc, modulo_tbl_done, 808);
ASSERT_OFFSET(fib_hal_engine_rsrc, shared_rx_adj_tree, 816);
ASSERT_OFFSET(fib_hal_engine_rsrc, rx_adj_avl_obj, 824);
ASSERT_OFFSET(fib_hal_engine_rsrc, rx_adj_lock_init, 832);
ASSERT_OFFSET(fib_hal_engine_rsrc, frr_active, 836);
ASSERT_OFFSET(fib_hal_engine_rsrc, shared_rx_adj_rwlock, 840);
ASSERT_OFFSET(fib_hal_engine_rsrc, ecmp_bypass, 896);
ASSERT_OFFSET(fib_hal_engine_rsrc, default_urpf_list, 900);
ASSERT_OFFSET(fib_hal_engine_rsrc, np_stats_base, 904);
ASSERT_OFFSET(fib_hal_engine_rsrc, max_labels, 936);
ASSERT_OFFSET(fib_hal_engine_rsrc, eos_merge_mode, 940);
ASSERT_OFFSET(fib_hal_engine_rsrc, label_rpf_id_bitmap, 944);
ASSERT_OFFSET(fib_hal_engine_rsrc, ipv6_ll_oor_count, 795872);
ASSERT_OFFSET(fib_hal_engine_rsrc, deag_cnt, 795880);
ASSERT_OFFSET(fib_hal_engine_rsrc, rack_serial_present, 795900);
ASSERT_OFFSET(fib_hal_engine_rsrc, dummy_drop_idx, 795904);
ASSERT_OFFSET(fib_hal_engine_rsrc, npmask_lib_word, 795920);
ASSERT_OFFSET(fib_hal_engine_rsrc, kord_evt_stats, 795928);

// Set again by every start of the process.
KORD_EXPORT fib_hal_engine_global* engine_global_ctx;
KORD_EXPORT fib_hal_engine_rsrc** engine_rsrc_ctx;    ///< By fib_hal_proto.
KORD_EXPORT spl_adj_rec* spl_adj[FIB_HAL_PROTO_MAX];  ///< Then by special type.
KORD_EXPORT relaxed<u64>* kord_evt_stats;
KORD_EXPORT u8 engine_conn_error;  ///< Written by the common-engine library.
KORD_EXPORT u64 prm_ipv4_hdl;      ///< Also serves MPLS.
KORD_EXPORT u64 prm_ipv6_hdl;
KORD_EXPORT u64 prm_stats_conn;
KORD_EXPORT u32 fib_hal_kord_replib_init_done;

/// A protocol's resource context, or null before start-up has made it.
inline fib_hal_engine_rsrc* rsrc_context(u32 proto) {
  return engine_rsrc_ctx ? engine_rsrc_ctx[proto] : nullptr;
}
inline fib_hal_engine_rsrc* comm_context() { return rsrc_context(FIB_HAL_PROTO_COMM); }

/// The statistics word of an entry that has no counter of its own.
inline u32 default_stats_word(u32 np) {
  const fib_hal_engine_rsrc* comm = comm_context();
  return comm && np < FIB_HAL_MAX_NP ? comm->np_stats_base[np] : 0;
}

/// Adds to one of `kord_evt_stats`; each object type names its own counters.
inline void count_event(u32 counter, u64 amount = 1) {
  if (kord_evt_stats) kord_evt_stats[counter] += amount;
}

/// Allocates the contexts on a cold start, takes them over on a warm one, and registers the engine.
KORD_EXPORT u32 fib_hal_engine_init_global_ctx(fib_hal_engine_global* global_ctx);
KORD_EXPORT u32 fib_hal_engine_init_global_ctx_common(fib_hal_engine_global* global_ctx);
KORD_EXPORT fib_hal_engine_rsrc** fib_hal_engine_get_rsrc_ctx();
KORD_EXPORT void fib_hal_engine_set_global_frr_ft(fib_hal_global_frr_fn** slot);

KORD_EXPORT u32 fib_hal_shmem_global_ctx_win_lock();
KORD_EXPORT u32 fib_hal_shmem_global_ctx_win_unlock();

/// Returns an element to the shared-LDI pool.
KORD_EXPORT void fib_hal_shm_ldi_free(void* element);
