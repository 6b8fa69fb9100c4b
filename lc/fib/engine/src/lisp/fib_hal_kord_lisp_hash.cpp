/*
 * Builds the keys and results of the LISP instance hash table and sends them to the hardware.
 * Instance entries leave the key's address zero, while the two fib_lisp_program_hash_table
 * functions fill it in for entries of a single address. Both kinds go through lisp::send().
 */
#include "fib_hal_kord_lisp_hash.h"

#include "plat_system.h"

namespace {

hw_lisp_inst_key address_key(u8 type, u32 instance_id, u8 family, u16 rloc_vrf_id,
                             const u8* address) {
  constexpr size_t IPV4_ADDRESS_SIZE = 4;
  hw_lisp_inst_key key = lisp::make_key(type, instance_id, family, rloc_vrf_id);
  // An IPv4 address fills the first 4 bytes and the rest stay zero. Any other family copies the
  // full field, so `address` must be that long.
  std::memcpy(key.address, address,
              family == LISP_FAMILY_IPV4 ? IPV4_ADDRESS_SIZE : sizeof key.address);
  return key;
}

}  // namespace

hw_lisp_inst_key lisp::make_key(u8 type, u32 instance_id, u8 family, u16 rloc_vrf_id) {
  // Zeroed so that equal arguments give equal keys, without which a delete could miss the entry
  // that an add wrote.
  hw_lisp_inst_key key{};
  key.i_flag = instance_id != 0;
  key.type = type;
  key.family = family;
  key.instance_id = instance_id;
  key.rloc_vrf_id = rloc_vrf_id;
  return key;
}

hw_lisp_inst_result lisp::make_result(u16 eid_vrf_id, bool src_filtering) {
  hw_lisp_inst_result result{};
  result.eid_vrf_id = eid_vrf_id;
  result.src_filtering = src_filtering;
  return result;
}

u32 lisp::send(u64 hdl, prm_op op, const hw_lisp_inst_key& key, const hw_lisp_inst_result& result,
               stated_sizes sizes) {
  prm_attr request = make_request(key, result, {.flags = PRM_FLAG_RESERVED});
  // The caller's stated sizes replace those that make_request() has set.
  request.key_size = sizes.key;
  request.result_size = sizes.result;
  return send_request(hdl, lisp_inst_hash_table, op, request);
}

u32 lisp::decode_table(u32 table_id, u32& vrf_id) {
  u32 instance = 0;
  const u32 rc = rsi_c_tbl_id_decode2(table_id, nullptr, nullptr, &instance);
  // On a failure the caller's value is kept.
  if (rc == 0) vrf_id = instance;
  return rc;
}

u32 lisp::hand_out_spec(bool is_own_type, u32 type, const fib_hal_obj_spec& own,
                        fib_hal_obj_spec* spec, const char* complaint) {
  if (is_own_type) {
    *spec = own;
  } else {
    raise_message(tav_msg_rec_plat_fib_err_info_init, complaint, type);
  }
  return 0;
}

u32 fib_lisp_program_hash_table_add(u8 type, u32 instance_id, u8 family, u16 rloc_vrf_id,
                                    const u8* address, u16 eid_vrf_id, u8 flag, u64 prm_handle) {
  // Only bit 0 of `flag` counts: 3 turns source filtering on, 2 leaves it off.
  hw_lisp_inst_result result = lisp::make_result(eid_vrf_id, flag & 1);
  result.src_filter_entry = 1;
  return lisp::send(prm_handle, prm_op::add,
                    address_key(type, instance_id, family, rloc_vrf_id, address), result);
}

u32 fib_lisp_program_hash_table_del(u8 type, u32 instance_id, u8 family, u16 rloc_vrf_id,
                                    const u8* address, u64 prm_handle) {
  return lisp::send(prm_handle, prm_op::del,
                    address_key(type, instance_id, family, rloc_vrf_id, address), {});
}
