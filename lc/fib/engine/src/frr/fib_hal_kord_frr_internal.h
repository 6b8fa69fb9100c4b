// What the two fast-reroute families share: the entries that only they own, their hold on the P2MP
// slot mask, and the way their shows print an entry. Every write uses `prm_ipv4_hdl`, whatever
// thread runs the update.
#pragma once

#include <cstdio>

#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_te.h"

// ---- The special rx adjacency

u32 fib_hal_kord_alloc_special_rx(u32* index);

/// An MPLS-TP path uses nothing of its entry but `adj_down`.
u32 fib_hal_kord_fill_tp_path_ss(hw_rx_adj* image);

u32 fib_hal_kord_program_special_rx(const u32* index, const hw_rx_adj* image);

/// Gives the index back too, but leaves `*index` for the caller to clear once that worked.
u32 fib_hal_kord_delete_special_rx(const u32* index);

/// Deletes a written special rx entry and forgets its index and image. What the resource manager
/// refuses stays as it was, for a repeated delete.
inline u32 drop_special_rx(u32& index, hw_rx_adj& image) {
  if (const u32 rc = fib_hal_kord_delete_special_rx(&index)) return rc;
  image = {};
  index = 0;
  return 0;
}

// ---- `te_nh` entries. A reservation keeps an index that is already set; a write at 0 does
// nothing.

u32 fib_hal_kord_alloc_dummy_te_nh(u32* index, u8 count);

/// The primary entry names `*backup` with `has_backup_entry`, else the entry of `bkup_te_nh_pd`.
u32 fib_hal_kord_fill_n_pgm_dummy_te_nh(const u32* primary, const u32* backup,
                                        const mpls_frr_prot_eng_ctx& protect,
                                        const te_eng_pdctx* bkup_te_nh_pd, const nh_pd_ctx* nh_pd,
                                        const nh_pd_ctx* bkup_nh_pd, u32 has_backup_entry);

/// Either may be null. An index whose delete is refused stays, for a repeated delete.
u32 fib_hal_kord_delete_dummy_te_nh(u32* primary, u32* backup);

u32 fib_hal_kord_alloc_te_nh(u32* index);
u32 fib_hal_kord_fill_n_pgm_lfa_te_nh(const u32* te_nh_index, const u32* rx, const u32* tx,
                                      const u32* bkup_te_nh, u32 nhid);

// ---- Slots that lie in files of their own

u32 fib_hal_kord_mpls_frr_nh_create(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_mpls_frr_nh_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);
u32 fib_hal_kord_ipldp_frr_nh_create_modify(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_ipldp_frr_nh_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);

namespace frr {

// ---- Related objects

template <typename Attrs>
const Attrs* related(const fib_hal_obj_spec& spec, const fib_hal_obj& obj, u32 kind) {
  return related_buffer<Attrs>(spec.buf_types, obj.databuf, kind);
}

inline const hal_ipldp_frr_protect* lfa_protect_of(const fib_hal_obj& backup) {
  return related<hal_ipldp_frr_protect>(fib_hal_kord_ipldp_frr_backup_nh_spec, backup,
                                        FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH);
}

/// The next hop that a backup stands in for.
const nh_all* primary_path(const fib_hal_obj& backup);

/// Null for anything but a neighbour.
const nh_pd_ctx* neighbour_context(const nh_all& nh);

/// A receive or transmit path whose engine context is missing, so that it names no adjacency yet.
bool lacks_context(const nh_all& nh);

// ---- Entries

/// Stores the first of `count` entries in `index` only when every step went well, and otherwise
/// keeps nothing. The caller words the failures.
reservation reserve_entries(const np_table& table, u32 (&release)(u64 hdl, u32 index), u32 count,
                            u32& index);

/// Adds one NP's copy of a `te_nh` entry.
u32 add_te_nh(u32 index, const hw_te_nh& image, u32 np);

/// Deletes an MPLS backup's dummy pair. What the resource manager refused stays, marked for the
/// next create or delete.
u32 delete_dummy_pair(mpls_frr_bkup_eng_ctx& ctx);

/// Writes the special rx entry of an IP/LDP backup: the image of `unswitched`, which is its protect
/// while the primary path is in use, or without one its own, marked as switched.
u32 program_lfa_backup_rx(ipldp_frr_bkup_eng_ctx& ctx, const ipldp_frr_prot_eng_ctx* unswitched);

// These delete an IP/LDP backup's own `te_nh` entries, never a tunnel's, and forget them.
u32 drop_lfa_backup_te_nh(ipldp_frr_bkup_eng_ctx& ctx);
u32 drop_lfa_primary_te_nh(ipldp_frr_bkup_eng_ctx& ctx);

// ---- The line card's P2MP state, which an object of either family may be told to change

void global_reroute_began();
void global_reroute_ended();

// ---- Shows

/// How a family's show words one kind of entry.
struct entry_wording {
  const char* heading;  ///< Takes the label, the NP and the index text.
  u32 heading_size;
  const char* heading_failed;
  const char* text_failed;
};

/// Which entry, and how it is asked for.
struct entry_address {
  const np_table& table;
  u32 index;
  u32 np;                      ///< The one that the heading names.
  bool common = false;         ///< One entry serves all NPs.
  u32 index_np = PRM_ALL_NPS;  ///< For the logical-pointer display hook.
};

/// Fails, having printed nothing, only when the entry cannot be displayed.
u32 show_np_entry(u64 hdl, const entry_address& entry, const entry_wording& wording,
                  const char* label, fib_hal_shbuf* shbuf);

/// Prints a tx adjacency, or says that the NP has none.
void show_tx_entry(u64 hdl, u32 index, u32 np, const entry_wording& wording, const char* label,
                   fib_hal_shbuf* shbuf);

/// Tells the operator what a show lacks, and answers its status.
inline u32 refuse_show(const char* text,
                       const tav_msg_rec& record = tav_msg_rec_plat_fib_err_info_show) {
  raise_message(record, text, EINVAL);
  return EINVAL;
}

/// The label of an adjacency, from that of the `te_nh` entry that names it.
struct adjacency_label {
  adjacency_label(const char* label, const char* side) {
    std::snprintf(text, sizeof text, "%s%s ", label, side);
  }

  char text[20];
};

}  // namespace frr
