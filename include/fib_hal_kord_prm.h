// Everything between an entry image and the resource manager: reserving an index, filling a
// request, writing once or per NP, and giving entries back. An index is reserved before anything
// is written at it, and released only with or after its entry.
#pragma once

#include <array>
#include <cstring>

#include "fib_hal_kord_export.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_rsrc.h"
#include "fib_hal_kord_tables.h"
#include "np_list.h"

/// The handle of the update's thread or, without a collection buffer, of the calling thread.
KORD_EXPORT u32 fib_hal_engine_get_prm_handle(const fib_hal_cltn_buf* cltn_buf, u64* prm_hdl);

KORD_EXPORT u32 fib_hal_engine_random_tblid(u32 tblid);

/// Invalid data stays invalid; after any other refusal the HAL is asked to try again.
constexpr u32 invalid_or_retry(u32 rc) { return rc == PRM_INVALID_DATA ? rc : EAGAIN; }

inline fib_hal_engine_rsrc* rsrc_context_of(u32 pcode) {
  return rsrc_context(fib_hal_kord_proto_from_pcode(pcode));
}

// ---- Reserving

/// How each step of a reservation went, for a caller that has its own words for the failures.
struct reservation {
  u32 lock_rc = 0;     ///< If it failed, nothing else was tried.
  u32 reserve_rc = 0;  ///< The pool's answer where the pool was asked.
  u32 verify_rc = 0;   ///< Never more than a log entry.
  u32 unlock_rc = 0;   ///< The block is granted all the same: keep it or give it back.
  bool pool_asked = false;
  prm_rsv_attr reply{};

  /// 0 when the block was granted.
  u32 status() const { return lock_rc ? lock_rc : reserve_rc; }
};

/// Reserves a block under the out-of-resource lock, from the table's pool if the table is full.
/// Logs nothing. `verify`, if given, reports to the accounting in place of the table's one call.
[[nodiscard]] reservation reserve_block(u64 hdl, const np_table& table, u32 count = 1,
                                        u32 (*verify)(u32 hw_index) = nullptr);

/// Reserves one entry for a caller that fails when the unlock does: `release` has then given the
/// index back.
[[nodiscard]] reservation reserve_or_release(u64 hdl, const np_table& table,
                                             u32 (*release)(u64 hdl, u32 index));

/// Non-zero when the out-of-resource lock, and not the table, made a reservation fail.
constexpr u32 oor_status(const reservation& outcome) {
  return outcome.lock_rc ? outcome.lock_rc : outcome.reserve_rc ? 0 : outcome.unlock_rc;
}

/// Logs the out-of-resource library's failures in the usual words.
void log_oor_failures(const reservation& outcome, const dbg_context& caller);

/// Reserves a block and stores its base. The out-of-resource library's failures after the grant
/// are only logged.
[[nodiscard]] u32 reserve_index(u64 hdl, const np_table& table, u32& index, u32 count = 1);

/// Reserves one entry from the table alone, without the out-of-resource lock or its accounting,
/// and stores its index. Logs nothing.
[[nodiscard]] u32 reserve_unaccounted(u64 hdl, const np_table& table, u32& index);

// ---- Writing

enum class prm_op { add, mod, del };

constexpr prm_op add_or_mod(bool is_new) { return is_new ? prm_op::add : prm_op::mod; }

/// For writes to an entry that may be there already.
constexpr u32 exists_is_ok(u32 rc) { return rc == EEXIST ? 0 : rc; }

struct request_options {
  u32 np = PRM_ALL_NPS;
  u32 flags = 0;
  u32 bucket = 0;
};

/// A request with a key and an all-zero result of `result_size` bytes.
template <typename Key>
prm_attr make_key_request(const Key& key, u32 result_size, const request_options& options = {}) {
  static_assert(sizeof key <= sizeof prm_attr::key);
  prm_attr request{};
  request.np_id = options.np;
  request.flags = options.flags;
  request.bucket = options.bucket;
  request.key_size = sizeof key;
  std::memcpy(request.key, &key, sizeof key);
  request.result_size = result_size;
  return request;
}

template <typename Key, typename Image>
prm_attr make_request(const Key& key, const Image& image, const request_options& options = {}) {
  static_assert(sizeof image <= sizeof prm_attr::result);
  prm_attr request = make_key_request(key, sizeof image, options);
  std::memcpy(request.result, &image, sizeof image);
  return request;
}

inline u32 send_request(u64 hdl, const np_table& table, prm_op op, prm_attr& request) {
  prm_write_fn* call = op == prm_op::add ? table.add : op == prm_op::mod ? table.mod : table.del;
  return call(hdl, &request, 1);
}

/// Writes one entry, by default the one common to all NPs.
template <typename Key, typename Image>
u32 write_entry(u64 hdl, const np_table& table, prm_op op, Key key, const Image& image,
                const request_options& options = {}) {
  prm_attr request = make_request(key, image, options);
  return send_request(hdl, table, op, request);
}

// ---- Per NP

/// The running NPs, in the platform's order.
class running_nps {
 public:
  running_nps();

  const u32* begin() const { return nps_.data(); }
  const u32* end() const { return nps_.data() + count_; }
  bool empty() const { return count_ == 0; }
  u32 front() const { return nps_[0]; }

 private:
  std::array<u32, FIB_HAL_MAX_NP> nps_{};
  u32 count_ = 0;
};

/// The first of running_nps(), without asking the platform for the others; FIB_HAL_MAX_NP when
/// none runs. An update that keeps one image per NP builds it in the first NP's.
u32 first_running_np();

/// One statistics word for each NP: the counter that an entry's copy on that NP counts on.
using stats_per_np = u32[FIB_HAL_MAX_NP];

/// Whether an NP on which the source has no counter (a word of 0) keeps the word it had.
enum class unset_words { copied, kept };

/// Copies the statistics word of each NP in `nps`.
inline void copy_stats_words(stats_per_np& to, const stats_per_np& from,
                             unset_words unset = unset_words::copied, const running_nps& nps = {}) {
  for (const u32 np : nps) {
    if (unset == unset_words::copied || from[np] != 0) to[np] = from[np];
  }
}

/// Points each NP in `nps` at the counter of entries that have none of their own.
inline void use_default_stats_words(stats_per_np& to, const running_nps& nps = {}) {
  for (const u32 np : nps) to[np] = default_stats_word(np);
}

enum class stop_at { invalid_data, any_failure, nothing };

/// Where object types differ in how they walk the NPs.
struct per_np_rules {
  stop_at stop = stop_at::invalid_data;
  bool skip_down = false;  ///< Leave out a running NP that is not reported up.
  bool exists_ok = false;
  u32 flags = 0;  ///< Of the requests that write_per_np sends.
};

/// Runs `step(np)` for each running NP and answers the first failure.
template <typename Step>
u32 for_each_np(const per_np_rules& rules, Step step) {
  u32 status = 0;
  for (const u32 np : running_nps()) {
    if (rules.skip_down && !fib_hal_kord_is_np_up(np)) continue;
    const u32 rc = rules.exists_ok ? exists_is_ok(step(np)) : step(np);
    keep_first_failure(status, rc);
    if (rules.stop == stop_at::any_failure && rc != 0) break;
    if (rules.stop == stop_at::invalid_data && rc == PRM_INVALID_DATA) break;
  }
  return status;
}

/// Writes the image `build(np)` on each running NP and answers the first failure.
template <typename Key, typename Build>
u32 write_per_np(u64 hdl, const np_table& table, prm_op op, Key key, Build build,
                 const per_np_rules& rules = {}) {
  return for_each_np(rules, [&](u32 np) {
    return write_entry(hdl, table, op, key, build(np), {.np = np, .flags = rules.flags});
  });
}

// ---- Giving back

/// Deletes one entry and keeps its index, unless the flags say otherwise.
template <typename Key>
u32 delete_entry(u64 hdl, const np_table& table, Key key, const request_options& options = {}) {
  prm_attr request = make_key_request(key, table.image_size, options);
  return send_request(hdl, table, prm_op::del, request);
}

/// Deletes a block from its last entry down, and gives it back with the first. A failure ends the
/// walk and leaves the block reserved, so the call can be repeated.
u32 delete_block(u64 hdl, const np_table& table, u32 base, u32 count = 1, u32 np = PRM_ALL_NPS);

enum kord_buddy_tbl : u32 {
  KORD_BUDDY_IP_LEAF = 4,
  KORD_BUDDY_R_LDI = 6,
  KORD_BUDDY_NR_LDI = 7,
  KORD_BUDDY_TX_ADJ = 12,
};

/// delete_block by kind of table. It never frees an NR-LDI block at 0, and leaves `*base`.
KORD_EXPORT u32 fib_hal_kord_buddy_del_release(u64 hdl, u32 np, u32 kind, const u32* base,
                                               u32 count);

// These give back an index at which nothing was written.
u32 release_tx_adj(u64 hdl, u32 index);
u32 release_rx_adj(u64 hdl, u32 index);
u32 release_te_nh(u64 hdl, u32 index);
u32 release_ip_leaf(u64 hdl, u32 index);
u32 release_nr_ldi(u64 hdl, u32 index);
