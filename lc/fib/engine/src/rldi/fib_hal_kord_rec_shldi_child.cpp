// Points the entry of a recursive path at what the path resolves through. NPs in
// `pholdr_leaf_mode` look the path's leaf up; the others are led past it, to the leaf's block.

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_l2vpn.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_rldi_internal.h"
#include "plat_system.h"

// Finds the child object of one path and turns it into the pointer, bucket count and flags of the
// R-LDI entry. link_child is the way in: find_child tries the object kinds in a fixed order,
// fits_in_hardware checks the depth, and a link function for the kind fills the entry. In several
// cases a path without a usable child is pointed at drop and reported as success, so that its
// siblings are still built; other failures are returned and end the update.
TRACE_FILE(rec_shldi);

using namespace rldi;

namespace {

/// A leaf can come with its light-weight LDI; every other child comes alone.
struct path_child {
  hal_lwldi* lwldi = nullptr;
  hal_leaf* leaf = nullptr;
  hal_ecdtrkr* tracker = nullptr;
  hal_pholdr_ldi* placeholder = nullptr;
  hal_rec_shldi_attr* recursive = nullptr;

  bool found() const { return lwldi || leaf || tracker || placeholder || recursive; }
};

/// The path's buffer of a kind, if the HAL reports it as `type`.
template <typename Attrs>
Attrs* buffer_of_type(const path_build& build, u32 kind, u32 type) {
  u32 found_type = 0;
  Attrs* found = path_buffer<Attrs>(build.obj, kind, build.path, &found_type);
  if (kind == FIB_HAL_OBJECT_CHILD_RLDI) DBG_EVENT("Last try: buf_type:%d", found_type);
  return found_type == type ? found : nullptr;
}

path_child find_child(const path_build& build) {
  path_child child;
  // Both are looked up before the first return, because a leaf in leaf mode may still use the fast
  // NR-LDI of its light-weight LDI. The later kinds are tried only while nothing has been found.
  child.lwldi = buffer_of_type<hal_lwldi>(build, FIB_HAL_OBJECT_PI_LW_LDI, FIB_HAL_OBJECT_NRLWLDI);
  child.leaf = buffer_of_type<hal_leaf>(build, FIB_HAL_OBJECT_PI_LEAF, FIB_HAL_OBJECT_LEAF);
  if (child.found()) return child;

  child.tracker =
      buffer_of_type<hal_ecdtrkr>(build, FIB_HAL_OBJECT_ECDTRKR, FIB_HAL_OBJECT_ECDTRKR);
  if (child.found()) return child;

  child.placeholder =
      buffer_of_type<hal_pholdr_ldi>(build, FIB_HAL_OBJECT_PI_LDI, FIB_HAL_OBJECT_PHOLDR_LDI);
  if (child.found()) return child;

  child.recursive = buffer_of_type<hal_rec_shldi_attr>(build, FIB_HAL_OBJECT_CHILD_RLDI,
                                                       FIB_HAL_OBJECT_CHILD_RLDI);
  return child;
}

/// At the deepest level the NP can only take a child that ends the chain.
bool fits_in_hardware(const path_build& build, const path_child& child) {
  // Levels below the deepest take any child and levels beyond it none. At the deepest, a leaf also
  // needs its level4_leaf mark, and a recursive child or a light-weight LDI without a leaf is
  // refused.
  if (build.attr.level != DEEPEST_LEVEL) return build.attr.level < DEEPEST_LEVEL;
  return child.tracker || child.placeholder || (child.leaf && build.attr.level4_leaf[build.path]);
}

void point_at_drop(hw_r_ldi& entry) {
  fib_hal_engine_direct_r_ldi_to_drop(&entry.next_ptr);
  entry.num_buckets = 1;
}

// Given 0 or 1, exactly one of the two flags ends up set, and fill_label_slot later chooses by
// them. The bucket count is left to the caller.
void point_at_leaf(hw_r_ldi& entry, u32 key, u32 is_ip_leaf) {
  entry.next_ptr = key;
  entry.r_ldi_flags.ip_leaf = is_ip_leaf & 1;
  entry.r_ldi_flags.label_leaf = is_ip_leaf == 0;
}

u32 skip_leaf(const path_build& build) {
  return fib_hal_engine_rec_shldi_skipleaf(build.obj, build.attr, build.fill_buf, build.ctx,
                                           build.path, false);
}

u32 link_fastnrldi(const path_build& build) {
  return fib_hal_engine_rec_shldi_fill_fastnrldi(build.obj, build.attr, build.fill_buf, build.path);
}

bool has_fastnrldi(const hal_lwldi* lwldi) {
  const lwldi_pd_ctx* ctx = engine_context(lwldi);
  return ctx && ctx->fastnrldi != 0;
}

u32 link_lwldi(const path_build& build, const hal_lwldi& lwldi, bool may_use_fastnrldi) {
  build.entry.r_ldi_flags.skip_leaf = 1;
  // A missing fast NR-LDI is no failure. The path falls through to the PBTS route or to the LDI's
  // own table index, just as it does when the fast one exists but may not be used.
  if (!has_fastnrldi(&lwldi)) {
    TRACE_EVENT("Could not alloc fastNRLDI", build.path, may_use_fastnrldi);
  } else if (may_use_fastnrldi) {
    return link_fastnrldi(build);
  }

  const nrlwldi_hal_pd_ctx* hal_ctx = hal_context(&lwldi);
  if (hal_ctx && (hal_ctx->flags & HAL_LWLDI_PBTS)) {
    const u32 rc = skip_leaf(build);
    if (rc) TRACE_ERROR("Shared skipleaf failedi for PBTS NRLDI", rc, build.path);
    return rc;
  }

  const lwldi_pd_ctx* ctx = programmed_lwldi(lwldi);
  if (!ctx) return EINVAL;
  build.entry.next_ptr = ctx->ldi_tbl_idx;
  build.entry.num_buckets = ctx->nbuckets;
  DBG_EVENT("Path %d: nrLdi table index is: 0x%x lwldi_npaths:%d", build.path, ctx->ldi_tbl_idx,
            ctx->nbuckets);
  return 0;
}

// A programmed placeholder is reached through its own leaf in leaf mode and by skipping the leaf
// otherwise; an unprogrammed one can borrow its parent's leaf. Failing both, the path drops.
u32 link_placeholder(const path_build& build, const hal_pholdr_ldi& placeholder) {
  const pholdr_ldi_eng_ctx* ctx = engine_context(&placeholder);
  if (!ctx) {
    TRACE_ERROR("NULL plc-holdr-ldi pd ctx", build.path);
    return EINVAL;
  }

  hw_r_ldi& entry = build.entry;
  entry.num_buckets = 1;
  if ((ctx->flags & PHOLDR_FLAG_PROGRAMMED) && np_specific.pholdr_leaf_mode) {
    point_at_leaf(entry, ctx->leaf_result_idx, true);
  } else if (ctx->flags & PHOLDR_FLAG_PROGRAMMED) {
    if (const u32 rc = skip_leaf(build)) return rc;
    entry.r_ldi_flags.skip_leaf = 1;
  } else if (ctx->flags & PHOLDR_FLAG_LEAF_PARENT) {
    point_at_leaf(entry, ctx->parent_leaf_key, ctx->parent_is_ip_leaf);
  } else {
    TRACE_ERROR("Next-ptr plc-holdr-ldi not programmed", build.path, ctx->flags);
    point_at_drop(entry);
    return 0;
  }
  entry.r_ldi_flags.first_rldi = 1;
  return 0;
}

/// Answers whether the tracker has an index to point at.
bool link_tracker(const path_build& build, const hal_ecdtrkr& tracker) {
  hw_r_ldi& entry = build.entry;
  const ecdtrkr_eng_ctx* ctx = engine_context(&tracker);
  const u16 flags = ctx ? ctx->flags : 0;

  // Three settings follow, the last one winning: the level's default, the tracker's CLEAR flag,
  // then its SET flag. With both flags present, first_rldi ends up 1.
  if (build.attr.level == SECOND_RLDI_LEVEL) entry.r_ldi_flags.first_rldi = 1;
  if (ctx && hal_context(&build.attr)) {
    DBG_EVENT("ecdtrkr flags=%#x, rldi flags=%#x", flags, build.ctx.flags);
    if (flags & ECDTRKR_FLAG_CLEAR_FIRST_RLDI) entry.r_ldi_flags.first_rldi = 0;
    if (flags & ECDTRKR_FLAG_SET_FIRST_RLDI) entry.r_ldi_flags.first_rldi = 1;
  }

  // A null context left flags at 0 and ends here too, so ctx can be dereferenced below.
  if (!(flags & ECDTRKR_FLAG_INDEX_IN_USE)) {
    DBG_ERROR("ecdtrkr_pd_ctx=%p, ecdtrkr_attr=%p\n", static_cast<const void*>(ctx),
              static_cast<const void*>(&tracker));
    DBG_ERROR("ecdtrkflags=%#x\n", flags);
    point_at_drop(entry);
    return false;
  }
  point_at_leaf(entry, ctx->ecd_ldi_idx, true);
  DBG_EVENT("ecdtrkr:ecdldi_idx=%d, numpaths=%d", ctx->ecd_ldi_idx, build.attr.nbukts);
  return true;
}

u32 link_leaf_key(const path_build& build, hal_leaf& leaf) {
  // fib_hal_engine_get_leaf_key_from_attr asserts on this context, so it is checked first.
  if (!engine_context(&leaf)) {
    TRACE_ERROR("NULL leaf pd ctx", build.path);
    return EINVAL;
  }

  u32 ip_leaf_key = 0, label_key = 0, is_ip_leaf = 0;
  const u32 rc = fib_hal_engine_get_leaf_key_from_attr(leaf, hal_context(&build.attr), &ip_leaf_key,
                                                       &label_key, &is_ip_leaf);
  if (rc) {
    // A leaf sub-type that yields no key drops this path alone; the update goes on.
    point_at_drop(build.entry);
    return 0;
  }
  point_at_leaf(build.entry, is_ip_leaf ? ip_leaf_key : label_key, is_ip_leaf);
  build.entry.num_buckets = 1;
  DBG_EVENT("Path %d: next_ptr: 0x%x, ip_leaf:%d, rc:(%s)%d, ipleafkey=0x%x", build.path,
            build.entry.next_ptr, is_ip_leaf, cerr_strerror(rc), rc, ip_leaf_key);
  return 0;
}

u32 link_leaf(const path_build& build, hal_leaf& leaf, bool use_fastnrldi) {
  const leaf_hal_pd_ctx* hal_ctx = hal_context(&leaf);
  const bool is_recursive = hal_ctx && hal_ctx->recursive;
  // Replaces what fill_level chose: the leaf decides, and one without a HAL context counts as not
  // recursive.
  build.entry.r_ldi_flags.first_rldi = !is_recursive;
  if (is_recursive) {
    DBG_EVENT("leaf recursive bit set for halpd=%p, rldiengpd=%p",
              static_cast<const void*>(hal_ctx), static_cast<const void*>(&build.ctx));
  } else if (has_pwhe_dummies(build.attr) && build.attr.is_pwhe) {
    // is_pwhe belongs to the whole LDI. Clearing it keeps build_path from calling fill_pwhe for
    // this path and for those that follow.
    build.attr.is_pwhe = 0;
    DBG_EVENT("PWHE BGP to IGP transition");
  }

  if (use_fastnrldi) return link_fastnrldi(build);
  return np_specific.pholdr_leaf_mode ? link_leaf_key(build, leaf) : skip_leaf(build);
}

}  // namespace

// When this returns 0 and `resolved` is false, the entry points at drop. The missing-child case
// does not write `resolved`, so the caller must pass it in as false.
u32 rldi::link_child(const path_build& build, bool& resolved) {
  const path_child child = find_child(build);
  if (!child.found()) {
    TRACE_ERROR("Unknown buf_type", build.path);
    DBG_ERROR("Unknow buf_type, set the drop chain");
    point_at_drop(build.entry);
    return 0;
  }
  if (!fits_in_hardware(build, child)) {
    char next_hop[52];
    DBG_ERROR("Fwding chain can't be instantiated in h/w (level = %d, nhop = %s)\n",
              build.attr.level,
              fib_hal_prfx_2_str(&build.attr.nh_prefix[build.path], next_hop, sizeof next_hop));
    return KORD_ERR_CHAIN_TOO_DEEP;
  }
  if (child.tracker) {
    resolved = link_tracker(build, *child.tracker);
    return 0;
  }

  // Set before the child is linked, so a path that one of the routes below points at drop still
  // gets its label and hash fields.
  resolved = true;
  const bool leaf_mode = np_specific.pholdr_leaf_mode;
  const bool fastnrldi = fib_hal_engine_rec_shldi_is_fastnrldi_case(
      hal_context(&build.attr), child.leaf, child.lwldi, build.attr);
  // A path with both a light-weight LDI and a leaf goes through the LDI here, but through the leaf
  // in leaf mode.
  if (child.lwldi && !leaf_mode) return link_lwldi(build, *child.lwldi, fastnrldi);
  if (child.leaf) return link_leaf(build, *child.leaf, fastnrldi && has_fastnrldi(child.lwldi));
  if (child.placeholder) return link_placeholder(build, *child.placeholder);
  if (child.recursive && !leaf_mode) return skip_leaf(build);

  // Reached in leaf mode by a recursive child, or by a light-weight LDI that came without a leaf.
  DBG_ERROR("Case not handled yet!\n");
  point_at_drop(build.entry);
  return 0;
}

// Both kinds of key come from the same rdt_hw_idx; the sub-type only decides which output receives
// it. The leaf is not const because a PW-HE context rewrites its sub-type to IPv4 first. On an
// unexpected sub-type the outputs stay as the caller set them.
u32 fib_hal_engine_get_leaf_key_from_attr(hal_leaf& leaf, const shldi_hal_pd_ctx* hal_ctx,
                                          u32* ip_leaf_key, u32* label_key, u32* is_ip_leaf) {
  const pd_leaf_ctx* leaf_pd_ctx = engine_context(&leaf);
  KORD_ASSERT(is_ip_leaf);
  KORD_ASSERT(leaf_pd_ctx);

  // The label of a PW-HE interface has a dummy IP leaf in place of a label entry.
  if (is_pwhe(hal_ctx)) leaf.sub_type = FIB_HAL_LEAF_IPV4;

  switch (leaf.sub_type) {
    case FIB_HAL_LEAF_IPV4:
    case FIB_HAL_LEAF_IPV6:
      *ip_leaf_key = leaf_pd_ctx->rdt_hw_idx;
      *is_ip_leaf = 1;
      return 0;
    case FIB_HAL_LEAF_MPLS:
    case FIB_HAL_LEAF_MPLS_VPN:
      *label_key = leaf_pd_ctx->rdt_hw_idx;
      *is_ip_leaf = 0;
      return 0;
    default:
      TRACE_ERROR("Unexpected Leaf sub-type", leaf.sub_type);
      return EINVAL;
  }
}
