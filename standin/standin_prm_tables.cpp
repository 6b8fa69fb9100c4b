#include "standin_prm_tables.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "standin_calls.h"
#include "standin_config.h"

namespace standin::prm {
namespace {

using enum table_kind;

constexpr u32 ROUTE_KEY_SUFFIX = 2 * sizeof(u32);

// In the order of `table`. No two ranges of pointers overlap, so that a pointer used in the wrong
// table is refused, and all fit the 24 bits that an NP key has for them.
constexpr table_info TABLES[] = {
    {"rpf_strict", indexed, 4, 0x001000, 0x00F000},
    {"tx_adj", indexed, 4, 0x100000, 0x100000},
    {"rx_adj", indexed, 4, 0x200000, 0x100000},
    {"nhindex", any_key, 4},
    {"te_nh", indexed, 4, 0x300000, 0x100000},
    {"sr_te_lspa", indexed, 4, 0x010000, 0x030000},
    {"srv6_array", indexed, 4, 0x040000, 0x040000},
    {"srv6_glb_encap", any_key, 1},
    {"srv6_info", indexed, 4, 0x080000, 0x040000},
    {"srv6_local_sid", strict_key, 2},
    {"nr_ldi", indexed, 4, 0x400000, 0x200000},
    {"r_ldi", indexed, 4, 0x600000, 0x200000},
    {"ip_leaf", indexed, 4, 0x800000, 0x800000},
    {"ipv4_leaf", route, 4},
    {"ipv6_leaf", route, 16},
    {"ipv6_ll_leaf", route, 20},
    {"label_ufib", any_key, 8},
    {"label_rpf", strict_key, 4},
    {"p2mp_mpls_lpbck", any_key, 12},
    {"l2vpn_ldi", indexed, 4, 0x0C0000, 0x040000},
    {"gre_encap", indexed, 4},  // Has the pointers of tx_adj.
    {"gre_ifh2index", any_key, 36},
    {"lisp_inst_hash", strict_key, 36},
};
static_assert(std::size(TABLES) == TABLE_COUNT);

std::mutex tables_mutex;

u32 offset_of(table which, u32 index) { return index - info_of(space_of(which)).first_pointer; }

/// No NP at all for a number that names none.
np_mask mask_of(u32 np) {
  if (np == PRM_ALL_NPS) return EVERY_NP;
  return np < FIB_HAL_MAX_NP ? 1u << np : 0;
}

u32 check_write(table which, write_op op, u32 np, bytes result) {
  if (!mask_of(np)) return calls::illegal("%s: write for NP %u", name_of(which), np);
  if (op != write_op::del && result.empty()) {
    return calls::illegal("%s: write without a result", name_of(which));
  }
  return 0;
}

void apply(stored_entry& entry, write_op op, u32 np, bytes result) {
  // Once the copies go their own ways, nobody will rewrite or delete those of absent NPs.
  if (np != PRM_ALL_NPS && entry.is_common()) {
    np_mask absent = EVERY_NP;
    for (const u32 running : config().running_nps) absent &= ~mask_of(running);
    entry.erase(absent);
  }

  if (op == write_op::del) {
    entry.erase(mask_of(np));
  } else {
    entry.write(mask_of(np), result);
  }
}

}  // namespace

const table_info& info_of(table which) { return TABLES[static_cast<size_t>(which)]; }

u32 leading_word(bytes key) {
  u32 word = 0;
  std::copy_n(key.begin(), std::min(key.size(), sizeof word), reinterpret_cast<u8*>(&word));
  return word;
}

route_key::route_key(table which, u32 vrf, bytes prefix, u32 length) {
  const size_t prefix_size = info_of(which).key_size;
  const u32 suffix[] = {vrf, length};
  std::copy_n(prefix.begin(), std::min(prefix.size(), prefix_size), bytes_.begin());
  std::memcpy(&bytes_[prefix_size], suffix, ROUTE_KEY_SUFFIX);
  size_ = prefix_size + ROUTE_KEY_SUFFIX;
}

route_key::route_key(bytes stored) : size_(stored.size()) {
  std::ranges::copy(stored, bytes_.begin());
}

u32 route_key::vrf() const { return leading_word(stored().last(ROUTE_KEY_SUFFIX)); }
u32 route_key::length() const { return leading_word(stored().last(sizeof(u32))); }

locked_tables::locked_tables() : lock_(tables_mutex), tables_(persistent<np_tables>()) {}

// ---- Reservations

u32 np_tables::reserve(table which, prm_rsv_attr& request, bool from_pool) {
  if (request.np_id != PRM_ALL_NPS) {
    return calls::illegal("%s: reserve for NP %u", name_of(which), request.np_id);
  }
  if (request.num_request == 0) return PRM_INVALID_DATA;
  if (request.num_request > index_space::MAX_BLOCK) return PRM_NO_SUFFICIENT_BLOCK;

  const table owner = space_of(which);
  index_space& space = spaces_[owner];
  const card_config& card = config();
  const u32 table_size = std::min(card.table_size[which], card.table_size[owner]);
  const u32 size = std::max(std::bit_ceil(request.num_request), config().min_block_size);
  const bool has_room = from_pool ? space.lent_by_pool() + size <= card.pool_size[owner]
                                  : space.reserved() - space.lent_by_pool() + size <= table_size;
  if (!has_room) return PRM_NO_SUFFICIENT_BLOCK;

  const auto offset = space.reserve(size, info_of(owner).pointer_count, from_pool);
  if (!offset) return PRM_NO_SUFFICIENT_BLOCK;
  // The two entries of a protected pair are freed separately.
  if (which == table::te_nh) space.split(*offset, 1);

  request.base_lptr = info_of(owner).first_pointer + *offset;
  request.num_rsvd = size;
  request.num_logical_rsvd = request.num_request;
  request.hw_index = space.reserved();
  request.table_max = table_size;
  return 0;
}

u32 np_tables::release(table which, u32 base) {
  if (const u32 rc = check_release(which, base)) return rc;
  drop_block(which, base);
  return 0;
}

u32 np_tables::release_upper_half(table which, u32 base) {
  const u32 half = block_size(which, base) / 2;
  if (half == 0) return calls::illegal("%s: no block to halve at %#x", name_of(which), base);
  spaces_[space_of(which)].split(offset_of(which, base), half);
  drop_block(which, base + half);
  return 0;
}

u32 np_tables::check_release(table which, u32 base) {
  if (block_size(which, base) == 0) {
    return calls::illegal("%s: release of %#x, where no reserved block starts", name_of(which),
                          base);
  }
  if (slot_at(which, base)->holds_route) {
    return calls::illegal("%s: release of %#x, which a route holds", name_of(which), base);
  }
  return 0;
}

void np_tables::drop_block(table which, u32 base) {
  const u32 size = block_size(which, base);
  for (u32 i = 0; i < size; ++i) {
    write_slot(which, *slot_at(which, base + i), write_op::del, PRM_ALL_NPS, {});
  }
  spaces_[space_of(which)].release(offset_of(which, base));
}

index_space::slot* np_tables::slot_at(table which, u32 index) {
  return spaces_[space_of(which)].find(offset_of(which, index));
}

u32 np_tables::block_size(table which, u32 base) {
  const auto* slot = slot_at(which, base);
  return slot && offset_of(which, base) % slot->block_size() == 0 ? slot->block_size() : 0;
}

// ---- Writes

u32 np_tables::write(table which, write_op op, u32 np, bytes key, bytes result) {
  if (const u32 rc = check_write(which, op, np, result)) return rc;
  const u32 rc = info_of(which).kind == indexed
                     ? write_indexed(which, op, np, leading_word(key), result)
                     : write_keyed(which, op, np, key, result);
  if (rc == 0) ++writes_;
  return rc;
}

u32 np_tables::delete_and_release(table which, u32 np, u32 index) {
  if (const u32 rc = check_write(which, write_op::del, np, {})) return rc;
  const bool starts_block = block_size(which, index) != 0;
  const u32 rc =
      starts_block ? release(which, index) : write_indexed(which, write_op::del, np, index, {});
  if (rc == 0) ++writes_;
  return rc;
}

u32 np_tables::write_indexed(table which, write_op op, u32 np, u32 index, bytes result) {
  auto* slot = slot_at(which, index);
  if (!slot || slot->holds_route) {
    return calls::illegal("%s: %s at %#x, which %s", name_of(which),
                          op == write_op::del ? "delete" : "write", index,
                          slot ? "a route holds" : "is not reserved");
  }
  write_slot(which, *slot, op, np, result);
  return 0;
}

void np_tables::write_slot(table which, index_space::slot& slot, write_op op, u32 np,
                           bytes result) {
  if (!slot.entry.empty()) --written_indices_[slot.written_as];
  apply(slot.entry, op, np, result);
  if (op != write_op::del) slot.written_as = which;
  if (!slot.entry.empty()) ++written_indices_[slot.written_as];
}

u32 np_tables::write_keyed(table which, write_op op, u32 np, bytes key, bytes result) {
  key_table& keys = keys_[which];
  auto* node = keys.find(key);
  if (info_of(which).kind == strict_key) {
    const bool exists = node && !node->entry.read(mask_of(np)).empty();
    if (op == write_op::add && exists) return EEXIST;
    if (op != write_op::add && !exists) return PRM_NOT_FOUND;
  }

  if (!node) {
    if (op == write_op::del) return 0;
    if (keys.size() >= config().table_size[which]) return PRM_NO_SUFFICIENT_BLOCK;
    node = &keys.insert(key);
  }
  apply(node->entry, op, np, result);
  if (node->entry.empty()) keys.remove(*node);
  return 0;
}

u32 np_tables::write_route(table which, write_op op, u32 np, const route_key& key, u32 leaf_index,
                           bytes result) {
  if (np != PRM_ALL_NPS) return calls::illegal("%s: route for NP %u", name_of(which), np);
  if (const u32 rc = check_write(which, op, np, result)) return rc;

  key_table& keys = keys_[which];
  auto* node = keys.find(key.stored());
  const bool existed = node != nullptr;
  if (!existed && op != write_op::add) return PRM_NOT_FOUND;

  if (op == write_op::del) {
    drop_block(table::ip_leaf, node->leaf_index);
    keys.remove(*node);
    ++writes_;
    return 0;
  }

  auto* leaf = slot_at(table::ip_leaf, leaf_index);
  if (!existed || node->leaf_index != leaf_index) {
    if (!leaf || leaf->block_size() != 1 || leaf->holds_route) {
      return calls::illegal("%s: route at leaf index %#x, which is not reserved for it",
                            name_of(which), leaf_index);
    }
    if (existed) {
      drop_block(table::ip_leaf, node->leaf_index);
    } else {
      if (keys.size() >= config().table_size[which]) return PRM_NO_SUFFICIENT_BLOCK;
      node = &keys.insert(key.stored());
    }
    node->leaf_index = leaf_index;
    leaf->holds_route = true;
  }
  write_slot(table::ip_leaf, *leaf, op, np, result);
  ++writes_;
  return existed && op == write_op::add ? EEXIST : 0;
}

// ---- Reads

const stored_entry* np_tables::find(table which, bytes key) {
  if (info_of(which).kind == indexed) {
    const auto* slot = slot_at(which, leading_word(key));
    return slot && !slot->entry.empty() && slot->written_as == which ? &slot->entry : nullptr;
  }
  const auto* node = keys_[which].find(key);
  if (!node) return nullptr;
  return info_of(which).kind == route ? &slot_at(table::ip_leaf, node->leaf_index)->entry
                                      : &node->entry;
}

bytes np_tables::read(table which, bytes key, u32 np) {
  const stored_entry* entry = find(which, key);
  return entry ? entry->read(mask_of(np)) : bytes{};
}

}  // namespace standin::prm

const char* standin::name_of(table which) { return prm::info_of(which).name; }
