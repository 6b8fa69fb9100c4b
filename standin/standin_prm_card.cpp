// Looking at the NP tables from outside.
#include <algorithm>
#include <cstdio>
#include <string>

#include "standin_prm_tables.h"

namespace standin::card {
namespace {

using prm::bytes;
using prm::info_of;
using prm::locked_tables;
using prm::table_kind;

// Lets tests and the host look at the tables without changing them. The functions find entries,
// routes or blocks through a locked_tables object and return copies, which stay valid once that
// object is gone. A listing keeps one such object from start to end. Nothing here passes through
// calls::enter, so looking leaves no trace in the call log.
image copy_of(bytes stored) { return {stored.begin(), stored.end()}; }

image key_of(u32 index) { return copy_of({reinterpret_cast<const u8*>(&index), sizeof index}); }

// Tables that share reservations share their numbering, so the first pointer is that of the table
// that owns the space.
u32 first_pointer(table which) { return info_of(prm::space_of(which)).first_pointer; }

route route_of(const locked_tables& tables, table which, const prm::key_table::node& node) {
  const prm::route_key key(node.key());
  return {key.vrf(), copy_of(key.prefix()), key.length(), node.leaf_index,
          copy_of(tables->read(which, node.key(), PRM_ALL_NPS))};
}

std::optional<route> find_route(table which, u32 vrf, const image& prefix, u32 length) {
  const locked_tables tables;
  // The node belongs to the tables, so the same locked_tables object has to last until route_of
  // has copied from it.
  const auto* node = tables->keys(which).find(prm::route_key(which, vrf, prefix, length).stored());
  if (!node) return std::nullopt;
  return route_of(tables, which, *node);
}

void print_hex(std::ostream& out, const image& data) {
  for (const u8 byte : data) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    out << digits;
  }
}

const holdings_source table_holdings([](holdings& held) {
  for (const table which : ALL_TABLES) {
    const std::string name = name_of(which);
    held[name + " entries"] = entry_count(which);
    // Tables that share a space would report the same reservations twice, so these are counted
    // under the space's owner alone.
    if (prm::space_of(which) != which) continue;
    held[name + " reserved"] = reserved_count(which);
    held[name + " from the pool"] = pool_use(which);
  }
});

}  // namespace

image entry(table which, u32 index, u32 np) { return entry(which, key_of(index), np); }

image entry(table which, const image& key, u32 np) {
  image padded = key;
  // Adds zeros up to the table's key size, or cuts a longer key: with 8-byte keys, an index fills
  // the first four. A route's key is passed on as it is.
  if (info_of(which).kind != table_kind::route) padded.resize(info_of(which).key_size);
  const locked_tables tables;
  return copy_of(tables->read(which, padded, np));
}

u32 listed_entry::index() const { return prm::leading_word(key); }

std::ostream& operator<<(std::ostream& out, const listed_entry& listed) {
  print_hex(out << "key ", listed.key);
  print_hex(out << " on NP " << listed.np << ": ", listed.bytes);
  return out;
}

std::vector<listed_entry> entries(table which) {
  const locked_tables tables;
  std::vector<listed_entry> listed;
  const auto list = [&](const image& key) {
    const prm::stored_entry* stored = tables->find(which, key);
    // A reserved index with nothing written has a slot but no entry, and is left out.
    if (!stored) return;
    if (stored->is_common()) {
      listed.push_back({key, PRM_ALL_NPS, copy_of(stored->read(prm::EVERY_NP))});
      return;
    }
    // The copies are held by NP here, and `read` takes a mask: NP 2 is asked for as 4.
    for (u32 np = 0; np < FIB_HAL_MAX_NP; ++np) {
      const bytes copy = stored->read(1u << np);
      if (!copy.empty()) listed.push_back({key, np, copy_of(copy)});
    }
  };

  tables->keys(which).for_each([&](const auto& node) { list(copy_of(node.key())); });
  // Comes before the indexed entries are added, which arrive by rising index. Sorting those by key
  // bytes would upset that: on a little-endian host, 256 starts with a zero byte and would precede
  // 1.
  std::sort(listed.begin(), listed.end());
  for (u32 offset = 0; offset < tables->space(which).extent(); ++offset) {
    const u32 index = first_pointer(which) + offset;
    if (tables->slot_at(which, index)) list(key_of(index));
  }
  return listed;
}

u32 entry_count(table which) { return locked_tables()->entry_count(which); }

u64 np_writes() { return locked_tables()->writes(); }

std::optional<route> ipv4_route(u32 vrf, const image& prefix, u32 length) {
  return find_route(table::ipv4_leaf, vrf, prefix, length);
}

std::optional<route> ipv6_route(u32 vrf, const image& prefix, u32 length) {
  return find_route(table::ipv6_leaf, vrf, prefix, length);
}

std::optional<route> link_local_route(const image& prefix) {
  return find_route(table::ipv6_ll_leaf, 0, prefix, 0);
}

std::vector<route> routes(table which) {
  std::vector<route> listed;
  if (info_of(which).kind != table_kind::route) return listed;
  const locked_tables tables;
  tables->keys(which).for_each(
      [&](const auto& node) { listed.push_back(route_of(tables, which, node)); });
  std::sort(listed.begin(), listed.end());
  return listed;
}

bool is_reserved(table which, u32 index) { return locked_tables()->slot_at(which, index); }

u32 block_size(table which, u32 base) { return locked_tables()->block_size(which, base); }

std::vector<block> blocks(table which) {
  const locked_tables tables;
  std::vector<block> listed;
  for (u32 offset = 0; offset < tables->space(which).extent(); ++offset) {
    const u32 base = first_pointer(which) + offset;
    // The size is 0 except at a block's base, so a block of 4 at 8 is listed once, and 9 to 11 are
    // passed over.
    if (const u32 size = tables->block_size(which, base)) {
      listed.push_back({base, size, tables->slot_at(which, base)->from_pool});
    }
  }
  return listed;
}

u32 reserved_count(table which) { return locked_tables()->space(which).reserved(); }

u32 pool_use(table which) { return locked_tables()->space(which).lent_by_pool(); }

}  // namespace standin::card
