// Translates an ECD LDI for the L2 side, which knows nothing of the engine's contexts: a flood list
// becomes the egress of each of its paths, a P2MP chain the fabric groups of its replication node.
// Nothing here reaches the NPs.

#include "fib_hal_kord_ecdldi_internal.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_multicast.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_prm.h"
#include "plat_fabric.h"

// Turns an ECD LDI into one of two static records and hands the caller a pointer to it with its
// size. A P2MP LDI takes the short way through its replication node; any other is translated by
// recursion level, path by path, and gets its header last. The size is the caller's signal: it is
// 0 when there is nothing to send, although the pointer is set and the call succeeds. A later
// translation of the same kind overwrites the record, so the caller must be done with it by then.
TRACE_FILE(ecdldi);

using l2vpn::first_of;

namespace {

// The caller reads these after the translation has returned.
s_l2fib_notify l2fib_notify;
p2mp_ecd_notify p2mp_notify;

// ---- P2MP

void fill_fabric_groups(const hal_mol& molbuf, p2mp_ecd_notify& notify) {
  const u32 mine = mol_my_rack_id;
  const u32 other = mol_remote_rack_id;
  // The rack number is an index into the arrays of fabric groups. One that is out of range is
  // passed over, and its slots keep the zeroes they were cleared to.
  if (mine < ECD_MAX_RACKS) {
    fib_hal_kord_mol_get_fgid(&molbuf, mine, &notify.rack_fgid_primary[mine],
                              &notify.rack_fgid_backup[mine]);
  }
  if (other < ECD_MAX_RACKS) {
    fib_hal_kord_mol_get_remote_rack_fgid(&molbuf, mine, other, &notify.rack_fgid_primary[other],
                                          &notify.rack_fgid_backup[other]);
  }
  fib_hal_kord_mol_get_mgid(&molbuf, &notify.mgid_primary, &notify.mgid_backup);
}

/// Answers the size of the record, or 0 without a node.
u32 translate_p2mp(hal_ecdldi& ecdldi, const fib_hal_obj* obj, p2mp_ecd_notify& notify) {
  // The record is shared by all P2MP LDIs, so it is cleared even when the node then turns out to
  // be missing.
  notify = {};
  const auto* molbuf = obj ? related_buffer<hal_mol>(fib_hal_kord_ecdldi_spec.buf_types,
                                                     obj->databuf, FIB_HAL_OBJECT_MOL)
                           : nullptr;
  const mol_pd_ctx* mol = engine_context(molbuf);
  if (!mol) {
    // The only place where the translation changes the LDI it was given.
    ecdldi.chain_complete = 0;
    TRACE_ERROR("molbuf NULL - ECD chain is incomplete fib_hal_engine_translate_flooding_list");
    return 0;
  }

  notify.mldp_tunnel = mol_effective_mldp_tunnel(*molbuf);
  notify.mol_label = molbuf->label;
  fill_fabric_groups(*molbuf, notify);
  notify.mol_param = molbuf->mol_param;
  notify.prim_mgid_np_mask = mol->prim_mgid_np_mask;
  notify.bkup_mgid_np_mask = mol->bkup_mgid_np_mask;
  for (const u32 np : running_nps()) {
    // An NP's two pointers are copied as a pair: if either is 0, both stay 0 in the record.
    if (mol->np_stats_ptr[np] == 0 || mol->np_stats_ptr2[np] == 0) continue;
    notify.np_stats_ptr[np] = mol->np_stats_ptr[np];
    notify.np_stats_ptr2[np] = mol->np_stats_ptr2[np];
  }
  return sizeof notify;
}

// ---- The parts of a notification

void fill_egress(const hal_flood_nh<nh_pd_ctx>& nh, ecd_l2_egress& egress) {
  // The lookup only checks that the interface is known, and what it finds is dropped. If it fails,
  // the handle stays 0 and invalid in a cleared record, while the fields taken from the next hop's
  // context are filled all the same.
  u64 unused_info = 0;
  if (engine_global_ctx && engine_global_ctx->intf_info_get(nh.ifh, &unused_info) == 0) {
    egress.ifhandle = nh.ifh;
    egress.is_ifh_valid = 1;
  }
  const nh_pd_ctx& ctx = nh.eng_ctx;
  egress.sfp_or_lagid = ctx.sfp;
  egress.sat_lag_hash = ctx.sat_lag_hash;
  egress.is_lag = (ctx.egress_flags & NH_EGRESS_LAG) != 0;
  egress.use_sat_lag_hash = (ctx.egress_flags & NH_EGRESS_USE_SAT_LAG_HASH) != 0;
  egress.is_bvi = (ctx.egress_flags & NH_EGRESS_IS_BVI) != 0;
}

void fill_paths(const hal_ecdldi& ecdldi, const nrldi_path& set,
                std::span<ecd_l2_path_info> records) {
  for (u32 i = 0; i < records.size(); ++i) {
    // Resolution belongs to the LDI as a whole, so its records all get the same value.
    records[i].is_unresolved = ecdldi.is_resolve == ECD_LDI_UNRESOLVED;
    fib_hal_engine_get_path_info(&records[i], &set, i);
  }
}

void fill_classes(const lwldi_pd_ctx& ldi, std::span<ecd_l2_path_info> records) {
  // Path i takes the class bitmap of bucket i, so there must be at least as many buckets as paths
  // in the longest list.
  static_assert(ECD_MAX_ECMP_PATHS <= LDI_MAX_BUCKETS);
  for (u32 i = 0; i < records.size(); ++i) {
    records[i].class_bmap = ldi.class_bitmap[i];
    records[i].is_class_valid = 1;
  }
}

// A tx list with a position past the last path breaks the HAL's contract. Each form of the
// notification words that in its own way.
constexpr const char* IGP_POSITION_RULE =
    "hal_ecdldi->txl_db.txl_entry[n].xlate_table[i] < MAX_ECMP_PATHS";
constexpr const char* BGP_POSITION_RULE =
    "hal_ecdldi->txl_db. txl_entry[n].xlate_table[i] < MAX_ECMP_PATHS";

ecd_txl_db build_tx_lists(const hal_txl_db& txl_db, const char* position_rule) {
  constexpr u32 WORD_BITS = 32;
  constexpr u32 TOP_BIT = 1u << (WORD_BITS - 1);

  ecd_txl_db block{};
  // This is the count as the HAL gave it, even if it is more than the loop below copies. A reader
  // has to bound it again.
  block.num_txl = txl_db.num_txl;
  ecd_txl_info* info = block.txl_info;
  for (const hal_txl_entry& list : first_of(txl_db.txl_entry, txl_db.num_txl)) {
    info->txl_id = list.txl_id;
    info->num_ecmp = list.num_ecmp;
    for (const u8 position : first_of(list.xlate_table, list.num_ecmp)) {
      if (position >= ECD_MAX_ECMP_PATHS) assertion_failed(__FILE__, __LINE__, position_rule);
      // Positions count from the top bit of word 0. Position 0 sets 0x80000000 in word 0, and
      // position 33 sets 0x40000000 in word 1.
      info->bmap[position / WORD_BITS] |= TOP_BIT >> (position % WORD_BITS);
    }
    ++info;
  }
  return block;
}

void fill_header(const hal_ecdldi_ctx& hal_ctx, u32 size, s_l2fib_notify& notify) {
  // Set for a list without paths too, so a valid notification can still have a size of 0.
  notify.notif_valid = 1;
  notify.hal_ctx_byte = static_cast<u8>(hal_ctx.notify_byte);
  notify.hal_ctx_word = hal_ctx.notify_word;
  notify.notify_data_size = size;
  std::ranges::copy(hal_ctx.notify_data, notify.hal_ctx_data);
}

// ---- Flood lists

struct flood_job {
  // The job borrows what it refers to and lives only for one translation.
  const hal_ecdldi& ecdldi;
  // Null is allowed and means that the paths carry no classes.
  const lwldi_pd_ctx* ldi;
  s_l2fib_notify& notify;
  bool ecd_show_flag;
  fib_hal_obj* obj;
  fib_hal_shbuf* shbuf;

  // The record is shown as far as it is filled, which is before its header is.
  u32 show_if_asked() const {
    if (!ecd_show_flag) return 0;
    return fib_hal_engine_ecdldi_show(engine_context(&ecdldi), shbuf, obj, notify);
  }
};

// `unusable` ends the translation before the header, so `notif_valid` stays 0. `without_paths`
// gets a header but a size of 0, and `with_paths` gets both the header and the full size.
enum class body_state { unusable, without_paths, with_paths };

body_state translate_igp_paths(const flood_job& job, const nrldi_path& set) {
  s_l2fib_notify& notify = job.notify;
  notify.recursion_level = RECURSION_NONE;
  notify.num_paths = set.num_path;
  notify.is_pbts = job.ldi && (job.ldi->flags & LWLDI_FLAG_PBTS);

  // `num_paths` keeps the LDI's own count, while the span stops at the end of the array. Later
  // readers of the notification have to apply the same bound.
  const auto records = first_of(notify.body.igp.paths, notify.num_paths);
  fill_paths(job.ecdldi, set, records);
  if (notify.is_pbts) fill_classes(*job.ldi, records);
  notify.body.igp.txl_db = build_tx_lists(job.ecdldi.txl_db, IGP_POSITION_RULE);
  if (const u32 rc = job.show_if_asked()) {
    TRACE_ERROR("fib_hal_engine_ecdldi_show failed for IGP paths", rc);
  }

  if (records.empty()) return body_state::without_paths;
  TRACE_EVENT(" The number of paths is not null.", notify.num_paths);
  return body_state::with_paths;
}

body_state translate_bgp_paths(const flood_job& job, const rldi_level1_path& list) {
  s_l2fib_notify& notify = job.notify;
  notify.recursion_level = RECURSION_ONE;
  notify.num_paths = list.num_path;
  // Too long a list is reported but not refused: the count stays as given, and only the entries
  // that fit are translated.
  if (list.num_path > ECD_MAX_BGP_PATHS) {
    TRACE_CAPTIONED(error, "No. of RLDIs with ecd is greater than supported value ",
                    ("Rldi paths=%d", "supported paths: %d"), list.num_path, ECD_MAX_BGP_PATHS);
  }

  body_state state = body_state::without_paths;
  const auto entries = first_of(notify.body.bgp, list.num_path);
  for (u32 path_id = 0; path_id < entries.size(); ++path_id) {
    const nrldi_path* set = list.path[path_id];
    if (!set) {
      TRACE_ERROR("q = floodlist->pathinfo->rldi_level1_path.path[pathId] is Null, for pathId:",
                  path_id);
      // One missing path voids the whole notification. Entries filled before it stay in the
      // record, but the size answered is 0.
      return body_state::unusable;
    }
    bgp_path_info& entry = entries[path_id];
    entry.num_of_igp_path = static_cast<u8>(set->num_path);
    fill_paths(job.ecdldi, *set, first_of(entry.paths, entry.num_of_igp_path));
    // The tx lists belong to the LDI, so each BGP path carries the same copy.
    entry.txl_db = build_tx_lists(job.ecdldi.txl_db, BGP_POSITION_RULE);
    // A single BGP path with an IGP path under it is enough for the notification to be sent.
    if (entry.num_of_igp_path != 0) state = body_state::with_paths;
    // This runs once per BGP path and shows the whole record each time. With three paths, the
    // first show still has the second and third entries empty.
    if (const u32 rc = job.show_if_asked()) {
      TRACE_ERROR("fib_hal_engine_ecdldi_show failed for recursive paths ", rc);
    }
  }
  return state;
}

body_state translate_body(const flood_job& job) {
  const hal_floodlist& floodlist = job.ecdldi.floodlist;
  if (!floodlist.pathinfo) {
    TRACE_EVENT("The path info is null, the path is_unresolved.");
    return body_state::unusable;
  }
  // The level also tells which member of `pathinfo` may be read.
  switch (floodlist.ldi_level) {
    case ECD_LDI_LEVEL_IGP:
      return translate_igp_paths(job, floodlist.pathinfo->igp);
    case ECD_LDI_LEVEL_BGP:
      return translate_bgp_paths(job, floodlist.pathinfo->bgp);
    default:
      TRACE_ERROR("The unsupported recursion level.", floodlist.ldi_level);
      return body_state::unusable;
  }
}

/// Answers the size of the notification, or 0 when it has no paths.
u32 translate_flood_list(const flood_job& job) {
  s_l2fib_notify& notify = job.notify;
  // The steps that follow set flags such as `is_ifh_valid` and `is_bkup_valid` but do not clear
  // them, so they need a zeroed record.
  std::memset(&notify, 0, sizeof notify);
  notify.l2vpn_ldi_index = engine_context(&job.ecdldi)->l2vpn_ldi_idx;

  const body_state state = translate_body(job);
  if (state == body_state::unusable) return 0;

  const u32 size = state == body_state::with_paths ? sizeof notify : 0;
  fill_header(*hal_context(&job.ecdldi), size, notify);
  if (!job.ecd_show_flag) vyn_fib_dump_ecd_info_to_tmp_file(&notify);
  return size;
}

}  // namespace

// Adds to a record that the caller has cleared: without a backup, `is_bkup_valid` is left alone,
// not reset. Bad arguments are answered with 0 as well and leave the record untouched.
u32 fib_hal_engine_get_path_info(ecd_l2_path_info* info, const nrldi_path* paths, u32 index) {
  if (!info || !paths || index >= ECD_MAX_ECMP_PATHS) return 0;

  const hal_flood_path& path = paths->path[index];
  if (path.primary_nh) fill_egress(*path.primary_nh, info->primary_path);
  if (path.backup_nh) {
    info->is_bkup_valid = 1;
    fill_egress(*path.backup_nh, info->bkup_path);
  }
  return 0;
}

// EINVAL is returned only for a missing LDI, context or output pointer, before either output is
// written. After that the answer is 0 even for an incomplete P2MP chain or a list without paths,
// so the caller has to look at the size.
u32 fib_hal_engine_translate_flooding_list(hal_ecdldi* ecdldi, void** notify_data,
                                           u32* engine_notify_data_size, fib_hal_obj* obj,
                                           fib_hal_shbuf* shbuf, u32 flags,
                                           const hal_lwldi* hal_ldi) {
  if (!ecdldi) {
    TRACE_ERROR(" ECD hal_ecdldi Null");
    return EINVAL;
  }
  if (!engine_context(ecdldi)) {
    TRACE_ERROR("ecdldi_pd_ctx Null");
    return EINVAL;
  }
  if (!hal_context(ecdldi)) {
    TRACE_ERROR(" ECD hal_pd_ctx Null");
    return EINVAL;
  }
  if (!notify_data || !engine_notify_data_size) return EINVAL;

  if (ecdldi->is_p2mp) {
    *notify_data = &p2mp_notify;
    *engine_notify_data_size = translate_p2mp(*ecdldi, obj, p2mp_notify);
  } else {
    *notify_data = &l2fib_notify;
    *engine_notify_data_size = translate_flood_list({.ecdldi = *ecdldi,
                                                     .ldi = engine_context(hal_ldi),
                                                     .notify = l2fib_notify,
                                                     .ecd_show_flag = (flags & ECD_SHOW_FLAG) != 0,
                                                     .obj = obj,
                                                     .shbuf = shbuf});
  }
  return 0;
}
