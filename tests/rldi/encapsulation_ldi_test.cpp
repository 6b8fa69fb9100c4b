// The recursive LDI of the IP-encapsulation kind.

#include "rldi_test.h"

namespace {

// Works on buckets that lead to special adjacencies, not to ordinary neighbours. The punt and drop
// next hops are added in SetUp because the expected images take their indices from the engine's
// spl_adj table, which must be filled by then.
class EncapsulationLdiTest : public RldiTest {
 protected:
  void SetUp() override {
    RldiTest::SetUp();
    punt = add_special_next_hop(FIB_HAL_NH_SPL_ENCAP_PUNT);
    drop = add_special_next_hop(FIB_HAL_NH_SPL_DEFAULT_DROP);
  }

  static image bucket(rldi_object ldi, u32 path) {
    return card::entry(table::nr_ldi, ldi.ctx().rldi_table_idx + path);
  }

  // The check against zero guards the comparison: without it, a special adjacency that was never
  // programmed could match a bucket that was never filled. The protocol selects the row, so IPv4
  // and IPv6 buckets differ.
  static auto IsSpecial(u32 spl_type, u32 proto = FIB_HAL_PROTO_IPV4) {
    const spl_adj_rec& special = ENGINE(spl_adj)[proto][spl_type];
    EXPECT_NE(special.tx_adj, 0u);
    return ImageIs({{4, u8{0xFF}}, {36, special.tx_adj}, {40, special.rx_adj}});
  }

  next_hop punt, drop;
};

TEST_F(EncapsulationLdiTest, EachPathIsABucketAndACountChangeMovesTheBlock) {
  // A placeholder LDI is accepted as a path and its bucket leads to the drop adjacency, as bucket
  // 2 shows below.
  const auto placeholder = hal::add(placeholder_ldi(east));
  const auto ldi = hal::add(encapsulation_ldi({punt, drop, placeholder}));
  const u32 block = ldi.ctx().rldi_table_idx;
  EXPECT_EQ(ldi.ctx().flags, 0x5u);
  EXPECT_THAT(bucket(ldi, 0), IsSpecial(8));
  EXPECT_THAT(bucket(ldi, 1), IsSpecial(3));
  EXPECT_THAT(bucket(ldi, 2), IsSpecial(3));
  EXPECT_EQ(hal::show(ldi).status, 0u);

  // Three paths stay three, so the buckets are rewritten in the same block and no walk is needed.
  // The new pcode makes them point to the IPv6 adjacencies.
  EXPECT_EQ(hal::modify(ldi, encapsulation_ldi({drop, drop, punt}, FIB_HAL_PCODE_IPV6)), 0u);
  EXPECT_EQ(ldi.ctx().rldi_table_idx, block);
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
  EXPECT_THAT(bucket(ldi, 2), IsSpecial(8, FIB_HAL_PROTO_IPV6));

  calls::record();
  // Going from three paths to four takes a new block. All four buckets are written, the users are
  // walked so that they pick up the new index, and the old block is released.
  EXPECT_EQ(hal::modify(ldi, encapsulation_ldi({punt, punt, punt, drop}), FIB_HAL_ACTION_BIND), 0u);
  EXPECT_EQ(calls::logged("nr_ldi_mod").size(), 4u);
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{5, 0x800000, 5, 1}));
  EXPECT_FALSE(card::is_reserved(table::nr_ldi, block));
  EXPECT_THAT(bucket(ldi, 3), IsSpecial(3));
  expect_clean_teardown();
}

TEST_F(EncapsulationLdiTest, AChangeOfKindMovesToTheOtherTable) {
  // An ordinary recursive LDI keeps its entry in a different table from the encapsulation kind.
  // Each change of kind must fill the new table and give up the old one, which the final teardown
  // checks.
  const auto ldi = hal::add(recursive_ldi({pair}));
  EXPECT_EQ(hal::modify(ldi, encapsulation_ldi({punt})), 0u);
  EXPECT_THAT(bucket(ldi, 0), IsSpecial(8));
  EXPECT_EQ(hal::modify(ldi, recursive_ldi({pair})), 0u);
  EXPECT_THAT(entry(ldi), Links(0x20, 0x02, pair.ctx().ldi_tbl_idx, 2));
  expect_clean_teardown();
}

TEST_F(EncapsulationLdiTest, OtherPathsAreRefusedBeforeAnythingIsReserved) {
  auto placeholder_not_allowed = encapsulation_ldi({hal::add(placeholder_ldi(east))});
  // A placeholder path depends on the flags that encapsulation_ldi() sets. With the flags cleared,
  // the same path is refused.
  placeholder_not_allowed.attrs.ldi_flags = 0;
  // The refused plans hold an ordinary next hop, a special one of another type, a missing path,
  // the placeholder without its flag, and 65 paths.
  const rldi_plan plans[] = {
      encapsulation_ldi({punt, east}),
      encapsulation_ldi({punt, add_special_next_hop(FIB_HAL_NH_SPL_PUNT)}),
      encapsulation_ldi({punt, {}}),
      placeholder_not_allowed,
      encapsulation_ldi(std::vector<object_ref>(65, punt)),
  };
  calls::record();
  for (const rldi_plan& plan : plans)
    EXPECT_EQ(hal::create(hal::declare(plan)), 22u) << &plan - plans;
  EXPECT_THAT(calls::logged("nr_ldi"), IsEmpty());
}

TEST_F(EncapsulationLdiTest, AFailureLeavesTheLdiAsItWas) {
  const auto ldi = hal::declare(encapsulation_ldi({punt, drop}));
  // The same LDI serves both rounds. The create at the end of the first round gives the second
  // round something to move.
  for (const bool is_move : {false, true}) {
    for (const char* call : {"vyn_prm_srh_nr_ldi_reserve", "fib_hal_kord_oor_unlock",
                             is_move ? "vyn_prm_srh_nr_ldi_mod" : "vyn_prm_srh_nr_ldi_add"}) {
      SCOPED_TRACE(call);
      const holdings held = current_holdings();
      const rldi_pd_ctx before = ldi.ctx();
      // The add and mod calls, whose names end in d, fail at their second use, when one bucket has
      // already been written. The other two fail at their first.
      calls::fail_nth(call, std::string_view(call).ends_with('d') ? 2 : 1);
      EXPECT_EQ(
          is_move ? hal::modify(ldi, encapsulation_ldi({punt, drop, drop})) : hal::create(ldi),
          INJECTED_FAILURE);
      EXPECT_EQ(current_holdings(), held);
      // The context must match byte for byte, so that a retry starts from the same state as the
      // failed attempt.
      EXPECT_EQ(std::memcmp(&ldi.ctx(), &before, sizeof before), 0);
    }
    EXPECT_EQ(is_move ? hal::modify(ldi) : hal::create(ldi), 0u);
  }
  expect_clean_teardown();
}

}  // namespace
