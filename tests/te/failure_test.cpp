// Tunnels when the platform refuses or the HAL leaves something out.

#include "builders/frr.h"
#include "card_audit.h"
#include "standin_nhtbl.h"
#include "te_test.h"

namespace {

// Three kinds of tunnel are created with a failure at one step after another: one that names its
// tx next hop by id, an incomplete TP tunnel and a protected one. A create that fails must give
// back everything it took, and the same object must then be creatable.
TEST_F(TeTest, CreateThatFailsAtAnyStepLeavesNothing) {
  auto with_nhid = te_tunnel(add_next_hop(ifh::PORT_3, FIB_HAL_PCODE_MPLS));
  with_nhid.attrs.l2nh_tx_nhid = path.tx.attrs().nhid;
  auto incomplete_tp = tp_tunnel({});
  incomplete_tp.attrs.incomplete = 1;
  // Taken once the plans' own next hops exist, so that a later difference can only come from the
  // tunnels.
  const holdings before = current_holdings();

  for (const auto& plan : {with_nhid, incomplete_tp, protected_tp_tunnel(path, {}, path, {})}) {
    // Declared outside the callbacks because each attempt puts a newly declared object here, and
    // the second callback then retries and removes that same one.
    tunnel_object tunnel;
    for_each_failure(
        [&] { return hal::create(tunnel = hal::declare(plan), protects(0x777, 0x888)); },
        [&](u32 rc, const std::string& failed) {
          // A refused platform call passes its own status up, except that a refused reservation
          // comes back as 11.
          if (failed.starts_with("vyn_prm_srh_")) {
            EXPECT_EQ(rc, failed.ends_with("_reserve") ? 11 : INJECTED_FAILURE);
          }
          // Some failures may not fail the create, so rc can be 0 here. The retry is made only
          // after a real failure; the checks below hold on both ways through.
          if (rc) {
            EXPECT_EQ(current_holdings(), before);
            EXPECT_EQ(hal::create(tunnel, protects(0x777, 0x888)), 0u);
          }
          EXPECT_THAT(entry_of(tunnel, 3), Not(IsEmpty()));
          EXPECT_EQ(hal::remove(tunnel), 0u);
          EXPECT_EQ(current_holdings(), before);
        });
  }
}

// The add is refused, and so is the release that should undo the reservation. One te_nh entry
// stays reserved after the first create, and the second create must take it into account, or the
// teardown would find it left over.
TEST_F(TeTest, RetriedCreateFinishesAnUndoThatStopped) {
  const auto tunnel = hal::declare(tp_tunnel(path));
  calls::fail_next(TE_ADD, PRM_INVALID_DATA);
  calls::fail_next(TE_RELEASE, PRM_INVALID_DATA);
  EXPECT_EQ(hal::create(tunnel), PRM_INVALID_DATA);
  ASSERT_EQ(card::reserved_count(table::te_nh), 1u);

  EXPECT_EQ(hal::create(tunnel), 0u);
  expect_clean_teardown();
}

TEST_F(TeTest, FailedStatisticsDoNotReleaseAnotherTunnelsEntry) {
  const auto carrier = hal::add(te_tunnel(path, BACKUP_TUNNEL));
  const auto tunnel = hal::add(te_tunnel({}));
  // The failure lasts, as both the modify and the create below have to run into it.
  calls::fail_always("fib_hal_kord_te_nh_alloc_stats");
  EXPECT_EQ(hal::modify(tunnel, te_tunnel_over(carrier, path)), INJECTED_FAILURE);
  // The modify failed only after it had stored the carrier's index as this tunnel's backup. The
  // tunnel now names an entry that belongs to another object, which the undo of the failed create
  // must leave reserved.
  ASSERT_EQ(tunnel.ctx().bkup_te_nh, carrier.ctx().te_nh_idx);

  tunnel.attrs().incomplete = 1;
  EXPECT_EQ(hal::create(tunnel), INJECTED_FAILURE);
  EXPECT_TRUE(card::is_reserved(table::te_nh, carrier.ctx().te_nh_idx));
  EXPECT_EQ(event(18), 1u);
  expect_clean_teardown();
}

// Each relabelling uses a label of its own, so the entries tell which modify last reached them.
TEST_F(TeTest, RefusalOfOneNpIsReportedAndOnlyInvalidDataStopsTheRest) {
  const auto tunnel = hal::add(te_tunnel(path));
  const auto relabel = [&](u32 label, const char* call, u32 status) {
    calls::fail_next(call, status);
    return hal::modify(tunnel, te_tunnel(path, {.local_label = label}));
  };

  // One refused write keeps label 100 neither from NP 3 nor from the collapse entry, yet its
  // status is still what the modify returns.
  EXPECT_EQ(relabel(100, TE_MOD, INJECTED_FAILURE), INJECTED_FAILURE);
  EXPECT_THAT(entry_of(tunnel, 3), ImageHas({{20, u32{100}}}));
  EXPECT_THAT(collapse_of(tunnel), ImageHas({{32, u32{100}}}));

  // Recording starts here so that the log holds the next modify's calls. A single TE_MOD in it
  // shows that, after invalid data, neither another NP nor the collapse entry was tried.
  calls::record();
  EXPECT_EQ(relabel(200, TE_MOD, PRM_INVALID_DATA), PRM_INVALID_DATA);
  EXPECT_THAT(calls::logged_names("vyn_prm_srh_"), ElementsAre(TE_MOD));
  EXPECT_THAT(card::debug_messages(), Contains("ll 200 ifh 5e0 te_nh mod failure"));

  EXPECT_EQ(relabel(300, "vyn_prm_srh_tx_adj_mod", INJECTED_FAILURE), INJECTED_FAILURE);
  EXPECT_THAT(collapse_of(tunnel, 3), ImageHas({{32, u32{300}}}));
  // EEXIST from a write counts as success.
  EXPECT_EQ(relabel(400, TE_MOD, EEXIST), 0u);
}

TEST_F(TeTest, RefusedTpBackupIsReportedAndOnlyInvalidDataHoldsUpThePrimaryPath) {
  const auto tunnel = add_with(protected_tp_tunnel(path, {}, path, {}), protects(0x777));
  const auto relabel = [&](u32 label, u32 status) {
    tunnel.attrs().local_label = label;
    calls::fail_next(TE_MOD, status);
    return hal::modify(tunnel, FIB_HAL_ACTION_MODIFY, protects(0x777));
  };

  // The refusal hits the first TE_MOD of each modify, the backup entry's. With an ordinary failure
  // the primary entry still gets label 100; with invalid data the modify stops before it, so the
  // primary entry keeps 100 and never shows 200.
  EXPECT_EQ(relabel(100, INJECTED_FAILURE), INJECTED_FAILURE);
  EXPECT_EQ(relabel(200, PRM_INVALID_DATA), PRM_INVALID_DATA);
  EXPECT_THAT(entry_of(tunnel), ImageHas({{20, u32{100}}}));
}

// Every modify here carries label 100, so an unchanged image proves that nothing was written. A
// tunnel with no path at all is accepted with status 0, while a missing carrier, a missing
// protection object or a view in place of the next hop gives 22.
TEST_F(TeTest, MissingRelatedObjectsKeepTheOldEntry) {
  const auto other = hal::add(te_tunnel(path, BACKUP_TUNNEL));
  const auto tunnel = hal::add(te_tunnel(path));
  const image before = entry_of(tunnel);
  const te_options relabelled{.local_label = 100};

  EXPECT_EQ(hal::modify(tunnel, te_tunnel({}, relabelled)), 0u);
  EXPECT_EQ(hal::modify(tunnel, te_tunnel_over({}, path, relabelled)), 22u);
  EXPECT_EQ(hal::modify(tunnel, protected_te_tunnel(path, {}, other, relabelled)), 22u);
  EXPECT_EQ(hal::modify(tunnel, te_tunnel(hal::add(next_hop_view(path.tx)), relabelled)), 22u);
  EXPECT_EQ(entry_of(tunnel), before);
}

TEST_F(TeTest, ProtectedTpTunnelWithoutItsBackupPathNamesAPlaceholder) {
  const next_hop backup = add_next_hop(ifh::PORT_3);
  const auto tunnel = hal::declare(protected_tp_tunnel(path, hal::add(mpls_tp_protect(path)),
                                                       backup, hal::add(mpls_tp_protect(backup))));
  // The backup path exists, but its lookup is withheld from this one create. The plain modify
  // further down therefore finds it and can complete the entry.
  const tampering no_backup_path{.related = [](u32 kind, u32, void*& buffer) {
    if (kind == HELPER_NH_ALL) buffer = nullptr;
  }};
  ASSERT_EQ(hal::create(tunnel, no_backup_path), 0u);
  // The index is kept because the primary entry already names it: the modify must fill this same
  // entry in place, and the remove must release it.
  const u32 backup_entry = tunnel.ctx().bkup_te_nh;
  EXPECT_THAT(entry_of(tunnel), ImageHas({{16, backup_entry}}));
  EXPECT_THAT(card::entry(table::te_nh, backup_entry), ImageIs({{0, u8{0x01}}}));
  EXPECT_THAT(audit_card(), IsEmpty());

  ASSERT_EQ(hal::modify(tunnel), 0u);
  EXPECT_THAT(card::entry(table::te_nh, backup_entry), ImageHas({{4, backup.rx.ctx().rx_adj}}));
  ASSERT_EQ(hal::remove(tunnel), 0u);
  EXPECT_FALSE(card::is_reserved(table::te_nh, backup_entry));
}

TEST_F(TeTest, RepeatedDeleteFinishesWhatARefusalLeft) {
  const next_hop backup = add_next_hop(ifh::PORT_3);
  const holdings before = current_holdings();
  // `nth` counts the calls of `call` made by the remove, so the same function can be refused at
  // different entries.
  const struct {
    bool tp;
    const char* call;
    u32 nth;
  } cases[] = {
      {false, "vyn_prm_srh_tx_adj_del", 1},
      {false, TE_DEL, 1},
      {false, TE_DEL, 2},  // The companion.
      {false, "fib_hal_nhtbl_entry_set", 1},
      {true, "fib_hal_nhtbl_entry_set", 1},
      {true, TE_DEL, 2},  // The backup entry, which must be deleted again and not just released.
  };
  // Both kinds of refusal are tried, since invalid data can end a sequence of writes that another
  // failure lets go on.
  for (const u32 status : {PRM_INVALID_DATA, INJECTED_FAILURE}) {
    for (const auto& [tp, call, nth] : cases) {
      SCOPED_TRACE(std::string(call) + " " + std::to_string(nth) + ": " + std::to_string(status));
      const auto tunnel = add_with(tp ? protected_tp_tunnel(path, {}, backup, {}) : te_tunnel(path),
                                   protects(0x777));
      // A TP tunnel takes no companion and answers 22, which is why its second TE_DEL is the
      // backup entry's and not a companion's.
      ASSERT_EQ(add_companion(tunnel), tp ? 22u : 0u);

      calls::record();
      calls::fail_nth(call, nth, status);
      // The first remove reports the refusal as it came, and the second must finish the work. No
      // release may be logged in either, as an entry that was written has to be deleted.
      ASSERT_EQ(hal::remove(tunnel), status);
      EXPECT_EQ(hal::remove(tunnel), 0u);
      EXPECT_THAT(calls::logged(TE_RELEASE), IsEmpty());
      EXPECT_EQ(current_holdings(), before);
    }
  }
}

}  // namespace
