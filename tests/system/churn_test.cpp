// Random creates, modifies and deletes of every object type lose nothing, on any card.
//
// KORD_CHURN_UPDATES sets the length of each card's run, and KORD_CHURN_SEED its seed.

#include <set>

#include "card_audit.h"
#include "card_test.h"
#include "cards.h"
#include "random_network.h"

namespace {

constexpr u64 DEFAULT_UPDATES = 2500;
constexpr u64 DEFAULT_SEED = 1;
constexpr u32 STEPS_PER_AUDIT = 10;

u64 setting(const char* name, u64 fallback) {
  const char* text = std::getenv(name);
  return text ? std::stoull(text) : fallback;
}

/// Views are left out.
std::set<u32> types_on_the_card() {
  std::set<u32> types;
  for (const object_ref object : hal::objects()) {
    if (hal::spec(object.type())) types.insert(object.type());
  }
  return types;
}

class ChurnTest : public CardTest, public testing::WithParamInterface<named_card> {};

TEST_P(ChurnTest, LosesNothing) {
  const u64 length = setting("KORD_CHURN_UPDATES", DEFAULT_UPDATES);
  const u64 seed = setting("KORD_CHURN_SEED", DEFAULT_SEED);
  // Printed ahead, so that even a crash can be repeated.
  std::cout << "KORD_CHURN_SEED=" << seed << std::endl;

  start_card(GetParam().config);
  random_network::prepare_card();
  mark_holdings();

  random_network network(seed);
  while (network.updates() < length) {
    for (u32 step = 0; step < STEPS_PER_AUDIT; ++step) {
      ASSERT_NO_THROW(network.step()) << "seed " << seed << ", update " << network.updates();
    }
    ASSERT_THAT(audit_card(), IsEmpty())
        << "seed " << seed << ", by update " << network.updates() << ", " << network.last_update();
  }

  SCOPED_TRACE("seed " + std::to_string(seed));
  ASSERT_NO_THROW(network.update_everything());
  EXPECT_EQ(types_on_the_card().size(), 32u);
  EXPECT_THAT(audit_card(), IsEmpty());
  expect_clean_teardown();
  EXPECT_THAT(audit_card(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cards, ChurnTest, testing::ValuesIn(differing_cards()),
                         testing::PrintToStringParamName());

}  // namespace
