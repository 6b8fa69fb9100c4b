// What a recursive LDI holds besides its block: references to compressed IPv6 next hops, external
// label stacks, and the HAL's cache. The context records each, and only what it records is freed.

#include <arpa/inet.h>

#include <algorithm>

#include "fib_hal_kord_log.h"
#include "fib_hal_kord_rldi_internal.h"
#include "hal_global.h"
#include "kord_hw.h"
#include "plat_system.h"

// Takes, records and gives back the resources tied to the paths of a recursive LDI. A compressed
// IPv6 next hop is marked by a bit in the valid words, an external label stack by a mask bit and a
// non-zero index. The release functions go through all HAL_RLDI_MAX_PATHS paths but act only on
// what is recorded, and they erase each record once its release succeeds. init_v6_compression must
// run before IPv6 paths can take an index.
TRACE_FILE(rec_shldi);

namespace rldi {
namespace {

fib_hal_nh_compr_lkup_fn lookup_v6_compressed_nh;
fib_hal_nh_compr_del_fn delete_v6_compressed_nh;

constexpr u32 PATHS_PER_VALID_WORD = 4;

u32& valid_word(rldi_v6_next_hops& v6, u32 path) {
  return v6.nh_valid[path / PATHS_PER_VALID_WORD];
}
// Path 6 is bit 2 of word 1, mask 0x4, as % binds tighter than <<.
constexpr u32 valid_bit(u32 path) { return 1u << path % PATHS_PER_VALID_WORD; }
bool holds_index(rldi_v6_next_hops& v6, u32 path) { return valid_word(v6, path) & valid_bit(path); }

bool can_delete() {
  if (!delete_v6_compressed_nh) DBG_ERROR("V6 delete compressed function not initialized");
  return delete_v6_compressed_nh != nullptr;
}

bool give_back(rldi_v6_next_hops& v6, u32 path) {
  // The bit is cleared only after the delete succeeds, so a failed one stays recorded and a later
  // pass tries it again.
  if (delete_v6_compressed_nh(v6.v6_nh_idx[path]) != 0) return false;
  valid_word(v6, path) &= ~valid_bit(path);
  return true;
}

}  // namespace

void init_v6_compression() {
  lookup_v6_compressed_nh = fib_hal_get_nh_compr_lkup_fn();
  delete_v6_compressed_nh = fib_hal_get_nh_compr_del_fn();
}

u32 take_v6_next_hop(const path_build& build) {
  // Without the lookup function the path still builds, with nh_key left at 0 and nothing recorded
  // to release.
  if (!lookup_v6_compressed_nh) {
    TRACE_ERROR("V6 compressed lookup function not initialized");
    return 0;
  }

  hal_path_prefix& prefix = build.attr.nh_prefix[build.path];
  char address[INET6_ADDRSTRLEN];
  DBG_EVENT("IPv6 next hop of path %u: %s", build.path,
            qn_inet_ntop(AF_INET6, address_of(prefix), address, sizeof address));
  if (const u32 rc = lookup_v6_compressed_nh(&prefix, &prefix.compressed_idx, 0)) {
    TRACE_ERROR("V6 compressed lookup failed", rc, build.path);
    return rc;
  }
  prefix.addr = prefix.addr_buf;
  prefix.addr_len = sizeof prefix.compressed_idx;

  rldi_v6_next_hops& v6 = build.fill_buf.v6;
  build.entry.nh_key = v6.v6_nh_idx[build.path] = prefix.compressed_idx;
  // Set only after a successful lookup, since the release functions delete the index of a path
  // whose bit is set.
  valid_word(v6, build.path) |= valid_bit(build.path);
  DBG_EVENT("Saved compression idx=0x%x for path %u, nh_valid=0x%x\n", prefix.compressed_idx,
            build.path, valid_word(v6, build.path));
  return 0;
}

// Differs from delete_v6_next_hops only in its logging, which also covers paths below num_entries
// that hold nothing. The release itself is not bounded by num_entries.
void release_v6_next_hops(rldi_v6_next_hops& v6, u32 num_entries) {
  for (u32 path = 0; path < HAL_RLDI_MAX_PATHS; ++path) {
    const bool held = holds_index(v6, path);
    if (held || path < num_entries) {
      DBG_EVENT("Cleanup compression idx=0x%x of path %u, nh_valid=0x%x", v6.v6_nh_idx[path], path,
                valid_word(v6, path));
    }
    if (!held) continue;
    if (!can_delete()) return;
    if (!give_back(v6, path)) DBG_ERROR("Failed to delete nhindex!\n");
  }
}

void delete_v6_next_hops(rldi_v6_next_hops& v6) {
  for (u32 path = 0; path < HAL_RLDI_MAX_PATHS; ++path) {
    if (!holds_index(v6, path)) continue;
    if (!can_delete()) return;
    DBG_EVENT("Delete compression idx=0x%x for path %u\n", v6.v6_nh_idx[path], path);
    if (!give_back(v6, path)) DBG_ERROR("Failed to delete nhindex 0x%x!\n", v6.v6_nh_idx[path]);
  }
}

namespace {

bool holds_external_lspa(const rldi_pd_ctx& ctx, u32 path) {
  return (ctx.ext_lspa_mask & path_bit(path)) && ctx.ext_lspa[path] != 0;
}

}  // namespace

u32 free_external_lspas(rldi_pd_ctx& ctx) {
  // A build that failed may have left stacks on paths beyond the block's entries.
  for (u32 path = 0; path < HAL_RLDI_MAX_PATHS; ++path) {
    if (!holds_external_lspa(ctx, path)) continue;
    // Stops at the first failure. That path and those after it stay recorded, so another call
    // resumes there.
    if (const u32 rc = kord_hw_ldi_free_lspa(&ctx, path)) {
      TRACE_ERROR("Couldn't free the lspa", rc, path);
      return rc;
    }
    forget_external_lspa(ctx, path);
    ctx.num_labels[path] = 0;
  }
  return 0;
}

// Drops the records without freeing the stacks, for a context whose stacks another one now
// accounts for.
void forget_external_lspas(rldi_pd_ctx& ctx) {
  for (u32 path = 0; path < HAL_RLDI_MAX_PATHS; ++path) {
    if (!holds_external_lspa(ctx, path)) continue;
    forget_external_lspa(ctx, path);
    ctx.num_labels[path] = 0;
  }
}

// Copies the records, not the stacks: afterwards both contexts name the same ones, so only one may
// free them and the other has to forget them.
void copy_external_lspas(rldi_pd_ctx& to, const rldi_pd_ctx& from) {
  to.ext_lspa_mask = from.ext_lspa_mask;
  std::ranges::copy(from.ext_lspa, to.ext_lspa);
  std::ranges::copy(from.num_labels, to.num_labels);
}

void free_nh_cache(shldi_hal_pd_ctx* hal_ctx) {
  if (!hal_ctx || !hal_ctx->nh_cache) return;
  fib_hal_shm_free_v2(hal_ctx->nh_cache);
  hal_ctx->nh_cache = nullptr;
}

}  // namespace rldi
