// The stand-in's resource manager. Every other test trusts it to refuse what a card would refuse.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>

#include "oor.h"
#include "prm_route.h"
#include "standin_calls.h"
#include "standin_config.h"
#include "standin_prm.h"
#include "standin_state.h"

namespace standin {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

constexpr u64 HDL = IPV4_PRM_HANDLE;

prm_rsv_attr reservation(u32 count) {
  prm_rsv_attr request{};
  request.np_id = PRM_ALL_NPS;
  request.num_request = count;
  return request;
}

// A refused reservation marks the test as failed but does not stop it; the caller still gets
// whatever `base_lptr` holds.
u32 reserve(prm_reserve_fn* call, u32 count = 1) {
  auto request = reservation(count);
  EXPECT_EQ(call(HDL, &request), 0u);
  return request.base_lptr;
}

// The add, mod and del calls of the indexed tables share one signature, so this serves them all.
// An empty `result`, as deletes pass, leaves `result_size` at 0; a longer one must fit the
// request's array.
u32 send(prm_write_fn* call, u32 index, const image& result, u32 np = PRM_ALL_NPS, u32 flags = 0) {
  prm_attr request{};
  request.np_id = np;
  request.flags = flags;
  request.key_size = sizeof index;
  std::memcpy(request.key, &index, sizeof index);
  request.result_size = result.size();
  std::ranges::copy(result, request.result);
  return call(HDL, &request, 1);
}

// The release flag makes the delete free the reservation as well. Without it the entry goes but
// the index stays reserved.
u32 give_back(prm_write_fn* del, u32 index) {
  return send(del, index, {}, PRM_ALL_NPS, PRM_FLAG_RELEASE);
}

/// Sends 10.0.0.0/8 in `vrf`, with a result of one byte.
u32 send_route(prm_rdt_write_fn* call, u32 vrf, u32 leaf_index, u8 result = 0) {
  prm_rdt_attr request{};
  request.np_id = PRM_ALL_NPS;
  request.vrf_id = vrf;
  request.key_size = 4;
  request.key[0] = 10;
  request.prefix_length = 8;
  request.slot_a = request.slot_b = {4, leaf_index, {}};
  request.result_size = 1;
  request.result[0] = result;
  return call(HDL, &request);
}

class PrmTest : public testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the unique name over the X's in place, so the pattern must be a mutable
    // string.
    std::string pattern = testing::TempDir() + "prm_test.XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    dir_ = pattern;
    open_state(dir_);
    // The configuration outlives a test, so the small tables or chosen NPs of an earlier one are
    // cleared here.
    config() = {};
    calls::reset();
  }

  // The checks run before the reset and the close, while there is still something to look at. A
  // test that provokes an illegal request must have taken it by now, or it fails here.
  void TearDown() override {
    EXPECT_THAT(calls::take_illegal(), IsEmpty());
    EXPECT_THAT(tracked_lock::held(), IsEmpty());
    calls::reset();
    close_state();
    std::filesystem::remove_all(dir_);
  }

  // Taking the illegal requests also clears them, so each refusal is matched with exactly one
  // record and none is left for `TearDown`.
  static void expect_illegal(u32 status) {
    EXPECT_NE(status, 0u);
    EXPECT_THAT(calls::take_illegal(), SizeIs(1));
  }

  std::filesystem::path dir_;
};

TEST_F(PrmTest, RefusesWhatIsNotReserved) {
  const u32 tx = reserve(vyn_prm_srh_tx_adj_reserve);
  reserve(vyn_prm_srh_rx_adj_reserve);

  expect_illegal(send(vyn_prm_srh_tx_adj_add, 0, {1}));
  expect_illegal(send(vyn_prm_srh_tx_adj_add, tx + 1, {1}));
  expect_illegal(send(vyn_prm_srh_tx_adj_del, tx + 1, {}));
  // An index reserved in one table gives no right to it in another. This needs the two tables to
  // hand out different first indices.
  expect_illegal(send(vyn_prm_srh_rx_adj_add, tx, {1}));
  expect_illegal(send(vyn_prm_srh_tx_adj_add, tx, {1}, 8));
  auto request = reservation(1);
  expect_illegal(vyn_prm_srh_tx_adj_reserve(0, &request));
  EXPECT_EQ(card::np_writes(), 0u);

  // A mod succeeds on a reserved index that has no entry yet. The release below then drops both
  // the entry and the reservation, so a second release, or a delete that releases, is illegal.
  EXPECT_EQ(send(vyn_prm_srh_tx_adj_mod, tx, {1}), 0u);
  prm_tx_adj_release_attr release{PRM_ALL_NPS, tx, 0, {}, PRM_BLOCK_FLAG_BUDDY};
  EXPECT_EQ(vyn_prm_srh_tx_adj_release(HDL, &release), 0u);
  expect_illegal(vyn_prm_srh_tx_adj_release(HDL, &release));
  expect_illegal(give_back(vyn_prm_srh_tx_adj_del, tx));
  EXPECT_EQ(current_holdings(), (holdings{{"rx_adj reserved", 1}}));
}

TEST_F(PrmTest, EachNpHasItsOwnCopy) {
  config().running_nps = {1, 3};
  const u32 tx = reserve(vyn_prm_srh_tx_adj_reserve);
  send(vyn_prm_srh_tx_adj_add, tx, {1});
  // Naming NP 3 changes that copy alone; the add before it wrote the copies of both running NPs.
  send(vyn_prm_srh_tx_adj_mod, tx, {2}, 3);
  EXPECT_EQ(card::entry(table::tx_adj, tx, 1), image{1});
  EXPECT_EQ(card::entry(table::tx_adj, tx, 3), image{2});

  send(vyn_prm_srh_tx_adj_del, tx, {}, 1);
  // With no NP named, the lookup still finds the copy left on NP 3.
  EXPECT_EQ(card::entry(table::tx_adj, tx), image{2});
  EXPECT_THAT(card::entries(table::tx_adj), SizeIs(1));

  send(vyn_prm_srh_tx_adj_del, tx, {});
  EXPECT_EQ(current_holdings(), (holdings{{"tx_adj reserved", 1}}));
}

TEST_F(PrmTest, HalvingABlockFreesItsUpperHalf) {
  const u32 base = reserve(vyn_prm_srh_nr_ldi_reserve, 5);
  // A request for 5 is rounded up to a block of 8. Halving it keeps `base` to `base + 3`, so of
  // the five entries written the one at `base + 4` is dropped and its index can no longer be
  // written.
  EXPECT_EQ(card::block_size(table::nr_ldi, base), 8u);
  for (u8 i = 0; i < 5; ++i) send(vyn_prm_srh_nr_ldi_add, base + i, {i});

  lwldi_resize_req request{PRM_ALL_NPS, base, 0, 0, 0, 0, PRM_BLOCK_FLAG_BUDDY};
  EXPECT_EQ(vyn_prm_srh_nr_ldi_buddy_resize_to_half(HDL, &request), 0u);
  EXPECT_THAT(card::blocks(table::nr_ldi), ElementsAre(card::block{base, 4, false}));
  EXPECT_EQ(card::entry_count(table::nr_ldi), 4u);
  expect_illegal(send(vyn_prm_srh_nr_ldi_add, base + 4, {1}));

  // Releasing at an index inside the block does not free the block. Releasing at its base frees
  // all of it, with the entries still written there.
  EXPECT_EQ(give_back(vyn_prm_srh_nr_ldi_del, base + 1), 0u);
  EXPECT_TRUE(card::is_reserved(table::nr_ldi, base + 1));
  EXPECT_EQ(give_back(vyn_prm_srh_nr_ldi_del, base), 0u);
  EXPECT_THAT(current_holdings(), IsEmpty());
}

TEST_F(PrmTest, BlocksNeverOverlapAndMergeAgain) {
  std::mt19937 random(1);
  std::vector<u32> held;
  std::set<u32> taken;
  // The first 5000 steps reserve or release at random, and the rest only release until nothing is
  // held. The fixed seed makes each run take the same steps.
  for (int step = 0; step < 5000 || !held.empty(); ++step) {
    if (held.empty() || (step < 5000 && random() % 2)) {
      const u32 base = held.emplace_back(reserve(vyn_prm_srh_r_ldi_reserve, 1 + random() % 40));
      const u32 size = card::block_size(table::r_ldi, base);
      // `taken` has every index of every held block, so a failed insert means that two blocks
      // overlap.
      for (u32 i = 0; i < size; ++i) ASSERT_TRUE(taken.insert(base + i).second);
    } else {
      // Moving the chosen block to the back lets `pop_back` remove it; the order of `held` does
      // not matter.
      std::swap(held[random() % held.size()], held.back());
      // The size must be read before the release, while the block still exists.
      const u32 size = card::block_size(table::r_ldi, held.back());
      for (u32 i = 0; i < size; ++i) taken.erase(held.back() + i);
      ASSERT_EQ(give_back(vyn_prm_srh_r_ldi_del, held.back()), 0u);
      held.pop_back();
    }
    ASSERT_EQ(card::reserved_count(table::r_ldi), taken.size());
  }

  // Were the pieces not merged, a small block would not be cut from the start of a large one.
  EXPECT_EQ(reserve(vyn_prm_srh_r_ldi_reserve) % 256, 0u);
}

TEST_F(PrmTest, TePairIsFreedPerEntryAndGreSharesTheTxIndices) {
  const u32 pair = reserve(vyn_prm_srh_te_nh_reserve, 2);
  EXPECT_EQ(give_back(vyn_prm_srh_te_nh_del, pair), 0u);
  // Unlike an NR-LDI block, which goes as a whole with its base, each half of the pair has a
  // reservation of its own.
  EXPECT_TRUE(card::is_reserved(table::te_nh, pair + 1));
  EXPECT_EQ(give_back(vyn_prm_srh_te_nh_del, pair + 1), 0u);

  const u32 encap = reserve(vyn_prm_srh_tx_adj_reserve);
  // The index was reserved only as a tx adjacency, and that is enough for a GRE encapsulation to
  // be written there. Releasing it through `gre_encap` gives the tx index back.
  EXPECT_EQ(send(vyn_prm_srh_gre_encap_add, encap, {4}, 0), 0u);
  EXPECT_EQ(current_holdings(), (holdings{{"gre_encap entries", 1}, {"tx_adj reserved", 1}}));
  EXPECT_EQ(prm::delete_and_release(HDL, table::gre_encap, PRM_ALL_NPS, encap, 1), 0u);
  EXPECT_THAT(current_holdings(), IsEmpty());
}

TEST_F(PrmTest, AFullTableBorrowsFromAFinitePool) {
  config().table_size[table::nr_ldi] = 4;
  config().pool_size[table::nr_ldi] = 2;
  auto request = reservation(0);
  EXPECT_EQ(vyn_prm_srh_nr_ldi_reserve(HDL, &request), PRM_INVALID_DATA);
  // Three round up to 4, which fills the table. The next request is then refused by status alone
  // and is not recorded as illegal, since running out is an ordinary outcome.
  reserve(vyn_prm_srh_nr_ldi_reserve, 3);
  request = reservation(2);
  EXPECT_EQ(vyn_prm_srh_nr_ldi_reserve(HDL, &request), PRM_NO_SUFFICIENT_BLOCK);
  // The pool may be drawn on only while the out-of-resource lock is held.
  expect_illegal(fib_hal_kord_nr_ldi_pre_reserve_get(&request));

  ASSERT_EQ(fib_hal_kord_oor_lock(), 0u);
  // This takes both indices of the pool, so the next request finds it empty until the block is
  // given back.
  EXPECT_EQ(fib_hal_kord_nr_ldi_pre_reserve_get(&request), 0u);
  EXPECT_EQ(send(vyn_prm_srh_nr_ldi_add, request.base_lptr + 1, {1}), 0u);
  EXPECT_EQ(fib_hal_kord_nr_ldi_pre_reserve_get(&request), PRM_NO_SUFFICIENT_BLOCK);
  EXPECT_EQ(give_back(vyn_prm_srh_nr_ldi_del, request.base_lptr), 0u);
  EXPECT_EQ(fib_hal_kord_nr_ldi_pre_reserve_get(&request), 0u);

  calls::fail_next("fib_hal_kord_oor_unlock");
  EXPECT_EQ(fib_hal_kord_oor_unlock(), INJECTED_FAILURE);
}

TEST_F(PrmTest, StrictTablesMindWhetherAKeyExists) {
  EXPECT_EQ(send(vyn_prm_srh_nhindex_del, 7, {}), 0u);
  EXPECT_EQ(send(vyn_prm_srh_nhindex_mod, 7, {1}), 0u);
  EXPECT_EQ(send(vyn_prm_srh_nhindex_add, 7, {2}), 0u);
  // The add replaced what the mod had written, as this table accepts each call whether or not the
  // key exists.
  EXPECT_EQ(card::entry(table::nhindex, 7), image{2});

  EXPECT_EQ(send(vyn_prm_srh_lisp_inst_hash_del, 7, {}), PRM_NOT_FOUND);
  EXPECT_EQ(send(vyn_prm_srh_lisp_inst_hash_mod, 7, {1}), PRM_NOT_FOUND);
  EXPECT_EQ(send(vyn_prm_srh_lisp_inst_hash_add, 7, {1}), 0u);
  EXPECT_EQ(send(vyn_prm_srh_lisp_inst_hash_add, 7, {2}), 17u);
  // The refused second add left the first value in place. The one byte sent reads back as 12,
  // padded with zeros.
  EXPECT_EQ(card::entry(table::lisp_inst_hash, 7), (image{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PrmTest, ARouteOwnsItsLeafIndex) {
  const u32 first = reserve(vyn_prm_srh_ip_leaf_reserve);
  const u32 second = reserve(vyn_prm_srh_ip_leaf_reserve);
  EXPECT_EQ(send_route(vyn_prm_srh_ipv4_leaf_mod, 1, first), PRM_NOT_FOUND);
  expect_illegal(send_route(vyn_prm_srh_ipv4_leaf_add, 1, second + 1));
  EXPECT_EQ(send_route(vyn_prm_srh_ipv4_leaf_add, 1, first, 0xA1), 0u);
  // A leaf index belongs to one route at a time, and it cannot be released while that route uses
  // it.
  expect_illegal(send_route(vyn_prm_srh_ipv4_leaf_add, 2, first));
  expect_illegal(give_back(vyn_prm_srh_ip_leaf_del, first));

  // The status reports an existing prefix, yet the route is replaced: it takes the new result and
  // leaf index, and the old leaf index is freed.
  EXPECT_EQ(send_route(vyn_prm_srh_ipv4_leaf_add, 1, second, 0xA2), 17u);
  EXPECT_EQ(card::ipv4_route(1, {10}, 8), (card::route{1, {10, 0, 0, 0}, 8, second, {0xA2}}));
  EXPECT_FALSE(card::ipv4_route(1, {10}, 9));
  EXPECT_FALSE(card::is_reserved(table::ip_leaf, first));

  EXPECT_EQ(send_route(vyn_prm_srh_ipv4_leaf_del, 1, second), 0u);
  EXPECT_EQ(send_route(vyn_prm_srh_ipv4_leaf_del, 1, second), PRM_NOT_FOUND);
  EXPECT_THAT(current_holdings(), IsEmpty());
}

TEST_F(PrmTest, DisplayRendersTheStoredBytes) {
  const u32 index = reserve(vyn_prm_srh_nr_ldi_reserve);
  prm_disp_attr request{};
  request.np_id = 2;
  request.key_size = 4;
  // The key is still 0 here. That index displays as zeros although nothing was written to it,
  // while the reserved index below is not found until it has an entry.
  EXPECT_EQ(vyn_prm_srh_nr_ldi_get_hw_disp(HDL, &request, 1), 0u);
  EXPECT_STREQ(request.disp_text, "  all zero\n");

  std::memcpy(request.key, &index, sizeof index);
  EXPECT_EQ(vyn_prm_srh_nr_ldi_get_hw_disp(HDL, &request, 1), PRM_NOT_FOUND);

  // 18 bytes span two rows of 16. The first row is all zero and is left out, so only offset 0x10
  // with its two bytes is printed.
  image bucket(18);
  bucket[17] = 0xAB;
  send(vyn_prm_srh_nr_ldi_add, index, bucket);
  EXPECT_EQ(vyn_prm_srh_nr_ldi_get_hw_disp(HDL, &request, 1), 0u);
  EXPECT_STREQ(request.disp_text, "  0010: 00 ab\n");
}

TEST_F(PrmTest, TablesSurviveARestart) {
  constexpr u32 ROUTES = 3000;
  for (u32 vrf = 0; vrf < ROUTES; ++vrf) {
    // The same prefix in 3000 VRFs makes 3000 distinct routes. The result byte wraps, so VRF 256
    // stores 0 again.
    send_route(vyn_prm_srh_ipv4_leaf_add, vrf, reserve(vyn_prm_srh_ip_leaf_reserve), vrf & 0xFF);
  }
  const auto routes = card::routes(table::ipv4_leaf);
  const auto leaves = card::entries(table::ip_leaf);
  ASSERT_THAT(routes, SizeIs(ROUTES));

  close_state();
  ASSERT_TRUE(open_state(dir_));

  EXPECT_EQ(card::routes(table::ipv4_leaf), routes);
  EXPECT_EQ(card::entries(table::ip_leaf), leaves);
  // Deleting through the restored routes shows that the leaf reservations and their owners came
  // back too, not just the bytes.
  for (const auto& route : routes) {
    ASSERT_EQ(send_route(vyn_prm_srh_ipv4_leaf_del, route.vrf, route.leaf_index), 0u);
  }
  EXPECT_THAT(current_holdings(), IsEmpty());
}

}  // namespace
}  // namespace standin
