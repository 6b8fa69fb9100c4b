#include "builders/leaf.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "builders/address.h"

namespace standin {
namespace {

void complete_leaf(object_ref object, void* attrs) {
  complete_base(object, attrs);
  auto& leaf = *static_cast<hal_leaf*>(attrs);
  leaf.key.bytes = leaf.key_buf;
  // Other threads fetch the leaf too, and must not write to its context.
  leaf_hal_pd_ctx& hal_ctx = *leaf.base.hal_pd_ctx;
  if (hal_ctx.recursive != leaf.recursive) hal_ctx.recursive = leaf.recursive;
}

const class_registration leaf_class({.type = FIB_HAL_OBJECT_LEAF,
                                     .hal_ctx_size = sizeof(leaf_hal_pd_ctx),
                                     .complete = complete_leaf});

/// Stores the address and answers the length.
u32 parse_prefix(int family, std::string_view text, void* address) {
  const size_t slash = std::min(text.find('/'), text.size());
  parse_address(family, text.substr(0, slash), address);

  const u32 longest = family == AF_INET ? 32 : 128;
  if (slash == text.size()) return longest;
  u32 length = 0;
  const auto [end, error] = std::from_chars(text.begin() + slash + 1, text.end(), length);
  if (error != std::errc{} || end != text.end() || length > longest) {
    throw std::invalid_argument("not a prefix: " + std::string(text));
  }
  return length;
}

blueprint<hal_leaf> leaf_over(fib_hal_leaf_sub_type sub_type, u32 pcode, object_ref ldi,
                              u32 table) {
  blueprint<hal_leaf> plan(FIB_HAL_OBJECT_LEAF);
  hal_leaf& leaf = plan.attrs;
  leaf.base.upd_thread = 1;
  leaf.base.proto = leaf.key.proto = pcode;
  leaf.sub_type = sub_type;
  leaf.table_id = table;
  if (ldi) {
    leaf.has_lw_ldi = ldi.type() == FIB_HAL_OBJECT_NRLWLDI;
    leaf.recursive = ldi.type() == FIB_HAL_OBJECT_REC_SHLDI;
    plan.with(leaf.has_lw_ldi ? FIB_HAL_OBJECT_PI_LW_LDI : FIB_HAL_OBJECT_PI_LDI, ldi);
  }
  return plan;
}

blueprint<hal_leaf> label_of_type(fib_hal_leaf_sub_type sub_type, u32 label, u32 eos,
                                  object_ref ldi = {}, u32 table = table_id::MPLS_DEFAULT) {
  auto plan = leaf_over(sub_type, FIB_HAL_PCODE_MPLS, ldi, table);
  set_label_key(plan.attrs, label, eos);
  return plan;
}

}  // namespace

void set_ipv4_key(hal_leaf& leaf, u32 address, u32 length) {
  const u32 in_network_order = htonl(address);
  std::memcpy(leaf.key_buf, &in_network_order, sizeof in_network_order);
  leaf.key.length = length;
}

void set_ipv6_key(hal_leaf& leaf, const ipv6_address& address, u32 length) {
  std::ranges::copy(address, leaf.key_buf);
  leaf.key.length = length;
}

void set_label_key(hal_leaf& leaf, u32 label, u32 eos) {
  constexpr u32 LABEL_AND_EOS_BITS = 21;
  const u32 word = label << FIB_HAL_LEAF_KEY_LABEL_SHIFT | eos << FIB_HAL_LEAF_KEY_EOS_SHIFT;
  std::memcpy(leaf.key_buf, &word, sizeof word);
  leaf.key.length = LABEL_AND_EOS_BITS;
  leaf.mpls = {label, eos};
}

blueprint<hal_leaf> ipv4_leaf(u32 address, u32 length, object_ref ldi, u32 table) {
  auto plan = leaf_over(FIB_HAL_LEAF_IPV4, FIB_HAL_PCODE_IPV4, ldi, table);
  set_ipv4_key(plan.attrs, address, length);
  return plan;
}

blueprint<hal_leaf> ipv4_leaf(std::string_view prefix, object_ref ldi, u32 table) {
  u32 address = 0;
  const u32 length = parse_prefix(AF_INET, prefix, &address);
  return ipv4_leaf(ntohl(address), length, ldi, table);
}

blueprint<hal_leaf> ipv6_leaf(const ipv6_address& address, u32 length, object_ref ldi, u32 table) {
  auto plan = leaf_over(FIB_HAL_LEAF_IPV6, FIB_HAL_PCODE_IPV6, ldi, table);
  set_ipv6_key(plan.attrs, address, length);
  return plan;
}

blueprint<hal_leaf> ipv6_leaf(std::string_view prefix, object_ref ldi, u32 table) {
  ipv6_address address{};
  const u32 length = parse_prefix(AF_INET6, prefix, address.data());
  return ipv6_leaf(address, length, ldi, table);
}

blueprint<hal_leaf> link_local_leaf(std::string_view address, u32 ifh, object_ref ldi) {
  auto plan = leaf_over(FIB_HAL_LEAF_IPV6_LL, FIB_HAL_PCODE_IPV6, ldi, table_id::IPV6_DEFAULT);
  parse_address(AF_INET6, address, plan.attrs.key_buf);
  std::memcpy(&plan.attrs.key_buf[sizeof(ipv6_address)], &ifh, sizeof ifh);
  plan.attrs.key.length = FIB_HAL_LEAF_LL_KEY_LENGTH;
  return plan;
}

blueprint<hal_leaf> local_sid_leaf(std::string_view prefix, u16 opcode, object_ref ldi,
                                   u32 function) {
  auto plan = ipv6_leaf(prefix, ldi);
  hal_leaf_srv6& srv6 = plan.attrs.srv6;
  srv6.is_local_sid = 1;
  srv6.local_sid_opcode = opcode;
  srv6.num_paths = 1;
  srv6.path_function[0].is_end_oper = 1;
  srv6.path_function[0].u.end = function;
  return plan;
}

blueprint<hal_leaf> label_leaf(u32 label, u32 eos, object_ref ldi) {
  return label_of_type(FIB_HAL_LEAF_MPLS, label, eos, ldi);
}

blueprint<hal_leaf> vpn_label_leaf(u32 label, u32 eos, object_ref ldi, u32 table) {
  return label_of_type(FIB_HAL_LEAF_MPLS_VPN, label, eos, ldi, table);
}

blueprint<hal_leaf> deag_label_leaf(u32 label, u32 eos, u32 table, object_ref li) {
  return label_of_type(FIB_HAL_LEAF_MPLS_DEAG, label, eos, {}, table).with(FIB_HAL_OBJECT_LI, li);
}

blueprint<hal_leaf> li_label_leaf(fib_hal_leaf_sub_type sub_type, u32 label, u32 eos, object_ref li,
                                  object_ref ldi) {
  return label_of_type(sub_type, label, eos, ldi).with(FIB_HAL_OBJECT_LI, li);
}

blueprint<hal_leaf> pwhe_label_leaf(u32 label, u32 eos, object_ref ldi) {
  auto plan = label_leaf(label, eos, ldi);
  plan.attrs.pwhe = 1;
  return plan;
}

blueprint<hal_leaf> p2mp_label_leaf(u32 label, u32 eos, object_ref mol) {
  return label_of_type(FIB_HAL_LEAF_MPLS_P2MP, label, eos).with(FIB_HAL_OBJECT_MOL, mol);
}

}  // namespace standin
