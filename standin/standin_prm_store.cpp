#include "standin_prm_store.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

namespace standin::prm {

// ---- stored_entry

void stored_entry::write(np_mask nps, bytes image) {
  const bool fits_in_place = first_ && first_->nps == nps && first_->size == image.size();
  if (!fits_in_place) {
    erase(nps);
    first_ = new (state_alloc(sizeof(copy) + image.size()))
        copy{first_, static_cast<u16>(image.size()), nps};
  }
  // Not std::ranges::copy, which copies into the packed record one byte at a time.
  std::memcpy(first_->data(), image.data(), image.size());
}

void stored_entry::erase(np_mask nps) {
  for (copy* each = std::exchange(first_, nullptr); each;) {
    copy* const next = each->next;
    each->nps &= ~nps;
    if (each->nps) {
      each->next = std::exchange(first_, each);
    } else {
      state_free(each, sizeof(copy) + each->size);
    }
    each = next;
  }
}

bytes stored_entry::read(np_mask nps) const {
  bytes found;
  int lowest = FIB_HAL_MAX_NP;
  for (copy* each = first_; each; each = each->next) {
    const int np = std::countr_zero(static_cast<np_mask>(each->nps & nps));
    if (np < lowest) {
      lowest = np;
      found = {each->data(), each->size};
    }
  }
  return found;
}

// ---- index_space

std::optional<u32> index_space::reserve(u32 size, u32 limit, bool from_pool) {
  const u32 wanted = std::countr_zero(size);
  u32 order = wanted;
  while (order < MAX_ORDER && first_free_[order] == NONE) ++order;
  if (first_free_[order] == NONE) {
    if (extent() + MAX_BLOCK > limit) return std::nullopt;
    slots_.resize(extent() + MAX_BLOCK);
    push_free(extent() - MAX_BLOCK, MAX_ORDER);
  }

  const u32 base = first_free_[order];
  unlink_free(base);
  while (order > wanted) {
    --order;
    push_free(base + (1u << order), order);
  }

  for (u32 i = 0; i < size; ++i) {
    slot& taken = slots_[base + i];
    taken.order = wanted;
    taken.reserved = true;
    taken.from_pool = from_pool;
  }
  reserved_ += size;
  if (from_pool) lent_by_pool_ += size;
  return base;
}

void index_space::split(u32 base, u32 size) {
  const u32 whole = slots_[base].block_size();
  for (u32 i = 0; i < whole; ++i) slots_[base + i].order = std::countr_zero(size);
}

void index_space::release(u32 base) {
  const slot first = slots_[base];
  for (u32 i = 0; i < first.block_size(); ++i) slots_[base + i] = {};
  reserved_ -= first.block_size();
  if (first.from_pool) lent_by_pool_ -= first.block_size();

  u32 order = first.order;
  for (; order < MAX_ORDER; ++order) {
    const u32 buddy = base ^ (1u << order);
    if (!slots_[buddy].starts_free_block || slots_[buddy].order != order) break;
    unlink_free(buddy);
    base = std::min(base, buddy);
  }
  push_free(base, order);
}

index_space::slot* index_space::find(u32 offset) {
  if (offset >= extent()) return nullptr;
  slot& found = slots_[offset];
  return found.reserved ? &found : nullptr;
}

void index_space::push_free(u32 base, u32 order) {
  slot& first = slots_[base];
  first.order = order;
  first.starts_free_block = true;
  first.previous_free = NONE;
  first.next_free = std::exchange(first_free_[order], base);
  if (first.next_free != NONE) slots_[first.next_free].previous_free = base;
}

void index_space::unlink_free(u32 base) {
  slot& first = slots_[base];
  first.starts_free_block = false;
  u32& link = first.previous_free == NONE ? first_free_[first.order]
                                          : slots_[first.previous_free].next_free;
  link = first.next_free;
  if (first.next_free != NONE) slots_[first.next_free].previous_free = first.previous_free;
}

// ---- key_table

namespace {

size_t hash_of(bytes key) {
  return std::hash<std::string_view>{}({reinterpret_cast<const char*>(key.data()), key.size()});
}

}  // namespace

key_table::node* key_table::find(bytes key) const {
  if (size_ == 0) return nullptr;
  const size_t hash = hash_of(key);
  for (size_t at = wrap(hash); buckets_[at].held; at = wrap(at + 1)) {
    const bucket& tried = buckets_[at];
    if (tried.hash == hash && std::ranges::equal(tried.held->key(), key)) return tried.held;
  }
  return nullptr;
}

key_table::node& key_table::insert(bytes key) {
  if (size_ >= buckets_.size() / 4 * 3) {
    state_vector<bucket> old(std::max<size_t>(16, buckets_.size() * 2));
    old.swap(buckets_);
    for (const bucket& each : old) {
      if (each.held) place(each);
    }
  }

  auto* added =
      new (state_alloc(sizeof(node) + key.size())) node{{}, 0, static_cast<u32>(key.size())};
  std::memcpy(added + 1, key.data(), key.size());
  place({hash_of(key), added});
  ++size_;
  return *added;
}

void key_table::remove(node& gone) {
  size_t hole = wrap(hash_of(gone.key()));
  while (buckets_[hole].held != &gone) hole = wrap(hole + 1);

  // A search stops at the first empty bucket, so whatever had to step over this one moves up.
  for (size_t at = wrap(hole + 1); buckets_[at].held; at = wrap(at + 1)) {
    if (wrap(at - buckets_[at].hash) >= wrap(at - hole)) {
      buckets_[hole] = buckets_[at];
      hole = at;
    }
  }
  buckets_[hole] = {};
  --size_;
  state_free(&gone, sizeof(node) + gone.key_size);
}

void key_table::place(bucket added) {
  size_t at = wrap(added.hash);
  while (buckets_[at].held) at = wrap(at + 1);
  buckets_[at] = added;
}

}  // namespace standin::prm
