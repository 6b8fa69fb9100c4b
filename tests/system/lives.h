// The lives of all object types, from create to delete, for the tests that do the same to each.
#pragma once

#include <map>
#include <span>

#include "card_test.h"

/// A blueprint of any type.
struct any_plan {
  template <typename Attrs>
  any_plan(const blueprint<Attrs>& plan)
      : type(plan.type), attrs(calls::bytes_of(plan.attrs)), related(plan.related) {}

  object_ref declare() const { return hal::declare(type, attrs.data(), attrs.size(), related); }
  void apply_to(object_ref object) const { hal::redefine(object, attrs.data(), related); }

  u32 type;
  std::string attrs;
  std::vector<relation> related;
};

/// One update. It can be run again, as the HAL does after a failure.
struct step {
  std::string name;
  std::function<u32(const tampering&)> run;
  std::function<void()> prepare = [] {};  ///< Updates of other objects that come first.
};

/// An object that the engine does not know yet, and the updates that await it.
class course {
 public:
  template <typename Attrs>
  course(const blueprint<Attrs>& plan) : object_(any_plan(plan).declare()) {}

  /// `add_users` runs once the object is created. What it adds is removed ahead of the object.
  course& used_by(std::function<void(object_ref)> add_users);

  course& then(const any_plan& plan, u32 action = FIB_HAL_ACTION_MODIFY);
  course& then(u32 action);
  course& then(std::function<u32(object_ref, const tampering&)> change);

  object_ref object() const { return object_; }

  /// The create, the changes and the delete.
  std::vector<step> steps() const;

 private:
  object_ref object_;
  std::function<void(object_ref)> add_users_;
  std::vector<step> changes_;
};

struct life {
  const char* name;
  course (*begin)();  ///< Adds what the object depends on.
  void (*configure)(card_config&) = nullptr;

  card_config card() const {
    card_config chosen;
    if (configure) configure(chosen);
    return chosen;
  }
};
inline void PrintTo(const life& life, std::ostream* out) { *out << life.name; }

std::span<const life> all_lives();

/// Every entry of every NP table.
std::map<table, std::vector<card::listed_entry>> np_tables();

/// Where the engine is known, and meant, to fall short of a rule. Both are regular expressions.
struct exception {
  const char* lives;
  const char* mishaps;
};

/// Goes through one life many times, with something going wrong at one step of each round.
class LifeTest : public CardTest, public testing::WithParamInterface<life> {
 protected:
  /// What a step does when nothing goes wrong.
  struct rehearsal {
    std::string name;
    std::vector<call> calls;
    holdings before, after;
    std::vector<table> grown;  ///< The tables that have less room afterwards.
    bool wrote;
  };

  void SetUp() override;

  /// Starts a round and takes it up to step `at`, which it answers.
  step live_until(size_t at);

  /// Runs the steps after `at`, which must succeed.
  void live_on(size_t at);

  /// Removes every object, and answers what is held differently than after an undisturbed life.
  std::string end_round();

  bool is_among(std::span<const exception> exceptions, const std::string& mishap) const;
  bool is_delete(size_t at) const { return at + 1 == rehearsed_.size(); }

  std::vector<rehearsal> rehearsed_;
  object_ref subject_;

 private:
  std::vector<step> steps_;
  holdings at_start_, at_end_;
};

/// The first failure of the last update, be it the slot's, a walk's or the cleanup's.
u32 whole_status(u32 slot_status);

/// Empty if both hold the same.
std::string difference(const holdings& actual, const holdings& expected);

#define FOR_ALL_LIVES(suite)                                                          \
  INSTANTIATE_TEST_SUITE_P(Lives, suite,                                              \
                           testing::ValuesIn(all_lives().begin(), all_lives().end()), \
                           testing::PrintToStringParamName())
