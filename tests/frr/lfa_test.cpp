/*
 * Checks the LFA protect and backup objects by reading back the rx_adj and te_nh entries they
 * leave on the card. A protect owns a special rx entry. A backup over a neighbour adds a second
 * special rx entry and two te_nh entries, of which the primary one names both the protect's rx
 * entry and the backup te_nh entry. The tests drive creates, switch-overs, rewrites, failures and
 * deletes through the hal calls, then compare images, contexts and holdings. A protect has to
 * exist before its backup, because the backup reads the protect's context and stores the primary
 * path's tx adjacency in it.
 */
#include "builders/ldi.h"
#include "fib_hal_kord_rsrc.h"
#include "frr_test.h"
#include "standin_nhtbl.h"

namespace {

class LfaTest : public FrrTest {
 protected:
  // Looks the index up in the backup's context on each call, so it follows an entry that a modify
  // has newly reserved.
  static image backup_rx(const lfa_pair& pair) {
    return rx_entry(pair.backup.ctx().backup.rx_adj_idx);
  }

  // Both paths of the load balancing run over the alternate. A backup over this tunnel gets no
  // special rx entry, unlike one over the tunnel of add_backup_tunnel.
  object<hal_te_nh> add_sr_tunnel() const {
    const auto ldi = hal::add(ldi_over({alternate, alternate}));
    return hal::add(sr_te_tunnel(ldi, ldi, 2));
  }
};

TEST_F(LfaTest, ThePrimaryEntryNamesTheBackupsOnEveryRunningNp) {
  hal::set_update_thread(3);
  calls::record();
  const lfa_pair pair = add_lfa(primary, alternate);
  const auto& ctx = pair.backup.ctx();

  EXPECT_EQ(rx_entry(special_rx(pair.protect)), up(primary));
  EXPECT_NE(ctx.backup.rx_adj_idx, special_rx(pair.protect));
  // The backup's special entry has its own index but starts with the primary's image; the
  // alternate's image appears only after a switch-over.
  EXPECT_EQ(backup_rx(pair), up(primary));
  for (const u32 np : {1, 3}) {
    // The primary entry receives through the protect's special entry, not through the neighbour's
    // own rx adjacency, so a rewrite of that special entry is enough to redirect it. The backup
    // entry below uses the alternate's ordinary rx adjacency.
    EXPECT_THAT(te_entry(ctx.pri_te_nh, np), ImageIs({{1, u8{1}},
                                                      {4, special_rx(pair.protect)},
                                                      {8, primary.tx.ctx().tx_adj},
                                                      {16, ctx.bakup_te},
                                                      {40, card::np_stats_base(np)},
                                                      {56, primary.tx.attrs().nhid}}));
    EXPECT_THAT(te_entry(ctx.bakup_te, np), ImageIs({{1, u8{1}},
                                                     {4, alternate.rx.ctx().rx_adj},
                                                     {8, alternate.tx.ctx().tx_adj},
                                                     {40, card::np_stats_base(np)},
                                                     {56, alternate.tx.attrs().nhid}}));
  }
  // The first write is the backup entry. The primary entry names it at offset 16, so it must be in
  // place before the primary one is written.
  EXPECT_THAT(calls::logged(TE_ADD).at(0).args, ElementsAre(IPV4_PRM_HANDLE, 1, 0, ctx.bakup_te));
  // A neighbour as backup gives 0x7. Over a tunnel the value is 0x3 or 0x2, since the te_nh entry
  // then belongs to the tunnel.
  EXPECT_EQ(ctx.flags, 0x7u);

  // Everything the pair holds must still be known after a restart, or the teardown could not
  // release it.
  restart();
  expect_clean_teardown();
}

TEST_F(LfaTest, AnEntryCarriesNoNhidThatCannotBeUsed) {
  // Byte 1 and the word at 56 go together: an entry with a usable nhid has 1 and the nhid, one
  // without has 0 in both.
  const std::vector<image_field> no_nhid = {{1, u8{0}}, {56, u32{0}}};
  // Only the alternate is incomplete, so only the backup entry is looked at here.
  alternate.tx.attrs().incomplete = 1;
  EXPECT_THAT(te_entry(add_lfa(primary, alternate).backup.ctx().bakup_te), ImageHas(no_nhid));

  card_config card;
  card.caps.frr_nhid_supported = 0;
  // Starts a new card and replaces both next hops, so the incomplete mark set above no longer
  // plays a part and the capability alone removes the nhid.
  start_with(card);
  const auto& ctx = add_lfa(primary, alternate).backup.ctx();
  EXPECT_THAT(te_entry(ctx.pri_te_nh), ImageHas(no_nhid));
  EXPECT_THAT(te_entry(ctx.bakup_te), ImageHas(no_nhid));
}

TEST_F(LfaTest, AnMplsPairNamesTheNhindexEntriesOfBothPaths) {
  const next_hop labelled = add_next_hop(ifh::PORT_1, FIB_HAL_PCODE_MPLS);
  const next_hop labelled_alternate = add_next_hop(ifh::PORT_3, FIB_HAL_PCODE_MPLS);
  const auto protect = hal::add(lfa_protect(labelled));
  const auto backup = hal::declare(lfa_backup(protect, labelled, labelled_alternate));
  calls::fail_next("fib_hal_nhid_ip2mpls");
  EXPECT_EQ(hal::create(backup), INJECTED_FAILURE);
  // The create fails because an nhid could not be mapped, and must not keep a te_nh entry
  // reserved.
  EXPECT_EQ(card::reserved_count(table::te_nh), 0u);

  ASSERT_EQ(hal::create(backup), 0u);
  const auto& ctx = backup.ctx();
  for (const auto& [entry, path] :
       {std::pair(ctx.pri_te_nh, labelled), {ctx.bakup_te, labelled_alternate}}) {
    // An MPLS entry carries the mapped key rather than the nhid of the path, and that key must
    // lead to an existing nhindex entry.
    const u32 key = card::mpls_nhid(path.tx.attrs().nhid);
    EXPECT_THAT(te_entry(entry), ImageHas({{1, u8{1}}, {56, key}}));
    EXPECT_THAT(card::entry(table::nhindex, key), Not(IsEmpty()));
  }

  // A rewrite whose nhid cannot be mapped still refreshes the special entry, and writes no te_nh.
  calls::fail_next("fib_hal_nhid_ip2mpls");
  calls::record();
  EXPECT_EQ(hal::modify(backup), INJECTED_FAILURE);
  EXPECT_THAT(calls::logged(RX_ADD), testing::SizeIs(1));
  EXPECT_THAT(calls::logged("te_nh"), IsEmpty());
  expect_clean_teardown();
}

TEST_F(LfaTest, ASpecialPrimaryPathLendsItsTxAdjacency) {
  const spl_adj_rec* ipv6 = ENGINE(spl_adj)[1];
  const auto protect = hal::add(lfa_protect(primary));
  const next_hop special = add_special_next_hop(1, FIB_HAL_PCODE_IPV6);

  // Type 1 lends the adjacency of record 1, but type 4 that of record 2, so the type is not used
  // directly as an index. Types 0 and 9 have no record and give 0.
  for (const auto& [type, tx] :
       {std::pair(1u, ipv6[1].tx_adj), {4u, ipv6[2].tx_adj}, {0u, 0u}, {9u, 0u}}) {
    special.special.attrs().nh_spl_type = type;
    const auto backup = hal::add(lfa_backup(protect, special, alternate));
    EXPECT_THAT(te_entry(backup.ctx().pri_te_nh), ImageHas({{1, u8{0}}, {8, tx}})) << type;
    // Creating the backup also stores the primary path's tx adjacency in the context of the
    // protect.
    EXPECT_EQ(protect.ctx().tx_adj, tx);
  }
}

TEST_F(LfaTest, ARewriteMovesThePrimaryEntryBetweenANeighbourAndASpecialNextHop) {
  const next_hop special = add_special_next_hop(FIB_HAL_NH_SPL_NULL, FIB_HAL_PCODE_IPV6);
  const spl_adj_rec* ipv6 = ENGINE(spl_adj)[FIB_HAL_PROTO_IPV6];
  const u32 special_tx = ipv6[FIB_HAL_NH_SPL_NULL].tx_adj;
  const u32 neighbour_tx = primary.tx.ctx().tx_adj;
  ASSERT_NE(special_tx, neighbour_tx) << "a move that kept the old adjacency would not show";

  // The protect stays over its receive path; only the path that the primary entry sends to moves.
  const struct {
    const char* move;
    const next_hop& from;
    const next_hop& to;
    u32 tx;
    u32 nhid;
  } moves[] = {
      {"neighbour to special", primary, special, special_tx, 0},
      {"special to neighbour", special, primary, neighbour_tx, primary.tx.attrs().nhid},
  };
  for (const auto& [move, from, to, tx, nhid] : moves) {
    for (const u32 action : {FIB_HAL_ACTION_CREATE, FIB_HAL_ACTION_MODIFY}) {
      SCOPED_TRACE(testing::Message() << move << ", action " << action);
      const auto protect = hal::add(lfa_protect(primary));
      const auto backup = hal::add(lfa_backup(protect, from, alternate));
      const auto& ctx = backup.ctx();
      const u32 primary_entry = ctx.pri_te_nh;
      const u32 backup_entry = ctx.bakup_te;
      // The stored adjacency must differ from the target before the move, otherwise the check
      // after it would pass without any update.
      ASSERT_NE(protect.ctx().tx_adj, tx);
      // Changes what the backup points at without running an update, so that the repeated CREATE
      // or the MODIFY below is what applies it.
      hal::redefine(backup, lfa_backup(protect, to, alternate));
      const holdings before = current_holdings();

      calls::record();
      ASSERT_EQ(recreate(backup, action, {}), 0u);
      // No new index may be reserved: both te_nh entries are rewritten in place, so whatever names
      // them stays valid.
      EXPECT_THAT(calls::logged(TE_RESERVE), IsEmpty());
      EXPECT_EQ(ctx.pri_te_nh, primary_entry);
      EXPECT_EQ(ctx.bakup_te, backup_entry);
      for (const u32 np : {1, 3}) {
        // For the move to the special next hop nhid is 0, so byte 1 and the word at 56 are both 0.
        // For the move back they are 1 and the primary's nhid.
        EXPECT_THAT(te_entry(primary_entry, np), ImageIs({{1, u8(nhid ? 1 : 0)},
                                                          {4, special_rx(protect)},
                                                          {8, tx},
                                                          {16, backup_entry},
                                                          {40, card::np_stats_base(np)},
                                                          {56, nhid}}))
            << "NP " << np;
      }
      EXPECT_EQ(protect.ctx().tx_adj, tx);
      // Buckets that copied the protect's old adjacency copy the new one.
      EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{30, 0x20, 5, 1}));
      EXPECT_EQ(current_holdings(), before);
    }
  }
  expect_clean_teardown();
}

TEST_F(LfaTest, ATunnelsEntryServesAsTheBackupsAndOutlivesIt) {
  // Over the backup tunnel the pair has flags 0x3 and a special rx entry; over the SR-TE tunnel it
  // has 0x2 and rx index 0.
  for (const auto& [tunnel, flags] :
       {std::pair(add_backup_tunnel(), 0x3u), {add_sr_tunnel(), 0x2u}}) {
    const lfa_pair pair = add_lfa(primary, tunnel);
    EXPECT_EQ(pair.backup.ctx().flags, flags);
    EXPECT_EQ(pair.backup.ctx().backup.rx_adj_idx != 0, flags == 0x3);
    // The primary entry names the tunnel's own te_nh entry, so the backup does not own it and must
    // leave it in place when deleted.
    EXPECT_THAT(te_entry(pair.backup.ctx().pri_te_nh), ImageHas({{16, tunnel.ctx().te_nh_idx}}));

    EXPECT_EQ(switch_over(pair), 0u) << "an SR-TE backup must not write at index 0";
    ASSERT_EQ(hal::remove(pair.backup), 0u);
    EXPECT_THAT(te_entry(tunnel.ctx().te_nh_idx), Not(IsEmpty()));
  }
  expect_clean_teardown();
}

TEST_F(LfaTest, ABackupThatLeavesAnSrTeTunnelKeepsItsPrimaryEntry) {
  const lfa_pair pair = add_lfa(primary, add_sr_tunnel());
  const u32 index = pair.backup.ctx().pri_te_nh;

  // The pair had no special rx entry over the SR-TE tunnel. This modify has to supply one, while
  // the primary entry keeps its index.
  ASSERT_EQ(hal::modify(pair.backup, lfa_backup(pair.protect, primary, alternate)), 0u);
  EXPECT_EQ(pair.backup.ctx().pri_te_nh, index);
  EXPECT_EQ(backup_rx(pair), up(primary));
  expect_clean_teardown();
}

TEST_F(LfaTest, BothSpecialEntriesFollowTheSwitchOverAndBack) {
  const lfa_pair pair = add_lfa(primary, alternate);
  const u32 index = special_rx(pair.protect);

  ASSERT_EQ(switch_over(pair), 0u);
  EXPECT_EQ(hal::last_update().req_flags, 0u) << "the backup's update";
  // After the switch-over each special entry has bit 0x10 set in byte 1, the protect's on the
  // primary's image and the backup's on the alternate's.
  EXPECT_EQ(rx_entry(index), down(primary));
  EXPECT_EQ(backup_rx(pair), down(alternate));
  EXPECT_EQ(card::p2mp_frr_slotmask(), card::fgid_of(1 << LOCAL_SLOT));

  ASSERT_EQ(switch_back(pair), 0u);
  EXPECT_EQ(rx_entry(index), up(primary));
  // Switching back restores the primary's image in the backup's entry too, not an unswitched image
  // of the alternate.
  EXPECT_EQ(backup_rx(pair), up(primary));

  // The action alone switches a protect, and an inactive backup copies it.
  ASSERT_EQ(hal::modify(pair.protect, FIB_HAL_ACTION_FRR), 0u);
  EXPECT_EQ(hal::last_update().req_flags, 0x8000u);
  ASSERT_EQ(hal::modify(pair.backup, FIB_HAL_ACTION_FRR), 0u);
  // Here the backup shows the switched primary, whereas the full switch-over above gave it the
  // switched alternate.
  EXPECT_EQ(backup_rx(pair), down(primary));
  EXPECT_EQ(hal::modify(pair.backup, FIB_HAL_ACTION_FRR, without_context(97)), 22u);

  pair.protect.attrs().frrFlags = 1;
  // With frrFlags set, the interface coming up does not undo the reroute: the entry keeps its
  // switched image and no request flag is raised.
  ASSERT_EQ(hal::modify(pair.protect, FIB_HAL_ACTION_FRR_INTF_UP), 0u);
  EXPECT_EQ(hal::last_update().req_flags, 0u);
  EXPECT_EQ(rx_entry(index), down(primary));
}

TEST_F(LfaTest, APairCreatedDuringARerouteStartsSwitched) {
  auto plan = lfa_protect(primary);
  // Set before the create, so the first image written is already the switched one and no separate
  // FRR action is needed.
  plan.attrs.frrActive = 1;
  const auto protect = hal::add(plan);
  // A create that starts switched raises no request flag, unlike the FRR action on an existing
  // protect, which sets 0x8000.
  EXPECT_EQ(hal::last_update().req_flags, 0u);
  const lfa_pair pair{protect, hal::add(lfa_backup(protect, primary, alternate))};

  EXPECT_EQ(rx_entry(special_rx(protect)), down(primary));
  EXPECT_EQ(backup_rx(pair), down(alternate));
}

TEST_F(LfaTest, AModifyRewritesEveryEntryInPlaceFromTheNewPaths) {
  const lfa_pair pair = add_lfa(primary, alternate);
  const next_hop moved = add_next_hop(ifh::BUNDLE);
  const auto& ctx = pair.backup.ctx();
  const u32 primary_entry = ctx.pri_te_nh;
  const u32 backup_entry = ctx.bakup_te;
  const holdings before = current_holdings();

  ASSERT_EQ(hal::modify(pair.protect, lfa_protect(moved)), 0u);
  EXPECT_EQ(hal::last_update().req_flags, 0x8000u);
  // The old primary now serves as the backup path, so a field that was left over from the first
  // pair shows up as the wrong neighbour.
  ASSERT_EQ(hal::modify(pair.backup, lfa_backup(pair.protect, moved, primary)), 0u);

  EXPECT_EQ(rx_entry(special_rx(pair.protect)), up(moved));
  EXPECT_EQ(backup_rx(pair), up(moved));
  EXPECT_EQ(ctx.pri_te_nh, primary_entry);
  EXPECT_EQ(ctx.bakup_te, backup_entry);
  // The two contexts keep different adjacencies: the backup's tx_adj is that of the backup path,
  // the protect's is that of the primary path.
  EXPECT_EQ(ctx.tx_adj, primary.tx.ctx().tx_adj);
  EXPECT_EQ(pair.protect.ctx().tx_adj, moved.tx.ctx().tx_adj);
  for (const u32 np : {1, 3}) {
    EXPECT_THAT(te_entry(primary_entry, np),
                ImageHas({{8, moved.tx.ctx().tx_adj}, {16, backup_entry}}));
    EXPECT_THAT(te_entry(backup_entry, np),
                ImageHas({{4, primary.rx.ctx().rx_adj}, {8, primary.tx.ctx().tx_adj}}));
  }
  // The rewrite must neither reserve nor release anything, since all entries are reused.
  EXPECT_EQ(current_holdings(), before);
}

TEST_F(LfaTest, AReCreateThatLacksAPathRefreshesItsSpecialEntryAndKeepsItsTeNhEntries) {
  const auto tunnel = add_backup_tunnel();
  const lfa_pair over_hop = add_lfa(primary, alternate);
  const lfa_pair over_tunnel = add_lfa(primary, tunnel);
  const next_hop moved = add_next_hop(ifh::BUNDLE);
  // Other paths, so that a rewrite would show, and switched protects, so that a backup writes its
  // own image.
  hal::redefine(over_hop.backup, lfa_backup(over_hop.protect, moved, moved));
  // The tunnel itself stays and only the primary path moves, so the special entry is still
  // expected to show the alternate, which the tunnel runs over.
  hal::redefine(over_tunnel.backup, lfa_backup(over_tunnel.protect, moved, tunnel));
  over_hop.protect.attrs().frrActive = over_tunnel.protect.attrs().frrActive = 1;
  const holdings before = current_holdings();
  // Reads both entries on NPs 1 and 3, so a rewrite that reached only one of them would still be
  // noticed.
  const auto te_nh_bytes = [](const lfa_pair& pair) {
    const auto& ctx = pair.backup.ctx();
    return std::vector{te_entry(ctx.pri_te_nh, 1), te_entry(ctx.pri_te_nh, 3),
                       te_entry(ctx.bakup_te, 1), te_entry(ctx.bakup_te, 3)};
  };
  // Includes the protect's tx_adj because a backup's rewrite stores it there as well; a skipped
  // te_nh step must leave it unchanged.
  const auto te_nh_state = [](const lfa_pair& pair) {
    const auto& ctx = pair.backup.ctx();
    return std::vector{ctx.flags,  ctx.pri_te_nh, ctx.bakup_te,
                       ctx.rx_adj, ctx.tx_adj,    pair.protect.ctx().tx_adj};
  };

  // The special rx step comes before the paths of the te_nh entries, and needs what it writes.
  const struct {
    // Status 0 means the special entry is refreshed and the te_nh step is skipped. Status 22 means
    // that something the special entry itself needs is absent, so nothing is written.
    const char* lacking;
    const lfa_pair& pair;
    tampering fault;
    u32 status;
    const next_hop& refreshed;  ///< Whose image the special entry takes.
  } cases[] = {
      {"primary path", over_hop, without(HELPER_NH_ALL), 0, moved},
      {"primary path context", over_hop, primary_without_context(), 0, moved},
      {"backup path", over_hop, without(FIB_HAL_OBJECT_PI_NH), 0, moved},
      {"primary path", over_tunnel, without(HELPER_NH_ALL), 0, alternate},
      {"primary path context", over_tunnel, primary_without_context(), 0, alternate},
      {"tunnel context", over_tunnel, without_context(FIB_HAL_OBJECT_TE_NH), 0, alternate},
      {"protect", over_hop, without(FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH), 22, moved},
      {"protect context", over_hop, without_context(FIB_HAL_OBJECT_IPLDP_FRR_PROT_NH), 22, moved},
      {"rx next hop", over_hop, without(FIB_HAL_OBJECT_NHINFO_RX), 22, moved},
  };
  for (const auto& [lacking, pair, fault, status, refreshed] : cases) {
    for (const u32 action : {FIB_HAL_ACTION_CREATE, FIB_HAL_ACTION_MODIFY}) {
      SCOPED_TRACE(testing::Message() << "without its " << lacking << ", action " << action);
      const std::vector<image> bytes = te_nh_bytes(pair);
      const std::vector<u32> state = te_nh_state(pair);
      // Kept for the refused cases, where the special entry must still hold exactly this image.
      const image special = backup_rx(pair);
      calls::record();
      EXPECT_EQ(recreate(pair.backup, action, fault), status);
      EXPECT_THAT(calls::logged("te_nh"), IsEmpty());
      EXPECT_EQ(te_nh_bytes(pair), bytes);
      EXPECT_EQ(te_nh_state(pair), state);
      if (status == 0) {
        // The log is needed besides the image: once the first run has refreshed a pair's entry,
        // later runs write the same bytes again, and only the logged call shows that the write
        // took place.
        EXPECT_THAT(calls::logged(RX_ADD),
                    ElementsAre(testing::Field(&call::args,
                                               ElementsAre(IPV4_PRM_HANDLE, 10, 0x01,
                                                           pair.backup.ctx().backup.rx_adj_idx))));
        EXPECT_EQ(backup_rx(pair), down(refreshed));
      } else {
        EXPECT_THAT(calls::logged(RX_ADD), IsEmpty());
        EXPECT_EQ(backup_rx(pair), special);
      }
    }
  }
  EXPECT_EQ(current_holdings(), before);

  // With every path the same update rewrites both pairs.
  for (const lfa_pair& pair : {over_hop, over_tunnel}) {
    // This proves that the faults held a real change back: without them the primary entry takes
    // the moved neighbour's tx adjacency at once.
    ASSERT_EQ(hal::modify(pair.backup), 0u);
    EXPECT_THAT(te_entry(pair.backup.ctx().pri_te_nh), ImageHas({{8, moved.tx.ctx().tx_adj}}));
  }
  expect_clean_teardown();
}

TEST_F(LfaTest, AnObjectThatLacksWhatItPointsAtIsRefusedAndCanBeDeleted) {
  // An empty next hop gives the protect nothing to build its entry from, so the create is refused
  // with 22.
  EXPECT_EQ(hal::create(hal::declare(lfa_protect({}))), 22u);

  const auto protect = hal::add(lfa_protect(primary));
  // A first create is stricter than a repeated one: a missing HELPER_NH_ALL buffer gives 22 here,
  // while an existing pair returns 0 and keeps its te_nh entries.
  for (const tampering& fault :
       {without(97), without_context(97), without(71), without(8), without(HELPER_NH_ALL)}) {
    EXPECT_EQ(hal::create(hal::declare(lfa_backup(protect, primary, alternate)), fault), 22u);
  }
  // Some of these faults concern the paths of the te_nh entries, and still no refused create may
  // leave an index reserved.
  EXPECT_EQ(card::reserved_count(table::te_nh), 0u);
  EXPECT_EQ(hal::create(hal::declare(lfa_backup(protect, primary, add_backup_tunnel())),
                        without_context(75)),
            22u);
  expect_clean_teardown();
}

TEST_F(LfaTest, ARetryReusesTheBackupEntryUnlessATunnelHasTakenOver) {
  const auto protect = hal::add(lfa_protect(primary));
  // Leaves a backup that holds its first te_nh reservation but not the second, because the second
  // reserve call fails and the create returns 11.
  const auto half_created = [&] {
    const auto backup = hal::declare(lfa_backup(protect, primary, alternate));
    calls::fail_nth(TE_RESERVE, 2);
    EXPECT_EQ(hal::create(backup), 11u);
    return backup;
  };

  const auto retried = half_created();
  calls::record();
  EXPECT_EQ(hal::create(retried), 0u);
  // One reservation is enough for the retry, since the entry from the failed create is still held.
  // A count of 2 would mean that the first index was lost.
  EXPECT_EQ(calls::logged(TE_RESERVE).size(), 1u);

  const auto tunnel = add_backup_tunnel();
  const auto moved = half_created();
  // The half-made backup already holds an entry of its own when the tunnel is attached. The create
  // must drop it in favour of the tunnel's entry, or the teardown would find it left over.
  hal::attach(moved, FIB_HAL_OBJECT_TE_NH, tunnel);
  EXPECT_EQ(hal::create(moved), 0u);
  EXPECT_EQ(hal::remove(moved), 0u);
  // Removing the backup must not delete the entry that it took from the tunnel.
  EXPECT_THAT(te_entry(tunnel.ctx().te_nh_idx), Not(IsEmpty()));
  expect_clean_teardown();
}

TEST_F(LfaTest, ADeleteRunsEveryStepReportsTheFirstRefusalAndFinishesWhenRepeated) {
  const lfa_pair pair = add_lfa(primary, alternate);
  const u32 special = pair.backup.ctx().backup.rx_adj_idx;
  calls::fail_next(RX_DEL);
  EXPECT_EQ(hal::remove(pair.backup), 11u);
  // The refused rx delete does not stop the other steps: both te_nh entries are gone although the
  // remove returned 11.
  EXPECT_EQ(card::reserved_count(table::te_nh), 0u);
  // The index has to stay in the context, because the repeated remove needs it to find the entry
  // that is still reserved.
  EXPECT_EQ(pair.backup.ctx().backup.rx_adj_idx, special);
  EXPECT_TRUE(card::is_reserved(table::rx_adj, special));
  EXPECT_EQ(hal::remove(pair.backup), 0u);
  EXPECT_FALSE(card::is_reserved(table::rx_adj, special));

  const auto backup = hal::add(lfa_backup(pair.protect, primary, alternate));
  const u32 primary_entry = backup.ctx().pri_te_nh;
  const u32 backup_entry = backup.ctx().bakup_te;
  calls::fail_next(TE_DEL);
  EXPECT_EQ(hal::remove(backup), INJECTED_FAILURE);
  // A refused te_nh delete holds back only its own entry: the primary one is released at once, the
  // backup one by the repeated remove.
  EXPECT_FALSE(card::is_reserved(table::te_nh, primary_entry));
  EXPECT_TRUE(card::is_reserved(table::te_nh, backup_entry));
  EXPECT_EQ(hal::remove(backup), 0u);
  EXPECT_FALSE(card::is_reserved(table::te_nh, backup_entry));

  const auto protect_rx = special_rx(pair.protect);
  calls::fail_next(RX_DEL, PRM_INVALID_DATA);
  // The protect returns the code of the refused delete, and a second remove then releases its
  // entry.
  EXPECT_EQ(hal::remove(pair.protect), PRM_INVALID_DATA);
  EXPECT_EQ(hal::remove(pair.protect), 0u);
  EXPECT_FALSE(card::is_reserved(table::rx_adj, protect_rx));
  expect_clean_teardown();
}

TEST_F(LfaTest, AFailedWriteWhoseUndoIsRefusedIsWrittenByTheRetry) {
  const auto protect = hal::add(lfa_protect(primary));
  const auto backup = hal::declare(lfa_backup(protect, primary, alternate));
  // The backup entry goes to NPs 1 and 3 first, then the primary one.
  calls::fail_nth(TE_ADD, 3);
  // Writes 1 and 2 place the backup entry on NPs 1 and 3, and write 3, the primary entry on NP 1,
  // fails. Refusing the delete that should undo it leaves the primary index reserved.
  calls::fail_next(TE_DEL);
  EXPECT_EQ(hal::create(backup), INJECTED_FAILURE);
  const u32 primary_entry = backup.ctx().pri_te_nh;
  // The index stays in the context after the failure, so a retry can use it again instead of
  // reserving another.
  EXPECT_NE(primary_entry, 0u);

  EXPECT_EQ(hal::create(backup), 0u);
  EXPECT_EQ(backup.ctx().pri_te_nh, primary_entry);
  EXPECT_EQ(backup.ctx().flags, 0x7u);
  // A kept index does not mean that the entry was written. The retry has to write it on both NPs,
  // and the backup index at offset 16 shows that it did.
  for (const u32 np : {1, 3}) {
    EXPECT_THAT(te_entry(primary_entry, np), ImageHas({{16, backup.ctx().bakup_te}}));
  }
  EXPECT_EQ(hal::remove(backup), 0u);
  expect_clean_teardown();
}

}  // namespace
