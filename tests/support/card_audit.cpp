#include "card_audit.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "fib_hal_kord_hw_adj.h"
#include "fib_hal_kord_hw_ldi.h"
#include "fib_hal_kord_hw_mpls_leaf.h"
#include "fib_hal_kord_hw_multicast.h"
#include "fib_hal_kord_iptunl.h"
#include "fib_hal_kord_rsrc.h"
#include "fib_hal_kord_te.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_hal.h"
#include "standin_kord_hw.h"
#include "standin_prm.h"
#include "standin_stats.h"

using namespace standin;

namespace {

/// The record at the start of an entry's key or bytes; what they lack reads as zero.
template <typename Record>
Record decoded(const image& bytes) {
  Record record{};
  std::memcpy(&record, bytes.data(), std::min(sizeof record, bytes.size()));
  return record;
}

/// One NP's copy of an entry, whose pointers are being followed. A pointer of 0 means none.
class source {
 public:
  source(table which, const card::listed_entry& entry, std::vector<std::string>& findings)
      : table_(which), entry_(entry), findings_(findings) {}

  template <typename Image>
  Image as() const {
    return decoded<Image>(entry_.bytes);
  }

  /// Expects `count` written entries from `index` on.
  void follow(const char* field, table target, u32 index, u32 count = 1) const {
    if (index == 0) return;
    for (u32 i = 0; i < std::max(count, 1u); ++i) {
      const auto written_on = [&](u32 np) { return !card::entry(target, index + i, np).empty(); };
      if (!reaches(target, written_on)) return report(field, name_of(target), index + i);
    }
  }

  void follow_label(const char* field, u32 key) const {
    // Where both halves of a label share an entry, the key is the label.
    const hw_label_ufib_key wanted{.label = config().eos_merge_mode ? key : key >> 1,
                                   .eos = static_cast<u8>(key & 1),
                                   .reserved_5 = {}};
    const auto* bytes = reinterpret_cast<const u8*>(&wanted);
    const auto written_on = [&](u32 np) {
      return !card::entry(table::label_ufib, image(bytes, bytes + sizeof wanted), np).empty();
    };
    if (!reaches(table::label_ufib, written_on)) report(field, "label_ufib", key);
  }

  void follow_stack(const char* field, u32 index) const {
    if (index != 0 && card::label_stack(index).empty()) report(field, "label stack", index);
  }

  /// An RPF id leads to the bitmaps of its interfaces.
  void follow_rpf_id(const char* field, u32 rpf_id) const {
    if (rpf_id == 0) return;
    const auto written_on = [&](u32 np) {
      return std::ranges::any_of(card::entries(table::label_rpf), [&](const auto& block) {
        return decoded<hw_label_rpf_key>(block.key).rpf_id == rpf_id &&
               (block.np == np || block.np == PRM_ALL_NPS);
      });
    };
    if (!reaches(table::label_rpf, written_on)) report(field, "label_rpf", rpf_id);
  }

  /// A P2MP label counts the copies that the NP makes from its output list.
  void follow_copies(const char* field, u32 label, u32 table_id, u32 count) const {
    const auto written =
        std::ranges::count_if(card::entries(table::p2mp_mpls_lpbck), [&](const auto& copy) {
          const auto key = decoded<ol_key>(copy.key);
          return key.mpls_lbl == label && key.table_id == table_id &&
                 (copy.np == entry_.np || copy.np == PRM_ALL_NPS);
        });
    if (written < count) {
      report(field, "p2mp_mpls_lpbck copies", count, "which are not all written");
    }
  }

  /// A statistics word is the reading NP's word of an allocated counter, or the NP's shared one.
  void follow_counter(const char* field, u32 word) const {
    if (word == 0) return;
    if (!card::is_counter(word) && word != card::np_stats_base(np_of(word))) {
      report(field, "counter", word, "which is not allocated");
    } else if (entry_.np != PRM_ALL_NPS && np_of(word) != entry_.np) {
      report(field, "counter", word, "which is another NP's");
    }
  }

 private:
  /// Only the egress NP reads a tx adjacency, and its short copy under the nhid. All else is read
  /// by the NP that read the pointer.
  template <typename Written>
  bool reaches(table target, Written written_on) const {
    if (target == table::tx_adj || target == table::nhindex) return written_on(PRM_ALL_NPS);
    if (entry_.np != PRM_ALL_NPS) return written_on(entry_.np);
    return std::ranges::all_of(config().running_nps, written_on);
  }

  static u32 np_of(u32 word) { return word / card::np_stats_base(0) - 1; }

  void report(const char* field, const char* target, u32 index,
              const char* fault = "which is not written") const {
    std::ostringstream text;
    text << table_ << " " << std::hex << std::showbase << entry_.index() << " on NP " << std::dec
         << entry_.np << ": " << field << " leads to " << target << " " << std::hex << index << ", "
         << fault;
    findings_.push_back(text.str());
  }

  table table_;
  const card::listed_entry& entry_;
  std::vector<std::string>& findings_;
};

void audit_leaf_result(const source& entry) {
  const auto leaf = entry.as<hw_leaf_result>();
  const auto& link = leaf.ldi_entry_type;
  if (leaf.leaf_flag.recursive) {
    entry.follow("rldi_index", table::r_ldi, link.recursive_fwd_entry.rldi_index, leaf.num_entry);
    entry.follow_stack("ext_lspa_ptr", link.recursive_fwd_entry.ext_lspa_ptr);
    entry.follow("sr6a_index", table::srv6_array, link.recursive_fwd_entry.sr6a_index);
  } else if (leaf.leaf_flag.fast_switch) {
    entry.follow("tx_adj_index", table::tx_adj, link.fast_switch.tx_adj_index);
    entry.follow("nhid", table::nhindex, link.fast_switch.nhid);
  } else {
    entry.follow("nr_ldi_index", table::nr_ldi, link.non_recursive_fwd_entry.nr_ldi_index,
                 leaf.num_entry);
  }
  entry.follow("ldi_attr_word", table::rpf_strict, leaf.ldi_attr_word);
  entry.follow_counter("srv6_stats_ptr", leaf.srv6_stats_ptr);
}

void audit_label(const source& entry) {
  const auto label = entry.as<mpls_leaf_hw>();
  const hw_mpls_leaf_flags flags = label.leaf_flag;
  entry.follow_counter("lsp_stats_base", label.lsp_stats_base);
  if (flags.p2mp_local_replication) {
    entry.follow_copies("pb_cnt", label.p2mp.label.label, label.p2mp.olist_tid, label.p2mp.pb_cnt);
  }
  if (flags.mldp_tunnel) return entry.follow("ldi_idx", table::nr_ldi, label.p2mp.ldi_idx);
  // Only a P2MP label with receivers of its own checks where its packets came in.
  if (flags.p2mp_bud_node || flags.p2mp_tail_decap) {
    return entry.follow_rpf_id("rpf_id", label.p2mp.rpf_id);
  }
  if (!flags.recursive && !flags.non_recursive) return;

  // A mixed entry has the type of its EOS-0 half, and only a merged one counts each half's paths.
  const auto follow_half = [&](const char* field, bool recursive, u32 index, u32 paths) {
    entry.follow(field, recursive ? table::r_ldi : table::nr_ldi, index,
                 config().eos_merge_mode ? paths : label.num_entry);
  };
  follow_half("eos0_ldi_idx", flags.recursive, label.ldi.eos0_ldi_idx, label.ldi.eos0_num_paths);
  follow_half("eos1_ldi_idx", flags.recursive != flags.eos_mixed, label.ldi.eos1_ldi_idx,
              label.ldi.eos1_num_paths);

  if (flags.fast_switch) {
    entry.follow("fast_switch_te_word", table::tx_adj, label.fast_switch.fast_switch_te_word);
    entry.follow("rx_adj_index", table::rx_adj, label.fast_switch.rx_adj_index);
    entry.follow("nhid", table::nhindex, label.fast_switch.nhid);
  } else if (flags.recursive || flags.eos_mixed) {
    entry.follow_stack("ext_lsp_ptr", label.ldi.ext_lsp_ptr);
  }
}

void audit_r_ldi(const source& entry) {
  const auto path = entry.as<hw_r_ldi>();
  if (path.r_ldi_flags.label_leaf) {
    entry.follow_label("next_ptr", path.next_ptr);
  } else if (path.r_ldi_flags.ip_leaf) {
    // An ECD tracker's leaf result is an L2VPN LDI's entry.
    const bool is_tracked = card::is_reserved(table::l2vpn_ldi, path.next_ptr);
    entry.follow("next_ptr", is_tracked ? table::l2vpn_ldi : table::ip_leaf, path.next_ptr);
  } else {
    // No flag tells the two kinds of block apart, but the card's ranges of pointers do.
    const bool is_recursive = card::is_reserved(table::r_ldi, path.next_ptr);
    entry.follow("next_ptr", is_recursive ? table::r_ldi : table::nr_ldi, path.next_ptr,
                 path.num_buckets);
  }
  if (path.r_ldi_flags.ext_lspa) entry.follow_stack("label_or_extlspa", path.label_or_extlspa);
  entry.follow("urpf_ptr", table::rpf_strict, path.urpf_ptr);
  // Not `nhid`: an LDI names the nhid that the HAL gave its path, whose entry belongs to the next
  // hop that took the nhid last, and that one may go while the LDI still names it.
}

void audit_bucket(const source& entry) {
  const auto bucket = entry.as<hw_nr_ldi>();
  const hw_nr_ldi_flags flags = bucket.nr_ldi_flag;
  entry.follow_counter("label_stats_index", bucket.label_stats_index);
  // The rest of a replication node's entry names its interface and encapsulation, not entries.
  if (flags.mol) return entry.follow_rpf_id("rpf_id", bucket.rpf_id);
  if (flags.pbts) {
    entry.follow("sub_ldi_ptr", table::nr_ldi, bucket.pbts.sub_ldi_ptr, bucket.pbts.sub_nbuckets);
    return entry.follow("ldi_idx", table::nr_ldi, bucket.pbts.ldi_idx);
  }

  if (flags.te_lfa_adj) {
    entry.follow("te_nh_adj_ptr", table::te_nh, bucket.adj.te_lfa_adj_ptr.te_nh_adj_ptr);
  } else if (flags.fastnrldi) {
    entry.follow("te_rx_adj_index", table::rx_adj, bucket.te_rx_adj_index);
  } else {
    entry.follow("tx_adj_index", table::tx_adj, bucket.adj.tx_adj_index);
    entry.follow("rx_adj_index", table::rx_adj, bucket.rx_adj_index);
  }
  entry.follow("bkup_tx_adj_index", table::tx_adj, bucket.bkup_tx_adj_index);
  entry.follow("bkup_tx", table::tx_adj, bucket.bkup_tx);
  entry.follow("sr_te_word", table::sr_te_lspa, bucket.sr_te_word);
  entry.follow("sr6info_prim_ptr", table::srv6_info, bucket.srv6.sr6info_prim_ptr);
  entry.follow("sr6info_bkup_ptr", table::srv6_info, bucket.srv6.sr6info_bkup_ptr);
  // Not `nhid_label`, for the same reason as an R-LDI's `nhid`.
}

void audit_te_nh(const source& entry) {
  const auto tunnel = entry.as<hw_te_nh>();
  entry.follow("rx_adj_idx", table::rx_adj, tunnel.rx_adj_idx);
  entry.follow("tx_adj_idx", table::tx_adj, tunnel.tx_adj_idx);
  entry.follow("path_ss_idx", table::rx_adj, tunnel.path_ss_idx);
  entry.follow("bkup_te_nh_idx", table::te_nh, tunnel.bkup_te_nh_idx);
  entry.follow("srte_nrldi_idx", table::nr_ldi, tunnel.srte_nrldi_idx, tunnel.sr_num_path);
  entry.follow("srte_lsp_nrldi_idx", table::nr_ldi, tunnel.srte_lsp_nrldi_idx);
  // Not `nhid`, for the same reason as an R-LDI's.
  entry.follow_counter("stats_ptr", tunnel.stats_ptr);
}

void audit_tx_adj(const source& entry) {
  const auto adj = entry.as<hw_tx_adj>();
  const hw_tx_adj_flags flags = adj.plain.adj_flag;
  if (flags.tunnel && flags.ip_encap) {
    return entry.follow("lisp_encap_idx", table::gre_encap, adj.ipencap.lisp_encap_idx);
  }
  // Every other form keeps its counter in the same place.
  entry.follow_counter("stats_ptr", adj.plain.stats_ptr);
  if (flags.tunnel) {
    entry.follow("gre_encap_idx", table::gre_encap, adj.gre.gre_encap_idx);
  } else if (flags.te_collapse) {
    entry.follow("nhid", table::nhindex, adj.te_collapse.nhid);
  }
}

void audit_nhindex(const source& entry) {
  entry.follow_counter("stats_ptr", entry.as<hw_nhindex>().stats_ptr);
}

/// A local SID's entry is the index of its route's result.
void audit_local_sid(const source& entry) {
  entry.follow("leaf_ptr", table::ip_leaf, entry.as<u32>());
}

void audit_rx_adj(const source& entry) {
  const auto adj = entry.as<hw_rx_adj>();
  if (adj.plain.rx_adj_flag.lisp_encap_valid) {
    entry.follow("lisp_encap_idx", table::gre_encap, adj.ipencap.lisp_encap_idx);
  } else if (adj.plain.rx_adj_flag.gre_ipv6_transport) {
    entry.follow("transport", table::gre_encap, adj.gre.transport);
  }
}

void audit_gre_lookup(const source& entry) {
  entry.follow("gre_encap_idx", table::gre_encap, entry.as<hw_gre_ifh2index>().gre_encap_idx);
}

void audit_output_list(const source& entry) {
  const auto copy = entry.as<ol_res>();
  entry.follow("nrldi_idx", table::nr_ldi, copy.nrldi_idx);
  entry.follow("rldi_idx", table::r_ldi, copy.rldi_idx);
  entry.follow_counter("np_stats_base", copy.np_stats_base);
  entry.follow_counter("stats_ptr", copy.stats_ptr);
}

/// The tables that hold pointers. Every route's result is listed under `ip_leaf`.
constexpr std::pair<table, void (*)(const source&)> AUDITS[] = {
    {table::ip_leaf, audit_leaf_result},
    {table::l2vpn_ldi, audit_leaf_result},
    {table::label_ufib, audit_label},
    {table::r_ldi, audit_r_ldi},
    {table::nr_ldi, audit_bucket},
    {table::te_nh, audit_te_nh},
    {table::tx_adj, audit_tx_adj},
    {table::nhindex, audit_nhindex},
    {table::srv6_local_sid, audit_local_sid},
    {table::rx_adj, audit_rx_adj},
    {table::gre_ifh2index, audit_gre_lookup},
    {table::p2mp_mpls_lpbck, audit_output_list}};

bool tree_lock_is_held() {
  fib_hal_engine_rsrc* comm = hal::registration().rsrc_ctx[FIB_HAL_PROTO_COMM];
  if (pthread_rwlock_trywrlock(&comm->shared_rx_adj_rwlock) != 0) return true;
  pthread_rwlock_unlock(&comm->shared_rx_adj_rwlock);
  return false;
}

}  // namespace

std::vector<std::string> audit_card() {
  std::vector<std::string> findings;
  for (const auto& [which, audit] : AUDITS) {
    for (const card::listed_entry& entry : card::entries(which)) audit({which, entry, findings});
  }
  for (const std::string& request : calls::take_illegal()) {
    findings.push_back("illegal request: " + request);
  }
  for (const std::string& lock : tracked_lock::held()) findings.push_back("lock held: " + lock);
  if (tree_lock_is_held()) findings.push_back("lock held: the shared rx-adjacency tree's");
  return findings;
}
