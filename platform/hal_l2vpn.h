// The HAL's records for L2VPN load information (the ECD LDI with its flood list, and the ECD
// tracker), and the notifications into which the engine translates a flood list for the L2 side.
#pragma once

#include "hal_object.h"

struct ecdldi_pd_ctx;
struct ecdtrkr_eng_ctx;
struct nh_pd_ctx;

inline constexpr u32 ECD_MAX_ECMP_PATHS = 64;
inline constexpr u32 ECD_MAX_TX_LISTS = 8;
inline constexpr u32 ECD_MAX_BGP_PATHS = 32;  ///< In a notification; a flood list may have more.
inline constexpr u32 ECD_MAX_RACKS = 2;

/// A next hop as a flood list points at it. The engine context lies in the record itself; it is a
/// template argument because only the engine knows its layout.
template <typename Ctx>
struct hal_flood_nh {
  u32 reserved_0;
  u32 ifh;
  u8 reserved_8[8];
  Ctx eng_ctx;
};
ASSERT_OFFSET(hal_flood_nh<u64>, ifh, 4);
ASSERT_OFFSET(hal_flood_nh<u64>, eng_ctx, 16);

/// Either next hop may be missing.
struct hal_flood_path {
  hal_flood_nh<nh_pd_ctx>* primary_nh;
  hal_flood_nh<nh_pd_ctx>* backup_nh;
  u8 reserved_16[16];
};
ASSERT_SIZE(hal_flood_path, 32);
ASSERT_OFFSET(hal_flood_path, backup_nh, 8);

/// A set of IGP paths.
struct nrldi_path {
  u32 num_path;
  u32 reserved_4;
  hal_flood_path path[ECD_MAX_ECMP_PATHS];
};
ASSERT_OFFSET(nrldi_path, path, 8);

/// A list of BGP paths, each with the IGP paths that it resolves over.
struct rldi_level1_path {
  u32 num_path;
  u8 reserved_4[12];
  nrldi_path* path[ECD_MAX_ECMP_PATHS];
};
ASSERT_OFFSET(rldi_level1_path, path, 16);

enum ecd_ldi_level : u32 {
  ECD_LDI_LEVEL_IGP = 1,
  ECD_LDI_LEVEL_BGP = 2,
};

/// `ldi_level` tells the form.
union hal_flood_pathinfo {
  nrldi_path igp;
  rldi_level1_path bgp;
};

struct hal_floodlist {
  u32 reserved_0;
  u32 ldi_level;                 ///< An ecd_ldi_level.
  hal_flood_pathinfo* pathinfo;  ///< Null while there are no paths.
};

struct hal_txl_entry {
  u16 txl_id;
  u8 num_ecmp;
  u8 reserved_3;
  u8 xlate_table[ECD_MAX_ECMP_PATHS];  ///< The ECMP path positions that belong to the tx list.
};
ASSERT_SIZE(hal_txl_entry, 68);
ASSERT_OFFSET(hal_txl_entry, num_ecmp, 2);
ASSERT_OFFSET(hal_txl_entry, xlate_table, 4);

struct hal_txl_db {
  u8 num_txl;
  u8 reserved_1;
  hal_txl_entry txl_entry[ECD_MAX_TX_LISTS];
};

/// The HAL's own context of an ECD LDI; the engine only copies it into a notification's header.
struct hal_ecdldi_ctx {
  u32 reserved_0;
  u32 notify_byte;  ///< Only its low byte is passed on.
  u8 notify_data[52];
  u32 notify_word;
};
ASSERT_OFFSET(hal_ecdldi_ctx, notify_byte, 4);
ASSERT_OFFSET(hal_ecdldi_ctx, notify_data, 8);
ASSERT_OFFSET(hal_ecdldi_ctx, notify_word, 60);

// Values of `is_resolve`; any other is neither.
inline constexpr u32 ECD_LDI_UNRESOLVED = 0;
inline constexpr u32 ECD_LDI_RESOLVED = 1;

/// The load information of one L2VPN.
struct hal_ecdldi {
  hal_base<ecdldi_pd_ctx, hal_ecdldi_ctx> base;
  u32 reserved_40;
  u32 is_resolve;
  u32 child_buf_type;  ///< FIB_HAL_OBJECT_PI_LEAF for a label leaf; anything else is a next hop.
  u8 reserved_52[8];
  u32 chain_complete;  ///< The translation clears it when a P2MP ECD LDI has no replication node.
  u32 is_p2mp;
  u16 reserved_68;
  hal_txl_db txl_db;
  u8 reserved_616[72];
  hal_floodlist floodlist;
};
ASSERT_OFFSET(hal_ecdldi, is_resolve, 44);
ASSERT_OFFSET(hal_ecdldi, child_buf_type, 48);
ASSERT_OFFSET(hal_ecdldi, chain_complete, 60);
ASSERT_OFFSET(hal_ecdldi, is_p2mp, 64);
ASSERT_OFFSET(hal_ecdldi, txl_db.num_txl, 70);
ASSERT_OFFSET(hal_ecdldi, txl_db.txl_entry, 72);
ASSERT_OFFSET(hal_ecdldi, floodlist, 688);
ASSERT_OFFSET(hal_ecdldi, floodlist.ldi_level, 692);
ASSERT_OFFSET(hal_ecdldi, floodlist.pathinfo, 696);

/// When a tracker's modify has its dependants walked; any other type never does.
enum hal_ecdtrkr_type : u32 {
  ECDTRKR_TYPE_WALK_ALWAYS = 1,     ///< Whenever it holds an index.
  ECDTRKR_TYPE_WALK_ON_CHANGE = 2,  ///< Once after an IPv6 TE pulse that changed the index.
};

struct hal_ecdtrkr {
  hal_base<ecdtrkr_eng_ctx> base;
  u8 reserved_40[8];
  u32 ecdtrkr_type;  ///< A hal_ecdtrkr_type.
  u32 reserved_52;
};
ASSERT_OFFSET(hal_ecdtrkr, ecdtrkr_type, 48);

// Bits of an ECDv2 LDI's `flags`, which a pulse copies whole into the tracker's.
inline constexpr u16 ECDTRKR_FLAG_INDEX_IN_USE = 0x0001;
inline constexpr u16 ECDTRKR_FLAG_V6TE = 0x0002;
inline constexpr u16 ECDTRKR_FLAG_INDEX_CHANGED = 0x0004;  ///< Until the dependants are walked.
inline constexpr u16 ECDTRKR_FLAG_CLEAR_FIRST_RLDI = 0x0008;
inline constexpr u16 ECDTRKR_FLAG_SET_FIRST_RLDI = 0x0010;  ///< Wins over the bit that clears.

inline constexpr u32 ECDV2_DATA_SIZE = 116;

/// The state of an ECDv2 LDI, as a pulse hands it to a tracker.
struct ecdv2ldi_eng_ctx {
  u32 word0;
  u16 reserved_4;
  u16 flags;
  u32 ldi_idx;        ///< The index of an ordinary pulse.
  u32 lwldi_tbl_idx;  ///< The index of an IPv6 TE pulse.
  u8 data[ECDV2_DATA_SIZE];
};
ASSERT_SIZE(ecdv2ldi_eng_ctx, 132);
ASSERT_OFFSET(ecdv2ldi_eng_ctx, flags, 6);
ASSERT_OFFSET(ecdv2ldi_eng_ctx, ldi_idx, 8);
ASSERT_OFFSET(ecdv2ldi_eng_ctx, lwldi_tbl_idx, 12);
ASSERT_OFFSET(ecdv2ldi_eng_ctx, data, 16);

/// The record of a FastNRLDI's next hop about which the HAL asks whether it is SR-TE.
struct hal_fastnrldi_nh {
  u8 reserved_0[48];
  u8 reserved_flags_0 : 2;
  u8 is_sr_tenh : 1;
  u8 reserved_flags_3 : 5;
};
ASSERT_SIZE(hal_fastnrldi_nh, 49);

// What the L2 side receives.

/// How one next hop leaves the card.
struct ecd_l2_egress {
  u8 is_lag : 1;
  u8 is_ifh_valid : 1;
  u8 use_sat_lag_hash : 1;
  u8 is_bvi : 1;
  u8 reserved_flags : 4;
  u8 sat_lag_hash;
  u16 sfp_or_lagid;
  u32 ifhandle;
};
ASSERT_SIZE(ecd_l2_egress, 8);
ASSERT_OFFSET(ecd_l2_egress, sat_lag_hash, 1);
ASSERT_OFFSET(ecd_l2_egress, sfp_or_lagid, 2);
ASSERT_OFFSET(ecd_l2_egress, ifhandle, 4);

struct ecd_l2_path_info {
  u8 is_unresolved : 1;
  u8 is_bkup_valid : 1;
  u8 is_class_valid : 1;
  u8 reserved_flags : 5;
  u8 class_bmap;  ///< The PBTS classes that use the path, one bit each.
  u16 reserved_2;
  ecd_l2_egress primary_path;
  ecd_l2_egress bkup_path;
};
ASSERT_SIZE(ecd_l2_path_info, 20);
ASSERT_OFFSET(ecd_l2_path_info, class_bmap, 1);
ASSERT_OFFSET(ecd_l2_path_info, primary_path, 4);
ASSERT_OFFSET(ecd_l2_path_info, bkup_path, 12);

struct ecd_txl_info {
  u16 txl_id;
  u8 num_ecmp;
  u8 reserved_3;
  u32 bmap[2];  ///< Path position 0 is the top bit of word 0, position 63 the lowest of word 1.
};
ASSERT_SIZE(ecd_txl_info, 12);
ASSERT_OFFSET(ecd_txl_info, num_ecmp, 2);
ASSERT_OFFSET(ecd_txl_info, bmap, 4);

struct ecd_txl_db {
  u8 num_txl;
  u8 reserved_1[3];
  ecd_txl_info txl_info[ECD_MAX_TX_LISTS];
};
ASSERT_SIZE(ecd_txl_db, 100);
ASSERT_OFFSET(ecd_txl_db, txl_info, 4);

struct bgp_path_info {
  ecd_txl_db txl_db;  ///< The same in every entry.
  u8 num_of_igp_path;
  u8 reserved_101[3];
  ecd_l2_path_info paths[ECD_MAX_ECMP_PATHS];
};
ASSERT_SIZE(bgp_path_info, 1384);
ASSERT_OFFSET(bgp_path_info, num_of_igp_path, 100);
ASSERT_OFFSET(bgp_path_info, paths, 104);

struct igp_path_info {
  ecd_txl_db txl_db;
  ecd_l2_path_info paths[ECD_MAX_ECMP_PATHS];
};

/// The longer form comes first, so that `{}` zeroes the whole body.
union ecd_notify_body {
  bgp_path_info bgp[ECD_MAX_BGP_PATHS];
  igp_path_info igp;
};

// Values of `recursion_level`.
inline constexpr u8 RECURSION_NONE = 1;  ///< The body is `igp`.
inline constexpr u8 RECURSION_ONE = 2;   ///< The body is `bgp`.

/// The L3-to-L2 notification: the paths of an ECD LDI that is not P2MP.
struct s_l2fib_notify {
  u8 notif_valid;
  u8 hal_ctx_byte;
  u16 reserved_2;
  u32 hal_ctx_word;
  u32 notify_data_size;
  u8 hal_ctx_data[52];
  u32 l2vpn_ldi_index;
  u8 reserved_68;
  u8 recursion_level;
  u16 num_paths;  ///< As the flood list has it, even when the body holds fewer.
  u8 is_pbts : 1;
  u8 reserved_flags : 7;
  u8 reserved_73[3];
  ecd_notify_body body;
};
ASSERT_SIZE(s_l2fib_notify, 44364);
ASSERT_OFFSET(s_l2fib_notify, hal_ctx_byte, 1);
ASSERT_OFFSET(s_l2fib_notify, hal_ctx_word, 4);
ASSERT_OFFSET(s_l2fib_notify, notify_data_size, 8);
ASSERT_OFFSET(s_l2fib_notify, hal_ctx_data, 12);
ASSERT_OFFSET(s_l2fib_notify, l2vpn_ldi_index, 64);
ASSERT_OFFSET(s_l2fib_notify, recursion_level, 69);
ASSERT_OFFSET(s_l2fib_notify, num_paths, 70);
ASSERT_OFFSET(s_l2fib_notify, body, 76);
ASSERT_OFFSET(s_l2fib_notify, body.igp.paths, 176);

/// The fabric groups and counters of the replication node under a P2MP ECD LDI.
struct p2mp_ecd_notify {
  u32 mldp_tunnel;
  u32 mol_label;
  u32 rack_fgid_primary[ECD_MAX_RACKS];
  u32 rack_fgid_backup[ECD_MAX_RACKS];
  u32 fgid_primary;  ///< Always 0.
  u32 reserved_28;
  u32 mgid_primary;
  u32 mgid_backup;
  u32 prim_mgid_np_mask;
  u32 bkup_mgid_np_mask;
  u32 np_stats_ptr[FIB_HAL_MAX_NP];
  u32 np_stats_ptr2[FIB_HAL_MAX_NP];
  u32 mol_param;
};
ASSERT_SIZE(p2mp_ecd_notify, 116);
ASSERT_OFFSET(p2mp_ecd_notify, mol_label, 4);
ASSERT_OFFSET(p2mp_ecd_notify, rack_fgid_primary, 8);
ASSERT_OFFSET(p2mp_ecd_notify, rack_fgid_backup, 16);
ASSERT_OFFSET(p2mp_ecd_notify, fgid_primary, 24);
ASSERT_OFFSET(p2mp_ecd_notify, mgid_primary, 32);
ASSERT_OFFSET(p2mp_ecd_notify, mgid_backup, 36);
ASSERT_OFFSET(p2mp_ecd_notify, prim_mgid_np_mask, 40);
ASSERT_OFFSET(p2mp_ecd_notify, bkup_mgid_np_mask, 44);
ASSERT_OFFSET(p2mp_ecd_notify, np_stats_ptr, 48);
ASSERT_OFFSET(p2mp_ecd_notify, np_stats_ptr2, 80);
ASSERT_OFFSET(p2mp_ecd_notify, mol_param, 112);

/// In the flags of a translation: print the notification instead of dumping it.
inline constexpr u32 ECD_SHOW_FLAG = 0x100;

/// Adds a notification to the platform's ECD log, where start-up has allowed one.
extern "C" u32 vyn_fib_dump_ecd_info_to_tmp_file(const s_l2fib_notify* notify);
