// Turns the paths of a recursive LDI into R-LDI entries: everything in an entry but the link to the
// path's child.

#include <algorithm>
#include <cstring>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_rldi_internal.h"
#include "fib_hal_kord_urpf.h"
#include "hal_label.h"
#include "hal_srv6.h"
#include "kord_hw.h"
#include "plat_system.h"

// Fills one R-LDI entry per path in a working buffer and leaves writing the block to hardware to
// others. The update resets the buffer, refreshes the uRPF list, then gives each path its next-hop
// ID, next-hop key and level before link_child points the entry at the child. PW-HE, label, SID
// and hash fields come last, because link_child changes flags they depend on. The first error ends
// the update and leaves the remaining paths unfilled.
TRACE_FILE(rec_shldi);

using namespace rldi;

namespace {

/// A label slot above this one is passed to the NP as it is.
constexpr u32 LAST_LABEL_SLOT = 63;
/// The engine's own size of an external block, for an NP library that reports none.
constexpr u8 DEFAULT_LABELS_PER_BLOCK = 4;
constexpr u32 SIDS_PER_SR6A_BLOCK = 4;

/// How a leaf lays out its labels: some inline, the rest in external blocks.
struct label_layout {
  u8 inline_slots = 0;
  u8 labels_per_block = 0;
};

// A list that already exists is reused and modified in place; otherwise one is created, but only
// if there is a path to put in it. With neither, ctx.urpf_ptr keeps the value it had.
void update_urpf_list(urpf_info& urpf, rldi_pd_ctx& ctx, u32 proto) {
  DBG_EVENT("urpf list:%#x upath:%d spath:%d mode:%d reason:%d", urpf.urpf_intf_list_hw_ptr,
            urpf.num_urpf_paths, urpf.num_shared_paths, urpf.loose_mode, urpf.urpf_kind);
  if (urpf.urpf_intf_list_hw_ptr != 0) {
    ctx.urpf_ptr = urpf.urpf_intf_list_hw_ptr;
    fib_hal_kord_strict_urpf_modify(&urpf, proto);
  } else if (urpf.num_urpf_paths != 0 || urpf.num_shared_paths != 0) {
    fib_hal_kord_strict_urpf_create(&urpf, proto);
    ctx.urpf_ptr = urpf.urpf_intf_list_hw_ptr;
  }
}

u32 fill_nhid(const path_build& build) {
  const u32 ip_nhid = build.attr.nhid[build.path];
  if (ip_nhid == 0 || !fib_hal_kord_is_nhid_fwd_allowed(ip_nhid)) return 0;

  u32 nhid = 0;
  if (const u32 rc = path_nhid(build.attr.nhid_proto[build.path], ip_nhid, nhid)) {
    TRACE_ERROR("nhid ip2mpls map failed for nhid", ip_nhid, rc);
    return rc;
  }
  build.entry.nhid = nhid;
  build.entry.r_ldi_flags.nhid_valid = 1;
  return 0;
}

// An IPv4 address fits the 32-bit key and is copied as raw bytes, with no byte swap. An IPv6 one
// is replaced by a compressed index, a reference that has to be released later. Other protocols
// leave the key at zero.
u32 fill_nh_key(const path_build& build) {
  const hal_path_prefix& prefix = build.attr.nh_prefix[build.path];
  if (prefix.proto == FIB_HAL_PCODE_IPV6) return take_v6_next_hop(build);
  if (prefix.proto == FIB_HAL_PCODE_IPV4) {
    u32 address = 0;
    std::memcpy(&address, address_of(prefix), sizeof address);
    build.entry.nh_key = address;
  }
  return 0;
}

// link_child may override first_rldi to suit the child, so this default has to be set before it.
void fill_level(const path_build& build) {
  const bool is_first = build.attr.level < SECOND_RLDI_LEVEL || build.attr.first_level;
  build.entry.r_ldi_flags.first_rldi = is_first;
  build.ctx.flags &= ~RLDI_FLAG_SECOND_LEVEL;
  if (!is_first) build.ctx.flags |= RLDI_FLAG_SECOND_LEVEL;
}

void fill_pwhe(const path_build& build) {
  hw_r_ldi& entry = build.entry;
  entry.r_ldi_flags.pwhe = 1;
  entry.r_ldi_flags.first_rldi = 1;
  entry.label_or_extlspa = build.attr.pwhe_word;
  entry.num_buckets = 1;
}

/// Tells the NP where, among the labels of the leaf above, this path's label lies.
void fill_label_slot(const path_build& build, const label_layout& layout) {
  hw_r_ldi& entry = build.entry;
  hw_r_ldi_flags& flags = entry.r_ldi_flags;
  const u32 slot = build.attr.label_slot[build.path];

  if (slot < layout.inline_slots || slot > LAST_LABEL_SLOT) {
    entry.lspa_offset = slot;
    if (np_specific.pholdr_leaf_mode &&
        path_buffer<hal_lspa>(build.obj, FIB_HAL_OBJECT_LSPA, build.path)) {
      flags.label_valid = 1;
    }
    return;
  }

  // In leaf mode, external labels are claimed only for a child that is a label leaf and not an IP
  // leaf, flags that link_child has just set; other NPs get them regardless.
  if (!np_specific.pholdr_leaf_mode || (flags.label_leaf && !flags.ip_leaf)) {
    flags.leaf_lspa = 1;
    flags.label_valid = 1;
  }
  // With 2 inline slots and 4 labels per block, slot 7 gives (7 - 2) % 4 = 1 and (7 - 2) / 4 = 1:
  // offset 1 in block 1.
  entry.lspa_offset = (slot - layout.inline_slots) % layout.labels_per_block;
  entry.lspa_block_offset = (slot - layout.inline_slots) / layout.labels_per_block;
}

// None of the failures here stops the build; the path goes on without sr6a_valid.
void fill_sid(const path_build& build) {
  const auto* sr6a = path_buffer<hal_sr6a>(build.obj, FIB_HAL_OBJECT_SR6A, build.path);
  if (!sr6a) {
    TRACE_ERROR("Unable to get SR6A HAL attributes", build.path);
    return;
  }
  const u32 index = build.attr.sr6a_index[build.path];
  if (index >= sr6a->num_paths) {
    TRACE_ERROR("SR6A path index in RLDI is greater  than valid number of SIDs", index,
                sr6a->num_paths);
    return;
  }
  // num_paths alone does not bound the array read below, so the index is held against its capacity
  // as well.
  if (index >= FIB_HAL_SR6A_MAX_SIDS) {
    TRACE_ERROR("SR6A path index in RLDI is greater  than max number of paths supported", index);
    return;
  }

  if (sr6a->sids[index] == srv6_sid{}) {
    TRACE_EVENT("SID value of 0 found", build.path, index);
  } else {
    build.entry.r_ldi_flags.sr6a_valid = 1;
    build.entry.sr6a_sid_offset = index % SIDS_PER_SR6A_BLOCK;
    build.entry.sr6a_block_offset = index / SIDS_PER_SR6A_BLOCK;
  }
  char sid_text[100];
  DBG_EVENT("SR6A SID for path %d is: %s", build.path,
            srv6_util_sid_val_print(&sr6a->sids[index], sid_text, sizeof sid_text));
}

/// Paths that share a label slot form a group, which the position of its first path names.
u8 hash_selector(const hal_rec_shldi_attr& attr, u32 path) {
  if (attr.num_label_groups == attr.nbukts) return path;

  const u8 slot = attr.label_slot[path];
  // The search ends at `path` at the latest, since its own slot matches. With slots {0, 0, 1, 1}
  // and two groups, path 3 finds its slot first at position 2, which is not below 2, so slot 1 is
  // used instead.
  const u32 first = std::ranges::find(attr.label_slot, slot) - attr.label_slot;
  return first < attr.num_label_groups ? first : slot;
}

u32 build_path(const path_build& build, const label_layout& layout) {
  build.entry.urpf_ptr = build.ctx.urpf_ptr;
  if (const u32 rc = fill_nhid(build)) return rc;
  if (const u32 rc = fill_nh_key(build)) return rc;
  fill_level(build);

  bool resolved = false;
  if (const u32 rc = link_child(build, resolved)) return rc;
  // An unresolved path already points at drop. It keeps its place in the block without label, SID
  // or hash fields, and the update carries on.
  if (!resolved) return 0;

  if (build.attr.is_pwhe) fill_pwhe(build);
  fill_label_slot(build, layout);
  if (engine_cap_info.srv6_encap_supported && build.attr.has_sr6a) fill_sid(build);
  build.entry.hash_selector = hash_selector(build.attr, build.path);
  return 0;
}

u32 start_fill_buf(const hal_rec_shldi_attr& attr, rldi_fill_buf& fill_buf) {
  fill_buf = {};
  kord_hw_check_max_paths(&attr);
  fill_buf.npaths = attr.nbukts;
  fill_buf.ctx = engine_context(&attr);
  fill_buf.ldi_flags = attr.ldi_flags;
  fill_buf.lspa_in_ctx = attr.lspa_in_ctx;
  fill_buf.prev_lspa = attr.prev_lspa;

  if (attr.nbukts > HAL_RLDI_MAX_PATHS) {
    TRACE_ERROR("Invalid number of paths", attr.nbukts);
    TRACE_ERROR("Error getting LB spread");
    return EINVAL;
  }
  // Spreads the paths round robin over the full map: 3 paths give 0, 1, 2, 0, 1, 2 and so on. Zero
  // paths skip the loop, which would otherwise divide by zero.
  for (u32 bucket = 0; attr.nbukts != 0 && bucket < HAL_RLDI_MAX_PATHS; ++bucket) {
    fill_buf.bucket_map[bucket] = bucket % attr.nbukts;
  }
  return 0;
}

}  // namespace

u32 fib_hal_engine_rec_shldi_process_update(fib_hal_obj& obj, hal_rec_shldi_attr& attr,
                                            rldi_fill_buf& fill_buf) {
  label_layout layout;
  fib_hal_get_engine_lspa_caps(&layout.inline_slots, &layout.labels_per_block);
  // fill_label_slot divides by this, so zero must not get through.
  if (layout.labels_per_block == 0) layout.labels_per_block = DEFAULT_LABELS_PER_BLOCK;
  if (const u32 rc = start_fill_buf(attr, fill_buf)) return rc;
  const u32 proto = fib_hal_kord_proto_from_pcode(attr.base.proto);
  DBG_EVENT("nbukts:%d proto:%d urpf_update:%d", attr.nbukts, proto, attr.urpf_update);

  rldi_pd_ctx& ctx = *fill_buf.ctx;
  ctx.flags &= ~(RLDI_FLAG_FASTNRLDI | RLDI_FLAG_FASTNRLDI_QUALIFIED);
  // Has to come before the loop, as build_path copies ctx.urpf_ptr into each entry.
  if (attr.urpf_update) update_urpf_list(attr.urpf, ctx, proto);

  for (u32 path = 0; path < attr.nbukts; ++path) {
    const path_build build{obj, attr, fill_buf, ctx, path, fill_buf.r_ldi[path]};
    if (const u32 rc = build_path(build, layout)) return rc;
  }
  return 0;
}
