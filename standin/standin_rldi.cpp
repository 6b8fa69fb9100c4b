#include "standin_rldi.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "standin_calls.h"
#include "standin_state.h"

using namespace standin;

namespace {

using ipv6_address = std::array<u8, 16>;

/// No index is handed out twice, so a stale one is always recognised.
struct compressed_next_hops {
  struct use {
    ipv6_address address;
    u32 refs;
  };

  u32 last_index = 0x6600;
  u64 all_refs = 0;
  state_map<ipv6_address, u32> index_of;
  state_map<u32, use> by_index;
};
std::mutex compression_mutex;

const holdings_source compression_holdings([](holdings& held) {
  const auto& table = persistent<compressed_next_hops>();
  const std::lock_guard lock(compression_mutex);
  held["references to compressed IPv6 next hops"] = table.all_refs;
});

u32 lookup_v6_compressed_nh(hal_path_prefix* prefix, u32* index, u32 lookup_only) {
  if (const u32 rc = calls::enter(__func__, {lookup_only})) return rc;
  ipv6_address address;
  if (!prefix->addr || prefix->addr_len != address.size()) return EINVAL;
  std::memcpy(address.data(), prefix->addr, address.size());

  auto& table = persistent<compressed_next_hops>();
  const std::lock_guard lock(compression_mutex);
  if (!table.index_of.contains(address)) {
    if (lookup_only) return ENOENT;
    table.index_of[address] = ++table.last_index;
    table.by_index[table.last_index] = {address, 0};
  }
  *index = table.index_of[address];
  if (!lookup_only) {
    ++table.by_index[*index].refs;
    ++table.all_refs;
  }
  return 0;
}

u32 delete_v6_compressed_nh(u32 index) {
  if (const u32 rc = calls::enter(__func__, {index})) return rc;
  auto& table = persistent<compressed_next_hops>();
  const std::lock_guard lock(compression_mutex);
  const auto found = table.by_index.find(index);
  if (found == table.by_index.end()) {
    return calls::illegal("compressed next hop %#x is released but not held", index);
  }
  --table.all_refs;
  if (--found->second.refs == 0) {
    table.index_of.erase(found->second.address);
    table.by_index.erase(found);
  }
  return 0;
}

}  // namespace

u32 card::compressed_next_hop_refs(u32 index) {
  const auto& table = persistent<compressed_next_hops>();
  const std::lock_guard lock(compression_mutex);
  const auto found = table.by_index.find(index);
  return found == table.by_index.end() ? 0 : found->second.refs;
}

fib_hal_nh_compr_lkup_fn fib_hal_get_nh_compr_lkup_fn() { return lookup_v6_compressed_nh; }

fib_hal_nh_compr_del_fn fib_hal_get_nh_compr_del_fn() { return delete_v6_compressed_nh; }

u32 fib_hal_get_pholdr_mod_table(u32* ecmp_table_base) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  *ecmp_table_base = card::IGP_ECMP_TABLE_BASE;
  return 0;
}
