// The `nhindex` entries of a transmit next hop. An nhid can pass from one next hop to another, and
// its slow-path entry says whose it is now; a next hop removes only what is still its own.

#include "fib_hal_kord_nhinfo_internal.h"

// Keeps the `nhindex` entries of a transmit next hop in step with its adjacency on the NPs that
// are up. program_nhid first updates the slow-path entry, which reports whether the old nhid must
// be kept and whether the new one was already valid; these two facts choose between add, modify
// and delete. nhid_pass then builds an image for each NP and sends it through vyn_kord_nh_nhid_op.
// `nhid_tbl_idx` in the context records the nhid held, with 0 for none, and a later change or
// delete works from it.
TRACE_FILE(nhinfo);

using namespace nexthop;

namespace {

hw_nhindex build_nhindex(const hw_tx_adj_plain& adjacency, u32 ifh, u32 stats_ptr) {
  hw_nhindex image{};
  image.tx_null = adjacency.adj_flag.tx_null;
  image.tx_punt = adjacency.adj_flag.tx_punt;
  image.tx_drop = adjacency.adj_flag.tx_drop;
  image.resolved = adjacency.adj_flag.resolved;
  image.is_v4v6_shared_nh = adjacency.adj_flag.is_v4v6_shared_nh;
  image.uidb = adjacency.uidb;
  image.l3_mtu = adjacency.l3_mtu;
  image.stats_ptr = stats_ptr;
  std::memcpy(image.mac, adjacency.mac, sizeof image.mac);
  image.ifh = ifh;
  return image;
}

u32 find_key(u32 pcode, u32 nhid, u32& mapped_nhid) {
  // The key is worked out for the first NP of a pass and reused for the rest, since nhid_pass
  // keeps `mapped_nhid` between calls.
  if (mapped_nhid != 0) return 0;
  u32 key = 0;
  if (const u32 rc = path_nhid(pcode, nhid, key)) return rc;
  mapped_nhid = key;
  return 0;
}

prm_write_fn* call_for(u32 oper) {
  if (oper == NH_NHID_ADD) return nhindex_table.add;
  if (oper == NH_NHID_MODIFY) return nhindex_table.mod;
  return oper == NH_NHID_DELETE ? nhindex_table.del : nullptr;
}

struct pass_result {
  u32 rc;
  u32 key;  ///< Of an add or a modify; 0 when no NP was up.
};

pass_result nhid_pass(const nhid_update& update, nh_nhid_oper oper, u32 nhid) {
  u32 mapped_nhid = 0;
  const u32 rc = write_pass(update.nps, [&](u32 np) {
    // Only the statistics pointer differs from one NP to the next.
    const hw_nhindex image =
        build_nhindex(update.adjacency.plain, update.tx.ifh, update.ctx.stats_ptr[np]);
    prm_attr request = make_request(u32{0}, image, {.np = np});
    return vyn_kord_nh_nhid_op(oper, update.tx.base.proto, update.prm, nhid, &request, 1,
                               &mapped_nhid);
  });
  return {rc, mapped_nhid};
}

u32 add_first_nhid(const nhid_update& update, bool new_was_valid) {
  const bool is_te_next_hop = update.tx.is_rsvp_nh || update.tx.is_sr_nh;
  // An nhid that was already valid is modified rather than added, except when a TE next hop is
  // being created, which adds in either case.
  const bool adds = !new_was_valid || (is_te_next_hop && update.is_create);
  const auto [rc, key] = nhid_pass(update, adds ? NH_NHID_ADD : NH_NHID_MODIFY, update.tx.nhid);
  // Stored after a failure too, so that the delete finds what the other NPs took.
  update.ctx.nhid_tbl_idx = is_te_next_hop && rc == 0 ? key : update.new_nhid;
  return rc;
}

u32 change_nhid(const nhid_update& update, bool old_kept, bool new_was_valid) {
  // With 5 stored and 7 wanted, 5 is deleted unless `old_kept` is set, 7 is stored, and 7 is then
  // modified if it was valid and added if not.
  u32 status = old_kept ? 0 : nhid_pass(update, NH_NHID_DELETE, update.ctx.nhid_tbl_idx).rc;
  if (status) TRACE_ERROR("prm nhid del fail", status, update.ctx.nhid_tbl_idx);
  // The old nhid stays in the context, so that a later attempt can still delete it. Any other
  // failure lets the new one be written, and is answered at the end.
  if (status == PRM_INVALID_DATA) return status;

  update.ctx.nhid_tbl_idx = update.new_nhid;
  if (update.new_nhid == 0) return status;
  const u32 rc = nhid_pass(update, new_was_valid ? NH_NHID_MODIFY : NH_NHID_ADD, update.tx.nhid).rc;
  if (rc) TRACE_ERROR("prm nhid oper fail", rc, update.new_nhid);
  keep_first_failure(status, rc);
  return status;
}

u32 move_slow_path_entry(const hal_tx& tx, u32 old_nhid, u32 new_nhid, u32& old_kept,
                         u32& new_was_valid) {
  const u32 rc = fib_hal_kord_pgm_slowpath_nhtbl_entry(FIB_HAL_OBJECT_NHINFO_TX, &tx, old_nhid,
                                                       new_nhid, &old_kept, &new_was_valid);
  if (rc) TRACE_ERROR("pgm slowpath nhtbl entry failed", rc, old_nhid, new_nhid);
  return rc;
}

}  // namespace

u32 vyn_kord_nh_nhid_op(u32 oper, u32 pcode, u64 prm, u32 nhid, prm_attr* attr, u32 num_entries,
                        u32* mapped_nhid) {
  const bool is_delete = oper == NH_NHID_DELETE;
  // A delete takes `nhid` as the finished key and may pass a null `mapped_nhid`; the other
  // operations need the pointer, as their key is looked up and left there.
  u32 rc = is_delete ? 0 : find_key(pcode, nhid, *mapped_nhid);
  const u32 cached = mapped_nhid ? *mapped_nhid : 0;
  const u32 key = is_delete ? nhid : cached;
  if (rc == 0) {
    std::memcpy(attr->key, &key, sizeof key);
    prm_write_fn* call = call_for(oper);
    rc = call ? call(prm, attr, num_entries) : EINVAL;
    if (rc == PRM_INVALID_DATA) TRACE_ERROR("prm nhid invalid data fail", rc, key);
  }
  TRACE_RESULT("nhid op", rc, oper, pcode, nhid, num_entries, key, cached);
  return rc;
}

u32 nexthop::program_nhid(const nhid_update& update) {
  const u32 old_nhid = update.ctx.nhid_tbl_idx;
  u32 old_kept = 0, new_was_valid = 0;
  // This comes first, so a failure here leaves the `nhindex` entries and the stored nhid as they
  // were.
  if (const u32 rc =
          move_slow_path_entry(update.tx, old_nhid, update.new_nhid, old_kept, new_was_valid)) {
    return rc;
  }

  if (old_nhid == 0) return update.new_nhid ? add_first_nhid(update, new_was_valid) : 0;
  if (old_nhid != update.new_nhid) return change_nhid(update, old_kept, new_was_valid);

  const u32 rc = nhid_pass(update, NH_NHID_MODIFY, update.tx.nhid).rc;
  if (rc) TRACE_ERROR("prm nhid mod fail", rc, old_nhid);
  return rc;
}

u32 nexthop::delete_nhid(const hal_tx& tx, nh_pd_ctx& ctx, u64 prm) {
  const u32 nhid = ctx.nhid_tbl_idx;
  u32 old_kept = 0, new_was_valid = 0;
  u32 rc = move_slow_path_entry(tx, nhid, 0, old_kept, new_was_valid);
  if (rc) return rc;

  if (!old_kept) {
    prm_attr request = make_key_request(nhid, 0);
    rc = send_request(prm, nhindex_table, prm_op::del, request);
    // Invalid data keeps the nhid in the context. After any other failure it is forgotten, and the
    // caller still gets the code.
    if (rc == PRM_INVALID_DATA) {
      TRACE_ERROR("prm nhid del fail", rc, nhid);
      return rc;
    }
    TRACE_RESULT("Deleted nhid", rc, nhid);
  }
  ctx.nhid_tbl_idx = 0;
  return rc;
}
