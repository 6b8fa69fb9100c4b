// The names of the NP tables.
#pragma once

#include <array>
#include <ostream>

#include "plat_types.h"

namespace standin {

// The values serve as array indexes, so they must run from 0 without gaps.
enum class table : u8 {
  rpf_strict,
  tx_adj,
  rx_adj,
  nhindex,
  te_nh,
  sr_te_lspa,
  srv6_array,
  srv6_glb_encap,
  srv6_info,
  srv6_local_sid,
  nr_ldi,
  r_ldi,
  ip_leaf,
  ipv4_leaf,
  ipv6_leaf,
  ipv6_ll_leaf,
  label_ufib,
  label_rpf,
  p2mp_mpls_lpbck,
  l2vpn_ldi,
  gre_encap,
  gre_ifh2index,
  lisp_inst_hash,
};

// Counts up to the last enumerator, so a table added after lisp_inst_hash must take its place
// here.
inline constexpr size_t TABLE_COUNT = static_cast<size_t>(table::lisp_inst_hash) + 1;

inline constexpr auto ALL_TABLES = [] {
  std::array<table, TABLE_COUNT> all{};
  // Casting each index back gives the tables in the order of their declaration.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<table>(i);
  return all;
}();

const char* name_of(table which);
inline std::ostream& operator<<(std::ostream& out, table which) { return out << name_of(which); }

/// One T for each table.
template <typename T>
class per_table {
 public:
  per_table() = default;
  explicit per_table(const T& each) { values_.fill(each); }

  // The index is not checked, so the value must be one of the enumerators.
  T& operator[](table which) { return values_[static_cast<size_t>(which)]; }
  const T& operator[](table which) const { return values_[static_cast<size_t>(which)]; }

 private:
  // Value-initialized, so a default-constructed per_table of numbers or pointers starts out as
  // zeros.
  std::array<T, TABLE_COUNT> values_{};
};

}  // namespace standin
