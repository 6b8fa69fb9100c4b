// Shows the blocks of the light-weight LDI under a leaf. A bucket that reads the same on all NPs is
// printed once.

#include <algorithm>

#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_show.h"

TRACE_FILE(leaf);

namespace {

struct block_show {
  /// Renders entry `row` of a block into `prm_disp[row][np]`. Its answer replaces the status, and a
  /// failure ends the show.
  bool fetch(u32 base, u32 row, u32 np) {
    const u64 hdl = ldi.proto == FIB_HAL_PROTO_IPV6 ? prm_ipv6_hdl : prm_ipv4_hdl;
    rc = display_entry(hdl, nr_ldi_table, vyn_prm_lptr_incr(base, row), prm_disp[row][np], np);
    return rc == 0;
  }

  /// After a failed print the show goes on.
  void note_print(u32 print_rc, const char* failure_text) {
    if (report_print_failure(print_rc, failure_text)) rc = print_rc;
  }

  u32 buckets() const { return std::min<u32>(ldi.nbuckets, PRM_DISP_BUCKETS); }

  const lwldi_pd_ctx& ldi;
  const pd_leaf_ctx* leaf_ctx;
  fib_hal_shbuf* shbuf;
  running_nps nps = {};
  u32 rc = 0;
};

/// Shows a block that all NPs share; `heading(row)` prints the line above each entry.
template <typename Heading>
bool show_common_block(block_show& show, u32 base, u32 count, const char* fetch_failed,
                       const char* print_failed, Heading heading) {
  const u32 np = show.nps.front();
  for (u32 row = 0; row < count; ++row) {
    if (!show.fetch(base, row, np)) {
      TRACE_ERROR(fetch_failed, show.leaf_ctx, show.rc);
      return false;
    }
    show.note_print(heading(row), print_failed);
    show.note_print(show_entry(show.shbuf, prm_disp[row][np]), print_failed);
  }
  return true;
}

bool show_fast_pbts(block_show& show) {
  constexpr const char* PRINT_FAILED = "fast_pbts nrldi print FAILED error";
  const u32 base = show.ldi.fastpbts;
  if (!(show.ldi.flags & LWLDI_FLAG_FAST_PBTS) || base == 0) return true;

  const auto heading = [&](u32 fwd_class) {
    return show_line(
        show.shbuf,
        "\n FAST_PBTS NR-LDI H/W Result for class %d [Common to all NPs: index: %#x (BE)]\n",
        fwd_class, base + fwd_class);
  };
  const bool shown = show_common_block(show, base, PBTS_NUM_CLASSES,
                                       "Failed to get fast pbts nrldi data from PRM - leaf_ctx ",
                                       PRINT_FAILED, heading);
  if (shown) show.note_print(show_line(show.shbuf, "\n\n"), PRINT_FAILED);
  return shown;
}

bool show_pbts(block_show& show) {
  if (!leaves::has_pbts_block(show.ldi)) return true;
  const u32 base = show.ldi.pbts_ldi_tbl_idx;
  const auto heading = [&](u32 fwd_class) {
    return show_line(show.shbuf,
                     "\n PBTS NR-LDI H/W Result for class %d [Common to all NPs: index: %s (BE)]\n",
                     fwd_class, lptr_text(nr_ldi_table, base, fwd_class).text);
  };
  return show_common_block(show, base, PBTS_NUM_CLASSES,
                           "Failed to get pbts nrldi data from PRM - leaf_ctx ",
                           "pbts nrldi print FAILED error", heading);
}

bool show_fastnrldi(block_show& show) {
  const u32 base = show.ldi.fastnrldi;
  if (base == 0) return true;
  const auto heading = [&](u32 path) {
    return show_line(show.shbuf,
                     "\n fastNR-LDI H/W Result for path %d [Common to all NPs: index: %s]\n", path,
                     lptr_text(nr_ldi_table, base, path).text);
  };
  return show_common_block(show, base, show.buckets(),
                           "Failed to get fastnrldi data from PRM - leaf_ctx ",
                           "fastnrldi print FAILED error", heading);
}

bool fetch_buckets(block_show& show) {
  const u32 base = show.ldi.ldi_tbl_idx;
  for (u32 path = 0; path < show.buckets(); ++path) {
    for (const u32 np : show.nps) {
      if (show.fetch(base, path, np)) continue;
      const lptr_text index(nr_ldi_table, base, path, np);
      TRACE_ERROR("Failed to get nrldi data from PRM - leaf_ctx ", show.leaf_ctx, index.text,
                  show.rc);
      return false;
    }
  }
  return true;
}

void print_bucket(block_show& show, u32 path) {
  constexpr const char* PRINT_FAILED = "nrldi print FAILED error";
  const u32 base = show.ldi.ldi_tbl_idx;
  const auto& copies = prm_disp[path];
  const prm_disp_attr& first = copies[show.nps.front()];
  const auto like_first = [&](u32 np) {
    return std::ranges::equal(copies[np].disp_text, first.disp_text);
  };

  if (std::ranges::all_of(show.nps, like_first)) {
    show.note_print(
        show_line(show.shbuf, "\nNR-LDI H/W Result for path %d [index: %s, common to all NPs]:\n",
                  path, lptr_text(nr_ldi_table, base, path).text),
        PRINT_FAILED);
    show.note_print(show_entry(show.shbuf, first), PRINT_FAILED);
    return;
  }
  for (const u32 np : show.nps) {
    show.note_print(show_line(show.shbuf, "\nNR-LDI H/W Result for path %d [NP Id: %d index: %s]\n",
                              path, np, lptr_text(nr_ldi_table, base, path, np).text),
                    PRINT_FAILED);
    show.note_print(show_entry(show.shbuf, copies[np]), PRINT_FAILED);
  }
}

u32 show_context(const lwldi_pd_ctx& ldi, fib_hal_shbuf* shbuf) {
  const u32 rc = show_line(shbuf,
                           "\nnrLDI eng ctx:\n  flags: 0x%x, proto: %d, npaths: %d, nbuckets: %d\n"
                           " ldi_tbl_idx: 0x%x, ecd_ref_cft: %d\n"
                           " pbts_ldi_tbl_idx: 0x%x, fastnrldi:0x%x fastpbts:0x%x\n",
                           ldi.flags, ldi.proto, ldi.npaths, ldi.nbuckets, ldi.ldi_tbl_idx,
                           ldi.ecd_ref_cft, ldi.pbts_ldi_tbl_idx, ldi.fastnrldi, ldi.fastpbts);
  return ldi.flags & LWLDI_FLAG_FASTTRACK ? 0 : rc;
}

}  // namespace

u32 fib_hal_get_nrldi_hw_data(fib_hal_obj* obj, hal_leaf* leaf, fib_hal_shbuf* shbuf) {
  clear_displays(prm_disp);
  if (!leaf->has_lw_ldi || leaf->recursive) return 0;
  const lwldi_pd_ctx* ldi =
      engine_context(leaves::find_lwldi(fib_hal_kord_leaf_spec.buf_types, obj->databuf));
  if (!ldi) return EINVAL;

  block_show show{*ldi, leaf->base.eng_pd_ctx, shbuf};
  show.rc = show_context(*ldi, shbuf);
  if (show.nps.empty()) return EAGAIN;

  if (show_fast_pbts(show) && show_pbts(show) && show_fastnrldi(show) && fetch_buckets(show)) {
    for (u32 path = 0; path < show.buckets(); ++path) print_bucket(show, path);
  }
  return show.rc;
}
