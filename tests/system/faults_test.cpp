// Every platform call of every step of a life fails in turn, also where the leaf index that a
// failed write leaves cannot be given back, and every table runs full.

#include <map>
#include <set>
#include <sstream>

#include "card_audit.h"
#include "lives.h"

namespace {

// The mishaps of these lists are the names of the calls that fail.

constexpr exception UNREPORTED[] = {
    // Forwarding goes on without the source check rather than not at all.
    {"UrpfInterface|SharedLdi", ".*rpf_strict_.*"},
    // The deletes of multicast objects and of their old output lists are only traced.
    {".*Node|.*Leg|LabelRpf", ".*_del"},
};

constexpr exception LEAKING[] = {
    // A release that fails is logged, and the object goes all the same.
    {"UrpfInterface|SharedLdi", ".*rpf_strict_release|fib_hal_kord_oor_lock"},
    {".*T[ep]Tunnel", "fib_hal_kord_te_nh_free_stats"},
    {"RecursiveIpv6Ldi", "delete_v6_compressed_nh"},
    {".*Node", ".*_free_stats|.*_repnode_free|vyn_clear_fabric_mgid_bits|.*nr_ldi_del"},
    {".*Leg|LabelRpf", ".*_del"},
    // The node and its entry wait for the interface's next user.
    {".*RxNextHop", "avl_tree_delete"},
    // The nhid's next user overwrites the entry.
    {".*TxNextHop", ".*nhindex_del"},
};

constexpr exception DANGLING[] = {
    // The cleanup frees an LDI's old main and FastNRLDI blocks before the old side blocks that
    // point into them. A side block whose delete failed waits for the next cleanup, pointing at
    // freed entries, but nothing leads to it.
    {"LdiWithSideBlocks", ".*nr_ldi_del"},
};

/// What packets are looked up in: the routes with their results, the labels, and the other keyed
/// tables that installed objects fill.
struct installed {
  installed() {
    for (const table routes : {table::ipv4_leaf, table::ipv6_leaf, table::ipv6_ll_leaf}) {
      std::ranges::move(card::routes(routes), std::back_inserter(routes_));
    }
    for (const table keyed : {table::label_ufib, table::srv6_local_sid, table::label_rpf,
                              table::lisp_inst_hash, table::gre_ifh2index}) {
      for (card::listed_entry& entry : card::entries(keyed)) entries_.emplace(keyed, entry);
    }
  }

  /// What of `earlier` is gone or changed. A failed create may have written its own route already.
  std::string lost_since(const installed& earlier) const {
    std::ostringstream lost;
    for (const card::route& route : earlier.routes_) {
      if (std::ranges::count(routes_, route) == 0) {
        lost << "the route of leaf " << route.leaf_index << "; ";
      }
    }
    for (const auto& [which, entry] : earlier.entries_) {
      if (!entries_.contains({which, entry})) lost << which << " " << entry << "; ";
    }
    return lost.str();
  }

 private:
  std::vector<card::route> routes_;
  std::set<std::pair<table, card::listed_entry>> entries_;
};

bool is_write(const std::string& name) {
  return name.starts_with("vyn_prm_srh_") &&
         (name.ends_with("_add") || name.ends_with("_mod") || name.ends_with("_del"));
}

constexpr const char* LEAF_RESERVE = "vyn_prm_srh_ip_leaf_reserve";
constexpr const char* LEAF_RELEASE = "vyn_prm_srh_ip_leaf_release";

class FaultTest : public LifeTest {
 protected:
  enum recovery { retry, give_up };

  /// The n-th call of `name`, or of all calls if it is empty, fails, and so does every call of
  /// `refused` in the same update.
  struct mishap {
    std::string name;
    u32 n;
    std::string refused;
  };

  void fail_each_call(recovery how) {
    for (size_t at = 0; at < rehearsed_.size(); ++at) {
      if (how == give_up && is_delete(at)) continue;
      for (u32 n = 1; fail_call(at, {"", n, ""}, how); ++n) continue;
    }
  }

  /// Fails each write that a step makes once it holds a new leaf index, and refuses the index back.
  void fail_each_leaf_write(recovery how) {
    for (size_t at = 0; at < rehearsed_.size(); ++at) {
      if (how == give_up && is_delete(at)) continue;
      std::map<std::string, u32> made;
      bool holds_index = false;
      for (const call& next : rehearsed_[at].calls) {
        holds_index = holds_index || next.name == LEAF_RESERVE;
        const u32 n = ++made[next.name];
        if (holds_index && is_write(next.name)) fail_call(at, {next.name, n, LEAF_RELEASE}, how);
      }
    }
  }

 private:
  /// Answers whether the step has that many calls.
  bool fail_call(size_t at, const mishap& planned, recovery how) {
    const step update = live_until(at);
    calls::record();
    calls::fail_nth(planned.name, planned.n);
    if (!planned.refused.empty()) calls::fail_always(planned.refused);
    const u32 rc = update.run({});
    const std::string last_failed = calls::stop_failing();
    const std::string failed =
        last_failed.empty() || planned.name.empty() ? last_failed : planned.name;
    SCOPED_TRACE(update.name + ", call " + std::to_string(planned.n) + ": " + failed +
                 (planned.refused.empty() ? "" : ", refused: " + planned.refused));

    // A user's modify that fails is sent again by the walk.
    const bool was_repeated = std::ranges::count(calls::logged(failed), failed, &call::name) >
                              std::ranges::count(rehearsed_[at].calls, failed, &call::name);
    if (is_write(failed) && !was_repeated && !is_among(UNREPORTED, failed)) {
      EXPECT_NE(whole_status(rc), 0u) << "a refused write is answered with 0";
    }

    if (how == retry) {
      if (rc) {
        EXPECT_EQ(whole_status(update.run({})), 0u) << "in the retry";
      }
      const std::vector<std::string> findings = audit_card();
      if (!findings.empty() && !is_among(DANGLING, failed)) ADD_FAILURE() << findings[0];
      live_on(at);
    }

    // A label RPF object that has no id holds nothing, and refuses its delete.
    if (how == give_up && at == 0 && rc && subject_.type() == FIB_HAL_OBJECT_LABEL_RPF) {
      EXPECT_EQ(hal::remove(subject_), EINVAL);
      EXPECT_EQ(difference(current_holdings(), rehearsed_[at].before), "");
      return true;
    }

    const std::string left = end_round();
    if (!left.empty() && !is_among(LEAKING, failed)) ADD_FAILURE() << "left: " << left;
    return !failed.empty();
  }
};

TEST_P(FaultTest, NoFailedCallLosesAnything) {
  fail_each_call(retry);
  fail_each_call(give_up);

  // A show changes nothing, however it ends.
  live_until(rehearsed_.size() - 1);
  const auto tables = np_tables();
  const holdings held = current_holdings();
  for_each_failure([&] { return hal::show(subject_).status; }, [](u32, const std::string&) {});
  EXPECT_EQ(np_tables(), tables);
  EXPECT_EQ(current_holdings(), held);
}

TEST_P(FaultTest, NoFailedWriteLosesTheLeafIndexThatCannotBeGivenBack) {
  fail_each_leaf_write(retry);
  fail_each_leaf_write(give_up);
}

TEST_P(FaultTest, AFullTableRefusesTheUpdateUntilThereIsRoom) {
  for (size_t at = 0; at < rehearsed_.size(); ++at) {
    for (const table full : rehearsed_[at].grown) {
      SCOPED_TRACE(rehearsed_[at].name + ", full: " + name_of(full));
      const step update = live_until(at);
      const installed before;
      const card_config roomy = config();

      // `gre_encap` takes its indices from `tx_adj`.
      config().table_size[full == table::gre_encap ? table::tx_adj : full] = 0;
      config().pool_size = per_table<u32>(0);
      const u32 rc = whole_status(update.run({}));
      if (full == table::rpf_strict) {  // The object does without its list.
        EXPECT_EQ(rc, 0u);
        config() = roomy;
        EXPECT_THAT(audit_card(), IsEmpty());
        live_on(at);
        EXPECT_EQ(end_round(), "");
        continue;
      }
      EXPECT_THAT(rc, testing::AnyOf(EAGAIN, PRM_NO_SUFFICIENT_BLOCK));
      EXPECT_EQ(installed().lost_since(before), "");
      EXPECT_THAT(audit_card(), IsEmpty());

      config() = roomy;
      EXPECT_EQ(whole_status(update.run({})), 0u);
      EXPECT_EQ(difference(current_holdings(), rehearsed_[at].after), "");
      EXPECT_THAT(audit_card(), IsEmpty());
      live_on(at);
      EXPECT_EQ(end_round(), "");
    }
  }
}

FOR_ALL_LIVES(FaultTest);

}  // namespace
