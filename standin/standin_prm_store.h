// The containers behind the NP tables. They live in the card's state, cost constant time per
// request, and leave locking and the rules of each table to their user.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <span>

#include "standin_state.h"
#include "standin_tables.h"

namespace standin::prm {

using bytes = std::span<const u8>;

/// Bit n stands for NP n.
using np_mask = u8;
inline constexpr np_mask EVERY_NP = 0xFF;

/// The NPs' copies of one entry. NPs that were written together share their bytes.
class stored_entry {
 public:
  void write(np_mask nps, bytes image);
  void erase(np_mask nps);

  /// The copy of the lowest of `nps` that has one; empty when none has.
  bytes read(np_mask nps) const;

  bool empty() const { return !first_; }
  bool is_common() const { return first_ && first_->nps == EVERY_NP; }

 private:
  /// Followed by `size` bytes.
  struct [[gnu::packed, gnu::aligned(4)]] copy {
    copy* next;
    u16 size;
    np_mask nps;

    u8* data() { return reinterpret_cast<u8*>(this + 1); }
  };

  copy* first_ = nullptr;
};

/// A buddy allocator over offsets from 0, with room for an entry at each. It grows as it is used,
/// so that a large table costs nothing while it is empty.
class index_space {
 public:
  static constexpr u32 MAX_ORDER = 8;
  static constexpr u32 MAX_BLOCK = 1u << MAX_ORDER;

  struct slot {
    stored_entry entry;
    u32 previous_free;
    u32 next_free;
    u8 order;  ///< Of the slot's block; in a free block only the first slot has it.
    bool starts_free_block;
    bool reserved;
    bool from_pool;
    bool holds_route;
    table written_as;  ///< Tables that share a space still have entries of their own.

    u32 block_size() const { return 1u << order; }
  };

  index_space() { first_free_.fill(NONE); }

  /// Reserves a block of `size` slots, a power of two, that ends at or below `limit`.
  std::optional<u32> reserve(u32 size, u32 limit, bool from_pool);

  /// Turns a reserved block into blocks of `size` slots, which are released one by one.
  void split(u32 base, u32 size);

  /// The block's entries must have been erased.
  void release(u32 base);

  /// Null unless the offset is reserved.
  slot* find(u32 offset);

  u32 extent() const { return static_cast<u32>(slots_.size()); }
  u32 reserved() const { return reserved_; }
  u32 lent_by_pool() const { return lent_by_pool_; }

 private:
  static constexpr u32 NONE = ~0u;

  void push_free(u32 base, u32 order);
  void unlink_free(u32 base);

  std::deque<slot, state_allocator<slot>> slots_;
  std::array<u32, MAX_ORDER + 1> first_free_;
  u32 reserved_ = 0;
  u32 lent_by_pool_ = 0;
};

/// A hash table whose keys all have one size. It is open-addressed and keeps each hash beside its
/// pointer, so that a request costs one cache miss however large the table is.
class key_table {
 public:
  /// Followed by its key.
  struct node {
    stored_entry entry;
    u32 leaf_index;  ///< A route has this in place of an entry.
    u32 key_size;

    bytes key() const { return {reinterpret_cast<const u8*>(this + 1), key_size}; }
  };

  node* find(bytes key) const;

  /// The key must be new.
  node& insert(bytes key);

  /// The node's entry must have been erased.
  void remove(node& gone);

  u32 size() const { return size_; }

  template <typename Visit>
  void for_each(Visit visit) const {
    for (const bucket& each : buckets_) {
      if (each.held) visit(*each.held);
    }
  }

 private:
  struct bucket {
    size_t hash;
    node* held;
  };

  size_t wrap(size_t position) const { return position & (buckets_.size() - 1); }
  void place(bucket added);

  state_vector<bucket> buckets_;
  u32 size_ = 0;
};

}  // namespace standin::prm
