// A network of every object type that changes at random, as a sound HAL might change it: what an
// object points at is created before it and deleted after it. The network's objects are remembered
// in the card's state, so a new process goes on where the last one stopped.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "standin_objects.h"

/// Every update is expected to succeed, with its walks and its cleanup; one that does not throws
/// std::runtime_error.
class random_network {
 public:
  explicit random_network(u64 seed) : random_(seed) {}

  /// Has the card program what it never frees again, so that holdings can be compared afterwards.
  static void prepare_card();

  /// Creates, modifies or deletes one object, with whatever has to come or go before it.
  void step();

  /// Creates every object that the network can have, and modifies those that it has already.
  void update_everything();

  /// The updates so far, not counting those of walks.
  u64 updates() const { return updates_; }
  const std::string& last_update() const { return last_update_; }

 private:
  friend class place;

  void run(standin::object_ref object, const std::string& name, const std::function<u32()>& update);
  void remove_with_users(standin::object_ref object);

  std::mt19937_64 random_;
  u64 updates_ = 0;
  std::string last_update_;
};

// ---- For the recipes, which say what objects there can be

class place;

/// A family of like objects. Its members are numbered, and take their keys from their numbers. A
/// recipe can name only the families defined before it, so the network has no cycles.
struct family {
  family(const char* family_name, u32 family_size, void (*family_recipe)(place&));

  const char* name;
  u32 size;
  void (*recipe)(place&);  ///< Creates the member, or modifies it.
  u32 id;
};

/// One member of a family, whether or not it exists.
class place {
 public:
  place(random_network& network, const family& of, u32 member)
      : number(member), network_(network), family_(of) {}

  const u32 number;

  /// Empty while the member does not exist.
  standin::object_ref& existing() const;

  u32 below(u32 limit) { return network_.random_() % limit; }
  u32 between(u32 lowest, u32 highest) { return lowest + below(highest - lowest + 1); }
  bool one_in(u32 chances) { return below(chances) == 0; }

  // Members of other families, which are created if need be.
  standin::object_ref member(const family& of, u32 which);
  standin::object_ref any(const family& of) { return member(of, below(of.size)); }
  standin::object_ref any(std::initializer_list<const family*> of) {
    return any(*of.begin()[below(of.size())]);
  }
  std::vector<standin::object_ref> several(u32 count, std::initializer_list<const family*> of);

  /// Creates the member from `plan`, or modifies it to that.
  template <typename Attrs>
  void put(const standin::blueprint<Attrs>& plan) {
    namespace hal = standin::hal;
    if (existing()) {
      modify([&] { return hal::modify(standin::object<Attrs>(existing()), plan); });
    } else {
      create(hal::declare(plan));
    }
  }

  /// A modify of the recipe's own.
  void modify(const std::function<u32()>& update);

 private:
  void create(standin::object_ref declared);
  std::string name() const;

  random_network& network_;
  const family& family_;
};
