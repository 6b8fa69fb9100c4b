/*
 * Picks a random family and number, then either deletes that member with its users or calls the
 * family's recipe, which creates or modifies it through place. Each such update ends in run, which
 * throws on failure. Members are remembered by family id and number, so the order of the family
 * definitions has to match the remembered state.
 */
#include "random_network.h"

#include "builders/multicast.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "standin_state.h"

using namespace standin;

namespace {

// A local static is built on the first call, so families can register from static constructors in
// other files.
std::vector<const family*>& families() {
  static std::vector<const family*> all;
  return all;
}

/// By family and number.
struct random_network_members : state_map<std::pair<u32, u32>, object_ref> {};

std::string name_of(const family& of, u32 number) {
  return std::string(of.name) + " " + std::to_string(number);
}

}  // namespace

// The id is the list's length before this family joins, so the first gets 0 and families()[id]
// finds it again.
family::family(const char* family_name, u32 family_size, void (*family_recipe)(place&))
    : name(family_name), size(family_size), recipe(family_recipe), id(families().size()) {
  families().push_back(this);
}

object_ref& place::existing() const {
  return persistent<random_network_members>()[{family_.id, number}];
}

// The recipe runs only for a missing member, and may itself come back here for earlier families.
object_ref place::member(const family& of, u32 which) {
  place other(network_, of, which);
  if (!other.existing()) of.recipe(other);
  return other.existing();
}

std::vector<object_ref> place::several(u32 count, std::initializer_list<const family*> of) {
  std::vector<object_ref> chosen(count);
  for (object_ref& each : chosen) each = any(of);
  return chosen;
}

void place::create(object_ref declared) {
  existing() = declared;
  network_.run(declared, "the create of " + name(), [&] { return hal::create(declared); });
}

void place::modify(const std::function<u32()>& update) {
  network_.run(existing(), "the modify of " + name(), update);
}

std::string place::name() const { return name_of(family_, number); }

void random_network::prepare_card() {
  program_special_adjacencies();

  // A protocol's first uRPF list without interfaces is its default, which all such LDIs share.
  for (const u32 pcode : {FIB_HAL_PCODE_IPV4, FIB_HAL_PCODE_IPV6}) {
    const next_hop remote = add_rx_next_hop(ifh::REMOTE_SLOT_PORT, pcode);
    hal::add(with_urpf(shared_ldi({remote}, pcode), {remote}));
  }
  hal::require(hal::remove_all(), "the card's preparation");
}

void random_network::step() {
  const family& of = *families()[random_() % families().size()];
  place chosen(*this, of, random_() % of.size);
  const object_ref object = chosen.existing();

  // Most deletes spare what is in use, or the network would never grow deep.
  if (object && chosen.one_in(object.users().empty() ? 3 : 25)) return remove_with_users(object);
  // Reached by missing members, and by about 2 in 3 unused and 24 in 25 used ones.
  of.recipe(chosen);
  if (chosen.one_in(8)) hal::show(chosen.existing());
}

void random_network::update_everything() {
  // Goes in order of definition, so what a recipe names exists already.
  for (const family* of : families()) {
    for (u32 number = 0; number < of->size; ++number) {
      place each(*this, *of, number);
      of->recipe(each);
    }
  }
}

void random_network::run(object_ref object, const std::string& name,
                         const std::function<u32()>& update) {
  const u32 type = object.type();
  // Set before the update, so that after a throw it names the one that failed.
  last_update_ = name;
  hal::set_update_thread(1 + random_() % 4);
  hal::require(update(), name);
  if (!hal::spec(type)) return;  // A view runs no slot.

  hal::require(hal::last_update().walk_status, "the walk after " + name);
  hal::require(hal::last_update().cleanup_status, "the cleanup after " + name);
  ++updates_;
}

void random_network::remove_with_users(object_ref object) {
  // The list is read anew each time, since removing one user can take others with it. Every user
  // has to be a member, or the list would never empty.
  for (auto users = object.users(); !users.empty(); users = object.users()) {
    remove_with_users(users.back());
  }
  for (auto& [key, member] : persistent<random_network_members>()) {
    if (member != object) continue;
    member = {};
    const bool is_leg = object.type() == FIB_HAL_OBJECT_MPI;
    return run(object, "the delete of " + name_of(*families()[key.first], key.second),
               [&] { return is_leg ? remove_leg(object) : hal::remove(object); });
  }
}
