// What tests, the host and the rest of the stand-in see of the resource manager's tables.
// Nothing here is logged or can be made to fail.
#pragma once

#include <optional>
#include <vector>

#include "prm.h"
#include "standin_tables.h"

namespace standin {

/// Both handles lead to the same tables; any other is illegal.
inline constexpr u64 IPV4_PRM_HANDLE = 0x70726D0004;
inline constexpr u64 IPV6_PRM_HANDLE = 0x70726D0006;

/// The answer for an entry that a read, a modify or a delete needs and does not find.
inline constexpr u32 PRM_NOT_FOUND = 0x4B2F0400;

using image = std::vector<u8>;

namespace card {

// ---- Entries

/// One NP's copy of an entry, or with PRM_ALL_NPS that of the lowest NP that has one; empty when
/// there is none. A key is padded with zeros to the table's key size, and `index` also serves as a
/// key of up to four bytes.
image entry(table which, u32 index, u32 np = PRM_ALL_NPS);
image entry(table which, const image& key, u32 np = PRM_ALL_NPS);

struct listed_entry {
  image key;
  u32 np;  ///< PRM_ALL_NPS for an entry that was last written for all NPs at once.
  image bytes;

  /// The key's first four bytes: in an indexed table, the logical pointer.
  u32 index() const;
  auto operator<=>(const listed_entry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const listed_entry& listed);

/// Every copy of every entry, in an order that depends on the table's contents alone.
std::vector<listed_entry> entries(table which);

/// How many indices or keys are written, on however many NPs.
u32 entry_count(table which);

/// How many add, modify and delete requests have reached the NPs since the cold start.
u64 np_writes();

// ---- Routes

/// A route's result is the `ip_leaf` entry at its leaf index, so both tables list it.
struct route {
  u32 vrf;
  image prefix;
  u32 length;
  u32 leaf_index;
  image result;

  auto operator<=>(const route&) const = default;
};

/// An exact match. The prefix is in network order, and is padded with zeros.
std::optional<route> ipv4_route(u32 vrf, const image& prefix, u32 length);
std::optional<route> ipv6_route(u32 vrf, const image& prefix, u32 length);
/// A link-local route has VRF 0 and length 0.
std::optional<route> link_local_route(const image& prefix);

/// All routes of `ipv4_leaf`, `ipv6_leaf` or `ipv6_ll_leaf`, sorted.
std::vector<route> routes(table which);

// ---- Reservations. `tx_adj` and `gre_encap` share theirs.

bool is_reserved(table which, u32 index);

/// The size of the block that starts at `base`; 0 when none does.
u32 block_size(table which, u32 base);

struct block {
  u32 base;
  u32 size;
  bool from_pool;

  bool operator==(const block&) const = default;
};

/// In ascending order; none for a table that is not indexed.
std::vector<block> blocks(table which);

/// How many indices are reserved, those lent by the pool included.
u32 reserved_count(table which);
u32 pool_use(table which);

}  // namespace card

namespace prm {

/// For platform libraries that free entries themselves: deletes `count` entries from `base` on and
/// gives their block back. It refuses, and records as illegal, what the table's delete would.
u32 delete_and_release(u64 hdl, table which, u32 np, u32 base, u32 count);

}  // namespace prm
}  // namespace standin
