// Blocks of the `r_ldi` table, for recursive LDIs and multicast legs.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_init.h"
#include "fib_hal_kord_prm.h"
#include "fib_hal_kord_rldi_internal.h"

TRACE_FILE(rec_shldi);

using namespace rldi;

u32 fib_hal_kord_hw_reserve_rldi_entries(u64 prm_hdl, u32* rldi_tbl_idx, u32 count) {
  KORD_ASSERT(rldi_tbl_idx);
  if (*rldi_tbl_idx != 0) {
    DBG_EVENT("rLDI already allocated: %d", *rldi_tbl_idx);
    return 0;
  }

  const reservation outcome = reserve_block(prm_hdl, r_ldi_table, count);
  if (outcome.lock_rc) {
    TRACE_ERROR("oor lock failed", outcome.lock_rc);
    return outcome.lock_rc;
  }
  count_event(EVT_RESERVE_ATTEMPTS);
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed", outcome.verify_rc);
  if (outcome.reserve_rc) {
    count_event(EVT_RESERVE_FAILURES);
    TRACE_ERROR("PRM reservation error", outcome.reserve_rc, count);
    return outcome.reserve_rc;
  }
  count_event(EVT_ENTRIES_RESERVED, count);

  const u32 base = outcome.reply.base_lptr;
  if (outcome.unlock_rc) {
    TRACE_ERROR("oor unlock failed", outcome.unlock_rc);
    if (base != 0) delete_block(prm_hdl, r_ldi_table, base, count);
    return outcome.unlock_rc;
  }
  if (base == 0) {
    TRACE_ERROR("PRM reservation returned invalid indx", base);
    return EINVAL;
  }
  *rldi_tbl_idx = base;
  DBG_EVENT("Reserved rLdi index: %d num_entries=%d in PRM", base, count);
  return 0;
}

u32 fib_hal_kord_hw_program_rldi_entries(u64 prm_hdl, const rldi_fill_buf* fill_buf,
                                         const u32* rldi_tbl_idx, u32 count, u32 add) {
  if (count > HAL_RLDI_MAX_PATHS) return EINVAL;

  for (u32 position = 0; position < count; ++position) {
    const hw_r_ldi& entry = fill_buf->r_ldi[fill_buf->bucket_map[position]];
    const u32 key = vyn_prm_lptr_incr(*rldi_tbl_idx, position);
    const u32 rc =
        write_entry(prm_hdl, r_ldi_table, add_or_mod(add), key, entry, {.bucket = position});
    if (rc) {
      TRACE_ERROR("r_ldi write failed", position, add, rc);
      return rc;
    }
  }
  DBG_EVENT("Programmed rLdi index:%#x, num_entries:%d", *rldi_tbl_idx, count);
  return 0;
}

u32 fib_hal_kord_hw_delete_rldi_entries(u64 prm_hdl, u32* rldi_tbl_idx, u32 count) {
  const u32 rc =
      fib_hal_kord_buddy_del_release(prm_hdl, PRM_ALL_NPS, KORD_BUDDY_R_LDI, rldi_tbl_idx, count);
  if (rc) {
    TRACE_ERROR("r_ldi delete failed", *rldi_tbl_idx, count, rc);
    return rc;
  }
  DBG_EVENT("Deleted rLdi index:%d num_entries=%d in PRM", *rldi_tbl_idx, count);
  return 0;
}

void fib_hal_engine_direct_r_ldi_to_drop(u32* next_ptr) {
  *next_ptr = 0;
  if (!np_specific.dummy_drop_chain) return;

  if (const dummy_drop_chain* chain = fib_hal_engine_get_dummy_drop_chain_data()) {
    *next_ptr = chain->r_ldi;
  } else {
    raise_message(tav_msg_rec_plat_fib_error_oper, "failed to get dummy drop chain");
  }
}
