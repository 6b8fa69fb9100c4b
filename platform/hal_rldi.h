// The HAL's records of the load-balancing objects other than the light-weight LDI: the shared, the
// recursive shared, the placeholder and the collapsed LDI. A user fetches any of them as
// FIB_HAL_OBJECT_PI_LDI and tells them apart by the type that the HAL reports.
#pragma once

#include "hal_object.h"
#include "hal_urpf.h"
#include "plat_types.h"

struct coll_ldi_pd_ctx;
struct pholdr_ldi_eng_ctx;
struct rldi_pd_ctx;
struct shldi_eng_ctx;

inline constexpr u32 HAL_RLDI_MAX_PATHS = 64;

/// The HAL's own state of a shared, recursive shared or placeholder LDI.
struct shldi_hal_pd_ctx {
  u8 reserved_state_low : 5;
  u8 no_fastnrldi : 1;
  u8 reserved_state_high : 2;
  u8 reserved_1[3];
  u8 reserved_flags : 7;
  u8 is_pwhe : 1;
  u8 reserved_5[3];
  u32 ldi_attr_word;  ///< A leaf over a recursive LDI copies it into its result.
  u8 reserved_12[44];
  u32 fastnrldi_inhibit;  ///< Like `no_fastnrldi`, keeps every path off FastNRLDI while non-zero.
  u32 reserved_60;
  void* nh_cache;  ///< A block of shared memory that the engine frees with the object, or null.
};
ASSERT_OFFSET(shldi_hal_pd_ctx, reserved_1, 1);
ASSERT_OFFSET(shldi_hal_pd_ctx, reserved_5, 5);
ASSERT_OFFSET(shldi_hal_pd_ctx, ldi_attr_word, 8);
ASSERT_OFFSET(shldi_hal_pd_ctx, fastnrldi_inhibit, 56);
ASSERT_OFFSET(shldi_hal_pd_ctx, nh_cache, 64);

/// The attribute buffer of FIB_HAL_OBJECT_SHLDI.
struct hal_ldi {
  hal_base<shldi_eng_ctx, shldi_hal_pd_ctx> base;
  u8 reserved_40[2];
  u8 reserved_attr_low : 2;
  u8 hal_attr : 1;  ///< Means something to the HAL alone; create notes it in the engine context.
  u8 drop : 1;      ///< Leaves over this LDI drop.
  u8 reserved_attr_high : 4;
  u8 reserved_43;
  u32 flags;  ///< HAL_SHLDI_FLAG_*.
  u8 reserved_48[16];
  u8 num_paths;
  u8 nbuckets;
  u8 reserved_66[14];
  urpf_info urpf;  ///< A leaf over this LDI takes the list's pointer as its `ldi_attr_word`.
};
ASSERT_OFFSET(hal_ldi, reserved_43, 43);
ASSERT_OFFSET(hal_ldi, flags, 44);
ASSERT_OFFSET(hal_ldi, num_paths, 64);
ASSERT_OFFSET(hal_ldi, nbuckets, 65);
ASSERT_OFFSET(hal_ldi, urpf, 80);
ASSERT_OFFSET(hal_ldi, urpf.num_urpf_paths, 84);
ASSERT_OFFSET(hal_ldi, urpf.loose_mode, 608);

inline constexpr u32 HAL_SHLDI_FLAG_URPF = 0x2;
inline constexpr u32 HAL_SHLDI_FLAG_CLEANUP_ON_DELETE = 0x2000;

/// The next hop of a recursive path.
struct hal_path_prefix {
  u32 proto;  ///< A fib_hal_pcode.
  u32 reserved_4;
  u64 addr_len;
  u8* addr;  ///< The address bytes; the HAL points it at `addr_buf`.
  union {
    u8 addr_buf[16];
    u32 compressed_idx;  ///< What a build leaves in place of an IPv6 address.
  };
  u8 reserved_40[8];
};
ASSERT_SIZE(hal_path_prefix, 48);
ASSERT_OFFSET(hal_path_prefix, addr_len, 8);
ASSERT_OFFSET(hal_path_prefix, addr, 16);
ASSERT_OFFSET(hal_path_prefix, addr_buf, 24);

// An R-LDI entry has four bytes for its next hop, so the HAL hands out counted indices for IPv6
// addresses. A lookup takes a reference unless `lookup_only` is set; a delete gives one back.
using fib_hal_nh_compr_lkup_fn = u32 (*)(hal_path_prefix* prefix, u32* index, u32 lookup_only);
using fib_hal_nh_compr_del_fn = u32 (*)(u32 index);

/// The dummy NR-LDI block of a PW-HE recursive LDI. The LDI's delete releases it.
struct hal_pwhe_nrldi {
  u8 reserved_0[2];
  u8 nbuckets;
  u8 reserved_3[9];
  u32 ldi_tbl_idx;
};
ASSERT_OFFSET(hal_pwhe_nrldi, nbuckets, 2);
ASSERT_OFFSET(hal_pwhe_nrldi, ldi_tbl_idx, 12);

/// The dummy leaf of a PW-HE recursive LDI. The LDI's delete releases it.
struct hal_pwhe_leaf {
  u32 reserved_0;
  u32 leaf_idx;
};
ASSERT_OFFSET(hal_pwhe_leaf, leaf_idx, 4);

/// The attribute buffer of FIB_HAL_OBJECT_REC_SHLDI. The arrays are indexed by path.
struct hal_rec_shldi_attr {
  hal_base<rldi_pd_ctx, shldi_hal_pd_ctx> base;
  u8 reserved_flag_a : 1;
  u8 urpf_update : 1;
  u8 reserved_flag_b : 1;
  u8 lspa_in_ctx : 1;
  u8 prev_lspa : 1;
  u8 first_level : 1;  ///< The entries count as the chain's first R-LDI, whatever `level` says.
  u8 reserved_flag_c : 1;
  u8 is_pwhe : 1;  ///< The engine clears it when a path has moved from BGP to the IGP.
  u8 reserved_flags2_low : 2;
  u8 has_sr6a : 1;
  u8 reserved_flags2_high : 5;
  u8 reserved_42[282];
  u32 ldi_flags;  ///< HAL_RLDI_FLAG_*.
  u8 num_label_groups;
  u8 nbukts;  ///< The number of paths.
  u8 reserved_330[2];
  u32 level;  ///< How deep in the forwarding chain this LDI lies.
  u8 label_slot[HAL_RLDI_MAX_PATHS];
  u8 reserved_400[64];
  hal_path_prefix nh_prefix[HAL_RLDI_MAX_PATHS];
  u8 reserved_3536[3072];
  urpf_info urpf;
  u8 is_ipencap;  ///< The paths are encapsulations, written as one NR-LDI block.
  u8 level4_leaf[HAL_RLDI_MAX_PATHS];  ///< The path may end in a leaf at the deepest level.
  u8 reserved_7209[67];
  u32 nhid[HAL_RLDI_MAX_PATHS];
  u32 reserved_7532;
  hal_pwhe_nrldi* pwhe_nrldi;
  hal_pwhe_leaf* pwhe_leaf;
  u32 nhid_proto[HAL_RLDI_MAX_PATHS];  ///< A fib_hal_pcode; MPLS maps the id to its label.
  u8 reserved_7808[128];
  u32 pwhe_word;  ///< Takes the label's place in the entry of a PW-HE path.
  u8 reserved_7940[1028];
  u8 sr6a_index[HAL_RLDI_MAX_PATHS];  ///< Which SID of the SR6A the path uses.
};
ASSERT_OFFSET(hal_rec_shldi_attr, reserved_42, 42);
ASSERT_OFFSET(hal_rec_shldi_attr, ldi_flags, 324);
ASSERT_OFFSET(hal_rec_shldi_attr, num_label_groups, 328);
ASSERT_OFFSET(hal_rec_shldi_attr, nbukts, 329);
ASSERT_OFFSET(hal_rec_shldi_attr, level, 332);
ASSERT_OFFSET(hal_rec_shldi_attr, label_slot, 336);
ASSERT_OFFSET(hal_rec_shldi_attr, nh_prefix, 464);
ASSERT_OFFSET(hal_rec_shldi_attr, urpf, 6608);
ASSERT_OFFSET(hal_rec_shldi_attr, urpf.num_urpf_paths, 6612);
ASSERT_OFFSET(hal_rec_shldi_attr, urpf.num_shared_paths, 6616);
ASSERT_OFFSET(hal_rec_shldi_attr, urpf.loose_mode, 7136);
ASSERT_OFFSET(hal_rec_shldi_attr, urpf.urpf_kind, 7140);
ASSERT_OFFSET(hal_rec_shldi_attr, is_ipencap, 7144);
ASSERT_OFFSET(hal_rec_shldi_attr, level4_leaf, 7145);
ASSERT_OFFSET(hal_rec_shldi_attr, nhid, 7276);
ASSERT_OFFSET(hal_rec_shldi_attr, pwhe_nrldi, 7536);
ASSERT_OFFSET(hal_rec_shldi_attr, pwhe_leaf, 7544);
ASSERT_OFFSET(hal_rec_shldi_attr, nhid_proto, 7552);
ASSERT_OFFSET(hal_rec_shldi_attr, pwhe_word, 7936);
ASSERT_OFFSET(hal_rec_shldi_attr, sr6a_index, 8968);

/// The paths carry labels: they stay off FastNRLDI, and a change is walked back to their users.
inline constexpr u32 HAL_RLDI_FLAG_LABELLED = 0x100;
/// Fewer paths than before stay in the block that the LDI holds.
inline constexpr u32 HAL_RLDI_FLAG_KEEP_BLOCK = 0x10000;
/// A path that skips its leaf takes no labels.
inline constexpr u32 LDI_FLAG_EXTENSION = 0x20000;
/// An encapsulation path may resolve through a placeholder LDI.
inline constexpr u32 HAL_RLDI_FLAG_PHOLDR_PARENT = 0x80000;
/// Together with HAL_RLDI_FLAG_KEEP_BLOCK, asks for a new block whatever the path count.
inline constexpr u32 HAL_RLDI_FLAG_FORCE_MOVE = 0x20000000;

/// The attribute buffer of FIB_HAL_OBJECT_PHOLDR_LDI.
struct hal_pholdr_ldi {
  hal_base<pholdr_ldi_eng_ctx, shldi_hal_pd_ctx> base;
};

inline constexpr u32 HAL_COLLAPSED_MAX_ENTRIES = 64;

/// The run of already expanded entries that one path brings to a collapsed LDI.
struct hal_collapsed_path {
  u8 num_entries;
  u8 bucket_tag[HAL_COLLAPSED_MAX_ENTRIES];
  u8 reserved_65[419];
};
ASSERT_SIZE(hal_collapsed_path, 484);
ASSERT_OFFSET(hal_collapsed_path, bucket_tag, 1);

/// The attribute buffer of FIB_HAL_OBJECT_COLLAPSED_LDI.
struct hal_collapsed_ldi {
  hal_base<coll_ldi_pd_ctx> base;
  u8 reserved_40[9];
  u8 npaths;
  u8 reserved_50;
  u8 label_slot[HAL_RLDI_MAX_PATHS];  ///< By path: its label's place in the related LSPA.
  u8 reserved_115[6341];
  hal_collapsed_path path[HAL_RLDI_MAX_PATHS];
};
ASSERT_OFFSET(hal_collapsed_ldi, npaths, 49);
ASSERT_OFFSET(hal_collapsed_ldi, label_slot, 51);
ASSERT_OFFSET(hal_collapsed_ldi, path, 6456);

extern "C" {

// Either may answer null.
fib_hal_nh_compr_lkup_fn fib_hal_get_nh_compr_lkup_fn();
fib_hal_nh_compr_del_fn fib_hal_get_nh_compr_del_fn();

/// The IGP's ECMP table base, which the leaf result of a placeholder LDI carries.
u32 fib_hal_get_pholdr_mod_table(u32* ecmp_table_base);
}
