/*
 * Answers the engine's questions about tunnel tables from the configuration, logs its tunnel
 * calls, passes the release of GRE entries on to the prm layer, and computes header checksums.
 */
#include "standin_tunnel.h"

#include <arpa/inet.h>

#include "kord_hw.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_prm.h"

using namespace standin;

u32 kord_hw_iptunl_gre_encap_used() { return config().has_gre_tables; }

u32 kord_hw_iptunl_rx_adj_not_used() { return !config().has_tunnel_rx_adj; }

u32 kord_hw_buddy_del_release_gre_encap(u64 hdl, u32 np, u32 base, u32 count) {
  if (const u32 rc = calls::enter(__func__, {hdl, np, base, count})) return rc;
  return prm::delete_and_release(hdl, table::gre_encap, np, base, count);
}

// This card protects no tunnel with IPsec, and keeps nothing about a tunnel's receive side.
u32 fib_hal_engine_ipsec_processing(hal_iptunl* tunnel, fib_hal_obj* /*obj*/) {
  return calls::enter(__func__, {tunnel->tx.ifh});
}

u32 fib_hal_engine_process_iptunl_nh_delete_rx(hal_rx* rx, hal_iptunl* /*tunnel*/,
                                               hal_rx_adj_rec* adj_rec) {
  return calls::enter(__func__, {rx->ifh, adj_rec->uidb_ref});
}

u16 vyn_pm_get_dummy_uidb() { return card::DUMMY_UIDB; }

u16 ipv4_checksum(const void* header, u32 length) {
  const auto* bytes = static_cast<const u8*>(header);
  u32 sum = 0;
  // Adds up big-endian 16-bit words: bytes 45 00 00 14 sum to 0x4514, whose complement is 0xBAEB.
  // An odd last byte counts as the high half of a word, as if a zero followed.
  for (u32 at = 0; at < length; ++at) sum += at % 2 ? bytes[at] : bytes[at] << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // In network order, ready to be stored in the header. The checksum field must be zero while the
  // sum is taken.
  return htons(static_cast<u16>(~sum));
}
