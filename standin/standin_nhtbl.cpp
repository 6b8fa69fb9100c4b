#include "standin_nhtbl.h"

#include "standin_calls.h"
#include "standin_state.h"

using namespace standin;

namespace {

struct slow_path_table {
  state_map<u32, nhtbl_entry> entries;
};
std::mutex slow_path_mutex;

const holdings_source slow_path_holdings([](holdings& held) {
  const auto& table = persistent<slow_path_table>();
  const std::lock_guard lock(slow_path_mutex);
  for (const auto& [nhid, entry] : table.entries) held["slow-path entries"] += entry.valid != 0;
});

}  // namespace

nhtbl_entry card::slow_path_entry(u32 nhid) {
  const auto& table = persistent<slow_path_table>();
  const std::lock_guard lock(slow_path_mutex);
  const auto found = table.entries.find(nhid);
  return found == table.entries.end() ? nhtbl_entry{} : found->second;
}

u32 fib_hal_nhid_ip2mpls(u32 nhid, u32* mpls_nhid) {
  if (const u32 rc = calls::enter(__func__, {nhid})) return rc;
  *mpls_nhid = card::mpls_nhid(nhid);
  return 0;
}

u32 fib_hal_nhtbl_open_create() { return calls::enter(__func__); }

u32 fib_hal_nhtbl_entry_get(u32 nhid, nhtbl_entry* entry) {
  if (const u32 rc = calls::enter(__func__, {nhid})) return rc;
  *entry = card::slow_path_entry(nhid);
  return 0;
}

u32 fib_hal_nhtbl_entry_set(u32 nhid, nhtbl_entry entry) {
  if (const u32 rc = calls::enter(__func__, {nhid}, calls::bytes_of(entry))) return rc;
  auto& table = persistent<slow_path_table>();
  const std::lock_guard lock(slow_path_mutex);
  table.entries[nhid] = entry;
  return 0;
}
