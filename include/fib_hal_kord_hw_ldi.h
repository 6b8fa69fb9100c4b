// The entries of the two load-distribution tables, as the NPs read them. A packet is hashed onto
// one entry of a block: an `r_ldi` entry names the next block to hash over, an `nr_ldi` entry (a
// bucket) says how the packet leaves.
#pragma once

#include "plat_types.h"

/// The flags of a bucket. They also tell which use each of its shared words has.
struct hw_nr_ldi_flags {
  u8 igp_local_lbl_valid : 1;
  u8 igp_olbl_valid : 1;
  u8 lbl2_valid : 1;
  u8 lbl3_valid : 1;
  u8 multi_lbl : 1;  ///< Two or more SR micro-loop labels.
  u8 bvi : 1;
  u8 lfa_lbl_attr : 1;
  u8 backup_label_valid : 1;

  u8 pq_label_valid : 1;
  u8 te_lfa_adj : 1;  ///< `adj` is a `te_nh` entry.
  u8 ip_tunnel : 1;   ///< The adjacencies are a GRE tunnel's.
  u8 mol : 1;         ///< Replication-node form.
  u8 lwldi_attr : 1;
  u8 nhid_valid : 1;
  u8 nhid_capable : 1;
  u8 fastnrldi : 1;  ///< FastNRLDI form: a TE path's physical egress and labels.

  u8 is_lag : 1;
  u8 tunnel_over_tunnel : 1;
  u8 is_drop : 1;
  u8 pbts : 1;  ///< PBTS form: a class entry, of which only `pbts` is filled.
  u8 frr_protected : 1;
  u8 sr_te_label : 1;
  u8 reserved_2 : 2;

  u8 mol_word_valid : 1;
  u8 li_attr : 1;
  u8 reserved_3 : 6;
};
ASSERT_SIZE(hw_nr_ldi_flags, 4);

/// What a bucket with `te_lfa_adj` holds in place of an rx adjacency.
struct hw_nr_ldi_lfa_flags {
  u32 label_protected : 1;  ///< The protection comes from the path's label information.
  u32 over_te_nh : 1;       ///< A multicast leg that resolved through a TE next hop.
  u32 isIPLDP : 1;
  u32 uturn_check : 1;
  u32 reserved : 28;
};
ASSERT_SIZE(hw_nr_ldi_lfa_flags, 4);

/// Where a bucket sends the packet.
union hw_nr_ldi_adj {
  u32 tx_adj_index;
  struct {
    u32 te_nh_adj_ptr;
  } te_lfa_adj_ptr;
  u32 sfp_or_lagid;  ///< FastNRLDI form; 16 bits wide.
  u32 lspvif_ifh;    ///< Replication-node form.
};
ASSERT_SIZE(hw_nr_ldi_adj, 4);

/// The LSPVIF interface through which a replication node takes packets in.
struct hw_nr_ldi_mol_ingress {
  u16 ingress_uidb_index;
  u16 table_instance;
};
ASSERT_SIZE(hw_nr_ldi_mol_ingress, 4);

/// The range of buckets that serves one forwarding class.
struct hw_nr_ldi_pbts {
  u32 sub_ldi_ptr;  ///< First bucket of the range; 0 when the class has none.
  u32 ldi_idx;      ///< Base of the class block itself.
  u8 sub_nbuckets;
  u8 reserved_9[3];
  u32 ecmp_table_base;
};

struct hw_nr_ldi_srv6 {
  u8 prim_valid : 1;
  u8 bkup_valid : 1;
  u8 reserved_flags : 6;
  u8 reserved_1[3];
  u32 sr6info_prim_ptr;
  u32 sr6info_bkup_ptr;
};

/// `np_bit_map` of a bucket that every NP may use.
inline constexpr u8 HW_NR_LDI_ALL_NPS = 0xFF;

/// One bucket. Its forms combine freely (labels with fast reroute with SRv6), so they share single
/// words instead of being alternative images.
struct hw_nr_ldi {
  hw_nr_ldi_flags nr_ldi_flag;
  u8 np_bit_map;
  u8 reserved_5[3];
  u32 igp_local_label;
  u32 igp_olbl;
  u32 lbl2;
  u32 lbl3;
  u32 lfa_lbl;
  u32 backup_label;
  u32 pq_label;
  hw_nr_ldi_adj adj;
  union {
    u32 rx_adj_index;  ///< With `frr_protected` or `sr_te_label`, the backup's.
    u32 vqi_range;     ///< FastNRLDI form without `is_lag`.
    hw_nr_ldi_lfa_flags lfa_flags;
    u32 rpf_id;  ///< Replication-node form.
  };
  union {
    u32 bkup_tx_adj_index;  ///< With `frr_protected`; in the FastNRLDI form the tunnel's tx.
    hw_nr_ldi_mol_ingress mol_ingress;
  };
  union {
    u32 te_rx_adj_index;     ///< FastNRLDI form.
    u32 mol_table_instance;  ///< Replication-node form: the 16-bit table instance once more.
  };
  u32 mol_word : 24;  ///< Replication-node form: the encapsulation id.
  u32 reserved_55 : 8;
  hw_nr_ldi_pbts pbts;
  u8 reserved_72[52];
  u32 label_stats_index;  ///< The only word that differs between NPs.
  u32 reserved_128;
  u32 ifhandle;
  u8 bucket_tag;
  u8 reserved_137[3];
  u32 ldi_attr_word;
  u32 nhid_label;  ///< The next-hop id, or the MPLS label that it maps to.
  u32 sr_te_word;  ///< Base of the path's SR-TE label stacks.
  u32 bkup_tx;     ///< Backup tx adjacency of an SR-TE path.
  hw_nr_ldi_srv6 srv6;
};
ASSERT_SIZE(hw_nr_ldi, 168);
ASSERT_OFFSET(hw_nr_ldi, np_bit_map, 4);
ASSERT_OFFSET(hw_nr_ldi, igp_local_label, 8);
ASSERT_OFFSET(hw_nr_ldi, igp_olbl, 12);
ASSERT_OFFSET(hw_nr_ldi, lbl2, 16);
ASSERT_OFFSET(hw_nr_ldi, lbl3, 20);
ASSERT_OFFSET(hw_nr_ldi, lfa_lbl, 24);
ASSERT_OFFSET(hw_nr_ldi, backup_label, 28);
ASSERT_OFFSET(hw_nr_ldi, pq_label, 32);
ASSERT_OFFSET(hw_nr_ldi, adj, 36);
ASSERT_OFFSET(hw_nr_ldi, rx_adj_index, 40);
ASSERT_OFFSET(hw_nr_ldi, bkup_tx_adj_index, 44);
ASSERT_OFFSET(hw_nr_ldi, mol_ingress.table_instance, 46);
ASSERT_OFFSET(hw_nr_ldi, te_rx_adj_index, 48);
ASSERT_OFFSET(hw_nr_ldi, pbts.sub_ldi_ptr, 56);
ASSERT_OFFSET(hw_nr_ldi, pbts.ldi_idx, 60);
ASSERT_OFFSET(hw_nr_ldi, pbts.sub_nbuckets, 64);
ASSERT_OFFSET(hw_nr_ldi, pbts.ecmp_table_base, 68);
ASSERT_OFFSET(hw_nr_ldi, label_stats_index, 124);
ASSERT_OFFSET(hw_nr_ldi, ifhandle, 132);
ASSERT_OFFSET(hw_nr_ldi, bucket_tag, 136);
ASSERT_OFFSET(hw_nr_ldi, ldi_attr_word, 140);
ASSERT_OFFSET(hw_nr_ldi, nhid_label, 144);
ASSERT_OFFSET(hw_nr_ldi, sr_te_word, 148);
ASSERT_OFFSET(hw_nr_ldi, bkup_tx, 152);
ASSERT_OFFSET(hw_nr_ldi, srv6, 156);
ASSERT_OFFSET(hw_nr_ldi, srv6.sr6info_prim_ptr, 160);
ASSERT_OFFSET(hw_nr_ldi, srv6.sr6info_bkup_ptr, 164);

struct hw_r_ldi_flags {
  u8 leaf_lspa : 1;   ///< The path's label lies in the leaf's external label area.
  u8 label_leaf : 1;  ///< `next_ptr` is a label-leaf key.
  u8 ip_leaf : 1;     ///< `next_ptr` is a leaf-result index.
  u8 fastnrldi : 1;   ///< `next_ptr` is a FastNRLDI block.
  u8 pbts : 1;        ///< `next_ptr` is a PBTS or FAST_PBTS block.
  u8 first_rldi : 1;
  u8 label_valid : 1;
  u8 nhid_valid : 1;

  u8 reserved_low : 1;
  u8 skip_leaf : 1;  ///< `next_ptr` is the block behind the path's leaf.
  u8 ext_lspa : 1;   ///< `label_or_extlspa` is an external LSPA of this path.
  u8 pwhe : 1;       ///< `label_or_extlspa` is a PW-HE word, or a multicast leg's out label.
  u8 sr6a_valid : 1;
  u8 reserved_high : 3;
};
ASSERT_SIZE(hw_r_ldi_flags, 2);

/// One path of a recursive LDI. The image as a whole is aligned so that `next_ptr` can be passed
/// by address.
struct [[gnu::packed, gnu::aligned(4)]] hw_r_ldi {
  hw_r_ldi_flags r_ldi_flags;
  u8 lspa_offset;
  u8 sr6a_sid_offset;
  u32 next_ptr;
  u8 num_buckets;  ///< Of the block at `next_ptr`.
  u32 nh_key;      ///< The IPv4 address bytes, or the compressed IPv6 next-hop index.
  u8 hash_selector;
  u32 urpf_ptr;
  u32 nhid;  ///< The next-hop id, or the MPLS label that it maps to.
  u8 lspa_block_offset;
  u8 sr6a_block_offset;
  u32 lspa_word;
  u8 eos;
  u8 reserved_29[3];
  u32 label_or_extlspa;
};
ASSERT_SIZE(hw_r_ldi, 36);
ASSERT_OFFSET(hw_r_ldi, lspa_offset, 2);
ASSERT_OFFSET(hw_r_ldi, sr6a_sid_offset, 3);
ASSERT_OFFSET(hw_r_ldi, next_ptr, 4);
ASSERT_OFFSET(hw_r_ldi, num_buckets, 8);
ASSERT_OFFSET(hw_r_ldi, nh_key, 9);
ASSERT_OFFSET(hw_r_ldi, hash_selector, 13);
ASSERT_OFFSET(hw_r_ldi, urpf_ptr, 14);
ASSERT_OFFSET(hw_r_ldi, nhid, 18);
ASSERT_OFFSET(hw_r_ldi, lspa_block_offset, 22);
ASSERT_OFFSET(hw_r_ldi, sr6a_block_offset, 23);
ASSERT_OFFSET(hw_r_ldi, lspa_word, 24);
ASSERT_OFFSET(hw_r_ldi, eos, 28);
ASSERT_OFFSET(hw_r_ldi, label_or_extlspa, 32);
