#include "standin_adjacency.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fib_hal_kord_nexthop.h"
#include "standin_calls.h"
#include "standin_interfaces.h"
#include "standin_prm.h"
#include "standin_stats.h"

using namespace standin;

u32 vyn_fib_hash_func(const vyn_fib_hash_input* input, u32 count, vyn_fib_hash_output* first,
                      vyn_fib_hash_output* second) {
  if (const u32 rc = calls::enter(__func__, {input->label, count})) return rc;
  if (count != 1 || input->label_count != 1 || input->label_valid != 1 ||
      input->label_swapped != __builtin_bswap32(input->label)) {
    return calls::illegal("a malformed input is hashed");
  }
  const u32 hash = card::label_hash(input->label);
  *first = {.reserved_0 = ~hash, .hash = ~hash};
  *second = {.reserved_0 = ~hash, .hash = hash};
  return 0;
}

u32 vyn_ifh_get_subscriber_sid(u32 ifh, u16* sid) {
  if (const u32 rc = calls::enter(__func__, {ifh})) return rc;
  const auto* interface = find_interface(ifh);
  if (!interface) return ENODEV;
  *sid = interface->session_id;
  return 0;
}

u32 vyn_inline_svc_fib_request_add(const hal_rx* rx, u16 vqi_or_lagid, u32 iftype, u32 card_type) {
  return calls::enter(__func__, {rx->ifh, vqi_or_lagid, iftype, card_type});
}

u32 vyn_inline_svc_fib_request_del(const hal_rx* rx, u32 iftype, u32 card_type) {
  return calls::enter(__func__, {rx->ifh, iftype, card_type});
}

u32 fib_hal_kord_fill_special_rx(const hal_rx* rx, hw_rx_adj* image, const engine_caps* /*caps*/) {
  if (const u32 rc = calls::enter(__func__, {rx->ifh})) return rc;
  const nh_pd_ctx* ctx = rx->base.eng_pd_ctx;
  if (!ctx) return EINVAL;

  // The next hop's own entry already says how its interface is reached.
  *image = {};
  const auto ordinary = card::entry(table::rx_adj, ctx->rx_adj);
  if (ordinary.size() == sizeof *image) {
    std::memcpy(image, ordinary.data(), sizeof *image);
  } else {
    image->plain.rx_adj_flag.rx_drop = 1;
    image->plain.ifh = rx->ifh;
  }
  return 0;
}

void vyn_fib_tx_nhid_stats_show(u32 np, const hal_tx* tx, const nh_pd_ctx* ctx,
                                const fib_hal_engine_rsrc* /*rsrc*/, fib_hal_shbuf* shbuf) {
  calls::note(__func__, {np, tx->nhid});
  const u32 word = ctx->stats_ptr[np];
  if (!card::is_counter(word)) return;

  char line[100];
  std::snprintf(line, sizeof line, "NHID statistics on NP:%u: %lu packets, %lu bytes\n", np,
                card::packets_of(word), card::bytes_of(word));
  u32 ignored = 0;
  fib_hal_print_to_shbuf(shbuf, line, sizeof line, &ignored);
}
