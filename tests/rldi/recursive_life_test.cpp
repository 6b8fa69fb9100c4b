// A recursive LDI from create to delete: its blocks, what else it holds, and its show.

#include "card_audit.h"
#include "fib_hal_kord_prm.h"
#include "rldi_test.h"

namespace {

using RecursiveLdiTest = RldiTest;

// The two requests differ only in their first value, 5 or 27, and the tests compare whole requests
// with hal::last_update().walks, so a walk asked for the wrong reason does not pass for the right
// one.
constexpr walk_request BLOCK_MOVED{5, 0x800000, 5, 1};
constexpr walk_request LABELS_MOVED{27, 0x800000, 5, 1};

// Packs each related buffer into one number, type times ten plus mode, so that a list can be
// compared in one line: type 5 with mode 2 gives 52, type 18 with mode 0 gives 180. This stays
// unambiguous only while a mode is a single digit.
std::vector<u32> related_kinds(const fib_hal_obj_spec& spec) {
  std::vector<u32> kinds;
  // A zero type ends the list; there is no count to bound the loop.
  for (u32 i = 0; spec.buf_types[i]; ++i)
    kinds.push_back(spec.buf_types[i] * 10 + spec.buf_type_mode[i]);
  return kinds;
}

// Starts a card anew for each pair of words and reads the spec that results for type 85. Without
// leaf mode, type 6 is asked for in mode 0 (60), with it in mode 2 (62). Within leaf mode the
// fastnrldi word adds two buffers, 180 and 922, and the order of the others stays the same.
TEST_F(RecursiveLdiTest, TheNpSpecificWordsChooseTheRelatedBuffers) {
  const struct {
    u32 leaf_mode, fastnrldi;
    std::vector<u32> kind_and_mode;  ///< The mode is the last digit.
  } cases[] = {
      {0, 0, {52, 180, 60, 1010, 830, 1090}},
      {1, 1, {52, 180, 62, 922, 1022, 80, 20, 1090}},
      {1, 0, {52, 62, 1022, 80, 20, 1090}},
  };
  for (const auto& c : cases) {
    card_config card;
    card.np_words = {c.leaf_mode, c.fastnrldi, 1, 0};
    start_card(card);
    EXPECT_EQ(related_kinds(*hal::spec(85)), c.kind_and_mode);
    EXPECT_EQ(ENGINE(fib_hal_engine_rec_shldi_fastnrldi_supported)(), c.fastnrldi);
  }

  // The 77 is a marker: an init whose first step fails must return that status and leave the
  // caller's spec as it was.
  fib_hal_obj_spec untouched{.hal_flags = 77};
  calls::fail_next("kord_hw_rec_shldi_init");
  EXPECT_EQ(ENGINE(fib_hal_engine_object_init)(85, &untouched), INJECTED_FAILURE);
  EXPECT_EQ(untouched.hal_flags, 77u);
}

// The route's leaf names the old block until the walk rewrites it. Freeing the block before the
// walk would leave the leaf pointing at entries that are gone, and walking before the new entries
// are written would point it at a block with nothing in it.
TEST_F(RecursiveLdiTest, GrowingWritesANewBlockThenWalksTheLeavesThenFreesTheOldOne) {
  const auto rldi = hal::add(recursive_ldi({pair, triple}));
  const auto route = route_over(rldi);
  const u32 old_block = rldi.ctx().rldi_table_idx;
  restart();

  calls::record();
  EXPECT_EQ(hal::modify(rldi, recursive_ldi({pair, triple, pair})), 0u);

  std::vector<std::string> order;
  for (const std::string& name : calls::logged_names()) {
    // Reduces each logged call to the step its name contains and drops the calls that contain
    // none, so the comparison below is about order alone.
    for (const char* step : {"r_ldi_reserve", "r_ldi_add", "ipv4_leaf", "cleanup", "r_ldi_del"}) {
      if (name.find(step) != name.npos) order.push_back(step);
    }
  }
  // Going from two paths to three gives one reserve and three adds for the new block, then the
  // leaf, the cleanup, and two deletes, as many as the old block had entries.
  EXPECT_THAT(order, ElementsAre("r_ldi_reserve", "r_ldi_add", "r_ldi_add", "r_ldi_add",
                                 "ipv4_leaf", "cleanup", "r_ldi_del", "r_ldi_del"));
  EXPECT_THAT(hal::last_update().walks, ElementsAre(BLOCK_MOVED));
  EXPECT_FALSE(card::is_reserved(table::r_ldi, old_block));
  EXPECT_THAT(entry(rldi, 2), Links(0x20, 0x02, pair.ctx().ldi_tbl_idx, 2));
  // The leaf has to change in two places together, the number of entries at 4 and the block at 28;
  // a new block with the old count would leave the third path unused.
  EXPECT_THAT(card::entry(table::ip_leaf, route.ctx().rdt_hw_idx),
              ImageHas({{4, u16{3}}, {28, rldi.ctx().rldi_table_idx}}));
  expect_clean_teardown();
}

// Each case starts from a block of four. Without flags the block stays only if the number of paths
// does. 0x10000 lets three paths stay in the four entries, but five do not fit and move.
// 0x20000000 changes nothing by itself, yet together with 0x10000 it forces a move even at four
// paths.
TEST_F(RecursiveLdiTest, TheFlagsDecideWhetherABlockIsKept) {
  const struct {
    size_t paths;
    u32 ldi_flags;
    bool moves;
  } cases[] = {
      {4, 0, false},          {3, 0, true},          {3, 0x10000, false},
      {4, 0x20000000, false}, {4, 0x20010000, true}, {5, 0x10000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const auto rldi = hal::add(recursive_ldi({pair, pair, pair, pair}));
    const u32 block = rldi.ctx().rldi_table_idx;
    // The children change from pair to triple as well, so that a kept block has new content to
    // write and cannot pass by being left alone.
    auto plan = recursive_ldi(std::vector<object_ref>(c.paths, triple));
    plan.attrs.ldi_flags = c.ldi_flags;

    calls::record();
    EXPECT_EQ(hal::modify(rldi, plan), 0u);
    EXPECT_EQ(rldi.ctx().rldi_table_idx != block, c.moves);
    EXPECT_EQ(hal::last_update().cleaned_up, c.moves);
    // A kept block keeps its size: three paths in a block of four still mean four entries, all of
    // them rewritten with r_ldi_mod, while a moved block gets exactly one r_ldi_add per path.
    const size_t entries = c.moves ? c.paths : 4;
    EXPECT_EQ(rldi.ctx().num_entries, entries);
    EXPECT_EQ(calls::logged(c.moves ? "r_ldi_add" : "r_ldi_mod").size(), entries);
    // Byte 12 holds the path's number counted from one. Spare entries start over with the first
    // path, so three paths in four entries read 1, 2, 3, 1 and no entry is left with an old path.
    for (u32 i = 0; i < entries; ++i) EXPECT_EQ(entry(rldi, i)[12], i % c.paths + 1);
  }
  expect_clean_teardown();
}

// The three low bits of the counter stand for the 0x100 flag, lspa_in_ctx and prev_lspa. The walk
// is due if prev_lspa is set (4 to 7), or if the flag and lspa_in_ctx are set together (3). Either
// of those two alone (1 or 2) is not enough, which makes the condition bits >= 3.
TEST_F(RecursiveLdiTest, MovedLabelsAskForAWalk) {
  const auto rldi = hal::add(recursive_ldi({pair}));
  for (u32 bits = 0; bits < 8; ++bits) {
    rldi.attrs().ldi_flags = bits & 1 ? 0x100 : 0;
    rldi.attrs().lspa_in_ctx = bits >> 1;
    rldi.attrs().prev_lspa = bits >> 2;
    EXPECT_EQ(hal::modify(rldi), 0u);
    EXPECT_EQ(std::ranges::count(hal::last_update().walks, LABELS_MOVED), bits >= 3) << bits;
  }
}

// Only the child is modified here. It grows from two paths to five and so gets another block, and
// the entry of the recursive LDI above it has to name the new index and count without an update of
// its own from the test.
TEST_F(RecursiveLdiTest, ItFollowsAChildThatMoves) {
  const auto rldi = hal::add(recursive_ldi({pair}));
  EXPECT_EQ(hal::modify(pair, ldi_over({east, west, east, west, east})), 0u);
  EXPECT_THAT(entry(rldi), Links(0x20, 0x02, pair.ctx().ldi_tbl_idx, 5));
}

// The count of a next hop is the number of entries that name it. Path 0 of both LDIs shares one,
// hence 2, and path 1 exists only in the first LDI, hence 1. Dropping path 1 moves the LDI to a
// new block, and the count of the path that stays must come out at 2 again, neither doubled nor
// lost.
TEST_F(RecursiveLdiTest, Ipv6NextHopsAreHeldOncePerPath) {
  const auto rldi = hal::add(recursive_ldi({pair, triple}, FIB_HAL_PCODE_IPV6));
  const auto other = hal::add(recursive_ldi({pair}, FIB_HAL_PCODE_IPV6));
  const u32 first = field_of<u32>(entry(rldi, 0), 9), second = field_of<u32>(entry(rldi, 1), 9);
  EXPECT_EQ(card::compressed_next_hop_refs(first), 2u);
  EXPECT_EQ(card::compressed_next_hop_refs(second), 1u);

  EXPECT_EQ(hal::modify(rldi, recursive_ldi({pair}, FIB_HAL_PCODE_IPV6)), 0u);
  EXPECT_EQ(card::compressed_next_hop_refs(first), 2u);
  EXPECT_EQ(card::compressed_next_hop_refs(second), 0u);

  // Neither a walk that comes before the create nor the delete of such an LDI changes the count.
  const auto early = hal::declare(recursive_ldi({pair}, FIB_HAL_PCODE_IPV6));
  // Comparing the number of NP writes shows that the modify and the delete of an LDI that was not
  // created return success without touching the card at all.
  const u64 writes = card::np_writes();
  EXPECT_EQ(hal::modify(early, FIB_HAL_ACTION_MODIFY, {[](fib_hal_obj& obj) { obj.origin = 2; }}),
            0u);
  EXPECT_EQ(hal::remove(early), 0u);
  EXPECT_EQ(card::np_writes(), writes);
  EXPECT_EQ(card::compressed_next_hop_refs(first), 2u);

  EXPECT_EQ(hal::remove(other), 0u);
  EXPECT_EQ(card::compressed_next_hop_refs(first), 1u);
  expect_clean_teardown();
}

/// An LDI that holds something of everything: IPv6 next hops and a label stack on each path.
class RecursiveFailureTest : public RldiTest {
 protected:
  static u64 stacks_held() { return current_holdings()["external label stacks"]; }

  // Makes the shared child and the label stack on the first call and reuses them afterwards. A
  // test must therefore call this before it takes its current_holdings() baseline, or these two
  // objects would look like a leak.
  rldi_plan plan(size_t paths) {
    if (!inner_) {
      inner_ = hal::add(recursive_ldi({pair, triple}));
      stack_ = hal::add(label_stack({100, 101}));
    }
    auto made = recursive_ldi(std::vector<object_ref>(paths, inner_), FIB_HAL_PCODE_IPV6);
    for (u32 path = 0; path < paths; ++path) made.with(FIB_HAL_OBJECT_LSPA, stack_, path);
    return made;
  }

 private:
  object_ref inner_, stack_;
};

// Fails the calls of a create one after another. After each, the object must be fit for a delete
// that brings the holdings back to the baseline, and in the second pass also for another create
// first, which must not take a second share of what the failed one already holds.
TEST_F(RecursiveFailureTest, AFailedCreateCanBeRetriedOrDeleted) {
  const auto two_paths = plan(2);
  const holdings before = current_holdings();
  for (const bool retry : {false, true}) {
    rldi_object rldi;
    // The object is declared inside the callback, so each injected failure meets an LDI without
    // any state from the round before.
    for_each_failure([&] { return hal::create(rldi = hal::declare(two_paths)); },
                     [&](u32 rc, const std::string& failed) {
                       // Success is allowed in two cases only: nothing was failed, or the failed
                       // call was fib_hal_kord_oor_verify, whose status does not fail the create.
                       EXPECT_EQ(rc == 0, failed.empty() || failed == "fib_hal_kord_oor_verify");
                       if (rc && retry) {
                         EXPECT_EQ(hal::create(rldi), 0u);
                       }
                       EXPECT_EQ(hal::remove(rldi), 0u);
                       EXPECT_EQ(current_holdings(), before);
                     });
  }
}

TEST_F(RecursiveFailureTest, AFailedMoveKeepsTheOldBlock) {
  const auto small = plan(2), large = plan(3);
  const holdings before = current_holdings();
  for (const char* call : {"lookup_v6_compressed_nh", "kord_hw_ldi_alloc_lspa",
                           "fib_hal_kord_oor_unlock", "vyn_prm_srh_r_ldi_add"}) {
    SCOPED_TRACE(call);
    const auto rldi = hal::add(small);
    const auto blocks = card::blocks(table::r_ldi);
    const auto entries = card::entries(table::r_ldi);

    // The unlock is failed at its first call. The others are failed at their third, when two calls
    // have already succeeded, so that there are next hops, stacks or entries of the new block to
    // give back.
    calls::fail_nth(call, std::string_view(call).ends_with("unlock") ? 1 : 3);
    EXPECT_EQ(hal::modify(rldi, large), INJECTED_FAILURE);
    // A walk at this point would send the users to the block that was just given up.
    EXPECT_THAT(hal::last_update().walks, IsEmpty());
    EXPECT_EQ(card::blocks(table::r_ldi), blocks);
    EXPECT_EQ(card::entries(table::r_ldi), entries);
    // The next hop of path 0 is in both the old and the attempted block, so a count above 1 would
    // mean the failed move kept its own reference, and 0 that it released the old block's.
    EXPECT_EQ(card::compressed_next_hop_refs(field_of<u32>(entry(rldi), 9)), 1u);

    EXPECT_EQ(hal::remove(rldi), 0u);
    EXPECT_EQ(current_holdings(), before);
  }
}

TEST_F(RecursiveFailureTest, TheStacksThatEntriesNameLiveUntilNoEntryInUseNamesThem) {
  const auto two_paths = plan(2), three_paths = plan(3);
  const holdings before = current_holdings();
  const auto rldi = hal::add(two_paths);
  // Goes from each entry to the stack it names and reads the labels there, so a stack that was
  // freed or overwritten while an entry still names it shows up, which comparing the entries alone
  // would miss.
  const auto named_stacks = [&] {
    std::vector<std::vector<u32>> stacks;
    for (u32 i = 0; i < rldi.ctx().num_entries; ++i) {
      stacks.push_back(card::label_stack(field_of<u32>(entry(rldi, i), 32)));
    }
    return stacks;
  };
  const std::vector<std::vector<u32>> whole(2, {100, 101});

  // A rewrite or a move that fails leaves the entries with the stacks they had.
  for (const auto& [call, n, paths] : {std::tuple{"kord_hw_ldi_alloc_lspa", 2, &two_paths},
                                       std::tuple{"vyn_prm_srh_r_ldi_mod", 1, &two_paths},
                                       std::tuple{"kord_hw_ldi_alloc_lspa", 3, &three_paths},
                                       std::tuple{"vyn_prm_srh_r_ldi_add", 2, &three_paths}}) {
    SCOPED_TRACE(call);
    // The plan with two paths is rewritten in place and the one with three moves. The allocations
    // are failed at the last path, so the stacks taken for the earlier paths have to be returned
    // for the total to stay at 2.
    calls::fail_nth(call, n);
    EXPECT_EQ(hal::modify(rldi, *paths), INJECTED_FAILURE);
    EXPECT_EQ(named_stacks(), whole);
    EXPECT_EQ(stacks_held(), 2u);
  }

  // After a move the old block's stacks go with it, in the cleanup that follows the walk.
  calls::record();
  EXPECT_EQ(hal::modify(rldi, three_paths), 0u);
  const auto names = calls::logged_names();
  const auto cleanup = std::ranges::find(names, "cleanup");
  // Until the walk is over, users may still read the old entries, so no stack may be freed before
  // the cleanup. The cleanup then frees the two of the old block, and the three of the new one
  // remain.
  EXPECT_EQ(std::count(names.begin(), cleanup, "kord_hw_ldi_free_lspa"), 0);
  EXPECT_EQ(std::count(cleanup, names.end(), "kord_hw_ldi_free_lspa"), 2);
  EXPECT_EQ(stacks_held(), 3u);

  EXPECT_EQ(hal::remove(rldi), 0u);
  EXPECT_EQ(current_holdings(), before);
}

// A failed cleanup does not fail the modify, since the new block is already in use; its status is
// reported separately. What it left behind must stay known to the LDI, so that whichever operation
// comes next, a modify, a create or the delete, can release it.
TEST_F(RecursiveFailureTest, WhatACleanupCouldNotReleaseIsReleasedLater) {
  const auto small = plan(2), large = plan(3);
  const holdings before = current_holdings();
  const struct {
    const char* name;
    std::function<u32(rldi_object)> next;  ///< None: the delete comes next.
  } updates[] = {
      {"a modify", [&](rldi_object rldi) { return hal::modify(rldi, large); }},
      {"a create", [](rldi_object rldi) { return hal::create(rldi); }},
      {"the delete", nullptr},
  };
  for (const char* call : {"vyn_prm_srh_r_ldi_del", "kord_hw_ldi_free_lspa"}) {
    for (const auto& update : updates) {
      SCOPED_TRACE(std::string(call) + ", then " + update.name);
      // Other objects, such as the shared child, hold blocks and stacks too, so the expectations
      // below are counted on top of these figures.
      const size_t other_blocks = card::blocks(table::r_ldi).size();
      const u64 other_stacks = stacks_held();
      const auto rldi = hal::add(small);
      calls::fail_next(call);
      EXPECT_EQ(hal::modify(rldi, large), 0u);
      EXPECT_EQ(hal::last_update().cleanup_status, INJECTED_FAILURE);

      if (update.next) {
        EXPECT_EQ(update.next(rldi), 0u);
        // Only what the current entries use is still held.
        EXPECT_EQ(card::blocks(table::r_ldi).size(), other_blocks + 1);
        // The large plan has three paths with one stack each. More than that means that stacks of
        // the old block are still held.
        EXPECT_EQ(stacks_held(), other_stacks + 3);
      }
      EXPECT_EQ(hal::remove(rldi), 0u);
      EXPECT_EQ(current_holdings(), before);
    }
  }
}

TEST_F(RecursiveFailureTest, AnUpdateLeavesTheOldBlockToACleanupThatIsStillDue) {
  const auto small = plan(2), large = plan(3);
  const holdings before = current_holdings();
  // A HAL resets `post_process_req` only after the cleanup, so the next update may find it set.
  for (const auto& [cleanup_runs, word_still_set] :
       {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
    SCOPED_TRACE(cleanup_runs ? "the cleanup runs" : "the delete comes first");
    SCOPED_TRACE(word_still_set ? "post_process_req still set" : "post_process_req reset");
    const auto rldi = hal::add(small);
    const auto route = route_over(rldi);
    const u32 old_block = rldi.ctx().rldi_table_idx;
    // Reads the block from the route's entry on the card, because that is what decides whether the
    // old block may be freed.
    const auto route_names = [&] {
      return field_of<u32>(card::entry(table::ip_leaf, route.ctx().rdt_hw_idx), 28);
    };

    // The move's walk and cleanup are still to come, as with a HAL whose walk is pending.
    hal::redefine(rldi, large);
    update move(rldi, FIB_HAL_ACTION_MODIFY);
    // Calls the engine's modify directly. hal::modify would also run the walk and the cleanup, and
    // the state in between could not be seen.
    ASSERT_EQ(hal::spec(rldi.type())->modify(rldi.type(), &move.obj()), 0u);
    ASSERT_EQ(move.obj().post_process_req, 1u);
    const u32 new_block = rldi.ctx().rldi_table_idx;

    // The next update rewrites the new block in place, and the route keeps its whole old block.
    calls::record();
    if (word_still_set) {
      update again(rldi, FIB_HAL_ACTION_MODIFY);
      // Sets the word by hand to stand for a HAL that has not yet reset it. The engine must not
      // take it as a sign that the old block can go.
      again.obj().post_process_req = 1;
      EXPECT_EQ(hal::spec(rldi.type())->modify(rldi.type(), &again.obj()), 0u);
    } else {
      EXPECT_EQ(hal::modify(rldi, large), 0u);
    }
    EXPECT_THAT(calls::logged("r_ldi_del"), IsEmpty());
    // Three modifies and no delete mean that the second update reused the new block. Had it moved
    // again or freed the old block, the route, which still has not been walked, would name entries
    // that no longer exist.
    EXPECT_THAT(calls::logged("r_ldi_mod"), testing::SizeIs(3));
    EXPECT_EQ(rldi.ctx().rldi_table_idx, new_block);
    EXPECT_EQ(route_names(), old_block);
    EXPECT_THAT(audit_card(), IsEmpty());

    // The pending walk then moves the route, and the cleanup, or else the delete, frees the block.
    EXPECT_EQ(hal::walk_users(rldi), 0u);
    EXPECT_EQ(route_names(), new_block);
    if (cleanup_runs) {
      // The cleanup gets the context of the first update, the one that moved the block, although
      // another update has run since.
      EXPECT_EQ(hal::spec(rldi.type())->cleanup(rldi.type(), move.obj().ext_ctx), 0u);
      EXPECT_FALSE(card::is_reserved(table::r_ldi, old_block));
      EXPECT_THAT(audit_card(), IsEmpty());
    }
    // The route uses the LDI and has to go first. If no cleanup ran, the delete after it is the
    // last chance to free the old block.
    EXPECT_EQ(hal::remove(route), 0u);
    EXPECT_EQ(hal::remove(rldi), 0u);
    EXPECT_EQ(current_holdings(), before);
  }
}

TEST_F(RecursiveFailureTest, AFailedDeleteCanBeRepeated) {
  const auto two_paths = plan(2);
  const holdings before = current_holdings();
  for (const char* call : {"vyn_prm_srh_r_ldi_del", "kord_hw_ldi_free_lspa"}) {
    const auto rldi = hal::add(two_paths);
    // Failing the second of two calls leaves the LDI half released. The repeated delete has to
    // carry on with the rest and not release the first part twice.
    calls::fail_nth(call, 2);
    ASSERT_EQ(hal::remove(rldi), INJECTED_FAILURE) << call;
    EXPECT_EQ(hal::remove(rldi), 0u);
    EXPECT_EQ(current_holdings(), before);
  }
}

TEST_F(RecursiveLdiTest, AFullTableFallsBackOnThePoolAndEventsAreCounted) {
  // The counters run on from whatever happened before, so the test keeps a copy and compares only
  // the differences.
  std::vector<u64> before(ENGINE(kord_evt_stats), ENGINE(kord_evt_stats) + 11);
  config().table_size[table::r_ldi] = 0;
  const auto rldi = hal::add(recursive_ldi({pair, triple}));
  EXPECT_EQ(card::pool_use(table::r_ldi), 2u);

  config().pool_size[table::r_ldi] = 0;
  // Going from two paths to one needs a new block, and now neither the table nor the pool has one.
  // The update is refused, and the LDI must still be deletable.
  EXPECT_EQ(hal::modify(rldi, recursive_ldi({pair})), PRM_NO_SUFFICIENT_BLOCK);
  EXPECT_EQ(hal::remove(rldi), 0u);

  std::vector<u64> counted;
  for (u32 i = 0; i < before.size(); ++i) counted.push_back(ENGINE(kord_evt_stats)[i] - before[i]);
  EXPECT_THAT(counted, ElementsAre(1, 1, 1, 2, 1, 2, 1, 0, 2, 1, 2));
}

TEST_F(RecursiveLdiTest, TheShowPrintsTheContextAndEachPath) {
  const auto rldi = hal::add(recursive_ldi({pair, triple}));
  const u32 block = rldi.ctx().rldi_table_idx;

  const show_result shown = hal::show(rldi);
  EXPECT_EQ(shown.status, 0u);
  EXPECT_THAT(shown.text,
              testing::StartsWith(text_of("\nrLDI eng ctx:\n flags: 0x1, rldi_table_idx: 0x%x, "
                                          "num_entries: 0x2,\n urpf_ptr: 0x0, is_fastnrldi: 0x0\n"
                                          "\nR-LDI H/W Result for path 0 [index: %#x (BE)] "
                                          "(common to all NPs):\n",
                                          block, block)));
  EXPECT_THAT(shown.text, HasSubstr(text_of("path 1 [index: %#x (BE)]", block + 1)));

  show_result failing;
  // Fails the calls of a show one after another. Each failure must be returned, and the text
  // printed until then must be a prefix of the complete one, so nothing is printed after the
  // failure.
  for_each_failure([&] { return (failing = hal::show(rldi)).status; },
                   [&](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                     EXPECT_THAT(shown.text, testing::StartsWith(failing.text));
                   });
}

/// Reserves and writes a block as the HAL's own, for a PW-HE LDI to release.
u32 dummy_block(const np_table& table, u32 count) {
  prm_rsv_attr request{};
  request.np_id = PRM_ALL_NPS;
  request.num_request = count;
  // The reservation is made under the oor lock, which is released before the entries are written.
  // EXPECT_EQ is used because a function that returns a value cannot use ASSERT_EQ; the writes go
  // on even after a failed reserve.
  fib_hal_kord_oor_lock();
  EXPECT_EQ(table.reserve(IPV4_PRM_HANDLE, &request), 0u);
  fib_hal_kord_oor_unlock();
  for (u32 i = 0; i < count; ++i) {
    prm_attr write = make_key_request(request.base_lptr + i, table.image_size);
    EXPECT_EQ(table.add(IPV4_PRM_HANDLE, &write, 1), 0u);
  }
  return request.base_lptr;
}

TEST_F(RecursiveLdiTest, APwheLdiCarriesItsWordAndOwnsItsDummies) {
  start_in_leaf_mode();
  // One entry more than the 64 that the show prints, so that the limit can be seen: path 63
  // appears and path 64 does not.
  hal_pwhe_nrldi nrldi{{}, 65, {}, dummy_block(nr_ldi_table, 65)};
  hal_pwhe_leaf leaf{0, dummy_block(ip_leaf_table, 1)};
  // This route ends in a recursive LDI and the other in a light-weight one. Both are linked as
  // leaves, but only the first gets 0x08 in the second flag byte.
  const auto bgp_route = route_over(hal::add(recursive_ldi({route_over(pair)})));
  const auto igp_route = route_over(pair);

  auto plan = recursive_ldi({bgp_route, igp_route});
  plan.attrs.is_pwhe = 1;
  plan.attrs.pwhe_word = 0xABCDE;
  plan.attrs.pwhe_nrldi = &nrldi;
  plan.attrs.pwhe_leaf = &leaf;
  const auto rldi = hal::declare(plan);
  rldi.hal_ctx().is_pwhe = 1;
  ASSERT_EQ(hal::create(rldi), 0u);
  EXPECT_THAT(entry(rldi, 0), Links(0x24, 0x08, bgp_route.ctx().rdt_hw_idx, 1));
  EXPECT_THAT(entry(rldi, 0), ImageHas({{32, u32{0xABCDE}}}));
  EXPECT_THAT(entry(rldi, 1), Links(0x24, 0x00, igp_route.ctx().rdt_hw_idx, 1));

  const std::string text = hal::show(rldi).text;
  EXPECT_THAT(text, HasSubstr("\nPW-HE R-LDI H/W Result for path 1 "));
  EXPECT_THAT(text,
              HasSubstr(text_of("\n PW-HE LEAF H/W Result [index: %#x (BE)]", leaf.leaf_idx)));
  EXPECT_THAT(text, HasSubstr(text_of("\n PW-HE NR-LDI H/W Result for path 63 [Common to all NPs: "
                                      "index: %#x (BE)]\n",
                                      nrldi.ldi_tbl_idx + 63)));
  EXPECT_THAT(text, Not(HasSubstr("path 64")));

  // The first delete stops early, so the dummies must survive until the repeated one and be
  // released once. The test frees neither of them itself, and the teardown would show one that was
  // left.
  calls::fail_next("vyn_prm_srh_r_ldi_del");
  ASSERT_EQ(hal::remove(rldi), INJECTED_FAILURE);
  EXPECT_EQ(hal::remove(rldi), 0u);
  EXPECT_TRUE(hal::last_update().cleaned_up);
  expect_clean_teardown();
}

}  // namespace
