// Four update threads and the timers at once. Every build checks that nothing is lost; the `tsan`
// preset also finds each word that they share without a lock.
//
// The threads keep to what the HAL and the L2 side guarantee: an object belongs to one thread, and
// interface updates, shows and flooding-list translations run one at a time. All threads use one
// next hop, as LDIs and tunnels of any thread may.

#include <barrier>
#include <chrono>
#include <ranges>

#include "builders/frr.h"
#include "builders/interface.h"
#include "builders/l2vpn.h"
#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/lisp.h"
#include "builders/multicast.h"
#include "builders/proto_gbl.h"
#include "builders/rldi.h"
#include "builders/srv6.h"
#include "builders/te.h"
#include "builders/tunnel.h"
#include "card_audit.h"
#include "card_test.h"
#include "fib_hal_kord_p2mp_frr.h"
#include "standin_event.h"
#include "standin_fabric.h"
#include "standin_kord_hw.h"
#include "standin_uidb.h"

namespace {

constexpr u32 THREADS = 4;
/// A race on what the engine sets up at its first use can only show in the first round after a
/// start, and only if two threads get there together. So the card starts many times.
constexpr u32 STARTS = 10;
constexpr u32 ROUNDS = 2;  ///< After each start.

/// Seconds from the end of a global reroute until the P2MP slot mask is withdrawn.
constexpr u32 HOLD_SECONDS = 1;

/// Each thread has a copy of every interface and table, under a number of its own.
constexpr u32 copy_for(u32 thread, u32 id) { return id + (thread << 16); }

card_config with_copies(card_config card) {
  for (u32 thread = 1; thread <= THREADS; ++thread) {
    for (auto [handle, interface] : default_interfaces()) {
      interface.ingress_uidb += thread << 10;
      interface.egress_uidb += thread << 10;
      card.interfaces[copy_for(thread, handle)] = interface;
    }
    for (const auto& [id, instance] : default_table_instances()) {
      card.table_instances[copy_for(thread, id)] = instance + (thread << 4);
    }
  }
  return card;
}

std::mutex interface_updates;

/// The L2 side asks for the translation of one flooding list at a time.
std::mutex translations;

/// One update thread's objects. Each chapter adds and modifies some; clear() deletes them all.
class update_thread {
 public:
  update_thread(u32 number, const next_hop& common) : number_(number), common_(common) {
    hal::set_update_thread(number);
  }

  void interfaces() {
    const std::lock_guard one_at_a_time(interface_updates);
    port_ = add(ip_interface(own(ifh::PORT_0)));
    change(port_, FIB_HAL_ACTION_BIND);
    EXPECT_EQ(set_urpf(port_, STRICT_URPF), 0u);
  }

  void next_hops() {
    east_ = add_hop(own(ifh::PORT_0));
    west_ = add_hop(own(ifh::BUNDLE));
    // All threads count their next hops on one rx adjacency here.
    shared_ = add_hop(ifh::PORT_1);
    east_.tx.attrs().mtu = 9000;
    change(east_.tx);
    change(shared_.rx);
    add(special_next_hop(FIB_HAL_NH_SPL_DROP));
  }

  void routes() {
    ldi_ = add(ldi_over({east_, west_}));
    route_ = add_leaf(ipv4_leaf(address(1), 32, ldi_));
    add_leaf(ipv6_leaf(ipv6_address{0x20, 0x01, u8(number_)}, 48, ldi_));
    add_leaf(link_local_leaf("fe80::1", own(ifh::PORT_0), ldi_));
    change(ldi_, with_fastnrldi(ldi_over({east_, west_, shared_})));
    change(ldi_, with_pbts(ldi_over({east_, west_}), {{0, 0, 1}, {1, 1, 1}}));
    change(ldi_, ldi_over({east_, west_}));
    add_leaf(ipv4_leaf(address(2), 32, add(ldi_over({east_}))));
  }

  void labels() {
    const auto swap = add(swap_label(label(1), 16001, east_));
    const auto ldi = add(ldi_over({east_}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, swap));
    add_leaf(label_leaf(label(1), EOS, ldi));
    add_leaf(label_leaf(label(1), NOT_EOS, ldi));
    add(sr_te_label(label(2), {16001, 16002}, {16003}));
    add(label_stack(labels_from(17001, 6)));
  }

  /// The first such label of the card switches the LSR feature off, and the last one on again.
  void deaggregation() {
    for (u32 i = 0; i < 5; ++i) {
      const auto leaf = add_leaf(deag_label_leaf(label(3), EOS));
      EXPECT_EQ(card::uidb_feature(UIDB_FEATURE_LSR), 0u);
      objects_.pop_back();
      EXPECT_EQ(hal::remove(leaf), 0u);
    }
  }

  void recursion() {
    const auto placeholder = add(placeholder_ldi(west_));
    const auto recursive = add(recursive_ldi({route_}));
    add_leaf(ipv4_leaf(address(3), 32, recursive));
    change(recursive, with_urpf(recursive_ldi({route_, placeholder}), {east_, west_}));
    add(with_urpf(shared_ldi({east_, west_}), {east_, west_}));
    add_leaf(ipv4_leaf(address(4), 32, add(collapsed_ldi({{east_}, {west_}}))));
  }

  void srv6() {
    const auto sids = add(sid_array(sids_from(0x201, 5)));
    add(with_sids(recursive_ldi({ldi_}, FIB_HAL_PCODE_IPV6), sids));
    add(ldi_over({east_}).with(FIB_HAL_OBJECT_SR6INFO, add(sr6info_transit(1, {sid(0x301)}))));
    add_leaf(local_sid_leaf("fc00:" + std::to_string(number_) + "::/64", number_, ldi_));
  }

  void tunnels() {
    const te_options options = tunnel_options();
    tunnel_ = add(incomplete_te_tunnel(options));
    change(tunnel_, te_tunnel(west_, options));
    add(ldi_over({add(next_hop_view(tunnel_))}));
    add(v6te_next_hop({}, options.ifh));
    add(sr_te_tunnel(ldi_, ldi_, 2, {}, {own(ifh::TE_BACKUP_TUNNEL), label(5), 16005}));

    const gre_plan plan = gre_tunnel(own(ifh::GRE_TUNNEL), FIB_HAL_PCODE_IPV4, port_);
    const auto gre = add(plan);
    add(ldi_over({add(next_hop_view(gre))}));
    change(gre, with_ipv6_transport(plan));
  }

  /// The fasttrack LDIs and TE tunnels of every thread link the contexts of the one next hop that
  /// all threads use, and the leaves over them read those links.
  void shared_next_hop() {
    add_leaf(ipv4_leaf(address(5), 32, add(ldi_over({common_}))));
    midpoint(label(8), common_);
    change(tunnel_, te_tunnel(common_, tunnel_options()));
    midpoint(label(9), add(next_hop_view(tunnel_)));
  }

  void l2vpn() {
    const ecd_object ecd = add(ecd_ldi(add(next_hop_view(tunnel_))));
    {
      const std::lock_guard one_at_a_time(translations);
      EXPECT_EQ(translate(ecd, igp_flood_list({{east_, west_}, {west_}})).status, 0u);
    }
    const tracker_object tracker = add(ecd_tracker().with(FIB_HAL_OBJECT_ECDLDI, ecd));
    EXPECT_EQ(pulse(tracker, ecdv2_pointing_at(ecd.ctx().l2vpn_ldi_idx)), 0u);
    add(recursive_ldi({tracker}));
    change(tracker);
  }

  /// Three threads own a protocol's settings each, and the first the router's SRv6 encapsulation.
  void settings() {
    constexpr u32 PCODES[] = {FIB_HAL_PCODE_IPV4, FIB_HAL_PCODE_IPV6, FIB_HAL_PCODE_MPLS};
    if (number_ <= std::size(PCODES)) {
      const u32 pcode = PCODES[number_ - 1];
      change(add(protocol_settings(pcode, 1)), protocol_settings(pcode, 2));
    }
    if (number_ == 1) {
      const auto encapsulation = add(srv6_encap(sid(1), {sid(2), sid(3)}));
      change(encapsulation, FIB_HAL_ACTION_GBL_UPDATE);
      change(encapsulation, srv6_encap(sid(1), {sid(4)}), FIB_HAL_ACTION_GBL_UPDATE);
    }
  }

  void lisp() {
    add(encapsulation_ldi({add(ipv4_encapsulation()), add(ipv6_encapsulation())}));
    add(decapsulating_table(own(table_id::IPV4_BLUE)));
    add(instance_mapping(number_));
    add(source_filter(number_));
  }

  /// Whether fast reroute also goes global, and so starts the hold timer.
  bool reroutes_globally = true;

  void fast_reroute() {
    lfa_pair lfa{add(lfa_protect(east_)), {}};
    lfa.backup = add(lfa_backup(lfa.protect, east_, west_));
    add(with_lfa(ldi_over({east_, west_}), lfa));
    switch_and_hold(lfa);

    mpls_frr_pair mpls{add(mpls_protect(east_)), {}};
    mpls.backup = add(mpls_backup(mpls.protect, east_, tunnel_));
    switch_and_hold(mpls);
  }

  void multicast() {
    const auto node = add(midpoint_node(label(6)));
    change(node);
    const auto li = add(swap_label(label(6), 16006, east_, FIB_HAL_LI_P2MP));
    const auto leg = add(leg_of(node, li, own(ifh::PORT_0)));
    EXPECT_EQ(bind_leg(leg), 0u);
    add_leaf(p2mp_label_leaf(label(6), EOS, node));
    EXPECT_EQ(unbind_leg(leg), 0u);
    change(add(tail_node(label(7))));
    add(label_rpf({own(ifh::PORT_0), own(ifh::VLAN)}));
  }

  /// One thread shows its objects while the others rewrite theirs.
  void show_or_refresh() {
    for (const object_ref object : objects_) {
      if (number_ == 1) {
        hal::show(object);
      } else if (object.type() == FIB_HAL_OBJECT_LEAF) {
        change(object);
      }
    }
  }

  void clear() {
    for (const object_ref object : objects_ | std::views::reverse) {
      std::unique_lock one_at_a_time(interface_updates, std::defer_lock);
      if (object == port_) one_at_a_time.lock();
      const u32 type = object.type();
      EXPECT_EQ(hal::remove(object), 0u) << "type " << type;
    }
    objects_.clear();
  }

 private:
  u32 own(u32 id) const { return copy_for(number_, id); }
  u32 address(u32 serial) const { return 0x0A000000 + (serial << 8) + number_; }
  u32 label(u32 serial) const { return 24000 + serial * THREADS + number_; }
  te_options tunnel_options() const { return {own(ifh::TE_TUNNEL), label(4), 16004}; }

  template <typename Attrs>
  object<Attrs> add(const blueprint<Attrs>& plan) {
    const object<Attrs> added = hal::declare(plan);
    EXPECT_EQ(hal::create(added), 0u) << "type " << plan.type;
    objects_.push_back(added);
    return added;
  }

  object<hal_leaf> add_leaf(blueprint<hal_leaf> plan) {
    plan.attrs.base.upd_thread = number_;
    return add(plan);
  }

  next_hop add_hop(u32 ifh) {
    next_hop hop{add(rx_next_hop(ifh)), add(tx_next_hop(ifh, FIB_HAL_PCODE_IPV4, port_))};
    hop.view = add(next_hop_view(hop.tx, hop.rx));
    return hop;
  }

  /// A label switched straight to the next hop or tunnel of its one-path LDI.
  void midpoint(u32 local_label, object_ref next_hop) {
    const auto li =
        add(swap_label(local_label, 16000 + local_label, next_hop, FIB_HAL_LI_TE_MIDPOINT));
    const auto ldi = add(ldi_over({next_hop}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, li));
    add_leaf(label_leaf(local_label, NOT_EOS, ldi));
  }

  template <typename Attrs, typename... How>
  static void change(Attrs target, const How&... how) {
    EXPECT_EQ(hal::modify(target, how...), 0u) << "type " << target.type();
    EXPECT_EQ(hal::last_update().walk_status, 0u) << "type " << target.type();
  }

  /// Raises the P2MP slot mask, then cancels and starts the timer that withdraws it.
  template <typename Pair>
  void switch_and_hold(const Pair& pair) const {
    EXPECT_EQ(switch_over(pair), 0u);
    if (reroutes_globally) {
      change(pair.protect, FIB_HAL_ACTION_FRR_GLOBAL_ACTIVE);
      change(pair.protect, FIB_HAL_ACTION_FRR_GLOBAL_INACTIVE);
    }
    EXPECT_EQ(switch_back(pair), 0u);
  }

  const u32 number_;
  const next_hop& common_;
  std::vector<object_ref> objects_;
  object<hal_idb> port_;
  next_hop east_, west_, shared_;
  ldi_object ldi_;
  object<hal_leaf> route_;
  object<hal_te_nh> tunnel_;
};

using chapter = void (update_thread::*)();

constexpr chapter CHAPTERS[] = {
    &update_thread::interfaces,   &update_thread::next_hops,     &update_thread::routes,
    &update_thread::labels,       &update_thread::deaggregation, &update_thread::recursion,
    &update_thread::srv6,         &update_thread::tunnels,       &update_thread::shared_next_hop,
    &update_thread::l2vpn,        &update_thread::settings,      &update_thread::lisp,
    &update_thread::fast_reroute, &update_thread::multicast,     &update_thread::show_or_refresh,
    &update_thread::clear};

/// The LSR retry timer and the P2MP hold timer, by hand.
void expire_timers() {
  for (const int code : card::attached_events()) card::fire_event(code);
}

class ThreadsTest : public CardTest {
 protected:
  /// Only after the last start does the hold timer run out by itself.
  void run_on(card_config card) {
    card.frr_hold_time = HOLD_SECONDS;
    card = with_copies(card);
    for (u32 start = 1; start <= STARTS; ++start) {
      start_card(card);
      program_special_adjacencies();
      mark_holdings();
      ASSERT_EQ(card::attached_events().size(), 2u);
      play(start == STARTS);
      EXPECT_EQ(card::uidb_feature(UIDB_FEATURE_LSR), 1u);
      EXPECT_THAT(hal::objects(), IsEmpty());
      expect_clean_teardown();
    }
  }

 private:
  void play(bool until_the_hold_runs_out) {
    // The stand-in's own locks order whatever lies far apart in time, which hides it from the
    // sanitizer. So the threads begin each chapter together, and run the same code at once.
    //
    // The timers expire by hand in each chapter but those of the last round, whose global reroutes
    // start the hold timer. When asked to, the threads then go on until it has run out by itself.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    u32 rounds_begun = 0;
    bool another_round = true;
    std::barrier next_round(THREADS + 1, [&]() noexcept {
      another_round = rounds_begun++ < ROUNDS ||
                      (until_the_hold_runs_out && ENGINE(fib_hal_kord_p2mp_frr_is_frr_active)() &&
                       std::chrono::steady_clock::now() < give_up);
    });
    // Before each clear, while every thread waits, the card is read as a packet would read it.
    std::vector<std::string> findings;
    size_t chapters_begun = 0;
    std::barrier next_chapter(THREADS + 1, [&]() noexcept {
      if (CHAPTERS[chapters_begun++ % std::size(CHAPTERS)] != &update_thread::clear) return;
      if (findings.empty()) findings = audit_card();
    });
    const auto in_step = [&](const std::function<void(chapter, u32 round)>& part) {
      for (u32 round = 0;; ++round) {
        next_round.arrive_and_wait();
        if (!another_round) return;
        for (const chapter each : CHAPTERS) {
          next_chapter.arrive_and_wait();
          part(each, round);
        }
      }
    };

    const next_hop common = add_next_hop(ifh::PORT_2);
    const std::vector<object_ref> before_threads = hal::objects();
    std::vector<std::jthread> threads;
    for (u32 number = 1; number <= THREADS; ++number) {
      threads.emplace_back([&, number] {
        update_thread self(number, common);
        in_step([&](chapter each, u32 round) {
          self.reroutes_globally = round < ROUNDS;
          (self.*each)();
        });
      });
    }
    in_step([](chapter, u32 round) {
      for (u32 i = 0; round + 1 < ROUNDS && i < 5; ++i) expire_timers();
    });
    threads.clear();
    EXPECT_THAT(findings, IsEmpty());
    if (until_the_hold_runs_out) {
      EXPECT_EQ(ENGINE(fib_hal_kord_p2mp_frr_is_frr_active)(), 0u) << "the hold never ran out";
    }
    EXPECT_EQ(hal::objects(), before_threads) << "the threads delete all that they add";
    EXPECT_EQ(hal::remove_all(), 0u);

    expire_timers();
    EXPECT_EQ(card::p2mp_frr_slotmask(), 0u);
  }
};

TEST_F(ThreadsTest, UpdatesAndTimersRunTogether) { run_on({}); }

TEST_F(ThreadsTest, AlsoWithMergedLabelsAndFasttrack) {
  card_config card;
  card.eos_merge_mode = 1;
  card.np_words.pholdr_leaf_mode = 1;
  run_on(card);
}

}  // namespace
