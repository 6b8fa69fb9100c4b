// The VRF table. Its only hardware is LISP decapsulation: per family, one entry for packets without
// an instance id and one for those that carry instance id 0.

#include "fib_hal_kord_lisp_hash.h"

// Brings the decapsulation entries of a VRF table in line with its configuration, with the same
// code for IPv4 and IPv6. Each row of FAMILIES names, through pointers to members, the fields that
// its family uses in hal_table and table_eng_ctx. Create and modify take the rows through
// follow_configuration, delete walks them itself, and both leave the requests to send_outstanding.
// The entries bits in the context record which entries have been installed, so a call repeated
// after a failure sends only what is still outstanding.
TRACE_FILE(table);

namespace {

/// The trace labels for a refused request, by the entry's I flag.
using pair_labels = std::array<const char*, 2>;

// Serves the IPv4 withdrawal and, in fib_hal_kord_table_ip_delete, both families.
constexpr pair_labels DEL_FAILED = {"lisp del I=0 entry failed, rc = %08x",
                                    "lisp del I=1 and instance id = 0 entry failed, rc = %08x"};

constexpr u8 FIRST_ENTRY = 0b01;
constexpr u8 BOTH_ENTRIES = 0b11;

struct decap_family {
  u8 family;
  u8 entry_type;
  // Empty braces keep the defaults, LISP_KEY_SIZE and LISP_RESULT_SIZE; the IPv6 row states its
  // own.
  lisp::stated_sizes sizes;
  u8 hal_table::*configured;
  // Receives the configured value once follow_configuration has had its requests accepted.
  u8 table_eng_ctx::*decap;
  u8 table_eng_ctx::*entries;
  u32 table_eng_ctx::*decap_vrf_id;
  const char* adding;
  const char* withdrawing;
  const char* deleting;
  pair_labels add_failed;
  pair_labels withdraw_failed;
};

constexpr decap_family FAMILIES[] = {
    {
        .family = LISP_FAMILY_IPV4,
        .entry_type = LISP_ENTRY_INSTANCE,
        .sizes = {},
        .configured = &hal_table::ipv4_decap,
        .decap = &table_eng_ctx::ipv4_decap,
        .entries = &table_eng_ctx::ipv4_entries,
        .decap_vrf_id = &table_eng_ctx::ipv4_decap_vrf_id,
        .adding = "program ipv4 decap entry in hash table",
        .withdrawing = "delete ipv4 decap entry in hash table",
        .deleting = "delete ipv4 I=0 decap entry in hash table",
        .add_failed = {"lisp add I=0 entry failed, rc = %08x",
                       "lisp add I=1 and instance id = 0 entry failed, rc = %08x"},
        .withdraw_failed = DEL_FAILED,
    },
    {
        .family = LISP_FAMILY_IPV6,
        .entry_type = LISP_ENTRY_IPV6_DECAP,
        .sizes = {LISP_IPV6_DECAP_KEY_SIZE, LISP_IPV6_DECAP_RESULT_SIZE},
        .configured = &hal_table::ipv6_decap,
        .decap = &table_eng_ctx::ipv6_decap,
        .entries = &table_eng_ctx::ipv6_entries,
        .decap_vrf_id = &table_eng_ctx::ipv6_decap_vrf_id,
        .adding = "program ipv6 decap entry in hash table",
        .withdrawing = "delete ipv6 decap entry in hash table",
        .deleting = "delete ipv6 I=0 decap entry in hash table",
        .add_failed = {"lisp add v6 I=0 entry failed, rc = %08x",
                       "lisp add v6 I=1 and instance id = 0 entry failed, rc = %08x"},
        .withdraw_failed = {"lisp del v6 I=0 entry failed, rc = %08x",
                            "lisp del v6 I=1 and instance id = 0 entry failed, rc = %08x"},
    },
};

/// Adds the entries of a pair that are missing, or deletes those that are there. The resource
/// manager refuses to do either twice, so each success is recorded at once.
u32 send_outstanding(u64 hdl, table_eng_ctx& ctx, const decap_family& family, prm_op op,
                     u16 eid_vrf_id, const pair_labels& failed) {
  u8& entries = ctx.*family.entries;
  hw_lisp_inst_key key = lisp::make_key(family.entry_type, 0, family.family, ctx.vrf_id);
  for (const u8 i_flag : {0, 1}) {
    const bool installed = entries >> i_flag & 1;
    // Skips an entry that is already as wanted. With entries at 0b01, an add skips I=0 and sends
    // I=1, while a delete sends I=0 and skips I=1.
    if (installed == (op == prm_op::add)) continue;

    key.i_flag = i_flag;
    if (const u32 rc = lisp::send(hdl, op, key, lisp::make_result(eid_vrf_id), family.sizes)) {
      TRACE_ERROR(failed[i_flag], rc);
      return rc;
    }
    // Flipping the bit serves both directions: an add takes 0b01 to 0b11, a delete takes 0b11 to
    // 0b10. If the second delete is then refused, 0b10 remains and the next call asks for that
    // entry alone.
    entries ^= 1 << i_flag;
  }
  return 0;
}

u32 decode(u32 table_id, u32& vrf_id) {
  const u32 rc = lisp::decode_table(table_id, vrf_id);
  if (rc) TRACE_ERROR("rsi_c_tbl_id_decode2 failed", rc, table_id);
  return rc;
}

u32 follow_configuration(u64 hdl, const hal_table& table, table_eng_ctx& ctx,
                         const decap_family& family) {
  const u8 configured = table.*family.configured;
  u32 decap_vrf_id = LISP_NO_VRF;
  u32 rc = 0;
  // A half-finished pair, say 0b01, comes through here again for its second entry; a complete pair
  // sends nothing.
  if (configured && ctx.*family.entries != BOTH_ENTRIES) {
    TRACE_EVENT(family.adding, ctx.tbl_id);
    rc = decode(table.decap_tbl_id, decap_vrf_id);
    if (rc == 0)
      rc = send_outstanding(hdl, ctx, family, prm_op::add, decap_vrf_id, family.add_failed);
  } else if (!configured && ctx.*family.entries != 0) {
    TRACE_EVENT(family.withdrawing, ctx.tbl_id);
    rc = send_outstanding(hdl, ctx, family, prm_op::del, ctx.*family.decap_vrf_id,
                          family.withdraw_failed);
  }
  // On failure the two decap fields keep their former values, while the entries bits already show
  // the requests that succeeded.
  if (rc) return rc;

  ctx.*family.decap = configured;
  ctx.*family.decap_vrf_id = decap_vrf_id;
  return 0;
}

u32 get_handle(const fib_hal_obj& obj, u64& hdl, const char* operation) {
  const u32 rc = fib_hal_engine_get_prm_handle(obj.databuf, &hdl);
  if (rc) TRACE_ERROR("%s, fail to get prm hdl", operation);
  return rc;
}

u32 fib_hal_kord_table_ip_create(u32 /*type*/, fib_hal_obj* obj) {
  const auto* table = self_buffer<hal_table>(*obj);
  if (!table) {
    TRACE_ERROR("Get self buf for Table returned NULL");
    return EINVAL;
  }
  u64 hdl = 0;
  if (const u32 rc = get_handle(*obj, hdl, __func__)) return rc;
  table_eng_ctx* ctx = engine_context(table);
  if (!ctx) return EINVAL;

  // The table id and the VRF go into the context before the loop, because the traces and the keys
  // of both families are built from them.
  ctx->tbl_id = table->tbl_id;
  // Table id 0 is not decoded; its keys carry LISP_NO_VRF.
  if (table->tbl_id == 0) {
    ctx->vrf_id = LISP_NO_VRF;
  } else if (const u32 rc = decode(table->tbl_id, ctx->vrf_id)) {
    return rc;
  }

  // A failure in the IPv4 row ends the call, and the IPv6 row waits for the next one.
  for (const decap_family& family : FAMILIES) {
    if (const u32 rc = follow_configuration(hdl, *table, *ctx, family)) return rc;
  }
  return 0;
}

u32 fib_hal_kord_table_ip_modify(u32 type, fib_hal_obj* obj) {
  return fib_hal_kord_table_ip_create(type, obj);
}

u32 fib_hal_kord_table_ip_delete(u32 /*type*/, fib_hal_obj* obj) {
  const auto* table = self_buffer<hal_table>(*obj);
  if (!table) {
    TRACE_ERROR("Get self buf for table returned NULL.");
    return EINVAL;
  }
  u64 hdl = 0;
  if (const u32 rc = get_handle(*obj, hdl, __func__)) return rc;
  table_eng_ctx* ctx = engine_context(table);
  if (!ctx) return EINVAL;

  for (const decap_family& family : FAMILIES) {
    if (ctx->*family.entries == 0) continue;
    TRACE_EVENT(family.deleting, ctx->tbl_id);
    const u32 rc = send_outstanding(hdl, *ctx, family, prm_op::del, 0, DEL_FAILED);
    // Comes before the test of rc so that a half-done delete is recorded: if I=0 went and I=1 was
    // refused, entries is 0b10, decap becomes 0 and the failure is still returned.
    if (!(ctx->*family.entries & FIRST_ENTRY)) ctx->*family.decap = 0;
    if (rc) return rc;
  }
  // Cleared only when both families are done, since a repeated delete needs vrf_id to build the
  // keys of the entries that remain.
  ctx->tbl_id = 0;
  ctx->vrf_id = 0;
  return 0;
}

u32 fib_hal_engine_table_cleanup(u32 /*type*/, void* /*record*/) { return 0; }

}  // namespace

constinit fib_hal_obj_spec fib_hal_kord_table_spec{
    .create = fib_hal_kord_table_ip_create,
    .modify = fib_hal_kord_table_ip_modify,
    .remove = fib_hal_kord_table_ip_delete,
    .cleanup = fib_hal_engine_table_cleanup,
    .eng_ctx_size = sizeof(table_eng_ctx),
};

u32 fib_hal_engine_table_init(u32 type, fib_hal_obj_spec* spec) {
  return lisp::hand_out_spec(type == FIB_HAL_OBJECT_TABLE, type, fib_hal_kord_table_spec, spec,
                             "engine table init Error, bad type");
}

void fib_hal_engine_set_table_fltr(trace_fltr_rec* table) {
  set_trace_filters(trace_source, table);
}
