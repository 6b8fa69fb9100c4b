// The IP encapsulation. Create and modify are one operation: reserve what is missing, then write
// every entry. A refused write gives back what that same update reserved, and nothing else.

#include "fib_hal_kord_ipencap.h"

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_hw_adj.h"
#include "fib_hal_kord_tunnel_internal.h"
#include "kord_hw.h"
#include "plat_system.h"
#include "plat_tunnel.h"

// Programs the tx and rx adjacencies of an IP tunnel encapsulation and, for an IPv6 outer header,
// the `gre_encap` entry they refer to. Create checks what the card supports, finds the PRM handle
// and the table index, and hands an encap_update first to reserve_indices and then to
// write_entries. The indices live in the object's ipencap_ctx, where 0 means none; the image
// builders read them there, so reserving has to come first, and delete finds them there later. On
// a card that cannot encapsulate the protocol the context names the default drop adjacencies
// instead, which are not the object's own.
TRACE_FILE(ipencap);

using namespace tunnel;

namespace {

struct encap_update {
  const fib_hal_obj& obj;
  const hal_ipencap& encap;
  ipencap_ctx& ctx;
  // A copy, while `ctx` is a reference: an index that is 0 here and nonzero there was reserved by
  // this update. If the tx index was 0x40 before and the rx index 0, a refused write gives back
  // the rx index and keeps 0x40.
  const ipencap_ctx before;  ///< What earlier updates own.
  u64 hdl;
};

bool card_can_encapsulate(u32 pcode) {
  if (pcode == FIB_HAL_PCODE_IPV4) return engine_cap_info.ipv4_encap_supported;
  if (pcode == FIB_HAL_PCODE_IPV6) return engine_cap_info.ipv6_encap_supported;
  // A protocol other than these two is not checked against the card and takes the normal path.
  return true;
}

ipencap_ctx* context_of(const hal_ipencap& encap) {
  ipencap_ctx* ctx = engine_context(&encap);
  if (!ctx) TRACE_ERROR("engine ctx is NULL", encap.base.proto);
  return ctx;
}

// ---- The images

bool has_dont_fragment(const hal_ipencap_ipv4_header& header) {
  return header.flags_fragment[0] & HAL_IPENCAP_IPV4_DF;
}

/// The NPs expect the sum without the version, the TTL and any fragment bit but DF.
u16 partial_checksum(hal_ipencap_ipv4_header header) {
  // The header came in by value, so the blanking touches only this copy. A zero adds nothing to
  // the one's complement sum, which is how these fields are left out of it. The first byte goes as
  // a whole, header length included.
  header.version_ihl = 0;
  header.flags_fragment[0] &= HAL_IPENCAP_IPV4_DF;
  header.flags_fragment[1] = 0;
  header.ttl = 0;
  // An IPv4 header checksum is computed with its own field taken as zero.
  header.checksum[0] = header.checksum[1] = 0;
  return ipv4_checksum(&header, sizeof header);
}

void set_lisp_header(hw_tx_adj_ipencap& image, const hal_lisp_header& lisp) {
  image.lisp_n = lisp.nonce_present;
  image.lisp_l = lisp.locator_status_enabled;
  image.lisp_e = lisp.echo_nonce_request;
  image.lisp_v = lisp.map_version_present;
  image.lisp_i = lisp.instance_id_present;
  // Both copies are sized by the image's fields, so the LISP header's fields must be no shorter
  // than those.
  std::memcpy(image.lisp_nonce, lisp.nonce_or_map_version, sizeof image.lisp_nonce);
  std::memcpy(image.lisp_instance, lisp.instance_id_and_status, sizeof image.lisp_instance);
}

void set_outer_header(hw_tx_adj_ipencap& image, const hal_ipencap_ipv4& outer) {
  image.tos = outer.header.tos;
  // The addresses are copied byte by byte and so keep the order they have in the header.
  std::memcpy(&image.ipv4_src, outer.header.src, sizeof image.ipv4_src);
  std::memcpy(&image.ipv4_dst, outer.header.dst, sizeof image.ipv4_dst);
  image.ipv4_checksum = partial_checksum(outer.header);
  image.dont_fragment = has_dont_fragment(outer.header);
  image.header_option = outer.encap_flag;
}

void set_outer_header(hw_tx_adj_ipencap& image, const hal_ipencap_ipv6& outer) {
  image.tos = outer.header.version_class_flow[1];
  std::memcpy(image.ipv6_src, outer.header.src, sizeof image.ipv6_src);
  std::memcpy(image.ipv6_dst, outer.header.dst, sizeof image.ipv6_dst);
  image.header_option = outer.encap_flag;
}

hw_tx_adj_ipencap build_tx_adj(const hal_ipencap& encap, const ipencap_ctx& ctx, u16 table_index) {
  hw_tx_adj_ipencap image{};
  image.adj_flag.resolved = 1;
  image.adj_flag.tunnel = 1;
  image.adj_flag.ip_encap = 1;
  image.uidb = vyn_pm_get_dummy_uidb();
  image.l3_mtu = encap.l3_mtu;
  image.table_index = table_index;
  set_lisp_header(image, encap.lisp);
  // Stands for an IPv6 outer header: only reserve_lisp_encap sets it, and reserve_indices calls
  // that for IPv6 alone. It therefore also decides which member of `outer` may be read.
  if (ctx.lisp_encap_valid) {
    image.lisp_encap_valid = 1;
    image.lisp_encap_idx = ctx.lisp_encap_idx;
    set_outer_header(image, encap.outer.ipv6);
  } else {
    set_outer_header(image, encap.outer.ipv4);
  }
  return image;
}

hw_rx_adj_ipencap build_rx_adj(const hal_ipencap& encap, const ipencap_ctx& ctx, u16 table_index) {
  hw_rx_adj_ipencap image{};
  image.rx_adj_flag.tunnel = 1;
  image.rx_adj_flag.ip_encap = 1;
  image.table_index = table_index;
  // With LISP the rx side refers to the encapsulation entry by index; otherwise it carries the
  // IPv4 destination itself. The outer source is not part of this image.
  if (ctx.lisp_encap_valid) {
    image.rx_adj_flag.lisp_encap_valid = 1;
    image.lisp_encap_idx = ctx.lisp_encap_idx;
  } else {
    std::memcpy(&image.ipv4_dst, encap.outer.ipv4.header.dst, sizeof image.ipv4_dst);
  }
  return image;
}

// ---- Giving back. An index that cannot be given back stays in the context, for a delete.

u32 fib_hal_kord_ipencap_nh_lisp_encap_delete(ipencap_ctx& ctx, const fib_hal_obj& obj) {
  if (!kord_hw_iptunl_gre_encap_used() || ctx.lisp_encap_idx == 0) return 0;
  // Gets a handle of its own because the delete slot calls this before it has fetched one.
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl)) return rc;
  const u32 rc = delete_gre_encap(hdl, ctx.lisp_encap_idx);
  if (rc) {
    TRACE_ERROR("failed to delete lisp encap for ipencap object", rc, ctx.lisp_encap_idx);
    return rc;
  }
  ctx.lisp_encap_idx = 0;
  return 0;
}

u32 delete_tx_adj(u64 hdl, u32& index) {
  if (index == 0) return 0;
  // Deletes the entry on all NPs and releases the index in one call, which is why it is only for
  // an entry that has been written.
  if (const u32 rc =
          fib_hal_kord_buddy_del_release(hdl, PRM_ALL_NPS, KORD_BUDDY_TX_ADJ, &index, 1)) {
    TRACE_ERROR("failed to delete tx adj for ipencap object", rc, index);
    return rc;
  }
  // With the index back at 0, a repeated delete finds nothing to do.
  index = 0;
  return 0;
}

u32 delete_rx_adj(u64 hdl, u32& index) {
  if (index == 0) return 0;
  if (const u32 rc = delete_entry(hdl, rx_adj_table, index, DELETE_AND_RELEASE)) {
    TRACE_ERROR("failed to delete rx adj for ipencap object", rc, index);
    return rc;
  }
  index = 0;
  return 0;
}

// Says whether the tx write has succeeded: a written entry has to be deleted along with its index,
// an unwritten one needs only the index released.
enum class tx_entry { unwritten, written };

// Undoes this update alone, by comparing with `before`. The rx adjacency needs no such distinction
// as tx: its write is the last step, so whenever this runs for a new object the rx entry has not
// been written and releasing the index is enough.
void give_back_own_indices(const encap_update& update, tx_entry tx) {
  const ipencap_ctx& before = update.before;
  ipencap_ctx& ctx = update.ctx;
  const u32 proto = fib_hal_kord_proto_from_pcode(update.encap.base.proto);

  if (before.hw_idx_tx == 0 && tx == tx_entry::written) {
    delete_tx_adj(update.hdl, ctx.hw_idx_tx);
  } else if (before.hw_idx_tx == 0) {
    fib_hal_engine_ipencap_free_tx(update.hdl, &ctx.hw_idx_tx, proto);
  }
  // The second test is needed because reserve_indices also comes here when the rx reservation
  // itself has failed and there is no index to free.
  if (before.hw_idx_rx == 0 && ctx.hw_idx_rx != 0) {
    fib_hal_engine_ipencap_free_rx(update.hdl, &ctx.hw_idx_rx, proto);
  }
  if (before.lisp_encap_idx == 0) fib_hal_kord_ipencap_nh_lisp_encap_delete(ctx, update.obj);
}

// ---- Reserving

/// The accounting hears nothing from an encapsulation that finds the pool empty too.
constexpr np_table encap_tx_space = [] {
  np_table table = tx_adj_table;
  table.verify_empty_pool = false;
  return table;
}();

/// Stores the index if all went well.
reservation reserve(u64 hdl, const np_table& table, u32 (*release)(u64, u32), u32& index) {
  const reservation outcome = reserve_or_release(hdl, table, release);
  // The three errors are traced one by one here, while the callers turn the outcome as a whole
  // into a status.
  if (outcome.lock_rc) TRACE_ERROR("oor lock failed", outcome.lock_rc);
  if (outcome.verify_rc) TRACE_ERROR("oor verify failed", outcome.verify_rc);
  if (outcome.unlock_rc) TRACE_ERROR("oor unlock failed", outcome.unlock_rc);
  // A failed unlock also keeps the index out of the context. Callers come here only with an index
  // of 0, so after any failure it still reads as none.
  if (outcome.status() == 0 && outcome.unlock_rc == 0) index = outcome.reply.base_lptr;
  return outcome;
}

u32 tx_reservation_status(const reservation& outcome) {
  // Once the index is reserved, the answer depends on the accounting alone; a refused reservation
  // is mapped by invalid_or_retry.
  if (outcome.reserve_rc == 0) return oor_status(outcome);
  TRACE_ERROR("tx_adj_reserve failed", outcome.reserve_rc);
  return invalid_or_retry(outcome.reserve_rc);
}

u32 reserve_tx_adj(u64 hdl, ipencap_ctx& ctx) {
  // An index from an earlier update is kept, so a modify writes to the entry it already has.
  if (ctx.hw_idx_tx != 0) return 0;
  const reservation outcome = reserve(hdl, encap_tx_space, release_tx_adj, ctx.hw_idx_tx);
  // Once the reserved pool has been asked as well, the code is answered as it came, without going
  // through invalid_or_retry.
  if (outcome.pool_asked && outcome.reserve_rc) {
    TRACE_ERROR("unexpected error, failed to get tx adj from reserved pool for ipencap",
                outcome.reserve_rc);
    return outcome.reserve_rc;
  }
  return tx_reservation_status(outcome);
}

/// `gre_encap` has the indices of `tx_adj`, so a tx adjacency's index serves.
u32 reserve_lisp_encap(u64 hdl, ipencap_ctx& ctx) {
  // Where the card does not use `gre_encap` no index is taken and it stays 0, yet the
  // encapsulation is still marked valid below, so the images take the IPv6 branch either way.
  if (ctx.lisp_encap_idx == 0 && kord_hw_iptunl_gre_encap_used()) {
    const reservation outcome = reserve(hdl, encap_tx_space, release_tx_adj, ctx.lisp_encap_idx);
    if (const u32 rc = tx_reservation_status(outcome)) {
      TRACE_ERROR("lisp_encap_idx allocation failed", rc);
      return rc;
    }
  }
  ctx.lisp_encap_valid = 1;
  return 0;
}

u32 reserve_indices(const encap_update& update) {
  ipencap_ctx& ctx = update.ctx;
  if (const u32 rc = reserve_tx_adj(update.hdl, ctx)) return rc;
  if (update.encap.base.proto == FIB_HAL_PCODE_IPV6) {
    if (const u32 rc = reserve_lisp_encap(update.hdl, ctx)) return rc;
  }
  // Each index is fetched only while it is 0, so an update that finds some of them in place
  // reserves just the rest.
  if (ctx.hw_idx_rx != 0) return 0;

  const reservation outcome = reserve(update.hdl, rx_adj_table, release_rx_adj, ctx.hw_idx_rx);
  if (outcome.reserve_rc == 0) return oor_status(outcome);
  TRACE_ERROR("rx adj alloc failed", outcome.reserve_rc);
  // Nothing has been written at this point, so the tx index is released without deleting an entry.
  give_back_own_indices(update, tx_entry::unwritten);
  return invalid_or_retry(outcome.reserve_rc);
}

// ---- Writing

u32 write_lisp_encap(const encap_update& update) {
  const ipencap_ctx& ctx = update.ctx;
  // Passes over IPv4 encapsulations and cards without `gre_encap`. From here on an index is
  // required.
  if (!ctx.lisp_encap_valid || !kord_hw_iptunl_gre_encap_used()) return 0;
  if (ctx.lisp_encap_idx == 0) {
    TRACE_ERROR("Lisp encap index is NULL");
    return EINVAL;
  }
  // Nothing here clears `lisp_encap_valid` once it is set, so the protocol is checked again before
  // the header is read as IPv6.
  if (update.encap.base.proto != FIB_HAL_PCODE_IPV6) {
    TRACE_ERROR("Lisp is not in ipv6 transport mode", update.encap.base.proto);
    return EINVAL;
  }

  const prm_op op = write_op(update.obj);
  const hal_ipencap_ipv6_header& header = update.encap.outer.ipv6.header;
  const u32 rc = write_gre_encap(update.hdl, op, ctx.lisp_encap_idx, header.src, header.dst);
  if (rc && op == prm_op::add) {
    TRACE_ERROR("gre_encap_add failed.", rc);
  } else if (rc) {
    TRACE_ERROR("gre_encap_mod failed.", rc);
  }
  return rc;
}

u32 write_entries(const encap_update& update, u16 table_index) {
  // Tells the PRM that the entry goes to an index reserved earlier rather than to one it should
  // pick.
  constexpr request_options AT_RESERVED_INDEX{.flags = PRM_FLAG_RESERVED};
  const ipencap_ctx& ctx = update.ctx;
  const prm_op op = write_op(update.obj);

  // Written first because the tx and rx images name this entry by its index.
  if (const u32 rc = write_lisp_encap(update)) {
    TRACE_ERROR("Failure to program LISP encap table ", rc);
    give_back_own_indices(update, tx_entry::unwritten);
    return rc;
  }

  if (const u32 rc = write_entry(update.hdl, tx_adj_table, op, ctx.hw_idx_tx,
                                 build_tx_adj(update.encap, ctx, table_index), AT_RESERVED_INDEX)) {
    TRACE_ERROR("failed to program ipencap tx in hw", rc, ctx.hw_idx_tx);
    give_back_own_indices(update, tx_entry::unwritten);
    return rc;
  }
  TRACE_EVENT("ipencap tx write success", ctx.hw_idx_tx);

  if (const u32 rc = write_entry(update.hdl, rx_adj_table, op, ctx.hw_idx_rx,
                                 build_rx_adj(update.encap, ctx, table_index), AT_RESERVED_INDEX)) {
    TRACE_ERROR("failed to program ipencap rx in hw", rc, ctx.hw_idx_rx);
    // By now the tx entry is in the hardware, so giving back has to delete it and not just release
    // its index.
    give_back_own_indices(update, tx_entry::written);
    return rc;
  }
  TRACE_EVENT("ipencap rx write success", ctx.hw_idx_rx);
  return 0;
}

// ---- The slots

u32 fib_hal_kord_ipencap_create(u32 /*type*/, fib_hal_obj* obj) {
  const auto* encap = self_buffer<hal_ipencap>(*obj);
  if (!encap) {
    raise_message(tav_msg_rec_plat_fib_err_info_oper,
                  "engine ipencap create/modify - failed to get ipencap attr buffer, error",
                  EINVAL);
    return EINVAL;
  }
  ipencap_ctx* ctx = context_of(*encap);
  if (!ctx) return EINVAL;

  if (!card_can_encapsulate(encap->base.proto)) {
    // The create succeeds all the same, with the object pointing at the drop adjacencies. No
    // handle is fetched and nothing is reserved or written.
    const spl_adj_rec special = default_drop_adjacencies(encap->base.proto);
    ctx->hw_idx_tx = special.tx_adj;
    ctx->hw_idx_rx = special.rx_adj;
    return 0;
  }

  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("failed to get prm hdl", rc);
    return rc;
  }
  u32 table_index = 0;
  if (const u32 rc = rsi_c_tbl_id_decode2(encap->tbl_id, nullptr, nullptr, &table_index)) {
    TRACE_ERROR("decode table id failed", rc, encap->tbl_id);
    // Any failure to decode the table is answered as EAGAIN, with the real code only in the trace.
    return EAGAIN;
  }

  // `before` has to be copied here, ahead of reserve_indices, or it would already contain the new
  // indices and nothing would be given back.
  const encap_update update{.obj = *obj, .encap = *encap, .ctx = *ctx, .before = *ctx, .hdl = hdl};
  if (const u32 rc = reserve_indices(update)) return rc;
  return write_entries(update, table_index);
}

u32 fib_hal_kord_ipencap_modify(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_ipencap_create(type, obj);
}

u32 fib_hal_kord_ipencap_delete(u32 /*type*/, fib_hal_obj* obj) {
  const auto* encap = self_buffer<hal_ipencap>(*obj);
  if (!encap) {
    raise_message(tav_msg_rec_plat_fib_err_info_oper,
                  "engine ipencap delete - failed to get ipencap attr buffer error", EINVAL);
    return EINVAL;
  }
  // The special adjacencies are not the object's to delete.
  if (!card_can_encapsulate(encap->base.proto)) return 0;
  ipencap_ctx* ctx = context_of(*encap);
  if (!ctx) return EINVAL;

  // A failure here is remembered and does not keep the adjacencies from being deleted.
  const u32 lisp_rc = fib_hal_kord_ipencap_nh_lisp_encap_delete(*ctx, *obj);
  u64 hdl = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(obj->databuf, &hdl)) {
    TRACE_ERROR("fail to get prm hdl", rc);
    return rc;
  }
  const u32 tx_rc = delete_tx_adj(hdl, ctx->hw_idx_tx);
  const u32 rx_rc = delete_rx_adj(hdl, ctx->hw_idx_rx);
  // All three deletes have been tried; the first error in the order rx, tx, LISP is answered. With
  // rx 0, tx 5 and LISP 7 the answer is 5.
  return rx_rc ? rx_rc : tx_rc ? tx_rc : lisp_rc;
}

u32 fib_hal_engine_ipencap_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_ipencap_spec{
    .create = fib_hal_kord_ipencap_create,
    .modify = fib_hal_kord_ipencap_modify,
    .remove = fib_hal_kord_ipencap_delete,
    .cleanup = fib_hal_engine_ipencap_cleanup,
    .eng_ctx_size = sizeof(ipencap_ctx),
};

u32 fib_hal_engine_ipencap_init(u32 type, fib_hal_obj_spec* spec) {
  if (type == FIB_HAL_OBJECT_IPENCAP) {
    *spec = fib_hal_kord_ipencap_spec;
  } else {
    // A wrong type raises a message and leaves the caller's spec as it was; the answer is 0 in
    // both cases.
    raise_message(tav_msg_rec_plat_fib_err_info, "engine ipencap init Error, bad type", type);
  }
  return 0;
}

void fib_hal_engine_set_ipencap_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}

// Releases the index without deleting an entry, so it is meant for an adjacency not yet written.
// The caller's index is cleared only on success, and 0 is not filtered out here as it is in
// delete_tx_adj.
u32 fib_hal_engine_ipencap_free_tx(u64 prm_handle, u32* index, u32 proto) {
  if (const u32 rc = release_tx_adj(prm_handle, *index)) {
    TRACE_ERROR("failed to free ipencap tx adj", rc, *index, proto);
    return rc;
  }
  *index = 0;
  return 0;
}

// The rx counterpart, under the same rules: no entry is deleted, and a failed release leaves the
// index with the caller.
u32 fib_hal_engine_ipencap_free_rx(u64 prm_handle, u32* index, u32 proto) {
  if (const u32 rc = release_rx_adj(prm_handle, *index)) {
    TRACE_ERROR("failed to free ipencap rx adj", rc, *index, proto);
    return rc;
  }
  *index = 0;
  return 0;
}
