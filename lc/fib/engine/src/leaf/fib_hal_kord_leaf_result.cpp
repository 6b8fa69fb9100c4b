// Builds the key and the result of an IP leaf: what the route says of itself, and then the link to
// whichever kind of LDI it points at.

#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_rldi.h"
#include "fib_hal_kord_srv6.h"
#include "hal_lisp.h"
#include "plat_system.h"

// Turns a HAL leaf into the key of the route tree and the hardware result. The LDI is found first,
// because its attribute word goes into the result for every action; the key and the SRv6 fields
// follow. Only GET_LEAF_UPDATE goes on to the attributes, the flags and the link, and the flags
// can end the work before the link. `hw_pgm_option` starts as all NPs and is changed to nothing
// where the leaf has no usable LDI yet. Some flags are only ever set here, so the result must
// arrive cleared.
TRACE_FILE(leaf);

using namespace leaves;

namespace {

/// The LDI under a leaf. At most one of the four is set.
struct ldi_link {
  const hal_lwldi* lwldi = nullptr;
  const hal_rec_shldi_attr* rldi = nullptr;
  const hal_collapsed_ldi* collapsed = nullptr;
  const hal_ldi* shared = nullptr;
  u32 ldi_attr_word = 0;
  bool table_lookup = false;  ///< The light-weight LDI ends in `lookup_table_instance`.
  u16 lookup_table_instance = 0;
};

// ---- Finding the LDI

u32 decode_table_id(u32 table_id, u16& instance) {
  // Table ID 0 is not decoded and yields HW_LEAF_NO_TABLE. If decoding fails, `instance` is not
  // written.
  u32 decoded = HW_LEAF_NO_TABLE;
  if (table_id != 0) {
    if (const u32 rc = rsi_c_tbl_id_decode2(table_id, nullptr, nullptr, &decoded)) {
      TRACE_ERROR("rsi_c_tbl_id_decode2 failed. tblid= , rc= ", table_id, rc);
      return rc;
    }
  }
  instance = decoded;
  return 0;
}

u32 find_lookup_table(const hal_leaf& leaf, fib_hal_cltn_buf* cltn_buf, ldi_link& link) {
  const auto* table = linked<hal_table>(cltn_buf, FIB_HAL_OBJECT_TABLE);
  if (!table) {
    TRACE_ERROR("table_all null unxpected, leaf_ctx", leaf.base.eng_pd_ctx);
    // A missing table is traced but is no error: `table_lookup` stays false and the leaf links as
    // it would without a lookup.
    return 0;
  }
  link.table_lookup = true;
  return decode_table_id(table->tbl_id, link.lookup_table_instance);
}

u32 find_generic_ldi(const hal_leaf& leaf, fib_hal_cltn_buf* cltn_buf, ldi_link& link) {
  u32 buf_type = 0;
  const void* ldi = linked<void>(cltn_buf, FIB_HAL_OBJECT_PI_LDI, &buf_type);
  if (!ldi || buf_type == 0) {
    TRACE_ERROR("Invalid parameters hal_ldi_all or buf_type :leaf_ctx ", ldi, buf_type,
                leaf.base.eng_pd_ctx);
    return EINVAL;
  }

  switch (buf_type) {
    case FIB_HAL_OBJECT_REC_SHLDI:
      link.rldi = static_cast<const hal_rec_shldi_attr*>(ldi);
      // The attribute word lies in the HAL context of the recursive LDI, so without that context
      // the leaf is refused.
      if (!hal_context(link.rldi)) return EINVAL;
      link.ldi_attr_word = hal_context(link.rldi)->ldi_attr_word;
      break;
    case FIB_HAL_OBJECT_COLLAPSED_LDI:
      link.collapsed = static_cast<const hal_collapsed_ldi*>(ldi);
      break;
    case FIB_HAL_OBJECT_SHLDI:
      link.shared = static_cast<const hal_ldi*>(ldi);
      link.ldi_attr_word = link.shared->urpf.urpf_intf_list_hw_ptr;
      break;
    default:
      // An unknown type leaves the link empty and still returns 0. An update that reaches the link
      // step then programs nothing.
      TRACE_ERROR("Invalid buf_type, leaf_ctx ", buf_type, leaf.base.eng_pd_ctx);
  }
  return 0;
}

u32 find_link(const hal_leaf& leaf, fib_hal_cltn_buf* cltn_buf, ldi_link& link) {
  u32 buf_type = 0;
  const hal_lwldi* lwldi = find_lwldi(fib_hal_kord_leaf_spec.buf_types, cltn_buf, &buf_type);
  // A light-weight LDI holds the final forwarding of a route, so a recursive leaf that has one is
  // refused before anything is filled in.
  if (lwldi && leaf.recursive) {
    TRACE_ERROR("Unexpected LW-LDI for recursive leaf", leaf.base.eng_pd_ctx);
    return EINVAL;
  }
  // The generic LDI is looked for only when there is no light-weight one, which keeps the members
  // of the link exclusive.
  if (!lwldi || buf_type == 0) return find_generic_ldi(leaf, cltn_buf, link);

  link.lwldi = lwldi;
  link.ldi_attr_word = lwldi->ldi_attr_word;
  return lwldi->lw_type_flags.table_lookup ? find_lookup_table(leaf, cltn_buf, link) : 0;
}

// ---- The route itself

bool has_link_local_key(const hal_leaf& leaf) {
  return leaf.key.length == FIB_HAL_LEAF_LL_KEY_LENGTH;
}

u32 build_key(const hal_leaf& leaf, bool is_ipv6, rdt_key& key) {
  if (!leaf.key.bytes) return EINVAL;
  if (!is_ipv6) {
    std::memcpy(key.prefix, leaf.key.bytes, IPV4_KEY_SIZE);
  } else {
    // A link-local key fills the whole prefix field; other IPv6 keys take IPV6_KEY_SIZE bytes.
    std::memcpy(key.prefix, leaf.key.bytes,
                has_link_local_key(leaf) ? sizeof key.prefix : IPV6_KEY_SIZE);
  }

  u16 vrf = 0;
  // A link-local key belongs to no table. Passing 0 gives it HW_LEAF_NO_TABLE, which the entry
  // function accepts for such keys alone.
  const u32 rc = decode_table_id(has_link_local_key(leaf) ? 0 : leaf.table_id, vrf);
  key.vrfid_16 = vrf;
  return rc;
}

void fill_route_attributes(const hal_leaf& leaf, hw_leaf_result& result) {
  const hal_leaf_route_attr& attr = leaf.route_attr;
  result.route_attr_word = leaf.route_record ? leaf.route_record->route_attr_word : 0;
  result.route_attr_id = attr.id;
  result.leaf_flag.attr_valid = attr.id != 0;

  hw_leaf_route_attr& image = result.route_attr;
  // The alternative mark wins when it is valid: with mark 5 and a valid alternative 9 the image
  // holds 9. With neither valid, the plain mark is still copied but `mark_valid` stays 0.
  image.mark = attr.alt_mark_valid ? attr.alt_mark : attr.mark;
  image.mark_valid = attr.mark_valid || attr.alt_mark_valid;
  image.group = attr.group;
  image.group_valid = attr.group_valid;
  image.attr_class_valid = attr.attr_class_valid;
  if (attr.attr_class_valid) image.attr_class = attr.attr_class;
}

/// A host route in 224.0.0.0/24, the groups of the routing protocols.
bool is_local_multicast_group(const hal_leaf& leaf, const rdt_key& key) {
  constexpr u8 LOCAL_GROUPS[] = {224, 0, 0};
  constexpr u64 HOST_ROUTE = 32;
  return leaf.key.length == HOST_ROUTE &&
         std::memcmp(key.prefix, LOCAL_GROUPS, sizeof LOCAL_GROUPS) == 0;
}

/// Answers whether the result goes on to point at an LDI.
bool apply_leaf_flags(const hal_leaf& leaf, bool is_local_group, hw_leaf_flags& flags) {
  // The order sets the priority. An explicit punt returns first and so leaves `discard` unset,
  // whereas a local group with the discard flag ends up with both bits.
  if (leaf.flags & FIB_HAL_LEAF_FLAG_PUNT) {
    flags.punt = 1;
    return false;
  }
  if (leaf.flags & FIB_HAL_LEAF_FLAG_DISCARD) flags.discard = 1;
  if (is_local_group) {
    flags.punt = 1;
    return false;
  }
  if (leaf.flags & FIB_HAL_LEAF_FLAG_NO_LINK) return false;

  if (leaf.flags & FIB_HAL_LEAF_FLAGS_HAL_ATTR) flags.hal_attr = 1;
  // Unlike the plain discard with no link, this one always goes on to the LDI, so the result has
  // both the flag and the link.
  if (leaf.flags & FIB_HAL_LEAF_FLAG_LINKED_DISCARD) flags.discard = 1;
  return true;
}

/// Only the non-recursive forms have room for it.
void fill_leaf_extra(const hal_leaf_route_attr& attr, hw_leaf_result& result) {
  hw_leaf_extra_flags flags{};
  flags.mode_extended = attr.leaf_extra_mode == FIB_HAL_LEAF_EXTRA_MODE_EXTENDED;
  // A mode other than the two known ones leaves both bits 0. Extended sets both, basic only
  // `mode_valid`.
  flags.mode_valid = flags.mode_extended || attr.leaf_extra_mode == FIB_HAL_LEAF_EXTRA_MODE_BASIC;
  flags.leaf_extra_flag = attr.leaf_extra != 0 && attr.leaf_extra_flag;

  const auto fill = [&](auto& form) {
    form.leaf_extra = attr.leaf_extra;
    form.leaf_extra_flags = flags;
  };
  // The flag chooses which form is written, so this must run after the link has been made.
  if (result.leaf_flag.fast_switch) {
    fill(result.ldi_entry_type.fast_switch);
  } else {
    fill(result.ldi_entry_type.non_recursive_fwd_entry);
  }
}

// ---- The link

u32 nothing_to_program(leaf_channel_info& channel_info) {
  // The caller sees success, and the option tells it that there is nothing to write on any NP.
  channel_info.hw_pgm_option = HW_PGM_NOTHING;
  return 0;
}

// The common end of the light-weight, collapsed and IP encapsulation links, which all point at an
// NR-LDI block. It clears `recursive` to match the form it fills.
void link_nr_ldi_block(hw_leaf_result& result, u32 index, u16 num_entry) {
  result.leaf_flag.recursive = 0;
  result.num_entry = num_entry;
  result.ldi_entry_type.non_recursive_fwd_entry.nr_ldi_index = index;
  result.ecmp_table_base = ecmp_table_bases().nr_ldi;
}

u32 link_lwldi(const fib_hal_obj* obj, const hal_leaf& leaf, const ldi_link& link,
               hw_leaf_result& result, leaf_channel_info& channel_info) {
  const lwldi_pd_ctx* ldi = engine_context(link.lwldi);
  // An LDI that is not in hardware yet has no block to point at. This is not an error, so the leaf
  // is skipped instead of failing.
  if (!ldi || !(ldi->flags & LWLDI_FLAG_IN_HW)) return nothing_to_program(channel_info);
  result.leaf_flag.fwd = !(ldi->flags & LWLDI_FLAG_NO_FORWARD);

  // Tested before the zero index check, because this form is linked with index 0 on purpose and
  // would otherwise be skipped.
  if (ldi->flags & LWLDI_FLAG_FASTTRACK) {
    link_nr_ldi_block(result, 0, ldi->nbuckets);
    if (const u32 rc = vyn_fib_hal_prepare_fasttrack_hw_leaf(&leaf, &result, ldi, obj)) return rc;
  } else if (ldi->ldi_tbl_idx == 0) {
    TRACE_ERROR("LDI table index is zero", leaf.base.eng_pd_ctx);
    return nothing_to_program(channel_info);
  } else if (has_pbts_block(*ldi)) {
    TRACE_EVENT("linking to pbts ldi index 0x%x\n", ldi->pbts_ldi_tbl_idx);
    result.leaf_flag.pbts = 1;
    // The size of a PBTS block is fixed, so the bucket count of the LDI is not used here.
    link_nr_ldi_block(result, ldi->pbts_ldi_tbl_idx, HW_LEAF_PBTS_ENTRIES);
  } else {
    link_nr_ldi_block(result, ldi->ldi_tbl_idx, ldi->nbuckets);
  }

  if (leaf.subscriber && platform_ifhandle_is_virtual(leaf.subscriber_ifh)) {
    if (const u32 rc = kord_hw_subscriber_leaf_hash_set(&leaf, &result)) {
      TRACE_ERROR("kord_hw_subscriber_leaf_hash_set failed", leaf.subscriber_ifh, rc);
      return EINVAL;
    }
  }
  // The instance goes into the non-recursive form, beside the index written above.
  if (link.table_lookup) {
    result.leaf_flag.table_lookup = HW_LEAF_TABLE_LOOKUP;
    result.ldi_entry_type.non_recursive_fwd_entry.lookup_table_instance =
        link.lookup_table_instance;
  }
  fill_leaf_extra(leaf.route_attr, result);
  return 0;
}

/// Such an LDI is recursive to the HAL, but its block is an NR-LDI block.
u32 fib_hal_kord_get_leaf_result_from_ipencap_ldi(hw_leaf_result* leaf_result,
                                                  const rldi_pd_ctx* ldi,
                                                  leaf_channel_info* /*channel_info*/) {
  if (!(ldi->flags & RLDI_FLAG_ALLOCATED)) {
    TRACE_ERROR("ipencap ldi hw idx not valid", ldi->flags);
    return EINVAL;
  }
  leaf_result->leaf_flag.fwd = 1;
  link_nr_ldi_block(*leaf_result, ldi->rldi_table_idx, ldi->num_entries);
  return 0;
}

u32 link_sid_array(fib_hal_cltn_buf* cltn_buf, u32& sr6a_index) {
  const auto* sr6a = linked<hal_sr6a>(cltn_buf, FIB_HAL_OBJECT_SR6A);
  // Without SIDs the index keeps its value and the link succeeds.
  if (!sr6a || sr6a->num_paths == 0) return 0;

  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(cltn_buf, &prm)) {
    TRACE_ERROR("Unable to get prm handle for SR6A", rc);
    return rc;
  }
  const u32 rc = kord_hw_write_sr6a(sr6a, &sr6a_index, prm);
  if (rc) TRACE_ERROR("Unable to get SR6A hardware pointer", rc);
  return rc;
}

u32 link_rldi(fib_hal_cltn_buf* cltn_buf, const hal_rec_shldi_attr& rldi, hw_leaf_result& result,
              leaf_channel_info& channel_info) {
  const auto* rldi_pd_ctx = engine_context(&rldi);
  KORD_ASSERT(rldi_pd_ctx);
  // Has to come before the index check: this kind is judged by its allocated flag, not by its
  // index.
  if (rldi_pd_ctx->flags & RLDI_FLAG_IPENCAP) {
    return fib_hal_kord_get_leaf_result_from_ipencap_ldi(&result, rldi_pd_ctx, &channel_info);
  }
  if (rldi_pd_ctx->rldi_table_idx == 0) {
    TRACE_ERROR("rldi_table_idx ", rldi_pd_ctx->rldi_table_idx);
    return EINVAL;
  }

  hw_leaf_recursive& form = result.ldi_entry_type.recursive_fwd_entry;
  result.leaf_flag.fwd = 1;
  result.leaf_flag.recursive = 1;
  // Both 0 and 1 buckets count as a single path; 2 is the first that does not.
  result.leaf_flag.single_rldi_path = rldi.nbukts < 2;
  result.num_entry = rldi_pd_ctx->num_entries;
  result.ecmp_table_base = ecmp_table_base_of(*rldi_pd_ctx);
  form.rldi_index = rldi_pd_ctx->rldi_table_idx;

  // The label stack is optional. If linking it fails, the SID array is not written.
  if (const auto* lspa = linked<hal_lspa>(cltn_buf, FIB_HAL_OBJECT_LSPA)) {
    const u32 rc = link_label_stack(cltn_buf, *lspa, &result, form.inline_label, form.ext_lspa_ptr);
    if (rc) return rc;
  }
  return link_sid_array(cltn_buf, form.sr6a_index);
}

u32 link_collapsed_ldi(const hal_leaf& leaf, const hal_collapsed_ldi& ldi, hw_leaf_result& result) {
  const auto* coll_ldi_pd_ctx = engine_context(&ldi);
  KORD_ASSERT(coll_ldi_pd_ctx);
  // Here a zero index is an error, whereas a light-weight LDI with a zero index only means that
  // nothing is programmed.
  if (coll_ldi_pd_ctx->nrldi_table_idx == 0) {
    TRACE_ERROR("Invalid nrldi_table_idx ", leaf.base.eng_pd_ctx);
    return EINVAL;
  }
  result.leaf_flag.fwd = 1;
  link_nr_ldi_block(result, coll_ldi_pd_ctx->nrldi_table_idx, coll_ldi_pd_ctx->num_entries);
  fill_leaf_extra(leaf.route_attr, result);
  return 0;
}

/// These NPs drop on a result that neither forwards nor punts, so there is nothing to set.
u32 fib_hal_kord_set_leaf_to_drop(hw_leaf_result* /*leaf_result*/) { return 0; }

}  // namespace

u32 fib_hal_kord_get_leaf_result(fib_hal_obj* hal_obj, hw_leaf_result* leaf_result, u32 action,
                                 rdt_key* key, leaf_channel_info* channel_info,
                                 const hal_leaf* leaf, fib_hal_cltn_buf* cltn_buf, u32 is_ipv6) {
  if (!leaf_result || !leaf) {
    TRACE_ERROR("Invalid argument buff or hal_leaf", leaf_result, leaf);
    return EINVAL;
  }
  hw_leaf_result& result = *leaf_result;

  ldi_link link;
  // Runs before the result is touched, so a leaf with a bad LDI leaves it unchanged.
  if (const u32 rc = find_link(*leaf, cltn_buf, link)) return rc;
  channel_info->hw_pgm_option = HW_PGM_ALL_NPS;
  result.ldi_attr_word = link.ldi_attr_word;
  result.prefix_length = leaf->key.length;

  if (const u32 rc = build_key(*leaf, is_ipv6, *key)) return rc;
  if (const u32 rc = fill_srv6_fields(*leaf, link.rldi, result)) {
    TRACE_ERROR("Failed to populate SRv6 fields in leaf result", leaf->base.eng_pd_ctx, rc);
    return rc;
  }
  // Other actions need no more than the key, the prefix length, the attribute word and the SRv6
  // fields.
  if (action != GET_LEAF_UPDATE) return 0;
  // Without a table the route gets no attributes and no link. Link-local keys carry the same value
  // by design and go on.
  if (key->vrfid_16 == HW_LEAF_NO_TABLE && !has_link_local_key(*leaf)) return 0;

  fill_route_attributes(*leaf, result);
  const bool is_local_group = !is_ipv6 && is_local_multicast_group(*leaf, *key);
  if (!apply_leaf_flags(*leaf, is_local_group, result.leaf_flag)) return 0;

  if (link.lwldi) return link_lwldi(hal_obj, *leaf, link, result, *channel_info);
  // A recursive LDI under a leaf that is not recursive matches none of these cases and ends in the
  // last line, where nothing is programmed.
  if (link.rldi && leaf->recursive) return link_rldi(cltn_buf, *link.rldi, result, *channel_info);
  if (link.collapsed) return link_collapsed_ldi(*leaf, *link.collapsed, result);
  // A shared LDI is never pointed at. It gives a drop if it says so or if the leaf is not
  // recursive; a recursive leaf on any other shared LDI is not programmed.
  if (link.shared && (link.shared->drop || !leaf->recursive)) {
    return fib_hal_kord_set_leaf_to_drop(&result);
  }
  return nothing_to_program(*channel_info);
}
