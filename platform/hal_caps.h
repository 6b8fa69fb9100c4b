// What the card's forwarding hardware can do. The HAL owns the capability record; the engine writes
// its defaults into it and the NP hardware library completes it.
#pragma once

#include "plat_types.h"

/// The `hal_setting_*` words mean something to the HAL alone: the engine only presets them.
struct engine_caps {
  const u8* bucket_count_table;  ///< ENGINE_CAPS_BUCKET_TABLE_SIZE entries; entry i is i.
  u32 hal_setting_a;
  u16 hal_setting_b;
  u16 reserved_14;
  u32 hal_setting_c;
  u32 hal_setting_d;
  u32 hal_setting_e;
  u32 collapsed_ldi_supported;
  u16 collapsed_ldi_entries;  ///< The size of the NR-LDI block of every collapsed LDI.
  u16 vrf_limit;              ///< A higher VRF id is reported, but still programmed.
  u32 tx_nhinfo_pgm_always;   ///< IP subscriber transmit next hops are programmed too.
  u8 reserved_40[12];
  u32 hal_setting_f;
  u32 hal_setting_g;
  u8 reserved_60[8];
  u32 hal_setting_h;
  u8 reserved_72[32];
  u32 ipv4_encap_supported;
  u32 ipv6_encap_supported;
  u32 frr_nhid_supported;  ///< Fast-reroute `te_nh` entries carry the next-hop id.
  u8 reserved_116[8];
  u32 hal_setting_i;
  u8 reserved_128[20];
  u32 default_ler;  ///< The default LER profile is offered; configuration can withdraw it.
  u8 reserved_152[44];
  u32 prm_set_attributes;  ///< Hardware initialisation sets the resource manager's attributes.
  u8 reserved_200[44];
  u32 default_ler_capable;  ///< `default_ler` counts only together with this word.
  u8 reserved_248[12];
  u32 sr_uloop_supported;  ///< NR-LDI buckets can carry SR micro-loop labels.
  u8 lspa_cap_a;           ///< Label slots that a leaf holds inline.
  u8 lspa_cap_b;           ///< Labels per external label-stack block.
  u8 reserved_266[14];
  u32 lsr_midpt_collapse;  ///< Mid-point collapse is offered; configuration can withdraw it.
  u32 srv6_encap_supported;
  u32 srv6_local_sid_supported;
  u32 reserved_292;
  u8 srv6_max_num_locators_supported;
  u8 reserved_297[7];
};
ASSERT_SIZE(engine_caps, 304);
ASSERT_OFFSET(engine_caps, hal_setting_a, 8);
ASSERT_OFFSET(engine_caps, hal_setting_b, 12);
ASSERT_OFFSET(engine_caps, hal_setting_c, 16);
ASSERT_OFFSET(engine_caps, hal_setting_d, 20);
ASSERT_OFFSET(engine_caps, hal_setting_e, 24);
ASSERT_OFFSET(engine_caps, collapsed_ldi_supported, 28);
ASSERT_OFFSET(engine_caps, collapsed_ldi_entries, 32);
ASSERT_OFFSET(engine_caps, vrf_limit, 34);
ASSERT_OFFSET(engine_caps, tx_nhinfo_pgm_always, 36);
ASSERT_OFFSET(engine_caps, hal_setting_f, 52);
ASSERT_OFFSET(engine_caps, hal_setting_g, 56);
ASSERT_OFFSET(engine_caps, hal_setting_h, 68);
ASSERT_OFFSET(engine_caps, ipv4_encap_supported, 104);
ASSERT_OFFSET(engine_caps, ipv6_encap_supported, 108);
ASSERT_OFFSET(engine_caps, frr_nhid_supported, 112);
ASSERT_OFFSET(engine_caps, hal_setting_i, 124);
ASSERT_OFFSET(engine_caps, default_ler, 148);
ASSERT_OFFSET(engine_caps, prm_set_attributes, 196);
ASSERT_OFFSET(engine_caps, default_ler_capable, 244);
ASSERT_OFFSET(engine_caps, sr_uloop_supported, 260);
ASSERT_OFFSET(engine_caps, lspa_cap_a, 264);
ASSERT_OFFSET(engine_caps, lspa_cap_b, 265);
ASSERT_OFFSET(engine_caps, lsr_midpt_collapse, 280);
ASSERT_OFFSET(engine_caps, srv6_encap_supported, 284);
ASSERT_OFFSET(engine_caps, srv6_local_sid_supported, 288);
ASSERT_OFFSET(engine_caps, srv6_max_num_locators_supported, 296);

inline constexpr u32 ENGINE_CAPS_BUCKET_TABLE_SIZE = 65;

/// Which variant of recursive forwarding the NPs run, as the NP hardware library reports it.
struct np_specific_words {
  u32 pholdr_leaf_mode;   ///< Recursive paths point at leaves instead of skipping them.
  u32 fastnrldi_enabled;  ///< Recursive paths may use a light-weight LDI's FastNRLDI block.
  u32 dummy_drop_chain;   ///< Paths that must drop point at a chain that start-up builds.
  u32 reserved_12;
};
ASSERT_SIZE(np_specific_words, 16);
ASSERT_OFFSET(np_specific_words, fastnrldi_enabled, 4);
ASSERT_OFFSET(np_specific_words, dummy_drop_chain, 8);
