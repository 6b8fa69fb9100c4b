/*
 * Drives leaf adds, modifies and deletes at the card in two ways: through the engine's slots, and
 * by direct resource manager calls. The direct way first runs an engine_leaves of one leaf while
 * calls are recorded, keeps the final request of each step as a template, and then changes just
 * the key and the index for each leaf. Both ways take their keys from the same functions and go
 * through write_each, which demands as many NP writes as leaves. A fresh_card has to exist before
 * either is built, because their arrays lie in the card's state.
 */
#include "workload.h"

#include <arpa/inet.h>

#include <cstring>
#include <stdexcept>

#include "builders/ldi.h"
#include "builders/nexthop.h"
#include "standin_calls.h"
#include "standin_prm.h"
#include "standin_state.h"

using namespace standin;

namespace bench {
namespace {

constexpr u32 IPV4_LENGTH = 24;
constexpr u32 IPV6_LENGTH = 64;
// The 100,000 labels of a full card run from 16000 to 115999, well inside the 20 bits of an MPLS
// label.
constexpr u32 FIRST_LABEL = 16000;

/// Odd, so that no two numbers give one prefix.
constexpr u32 SCATTER = 0x9E3779B1;

// The scattered number fills bytes 4 to 7, which the /64 covers, so distinct numbers give distinct
// prefixes. Number 0 gives 2001:db8::.
ipv6_address ipv6_prefix(u32 number) {
  ipv6_address address{0x20, 0x01, 0x0d, 0xb8};
  const u32 subnet = number * SCATTER;
  std::memcpy(&address[4], &subnet, sizeof subnet);
  return address;
}

// The zero keys are placeholders: set_key writes the real one before each call of a slot.
blueprint<hal_leaf> leaf_over(const family& kind, object_ref ldi) {
  if (kind.pcode == FIB_HAL_PCODE_IPV4) return ipv4_leaf(0, 0, ldi);
  if (kind.pcode == FIB_HAL_PCODE_IPV6) return ipv6_leaf(ipv6_address{}, 0, ldi);
  return label_leaf(0, EOS, ldi);
}

void set_key(const family& kind, hal_leaf& leaf, u32 number) {
  if (kind.pcode == FIB_HAL_PCODE_IPV4) {
    set_ipv4_key(leaf, ipv4_prefix(number), IPV4_LENGTH);
  } else if (kind.pcode == FIB_HAL_PCODE_IPV6) {
    set_ipv6_key(leaf, ipv6_prefix(number), IPV6_LENGTH);
  } else {
    set_label_key(leaf, FIRST_LABEL + number, EOS);
  }
}

/// A slot may answer 0 without programming anything, which would be fast indeed.
template <typename Update>
void write_each(u32 count, Update update) {
  // The counter is read once on either side of the loop, so the check adds nothing to the time of
  // a leaf.
  const u64 before = card::np_writes();
  for (u32 number = 0; number < count; ++number) {
    if (const u32 rc = update(number)) hal::require(rc, "the update of a leaf");
  }
  if (card::np_writes() - before != count) throw std::runtime_error("not one NP write per leaf");
}

template <typename T>
T* state_array(u32 count) {
  return static_cast<T*>(state_alloc(count * sizeof(T)));
}

}  // namespace

u32 ipv4_prefix(u32 number) { return number * SCATTER << (32 - IPV4_LENGTH); }

fresh_card::fresh_card() : dir_(make_temporary_state_dir()) { start(); }

fresh_card::~fresh_card() {
  // The plug-in has to go first, since its state lies in the directory.
  hal::unload();
  std::filesystem::remove_all(dir_);
}

void fresh_card::start() const {
  hal::load(KORD_PLUGIN, dir_);
  hal::start();
}

// ---- Through the engine

engine_leaves::engine_leaves(const family& kind, u32 count)
    : kind_(kind), count_(count), contexts_(state_array<contexts>(count)) {
  std::vector<object_ref> hops;
  for (const u32 port : {ifh::PORT_0, ifh::PORT_1, ifh::PORT_2, ifh::PORT_3}) {
    hops.push_back(add_next_hop(port, kind.pcode));
  }

  for (u32 i = 0; i < kind.ldis; ++i) {
    // Rotating before each LDI varies both the ports and their number. The first gets ports 1 and
    // 2, the second 2, 3 and 0, the third 3, 0, 1 and 2, and then the count starts again at two.
    std::ranges::rotate(hops, hops.begin() + 1);
    const u32 paths = 2 + i % 3;
    const auto ldi = hal::add(ldi_over({hops.begin(), hops.begin() + paths}, kind.pcode));
    update& shared = updates_.emplace_back(hal::declare(leaf_over(kind, ldi)), 0);

    // The stand-in's own allocations, which would otherwise come with the first leaf.
    u32 found_type = 0;
    shared.related_buf(FIB_HAL_OBJECT_PI_LW_LDI, 0, found_type);
    shared.walks.reserve(1);
  }
}

void engine_leaves::run(phase step) {
  constexpr u32 ACTIONS[] = {FIB_HAL_ACTION_CREATE, FIB_HAL_ACTION_MODIFY, FIB_HAL_ACTION_DELETE};
  const fib_hal_obj_spec& spec = *hal::spec(FIB_HAL_OBJECT_LEAF);
  // The phase is the index here and in ACTIONS, so both lists must keep the order of the
  // enumerators.
  const auto slot = std::array{spec.create, spec.modify, spec.remove}[step];

  // Leaves come in runs over one LDI, as a download sends the routes of one peer. A HAL fills an
  // update's buffers just before it calls the slot, so they are in the cache; taking the LDIs'
  // updates in turn would find them cold every time, and count that against the engine.
  const u32 run_length = (count_ + kind_.ldis - 1) / kind_.ldis;
  write_each(count_, [&](u32 number) {
    // A modify takes the next LDI, and the delete must name that same one: leaf 0 is added over
    // LDI 0, then modified and deleted over LDI 1. The remainder wraps the last run round to LDI
    // 0.
    update& current = updates_[(number / run_length + (step != ADD)) % kind_.ldis];
    auto& leaf = *static_cast<hal_leaf*>(current.self_buf());
    set_key(kind_, leaf, number);
    // The buffers are shared but the contexts are found by the leaf's number, so a modify or
    // delete hands the engine what the add left there.
    leaf.base.eng_pd_ctx = &contexts_[number].engine;
    leaf.base.hal_pd_ctx = &contexts_[number].hal;
    current.obj().action = ACTIONS[step];
    current.walks.clear();
    return slot(FIB_HAL_OBJECT_LEAF, &current.obj());
  });
}

void engine_leaves::warm_up() {
  for (const phase step : {ADD, MODIFY, DELETE}) run(step);
  // The pages stay touched, while the timed add finds zeroed contexts rather than what the deletes
  // left in them.
  std::memset(contexts_, 0, count_ * sizeof *contexts_);
}

// ---- The floor

floor_leaves::floor_leaves(const family& kind, u32 count)
    : kind_(kind), count_(count), leaf_indices_(state_array<u32>(count)) {
  engine_leaves sample(kind, 1);
  // The steps must come in this order, as the sample's modify and delete act on the leaf that its
  // add made.
  for (const phase step : {ADD, MODIFY, DELETE}) record(step, sample);
}

void floor_leaves::record(phase step, engine_leaves& sample) {
  calls::record();
  sample.run(step);
  const std::vector<call> requests = calls::logged("vyn_prm_srh_");
  calls::reset();

  const bool is_label = kind_.pcode == FIB_HAL_PCODE_MPLS;
  const bool reserves = step == ADD && !is_label;
  // A route's add logs two requests, the reservation of its index and then the write; every other
  // step logs one. In both cases the write is the last, which is why back() is the template.
  if (requests.size() != 1u + reserves) {
    throw std::runtime_error("the engine's requests are not those of the floor");
  }
  const std::string& bytes = requests.back().text;
  if (is_label) {
    bytes.copy(reinterpret_cast<char*>(&label_requests_[step]), sizeof(prm_attr));
  } else {
    bytes.copy(reinterpret_cast<char*>(&route_requests_[step]), sizeof(prm_rdt_attr));
  }
}

void floor_leaves::run(phase step) {
  write_each(count_, [&](u32 number) {
    return kind_.pcode == FIB_HAL_PCODE_MPLS ? send_label(step, number) : send_route(step, number);
  });
}

void floor_leaves::warm_up() {
  // Nothing needs clearing afterwards, because each add of a route overwrites its index.
  for (const phase step : {ADD, MODIFY, DELETE}) run(step);
}

u32 floor_leaves::send_route(phase step, u32 number) {
  constexpr prm_rdt_write_fn* IPV4_CALLS[] = {vyn_prm_srh_ipv4_leaf_add, vyn_prm_srh_ipv4_leaf_mod,
                                              vyn_prm_srh_ipv4_leaf_del};
  constexpr prm_rdt_write_fn* IPV6_CALLS[] = {vyn_prm_srh_ipv6_leaf_add, vyn_prm_srh_ipv6_leaf_mod,
                                              vyn_prm_srh_ipv6_leaf_del};
  if (step == ADD) {
    // Both route families reserve through the IPv4 handle. The index is kept for the leaf's later
    // modify and delete, which reserve nothing.
    prm_rsv_attr reservation{};
    reservation.np_id = PRM_ALL_NPS;
    reservation.num_request = 1;
    if (const u32 rc = vyn_prm_srh_ip_leaf_reserve(IPV4_PRM_HANDLE, &reservation)) return rc;
    leaf_indices_[number] = reservation.base_lptr;
  }

  prm_rdt_attr& request = route_requests_[step];
  request.slot_a.leaf_index = request.slot_b.leaf_index = leaf_indices_[number];
  if (kind_.pcode == FIB_HAL_PCODE_IPV6) {
    std::ranges::copy(ipv6_prefix(number), request.key);
    return IPV6_CALLS[step](IPV6_PRM_HANDLE, &request);
  }
  // The key is in network byte order, so number 1 is stored as the bytes 37 79 b1 00. The label in
  // send_label is copied without conversion.
  const u32 prefix = htonl(ipv4_prefix(number));
  std::memcpy(request.key, &prefix, sizeof prefix);
  return IPV4_CALLS[step](IPV4_PRM_HANDLE, &request);
}

u32 floor_leaves::send_label(phase step, u32 number) {
  constexpr prm_write_fn* CALLS[] = {vyn_prm_srh_label_ufib_add, vyn_prm_srh_label_ufib_mod,
                                     vyn_prm_srh_label_ufib_del};
  const u32 label = FIRST_LABEL + number;
  prm_attr& request = label_requests_[step];
  std::memcpy(request.key, &label, sizeof label);
  return CALLS[step](IPV4_PRM_HANDLE, &request, 1);
}

}  // namespace bench
