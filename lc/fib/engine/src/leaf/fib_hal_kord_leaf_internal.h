// What the leaf's files share. A slot has a result or a set of label images built from what the
// leaf points at, and hands it to the writer of the leaf's table.
#pragma once

#include <span>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_leaf.h"
#include "fib_hal_kord_prm.h"
#include "hal_label.h"
#include "hal_ldi.h"
#include "kord_hw.h"

// ---- The slots

u32 fib_hal_kord_leaf_create_modify(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_leaf_delete(u32 type, fib_hal_obj* obj);
u32 fib_hal_kord_leaf_show(u32 type, fib_hal_obj* obj, fib_hal_shbuf* shbuf);

/// Writes a key as text, and answers `text`. Without a key, `text` stays as it is.
char* fib_hal_kord_leaf_key_to_str(const hal_leaf_key* key, char* text, u32 size);

// ---- The result of an IP leaf

/// Only a build for an update goes beyond the key, the prefix length and the SRv6 fields.
enum get_leaf_action : u32 { GET_LEAF_SHOW = 0, GET_LEAF_UPDATE = 1, GET_LEAF_DELETE = 2 };

inline constexpr u32 HW_PGM_NOTHING = 0;  ///< What the leaf points at is not there yet.
inline constexpr u32 HW_PGM_ALL_NPS = 2;

struct leaf_channel_info {
  u32 hw_pgm_option;  ///< HW_PGM_*.
};

u32 fib_hal_kord_get_leaf_result(fib_hal_obj* hal_obj, hw_leaf_result* leaf_result, u32 action,
                                 rdt_key* key, leaf_channel_info* channel_info,
                                 const hal_leaf* leaf, fib_hal_cltn_buf* cltn_buf, u32 is_ipv6);

u32 vyn_fib_hal_prepare_fasttrack_hw_leaf(const hal_leaf* leaf, hw_leaf_result* leaf_result,
                                          const lwldi_pd_ctx* lwldi, const fib_hal_obj* hal_obj);

/// Allocates or frees the counters of a leaf that has become, or has ceased to be, a local SID.
u32 fib_hal_kord_get_srv6_leaf_stats(const hal_leaf* leaf);

// ---- Routes. A show receives the result at the head of a leaves::display_text, and replaces it
// with the text of the entry if there is one.

using route_write_fn = u32(u32 np_id, hw_leaf_result* leaf_hw, pd_leaf_ctx* ctx, rdt_key key);
using route_show_fn = u32(u32 np_id, u8* leaf_hw, pd_leaf_ctx* ctx, rdt_key key);

route_write_fn fib_hal_kord_rdt_add_v4_entry;
route_write_fn fib_hal_kord_rdt_del_v4_entry;
route_show_fn fib_hal_kord_rdt_show_v4_entry;

route_write_fn fib_hal_kord_rdt_add_v6_entry;
route_write_fn fib_hal_kord_rdt_del_v6_entry;
route_show_fn fib_hal_kord_rdt_show_v6_entry;

// These three pass EEXIST on.
route_write_fn fib_hal_kord_add_v6_ll_entry;
route_write_fn fib_hal_kord_del_v6_ll_entry;
route_show_fn fib_hal_kord_show_v6_ll_entry;

// ---- Labels

u32 vyn_fib_hal_prepare_fasttrack_hw_mpls_leaf(const hal_leaf* leaf, mpls_leaf_hw* image,
                                               const lwldi_pd_ctx* lwldi, u32* pgm_np_all,
                                               u32** lsp_stats);

/// Joins freshly built images with the label's other half, and records this half in the label hash.
/// `program` receives 0 when the entry is to be left alone.
u32 fib_hal_kord_label_leaf_eos_merge(mpls_leaf_hw* images, const hal_leaf* leaf, u32 pgm_np_all,
                                      u32 delete_op, u32* other_eos_valid, u32* program);

u32 fib_hal_kord_pgm_v4_label_leaf(mpls_leaf_hw* images, const hal_leaf* leaf, u32 pgm_np_all,
                                   const u32* lsp_stats, const pwhe_tcam_addrs* pwhe_tcam);
u32 fib_hal_kord_del_v4_label_leaf(const mpls_leaf_hw* images, const hal_leaf* leaf,
                                   u32 pgm_np_all);
u32 fib_hal_kord_show_v4_label_leaf(const hal_leaf* leaf, fib_hal_shbuf* shbuf);
void fib_hal_kord_show_label_hash(u32 label, fib_hal_shbuf* shbuf);

namespace leaves {

inline constexpr u32 IPV4_KEY_SIZE = 4;
inline constexpr u32 IPV6_KEY_SIZE = 16;

/// The generic associated channel label; with EOS it ends in the card, not in a table lookup.
inline constexpr u32 GAL_LABEL = 13;

/// Whether a sub type has a label entry or, in its place, a dummy leaf.
constexpr bool takes_label_road(u32 sub_type) {
  return sub_type >= FIB_HAL_LEAF_MPLS && sub_type <= FIB_HAL_LEAF_MPLS_P2MP &&
         sub_type != FIB_HAL_LEAF_MPLS_PWHE_IMPOS;
}

/// Whether a sub type forwards over an LDI, and so has one half of the image for each EOS value.
constexpr bool has_eos_halves(u32 sub_type) {
  return sub_type >= FIB_HAL_LEAF_MPLS && sub_type <= FIB_HAL_LEAF_MPLS_MSPW;
}

const char* sub_type_name(u32 sub_type);

inline bool is_installed(const hal_leaf& leaf) {
  return leaf.base.eng_pd_ctx && leaf.base.eng_pd_ctx->flag.hw_pgm_done;
}

// ---- What a leaf points at

template <typename Attrs>
Attrs* linked(fib_hal_cltn_buf* cltn_buf, u32 kind, u32* found_type = nullptr) {
  return related_buffer<Attrs>(fib_hal_kord_leaf_spec.buf_types, cltn_buf, kind, 0, found_type);
}

const hal_lwldi* find_lwldi(const u32* buf_types, fib_hal_cltn_buf* cltn_buf,
                            u32* found_type = nullptr);

/// Asks the NP hardware library the first time.
kord_ecmp_table_bases ecmp_table_bases();
u32 ecmp_table_base_of(const rldi_pd_ctx& rldi);

/// Whether the LDI has a PBTS class block, which leaves then use in place of the main one.
bool has_pbts_block(const lwldi_pd_ctx& lwldi);

/// Fills the inline slots and, for a stack that does not fit them, `ext_ptr`. `leaf_result` is null
/// for a label.
u32 link_label_stack(fib_hal_cltn_buf* cltn_buf, const hal_lspa& lspa, hw_leaf_result* leaf_result,
                     std::span<hw_leaf_label, HW_LEAF_INLINE_LABELS> slots, u32& ext_ptr);

// ---- IP leaves

/// All that a route's writer needs.
struct route_build {
  u32 build(fib_hal_obj& obj, const hal_leaf& leaf, get_leaf_action action) {
    return fib_hal_kord_get_leaf_result(&obj, &result, action, &key, &channel_info, &leaf,
                                        obj.databuf, leaf.sub_type != FIB_HAL_LEAF_IPV4);
  }

  hw_leaf_result result{};
  rdt_key key{};
  leaf_channel_info channel_info{};
};

/// `rldi` is the recursive LDI that the leaf points at, if it does.
u32 fill_srv6_fields(const hal_leaf& leaf, const hal_rec_shldi_attr* rldi, hw_leaf_result& result);

/// Brings the `srv6_local_sid` table in line with a route that was just written.
u32 update_local_sid(const hal_leaf& leaf, const hw_leaf_result& result, u32 local_sid_action);
u32 delete_local_sid(const hal_leaf& leaf, const hw_leaf_result& result, u32 leaf_index);

inline constexpr u32 DISPLAY_TEXT_SIZE = sizeof prm_disp_attr::disp_text;
using display_text = std::array<u8, DISPLAY_TEXT_SIZE>;

inline u8* bytes_of(hw_leaf_result* result) { return reinterpret_cast<u8*>(result); }

/// Fills in what the requests of all route tables end with.
template <typename Request>
void bind_result(Request& request, u32 leaf_index, const u8* leaf_hw) {
  request.slot_a.size = request.slot_b.size = sizeof leaf_index;
  request.slot_a.leaf_index = request.slot_b.leaf_index = leaf_index;
  request.result_size = sizeof(hw_leaf_result);
  std::memcpy(request.result, leaf_hw, sizeof(hw_leaf_result));
}

/// Has `call` render the route of `request`, into `text` if it succeeds.
template <typename Display, typename Request, typename Call>
u32 display_route(Call call, u64 hdl, Display& display, const Request& request, u8* text) {
  display.key_size = request.key_size;
  std::memcpy(display.key, request.key, request.key_size);
  display.slot_a_size = request.slot_a.size;
  display.slot_b = request.slot_b;
  display.result_size = request.result_size;

  const u32 rc = call(hdl, &display, 1);
  if (rc == 0) std::memcpy(text, display.disp_text, sizeof display.disp_text);
  return rc;
}

/// Takes the `ip_leaf` index of a reservation into the context, or answers why there is none. After
/// a failed unlock the index is given back, and stays only if that is refused.
u32 adopt_leaf_index(u64 hdl, const reservation& outcome, const char* refused_label,
                     const rdt_key& key, pd_leaf_ctx& ctx);

/// Gives back the index of a route that has no entry, and answers the release's status. An index
/// that the resource manager refuses to take stays in the context: the next add writes at it in
/// place of reserving another, and the delete tries again.
u32 give_back_leaf_index(u64 hdl, pd_leaf_ctx& ctx);

// ---- Label leaves

/// The label images and all else that their writer needs.
struct label_build {
  u32 build(fib_hal_cltn_buf* cltn_buf, hal_leaf& leaf, pwhe_tcam_addrs* pwhe_tcam = nullptr) {
    return fib_hal_kord_get_mpls_leaf_result(images, &leaf, &pgm_np_all, &lsp_stats,
                                             &fib_hal_kord_leaf_spec, cltn_buf, pwhe_tcam, 1);
  }

  mpls_leaf_hw images[HW_MPLS_LEAF_IMAGES]{};
  u32 pgm_np_all = 1;
  u32* lsp_stats = nullptr;
};

/// One run of the label image builder, as its steps see it.
struct image_job {
  template <typename Attrs>
  Attrs* fetch(u32 kind, u32* found_type = nullptr) const {
    return related_buffer<Attrs>(buf_types, cltn_buf, kind, 0, found_type);
  }

  /// Gives each NP an image of its own, for a counter of its own.
  void count_per_np(u32* stats_words) const {
    pgm_np_all = 0;
    lsp_stats = stats_words;
  }

  const hal_leaf& leaf;
  mpls_leaf_hw& image;  ///< That of the first running NP.
  u32& pgm_np_all;
  u32*& lsp_stats;
  const u32* buf_types;
  fib_hal_cltn_buf* cltn_buf;
  pwhe_tcam_addrs* pwhe_tcam;
  bool pbts_allowed;
  const hal_li* li = nullptr;  ///< Both are there for the sub types that need them.
  label_pd_ctx* label_ctx = nullptr;
};

void build_vpls_image(const image_job& job);
u32 build_vpws_image(const image_job& job);
u32 build_pwhe_image(const image_job& job);
u32 build_p2mp_images(const image_job& job, mpls_leaf_hw* images);

/// Points the leaf's EOS half at a block.
void link_eos_half(mpls_leaf_hw& image, const hal_leaf& leaf, u32 ldi_index, u16 num_entry);

inline bool merges_eos() {
  const fib_hal_engine_rsrc* mpls = rsrc_context(FIB_HAL_PROTO_MPLS);
  return mpls && mpls->eos_merge_mode != 0;
}

/// Null unless the halves are merged and the hash has an entry for the label.
label_hash_entry* hash_entry_of(u32 label);

/// Lets a slot take back what the merge recorded, when the NPs did not follow.
class hash_snapshot {
 public:
  explicit hash_snapshot(u32 label) : entry_(hash_entry_of(label)) {
    if (entry_) saved_ = *entry_;
  }

  void restore() const {
    if (entry_) *entry_ = saved_;
  }

 private:
  label_hash_entry* entry_;
  label_hash_entry saved_{};
};

/// A PW-HE leaf writes no label entry, but the delete of the label's other leaf leaves one for its
/// half. Nothing records whether that happened, so a refusal here is no failure.
void drop_inherited_entry(const mpls_leaf_hw* images, const hal_leaf& leaf);

/// Takes the leaf out of its thread's deaggregation count, if it is in it.
u32 uncount_deag_leaf(const hal_leaf& leaf);

// ---- Messages

/// A key as a debug message prints it: `key_text(leaf.key).text`.
struct key_text {
  explicit key_text(const hal_leaf_key& key) {
    fib_hal_kord_leaf_key_to_str(&key, text, sizeof text);
  }

  char text[52] = {};
};

/// For a message about one leaf, in the name of the operation `function`.
constexpr dbg_context about(const hal_leaf& leaf, const char* function) {
  return {.function = function, .scope = DBG_SCOPE_LEAF, .identifier = leaf.base.pi_obj_identifier};
}

/// The messages about link-local leaves name their place a second time, and then the prefix.
#define DBG_PREFIX(index, context, key, format, ...)                                     \
  DBG_MESSAGE(index, context, "%s():%d prefix %s " format, (context).function, __LINE__, \
              leaves::key_text(key).text __VA_OPT__(, ) __VA_ARGS__)

/// Whether the IPv6 resource context is there; if not, says so about a link-local leaf.
bool link_local_ready(const hal_leaf& leaf, const char* slot);

/// Prints text as it stands. `size` is that of the buffer behind it.
inline u32 print_text(fib_hal_shbuf* shbuf, const void* text, u32 size) {
  u32 rc = 0;
  fib_hal_print_to_shbuf(shbuf, static_cast<const char*>(text), size, &rc);
  return rc;
}

}  // namespace leaves
