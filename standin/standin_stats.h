// The card's counters: one allocator behind every statistics call. No word is handed out twice, so
// a stale one is always recognised.
#pragma once

#include <span>

#include "plat_types.h"

namespace standin {

/// For the stand-in's own calls. `words` is indexed by NP number.
namespace stats {

enum class kind : u8 { interface, next_hop, te_tunnel, label, srv6_leaf, multicast };

/// Stores a word for each NP: new ones, unless `words` hold an allocation of that kind already. The
/// word after each is the same object's too.
void allocate(kind owner, std::span<u32> words);

/// Leaves `words` as they are. Freeing what is not allocated is illegal.
u32 release(kind owner, std::span<const u32> words);

}  // namespace stats

namespace card {

/// Whether a statistics word belongs to an allocation.
bool is_counter(u32 word);

/// The word of the counter that entries without one of their own share; it is never freed.
constexpr u32 np_stats_base(u32 np) { return (np + 1) << 28; }

// What a counter reads, since the card forwards nothing.
constexpr u64 packets_of(u32 word) { return word % 1000 + 1; }
constexpr u64 bytes_of(u32 word) { return packets_of(word) * 64; }

}  // namespace card
}  // namespace standin
