/*
 * Hands out and takes back the statistics words of interfaces, next hops, tunnels, labels, SRv6
 * leaves and multicast objects, and answers reads of them. The engine's calls first pass through
 * calls::enter, whose nonzero result ends them before they change anything, and then reach
 * stats::allocate or stats::release. These two share one persistent map from serial number to
 * owner, guarded by counter_mutex. A word encodes its NP and its serial, so the owner of a word
 * can be looked up from the word alone.
 */
#include "standin_stats.h"

#include <algorithm>
#include <cerrno>

#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_label.h"
#include "fib_hal_kord_leaf.h"
#include "fib_hal_kord_multicast.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_te.h"
#include "plat_stats.h"
#include "prm_stats.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_state.h"

using namespace standin;
using stats::kind;

namespace {

// Indexed by the value of stats::kind, so the order must match that enumeration.
constexpr const char* KIND_NAMES[] = {"interface", "next hop",  "TE tunnel",
                                      "label",     "SRv6 leaf", "multicast"};

const char* kind_name(kind owner) { return KIND_NAMES[static_cast<size_t>(owner)]; }

constexpr u64 STATS_CONNECTION = 0x57A75;

struct counter_allocations {
  // Only ever grows, even when counters are released, and starts at 0 so that the first serial is
  // 1. Serial 0 therefore never has an owner, which makes a zero word or an NP's base word count
  // as unallocated.
  u32 last_serial;
  state_map<u32, kind> owners;  ///< By serial number.
};
std::mutex counter_mutex;

// Serial 3 on NP 1 gives 0x20000000 + 6 = 0x20000006. Each serial takes two words, so serials must
// stay below 2^27 to keep out of the next NP's range.
constexpr u32 word_of(u32 serial, u32 np) { return card::np_stats_base(np) + serial * 2; }
// The bases are multiples of 2^28, so the remainder drops the NP. Both 0x20000006 and 0x20000007
// lead back to serial 3.
constexpr u32 serial_of(u32 word) { return word % card::np_stats_base(0) / 2; }

// The caller must hold counter_mutex. A word of another kind does not match, even if it is
// allocated.
bool holds(const counter_allocations& counters, kind owner, u32 word) {
  const auto found = counters.owners.find(serial_of(word));
  return found != counters.owners.end() && found->second == owner;
}

const holdings_source counter_holdings([](holdings& held) {
  // Fetched before the lock is taken, as in the other users of the map, so that a first use
  // constructs it outside counter_mutex.
  const auto& counters = persistent<counter_allocations>();
  const std::lock_guard lock(counter_mutex);
  for (const auto& [serial, owner] : counters.owners) {
    ++held[std::string(kind_name(owner)) + " statistics"];
  }
});

/// Empty for a missing context or an unknown kind.
std::span<u32> interface_words(idb_pd_ctx* ctx, u32 stats_kind) {
  if (!ctx || stats_kind > IDB_STATS_V4OV6) return {};
  // Indexed by the statistics kind, so the order must follow the numbering of those kinds.
  const std::span<u32> by_kind[] = {ctx->stats_ptr, ctx->rsvp_stats_ptr, ctx->sr_stats_ptr,
                                    ctx->v4ov6_stats_ptr};
  return by_kind[stats_kind];
}

u32 further_kind_bit(u32 stats_kind) {
  // The main kind has no bit: setting or clearing 0 leaves stats_kinds unchanged.
  return stats_kind == IDB_STATS_MAIN ? 0 : idb_stats_bit(static_cast<idb_stats_kind>(stats_kind));
}

// Takes the name of the call because __func__ in here would log this helper instead of the
// engine's entry point.
u32 allocate_for_label(const char* call, label_pd_ctx& ctx, const hal_li& li) {
  if (const u32 rc = calls::enter(call, {li.local_label})) return rc;
  stats::allocate(kind::label, ctx.stats_ptr);
  ctx.flags |= LABEL_FLAG_STATS;
  return 0;
}

}  // namespace

// Needs at least one word, since the first decides whether an allocation is kept. The first
// allocation ever gets serial 1, which stores 0x10000002 for NP 0 and 0x20000002 for NP 1.
// Repeating the call with those words writes the same values again.
void stats::allocate(kind owner, std::span<u32> words) {
  auto& counters = persistent<counter_allocations>();
  const std::lock_guard lock(counter_mutex);
  const u32 serial =
      holds(counters, owner, words[0]) ? serial_of(words[0]) : ++counters.last_serial;
  counters.owners[serial] = owner;
  // A span shorter than the number of NPs gets only its first NPs' words; a span of one gets just
  // that of NP 0.
  for (u32 np = 0; np < config().np_count && np < words.size(); ++np) {
    words[np] = word_of(serial, np);
  }
}

u32 stats::release(kind owner, std::span<const u32> words) {
  auto& counters = persistent<counter_allocations>();
  const std::lock_guard lock(counter_mutex);
  // Only the first word is examined, so a caller that kept just that one can still release the
  // whole allocation.
  if (!holds(counters, owner, words[0])) {
    return calls::illegal("%s statistics %#x are freed but not allocated", kind_name(owner),
                          words[0]);
  }
  counters.owners.erase(serial_of(words[0]));
  return 0;
}

bool card::is_counter(u32 word) {
  const auto& counters = persistent<counter_allocations>();
  const std::lock_guard lock(counter_mutex);
  // The lower bound rejects small numbers that would otherwise decode to a real serial, as 2 would
  // to serial 1.
  return word >= np_stats_base(0) && counters.owners.contains(serial_of(word));
}

u32 fib_hal_kord_idb_alloc_stats(fib_hal_obj* /*obj*/, const hal_idb* idb, u32 stats_kind,
                                 u32 proto, u32 /*ltrace_tag*/) {
  if (const u32 rc = calls::enter(__func__, {idb->ifhandle, stats_kind, proto})) return rc;
  const auto words = interface_words(idb->base.eng_pd_ctx, stats_kind);
  if (words.empty()) return EINVAL;

  stats::allocate(kind::interface, words);
  idb->base.eng_pd_ctx->stats_kinds |= further_kind_bit(stats_kind);
  return 0;
}

u32 fib_hal_kord_idb_free_stats(fib_hal_obj* /*obj*/, const hal_idb* idb, u32 stats_kind, u32 proto,
                                u32 /*ltrace_tag*/) {
  if (const u32 rc = calls::enter(__func__, {idb->ifhandle, stats_kind, proto})) return rc;
  const auto words = interface_words(idb->base.eng_pd_ctx, stats_kind);
  if (words.empty()) return EINVAL;
  // Never allocated, or already freed: the zeros written below make a second free succeed without
  // effect.
  if (words[0] == 0) return 0;

  if (const u32 rc = stats::release(kind::interface, words)) return rc;
  std::ranges::fill(words, 0);
  idb->base.eng_pd_ctx->stats_kinds &= ~further_kind_bit(stats_kind);
  return 0;
}

u32 fib_adj_kord_lc_alloc_output_stats(u64 /*proto_hdl*/, u32 ifh, u32 pcode, nh_pd_ctx* ctx,
                                       const u8* /*nh_addr*/, u32 /*nh_addr_len*/,
                                       u64 pi_obj_identifier, u64, u64, u64) {
  if (const u32 rc = calls::enter(__func__, {ifh, pcode, pi_obj_identifier})) return rc;
  stats::allocate(kind::next_hop, ctx->stats_ptr);
  // The matching free gets its word from this copy and not from stats_ptr.
  ctx->output_stats_id = ctx->stats_ptr[0];
  return 0;
}

u32 vyn_fib_free_adj_stats_ptr(u64 /*proto_hdl*/, u32 ifh, u32 pcode, nh_pd_ctx* ctx,
                               const u8* /*nh_addr*/, u32 /*nh_addr_len*/, u64 pi_obj_identifier,
                               u64, u64) {
  if (const u32 rc = calls::enter(__func__, {ifh, pcode, pi_obj_identifier})) return rc;
  return stats::release(kind::next_hop, {&ctx->output_stats_id, 1});
}

u32 fib_hal_kord_te_nh_alloc_stats(u32 tunnel_ifh, u32 pcode, te_eng_pdctx* ctx,
                                   u64 pi_obj_identifier) {
  if (const u32 rc = calls::enter(__func__, {tunnel_ifh, pcode, pi_obj_identifier})) return rc;
  if (pcode != FIB_HAL_PCODE_IPV6) {
    stats::allocate(kind::te_tunnel, ctx->stats_ptr);
    return 0;
  }

  // The array for IPv6 is made on first use and comes zeroed, so allocate sees no earlier
  // allocation in it.
  if (!ctx->v6_stats_ptr) ctx->v6_stats_ptr = state_allocator<u32>().allocate(FIB_HAL_MAX_NP);
  stats::allocate(kind::te_tunnel, {ctx->v6_stats_ptr, FIB_HAL_MAX_NP});
  return 0;
}

u32 fib_hal_kord_te_nh_free_stats(u32 tunnel_ifh, u32 pcode, te_eng_pdctx* ctx,
                                  u64 pi_obj_identifier) {
  if (const u32 rc = calls::enter(__func__, {tunnel_ifh, pcode, pi_obj_identifier})) return rc;
  if (pcode != FIB_HAL_PCODE_IPV6) {
    return ctx->stats_ptr[0] == 0 ? 0 : stats::release(kind::te_tunnel, ctx->stats_ptr);
  }

  if (!ctx->v6_stats_ptr) return 0;
  // On failure the array and its pointer stay as they were; only a successful release returns the
  // memory.
  if (const u32 rc = stats::release(kind::te_tunnel, {ctx->v6_stats_ptr, FIB_HAL_MAX_NP}))
    return rc;
  // The count must be the one used for allocation, because the heap finds the block's size class
  // from it.
  state_allocator<u32>().deallocate(ctx->v6_stats_ptr, FIB_HAL_MAX_NP);
  ctx->v6_stats_ptr = nullptr;
  return 0;
}

u32 vyn_fib_li_stats_alloc(label_pd_ctx* ctx, const hal_li* li) {
  return allocate_for_label(__func__, *ctx, *li);
}

u32 vyn_fib_li_stats_alloc_nhinfo(label_pd_ctx* ctx, const hal_li* li, const nh_all* /*nh*/,
                                  const engine_caps* /*caps*/) {
  return allocate_for_label(__func__, *ctx, *li);
}

u32 vyn_fib_li_stats_free(label_pd_ctx* ctx, const hal_li* li) {
  if (const u32 rc = calls::enter(__func__, {li->local_label})) return rc;
  // The flag is cleared only once the release has succeeded.
  if (const u32 rc = stats::release(kind::label, ctx->stats_ptr)) return rc;
  ctx->flags &= ~LABEL_FLAG_STATS;
  return 0;
}

u32 vyn_fib_srv6_leaf_stats_alloc(const hal_leaf* leaf) {
  if (const u32 rc = calls::enter(__func__, {leaf->base.pi_obj_identifier})) return rc;
  stats::allocate(kind::srv6_leaf, {&leaf->base.eng_pd_ctx->srv6_stats_ptr, 1});
  return 0;
}

u32 vyn_fib_srv6_leaf_stats_free(const hal_leaf* leaf) {
  if (const u32 rc = calls::enter(__func__, {leaf->base.pi_obj_identifier})) return rc;
  return stats::release(kind::srv6_leaf, {&leaf->base.eng_pd_ctx->srv6_stats_ptr, 1});
}

u32 fib_hal_kord_mol_alloc_stats(u64 pi_obj_identifier, mol_pd_ctx* ctx) {
  if (const u32 rc = calls::enter(__func__, {pi_obj_identifier})) return rc;
  stats::allocate(kind::multicast, ctx->np_stats_ptr);
  // The second word of each pair: 0x10000002 is followed by 0x10000003. Both decode to the same
  // serial, so the single release below covers them.
  for (u32 np = 0; np < config().np_count; ++np) ctx->np_stats_ptr2[np] = ctx->np_stats_ptr[np] + 1;
  return 0;
}

u32 fib_hal_kord_mol_free_stats(u64 pi_obj_identifier, mol_pd_ctx* ctx) {
  if (const u32 rc = calls::enter(__func__, {pi_obj_identifier})) return rc;
  return stats::release(kind::multicast, ctx->np_stats_ptr);
}

u32 vyn_prm_mgr_open(u64 event_manager, u32 /*flags*/, const char* client_name, u64, u64, u64,
                     u64* conn) {
  if (const u32 rc = calls::enter(__func__, {event_manager}, client_name)) return rc;
  *conn = STATS_CONNECTION;
  return 0;
}

u32 vyn_prm_stats_cl_bind(u64 conn, u32 /*flags*/) {
  if (const u32 rc = calls::enter(__func__, {conn})) return rc;
  return conn == STATS_CONNECTION ? 0 : ENOTCONN;
}

u32 vyn_prm_stats_cl_read(u64 conn, u32 stats_ptr, u32, u32, u32* count, u64* packets, u64* bytes,
                          u32 /*mode*/) {
  if (const u32 rc = calls::enter(__func__, {conn, stats_ptr, *count})) return rc;
  if (conn != STATS_CONNECTION) return ENOTCONN;
  for (u32 i = 0; i < *count; ++i) {
    // Checked word by word, so entries before an unknown word are already filled in when ENOENT is
    // returned. A count above 2 runs on into the next serial's words.
    if (!card::is_counter(stats_ptr + i)) return ENOENT;
    // The values follow from the word alone: 0x10000002 is 268435458, which reads as 459 packets
    // and 29376 bytes every time.
    packets[i] = card::packets_of(stats_ptr + i);
    bytes[i] = card::bytes_of(stats_ptr + i);
  }
  return 0;
}
