// The IPv4 and IPv6 route trees. Each route is bound to an `ip_leaf` index of its own, which is
// reserved here and which the resource manager takes back when the route is deleted. An index that
// a failed add could not give back is kept until the next add or the delete.

#include "fib_hal_kord_leaf_internal.h"
#include "prm_route.h"

// Adds, changes, deletes and shows routes through the resource manager. The public functions
// choose one of two constant `route_family` records, whose handle, operation and check let the
// same add, delete and show code serve both address families. The state of a route is kept in its
// leaf context: `rdt_hw_idx` is its index, with 0 for none, and `hw_pgm_done` says that the route
// is in the tree. An add of a route already in the tree therefore becomes a modify. The lookup by
// prefix at the end goes round the families and uses the IPv4 tree only.
TRACE_FILE(leaf);

using namespace leaves;

namespace {

enum rdtree_op : u32 {
  ZEP_FIB_RDTREE_ENTRY_ADD = 4,
  ZEP_FIB_RDTREE_ENTRY_DEL = 5,
  ZEP_FIB_RDTREE_ENTRY_LKUP = 6,  ///< A display, except in fib_hal_kord_rdtree_entry_ops.
  ZEP_FIB_RDTREE_ENTRY_MOD = 7,
};

/// The address as the trace shows it; an IPv4 address is the first word.
std::array<u32, 4> words_of(const rdt_key& key) {
  std::array<u32, 4> words;
  std::memcpy(words.data(), key.prefix, sizeof words);
  return words;
}

[[gnu::cold]] void trace_route(const char* label, const rdt_key& key, u32 rc) {
  const auto prefix = words_of(key);
  TRACE_ERROR(label, prefix[0], prefix[1], prefix[2], prefix[3], rc);
}

// The status comes back unchanged, so a call can be wrapped in place in a return statement; a
// status of 0 leaves no trace.
u32 traced(u32 rc, const char* failure_label, const rdt_key& key) {
  if (rc) trace_route(failure_label, key, rc);
  return rc;
}

// ---- Requests

prm_rdt_attr route_request(u32 np_id, u32 prefix_length, const u32* reserve_index,
                           const u8* leaf_hw, const rdt_key& key, u32 key_size) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(reserve_index);
  prm_rdt_attr request{};
  request.np_id = np_id;
  request.vrf_id = key.vrfid_16;
  request.key_size = key_size;
  // Only `key_size` bytes are copied. The rest of the key stays zero from the initialisation
  // above.
  std::memcpy(request.key, key.prefix, key_size);
  request.prefix_length = prefix_length;
  bind_result(request, *reserve_index, leaf_hw);
  return request;
}

/// Never inlined, to keep its large record off the stack of an update.
[[gnu::noinline]] u32 display(prm_rdt_display_fn* call, u64 hdl, u32 np_id,
                              const prm_rdt_attr& request, u8* text) {
  prm_rdt_disp display{};
  display.np_id = np_id;
  display.vrf_id = request.vrf_id;
  display.prefix_length = request.prefix_length;
  return display_route(call, hdl, display, request, text);
}

// Turns an operation code into the matching call of the resource manager. The request is built
// before the code is checked, so the index and the buffer must be valid pointers even for a code
// that is then refused.
u32 fib_hal_kord_srh_rdt_v4_op(u32 np_id, u32 prefix_length, u32 ops, u32* reserve_index,
                               u8* leaf_hw, rdt_key key) {
  auto request = route_request(np_id, prefix_length, reserve_index, leaf_hw, key, IPV4_KEY_SIZE);
  const u64 hdl = prm_ipv4_hdl;
  switch (ops) {
    case ZEP_FIB_RDTREE_ENTRY_ADD:
      return traced(vyn_prm_srh_ipv4_leaf_add(hdl, &request),
                    "vyn_prm_srh_ipv4_leaf_add() failed, prefix = , rc", key);
    case ZEP_FIB_RDTREE_ENTRY_MOD:
      return traced(vyn_prm_srh_ipv4_leaf_mod(hdl, &request),
                    "vyn_prm_srh_ipv4_leaf_mod() failed, prefix = , rc", key);
    case ZEP_FIB_RDTREE_ENTRY_DEL:
      return traced(vyn_prm_srh_ipv4_leaf_del(hdl, &request),
                    "vyn_prm_srh_ipv4_leaf_del() failed prefix = , rc", key);
    case ZEP_FIB_RDTREE_ENTRY_LKUP:
      // For a display the buffer in `leaf_hw` receives text, not a result image.
      return traced(display(vyn_prm_srh_ipv4_leaf_get_hw_disp, hdl, np_id, request, leaf_hw),
                    "vyn_prm_srh_ipv4_leaf_get_hw_disp() failed prefix = , rc", key);
    default:
      TRACE_ERROR("Invalid operation prefix = , ops ", words_of(key)[0], ops);
      return EINVAL;
  }
}

// The IPv6 twin of the function above. It differs in the key size and the handle, and it traces
// each request before carrying it out.
u32 fib_hal_kord_srh_rdt_v6_op(u32 np_id, u32 prefix_length, u32 ops, u32* reserve_index,
                               u8* leaf_hw, rdt_key key) {
  auto request = route_request(np_id, prefix_length, reserve_index, leaf_hw, key, IPV6_KEY_SIZE);
  const auto prefix = words_of(key);
  TRACE_EVENT(
      "eng leaf rdt v6 oper prefix , ops , vrf_id , IPV6PREFIX_LEN , IPV6ADDR_WORD1 , "
      "IPV6ADDR_WORD2 , IPV6ADDR_WORD3 , IPV6ADDR_WORD4 , chan_ID , reserve_idx ",
      &key, ops, request.vrf_id, prefix_length, prefix[0], prefix[1], prefix[2], prefix[3], np_id,
      *reserve_index);

  const u64 hdl = prm_ipv6_hdl;
  switch (ops) {
    case ZEP_FIB_RDTREE_ENTRY_ADD:
      return traced(vyn_prm_srh_ipv6_leaf_add(hdl, &request),
                    "vyn_prm_srh_ipv6_leaf_add() failed, prefix = , rc", key);
    case ZEP_FIB_RDTREE_ENTRY_MOD:
      return traced(vyn_prm_srh_ipv6_leaf_mod(hdl, &request),
                    "vyn_prm_srh_ipv6_leaf_mod() failed, prefix = , rc", key);
    case ZEP_FIB_RDTREE_ENTRY_DEL:
      return traced(vyn_prm_srh_ipv6_leaf_del(hdl, &request),
                    "vyn_prm_srh_ipv6_leaf_del() failed, prefix = , rc", key);
    case ZEP_FIB_RDTREE_ENTRY_LKUP:
      return traced(display(vyn_prm_srh_ipv6_leaf_get_hw_disp, hdl, 0, request, leaf_hw),
                    "vyn_prm_srh_ipv6_leaf_get_hw_disp() failed, prefix = , rc", key);
    default:
      TRACE_ERROR("Invalid operations", ops);
      return EINVAL;
  }
}

// Reads a route's result and index back from the IPv4 tree. Lookup is the one operation accepted,
// and the NP number is not used.
u32 fib_hal_kord_rdtree_entry_ops(u32 /*np_id*/, u32 prefix_length, u32 ops, u32* reserve_index,
                                  u8* leaf_hw, rdt_key key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(reserve_index);
  KORD_ASSERT((ZEP_FIB_RDTREE_ENTRY_LKUP == ops));

  prm_rdt_get_attr lookup{};
  lookup.vrf_id = key.vrfid_16;
  lookup.key_size = IPV4_KEY_SIZE;
  std::memcpy(lookup.key, key.prefix, IPV4_KEY_SIZE);
  lookup.prefix_length = prefix_length;
  lookup.slot_a.size = lookup.slot_b.size = sizeof *reserve_index;
  lookup.result_size = sizeof(hw_leaf_result);
  // A failed lookup returns before either output is written.
  if (const u32 rc = vyn_prm_srh_ipv4_leaf_get(prm_ipv4_hdl, &lookup, 1)) return rc;

  std::memcpy(leaf_hw, lookup.result, sizeof(hw_leaf_result));
  *reserve_index = lookup.slot_a.leaf_index;
  return 0;
}

// ---- The two families

/// Routes come by the million, so the accounting hears of one reservation in so many.
constexpr u32 OOR_SAMPLE_PERIOD = 200;

/// One for each family; guarded by the out-of-resource lock.
template <fib_hal_pcode pcode>
u32 rdt_oor_sample_count;

template <fib_hal_pcode pcode, kord_oor_class route_class>
u32 verify_sampled(u32 hw_index) {
  u32& count = rdt_oor_sample_count<pcode>;
  // The first reservation of each family is checked and then one in every 200: the 1st, the 201st,
  // the 401st. At the 200th the count reaches the period and returns to 0, which makes the next
  // one due.
  const bool due = count == 0;
  if (++count == OOR_SAMPLE_PERIOD) count = 0;
  if (!due) return 0;

  u32 status = 0;
  // Both checks have run by the time the loop looks at the first status, so a failure of one does
  // not prevent the other. The first failure is the one returned.
  for (const u32 rc :
       {fib_hal_kord_oor_verify(KORD_OOR_IP_LEAF, pcode, PRM_ALL_NPS, hw_index),
        fib_hal_kord_oor_verify(route_class, pcode, PRM_ALL_NPS, KORD_OOR_REFUSED)}) {
    if (rc) TRACE_ERROR("oor verify failed ", rc);
    keep_first_failure(status, rc);
  }
  return status;
}

// What differs between IPv4 and IPv6. The handle is a reference, so these constant records read
// the value it has when a route is programmed, not the one it had when they were initialised.
struct route_family {
  const u64& hdl;
  decltype(fib_hal_kord_srh_rdt_v4_op)& op;
  u32 (&verify)(u32 hw_index);

  // Trace labels.
  const char* reserve_failed;
  const char* op_failed;
  const char* release_failed;
  const char* existed;  ///< Null where it is not traced.
};

constexpr route_family IPV4 = {
    .hdl = prm_ipv4_hdl,
    .op = fib_hal_kord_srh_rdt_v4_op,
    .verify = verify_sampled<FIB_HAL_PCODE_IPV4, KORD_OOR_IPV4_ROUTE>,
    .reserve_failed = "vyn_prm_srh_ip_leaf_reserve() failed, prefix = , rc = ",
    .op_failed = "fib_hal_kord_srh_rdt_v4_op() failed, prefix = , rc",
    .release_failed = "vyn_prm_srh_ip_leaf_release() failed, prefix = , rc",
    .existed = nullptr,
};

constexpr route_family IPV6 = {
    .hdl = prm_ipv6_hdl,
    .op = fib_hal_kord_srh_rdt_v6_op,
    .verify = verify_sampled<FIB_HAL_PCODE_IPV6, KORD_OOR_IPV6_ROUTE>,
    .reserve_failed = "vyn_prm_srh_ip_leaf_reserve() failed, prefix = , rc =  ()",
    .op_failed =
        "fib_hal_kord_srh_rdt_v6_op() failed, IPv6 Prefix - IPV6ADDR_WORD1 , IPV6ADDR_WORD2 , "
        "IPV6ADDR_WORD3 , IPV6ADDR_WORD4 , rc",
    .release_failed =
        "vyn_prm_srh_ip_leaf_release() failed, IPv6 Prefix - IPV6ADDR_WORD1 , IPV6ADDR_WORD2 , "
        "IPV6ADDR_WORD3 , IPV6ADDR_WORD4 , rc",
    .existed =
        "fib_hal_kord_srh_rdt_v6_op() returned EEXIST, IPv6 Prefix - IPV6ADDR_WORD1 , "
        "IPV6ADDR_WORD2 , IPV6ADDR_WORD3 , IPV6ADDR_WORD4 , rc",
};

// ---- Roads

u32 write_route(const route_family& family, rdtree_op op, u32 np_id, hw_leaf_result& result,
                pd_leaf_ctx& ctx, const rdt_key& key) {
  // The prefix length is taken from the result, which must therefore be filled in before it gets
  // here.
  const u32 rc =
      family.op(np_id, result.prefix_length, op, &ctx.rdt_hw_idx, bytes_of(&result), key);
  // An existing route is a success to the callers. It has to be traced here, because
  // `exists_is_ok` drops the code on the next line.
  if (rc == EEXIST && family.existed) trace_route(family.existed, key, rc);
  return traced(exists_is_ok(rc), family.op_failed, key);
}

// Brings a route into the tree, or updates it there. Say index 77 is reserved and the write then
// fails: 77 is given back and the context returns to 0. If giving it back fails as well, 77 stays
// in the context, and the next add skips the reservation and writes with it.
u32 add_route(const route_family& family, u32 np_id, hw_leaf_result* leaf_hw,
              pd_leaf_ctx* pd_leaf_ctx, const rdt_key& key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(pd_leaf_ctx);
  // The parameter hides the type of the same name, hence `auto`.
  auto& ctx = *pd_leaf_ctx;
  if (ctx.flag.hw_pgm_done) {
    return write_route(family, ZEP_FIB_RDTREE_ENTRY_MOD, np_id, *leaf_hw, ctx, key);
  }

  if (ctx.rdt_hw_idx == 0) {
    const reservation outcome = reserve_block(family.hdl, ip_leaf_table, 1, family.verify);
    if (const u32 rc = adopt_leaf_index(family.hdl, outcome, family.reserve_failed, key, ctx)) {
      return rc;
    }
  }

  if (const u32 rc = write_route(family, ZEP_FIB_RDTREE_ENTRY_ADD, np_id, *leaf_hw, ctx, key)) {
    // The outcome of the release is only traced. The caller gets the error of the write, which is
    // the one that made the add fail.
    traced(give_back_leaf_index(family.hdl, ctx), family.release_failed, key);
    return rc;
  }
  // Set last, since this flag decides whether the next add modifies and whether a delete has a
  // route to remove.
  ctx.flag.hw_pgm_done = 1;
  return 0;
}

u32 delete_route(const route_family& family, u32 np_id, hw_leaf_result* leaf_hw,
                 pd_leaf_ctx* pd_leaf_ctx, const rdt_key& key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(pd_leaf_ctx);
  auto& ctx = *pd_leaf_ctx;
  // A route that never reached the tree has at most an index to give back. With no index either,
  // the delete succeeds without doing anything.
  if (!ctx.flag.hw_pgm_done) {
    return traced(give_back_leaf_index(family.hdl, ctx), family.release_failed, key);
  }

  const u32 rc = family.op(np_id, leaf_hw->prefix_length, ZEP_FIB_RDTREE_ENTRY_DEL, &ctx.rdt_hw_idx,
                           bytes_of(leaf_hw), key);
  // On failure the flag and the index stay, so that the delete can be tried again.
  if (rc) return traced(rc, family.op_failed, key);
  ctx.flag.hw_pgm_done = 0;
  // The index is only forgotten here, not released: it went back with the route, and a second
  // release could free an index that has since been given to another.
  ctx.rdt_hw_idx = 0;
  return 0;
}

u32 show_route(const route_family& family, u32 np_id, u8* leaf_hw, pd_leaf_ctx* pd_leaf_ctx,
               const rdt_key& key) {
  KORD_ASSERT(leaf_hw);
  KORD_ASSERT(pd_leaf_ctx);
  // A route that is not in the tree shows nothing: the call succeeds and the buffer keeps its
  // content.
  if (!pd_leaf_ctx->flag.hw_pgm_done) return 0;

  hw_leaf_result result;
  // The buffer arrives holding a result, from which the prefix length is needed, and is then
  // handed on to receive the text. Copying avoids reading the bytes through a pointer of another
  // type.
  std::memcpy(&result, leaf_hw, sizeof result);
  return exists_is_ok(family.op(np_id, result.prefix_length, ZEP_FIB_RDTREE_ENTRY_LKUP,
                                &pd_leaf_ctx->rdt_hw_idx, leaf_hw, key));
}

}  // namespace

// Takes the outcome of a reservation into the context, following its steps in order: lock,
// reserve, unlock. Only a return of 0 leaves the caller with an index to write to.
u32 leaves::adopt_leaf_index(u64 hdl, const reservation& outcome, const char* refused_label,
                             const rdt_key& key, pd_leaf_ctx& ctx) {
  if (outcome.lock_rc) {
    TRACE_ERROR("oor lock failed ", outcome.lock_rc);
    return outcome.lock_rc;
  }
  if (outcome.reserve_rc) {
    ctx.rdt_hw_idx = 0;
    // A refusal becomes EAGAIN, without a trace, so that the route can be tried again. Invalid
    // data is the exception and is reported as it is.
    if (outcome.reserve_rc != PRM_INVALID_DATA) return EAGAIN;
    return traced(PRM_INVALID_DATA, refused_label, key);
  }
  // Stored before the unlock is checked, so that the release below can find it, and so that it is
  // not lost if that release fails too.
  ctx.rdt_hw_idx = outcome.reply.base_lptr;
  if (outcome.unlock_rc) {
    TRACE_ERROR("oor unlock failed ", outcome.unlock_rc);
    give_back_leaf_index(hdl, ctx);
    return outcome.unlock_rc;
  }
  return 0;
}

// Safe to call with no index held. The context is zeroed only after the release has succeeded, as
// it would otherwise lose the only record of the index.
u32 leaves::give_back_leaf_index(u64 hdl, pd_leaf_ctx& ctx) {
  if (ctx.rdt_hw_idx == 0) return 0;
  if (const u32 rc = release_ip_leaf(hdl, ctx.rdt_hw_idx)) return rc;
  ctx.rdt_hw_idx = 0;
  return 0;
}

u32 fib_hal_kord_rdt_add_v4_entry(u32 np_id, hw_leaf_result* leaf_hw, pd_leaf_ctx* ctx,
                                  rdt_key key) {
  return add_route(IPV4, np_id, leaf_hw, ctx, key);
}

u32 fib_hal_kord_rdt_add_v6_entry(u32 np_id, hw_leaf_result* leaf_hw, pd_leaf_ctx* ctx,
                                  rdt_key key) {
  return add_route(IPV6, np_id, leaf_hw, ctx, key);
}

u32 fib_hal_kord_rdt_del_v4_entry(u32 np_id, hw_leaf_result* leaf_hw, pd_leaf_ctx* ctx,
                                  rdt_key key) {
  return delete_route(IPV4, np_id, leaf_hw, ctx, key);
}

u32 fib_hal_kord_rdt_del_v6_entry(u32 np_id, hw_leaf_result* leaf_hw, pd_leaf_ctx* ctx,
                                  rdt_key key) {
  return delete_route(IPV6, np_id, leaf_hw, ctx, key);
}

u32 fib_hal_kord_rdt_show_v4_entry(u32 np_id, u8* leaf_hw, pd_leaf_ctx* ctx, rdt_key key) {
  const u32 rc = traced(show_route(IPV4, np_id, leaf_hw, ctx, key), IPV4.op_failed, key);
  if (rc) TRACE_ERROR("ZEP_FIB_RDTREE_ENTRY_LKUP failed", rc);
  return rc;
}

u32 fib_hal_kord_rdt_show_v6_entry(u32 np_id, u8* leaf_hw, pd_leaf_ctx* ctx, rdt_key key) {
  return traced(show_route(IPV6, np_id, leaf_hw, ctx, key),
                "fib_hal_kord_srh_rdt_v6_op() failed, prefix = , rc", key);
}

// `leaf_hw` is both input and output: it must arrive with the prefix length set, and a successful
// lookup overwrites all of it. The index found is not passed on.
u32 fib_hal_kord_get_rdt_prefix_2_leafresult(u32 np_id, hw_leaf_result* leaf_hw, rdt_key key) {
  KORD_ASSERT(leaf_hw);
  u32 leaf_index = 0;
  const u32 rc =
      fib_hal_kord_rdtree_entry_ops(np_id, leaf_hw->prefix_length, ZEP_FIB_RDTREE_ENTRY_LKUP,
                                    &leaf_index, bytes_of(leaf_hw), key);
  if (rc) {
    TRACE_ERROR("fib_hal_kord_rdtree_entry_ops() failed rc", rc);
    TRACE_ERROR("fib_hal_kord_get_rdt_prefix_2_leafresult execution unsuccessful");
  }
  return rc;
}
