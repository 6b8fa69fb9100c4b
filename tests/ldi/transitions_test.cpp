// How an LDI moves between blocks, fasttrack, FastNRLDI and PBTS, and what failures leave behind.

#include "lwldi_test.h"
#include "standin_kord_hw.h"

namespace {

using testing::UnorderedElementsAre;

// Takes LDIs through modifies, failures and retries. The checks come back to three questions:
// which blocks are live, which walks were asked for, and whether an old block was freed before its
// users could move off it.
class TransitionTest : public LwldiTest {
 protected:
  // Class 0 gets bucket 0 and class 5 gets bucket 1, so `count` must be at least 2.
  ldi_plan classes(u32 count) const { return with_pbts(paths(count), {{0, 0, 1}, {5, 1, 1}}); }

  // Looks at the calls logged since the last calls::record(). Users may still point at an old
  // block until the walks are done, so a delete, release or resize ahead of the clean-up fails the
  // test.
  static void expect_nothing_freed_before_cleanup() {
    for (const std::string& name : calls::logged_names()) {
      if (name == "cleanup") return;
      EXPECT_THAT(name, Not(testing::ContainsRegex("nr_ldi_(del|release|buddy_resize)")));
    }
  }

  /// The card holds exactly the blocks that the context names, and class entries point into them.
  void expect_only_current_blocks(const lwldi_pd_ctx& ctx) const {
    std::vector<u32> owned{ctx.ldi_tbl_idx, ctx.fastnrldi, ctx.pbts_ldi_tbl_idx, ctx.fastpbts};
    // An index of 0 means that the LDI has no such block.
    std::erase(owned, 0);
    EXPECT_THAT(live_blocks(), testing::UnorderedElementsAreArray(owned));
    for (const u32 base : {ctx.ldi_tbl_idx, ctx.fastnrldi}) {
      // A block may be larger than the bucket count, as 5 buckets take 8 entries, but not smaller.
      EXPECT_GE(card::block_size(table::nr_ldi, base), base ? ctx.nbuckets : 0);
    }
    // Class 0 starts at bucket 0 in these tests, so its entry must name the base of the current
    // block; an entry that was not rewritten would still name the old one.
    EXPECT_EQ(first_range(ctx.pbts_ldi_tbl_idx), ctx.pbts_ldi_tbl_idx ? ctx.ldi_tbl_idx : 0);
    EXPECT_EQ(first_range(ctx.fastpbts), ctx.fastpbts ? ctx.fastnrldi : 0);
  }

  // Word 56 of a class entry is the index at which the range of that class begins.
  static u32 first_range(u32 base) { return base ? field_of<u32>(entry_at(base, 0), 56) : 0; }
};

TEST_F(TransitionTest, TheBlockIsKeptReplacedTrimmedOrHalved) {
  const auto ldi = hal::add(paths(3));
  // From 3, 4 still fits the block of 4; 9 needs 16 and moves; 8 halves 16 at the same base; 7
  // still needs 8; 2 would take two halvings, so it moves to a new block.
  const struct {
    u32 count;
    bool moves;
    u32 size;
  } steps[] = {{4, false, 4}, {9, true, 16}, {8, false, 8}, {7, false, 8}, {2, true, 2}};

  for (const auto& step : steps) {
    SCOPED_TRACE(step.count);
    const u32 old_base = ldi.ctx().ldi_tbl_idx;
    // What the table holds apart from this LDI. The total must later be this plus the new count,
    // so entries left behind in a shortened tail would show.
    const u32 other_entries = card::entry_count(table::nr_ldi) - ldi.ctx().nbuckets;
    calls::record();
    ASSERT_EQ(hal::modify(ldi, paths(step.count)), 0u);

    const u32 base = ldi.ctx().ldi_tbl_idx;
    EXPECT_EQ(base != old_base, step.moves);
    EXPECT_THAT(live_blocks(), ElementsAre(base));
    EXPECT_EQ(card::block_size(table::nr_ldi, base), step.size);
    EXPECT_EQ(card::entry_count(table::nr_ldi), other_entries + step.count);
    EXPECT_THAT(walks(), ElementsAre(LEAF_REWRITE));
    EXPECT_EQ(ldi.ctx().flags, 0x101u);
    expect_nothing_freed_before_cleanup();
    restart();
  }

  ldi.attrs().lw_flags.forwarding = 0;
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(walks(), IsEmpty());
  EXPECT_EQ(ldi.ctx().flags, 0x8001u);
  EXPECT_EQ(ldi.attrs().header.flags, 3u);
  expect_clean_teardown();
}

TEST_F(TransitionTest, AModifyChangesNothingWhileACleanupIsDueOrTheLdiIsInvalid) {
  const auto ldi = hal::add(paths(2));
  const fib_hal_obj_spec& slots = *hal::spec(FIB_HAL_OBJECT_NRLWLDI);
  const auto describe = [&](const ldi_plan& plan) {
    hal::redefine(ldi, &plan.attrs, plan.related);
  };

  describe(paths(5));
  update first(ldi, FIB_HAL_ACTION_MODIFY);
  // Calling the slot directly leaves out the clean-up, which is then still due.
  ASSERT_EQ(slots.modify(FIB_HAL_OBJECT_NRLWLDI, &first.obj()), 0u);
  // Answers 0 although nothing is changed: the LDI keeps its 5 buckets until the clean-up below
  // has run.
  EXPECT_EQ(hal::modify(ldi, paths(20)), 0u);
  EXPECT_EQ(ldi.ctx().nbuckets, 5);
  ASSERT_EQ(slots.cleanup(FIB_HAL_OBJECT_NRLWLDI, first.obj().post_process_ptr), 0u);

  // With these flags at 0 the LDI is not valid, and the modify again answers 0 without doing
  // anything; the plan after it brings the flags back.
  ldi.attrs().header.flags = 0;
  EXPECT_EQ(hal::modify(ldi), 0u);
  EXPECT_EQ(ldi.ctx().nbuckets, 5);
  ASSERT_EQ(hal::modify(ldi, paths(20)), 0u);
  expect_only_current_blocks(ldi.ctx());
  expect_clean_teardown();
}

TEST_F(TransitionTest, ADeferredLdiReservesItsBlockWhenItIsFirstProgrammed) {
  ldi_plan deferred = paths(4);
  // A deferred LDI is created without a block, so its first real modify has to reserve one and
  // have the leaves rewritten.
  deferred.attrs.sub_type = HAL_LWLDI_SUB_TYPE_DEFERRED;
  const auto ldi = hal::add(deferred);
  EXPECT_EQ(ldi.ctx().flags, 0x1001u);
  EXPECT_THAT(live_blocks(), IsEmpty());

  ASSERT_EQ(hal::modify(ldi, paths(2)), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_REWRITE));
  EXPECT_EQ(card::block_size(table::nr_ldi, ldi.ctx().ldi_tbl_idx), 2u);

  const auto label = hal::add(vpws_label(24000, hops[0]));
  // This LDI does get its block at the create, 4 entries for 3 paths, yet its first modify asks
  // for a leaf walk although the plan is the same.
  label.attrs().sub_type = FIB_HAL_LI_VC_ATTACHED;
  const auto pseudowire = hal::add(paths(3).with(FIB_HAL_OBJECT_LI, label));
  EXPECT_EQ(card::block_size(table::nr_ldi, pseudowire.ctx().ldi_tbl_idx), 4u);
  ASSERT_EQ(hal::modify(pseudowire), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK));
  expect_clean_teardown();
}

TEST_F(TransitionTest, OnePathEntersAndLeavesIpFasttrack) {
  start_with_fasttrack();
  const auto ldi = hal::add(paths(1));
  EXPECT_EQ(ldi.ctx().flags, 0x41u);
  EXPECT_EQ(ldi.ctx().fasttrack_nh_ref, &hops[0].tx.ctx());
  // A single path needs no bucket, since the context refers to the next hop directly; hence no
  // block is reserved.
  EXPECT_THAT(live_blocks(), IsEmpty());

  ldi.attrs().lw_type_flags.no_fasttrack = 1;
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_EQ(ldi.ctx().flags, 0x1u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK));
  EXPECT_THAT(bucket(ldi), ImageHas({{36, hops[0].tx.ctx().tx_adj}}));

  // Four blocks come from this: the ordinary one, the FastNRLDI one and a class block for each.
  // Going back to one path has to free them all, but not before the clean-up.
  ASSERT_EQ(hal::modify(ldi, with_fastnrldi(classes(2))), 0u);
  ASSERT_EQ(live_blocks().size(), 4u);
  calls::record();
  ASSERT_EQ(hal::modify(ldi, ldi_over({hops[2]})), 0u);
  EXPECT_EQ(ldi.ctx().fasttrack_nh_ref, &hops[2].tx.ctx());
  EXPECT_THAT(walks(), ElementsAre(LEAF_REWRITE, RLDI_WALK));
  EXPECT_THAT(live_blocks(), IsEmpty());
  expect_nothing_freed_before_cleanup();
  expect_clean_teardown();
}

TEST_F(TransitionTest, AFasttrackThatCannotBeSetUpIsNotRecorded) {
  start_with_fasttrack();
  const auto ldi = hal::add(paths(2));
  const ldi_plan single = paths(1);
  hal::redefine(ldi, &single.attrs, single.related);
  // The next hop loses its context between the test and the set-up.
  int fetches = 0;
  const tampering late_loss{.related = [&](u32 kind, u32, void*& buffer) {
    // The kind is compared first, so `fetches` counts next hops alone: fetch 1 passes, and from
    // fetch 2 on the context is gone.
    if (kind != FIB_HAL_OBJECT_PI_NH || ++fetches < 2) return;
    static_cast<nh_all*>(buffer)->u.tx.base.eng_pd_ctx = nullptr;
  }};

  EXPECT_EQ(hal::modify(ldi, FIB_HAL_ACTION_MODIFY, late_loss), 0x4B509000u);
  // Neither 0x1 (programmed) nor 0x40 (fasttrack) is set, and the bucket count is still that of
  // the old plan.
  EXPECT_EQ(ldi.ctx().flags & 0x41, 0u);
  EXPECT_EQ(ldi.ctx().nbuckets, 2);
  expect_clean_teardown();
}

TEST_F(TransitionTest, AMidpointLabelEntersAndLeavesMplsFasttrack) {
  const next_hop hop = add_next_hop(ifh::PORT_1, FIB_HAL_PCODE_MPLS);
  const auto label = hal::add(swap_label(24000, 16000, hop, FIB_HAL_LI_TE_MIDPOINT));
  const auto ldi = hal::add(ldi_over({hop}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, label));
  EXPECT_EQ(ldi.ctx().flags, 0x80001u);
  EXPECT_EQ(ldi.ctx().fasttrack_nh_ref, &hop.tx.ctx());
  EXPECT_EQ(ldi.ctx().mpls_special_val, &label.ctx());
  // Unlike IP fasttrack, MPLS fasttrack keeps a programmed bucket, to which the leaves can return.
  EXPECT_THAT(bucket(ldi), Not(IsEmpty()));

  // The next hop loses its context after the bucket is built.
  const u64 writes = card::np_writes();
  const tampering late_loss{.related = [&](u32 kind, u32, void*& buffer) {
    // A write count that differs from the one taken before the modify means that the bucket is on
    // the card, so the set-up of fasttrack is what meets the missing context.
    const bool written = card::np_writes() != writes;
    if (kind == FIB_HAL_OBJECT_PI_NH && written) {
      static_cast<nh_all*>(buffer)->u.tx.base.eng_pd_ctx = nullptr;
    }
  }};
  EXPECT_EQ(hal::modify(ldi, FIB_HAL_ACTION_MODIFY, late_loss), 0x4B509000u);
  // The bucket stands although the set-up failed: 0x1 stays, 0x80000 goes, and the leaves are
  // walked so that they use the bucket again.
  EXPECT_EQ(ldi.ctx().flags, 0x1u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK));
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_EQ(ldi.ctx().flags, 0x80001u);

  label.attrs().no_fasttrack = 1;
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_EQ(ldi.ctx().flags, 0x1u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK));
  expect_clean_teardown();
}

TEST_F(TransitionTest, FastNrldiIsSwitchedOnResizedAndSwitchedOff) {
  const auto ldi = hal::add(with_fastnrldi(paths(2)));
  const lwldi_pd_ctx& ctx = ldi.ctx();
  EXPECT_EQ(ENGINE(fib_hal_engine_fastnrldi_needed)(&ctx), 1u);

  // The create leaves the FastNRLDI block wanted, as the predicate has just said; this modify
  // reserves it and asks for walks of the leaves and of the recursive LDIs.
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK, RLDI_WALK));
  EXPECT_EQ(ENGINE(fib_hal_engine_fastnrldi_needed)(&ctx), 0u);
  // Word 144 is 0 here, while an ordinary bucket over the same next hop has its nhid there.
  EXPECT_THAT(entry_at(ctx.fastnrldi, 1), ImageHas({{36, hops[1].tx.ctx().tx_adj}, {144, u32{0}}}));

  const u32 first = ctx.fastnrldi;
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_EQ(ctx.fastnrldi, first);
  EXPECT_THAT(walks(), IsEmpty());

  calls::record();
  // Five paths outgrow both blocks of 2, so both are replaced by blocks of 8 and the users of each
  // have to be walked.
  ASSERT_EQ(hal::modify(ldi, with_fastnrldi(paths(5))), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_REWRITE, RLDI_WALK));
  EXPECT_EQ(card::block_size(table::nr_ldi, ctx.fastnrldi), 8u);
  expect_nothing_freed_before_cleanup();
  expect_only_current_blocks(ctx);

  ldi.attrs().hal_ctx.flags = 0x200;
  ASSERT_EQ(hal::modify(ldi), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK, RLDI_WALK));
  EXPECT_THAT(live_blocks(), ElementsAre(ctx.ldi_tbl_idx));
  EXPECT_EQ(ctx.flags, 0x1u);
}

TEST_F(TransitionTest, ClassEntriesNameTheirRangeOrThatOfClassZero) {
  // A triple is class, first bucket, number of buckets. Class 1 has no range of its own and takes
  // that of class 0, start 0 and count 2; class 5 has 4 buckets from bucket 4 on. Class 6 is given
  // with a count of 0, so its entry stays at 0 and does not fall back on class 0.
  const auto ldi = hal::add(with_pbts(paths(8), {{0, 0, 2}, {2, 2, 2}, {5, 4, 4}, {6, 0, 0}}));
  const lwldi_pd_ctx& ctx = ldi.ctx();
  const u32 starts[] = {0, 0, 2, 0, 0, 4, 0, 0};
  const u8 counts[] = {2, 2, 2, 2, 2, 4, 0, 2};

  for (u32 c = 0; c < 8; ++c) {
    EXPECT_THAT(entry_at(ctx.pbts_ldi_tbl_idx, c),
                ImageIs({{2, u8{0x08}},
                         {56, counts[c] ? vyn_prm_lptr_incr(ctx.ldi_tbl_idx, starts[c]) : 0},
                         {60, ctx.pbts_ldi_tbl_idx},
                         {64, counts[c]},
                         {68, card::ECMP_TABLE_BASES.nr_ldi}}));
  }
  // One element per bucket holds 1 << class: buckets 0 and 1 give 1, buckets 2 and 3 give 4,
  // buckets 4 to 7 give 32, and the ninth element, past the last bucket, is 0.
  EXPECT_THAT(std::vector(ctx.class_bitmap, ctx.class_bitmap + 9),
              ElementsAre(1, 1, 4, 4, 32, 32, 32, 32, 0));

  const u64 writes = card::np_writes();
  // This range runs from bucket 60 to 64 although the plan has two paths; the next plan names
  // class 8, while the classes go from 0 to 7. Both are refused before the first write, so the old
  // state stands.
  EXPECT_EQ(hal::modify(ldi, with_pbts(paths(2), {{0, 60, 5}})), u32{EINVAL});
  EXPECT_EQ(hal::modify(ldi, with_pbts(paths(2), {{8, 0, 1}})), u32{EINVAL});
  EXPECT_EQ(card::np_writes(), writes);
  EXPECT_EQ(ctx.nbuckets, 8);
  EXPECT_EQ(ctx.flags, 0x10101u);
}

TEST_F(TransitionTest, PbtsIsSwitchedOnResizedAndSwitchedOff) {
  const auto ldi = hal::add(with_fastnrldi(paths(8)));
  const lwldi_pd_ctx& ctx = ldi.ctx();
  ASSERT_EQ(hal::modify(ldi, with_fastnrldi(classes(8))), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK, RLDI_WALK));
  EXPECT_EQ(ctx.flags, 0x910001u);
  expect_only_current_blocks(ctx);

  // Recursive LDIs point at the FAST_PBTS block, which alone stays where it is.
  lwldi_pd_ctx old = ctx;
  calls::record();
  ASSERT_EQ(hal::modify(ldi, with_fastnrldi(classes(4))), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_REWRITE));
  EXPECT_THAT(live_blocks(),
              Not(Contains(testing::AnyOf(old.ldi_tbl_idx, old.fastnrldi, old.pbts_ldi_tbl_idx))));
  EXPECT_EQ(ctx.fastpbts, old.fastpbts);
  // An LDI without classes would have its block halved in place when going from 8 to 4; here the
  // old blocks are replaced, so that the old class entries keep pointing at a whole range until
  // the clean-up.
  EXPECT_THAT(calls::logged("resize_to_half"), IsEmpty());
  expect_nothing_freed_before_cleanup();
  expect_only_current_blocks(ctx);

  old = ctx;
  ASSERT_EQ(hal::walk_users(hops[0].view), 0u);
  EXPECT_EQ(ctx.pbts_ldi_tbl_idx, old.pbts_ldi_tbl_idx) << "a backwalk rewrites it in place";
  expect_only_current_blocks(ctx);

  ASSERT_EQ(hal::modify(ldi, with_fastnrldi(paths(4))), 0u);
  EXPECT_THAT(walks(), ElementsAre(LEAF_WALK, RLDI_WALK));
  EXPECT_THAT(live_blocks(), UnorderedElementsAre(ctx.ldi_tbl_idx, ctx.fastnrldi));
  expect_clean_teardown();
}

TEST_F(TransitionTest, ADeleteReportsAFailedReleaseAndCanBeRepeated) {
  const auto ldi = hal::add(with_fastnrldi(classes(2)));
  ASSERT_EQ(hal::modify(ldi), 0u);
  calls::fail_next("vyn_prm_srh_nr_ldi_del");
  EXPECT_EQ(hal::remove(ldi), INJECTED_FAILURE);
  // Both class blocks are still held and still named in the context, so a repeated removal can
  // find them.
  EXPECT_THAT(live_blocks(), UnorderedElementsAre(ldi.ctx().pbts_ldi_tbl_idx, ldi.ctx().fastpbts));
  expect_clean_teardown();
}

TEST_F(TransitionTest, ACreateWhoseModifyHadNoHandleKeepsItsBlock) {
  const tampering no_handle{.update = [](fib_hal_obj& obj) { obj.databuf->upd_thread = 0; }};
  // 0 means no retry, 2 fits the block that was kept, and 9 needs a block of 16, so the kept one
  // has to be given up.
  for (const u32 retried_with : {0, 2, 9}) {
    const auto ldi = hal::declare(paths(2));
    update create(ldi, FIB_HAL_ACTION_CREATE);
    // The create slot alone reserves the block; the modify that should fill it then fails for want
    // of a handle.
    ASSERT_EQ(hal::spec(ldi.type())->create(ldi.type(), &create.obj()), 0u);
    EXPECT_EQ(hal::modify(ldi, FIB_HAL_ACTION_CREATE, no_handle), u32{EINVAL});
    ASSERT_EQ(live_blocks().size(), 1u);

    if (retried_with) {
      const ldi_plan plan = paths(retried_with);
      hal::redefine(ldi, &plan.attrs, plan.related);
      ASSERT_EQ(hal::create(ldi), 0u);
      expect_only_current_blocks(ldi.ctx());
    }
    ASSERT_EQ(hal::remove(ldi), 0u);
    EXPECT_THAT(live_blocks(), IsEmpty());
  }
}

TEST_F(TransitionTest, AFailedModifyStillCountsAsProgrammedOnlyIfItNeverBegan) {
  const auto ldi = hal::add(paths(2));
  const u32 block = ldi.ctx().ldi_tbl_idx;
  const tampering no_handle{.update = [](fib_hal_obj& obj) { obj.databuf->upd_thread = 0; }};
  EXPECT_EQ(hal::modify(ldi, FIB_HAL_ACTION_MODIFY, no_handle), u32{EINVAL});
  // A modify without a handle touches nothing, so 0x1 stays. The one below fails at a write and
  // loses 0x1, but keeps the old block and its count of 2; the block of 8 for five paths is given
  // back.
  EXPECT_EQ(ldi.ctx().flags, 0x101u);

  calls::fail_next("vyn_prm_srh_nr_ldi_add");
  EXPECT_EQ(hal::modify(ldi, paths(5)), INJECTED_FAILURE);
  EXPECT_EQ(ldi.ctx().flags, 0x100u);
  EXPECT_EQ(ldi.ctx().nbuckets, 2);
  EXPECT_THAT(live_blocks(), ElementsAre(block));
  expect_clean_teardown();
}

TEST_F(TransitionTest, NoFailureOfACreateLeaksABlock) {
  for (const bool retry : {false, true}) {
    // Declared outside the lambda, so that the check sees the object on which the create has just
    // run; each run declares a new one.
    ldi_object ldi;
    for_each_failure([&] { return hal::create(ldi = hal::declare(classes(3))); },
                     [&](u32 rc, const std::string&) {
                       if (rc && retry) {
                         ASSERT_EQ(hal::create(ldi), 0u);
                       }
                       // This holds right after a failure too: a reserved block is either named in
                       // the context or already given back.
                       expect_only_current_blocks(ldi.ctx());
                       ASSERT_EQ(hal::remove(ldi), 0u);
                       EXPECT_THAT(live_blocks(), IsEmpty());
                     });
  }
  expect_clean_teardown();
}

TEST_F(TransitionTest, NoFailureOfAModifyLosesABlockOrFreesOneUnderItsUsers) {
  start_with_fasttrack();
  const auto both = [&](u32 count) { return with_fastnrldi(classes(count)); };
  // The first four pairs keep the block (3 to 4, 5 to 8), replace it (3 to 5) or halve it (5 to 3,
  // from 8 to 4). The next two leave and enter fasttrack, and the rest switch on, resize or
  // rewrite the FastNRLDI and class blocks.
  const struct {
    ldi_plan from, to;
    u32 origin = FIB_HAL_ORIGIN_DIRECT;
  } cases[] = {
      {paths(3), paths(4)},
      {paths(3), paths(5)},
      {paths(5), paths(8)},
      {paths(5), paths(3)},
      {paths(1), paths(2)},
      {both(2), paths(1)},
      {with_fastnrldi(paths(2)), with_fastnrldi(paths(2))},
      {paths(2), both(3)},
      {both(4), both(2)},
      {both(2), both(2), FIB_HAL_ORIGIN_BACKWALK},
  };

  for (const auto& c : cases) {
    for (const bool retry : {false, true}) {
      SCOPED_TRACE(testing::Message() << "case " << &c - cases << ", retry " << retry);
      const tampering origin{.update = [&](fib_hal_obj& obj) { obj.origin = c.origin; }};
      const auto entries = card::entries(table::nr_ldi);
      ldi_object ldi;
      lwldi_pd_ctx old;
      const auto set_up = [&] {
        ldi = hal::add(c.from);
        // The second pass is needed because a FastNRLDI block is not reserved by the create.
        ASSERT_EQ(hal::modify(ldi), 0u);
        old = ldi.ctx();
        // Describes the target without applying it, so that each call of `modify` works towards it
        // and can be repeated.
        hal::redefine(ldi, &c.to.attrs, c.to.related);
      };
      const auto modify = [&] { return hal::modify(ldi, FIB_HAL_ACTION_MODIFY, origin); };

      set_up();
      for_each_failure(modify, [&](u32 rc, const std::string& failed) {
        const lwldi_pd_ctx& ctx = ldi.ctx();
        if (failed == "vyn_prm_srh_nr_ldi_add") {
          EXPECT_EQ(rc, INJECTED_FAILURE);
        }
        // After a clean-up that failed, old blocks may still be live without being named in the
        // context, so they are compared only when it succeeded.
        if (hal::last_update().cleanup_status == 0) expect_only_current_blocks(ctx);
        // Users that are not walked would keep the old index after its block has been freed.
        if (ctx.ldi_tbl_idx != old.ldi_tbl_idx || ctx.pbts_ldi_tbl_idx != old.pbts_ldi_tbl_idx) {
          EXPECT_THAT(walks(), Not(IsEmpty()));
        }
        // Recursive LDIs point at the FAST_PBTS block if there was one, otherwise at the FastNRLDI
        // block; their walk is due when the one they used has changed.
        if (old.fastpbts ? ctx.fastpbts != old.fastpbts
                         : old.fastnrldi && ctx.fastnrldi != old.fastnrldi) {
          EXPECT_THAT(walks(), Contains(RLDI_WALK));
        }
        if (retry) {
          ASSERT_EQ(modify(), 0u);
          EXPECT_EQ(ctx.nbuckets, c.to.attrs.header.nbuckets);
          expect_only_current_blocks(ctx);
        }
        ASSERT_EQ(hal::remove(ldi), 0u);
        EXPECT_THAT(live_blocks(), IsEmpty());
        EXPECT_EQ(card::entries(table::nr_ldi), entries);
        // The run without a failure is the last one. An LDI set up after it would stay on the card
        // and be counted in the entries that the next round takes as its starting point.
        if (!failed.empty()) set_up();
      });
    }
  }
  expect_clean_teardown();
}

}  // namespace
