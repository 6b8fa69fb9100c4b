// The out-of-resource library. It keeps no accounts of its own: it checks that it is used under its
// lock, and lends indices of a full table, which go back to the pool like any other release.
#include "oor.h"
#include "standin_calls.h"
#include "standin_prm_tables.h"

using namespace standin;

namespace {

tracked_lock oor_lock("the out-of-resource lock");

u32 check_locked(const char* name) {
  return oor_lock.held_by_caller() ? 0 : calls::illegal("%s without the lock", name);
}

u32 draw_from_pool(const char* name, table which, prm_rsv_attr& request) {
  if (const u32 rc = calls::enter(name, {request.num_request})) return rc;
  if (const u32 rc = check_locked(name)) return rc;
  return prm::locked_tables()->reserve(which, request, /*from_pool=*/true);
}

}  // namespace

u32 fib_hal_kord_init_oor_subsys(fib_hal_engine_global* global_ctx) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  return global_ctx ? 0 : calls::illegal("%s without a global context", __func__);
}

u32 fib_hal_kord_oor_lock() {
  if (const u32 rc = calls::enter(__func__)) return rc;
  return oor_lock.lock();
}

u32 fib_hal_kord_oor_verify(u32 oor_class, u32 pcode, u32 np_id, u32 hw_index) {
  if (const u32 rc = calls::enter(__func__, {oor_class, pcode, np_id, hw_index})) return rc;
  return check_locked(__func__);
}

u32 fib_hal_kord_oor_unlock() {
  // The lock is released even when the call is made to fail: no caller tries again.
  const u32 injected = calls::enter(__func__);
  const u32 rc = oor_lock.unlock();
  return injected ? injected : rc;
}

#define POOL(name)                                                   \
  u32 fib_hal_kord_##name##_pre_reserve_get(prm_rsv_attr* request) { \
    return draw_from_pool(__func__, table::name, *request);          \
  }

POOL(ip_leaf)
POOL(tx_adj)
POOL(nr_ldi)
POOL(r_ldi)
POOL(sr_te_lspa)
POOL(srv6_array)
