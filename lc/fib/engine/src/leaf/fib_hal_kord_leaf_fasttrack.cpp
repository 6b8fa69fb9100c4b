// The fast-switch forms. Over an LDI of a single path, a route or a label carries all that the NP
// needs to reach the next hop, and saves it the look-up of a bucket.

#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_label.h"
#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_te.h"
#include "plat_fabric.h"

// Fills the fast-switch form of a route's result or of a label's image from the context of the LDI
// that the leaf points at. Both entry points set the fast-switch flag first and share one helper
// for the interface and the next-hop id. A route then adds its adjacency and the NPs of its port,
// while a label goes either to a tunnel or to a port, with its backup if it has one. A nonzero
// answer can leave the form partly filled, so it must not be written then.
TRACE_FILE(leaf);

namespace {

constexpr u8 EVERY_NP = 0xFF;

/// Fills what both forms say of the egress port and the neighbour.
template <typename Flags, typename Form>
u32 fill_egress(const hal_leaf& leaf, const nh_pd_ctx& port, Flags& flags, Form& form) {
  form.if_handle = port.phy_ifh;
  flags.port_flag = (port.egress_flags & NH_EGRESS_NHID_CAPABLE) != 0;
  // Without a usable id the leaf still fast-switches, and nhid_valid stays as the caller left it.
  if (leaf.nhid == 0 || !fib_hal_kord_is_nhid_fwd_allowed(leaf.nhid)) return 0;

  u32 nhid = 0;
  if (const u32 rc = path_nhid(port.rx_adj_proto, leaf.nhid, nhid)) {
    TRACE_ERROR("nhid ip2mpls map failed", leaf.nhid, rc);
    return rc;
  }
  form.nhid = nhid;
  // Set only once the mapping has succeeded, so the flag never vouches for an id that was not
  // found.
  flags.nhid_valid = 1;
  return 0;
}

// Reads the interface that fill_egress stored in the form, so it must run after it.
u32 fill_np_bit_map(hw_leaf_fast_switch& form, bool deleting) {
  u32 port = 0;
  if (const u32 rc = fib_hal_eng_ifh_2_port_info(form.if_handle, &port)) {
    // This card knows nothing of another card's ports.
    if (!platform_ifhandle_is_local(form.if_handle)) {
      port = 0;
    } else if (deleting) {
      // A delete goes on without the port, which may already be gone, and leaves the bit map as it
      // was. An update fails here instead.
      TRACE_EVENT("ifh_2_port_info returned overriding", form.if_handle, rc);
      return 0;
    } else {
      TRACE_ERROR("ifh_2_port_info returned error", form.if_handle, rc);
      return rc;
    }
  }
  // One bit stands for one NP: a port on NP 2 gives 0x04. A port number from VYN_CHANNEL_ALL_NPS
  // upwards gives 0xFF.
  form.np_bit_map = port < VYN_CHANNEL_ALL_NPS ? 1u << vyn_np_complex_to_np(port, 0) : EVERY_NP;
  return 0;
}

hw_leaf_label label_slot(u32 label, const label_pd_ctx& ctx, u8 valid_flag) {
  // The comparison turns the flag into 0 or 1. The end-of-stack merge keeps just the lowest bit of
  // `valid`, so a raw flag such as 0x02 would be lost there.
  return {.label = label, .valid = (ctx.fast_switch_flags & valid_flag) != 0};
}

hw_leaf_label out_label_of(const label_pd_ctx& label) {
  return label_slot(label.fast_switch_word1, label, LABEL_FAST_SWITCH_WORD1_VALID);
}

/// A protected label leaves through the special rx adjacency that a switch-over rewrites.
void fill_protection(const mpls_frr_bkup_eng_ctx& backup, hw_mpls_leaf_fast_switch& form) {
  if (!(backup.flags & MPLS_FRR_FLAG_BKUP_SET_UP)) {
    TRACE_ERROR("mpls_fast_track leaf : accessed stale bkup FRRNH ", &backup, backup.flags);
    return;
  }
  form.fast_switch_te_word = mpls_frr_copied_tunnel_adj(backup);
  if (backup.prot_nh_pd) form.rx_adj_index = backup.prot_nh_pd->frr.primary.rx_adj_idx;
}

// The labels are filled in only after the egress side has succeeded. The receive adjacency comes
// from the port itself unless the label has a backup.
u32 switch_label_to_port(const hal_leaf& leaf, const nh_pd_ctx& port, const label_pd_ctx& label,
                         mpls_leaf_hw& image) {
  hw_mpls_leaf_fast_switch& form = image.fast_switch;
  image.leaf_flag.port_is_lag = (port.egress_flags & NH_EGRESS_LAG) != 0;
  form.vqi_base = port.sfp;
  form.vqi_range = vyn_fib_sfp_count_to_vqi_range(nh_sfp_count(port));
  if (const u32 rc = fill_egress(leaf, port, image.leaf_flag, form)) return rc;

  form.local_label = {.label = label.local_label, .valid = 1};
  form.out_label = out_label_of(label);
  form.bkup_label = label_slot(label.fast_switch_word2, label, LABEL_FAST_SWITCH_WORD2_VALID);
  if (label.bkup_frr_nh_pd) {
    fill_protection(*label.bkup_frr_nh_pd, form);
  } else {
    form.rx_adj_index = port.rx_adj;
  }
  return 0;
}

void switch_label_to_tunnel(const te_eng_pdctx& tunnel, const label_pd_ctx& label,
                            mpls_leaf_hw& image) {
  image.leaf_flag.over_te_nh = 1;
  image.fast_switch.fast_switch_te_word = tunnel.collapse_tx_adj_idx;
  // Over a tunnel the outgoing label travels in the backup slot, not in `out_label`, which this
  // path does not touch.
  image.fast_switch.bkup_label = out_label_of(label);
}

}  // namespace

u32 vyn_fib_hal_prepare_fasttrack_hw_leaf(const hal_leaf* leaf, hw_leaf_result* leaf_result,
                                          const lwldi_pd_ctx* lwldi, const fib_hal_obj* hal_obj) {
  const nh_pd_ctx* next_hop = lwldi->fasttrack_nh_ref;
  if (!next_hop) {
    TRACE_ERROR("rx_adj on local lc is NULL", leaf->base.eng_pd_ctx);
    return EINVAL;
  }
  // The two contexts may differ: the transmit adjacency is taken from the next hop itself, the
  // interface and the VQI range from its port.
  const nh_pd_ctx& port = *nh_port_ctx(next_hop);
  hw_leaf_fast_switch& form = leaf_result->ldi_entry_type.fast_switch;

  leaf_result->leaf_flag.fast_switch = 1;
  // A next hop on another card has its transmit side there.
  if (next_hop->linked_ctx) form.tx_adj_index = next_hop->tx_adj;
  form.vqi.vqi_base = port.sfp;
  form.vqi.vqi_range = vyn_fib_sfp_count_to_vqi_range(nh_sfp_count(port));
  if (const u32 rc = fill_egress(*leaf, port, leaf_result->leaf_flag, form)) return rc;
  // The action matters only when the look-up of a local port fails, which a delete tolerates.
  return fill_np_bit_map(form, hal_obj->action == FIB_HAL_ACTION_DELETE);
}

u32 vyn_fib_hal_prepare_fasttrack_hw_mpls_leaf(const hal_leaf* leaf, mpls_leaf_hw* image,
                                               const lwldi_pd_ctx* lwldi, u32* pgm_np_all,
                                               u32** lsp_stats) {
  label_pd_ctx* label = lwldi->mpls_special_val;
  const nh_pd_ctx* port = nh_port_ctx(lwldi->fasttrack_nh_ref);
  const te_eng_pdctx* tunnel = lwldi->fasttrack_te_ref;
  if (!label || (!port && !tunnel)) {
    *lsp_stats = nullptr;
    return EINVAL;
  }

  image->leaf_flag.fast_switch = 1;
  // The base comes from the first counter pointer, while the caller receives the whole array, from
  // which each NP can be given its own.
  image->lsp_stats_base = label->stats_ptr[0];
  *lsp_stats = label->stats_ptr;
  // Only ever cleared here: the caller starts it at 1, and it stays so when the label's counters
  // serve all NPs.
  if (!(label->flags & LABEL_FLAG_STATS_ALL_NP)) *pgm_np_all = 0;

  // A tunnel wins when the LDI has both a tunnel and a next hop.
  if (tunnel) {
    switch_label_to_tunnel(*tunnel, *label, *image);
  } else if (const u32 rc = switch_label_to_port(*leaf, *port, *label, *image)) {
    return rc;
  }

  if (leaf->label_attr) image->fast_switch.label_attr = *leaf->label_attr;
  // The half is linked to the LDI's ordinary block even though the leaf fast-switches. The merge
  // records this link in the label hash, and falls back on it when the other EOS leaf is deleted
  // and the fast-switch form has to go.
  leaves::link_eos_half(*image, *leaf, lwldi->ldi_tbl_idx, lwldi->nbuckets);
  return 0;
}
