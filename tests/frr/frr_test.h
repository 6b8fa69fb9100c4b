// What the tests of fast reroute start from: a primary neighbour and an alternate.
#pragma once

#include "builders/frr.h"
#include "builders/te.h"
#include "card_test.h"
#include "standin_fabric.h"
#include "standin_kord_hw.h"
#include "standin_stats.h"

inline constexpr const char* RX_ADD = "vyn_prm_srh_rx_adj_add";
inline constexpr const char* RX_DEL = "vyn_prm_srh_rx_adj_del";
inline constexpr const char* TE_ADD = "vyn_prm_srh_te_nh_add";
inline constexpr const char* TE_DEL = "vyn_prm_srh_te_nh_del";
inline constexpr const char* TE_RESERVE = "vyn_prm_srh_te_nh_reserve";

class FrrTest : public CardTest {
 protected:
  void SetUp() override { start_with({}); }

  /// NP 0 is down and NP 2 too, so that a position taken for an NP number shows.
  void start_with(card_config card) {
    card.running_nps = {1, 3};
    start_card(card);
    program_special_adjacencies();
    mark_holdings();
    primary = add_next_hop(ifh::PORT_1);
    alternate = add_next_hop(ifh::PORT_3);
  }

  object<hal_te_nh> add_backup_tunnel() const {
    return hal::add(te_tunnel(alternate, BACKUP_TUNNEL));
  }

  template <typename Protect>
  static u32 special_rx(Protect protect) {
    return protect.ctx().frr.primary.rx_adj_idx;
  }

  static image rx_entry(u32 index) { return card::entry(table::rx_adj, index); }
  static image te_entry(u32 index, u32 np = 1) { return card::entry(table::te_nh, index, np); }

  /// The special rx image of a path, before and after its switch-over.
  static image up(const next_hop& path) { return rx_entry(path.rx.ctx().rx_adj); }
  static image down(const next_hop& path) {
    image bytes = up(path);
    bytes.at(1) |= 0x10;
    return bytes;
  }

  /// Hides one kind of related buffer from an update.
  static tampering without(u32 hidden) {
    return {.related = [=](u32 kind, u32, void*& buffer) {
      if (kind == hidden) buffer = nullptr;
    }};
  }

  /// Takes the engine contexts from the primary path that the helper buffer hands over.
  static tampering primary_without_context() {
    return {.related = [](u32 kind, u32, void*& buffer) {
      if (kind != HELPER_NH_ALL || !buffer) return;
      auto& path = *static_cast<nh_all*>(buffer);
      path.u.rx.base.eng_pd_ctx = nullptr;
      path.u.tx.base.eng_pd_ctx = nullptr;
    }};
  }

  /// Takes the engine context from one kind of related buffer.
  static tampering without_context(u32 bare) {
    return {.related = [=](u32 kind, u32, void*& buffer) {
      if (kind == bare && buffer) static_cast<hal_base<>*>(buffer)->eng_pd_ctx = nullptr;
    }};
  }

  /// Runs the create again, as a repeated CREATE or as a MODIFY does.
  static u32 recreate(object_ref target, u32 action, const tampering& tamper) {
    return action == FIB_HAL_ACTION_CREATE ? hal::create(target, tamper)
                                           : hal::modify(target, action, tamper);
  }

  next_hop primary;
  next_hop alternate;
};
