// The end-of-stack merge. On NPs that keep one entry for both leaves of a label, an update builds
// only its own half; the other half comes from the label hash, which outlives the process.

#include <cstdarg>
#include <cstdio>

#include "fib_hal_kord_leaf_internal.h"

using namespace leaves;

namespace {

// ---- The hash. The image builder has checked that it has an entry for the label.

void fib_hal_kord_label_hash_get_eos_valid(u32 label, u32 eos, u32* valid) {
  const label_hash_entry& entry = fib_hal_label_hash[label];
  *valid = eos ? entry.eos1_valid : entry.eos0_valid;
}

void fib_hal_kord_label_hash_set_eos_valid(u32 label, u32 eos, u32 valid) {
  label_hash_entry& entry = fib_hal_label_hash[label];
  if (eos) {
    entry.eos1_valid = valid;
  } else {
    entry.eos0_valid = valid;
  }
}

void fib_hal_kord_label_hash_get_eos_recursive(u32 label, u32 eos, u32* recursive) {
  const label_hash_entry& entry = fib_hal_label_hash[label];
  *recursive = eos ? entry.eos1_recursive : entry.eos0_recursive;
}

void fib_hal_kord_label_hash_get_sub_type(u32 label, u32* sub_type) {
  *sub_type = fib_hal_label_hash[label].sub_type;
}

void fib_hal_kord_label_hash_set_sub_type(u32 label, u32 sub_type) {
  fib_hal_label_hash[label].sub_type = sub_type;
}

void fib_hal_kord_label_hash_fill_hw_leaf(u32 label, mpls_leaf_hw* image) {
  const label_hash_entry& entry = fib_hal_label_hash[label];
  hw_mpls_leaf_ldi& form = image->ldi;
  form.inline_label[0].label = entry.inline_label0;
  form.inline_label[1].label = entry.inline_label1;
  form.inline_label[2].label = entry.inline_label2;
  form.inline_label[3].label = entry.inline_label3;
  for (u32 i = 0; i < HW_LEAF_INLINE_LABELS; ++i) {
    form.inline_label[i].valid = entry.inline_valid >> i & 1;
  }
  form.ext_lsp_ptr = entry.ext_lsp_ptr;
}

void record_labels(const hw_mpls_leaf_ldi& form, label_hash_entry& entry) {
  entry.inline_label0 = form.inline_label[0].label;
  entry.inline_label1 = form.inline_label[1].label;
  entry.inline_label2 = form.inline_label[2].label;
  entry.inline_label3 = form.inline_label[3].label;
  entry.inline_valid = 0;
  for (u32 i = 0; i < HW_LEAF_INLINE_LABELS; ++i) {
    entry.inline_valid |= (form.inline_label[i].valid & 1) << i;
  }
  entry.ext_lsp_ptr = form.ext_lsp_ptr;
}

void record_halves(const mpls_leaf_hw& image, u32 eos, bool recursive, label_hash_entry& entry) {
  if (eos) {
    entry.eos1_recursive = recursive;
  } else {
    entry.eos0_recursive = recursive;
  }
  entry.eos0_ldi_ptr = image.ldi.eos0_ldi_idx;
  entry.eos0_num_paths = image.ldi.eos0_num_paths;
  entry.eos1_ldi_ptr = image.ldi.eos1_ldi_idx;
  entry.eos1_num_paths = image.ldi.eos1_num_paths;
}

// ---- One merge

struct merge {
  u32 label;
  u32 eos;
  u32 sub_type;
  bool deleting;
  bool recursive;  ///< The image, as it was built.

  u32 this_valid = 0;
  u32 other_valid = 0;
  bool program = true;
  bool becomes_mixed = false;  ///< One half will be recursive and the other not.
  bool was_mixed = false;
};

/// Settles which sub type owns an entry whose other half is installed.
u32 meet_other_half(merge& job) {
  u32 owner = 0;
  u32 other_recursive = 0;
  u32 was_recursive = 0;
  fib_hal_kord_label_hash_get_sub_type(job.label, &owner);
  fib_hal_kord_label_hash_get_eos_recursive(job.label, !job.eos, &other_recursive);
  fib_hal_kord_label_hash_get_eos_recursive(job.label, job.eos, &was_recursive);

  if (owner == job.sub_type) {
    job.becomes_mixed = !job.deleting && job.recursive != (other_recursive != 0);
  } else if (job.sub_type == FIB_HAL_LEAF_MPLS_DEAG && job.eos) {
    // Deaggregation at the bottom of the stack takes the entry over.
    fib_hal_kord_label_hash_set_eos_valid(job.label, 0, 0);
    fib_hal_kord_label_hash_set_sub_type(job.label, FIB_HAL_LEAF_MPLS_DEAG);
    job.other_valid = 0;
  } else if (job.sub_type == FIB_HAL_LEAF_MPLS_DEAG || owner == FIB_HAL_LEAF_MPLS_DEAG) {
    job.program = false;
  } else {
    raise_formatted(
        tav_msg_rec_plat_fib_error_oper,
        "EOS0 & EOS1 type mismatch for label %d(%d). shm leaf type: %d, eos leaf type: %d",
        job.label, job.eos, owner, job.sub_type);
    return EINVAL;
  }
  job.was_mixed = job.this_valid && was_recursive != other_recursive;
  return 0;
}

u32 claim_entry(merge& job) {
  label_hash_entry& entry = fib_hal_label_hash[job.label];
  fib_hal_kord_label_hash_get_eos_valid(job.label, job.eos, &job.this_valid);
  if (job.deleting && !job.this_valid) {
    job.program = false;
    return 0;
  }
  if (!job.deleting && job.this_valid && entry.sub_type != job.sub_type) entry = {};

  fib_hal_kord_label_hash_get_eos_valid(job.label, !job.eos, &job.other_valid);
  if (job.other_valid) return meet_other_half(job);
  entry = {};
  fib_hal_kord_label_hash_set_sub_type(job.label, job.sub_type);
  return 0;
}

/// Completes this leaf's half, or empties it for a delete, and takes the other from the hash.
void join_halves(const merge& job, const label_hash_entry& entry, mpls_leaf_hw& image) {
  hw_mpls_leaf_ldi& form = image.ldi;
  if (job.deleting) image.num_entry = 0;
  if (job.eos) {
    if (job.deleting) form.eos1_ldi_idx = 0;
    form.eos1_num_paths = image.num_entry;
    form.eos0_ldi_idx = entry.eos0_ldi_ptr;
    form.eos0_num_paths = entry.eos0_num_paths;
  } else {
    if (job.deleting) form.eos0_ldi_idx = 0;
    form.eos0_num_paths = image.num_entry;
    form.eos1_ldi_idx = entry.eos1_ldi_ptr;
    form.eos1_num_paths = entry.eos1_num_paths;
  }
}

void take_other_halfs_type(const merge& job, mpls_leaf_hw& image) {
  image.leaf_flag.recursive = !job.recursive;
  image.leaf_flag.non_recursive = job.recursive;
}

/// A mixed entry has the type of its EOS-0 half and the labels of its recursive half. When one half
/// of it goes, it has the type of the other.
void settle_type(const merge& job, mpls_leaf_hw& image) {
  if (job.becomes_mixed) {
    image.leaf_flag.eos_mixed = 1;
    if (job.eos) take_other_halfs_type(job, image);
    if (!job.recursive) fib_hal_kord_label_hash_fill_hw_leaf(job.label, &image);
  } else if (job.was_mixed && job.deleting) {
    take_other_halfs_type(job, image);
  }
}

/// The fast-switch form names the next hop of the half that built it. Without it the survivor's
/// half leads to the block of its own LDI, which an LDI that fast-switches keeps as well.
void drop_fast_switch_form(mpls_leaf_hw& image) {
  hw_mpls_leaf_flags& flags = image.leaf_flag;
  flags.fast_switch = flags.port_is_lag = flags.nhid_valid = flags.port_flag = flags.over_te_nh = 0;

  const hw_mpls_leaf_ldi halves = image.ldi;
  const u16 label_attr = image.fast_switch.label_attr;
  image.ldi = {};
  image.ldi.eos0_ldi_idx = halves.eos0_ldi_idx;
  image.ldi.eos0_num_paths = halves.eos0_num_paths;
  image.ldi.eos1_ldi_idx = halves.eos1_ldi_idx;
  image.ldi.eos1_num_paths = halves.eos1_num_paths;
  image.attr.label_attr = image.attr.label_attr_copy = label_attr;
}

/// The table in which the NP looks the survivor's block up. The hash does not keep the level of a
/// recursive survivor's LDI: it gets the first level's table, and one over an LDI of the second
/// level gets its own back from its next update.
void leave_survivors_table(const merge& job, bool survivor_recursive, mpls_leaf_hw& image) {
  const kord_ecmp_table_bases bases = ecmp_table_bases();
  if (!survivor_recursive) {
    image.ecmp_table_base = bases.nr_ldi;
  } else if (!job.recursive) {
    image.ecmp_table_base = bases.r_ldi;
  }
}

/// The images of a delete are built by the half that goes, so their label stack, fast-switch form
/// and table of blocks are that half's. The survivor is left with what is its own: the stack that
/// the hash keeps for a recursive survivor, none for another, the table of its kind of LDI, and no
/// fast-switch form, which the hash does not keep. The survivor's next update brings its own form
/// back.
void leave_survivors_own(const merge& job, const label_hash_entry& entry, mpls_leaf_hw& image) {
  const bool survivor_recursive = job.eos ? entry.eos0_recursive : entry.eos1_recursive;
  if (image.leaf_flag.fast_switch) drop_fast_switch_form(image);
  leave_survivors_table(job, survivor_recursive, image);
  if (survivor_recursive) {
    fib_hal_kord_label_hash_fill_hw_leaf(job.label, &image);
  } else if (job.recursive) {
    for (hw_leaf_label& slot : image.ldi.inline_label) slot = {};
    image.ldi.ext_lsp_ptr = 0;
    image.attr.label_attr_copy = image.attr.label_attr;
  }
}

void merge_halves(const merge& job, const running_nps& nps, mpls_leaf_hw* images) {
  label_hash_entry& entry = fib_hal_label_hash[job.label];
  const mpls_leaf_hw& working = images[nps.front()];
  if (job.recursive && !job.deleting) record_labels(working.ldi, entry);

  for (const u32 np : nps) {
    join_halves(job, entry, images[np]);
    settle_type(job, images[np]);
    if (job.deleting && job.other_valid) leave_survivors_own(job, entry, images[np]);
  }
  const bool unmixes = job.was_mixed && job.deleting;
  record_halves(working, job.eos, unmixes ? !job.recursive : job.recursive, entry);
}

// ---- Images without halves. One image serves both EOS values, so the entry is that of the leaf
// written last. Of these only a P2MP image names entries that another object frees, those of its
// replication node. The hash keeps, in the LDI field of each half, the node whose image the entry
// is on behalf of that half's leaf, so that a delete can tell whose image the entry holds.

u32 node_of(const merge& job, const mpls_leaf_hw& image) {
  return job.sub_type == FIB_HAL_LEAF_MPLS_P2MP ? image.p2mp.repnode_id : 0;
}

u32& own_node(label_hash_entry& entry, u32 eos) {
  return eos ? entry.eos1_ldi_ptr : entry.eos0_ldi_ptr;
}

void record_whole(const merge& job, const mpls_leaf_hw& working, label_hash_entry& entry) {
  const u32 node = node_of(job, working);
  if (job.other_valid && own_node(entry, !job.eos) != node) own_node(entry, !job.eos) = 0;
  own_node(entry, job.eos) = node;
}

/// The delete of one half leaves the other's image as that leaf wrote it, or, where the entry is
/// the going leaf's image of a node of its own, one that leads nowhere: the hash keeps nothing to
/// build the other's from, and its next update writes it again. Answers whether to write.
bool leave_whole_to_other(const merge& job, const running_nps& nps, mpls_leaf_hw* images) {
  label_hash_entry& entry = fib_hal_label_hash[job.label];
  const u32 going = node_of(job, images[nps.front()]);
  const u32 staying = own_node(entry, !job.eos);
  const u32 written = own_node(entry, job.eos);
  own_node(entry, job.eos) = 0;
  // Images of the same node, or of none, are taken for the same.
  if (staying == going) return true;
  if (going == 0 || staying != 0 || written != going) return false;
  for (const u32 np : nps) images[np] = {};
  return true;
}

bool settle_whole(const merge& job, const running_nps& nps, mpls_leaf_hw* images) {
  if (!job.deleting) {
    record_whole(job, images[nps.front()], fib_hal_label_hash[job.label]);
    return true;
  }
  return !job.other_valid || leave_whole_to_other(job, nps, images);
}

void mark_valid_halves(const label_hash_entry& entry, mpls_leaf_hw& image) {
  image.leaf_flag.eos_select = entry.eos0_valid;
  image.leaf_flag.eos1_valid = entry.eos1_valid;
}

[[gnu::format(printf, 2, 3)]] void show_hash_line(fib_hal_shbuf* shbuf, const char* format, ...) {
  char line[300] = {};
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  print_text(shbuf, line, sizeof line);
}

}  // namespace

label_hash_entry* leaves::hash_entry_of(u32 label) {
  if (!merges_eos() || !fib_hal_label_hash) return nullptr;
  const bool in_range = label < rsrc_context(FIB_HAL_PROTO_MPLS)->max_labels;
  return in_range ? &fib_hal_label_hash[label] : nullptr;
}

u32 fib_hal_kord_label_leaf_eos_merge(mpls_leaf_hw* images, const hal_leaf* leaf, u32 pgm_np_all,
                                      u32 delete_op, u32* other_eos_valid, u32* program) {
  *other_eos_valid = 0;
  *program = leaf->sub_type != FIB_HAL_LEAF_MPLS_TP;
  if (!*program) return 0;
  const running_nps nps;
  if (nps.empty()) return EAGAIN;

  merge job{.label = leaf->mpls.label,
            .eos = leaf->mpls.eos != 0,
            .sub_type = leaf->sub_type,
            .deleting = delete_op != 0,
            .recursive = images[nps.front()].leaf_flag.recursive != 0};
  const u32 rc = claim_entry(job);
  *other_eos_valid = job.other_valid;
  *program = job.program;
  if (rc || !job.program) return rc;

  if (has_eos_halves(job.sub_type)) {
    merge_halves(job, nps, images);
  } else {
    *program = settle_whole(job, nps, images);
  }
  fib_hal_kord_label_hash_set_eos_valid(job.label, job.eos, !job.deleting);
  for (const u32 np : nps) {
    mark_valid_halves(fib_hal_label_hash[job.label], images[np]);
    if (pgm_np_all) break;
  }
  return 0;
}

void fib_hal_kord_show_label_hash(u32 label, fib_hal_shbuf* shbuf) {
  const label_hash_entry* found = hash_entry_of(label);
  if (!found) return;
  const label_hash_entry entry = *found;

  show_hash_line(shbuf, "\nLabel Hash: R:%d, NR:%d, eos0_valid:%d, eos1_valid:%d, sub_type:%d\n",
                 entry.eos0_recursive, entry.eos1_recursive, entry.eos0_valid, entry.eos1_valid,
                 entry.sub_type);
  if (has_eos_halves(entry.sub_type) && (entry.eos0_recursive || entry.eos1_recursive)) {
    show_hash_line(shbuf, "EOS0: ldi_ptr:0x%x, num_paths:%d, EOS1: ldi_ptr:0x%x, num_paths:%d\n",
                   entry.eos0_ldi_ptr, entry.eos0_num_paths, entry.eos1_ldi_ptr,
                   entry.eos1_num_paths);
  }
  show_hash_line(shbuf,
                 "\nLabel Hash: sub_type: %d, ext_lsp_ptr; 0x%x\n"
                 "EOS0: R: %d , valid: %d, ldi_ptr: 0x%x, num_paths: %d\n"
                 "EOS1: R: %d, valid: %d, ldi_ptr: 0x%x, num_paths: %d\n",
                 entry.sub_type, entry.ext_lsp_ptr, entry.eos0_recursive, entry.eos0_valid,
                 entry.eos0_ldi_ptr, entry.eos0_num_paths, entry.eos1_recursive, entry.eos1_valid,
                 entry.eos1_ldi_ptr, entry.eos1_num_paths);
}
