// Reserving and releasing the buddy blocks in which all LDI entries live.
//
// Index 0 stands for "no block" in every engine context, so nothing is ever handed out, deleted or
// released there.

#include <bit>

#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_prm.h"

TRACE_FILE(nrlwldi);

namespace {

/// The `result_size` of a request that deletes single buckets.
constexpr u32 BUCKET_DELETE_SIZE = 32;

void report_reservation(const reservation& outcome, bool is_nr_ldi) {
  if (outcome.lock_rc) TRACE_ERROR("oor lock failed", outcome.lock_rc);
  if (outcome.pool_asked && is_nr_ldi) TRACE_ERROR("no sufficient block", outcome.reserve_rc);
  if (outcome.pool_asked && !is_nr_ldi) {
    TRACE_ERROR("rldi rsv no sufficient block", outcome.reserve_rc);
  }
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed", outcome.verify_rc);
  if (outcome.reserve_rc == 0) return;

  const prm_rsv_attr& reply = outcome.reply;
  TRACE_ERROR("nr_ldi_buddy_rsv", outcome.reserve_rc, reply.num_request, reply.num_logical_rsvd,
              reply.table_max);
  if (is_nr_ldi) {
    raise_status(tav_msg_rec_plat_fib_err_str_rt_prm, "nr ldi buddy reserve:failed ",
                 outcome.reserve_rc);
  }
}

/// 0 when a granted block can be handed to the caller.
u32 check_grant(const reservation& outcome, bool is_nr_ldi, u32 num_entries) {
  if (outcome.unlock_rc) {
    TRACE_ERROR("oor unlock failed", outcome.unlock_rc);
    return outcome.unlock_rc;
  }
  const u32 expected = vyn_fib_get_power2(num_entries);
  if (is_nr_ldi && outcome.reply.num_rsvd != expected) {
    TRACE_ERROR("wrong num_rsvd from PRM", expected, outcome.reply.num_rsvd);
    return EINVAL;
  }
  if (outcome.reply.base_lptr == 0) {
    TRACE_ERROR("ldi_idx invalid");
    return EINVAL;
  }
  return 0;
}

void give_back_unwritten(u64 prm_handle, bool is_nr_ldi, u32 base) {
  if (base == 0) return;
  // `r_ldi` has no release call; the delete of its first entry frees a block.
  const u32 rc =
      is_nr_ldi ? release_nr_ldi(prm_handle, base) : delete_block(prm_handle, r_ldi_table, base);
  if (rc) TRACE_ERROR("release of a refused block failed", rc, base);
}

u32 update_handle(const fib_hal_obj* obj, u64& prm_handle) {
  return fib_hal_engine_get_prm_handle(obj ? obj->databuf : nullptr, &prm_handle);
}

}  // namespace

u32 vyn_fib_get_power2(u32 n) { return n == 0 ? 0 : static_cast<u32>(std::bit_ceil(u64{n})); }

u32 vyn_fib_num_entries_to_invalidate(u32 old_count, u32 new_count) {
  const u32 old_size = vyn_fib_get_power2(old_count);
  const u32 new_size = vyn_fib_get_power2(new_count);
  const bool keeps_block = new_size == old_size || new_size == old_size / 2;
  return keeps_block && old_count > new_count ? old_count - new_count : 0;
}

u32 fib_hal_kord_reserve_hw_ldi_entries(u64 prm_handle, u32 ldi_type, u32* ldi_tbl_idx,
                                        u32 num_entries) {
  if (!ldi_tbl_idx) {
    TRACE_ERROR("ldi_tbl_idx NULL");
    return EINVAL;
  }
  if (ldi_type > LDI_BLOCK_LW_NR_LDI) {
    TRACE_ERROR("Invalid ldi_type", ldi_type);
    return EINVAL;
  }

  const bool is_nr_ldi = ldi_type != LDI_BLOCK_R_LDI;
  const reservation outcome =
      reserve_block(prm_handle, is_nr_ldi ? nr_ldi_table : r_ldi_table, num_entries);
  report_reservation(outcome, is_nr_ldi);
  if (outcome.status()) return outcome.status();

  if (const u32 rc = check_grant(outcome, is_nr_ldi, num_entries)) {
    give_back_unwritten(prm_handle, is_nr_ldi, outcome.reply.base_lptr);
    return rc;
  }
  *ldi_tbl_idx = outcome.reply.base_lptr;
  return 0;
}

u32 fib_hal_kord_nrlwldi_fast_free_abort(u32 num_entries, const u32* base) {
  if (num_entries != 1 || *base != 0) return 0;
  TRACE_EVENT("Trying to free H/W NRLDI index of 0");
  return 1;
}

u32 fib_hal_kord_delete_hw_ldi_entries(fib_hal_obj* obj, u32 is_lw_ldi, const u32* ldi_tbl_idx,
                                       u32 num_entries) {
  if (!ldi_tbl_idx) {
    TRACE_ERROR("ldi_tbl_idx NULL");
    return 0;
  }
  if (*ldi_tbl_idx == 0 || num_entries == 0) return 0;

  u64 prm_handle = 0;
  if (const u32 rc = update_handle(obj, prm_handle)) {
    TRACE_ERROR("get_prm_handle failed.", rc);
    return rc;
  }

  const u32 flags = is_lw_ldi ? PRM_FLAG_RESERVED : PRM_FLAG_RESERVED | PRM_FLAG_RELEASE;
  for (u32 bucket = 0; bucket < num_entries; ++bucket) {
    const u32 key = vyn_prm_lptr_incr(*ldi_tbl_idx, bucket);
    auto request = make_key_request(key, BUCKET_DELETE_SIZE, {.flags = flags, .bucket = bucket});
    if (const u32 rc = send_request(prm_handle, nr_ldi_table, prm_op::del, request)) {
      TRACE_ERROR("vyn_prm_srh_nr_ldi_del failed", rc, key);
      return rc;
    }
  }
  return 0;
}

u32 fib_hal_kord_ldi_clean_up_hw(fib_hal_obj* obj, u32 /*is_lw_ldi*/, u32* ldi_tbl_idx, u32* flags,
                                 u32 num_entries) {
  if (!flags || !(*flags & LDI_BLOCK_IN_HW) || !ldi_tbl_idx) {
    TRACE_EVENT("Flags invalid or ldi_tbl_idx NULL");
    return 0;
  }

  u64 prm_handle = 0;
  if (const u32 rc = update_handle(obj, prm_handle)) {
    TRACE_ERROR("get_prm_handle failed ", rc);
    return rc;
  }
  if (const u32 rc = fib_hal_kord_buddy_del_release(prm_handle, PRM_ALL_NPS, KORD_BUDDY_NR_LDI,
                                                    ldi_tbl_idx, num_entries)) {
    TRACE_ERROR("nr_ldi_del failure. ", rc, *ldi_tbl_idx, num_entries);
    return rc;
  }

  *flags = (*flags | LDI_BLOCK_RELEASED) & ~LDI_BLOCK_IN_HW;
  *ldi_tbl_idx = 0;
  return 0;
}
