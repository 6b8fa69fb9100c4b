#include "standin_config.h"

namespace standin {

engine_caps all_capabilities() {
  engine_caps caps{};
  caps.collapsed_ldi_supported = 1;
  caps.collapsed_ldi_entries = 64;
  caps.vrf_limit = 8191;
  caps.tx_nhinfo_pgm_always = 1;
  caps.ipv4_encap_supported = 1;
  caps.ipv6_encap_supported = 1;
  caps.frr_nhid_supported = 1;
  caps.default_ler = 1;
  caps.prm_set_attributes = 1;
  caps.default_ler_capable = 1;
  caps.sr_uloop_supported = 1;
  caps.lspa_cap_a = 4;
  caps.lspa_cap_b = 4;
  caps.lsr_midpt_collapse = 1;
  caps.srv6_encap_supported = 1;
  caps.srv6_local_sid_supported = 1;
  caps.srv6_max_num_locators_supported = 2;
  return caps;
}

card_config& config() {
  static card_config current;
  return current;
}

}  // namespace standin
