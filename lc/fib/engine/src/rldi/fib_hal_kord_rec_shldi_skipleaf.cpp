// Spares the NP the look-up of a recursive path's leaf: the entry names the block behind the leaf
// and carries the leaf's labels. A FastNRLDI is a light-weight LDI's block for just this use.

#include <algorithm>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_rldi_internal.h"
#include "fib_hal_kord_rsrc.h"
#include "hal_label.h"
#include "kord_hw.h"

TRACE_FILE(rec_shldi);

using namespace rldi;

namespace {

// ---- The block

u32 link_lwldi_block(hw_r_ldi& entry, const hal_lwldi& lwldi, bool fastnrldi) {
  const lwldi_pd_ctx* ctx = programmed_lwldi(lwldi);
  if (!ctx) return EINVAL;

  const u32 class_flag = fastnrldi ? LWLDI_FLAG_FAST_PBTS : LWLDI_FLAG_PBTS;
  const u32 class_block = fastnrldi ? ctx->fastpbts : ctx->pbts_ldi_tbl_idx;
  if ((ctx->flags & class_flag) && class_block != 0) {
    entry.next_ptr = class_block;
    entry.num_buckets = PBTS_NUM_CLASSES;
    entry.r_ldi_flags.pbts = 1;
  } else {
    entry.next_ptr = fastnrldi ? ctx->fastnrldi : ctx->ldi_tbl_idx;
    entry.num_buckets = ctx->nbuckets;
  }
  return 0;
}

u32 link_recursive_block(hw_r_ldi& entry, const hal_rec_shldi_attr& child, u32 path) {
  const rldi_pd_ctx* ctx = engine_context(&child);
  if (!ctx || !(ctx->flags & RLDI_FLAG_ALLOCATED) || ctx->rldi_table_idx == 0) {
    TRACE_ERROR("Couldn't find a valid indx for the RLDI", path, ctx);
    return EINVAL;
  }
  entry.next_ptr = ctx->rldi_table_idx;
  entry.num_buckets = ctx->num_entries;
  DBG_EVENT("2nd RLDI linking: path %d,next rec_ldi index :0x%x,num of entries: %d", path,
            ctx->rldi_table_idx, ctx->num_entries);
  return 0;
}

u32 link_placeholder_entry(hw_r_ldi& entry, const hal_pholdr_ldi& placeholder) {
  const pholdr_ldi_eng_ctx* ctx = engine_context(&placeholder);
  if (!ctx || !(ctx->flags & PHOLDR_FLAG_RESERVED) || ctx->nr_ldi_idx == 0) {
    TRACE_ERROR("Couldnot find a valid indx for the PHLDI", ctx);
    return EINVAL;
  }
  entry.next_ptr = ctx->nr_ldi_idx;
  entry.num_buckets = 1;
  return 0;
}

// ---- The labels

void carry_label(hw_r_ldi& entry, rldi_pd_ctx& ctx, u32 path, u32 label, bool eos) {
  forget_external_lspa(ctx, path);
  entry.lspa_word = entry.label_or_extlspa = label;
  entry.eos = eos;
}

u32 carry_stack(hw_r_ldi& entry, rldi_pd_ctx& ctx, u32 path, const hal_lspa& lspa) {
  if (const u32 rc = kord_hw_ldi_alloc_lspa(&ctx, path, &lspa)) {
    TRACE_ERROR("Couldn't alloc the lspa", rc, path);
    return rc;
  }
  ctx.ext_lspa_mask |= path_bit(path);
  entry.r_ldi_flags.ext_lspa = 1;
  entry.lspa_word = entry.label_or_extlspa = ctx.ext_lspa[path];
  return 0;
}

/// A child with a single entry can only ever ask for one label of the stack.
u32 carry_childs_label(hw_r_ldi& entry, rldi_pd_ctx& ctx, u32 path, const hal_lspa& lspa,
                       const hal_rec_shldi_attr& child) {
  const u32 slot = child.label_slot[path];
  if (slot >= FIB_HAL_LSPA_MAX_LABELS) {
    TRACE_ERROR("Invalid label slot", path, slot);
    return EINVAL;
  }
  carry_label(entry, ctx, path, lspa.labels[slot], true);
  ctx.num_labels[path] = 1;
  DBG_EVENT("for r_ldi[%d] lspa contains %d labels for one rldi path", path, lspa.num_labels);
  return 0;
}

u32 carry_labels(hw_r_ldi& entry, rldi_pd_ctx& ctx, u32 path, const hal_lspa& lspa,
                 const hal_rec_shldi_attr* child, bool fastnrldi) {
  const bool is_stack = lspa.num_labels > 1;
  ctx.num_labels[path] = lspa.num_labels;
  if (!is_stack) {
    carry_label(entry, ctx, path, lspa.labels[0], lspa.eos);
  } else if (const u32 rc = child && entry.num_buckets == 1
                                ? carry_childs_label(entry, ctx, path, lspa, *child)
                                : carry_stack(entry, ctx, path, lspa)) {
    return rc;
  }

  entry.r_ldi_flags.label_valid = 1;
  if (is_stack && fastnrldi) {
    entry.r_ldi_flags.label_valid = 0;
    entry.r_ldi_flags.ext_lspa = 0;
    entry.eos = 0;
  }
  entry.r_ldi_flags.leaf_lspa = 0;
  DBG_EVENT("for r_ldi[%d]: num_labels: %d, label_or_extlspa: %d, eos: %d", path,
            ctx.num_labels[path], entry.label_or_extlspa, entry.eos);
  return 0;
}

// ---- FastNRLDI

bool lwldi_allows_fastnrldi(u32 hal_flags, u32 leaf_sub_type) {
  constexpr u32 AGAINST_IP = HAL_LWLDI_NO_FASTNRLDI_ANY | HAL_LWLDI_NO_FASTNRLDI_IP;
  switch (leaf_sub_type) {
    case FIB_HAL_LEAF_IPV4:
      return !(hal_flags & (AGAINST_IP | HAL_LWLDI_NO_FASTNRLDI_IPV4));
    case FIB_HAL_LEAF_IPV6:
      return !(hal_flags & (AGAINST_IP | HAL_LWLDI_NO_FASTNRLDI_IPV6));
    default:
      return false;
  }
}

bool has_flag(const rldi_pd_ctx* ctx, u32 flag) { return ctx && (ctx->flags & flag); }

}  // namespace

const lwldi_pd_ctx* rldi::programmed_lwldi(const hal_lwldi& lwldi) {
  const lwldi_pd_ctx* ctx = engine_context(&lwldi);
  if (ctx && (ctx->flags & LWLDI_FLAG_IN_HW) && ctx->ldi_tbl_idx != 0) return ctx;
  TRACE_ERROR("Couldn't find a valid indx for the NRLDI", ctx);
  return nullptr;
}

u32 fib_hal_engine_rec_shldi_skipleaf(fib_hal_obj& obj, const hal_rec_shldi_attr& attr,
                                      rldi_fill_buf& fill_buf, rldi_pd_ctx& ctx, u32 path,
                                      bool fastnrldi) {
  const hal_lspa* lspa = nullptr;
  if (attr.ldi_flags & LDI_FLAG_EXTENSION) {
    DBG_EVENT("LDI_FLAG_EXTENSION is set, so nothing to do by skipleaf function");
  } else {
    lspa = path_buffer<hal_lspa>(obj, FIB_HAL_OBJECT_LSPA, path);
  }
  const auto* lwldi = path_buffer<hal_lwldi>(obj, FIB_HAL_OBJECT_PI_LW_LDI, path);
  const auto* child = path_buffer<hal_rec_shldi_attr>(obj, FIB_HAL_OBJECT_CHILD_RLDI, path);
  const auto* placeholder = path_buffer<hal_pholdr_ldi>(obj, FIB_HAL_OBJECT_PHOLDR_LDI, path);

  hw_r_ldi& entry = fill_buf.r_ldi[path];
  if (!lwldi && !child && !placeholder) {
    TRACE_ERROR("Couldn't find any grand parent LDI", path);
    fib_hal_engine_direct_r_ldi_to_drop(&entry.next_ptr);
    return EINVAL;
  }
  const u32 rc = lwldi   ? link_lwldi_block(entry, *lwldi, fastnrldi)
                 : child ? link_recursive_block(entry, *child, path)
                         : link_placeholder_entry(entry, *placeholder);
  if (rc) return rc;
  if (lspa) return carry_labels(entry, ctx, path, *lspa, child, fastnrldi);

  DBG_EVENT("Could not get LSPA, nothing to program to HW");
  ctx.ext_lspa_mask &= ~path_bit(path);
  entry.label_or_extlspa = 0;
  entry.r_ldi_flags.label_valid = 0;
  return 0;
}

u32 fib_hal_engine_rec_shldi_fill_fastnrldi(fib_hal_obj& obj, const hal_rec_shldi_attr& attr,
                                            rldi_fill_buf& fill_buf, u32 path) {
  DBG_EVENT("is_fastnrldi_case, ident=%x", static_cast<u32>(attr.base.pi_obj_identifier));
  rldi_pd_ctx& ctx = *fill_buf.ctx;
  ctx.flags |= RLDI_FLAG_FASTNRLDI_QUALIFIED;
  hw_r_ldi_flags& flags = fill_buf.r_ldi[path].r_ldi_flags;
  flags.fastnrldi = 1;
  flags.label_leaf = flags.ip_leaf = 0;
  if (const u32 rc = fib_hal_engine_rec_shldi_skipleaf(obj, attr, fill_buf, ctx, path, true)) {
    return rc;
  }

  // A create replaces the context's flags with the buffer's.
  u32& kept_flags = obj.action == FIB_HAL_ACTION_CREATE ? fill_buf.flags : ctx.flags;
  kept_flags |= RLDI_FLAG_FASTNRLDI | RLDI_FLAG_FASTNRLDI_CLEANUP;
  return 0;
}

bool fib_hal_engine_rec_shldi_is_fastnrldi_case(const shldi_hal_pd_ctx* hal_ctx,
                                                const hal_leaf* leaf, const hal_lwldi* lwldi,
                                                const hal_rec_shldi_attr& attr) {
  const fib_hal_engine_rsrc* comm = comm_context();
  if (!comm || comm->rack_serial_present || !leaf || !lwldi) return false;
  if (hal_ctx && hal_ctx->no_fastnrldi) return false;
  const nrlwldi_hal_pd_ctx* lwldi_hal_ctx = hal_context(lwldi);
  if ((attr.ldi_flags & HAL_RLDI_FLAG_LABELLED) || !lwldi_hal_ctx) return false;

  TRACE_EVENT("recshldi_is_fastnrldicase", leaf->sub_type, lwldi_hal_ctx->flags, lwldi->ldi_type);
  if (!lwldi_allows_fastnrldi(lwldi_hal_ctx->flags, leaf->sub_type)) return false;
  if ((hal_ctx && hal_ctx->fastnrldi_inhibit) || leaf->recursive) return false;
  if (!np_specific.fastnrldi_enabled) return false;
  if (std::ranges::count(HAL_LDI_TYPES_WITH_FASTNRLDI, lwldi->ldi_type) == 0) return false;

  TRACE_EVENT("recshldi_is_fastnrldicase true", lwldi->base.pi_obj_identifier);
  return true;
}

u32 fib_hal_engine_rec_shldi_fastnrldi_supported() { return np_specific.fastnrldi_enabled != 0; }

u32 fib_hal_engine_rldi_qualifies_fastnrldi_case(const rldi_pd_ctx* ctx) {
  return has_flag(ctx, RLDI_FLAG_FASTNRLDI_QUALIFIED);
}

u32 fib_hal_engine_is_rldi_fastnrldi_case(const rldi_pd_ctx* ctx) {
  return has_flag(ctx, RLDI_FLAG_FASTNRLDI);
}

u32 fib_hal_engine_fastnrldi_cleanup_needed(const rldi_pd_ctx* ctx, u8* count) {
  if (!has_flag(ctx, RLDI_FLAG_FASTNRLDI_CLEANUP)) return 0;
  if (count) *count = ctx->num_entries;
  return 1;
}
