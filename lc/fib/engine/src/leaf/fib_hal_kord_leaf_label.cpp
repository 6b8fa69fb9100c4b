// The entries of the label table: their key, and how one is written, deleted and shown.

#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_show.h"

// Programs, deletes and shows the label table entries of leaves. A leaf's label and eos bit are
// folded into one number, which is unfolded into the table's key fields for each hardware call.
// Programming stores that number in the leaf's context before it writes, and sets a flag once a
// write succeeds. The normal delete needs both the number and the flag, while the show path and
// the drop of an inherited entry work the number out again from the leaf.
TRACE_FILE(leaf);

using namespace leaves;

namespace {

/// The number under which a leaf remembers its entry, and by which other objects point at it.
u32 label_key_of(const hal_leaf_label& mpls) {
  // Without the merge, label 100 gives 201 with eos set and 200 without, so the two leaves of a
  // label have separate entries. With it both give 100 and share one.
  return merges_eos() ? mpls.label : mpls.label * 2 + (mpls.eos != 0);
}

hw_label_ufib_key table_key(u32 label_key) {
  hw_label_ufib_key key{};
  // Undoes label_key_of: without the merge, 201 becomes label 100 with eos 1.
  key.label = merges_eos() ? label_key : label_key / 2;
  key.eos = label_key & 1;
  return key;
}

u32 write_image(pd_leaf_ctx& ctx, u32 np, const mpls_leaf_hw& image) {
  const u32 rc =
      exists_is_ok(write_entry(prm_ipv4_hdl, label_ufib_table, add_or_mod(!ctx.flag.hw_pgm_done),
                               table_key(ctx.rdt_hw_idx), image, {.np = np}));
  // Set only on success, so after a failed first write the next attempt is again an add and not a
  // modify.
  if (rc == 0) ctx.flag.hw_pgm_done = 1;
  return rc;
}

// Hands the table's code back unchanged, because its callers treat failure differently: the leaf's
// own delete turns it into EAGAIN, drop_inherited_entry only traces it.
u32 send_delete(u32 label_key, const mpls_leaf_hw& image) {
  return write_entry(prm_ipv4_hdl, label_ufib_table, prm_op::del, table_key(label_key), image);
}

/// Shows the copy of NP `np` under a heading that names `named_np`. A failed print goes to
/// `print_rc`.
u32 show_copy(const hal_leaf& leaf, u32 np, u32 named_np, fib_hal_shbuf* shbuf, u32& print_rc) {
  prm_disp_attr display;
  const hw_label_ufib_key key = table_key(label_key_of(leaf.mpls));
  if (const u32 rc = display_entry(prm_ipv4_hdl, label_ufib_table, key, display, np)) {
    TRACE_ERROR(
        "vyn_prm_srh_label_ufib_get_hw_disp() failed, leaf_ctx , rc =  ", leaf.base.eng_pd_ctx, rc);
    return rc;
  }
  show_line(shbuf, "\nLeaf H/W Result on NP:%d\n", named_np);
  // Kept out of the return value, because the per-NP walk stops at any failure and a failed print
  // must not end it.
  print_rc = show_entry(shbuf, display);
  return 0;
}

}  // namespace

u32 fib_hal_kord_pgm_v4_label_leaf(mpls_leaf_hw* images, const hal_leaf* leaf, u32 pgm_np_all,
                                   const u32* lsp_stats, const pwhe_tcam_addrs* pwhe_tcam) {
  pd_leaf_ctx* ctx = engine_context(leaf);
  if (!images || !ctx) return EINVAL;
  const running_nps nps;
  if (nps.empty()) return EAGAIN;

  // Must come before the writes: write_image builds the table key from this field, and the later
  // delete reads it too.
  ctx->rdt_hw_idx = label_key_of(leaf->mpls);
  // One image serves all NPs here, taken from the first running NP, which is also the one that
  // fib_hal_kord_get_mpls_leaf_result fills.
  if (pgm_np_all) return write_image(*ctx, PRM_ALL_NPS, images[nps.front()]);

  // A failure on one NP does not keep the others from being written.
  return for_each_np({.stop = stop_at::nothing}, [&](u32 np) {
    mpls_leaf_hw& image = images[np];
    // The counter base differs from NP to NP, which is why each NP needs an image of its own on
    // this path.
    image.lsp_stats_base = lsp_stats ? lsp_stats[np] : 0;
    if (pwhe_tcam && image.leaf_flag.pwhe) {
      std::memcpy(image.pwhe.tcam_addr, pwhe_tcam->addr[np], sizeof image.pwhe.tcam_addr);
    }
    return write_image(*ctx, np, image);
  });
}

u32 fib_hal_kord_del_v4_label_leaf(const mpls_leaf_hw* images, const hal_leaf* leaf,
                                   u32 /*pgm_np_all*/) {
  pd_leaf_ctx* ctx = engine_context(leaf);
  if (!images || !ctx) return EINVAL;
  if (!ctx->flag.hw_pgm_done) {
    TRACE_ERROR("Leaf is not installed in h/w, flags , leaf_ctx ", ctx->flag.hw_pgm_done, ctx);
    return EINVAL;
  }

  // On failure the flag and the key stay as they are, so the caller can repeat the delete.
  if (send_delete(ctx->rdt_hw_idx, images[0])) return EAGAIN;
  if (label_hash_entry* entry = hash_entry_of(ctx->rdt_hw_idx)) *entry = {};
  ctx->flag.hw_pgm_done = 0;
  return 0;
}

// Takes the key from the leaf and leaves the context's flag alone. Finding nothing to delete is no
// error for the caller, so a failure is only traced.
void leaves::drop_inherited_entry(const mpls_leaf_hw* images, const hal_leaf& leaf) {
  if (const u32 rc = send_delete(label_key_of(leaf.mpls), images[0])) {
    TRACE_EVENT("no label entry deleted with pwhe leaf", leaf.mpls.label, rc);
  }
}

u32 fib_hal_kord_show_v4_label_leaf(const hal_leaf* leaf, fib_hal_shbuf* shbuf) {
  if (!leaf || !shbuf) return EINVAL;
  const running_nps nps;
  if (nps.empty()) return EAGAIN;
  fib_hal_kord_show_label_hash(leaf->mpls.label, shbuf);

  // Other labels differ between NPs in their counter at most.
  const bool per_np =
      leaf->sub_type == FIB_HAL_LEAF_MPLS_PWHE_DISPO || leaf->sub_type == FIB_HAL_LEAF_MPLS_P2MP;
  u32 print_rc = 0;
  const auto show_own_copy = [&](u32 np) { return show_copy(*leaf, np, np, shbuf, print_rc); };
  // For the other sub types a single read stands for all NPs and is shown under the number of the
  // first running one.
  const u32 rc = per_np ? for_each_np({.stop = stop_at::any_failure}, show_own_copy)
                        : show_copy(*leaf, PRM_ALL_NPS, nps.front(), shbuf, print_rc);
  // A failed read outranks a failed print.
  return rc ? rc : print_rc;
}
