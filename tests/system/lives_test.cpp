#include <regex>
#include <set>

#include "card_audit.h"
#include "lives.h"

course& course::used_by(std::function<void(object_ref)> add_users) {
  add_users_ = std::move(add_users);
  return *this;
}

course& course::then(const any_plan& plan, u32 action) {
  return then([=](object_ref object, const tampering& tamper) {
    plan.apply_to(object);
    return hal::modify(object, action, tamper);
  });
}

course& course::then(u32 action) {
  return then([=](object_ref object, const tampering& tamper) {
    return hal::modify(object, action, tamper);
  });
}

course& course::then(std::function<u32(object_ref, const tampering&)> change) {
  changes_.push_back({"change " + std::to_string(changes_.size() + 1),
                      std::bind_front(std::move(change), object_)});
  return *this;
}

std::vector<step> course::steps() const {
  const object_ref object = object_;
  std::vector<step> all = changes_;
  all.insert(all.begin(), {"create", [=](const tampering& t) { return hal::create(object, t); }});
  all.push_back({"delete", [=](const tampering& t) { return hal::remove(object, t); }});
  if (!add_users_) return all;

  all[1].prepare = std::bind_front(add_users_, object);
  all.back().prepare = [=] {
    while (hal::objects().back() != object) {
      hal::require(hal::remove(hal::objects().back()), "the delete of a user");
    }
  };
  return all;
}

std::map<table, std::vector<card::listed_entry>> np_tables() {
  std::map<table, std::vector<card::listed_entry>> tables;
  for (const table which : ALL_TABLES) tables[which] = card::entries(which);
  return tables;
}

u32 whole_status(u32 slot_status) {
  if (slot_status) return slot_status;
  const update_outcome& outcome = hal::last_update();
  return outcome.walk_status ? outcome.walk_status : outcome.cleanup_status;
}

std::string difference(const holdings& actual, const holdings& expected) {
  std::map<std::string, long> surplus(actual.begin(), actual.end());
  for (const auto& [kind, count] : expected) surplus[kind] -= count;
  std::string text;
  for (const auto& [kind, count] : surplus) {
    if (count) text += kind + ": " + std::to_string(count) + "; ";
  }
  return text;
}

namespace {

per_table<u32> table_use() {
  per_table<u32> use;
  for (const table which : ALL_TABLES) {
    // `gre_encap` has no reservations of its own.
    const bool by_entries = card::blocks(which).empty() || which == table::gre_encap;
    use[which] = by_entries ? card::entry_count(which) : card::reserved_count(which);
  }
  return use;
}

}  // namespace

void LifeTest::SetUp() {
  start_card(GetParam().card());
  at_start_ = current_holdings();
  for (const step& next : GetParam().begin().steps()) {
    next.prepare();
    rehearsal& seen = rehearsed_.emplace_back();
    seen.name = next.name;
    seen.before = current_holdings();
    const per_table<u32> use_before = table_use();
    const u64 writes_before = card::np_writes();

    calls::record();
    ASSERT_EQ(whole_status(next.run({})), 0u) << next.name;
    seen.calls = calls::logged();
    seen.after = current_holdings();
    seen.wrote = card::np_writes() != writes_before;
    const per_table<u32> use = table_use();
    for (const table which : ALL_TABLES) {
      if (use[which] > use_before[which]) seen.grown.push_back(which);
    }
    ASSERT_THAT(audit_card(), IsEmpty()) << next.name;
  }
  ASSERT_EQ(hal::remove_all(), 0u);
  at_end_ = current_holdings();

  // Special adjacencies and the default uRPF list are shared by all objects, and stay for good.
  const std::set<std::string> founders = {"SpecialNextHop", "GleanNextHop", "UrpfInterface"};
  if (!founders.contains(GetParam().name)) {
    ASSERT_EQ(difference(at_end_, at_start_), "");
  }
}

bool LifeTest::is_among(std::span<const exception> exceptions, const std::string& mishap) const {
  return std::ranges::any_of(exceptions, [&](const exception& known) {
    return std::regex_match(GetParam().name, std::regex(known.lives)) &&
           std::regex_match(mishap, std::regex(known.mishaps));
  });
}

step LifeTest::live_until(size_t at) {
  calls::reset();
  if (!hal::objects().empty() || !difference(current_holdings(), at_start_).empty()) {
    start_card(GetParam().card());
  }
  const course begun = GetParam().begin();
  subject_ = begun.object();
  steps_ = begun.steps();
  for (size_t done = 0; done < at; ++done) {
    steps_[done].prepare();
    hal::require(steps_[done].run({}), steps_[done].name);
  }
  steps_[at].prepare();
  return steps_[at];
}

void LifeTest::live_on(size_t at) {
  while (++at < steps_.size()) {
    steps_[at].prepare();
    EXPECT_EQ(whole_status(steps_[at].run({})), 0u) << "in the later " << steps_[at].name;
  }
}

std::string LifeTest::end_round() {
  const u32 rc = hal::remove_all();
  EXPECT_THAT(calls::take_illegal(), IsEmpty());
  if (rc) return "a delete answers " + std::to_string(rc);

  // What stays for good is there in part if its first user was given up half-way.
  holdings allowed = current_holdings();
  for (const auto& [kind, count] : at_start_) allowed[kind];
  for (auto& [kind, count] : allowed) count = std::clamp(count, at_start_[kind], at_end_[kind]);
  return difference(current_holdings(), allowed);
}

TEST_F(CardTest, EveryObjectTypeHasALife) {
  std::set<u32> without;
  for (u32 type = 0; type < FIB_HAL_OBJECT_MAX; ++type) {
    if (hal::spec(type)) without.insert(type);
  }
  for (const life& life : all_lives()) {
    start_card(life.card());
    without.erase(life.begin().object().type());
  }
  EXPECT_THAT(without, IsEmpty());
}
