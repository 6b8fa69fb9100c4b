// The dummy drop chain: a complete path, from an R-LDI entry over one bucket to two adjacencies,
// that ends in a drop. LDIs point at it wherever a path has nowhere to go.

#include <cstdio>

#include "fib_hal_kord_frame_internal.h"
#include "fib_hal_kord_hw_adj.h"
#include "fib_hal_kord_hw_ldi.h"
#include "fib_hal_kord_init.h"
#include "fib_hal_kord_prm.h"

TRACE_FILE(init);

namespace {

// `index` is a pointer to member, so the table of links can be constant and is applied to
// whichever dummy_drop_chain the caller holds.
struct chain_link {
  u32 dummy_drop_chain::*index;
  const np_table& table;
  const char* name;
  const tav_msg_rec& failure;
};

const chain_link LINKS[] = {
    {&dummy_drop_chain::rx_adj, rx_adj_table, "RX_ADJ", tav_msg_rec_plat_fib_info},
    {&dummy_drop_chain::tx_adj, tx_adj_table, "TX-ADJ", tav_msg_rec_plat_fib_error_init},
    {&dummy_drop_chain::nr_ldi, nr_ldi_table, "NR-LDI", tav_msg_rec_plat_fib_error_init},
    {&dummy_drop_chain::r_ldi, r_ldi_table, "R-LDI", tav_msg_rec_plat_fib_error_init},
};

/// These reservations bypass the out-of-resource library.
u32 reserve_link(u64 prm, const chain_link& link, u32& index) {
  const u32 rc = reserve_unaccounted(prm, link.table, index);
  if (rc) {
    char text[160];
    std::snprintf(text, sizeof text, "dummy %s drop entry reservation error, rc=0x%x (%s)",
                  link.name, rc, cerr_strerror(rc));
    tav_errmsg(&link.failure, link.failure.severity, text);
  }
  return rc;
}

hw_rx_adj_special dropping_rx_adj() {
  hw_rx_adj_special image{};
  image.rx_adj_flag.rx_drop = 1;
  return image;
}

hw_tx_adj_special dropping_tx_adj() {
  hw_tx_adj_special image{};
  image.adj_flag.tx_drop = 1;
  image.adj_flag.resolved = 1;
  return image;
}

// Takes both adjacency indexes from the chain, so they must be reserved before this image is
// built.
hw_nr_ldi dropping_bucket(const dummy_drop_chain& chain) {
  hw_nr_ldi image{};
  image.nr_ldi_flag.is_drop = 1;
  image.adj.tx_adj_index = chain.tx_adj;
  image.rx_adj_index = chain.rx_adj;
  return image;
}

// With the bucket at index 70, `next_ptr` is 70 and `num_buckets` is 1, so the entry covers that
// bucket alone.
hw_r_ldi dropping_r_ldi(const dummy_drop_chain& chain) {
  hw_r_ldi image{};
  image.r_ldi_flags.skip_leaf = 1;
  image.next_ptr = chain.nr_ldi;
  image.num_buckets = 1;
  return image;
}

/// Each entry is written after those that it points at.
u32 write_chain(u64 prm, const dummy_drop_chain& chain) {
  const auto write = [prm](const char* name, const np_table& table, u32 index, const auto& image,
                           u32 flags) {
    // Every ready event writes the chain again.
    const u32 rc =
        exists_is_ok(write_entry(prm, table, prm_op::add, index, image, {.flags = flags}));
    // An entry that already exists has been turned into success by now, so only real failures are
    // raised.
    if (rc) {
      raise_formatted(tav_msg_rec_plat_fib_error_init,
                      "dummy %s drop programming error, rc=0x%x (%s)", name, rc, cerr_strerror(rc));
    }
    return rc;
  };

  // The first failure skips the remaining writes, so no entry is written that points at one whose
  // write failed. The adjacencies carry PRM_FLAG_SPECIAL because their images use the special
  // layouts.
  u32 rc = write("RX_ADJ", rx_adj_table, chain.rx_adj, dropping_rx_adj(), PRM_FLAG_SPECIAL);
  if (!rc) rc = write("TX_ADJ", tx_adj_table, chain.tx_adj, dropping_tx_adj(), PRM_FLAG_SPECIAL);
  if (!rc) rc = write("NR_LDI", nr_ldi_table, chain.nr_ldi, dropping_bucket(chain), 0);
  if (!rc) rc = write("R_LDI", r_ldi_table, chain.r_ldi, dropping_r_ldi(chain), 0);
  return rc;
}

}  // namespace

// An index of 0 means not yet reserved. The indexes live in the common context, so a later call
// keeps what it finds there: if only the R-LDI was missing, just that one is reserved, and then
// all four entries are written again. Nothing is written until every index is there.
u32 frame::build_dummy_drop_chain(fib_hal_engine_rsrc& comm) {
  for (const chain_link& link : LINKS) {
    u32& index = comm.dummy_drop_idx.*link.index;
    if (index != 0) continue;
    if (const u32 rc = reserve_link(comm.prm_ipv4_hdl, link, index)) return rc;
  }
  return write_chain(comm.prm_ipv4_hdl, comm.dummy_drop_idx);
}

// Hands out a pointer into the common context, not a copy. Callers must expect null when that
// context is missing, and an index of 0 for a link not reserved yet.
const dummy_drop_chain* fib_hal_engine_get_dummy_drop_chain_data() {
  if (const fib_hal_engine_rsrc* comm = comm_context()) return &comm->dummy_drop_idx;
  DBG_INIT_ERROR("HAL engine Rsrc ctx missing \n");
  return nullptr;
}
