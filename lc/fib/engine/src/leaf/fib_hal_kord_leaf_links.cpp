// What the results of routes and the images of labels take alike from the objects under a leaf.

#include <algorithm>

#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_leaf_internal.h"
#include "fib_hal_kord_rldi.h"

namespace leaves {
namespace {

// Threads that find a word missing all store the same values.
relaxed<u32> nr_ldi_ecmp_base;
relaxed<u32> r_ldi_ecmp_base;
relaxed<u32> second_level_ecmp_base;

}  // namespace

// Answers null if the leaf has no such object, and callers then look for another kind of LDI. The
// type actually found goes to `found_type`.
const hal_lwldi* find_lwldi(const u32* buf_types, fib_hal_cltn_buf* cltn_buf, u32* found_type) {
  const auto* lwldi =
      related_buffer<hal_lwldi>(buf_types, cltn_buf, FIB_HAL_OBJECT_PI_LW_LDI, 0, found_type);
  if (lwldi) {
    const nrlwldi_hal_pd_ctx* nrlwldi_pd_ctx = hal_context(lwldi);
    KORD_ASSERT(nrlwldi_pd_ctx);
  }
  return lwldi;
}

// Serves the bases from the cached words. A zero word means not yet known, and a single one is
// enough to fetch all three again.
kord_ecmp_table_bases ecmp_table_bases() {
  kord_ecmp_table_bases bases{nr_ldi_ecmp_base, r_ldi_ecmp_base, second_level_ecmp_base};
  if (!bases.nr_ldi || !bases.r_ldi || !bases.second_level_r_ldi) [[unlikely]] {
    kord_hw_init_ecmp_table_base(&bases);
    nr_ldi_ecmp_base = bases.nr_ldi;
    r_ldi_ecmp_base = bases.r_ldi;
    second_level_ecmp_base = bases.second_level_r_ldi;
  }
  return bases;
}

u32 ecmp_table_base_of(const rldi_pd_ctx& rldi) {
  const kord_ecmp_table_bases bases = ecmp_table_bases();
  return rldi.flags & RLDI_FLAG_SECOND_LEVEL ? bases.second_level_r_ldi : bases.r_ldi;
}

// Both conditions are needed: the flag alone does not prove that a block was allocated, as index 0
// stands for none.
bool has_pbts_block(const lwldi_pd_ctx& lwldi) {
  return lwldi.pbts_ldi_tbl_idx != 0 && (lwldi.flags & LWLDI_FLAG_PBTS);
}

// `ext_ptr` is written only when the stack is too long for the inline labels, so the caller must
// set it beforehand.
u32 link_label_stack(fib_hal_cltn_buf* cltn_buf, const hal_lspa& lspa, hw_leaf_result* leaf_result,
                     std::span<hw_leaf_label, HW_LEAF_INLINE_LABELS> slots, u32& ext_ptr) {
  u8 inline_max = 0;
  u8 labels_per_block = 0;
  fib_hal_get_engine_lspa_caps(&inline_max, &labels_per_block);

  if (lspa.eos) {
    // The smallest of the three limits keeps the loop inside `slots`. With three labels and an
    // inline_max of 2, at most slots 0 and 1 are filled.
    const u32 count = std::min<u32>({lspa.num_labels, inline_max, HW_LEAF_INLINE_LABELS});
    for (u32 i = 0; i < count; ++i) {
      // An invalid label leaves its slot untouched, and later labels keep their own positions.
      if (lspa.label_flags[i].valid) slots[i] = {.label = lspa.labels[i], .valid = 1};
    }
  }
  // A stack of 2 with an inline_max of 2 ends here; one of 3 goes on to be written outside the
  // leaf.
  if (lspa.num_labels <= inline_max) return 0;

  u64 prm = 0;
  if (const u32 rc = fib_hal_engine_get_prm_handle(cltn_buf, &prm)) return rc;
  return kord_hw_write_lspa(cltn_buf, &lspa, leaf_result, &ext_ptr, prm);
}

}  // namespace leaves
