// What the files that resolve paths and build buckets share.
#pragma once

#include "fib_hal_kord_ldi.h"
#include "fib_hal_kord_prm.h"
#include "hal_label.h"
#include "hal_nexthop.h"

/// 1 when the NPs cannot carry MPLS over a BVI. Set before the first update.
extern u32 mpls_bvi_unsupported;

/// Resolves a path over a TE tunnel. The first IPv6 path creates the tunnel's companion entry.
u32 fib_hal_kord_get_te_nh_adj(ldi_path_fill* fill, const nh_all* nh, u32 proto, u32 fastnrldi,
                               const ldi_path_rec* path_rec);

/// 1 when the LDI is of the kind that can have a FastNRLDI block.
u32 fib_hal_kord_fastnrldi_rack_serial(u32 obj_caller_type, const hal_lwldi* lwldi);

/// Records that answer in LWLDI_FLAG_FASTNRLDI_WANTED.
void fib_hal_kord_fastnrldi_set(const hal_lwldi* lwldi);

namespace ldi {

/// The caller type of a FastNRLDI build: the block is made for recursive LDIs.
inline constexpr u32 FASTNRLDI_CALLER = FIB_HAL_OBJECT_REC_SHLDI;

/// The egress channel that stands for every NP.
inline u32 every_np_channel() {
  const fib_hal_engine_rsrc* comm = comm_context();
  return comm ? comm->np_count : 0;
}

/// A channel that names no single NP has no statistics word.
inline u32 stats_word(const u32 (&words)[FIB_HAL_MAX_NP], u32 channel) {
  return channel < FIB_HAL_MAX_NP ? words[channel] : 0;
}

/// One run of the bucket builder.
struct block_build {
  ldi_build_buf& lbuf;
  lbl_stats_info& lsp;
  fib_hal_cltn_buf* cltn_buf;
  const u32* buf_types;
  const u32* ldi_attr_word;
  const u32* nhid;
  hal_path_adj* const* path_adj;
  u32 caller;

  u32 proto = 0;
  const hal_lwldi* lwldi = nullptr;  ///< Null unless a light-weight LDI is being built.
  u32 is_fastnrldi_case = 0;
  running_nps nps = {};
  bool unlabelled_path_seen = false;
  label_pd_ctx* last_label_ctx = nullptr;

  template <typename Attrs>
  Attrs* related(u32 kind, u32 index) const {
    return related_buffer<Attrs>(buf_types, cltn_buf, kind, index);
  }
};

/// One path on its way into a bucket. The two indices part once a path has been skipped.
struct bucket_path {
  u32 bucket;
  u32 path;
  hw_nr_ldi& image;
  const hal_li* li;
  nh_all* nh;  ///< Null when the LDI's parent is a table.
};

// The builder's steps that read a path's label information and fast-reroute next hops.
u32 set_frr_protected_adjacencies(const block_build& build, const bucket_path& path);
u32 take_labels(block_build& build, const bucket_path& path);
u32 set_out_labels(const block_build& build, const bucket_path& path);
u32 set_frr_adjacencies(const block_build& build, const bucket_path& path);

}  // namespace ldi
