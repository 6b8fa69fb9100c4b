#include "fib_hal_kord_prm.h"

#include "fib_hal_kord_ldi_build.h"
#include "fib_hal_kord_log.h"

TRACE_FILE(common);

namespace {

const np_table* buddy_table(u32 kind) {
  switch (kind) {
    case KORD_BUDDY_IP_LEAF:
      return &ip_leaf_table;
    case KORD_BUDDY_R_LDI:
      return &r_ldi_table;
    case KORD_BUDDY_NR_LDI:
      return &nr_ldi_table;
    case KORD_BUDDY_TX_ADJ:
      return &tx_adj_table;
    default:
      return nullptr;
  }
}

prm_block_release_attr block_release(u32 base, u32 count) {
  prm_block_release_attr request{};
  request.np_id = PRM_ALL_NPS;
  request.base_lptr = base;
  request.count = count;
  request.flags = PRM_BLOCK_FLAG_BUDDY;
  return request;
}

prm_entry_release_attr entry_release(u32 index, u32 count) {
  prm_entry_release_attr request{};
  request.np_id = PRM_ALL_NPS;
  request.count = count;
  request.base_lptr = index;
  return request;
}

}  // namespace

u32 fib_hal_engine_get_prm_handle(const fib_hal_cltn_buf* cltn_buf, u64* prm_hdl) {
  KORD_ASSERT(prm_hdl);
  if (cltn_buf) KORD_ASSERT(cltn_buf->upd_thread < FIB_HAL_THRD_MAX);

  const u32 thread = cltn_buf ? cltn_buf->upd_thread : fib_hal_findtid();
  if (thread == 0 || thread >= FIB_HAL_THRD_MAX) return KORD_ERR_NO_PRM_HANDLE;
  *prm_hdl = thread == FIB_HAL_THRD_IPV6 ? prm_ipv6_hdl : prm_ipv4_hdl;
  return 0;
}

u32 fib_hal_engine_random_tblid(u32 tblid) { return tblid; }

reservation reserve_block(u64 hdl, const np_table& table, u32 count, u32 (*verify)(u32 hw_index)) {
  reservation outcome;
  outcome.reply.np_id = PRM_ALL_NPS;
  outcome.reply.num_request = count;

  outcome.lock_rc = fib_hal_kord_oor_lock();
  if (outcome.lock_rc) return outcome;

  outcome.reserve_rc = table.reserve(hdl, &outcome.reply);
  // The accounting follows the table alone, so a block from the pool is still a refusal to it.
  const u32 hw_index = outcome.reserve_rc ? KORD_OOR_REFUSED : outcome.reply.hw_index;
  if (outcome.reserve_rc == PRM_NO_SUFFICIENT_BLOCK && table.pool) {
    outcome.pool_asked = true;
    outcome.reserve_rc = table.pool(&outcome.reply);
  }
  const bool pool_empty = outcome.pool_asked && outcome.reserve_rc;
  if (verify) {
    outcome.verify_rc = verify(hw_index);
  } else if (table.oor_class != OOR_NOT_VERIFIED && (!pool_empty || table.verify_empty_pool)) {
    outcome.verify_rc =
        fib_hal_kord_oor_verify(table.oor_class, table.oor_pcode, PRM_ALL_NPS, hw_index);
  }

  outcome.unlock_rc = fib_hal_kord_oor_unlock();
  return outcome;
}

reservation reserve_or_release(u64 hdl, const np_table& table, u32 (*release)(u64 hdl, u32 index)) {
  const reservation outcome = reserve_block(hdl, table);
  if (outcome.status() == 0 && outcome.unlock_rc) release(hdl, outcome.reply.base_lptr);
  return outcome;
}

void log_oor_failures(const reservation& outcome, const dbg_context& caller) {
  if (outcome.lock_rc) DBG_ERROR_AS(caller, "oor lock failed %#x", outcome.lock_rc);
  if (outcome.verify_rc) DBG_ERROR_AS(caller, "oor verify failed %#x", outcome.verify_rc);
  if (outcome.unlock_rc) DBG_ERROR_AS(caller, "oor unlock failed %#x", outcome.unlock_rc);
}

u32 reserve_index(u64 hdl, const np_table& table, u32& index, u32 count) {
  const reservation outcome = reserve_block(hdl, table, count);
  log_oor_failures(outcome, {.function = __func__});
  if (outcome.status() == 0) index = outcome.reply.base_lptr;
  return outcome.status();
}

u32 reserve_unaccounted(u64 hdl, const np_table& table, u32& index) {
  prm_rsv_attr request{};
  request.np_id = PRM_ALL_NPS;
  request.num_request = 1;
  if (const u32 rc = table.reserve(hdl, &request)) return rc;
  index = request.base_lptr;
  return 0;
}

running_nps::running_nps() {
  const u32 total = fib_hal_kord_running_np_total();
  for (u32 position = 0; position < total && count_ < nps_.size(); ++position) {
    // Callers index their per-NP arrays with these numbers.
    const u32 np = fib_hal_kord_running_np_at_idx(position);
    if (np < FIB_HAL_MAX_NP) nps_[count_++] = np;
  }
}

u32 first_running_np() {
  const u32 total = fib_hal_kord_running_np_total();
  for (u32 position = 0; position < total; ++position) {
    const u32 np = fib_hal_kord_running_np_at_idx(position);
    if (np < FIB_HAL_MAX_NP) return np;
  }
  return FIB_HAL_MAX_NP;
}

u32 delete_block(u64 hdl, const np_table& table, u32 base, u32 count, u32 np) {
  for (u32 offset = count; offset-- > 0;) {
    const u32 flags = offset == 0 ? PRM_FLAG_RESERVED | PRM_FLAG_RELEASE : PRM_FLAG_RESERVED;
    const u32 key = vyn_prm_lptr_incr(base, offset);
    if (const u32 rc = delete_entry(hdl, table, key, {.np = np, .flags = flags})) return rc;
  }
  return 0;
}

u32 fib_hal_kord_buddy_del_release(u64 hdl, u32 np, u32 kind, const u32* base, u32 count) {
  const np_table* table = buddy_table(kind);
  if (!table) return EINVAL;

  const u16 entries = count;
  if (kind == KORD_BUDDY_NR_LDI) {
    if (fib_hal_kord_nrlwldi_fast_free_abort(entries, base)) return 0;
    if (*base == 0) return 0;  // Nor does any object own a longer block there.
  }
  return delete_block(hdl, *table, *base, entries, np);
}

u32 release_tx_adj(u64 hdl, u32 index) {
  auto request = block_release(index, 0);
  return vyn_prm_srh_tx_adj_release(hdl, &request);
}

u32 release_nr_ldi(u64 hdl, u32 index) {
  auto request = block_release(index, 0);
  return vyn_prm_srh_nr_ldi_release(hdl, &request);
}

u32 release_ip_leaf(u64 hdl, u32 index) {
  auto request = block_release(index, 1);
  return vyn_prm_srh_ip_leaf_release(hdl, &request);
}

u32 release_rx_adj(u64 hdl, u32 index) {
  auto request = entry_release(index, 0);
  return vyn_prm_srh_rx_adj_release(hdl, &request);
}

u32 release_te_nh(u64 hdl, u32 index) {
  auto request = entry_release(index, 1);
  return vyn_prm_srh_te_nh_release(hdl, &request);
}
