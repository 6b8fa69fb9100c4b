// The NP tables and their rules, below the resource manager's request records. Every operation
// answers 0 or a status, and changes nothing when it refuses.
#pragma once

#include <mutex>

#include "standin_prm.h"
#include "standin_prm_store.h"

namespace standin::prm {

enum class table_kind {
  indexed,     ///< The key is a reserved logical pointer.
  any_key,     ///< A write or a delete does not care whether the key exists.
  strict_key,  ///< An add wants a new key; a modify or a delete, a known one.
  route,       ///< Strict, and the result is kept in `ip_leaf`.
};

struct table_info {
  const char* name;
  table_kind kind;
  u32 key_size;
  u32 first_pointer = 0;
  u32 pointer_count = 0;
};

const table_info& info_of(table which);

/// The table whose reservations serve `which`.
inline table space_of(table which) { return which == table::gre_encap ? table::tx_adj : which; }

enum class write_op { add, mod, del };

/// A route's key as its table keeps it: the prefix, then the VRF and the length.
class route_key {
 public:
  /// A short prefix is padded with zeros.
  route_key(table which, u32 vrf, bytes prefix, u32 length);
  explicit route_key(bytes stored);

  bytes stored() const { return {bytes_.data(), size_}; }
  bytes prefix() const { return stored().first(size_ - 2 * sizeof(u32)); }
  u32 vrf() const;
  u32 length() const;

 private:
  std::array<u8, 28> bytes_{};
  size_t size_;
};

/// The first four bytes of a key, as a number.
u32 leading_word(bytes key);

class np_tables {
 public:
  /// Fills the reply of the request.
  u32 reserve(table which, prm_rsv_attr& request, bool from_pool);
  u32 release(table which, u32 base);
  u32 release_upper_half(table which, u32 base);

  u32 write(table which, write_op op, u32 np, bytes key, bytes result);
  u32 write_route(table which, write_op op, u32 np, const route_key& key, u32 leaf_index,
                  bytes result);
  u32 delete_and_release(table which, u32 np, u32 index);

  /// Null when no NP has the entry.
  const stored_entry* find(table which, bytes key);
  /// Empty when the NP does not have the entry.
  bytes read(table which, bytes key, u32 np);

  /// Null unless the logical pointer is reserved.
  index_space::slot* slot_at(table which, u32 index);
  /// The size of the block that starts at `base`, or 0.
  u32 block_size(table which, u32 base);

  /// Empty for a table that is not indexed.
  const index_space& space(table which) { return spaces_[space_of(which)]; }
  /// Empty for an indexed table.
  const key_table& keys(table which) const { return keys_[which]; }

  u32 entry_count(table which) const { return keys_[which].size() + written_indices_[which]; }
  u64 writes() const { return writes_; }

 private:
  u32 write_indexed(table which, write_op op, u32 np, u32 index, bytes result);
  u32 write_keyed(table which, write_op op, u32 np, bytes key, bytes result);
  void write_slot(table which, index_space::slot& slot, write_op op, u32 np, bytes result);
  u32 check_release(table which, u32 base);
  void drop_block(table which, u32 base);

  per_table<index_space> spaces_;
  per_table<key_table> keys_;
  per_table<u32> written_indices_;
  u64 writes_ = 0;
};

/// The card's tables, locked for as long as this lives.
class locked_tables {
 public:
  locked_tables();
  np_tables* operator->() const { return &tables_; }

 private:
  std::lock_guard<std::mutex> lock_;
  np_tables& tables_;
};

}  // namespace standin::prm
