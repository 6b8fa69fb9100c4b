// The FIB process is killed, and another takes over its card.

#include <csignal>
#include <functional>
#include <ostream>

#include "builders/nexthop.h"
#include "card_audit.h"
#include "card_test.h"
#include "cards.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_rsrc.h"
#include "random_network.h"

namespace {

constexpr u32 STEPS_BEFORE_THE_KILL = 200;

struct table_contents {
  std::vector<card::listed_entry> entries;
  std::vector<card::block> blocks;
};

per_table<table_contents> read_tables() {
  per_table<table_contents> tables;
  for (const table which : ALL_TABLES) tables[which] = {card::entries(which), card::blocks(which)};
  return tables;
}

class RestartTest : public CardTest {
 protected:
  void prepare(const card_config& card) {
    start_card(card);
    random_network::prepare_card();
    mark_holdings();
  }

  /// Hands the card to a child process, which builds a network, changes it, does `last_act` and is
  /// killed. Then this process loads the engine afresh, which must leave the NPs as they are.
  void kill_and_take_over(
      u64 seed, const std::function<void()>& last_act = [] {}) {
    const auto dir = state_dir();
    hal::unload();

    const auto live_and_die = [&] {
      hal::load(KORD_PLUGIN, dir);
      hal::start();
      random_network network(seed);
      network.update_everything();
      for (u32 step = 0; step < STEPS_BEFORE_THE_KILL; ++step) network.step();
      last_act();
      std::raise(SIGKILL);
    };
    EXPECT_EXIT(live_and_die(), testing::KilledBySignal(SIGKILL), "");

    ASSERT_TRUE(open_state(dir));
    const auto left = read_tables();
    const holdings held = current_holdings();
    close_state();

    hal::load(KORD_PLUGIN, dir);
    hal::start();
    const auto found = read_tables();
    for (const table which : ALL_TABLES) {
      EXPECT_EQ(found[which].entries, left[which].entries) << which;
      EXPECT_EQ(found[which].blocks, left[which].blocks) << which;
    }
    EXPECT_THAT(found[table::ip_leaf].entries, Not(IsEmpty()));
    EXPECT_EQ(current_holdings(), held);
    ASSERT_THAT(audit_card(), IsEmpty());
  }

  void modify_and_delete_everything() {
    ASSERT_NO_THROW(random_network(0).update_everything());
    EXPECT_THAT(audit_card(), IsEmpty());
    expect_clean_teardown();
  }
};

class RestartOnCardTest : public RestartTest, public testing::WithParamInterface<named_card> {};

TEST_P(RestartOnCardTest, AKillBetweenUpdatesLosesNothing) {
  prepare(GetParam().config);
  // The second process to be killed has itself taken over a full card.
  ASSERT_NO_FATAL_FAILURE(kill_and_take_over(1));
  ASSERT_NO_FATAL_FAILURE(kill_and_take_over(2));
  modify_and_delete_everything();
}

INSTANTIATE_TEST_SUITE_P(Cards, RestartOnCardTest, testing::ValuesIn(differing_cards()),
                         testing::PrintToStringParamName());

/// Dies inside the next call of `name`, which must be made under the rx adjacency tree lock.
void die_inside(const char* name) {
  calls::on_call(name, [] {
    fib_hal_engine_rsrc* comm = hal::registration().rsrc_ctx[FIB_HAL_PROTO_COMM];
    if (pthread_rwlock_trywrlock(&comm->shared_rx_adj_rwlock) == 0) std::abort();
    std::raise(SIGKILL);
  });
}

struct interrupted_create {
  const char* dies_in;
  bool retried;  ///< Or deleted as it is.

  friend std::ostream& operator<<(std::ostream& out, const interrupted_create& create) {
    return out << create.dies_in << (create.retried ? ", retried" : ", deleted");
  }
};

class RestartUnderTheTreeLockTest : public RestartTest,
                                    public testing::WithParamInterface<interrupted_create> {};

// An rx next hop on an interface that the network leaves alone needs a node of its own, so its
// create reserves an index and inserts a node under the lock.
TEST_P(RestartUnderTheTreeLockTest, AKillInsideAnRxCreateLeavesItToTheNextProcess) {
  prepare({});
  ASSERT_NO_FATAL_FAILURE(kill_and_take_over(3, [] {
    const object_ref interrupted = hal::declare(rx_next_hop(ifh::IFLX));
    die_inside(GetParam().dies_in);
    hal::create(interrupted);
    std::abort();  // The create was to die.
  }));

  const object_ref interrupted = hal::objects().back();
  ASSERT_EQ(interrupted.type(), FIB_HAL_OBJECT_NHINFO_RX);
  if (GetParam().retried) {
    EXPECT_EQ(hal::create(interrupted), 0u);
  }
  EXPECT_EQ(hal::remove(interrupted), 0u);
  EXPECT_THAT(audit_card(), IsEmpty());
  // The teardown finds whatever the interrupted create left reserved.
  modify_and_delete_everything();
}

INSTANTIATE_TEST_SUITE_P(Sites, RestartUnderTheTreeLockTest,
                         testing::Values(interrupted_create{"avl_tree_search", true},
                                         interrupted_create{"avl_tree_search", false},
                                         interrupted_create{"avl_tree_allocate_object", true},
                                         interrupted_create{"avl_tree_allocate_object", false}),
                         [](const auto& info) {
                           return std::string(info.param.dies_in) +
                                  (info.param.retried ? "_Retried" : "_Deleted");
                         });

}  // namespace
