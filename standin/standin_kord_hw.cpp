#include "standin_kord_hw.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fib_hal_kord_label.h"
#include "fib_hal_kord_rldi.h"
#include "fib_hal_kord_te.h"
#include "hal_leaf.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_state.h"

using namespace standin;

namespace {

/// No index is handed out twice, so a stale one is always recognised.
struct external_label_stacks {
  u32 last_index = 0x5000;
  state_map<u32, state_vector<u32>> labels;
};
std::mutex stack_mutex;

const holdings_source stack_holdings([](holdings& held) {
  const auto& stacks = persistent<external_label_stacks>();
  const std::lock_guard lock(stack_mutex);
  held["external label stacks"] = stacks.labels.size();
});

/// An index of 0 is replaced by a new one.
u32 write_stack(u32& index, const hal_lspa& lspa) {
  auto& stacks = persistent<external_label_stacks>();
  const std::lock_guard lock(stack_mutex);
  if (index == 0) {
    index = ++stacks.last_index;
  } else if (!stacks.labels.contains(index)) {
    return calls::illegal("label stack %#x is written but not allocated", index);
  }
  const u32 count = std::min<u32>(lspa.num_labels, FIB_HAL_LSPA_MAX_LABELS);
  stacks.labels[index].assign(lspa.labels, lspa.labels + count);
  return 0;
}

u32 free_stack(u32 index) {
  auto& stacks = persistent<external_label_stacks>();
  const std::lock_guard lock(stack_mutex);
  if (stacks.labels.erase(index)) return 0;
  return calls::illegal("label stack %#x is freed but not allocated", index);
}

u32 stack_index(const hal_lspa& lspa) {
  return lspa.base.eng_pd_ctx ? lspa.base.eng_pd_ctx->hw_idx : 0;
}

template <typename Image>
Image image_at(const void* result) {
  Image image;
  std::memcpy(&image, result, sizeof image);
  return image;
}

}  // namespace

std::vector<u32> card::label_stack(u32 index) {
  const auto& stacks = persistent<external_label_stacks>();
  const std::lock_guard lock(stack_mutex);
  const auto found = stacks.labels.find(index);
  if (found == stacks.labels.end()) return {};
  return {found->second.begin(), found->second.end()};
}

u32 kord_hw_init_common_capabilities(engine_caps* caps) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  const engine_caps& card = config().caps;
  caps->collapsed_ldi_supported = card.collapsed_ldi_supported;
  caps->collapsed_ldi_entries = card.collapsed_ldi_entries;
  caps->vrf_limit = card.vrf_limit;
  caps->tx_nhinfo_pgm_always = card.tx_nhinfo_pgm_always;
  caps->ipv4_encap_supported = card.ipv4_encap_supported;
  caps->ipv6_encap_supported = card.ipv6_encap_supported;
  caps->frr_nhid_supported = card.frr_nhid_supported;
  caps->default_ler = card.default_ler;
  caps->prm_set_attributes = card.prm_set_attributes;
  caps->default_ler_capable = card.default_ler_capable;
  caps->sr_uloop_supported = card.sr_uloop_supported;
  caps->lspa_cap_a = card.lspa_cap_a;
  caps->lspa_cap_b = card.lspa_cap_b;
  caps->lsr_midpt_collapse = card.lsr_midpt_collapse;
  caps->srv6_encap_supported = card.srv6_encap_supported;
  caps->srv6_local_sid_supported = card.srv6_local_sid_supported;
  caps->srv6_max_num_locators_supported = card.srv6_max_num_locators_supported;
  return 0;
}

u32 kord_hw_rec_shldi_init(np_specific_words* words) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  *words = config().np_words;
  return 0;
}

u32 kord_hw_is_mpls_bvi_supported() { return config().mpls_over_bvi; }

u32 kord_hw_check_max_paths(const hal_rec_shldi_attr* attr) {
  calls::note(__func__, {attr->nbukts});
  return attr->nbukts > HAL_RLDI_MAX_PATHS;
}

u32 kord_hw_get_invalid_vrf_id() { return 0xFFFF; }

u32 kord_hw_get_max_labels() { return config().max_labels; }

u32 kord_hw_eos_merge_init() { return config().eos_merge_mode; }

void kord_hw_init_ecmp_table_base(kord_ecmp_table_bases* bases) {
  calls::note(__func__);
  *bases = card::ECMP_TABLE_BASES;
}

// These NPs hash a subscriber's flows like any others.
u32 kord_hw_subscriber_leaf_hash_set(const hal_leaf* leaf, hw_leaf_result* /*result*/) {
  return calls::enter(__func__, {leaf->subscriber_ifh});
}

u32 kord_hw_alloc_lspa(lspa_eng_ctx* ctx, const hal_lspa* lspa, u64 prm, u32 op) {
  if (const u32 rc = calls::enter(__func__, {prm, op})) return rc;
  if (op == KORD_LSPA_ALLOC) return write_stack(ctx->hw_idx, *lspa);
  if (const u32 rc = free_stack(ctx->hw_idx)) return rc;
  ctx->hw_idx = 0;
  return 0;
}

u32 kord_hw_write_lspa(fib_hal_cltn_buf* /*cltn_buf*/, const hal_lspa* lspa, void* /*leaf_result*/,
                       u32* lspa_word, u64 prm) {
  const u32 index = stack_index(*lspa);
  if (const u32 rc = calls::enter(__func__, {prm, index})) return rc;
  if (index == 0) return EINVAL;
  *lspa_word = index;
  return 0;
}

u32 kord_hw_lspa_show(fib_hal_obj* /*obj*/, const hal_lspa* lspa, fib_hal_shbuf* shbuf, u64 prm) {
  const u32 index = stack_index(*lspa);
  if (const u32 rc = calls::enter(__func__, {prm, index})) return rc;
  if (index == 0) return 0;

  std::string text = "External label stack " + std::to_string(index) + ":";
  for (const u32 label : card::label_stack(index)) text.append(" ").append(std::to_string(label));
  text += '\n';
  u32 rc = 0;
  fib_hal_print_to_shbuf(shbuf, text.c_str(), text.size() + 1, &rc);
  return rc;
}

u32 kord_hw_set_lspa_fltr(trace_fltr_rec* /*table*/) { return calls::enter(__func__); }

u32 kord_hw_ldi_alloc_lspa(rldi_pd_ctx* ctx, u32 path, const hal_lspa* lspa) {
  if (const u32 rc = calls::enter(__func__, {path})) return rc;
  if (path >= HAL_RLDI_MAX_PATHS) return calls::illegal("there is no path %u", path);
  ctx->ext_lspa[path] = 0;
  return write_stack(ctx->ext_lspa[path], *lspa);
}

u32 kord_hw_ldi_free_lspa(rldi_pd_ctx* ctx, u32 path) {
  if (const u32 rc = calls::enter(__func__, {path})) return rc;
  if (path >= HAL_RLDI_MAX_PATHS) return calls::illegal("there is no path %u", path);
  return free_stack(ctx->ext_lspa[path]);
}

void kord_hw_get_rx_adj_key_from_te_nh_srte_nrldi(const void* result, u32* key) {
  const auto bucket = image_at<hw_nr_ldi>(result);
  *key = bucket.nr_ldi_flag.te_lfa_adj ? 0 : bucket.rx_adj_index;
}

void kord_hw_get_tx_adj_key_from_te_nh_srte_nrldi(const void* result, u32* key) {
  const auto bucket = image_at<hw_nr_ldi>(result);
  *key = bucket.nr_ldi_flag.te_lfa_adj ? 0 : bucket.adj.tx_adj_index;
}

void kord_hw_get_rx_adj_key_from_te_nh_mpls_frr_prim(const void* result, u32* key) {
  *key = image_at<hw_te_nh>(result).rx_adj_idx;
}

void kord_hw_get_tx_adj_key_from_te_nh_mpls_frr_prim(const void* result, u32* key) {
  *key = image_at<hw_te_nh>(result).tx_adj_idx;
}

void kord_hw_get_bkup_te_nh_index_from_pri_te_nh(const void* result, u32* key) {
  *key = image_at<hw_te_nh>(result).bkup_te_nh_idx;
}
