// The IPv6 link-local table. Its key is 20 opaque bytes, with no VRF and no length; like a route
// in the trees, each entry is bound to an `ip_leaf` index that its delete gives back. An index that
// a failed add could not give back is kept until the next add or the delete.

#include "fib_hal_kord_leaf_internal.h"
#include "prm_route.h"

// Adds, modifies, deletes and shows link-local entries. The three entry points at the end call
// run(), which passes the operation to fib_hal_kord_srh_v6_ll_op(); that builds one request and
// hands it to the matching send function. The leaf's context carries the state between calls: a
// flag that says whether the entry is in the hardware, and the index bound to it, where 0 means
// none. An add turns into a modify once the flag is set, and a delete reaches the table only while
// it is set. A shared counter follows the adds and deletes that succeed.
TRACE_FILE(ipv6_ll);

using namespace leaves;

namespace {

enum link_local_op : u32 {
  ZEP_FIB_LL_ENTRY_ADD = 8,
  ZEP_FIB_LL_ENTRY_DEL = 9,
  ZEP_FIB_LL_ENTRY_DISP = 16,
  ZEP_FIB_LL_ENTRY_MOD = 17,
};

// The helpers that reserve an index report under this name, so that their messages point to the
// entry point and not to the helper.
constexpr const char* ADD_ROAD = "fib_hal_kord_add_v6_ll_entry";

/// Who speaks, and about which prefix.
struct speaker {
  speaker(const char* function, const rdt_key& route, u32 prefix_length = 0)
      : context{.function = function, .scope = DBG_SCOPE_LEAF},
        key{FIB_HAL_PCODE_IPV6, 0, prefix_length, route.prefix} {}

  dbg_context context;
  hal_leaf_key key;
};

// Each message has a trace point beside it.
#define REPORT_FAILURE(who, text, rc)                                              \
  do {                                                                             \
    DBG_PREFIX(dbg_evt_errors, (who).context, (who).key, text " rc = %d (%s)", rc, \
               cerr_strerror(rc));                                                 \
    TRACE_ERROR(text, rc);                                                         \
  } while (false)

// `text` is pasted into the format string, so it must be a literal, and it needs exactly one
// conversion, for `rc`.
#define REPORT_OOR_FAILURE(text, rc)                                                          \
  DBG_ERROR_AS((dbg_context{.function = ADD_ROAD, .scope = DBG_SCOPE_LEAF}), "%s():%d:" text, \
               ADD_ROAD, __LINE__, rc)

/// Answers the new count.
i32 count_entries(i32 change) {
  relaxed<i32>& count = rsrc_context(FIB_HAL_PROTO_IPV6)->ipv6_ll_oor_count;
  // fetch_add answers the value from before the change, so the change is added once more: from 4,
  // a change of -1 stores 3 and answers 3.
  return count.ref().fetch_add(change, std::memory_order_relaxed) + change;
}

// The count moves only after the table has taken the entry; any other code returns first.
u32 send_add(prm_ll_attr& request, const speaker& who) {
  if (const u32 rc = vyn_prm_srh_ipv6_ll_leaf_add(prm_ipv6_hdl, &request)) {
    REPORT_FAILURE(who, "vyn_prm_srh_ipv6_ll_leaf_add() failed", rc);
    return rc;
  }
  const i32 count = count_entries(1);
  DBG_PREFIX(dbg_evt_events, who.context, who.key, "Increment ipv6_ll_oor_count - %d", count);
  TRACE_EVENT("Increment ipv6_ll_oor_count - ", count);
  return 0;
}

// Mirrors send_add: a delete that fails leaves the count alone, since the entry may still be
// there.
u32 send_delete(prm_ll_attr& request, const speaker& who) {
  if (const u32 rc = vyn_prm_srh_ipv6_ll_leaf_del(prm_ipv6_hdl, &request)) {
    REPORT_FAILURE(who, "vyn_prm_srh_ipv6_ll_leaf_del() failed", rc);
    return rc;
  }
  const i32 count = count_entries(-1);
  DBG_PREFIX(dbg_evt_events, who.context, who.key, "Decrement ipv6_ll_oor_count - %d", count);
  TRACE_EVENT("Decrement ipv6_ll_oor_count - ", count);
  return 0;
}

// Leaves the count alone, because a modify neither creates nor removes an entry.
u32 send_modify(prm_ll_attr& request, const speaker& who) {
  const u32 rc = vyn_prm_srh_ipv6_ll_leaf_mod(prm_ipv6_hdl, &request);
  if (rc) REPORT_FAILURE(who, "vyn_prm_srh_ipv6_ll_leaf_mod() failed", rc);
  return rc;
}

u32 send_display(const prm_ll_attr& request, u8* text, const speaker& who) {
  prm_ll_disp display{};
  const u32 rc =
      display_route(vyn_prm_srh_ipv6_ll_leaf_get_hw_disp, prm_ipv6_hdl, display, request, text);
  if (rc) REPORT_FAILURE(who, "vyn_prm_srh_ipv6_ll_leaf_get_hw_disp() failed", rc);
  return rc;
}

/// `prefix_length` only appears in messages.
u32 fib_hal_kord_srh_v6_ll_op(u32 np_id, u32 prefix_length, u32 ops, u32* reserve_index,
                              u8* leaf_hw, rdt_key key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(reserve_index);
  const speaker who(__func__, key, prefix_length);

  prm_ll_attr request{};
  request.np_id = np_id;
  request.key_size = sizeof key.prefix;
  // The whole prefix is the key, whatever its length is said to be. The request was zeroed above,
  // so nothing stale goes along with it.
  std::memcpy(request.key, key.prefix, sizeof key.prefix);
  // Ties the request to the leaf's index and result, so the index must be settled before this
  // call.
  bind_result(request, *reserve_index, leaf_hw);

  switch (ops) {
    case ZEP_FIB_LL_ENTRY_ADD:
      return send_add(request, who);
    case ZEP_FIB_LL_ENTRY_MOD:
      return send_modify(request, who);
    case ZEP_FIB_LL_ENTRY_DEL:
      return send_delete(request, who);
    case ZEP_FIB_LL_ENTRY_DISP:
      // For this operation `leaf_hw` is the buffer that the text of the display goes to.
      return send_display(request, leaf_hw, who);
    default:
      DBG_PREFIX(dbg_evt_errors, who.context, who.key, "Invalid operations %d", ops);
      TRACE_ERROR("Invalid operations", ops);
      return 0;
  }
}

/// Runs an operation for the road `function`, and reports how it went.
u32 run(const char* function, link_local_op op, u32 np_id, u8* leaf_hw, pd_leaf_ctx& ctx,
        const rdt_key& key) {
  const u32 rc = fib_hal_kord_srh_v6_ll_op(np_id, 0, op, &ctx.rdt_hw_idx, leaf_hw, key);
  const speaker who(function, key);
  // An existing entry is no error for an add or a modify, so it is logged as an event here. The
  // code is still returned, and the caller decides what it means.
  if (rc == EEXIST && op != ZEP_FIB_LL_ENTRY_DEL) {
    DBG_PREFIX(dbg_evt_events, who.context, who.key, "fib_hal_kord_srh_v6_ll_op() returned EEXIST");
    TRACE_EVENT("fib_hal_kord_srh_v6_ll_op() returned EEXIST");
  } else if (rc) {
    REPORT_FAILURE(who, "fib_hal_kord_srh_v6_ll_op() failed", rc);
  }
  return rc;
}

/// There are few link-local routes, so the accounting hears of each.
u32 verify_reservation(u32 hw_index) {
  constexpr u32 PCODE = FIB_HAL_PCODE_IPV6;
  u32 status = fib_hal_kord_oor_verify(KORD_OOR_IP_LEAF, PCODE, PRM_ALL_NPS, hw_index);
  if (status) {
    REPORT_OOR_FAILURE("oor verify failed %#x", status);
    TRACE_ERROR("oor verify failed ", status);
  }
  // Runs even if the first check failed, so that the link-local account is told as well.
  const u32 rc =
      fib_hal_kord_oor_verify(KORD_OOR_IPV6_LL_ROUTE, PCODE, PRM_ALL_NPS, KORD_OOR_REFUSED);
  if (rc) {
    REPORT_OOR_FAILURE("oor verify failed for LL_LEAF %#x", rc);
    TRACE_ERROR("Failed to verify IPV6_LL_lEAF", rc);
  }
  // If both checks fail, the code of the first one is returned; the second counts only when the
  // first passed.
  keep_first_failure(status, rc);
  return status;
}

u32 reserve_leaf_index(const rdt_key& key, pd_leaf_ctx& ctx) {
  const reservation outcome = reserve_block(prm_ipv6_hdl, ip_leaf_table, 1, verify_reservation);
  // A lock failure is only reported here. What the add returns is decided by adopt_leaf_index,
  // which gets the whole outcome.
  if (outcome.lock_rc) REPORT_OOR_FAILURE("oor lock failed %#x", outcome.lock_rc);
  return adopt_leaf_index(prm_ipv6_hdl, outcome,
                          "vyn_prm_srh_ip_leaf_reserve() failed, prefix = , rc = ()", key, ctx);
}

u32 give_back(const char* function, pd_leaf_ctx& ctx, const rdt_key& key) {
  const u32 rc = give_back_leaf_index(prm_ipv6_hdl, ctx);
  if (rc) {
    const speaker who(function, key);
    REPORT_FAILURE(who, "vyn_prm_srh_ip_leaf_release() failed", rc);
  }
  return rc;
}

}  // namespace

u32 fib_hal_kord_add_v6_ll_entry(u32 np_id, hw_leaf_result* leaf_hw, pd_leaf_ctx* pd_leaf_ctx,
                                 rdt_key key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(pd_leaf_ctx);
  auto& ctx = *pd_leaf_ctx;
  // An entry already in the hardware keeps its index and only has its result replaced. If that
  // fails, the flag stays set, as the entry is still there.
  if (ctx.flag.hw_pgm_done) {
    return run(__func__, ZEP_FIB_LL_ENTRY_MOD, np_id, bytes_of(leaf_hw), ctx, key);
  }

  // A non-zero index is left from an earlier add that failed and could not give it back. Reserving
  // another would overwrite the only record of it.
  if (ctx.rdt_hw_idx == 0) {
    if (const u32 rc = reserve_leaf_index(key, ctx)) return rc;
  }

  const u32 rc = run(__func__, ZEP_FIB_LL_ENTRY_ADD, np_id, bytes_of(leaf_hw), ctx, key);
  // EEXIST counts as installed, so the flag is set and the index is kept. The caller still
  // receives EEXIST and not 0.
  if (exists_is_ok(rc) == 0) {
    ctx.flag.hw_pgm_done = 1;
    return rc;
  }
  // The result is ignored on purpose: the caller needs the code of the failed add, and give_back
  // reports its own failure.
  give_back(__func__, ctx, key);
  return rc;
}

u32 fib_hal_kord_del_v6_ll_entry(u32 np_id, hw_leaf_result* leaf_hw, pd_leaf_ctx* pd_leaf_ctx,
                                 rdt_key key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(pd_leaf_ctx);
  auto& ctx = *pd_leaf_ctx;
  // With no entry in the table, the only thing that can be left to free is an index that a failed
  // add has kept.
  if (!ctx.flag.hw_pgm_done) return give_back(__func__, ctx, key);

  const u32 rc = run(__func__, ZEP_FIB_LL_ENTRY_DEL, np_id, bytes_of(leaf_hw), ctx, key);
  // Leaves before the context is cleared, so that the delete can be repeated with the same index.
  if (rc) return rc;
  ctx.flag.hw_pgm_done = 0;
  // No separate release is made, as the delete has already given the index back. The zero makes
  // the next add reserve a new one.
  ctx.rdt_hw_idx = 0;
  return 0;
}

u32 fib_hal_kord_show_v6_ll_entry(u32 np_id, u8* leaf_hw, pd_leaf_ctx* pd_leaf_ctx, rdt_key key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(pd_leaf_ctx);
  // With nothing installed this succeeds and leaves the caller's buffer as it was.
  if (!pd_leaf_ctx->flag.hw_pgm_done) return 0;
  return run(__func__, ZEP_FIB_LL_ENTRY_DISP, np_id, leaf_hw, *pd_leaf_ctx, key);
}
