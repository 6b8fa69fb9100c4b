// The resource manager's calls: each is logged, checked, unpacked and handed to the tables.
#include <algorithm>
#include <cstdio>

#include "prm_route.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_prm_tables.h"

namespace standin::prm {
namespace {

constexpr size_t LISP_RESULT_SIZE = 12;
constexpr size_t DISPLAY_LINE = 16;

/// What every call has besides its request.
struct call_site {
  const char* name;
  table which;
  u64 hdl;
  u32 count = 1;
};

// Either handle opens any table: it is not compared with the table, so the IPv6 handle passes for
// an IPv4 table.
u32 check_handle(const char* name, u64 hdl) {
  if (hdl == IPV4_PRM_HANDLE || hdl == IPV6_PRM_HANDLE) return 0;
  return calls::illegal("%s: unknown handle %#lx", name, hdl);
}

// The log comes first, so a call that the later checks refuse still shows up in it. A call that is
// made to fail returns here, before it can change a table.
u32 open_call(const call_site& site, std::initializer_list<u64> args, std::string_view text = {}) {
  if (const u32 rc = calls::enter(site.name, args, text)) return rc;
  if (site.count != 1) return calls::illegal("%s: count %u", site.name, site.count);
  return check_handle(site.name, site.hdl);
}

// ---- The fields that the request records of different tables have in common

template <typename Request>
u32 check_key_size(const call_site& site, const Request& request) {
  // LISP requests understate their sizes; the table knows better.
  if (site.which == table::lisp_inst_hash) return 0;
  if (request.key_size == info_of(site.which).key_size) return 0;
  return calls::illegal("%s: key size %u", site.name, request.key_size);
}

// Views the record's key without copying it, so the request must outlive the result. The length is
// the table's, which holds for LISP too.
template <typename Request>
bytes key_of(table which, const Request& request) {
  return bytes(request.key).first(info_of(which).key_size);
}

// Chosen at compile time by whether the record has a vrf_id. A link-local record has none, and
// gets the VRF 0 and length 0 with which card::link_local_route looks it up.
template <typename Request>
route_key route_key_of(table which, const Request& request) {
  if constexpr (requires { request.vrf_id; }) {
    return {which, request.vrf_id, request.key, request.prefix_length};
  } else {
    return {which, 0, request.key, 0};
  }
}

/// Empty, which a write refuses, when the size does not fit the record.
template <typename Request>
bytes result_of(table which, const Request& request) {
  const size_t size = which == table::lisp_inst_hash ? LISP_RESULT_SIZE : request.result_size;
  return bytes(request.result).first(size <= sizeof request.result ? size : 0);
}

// A record type without flags counts as having none set, so write() never takes the releasing path
// for it.
template <typename Request>
u32 flags_of(const Request& request) {
  if constexpr (requires { request.flags; }) {
    return request.flags;
  } else {
    return 0;
  }
}

// ---- Reservations

u32 reserve(const call_site& site, prm_rsv_attr& request) {
  if (const u32 rc = open_call(site, {site.hdl, request.num_request})) return rc;
  return locked_tables()->reserve(site.which, request, /*from_pool=*/false);
}

// Blocks belong to the table as a whole and not to one NP, so a request to free or split one must
// name PRM_ALL_NPS.
template <typename Request>
u32 open_block_call(const call_site& site, const Request& request) {
  if (const u32 rc = open_call(site, {site.hdl, request.base_lptr}, calls::bytes_of(request))) {
    return rc;
  }
  return request.np_id == PRM_ALL_NPS ? 0 : calls::illegal("%s: NP %u", site.name, request.np_id);
}

template <typename Request>
u32 release(const call_site& site, Request& request) {
  if (const u32 rc = open_block_call(site, request)) return rc;
  const locked_tables tables;
  if (const u32 rc = tables->release(site.which, request.base_lptr)) return rc;
  // Where the release record has a hw_index, it carries back how many indices remain reserved,
  // counted after the release.
  if constexpr (requires { request.hw_index; }) {
    request.hw_index = tables->space(site.which).reserved();
  }
  return 0;
}

u32 resize_to_half(const call_site& site, lwldi_resize_req& request) {
  if (const u32 rc = open_block_call(site, request)) return rc;
  const locked_tables tables;
  if (const u32 rc = tables->release_upper_half(site.which, request.base_lptr)) return rc;
  // Read after the split, the block's size is that of the lower half that stays, which equals the
  // half released: a block of 8 reports 4.
  request.num_released = tables->block_size(site.which, request.base_lptr);
  request.lognum_rsvd = request.num_released;
  request.tbl_num_rsvd = tables->space(site.which).reserved();
  request.tbl_max_entr = config().table_size[site.which];
  return 0;
}

// ---- Writes

template <typename Request>
u32 open_write(const call_site& site, const Request& request) {
  const u32 rc =
      open_call(site, {site.hdl, request.np_id, flags_of(request), leading_word(request.key)},
                calls::bytes_of(request));
  return rc ? rc : check_key_size(site, request);
}

template <typename Request>
u32 write(const call_site& site, write_op op, const Request& request) {
  if (const u32 rc = open_write(site, request)) return rc;
  const bytes key = key_of(site.which, request);
  // The release flag counts for a delete in an indexed table alone, since other tables have no
  // blocks to give back. On an add, a modify or a keyed table it is ignored, and the plain write
  // runs.
  const bool releases = op == write_op::del && (flags_of(request) & PRM_FLAG_RELEASE) &&
                        info_of(site.which).kind == table_kind::indexed;

  const locked_tables tables;
  if (releases) return tables->delete_and_release(site.which, request.np_id, leading_word(key));
  return tables->write(site.which, op, request.np_id, key, result_of(site.which, request));
}

template <typename Request>
u32 write_route(const call_site& site, write_op op, const Request& request) {
  if (const u32 rc = open_write(site, request)) return rc;
  // The record holds the leaf index twice. Both must agree, on a delete too, because just slot_a's
  // is handed on.
  if (request.slot_a.leaf_index != request.slot_b.leaf_index) {
    return calls::illegal("%s: the index slots differ", site.name);
  }
  return locked_tables()->write_route(site.which, op, request.np_id,
                                      route_key_of(site.which, request), request.slot_a.leaf_index,
                                      result_of(site.which, request));
}

// ---- Reads

template <typename Request>
u32 open_read(const call_site& site, u32 np, const Request& request, size_t reply_size) {
  // The log text stops short of the reply field, whose bytes are still whatever the caller left
  // there. The cut is taken off the end, so a read record must have its reply as the last field.
  const u32 rc = open_call(site, {site.hdl, np, request.result_size, leading_word(request.key)},
                           calls::bytes_of(request).substr(0, sizeof request - reply_size));
  return rc ? rc : check_key_size(site, request);
}

/// A hex dump without its all-zero lines. The largest entry takes a third of a display record.
void render(bytes stored, std::span<char> text) {
  size_t length = 0;
  const auto append = [&](const char* format, auto... values) {
    // snprintf answers the length it needed, even beyond the room it had, so the sum is a true
    // position as long as the dump fits.
    length += std::snprintf(&text[length], text.size() - length, format, values...);
  };

  for (size_t offset = 0; offset < stored.size(); offset += DISPLAY_LINE) {
    const bytes line = stored.subspan(offset, std::min(DISPLAY_LINE, stored.size() - offset));
    if (std::ranges::all_of(line, [](u8 byte) { return byte == 0; })) continue;
    append("  %04zx:", offset);
    for (const u8 byte : line) append(" %02x", byte);
    append("%s", "\n");
  }
  // An entry without bytes ends here too, which is how display answers for an unwritten null
  // bucket.
  if (length == 0) append("%s", "  all zero\n");
}

u32 display(const call_site& site, prm_disp_attr& request) {
  if (const u32 rc = open_read(site, request.np_id, request, sizeof request.disp_text)) return rc;
  const bytes key = key_of(site.which, request);
  // Lives until render is done, since `stored` is a view of bytes that the tables own.
  const locked_tables tables;
  const bytes stored = tables->read(site.which, key, request.np_id);

  // A fasttrack LDI has no block, and its show asks for pointer 0.
  const bool is_null_bucket = site.which == table::nr_ldi && leading_word(key) == 0;
  if (stored.empty() && !is_null_bucket) return PRM_NOT_FOUND;
  render(stored, request.disp_text);
  return 0;
}

template <typename Request>
u32 display_route(const call_site& site, Request& request) {
  if (const u32 rc = open_read(site, request.np_id, request, sizeof request.disp_text)) return rc;
  const route_key key = route_key_of(site.which, request);
  const locked_tables tables;
  const bytes stored = tables->read(site.which, key.stored(), request.np_id);
  if (stored.empty()) return PRM_NOT_FOUND;
  render(stored, request.disp_text);
  return 0;
}

// Hands out raw bytes where display gives text. Pointer 0 of nr_ldi has no exception here:
// unwritten, it answers PRM_NOT_FOUND.
u32 get(const call_site& site, prm_get_attr& request) {
  if (const u32 rc = open_read(site, request.np_id, request, sizeof request.result)) return rc;
  const locked_tables tables;
  const bytes stored = tables->read(site.which, key_of(site.which, request), request.np_id);
  if (stored.empty()) return PRM_NOT_FOUND;
  std::ranges::copy(stored, request.result);
  return 0;
}

u32 get_route(const call_site& site, prm_rdt_get_attr& request) {
  if (const u32 rc = open_read(site, PRM_ALL_NPS, request, sizeof request.result)) return rc;
  const route_key key = route_key_of(site.which, request);
  const locked_tables tables;
  // The leaf index is kept in the key's node, which `read` does not return, so the node is looked
  // up before the result is copied.
  const auto* node = tables->keys(site.which).find(key.stored());
  if (!node) return PRM_NOT_FOUND;
  request.slot_a.leaf_index = node->leaf_index;
  std::ranges::copy(tables->read(site.which, key.stored(), PRM_ALL_NPS), request.result);
  return 0;
}

}  // namespace

// Skips calls::enter, so it is neither logged nor made to fail. A count of 0 frees nothing and
// succeeds.
u32 delete_and_release(u64 hdl, table which, u32 np, u32 base, u32 count) {
  if (const u32 rc = check_handle(name_of(which), hdl)) return rc;
  const locked_tables tables;
  // Runs from the top down, so the base goes last: base 100 with count 4 deletes 103, 102, 101 and
  // 100. A failure stops the loop, and the entries above that point stay deleted.
  for (u32 offset = count; offset-- > 0;) {
    if (const u32 rc = tables->delete_and_release(which, np, base + offset)) return rc;
  }
  return 0;
}

// ---- The entry points. Their C linkage makes them the functions that the platform declares.

#define RESERVE(name, call)                                         \
  u32 vyn_prm_srh_##name##_##call(u64 hdl, prm_rsv_attr* request) { \
    return reserve({__func__, table::name, hdl}, *request);         \
  }

#define RELEASE(name)                                                             \
  u32 vyn_prm_srh_##name##_release(u64 hdl, prm_##name##_release_attr* request) { \
    return release({__func__, table::name, hdl}, *request);                       \
  }

// `op` becomes both the end of the function's name and an enumerator of write_op, so it has to be
// add, mod or del. The record type is a parameter because label_rpf has one of its own.
#define WRITE_WITH(record, name, op)                                           \
  u32 vyn_prm_srh_##name##_##op(u64 hdl, record* request, u32 count) {         \
    return write({__func__, table::name, hdl, count}, write_op::op, *request); \
  }
#define WRITE(name, op) WRITE_WITH(prm_attr, name, op)
#define ADD_DEL(name) WRITE(name, add) WRITE(name, del)
#define ADD_MOD_DEL(name) ADD_DEL(name) WRITE(name, mod)

#define GET(name)                                                           \
  u32 vyn_prm_srh_##name##_get(u64 hdl, prm_get_attr* request, u32 count) { \
    return get({__func__, table::name, hdl, count}, *request);              \
  }

#define DISPLAY(name)                                                                \
  u32 vyn_prm_srh_##name##_get_hw_disp(u64 hdl, prm_disp_attr* request, u32 count) { \
    return display({__func__, table::name, hdl, count}, *request);                   \
  }

// Route writes take no count, so call_site's default of 1 applies and passes open_call.
#define WRITE_ROUTE(record, name, op)                                         \
  u32 vyn_prm_srh_##name##_##op(u64 hdl, record* request) {                   \
    return write_route({__func__, table::name, hdl}, write_op::op, *request); \
  }
#define ROUTES(name, record, display_record)                                          \
  WRITE_ROUTE(record, name, add)                                                      \
  WRITE_ROUTE(record, name, mod)                                                      \
  WRITE_ROUTE(record, name, del)                                                      \
  u32 vyn_prm_srh_##name##_get_hw_disp(u64 hdl, display_record* request, u32 count) { \
    return display_route({__func__, table::name, hdl, count}, *request);              \
  }

extern "C" {

// Plain 32-bit addition: unlike the other entry points, it is not logged, takes no handle and
// cannot be made to fail.
u32 vyn_prm_lptr_incr(u32 base, u32 offset) { return base + offset; }

u32 vyn_prm_srh_nr_ldi_buddy_resize_to_half(u64 hdl, lwldi_resize_req* request) {
  return resize_to_half({__func__, table::nr_ldi, hdl}, *request);
}

u32 vyn_prm_srh_ipv4_leaf_get(u64 hdl, prm_rdt_get_attr* request, u32 count) {
  return get_route({__func__, table::ipv4_leaf, hdl, count}, *request);
}

// clang-format off
RESERVE(rpf_strict, reserve) ADD_MOD_DEL(rpf_strict) RELEASE(rpf_strict)
RESERVE(tx_adj, reserve)     ADD_MOD_DEL(tx_adj)     RELEASE(tx_adj)  DISPLAY(tx_adj)
RESERVE(rx_adj, reserve)     ADD_MOD_DEL(rx_adj)     RELEASE(rx_adj)  DISPLAY(rx_adj)
RESERVE(te_nh, reserve)      ADD_MOD_DEL(te_nh)      RELEASE(te_nh)   DISPLAY(te_nh)  GET(te_nh)
RESERVE(nr_ldi, reserve)     ADD_MOD_DEL(nr_ldi)     RELEASE(nr_ldi)  DISPLAY(nr_ldi) GET(nr_ldi)
RESERVE(ip_leaf, reserve)    ADD_MOD_DEL(ip_leaf)    RELEASE(ip_leaf) DISPLAY(ip_leaf)
RESERVE(r_ldi, reserve)      ADD_MOD_DEL(r_ldi)                       DISPLAY(r_ldi)
RESERVE(l2vpn_ldi, reserve)  ADD_MOD_DEL(l2vpn_ldi)                   DISPLAY(l2vpn_ldi)
RESERVE(srv6_info, reserve)  ADD_MOD_DEL(srv6_info)                   DISPLAY(srv6_info)
RESERVE(srv6_array, reserve) ADD_DEL(srv6_array)                      DISPLAY(srv6_array)
RESERVE(sr_te_lspa, reserve) ADD_DEL(sr_te_lspa)                      DISPLAY(sr_te_lspa)
RESERVE(gre_encap, buddy_reserve) WRITE(gre_encap, add) WRITE(gre_encap, mod)

ADD_MOD_DEL(nhindex)        DISPLAY(nhindex)
ADD_MOD_DEL(label_ufib)     DISPLAY(label_ufib)
ADD_MOD_DEL(srv6_local_sid) DISPLAY(srv6_local_sid)
ADD_DEL(srv6_glb_encap)     DISPLAY(srv6_glb_encap)
ADD_DEL(p2mp_mpls_lpbck)    DISPLAY(p2mp_mpls_lpbck)
ADD_MOD_DEL(gre_ifh2index)
ADD_MOD_DEL(lisp_inst_hash)

WRITE_WITH(label_rpf_prm_entry, label_rpf, add)
WRITE_WITH(label_rpf_prm_entry, label_rpf, mod)
WRITE_WITH(label_rpf_prm_entry, label_rpf, del)

ROUTES(ipv4_leaf, prm_rdt_attr, prm_rdt_disp)
ROUTES(ipv6_leaf, prm_rdt_attr, prm_rdt_disp)
ROUTES(ipv6_ll_leaf, prm_ll_attr, prm_ll_disp)
// clang-format on

}  // extern "C"
}  // namespace standin::prm
