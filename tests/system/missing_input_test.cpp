// Every slot of every type is handed an update that lacks a buffer or a context.

#include <set>

#include "card_audit.h"
#include "hal_nexthop.h"
#include "hal_srv6.h"
#include "lives.h"

namespace {

using head = hal_base<>;

/// The heads that hold the context pointers of a buffer of this kind.
std::vector<head*> heads_of(u32 kind, void* buffer) {
  const auto at = [](auto& member) { return reinterpret_cast<head*>(&member); };
  if (!buffer) return {};
  if (kind == FIB_HAL_OBJECT_IPTUNL_NH) {
    auto& tunnel = *static_cast<hal_iptunl*>(buffer);
    return {at(tunnel.rx), at(tunnel.tx)};
  }
  if (kind == FIB_HAL_OBJECT_PI_NH || kind == HELPER_NH_ALL) {
    auto& u = static_cast<nh_all*>(buffer)->u;
    return {at(u.rx),        at(u.tx),        at(u.sp),   at(u.sp.sp_rx),
            at(u.iptunl.rx), at(u.iptunl.tx), at(u.te_nh)};
  }
  return {static_cast<head*>(buffer)};
}

struct loss {
  const char* name;
  void (*inflict)(u32 kind, void*& buffer);
};

constexpr loss LOSSES[] = {
    {"buffer", [](u32, void*& buffer) { buffer = nullptr; }},
    {"engine context",
     [](u32 kind, void*& buffer) {
       if (kind == FIB_HAL_OBJECT_SR6G) static_cast<hal_sr6g*>(buffer)->eng_pd_ctx = nullptr;
       for (head* found : heads_of(kind, buffer)) found->eng_pd_ctx = nullptr;
     }},
    {"HAL context",
     [](u32 kind, void*& buffer) {
       for (head* found : heads_of(kind, buffer)) found->hal_pd_ctx = nullptr;
     }},
};

/// Updates without any attributes.
constexpr std::pair<const char*, void (*)(fib_hal_obj&)> EMPTY_UPDATES[] = {
    {"collection", [](fib_hal_obj& obj) { obj.databuf = nullptr; }},
    {"valid attributes", [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }},
    {"attribute buffers", [](fib_hal_obj& obj) { obj.databuf->attr_bufs = nullptr; }},
    {"own buffer", [](fib_hal_obj& obj) { obj.databuf->attr_bufs[FIB_HAL_SELF_BUF] = nullptr; }},
};

// The mishaps of these lists read "<step>: no <what is missing>".

// What the HAL promises always to provide.
constexpr exception ASSERTING[] = {
    {".*Node|.*Leg", ".*: no (collection|valid attributes|attribute buffers|own buffer)"},
    {".*Leg", "change .: no buffer of kind 9[01]"},
    {".*Route|LocalSid|(Merged|Pwhe)?Label", ".*: no HAL context of kind 18"},
    {"EcdLdi", "change 2: no HAL context of kind 18"},
    {"RecursiveRoute", "(create|change .): no engine context of kind 6"},
    {"RecursiveLabel", ".*: no engine context of kind 6"},
};

constexpr exception UNREPORTED[] = {
    // A tunnel's modify takes an update without attributes for one with nothing to say.
    {".*T[ep]Tunnel", "change .*"},
};

constexpr exception LEAKING[] = {
    // The missing context was the only record of what the object held.
    {"SharedLdi", "delete: no HAL context"},
};

class MissingInputTest : public LifeTest {
 protected:
  /// A step may do without what is missing. If it refuses, it changes nothing and can be repeated.
  /// Answers whether it refused.
  bool run_without(const std::string& what, size_t at, const tampering& tamper) {
    const step update = live_until(at);
    const std::string mishap = update.name + ": no " + what;
    SCOPED_TRACE(mishap);
    const auto show = [&] {
      if (at > 0) hal::show(subject_, tamper);
    };
    if (is_among(ASSERTING, mishap)) {
      EXPECT_DEATH((show(), update.run(tamper)), "assertion failed");
      return true;
    }

    show();
    const auto tables = np_tables();
    const u32 rc = update.run(tamper);
    if (rc) {
      EXPECT_TRUE(np_tables() == tables) << "tables changed";
      EXPECT_EQ(update.run({}), 0u) << "in the retry";
    }
    const std::vector<std::string> findings = audit_card();
    EXPECT_TRUE(findings.empty()) << findings.front();
    const std::string left = end_round();
    EXPECT_TRUE(left.empty() || is_among(LEAKING, mishap)) << "left: " << left;
    return rc != 0 || is_among(UNREPORTED, mishap);
  }

  /// The kinds and indices of the related buffers that a step or a show looks at.
  std::set<std::pair<u32, u32>> fetched_by(size_t at) {
    std::set<std::pair<u32, u32>> fetched;
    const tampering watch{.related = [&](u32 kind, u32 index, void*& buffer) {
      if (buffer) fetched.emplace(kind, index);
    }};
    const step update = live_until(at);
    if (at > 0) hal::show(subject_, watch);
    update.run(watch);
    end_round();
    return fetched;
  }

  void withhold_attributes(size_t at) {
    for (const auto& [what, lose] : EMPTY_UPDATES) {
      const bool refused = run_without(what, at, {.update = lose});
      EXPECT_TRUE(refused || !rehearsed_[at].wrote) << rehearsed_[at].name << ": no " << what;
    }
  }

  void withhold_own_contexts(size_t at) {
    for (const loss& lost : std::span(LOSSES).subspan(1)) {
      run_without(lost.name, at, {.update = [&](fib_hal_obj& obj) {
                    lost.inflict(subject_.type(), obj.databuf->attr_bufs[FIB_HAL_SELF_BUF]);
                  }});
    }
    run_without("records", at,
                {.update = [](fib_hal_obj& obj) { obj.ext_ctx = obj.pi_record = nullptr; }});
  }

  void withhold_related(size_t at) {
    for (const std::pair<u32, u32>& victim : fetched_by(at)) {
      for (const loss& lost : LOSSES) {
        run_without(lost.name + (" of kind " + std::to_string(victim.first)), at,
                    {.related = [&](u32 kind, u32 index, void*& buffer) {
                      if (victim == std::pair(kind, index)) lost.inflict(kind, buffer);
                    }});
      }
    }
  }
};

TEST_P(MissingInputTest, IsRefusedOrDoneWithout) {
  for (size_t at = 0; at < rehearsed_.size(); ++at) {
    withhold_attributes(at);
    withhold_own_contexts(at);
    withhold_related(at);
  }
}

FOR_ALL_LIVES(MissingInputTest);

TEST_F(CardTest, NoCleanupNeedsItsRecord) {
  const holdings before = current_holdings();
  for (u32 type = 0; type < FIB_HAL_OBJECT_MAX; ++type) {
    if (hal::spec(type) && hal::spec(type)->cleanup) hal::spec(type)->cleanup(type, nullptr);
  }
  EXPECT_EQ(current_holdings(), before);
}

}  // namespace
