// What the tests of TE tunnels share.
#pragma once

#include "builders/nexthop.h"
#include "builders/te.h"
#include "card_test.h"
#include "fib_hal_kord_frr.h"
#include "fib_hal_kord_rsrc.h"

using tunnel_object = object<hal_te_nh>;

inline constexpr const char* TE_ADD = "vyn_prm_srh_te_nh_add";
inline constexpr const char* TE_MOD = "vyn_prm_srh_te_nh_mod";
inline constexpr const char* TE_DEL = "vyn_prm_srh_te_nh_del";
inline constexpr const char* TE_RELEASE = "vyn_prm_srh_te_nh_release";

class TeTest : public CardTest {
 protected:
  /// NP 0 is down and NP 2 too, so that a position taken for an NP number shows.
  void SetUp() override {
    card_config card;
    card.running_nps = {1, 3};
    start_card(card);
    path = add_next_hop(ifh::PORT_1);
  }

  u32 rx() const { return path.rx.ctx().rx_adj; }
  u32 tx() const { return path.tx.ctx().tx_adj; }

  static image entry_of(tunnel_object tunnel, u32 np = 1) {
    return card::entry(table::te_nh, tunnel.ctx().te_nh_idx, np);
  }
  static image collapse_of(tunnel_object tunnel, u32 np = 1) {
    return card::entry(table::tx_adj, tunnel.ctx().collapse_tx_adj_idx, np);
  }
  static image companion_of(tunnel_object tunnel, u32 np = 1) {
    return card::entry(table::te_nh, tunnel.ctx().v6te_nh_idx, np);
  }

  /// An entry with the builders' default labels and a statistics word, and else only `fields`.
  static testing::Matcher<const image&> LabelledEntry(u32 stats, std::vector<image_field> fields) {
    fields.insert(fields.begin(),
                  {{20, u32{24001}}, {24, u8{1}}, {25, u32{16001}}, {29, u8{1}}, {40, stats}});
    return ImageIs(fields);
  }

  static u64 event(u32 counter) { return ENGINE(kord_evt_stats)[counter]; }

  /// Has the tunnel reserve and write its companion by itself.
  static u32 add_companion(tunnel_object tunnel, u32 reserved = 0) {
    hal_te_nh attrs;
    tunnel.copy_attrs(&attrs);
    return ENGINE(fib_hal_kord_v6_tenh_createmodif)(0, &reserved, &tunnel.ctx(), &attrs);
  }

  /// Hands an update protects with the given special rx adjacencies, which is all that a tunnel
  /// reads of them.
  tampering protects(u32 path_rx_adj, u32 selector_rx_adj = 0) {
    protect_contexts_[0].frr.primary.rx_adj_idx = path_rx_adj;
    protect_contexts_[1].frr.primary.rx_adj_idx = selector_rx_adj;
    return {.related = [this](u32 kind, u32 index, void*& buffer) {
      if (kind != 95) return;
      protects_[index].base.eng_pd_ctx = &protect_contexts_[index];
      buffer = &protects_[index];
    }};
  }

  static tunnel_object add_with(const blueprint<hal_te_nh>& plan, const tampering& tamper) {
    const auto tunnel = hal::declare(plan);
    EXPECT_EQ(hal::create(tunnel, tamper), 0u);
    return tunnel;
  }

  next_hop path;

 private:
  hal_mpls_frr_protect protects_[2]{};
  mpls_frr_prot_eng_ctx protect_contexts_[2]{};
};
