/*
 * Drives MPLS fast-reroute protect and backup objects through create, modify, switch-over and
 * delete, then checks the table entries, reservations and calls that result. A protect holds a
 * special rx entry. A backup over a next hop or tunnel holds a TE-NH entry that points at this
 * special entry and at the backup path, so the protect is created before its backup. Injected
 * failures and removed dependencies check that a refused update neither leaks a reservation nor
 * damages a pair already written.
 */
#include "frr_test.h"

namespace {

using MplsFrrTest = FrrTest;

TEST_F(MplsFrrTest, ABackupOverANextHopWritesAPairOnEveryRunningNp) {
  calls::record();
  const auto [protect, backup] = add_mpls_frr(primary, alternate);
  const u32 first = backup.ctx().dummy_te_nh_idx;
  // The second index is stepped from the first with vyn_prm_lptr_incr, because the pair is one
  // reservation of two consecutive entries.
  const u32 second = vyn_prm_lptr_incr(first, 1);

  // The protect gets an rx entry of its own with the same contents as the primary's. A switch-over
  // can then change this one entry without touching the next hop's rx adjacency.
  EXPECT_NE(special_rx(protect), primary.rx.ctx().rx_adj);
  EXPECT_EQ(rx_entry(special_rx(protect)), up(primary));
  EXPECT_THAT(calls::logged(RX_ADD).at(0).args,
              ElementsAre(IPV4_PRM_HANDLE, 10, 0x01, special_rx(protect)));
  for (const u32 np : {1, 3}) {
    // Offset 16 chains the first entry to the second. Offset 40 depends on the NP, so the copies
    // on NPs 1 and 3 are compared separately.
    EXPECT_THAT(te_entry(first, np), ImageIs({{4, special_rx(protect)},
                                              {8, primary.tx.ctx().tx_adj},
                                              {16, second},
                                              {40, card::np_stats_base(np)}}));
    EXPECT_THAT(te_entry(second, np), ImageIs({{0, u8{0x10}}, {4, alternate.rx.ctx().rx_adj}}));
  }
  // NP 0 is not among the running ones and must get no copy.
  EXPECT_THAT(te_entry(first, 0), IsEmpty());
  EXPECT_EQ(protect.ctx().flags, 0x08u);
  // Over a tunnel the flags are 0x04, so 0x02 is the bit that goes with having a second entry of
  // its own.
  EXPECT_EQ(backup.ctx().flags, 0x06u);
  EXPECT_EQ(backup.ctx().bkup_te_chan_id, 10u);
  EXPECT_THAT(calls::logged("walk_reason"), IsEmpty());

  // A modify rewrites the pair in place from its new paths.
  const holdings before = current_holdings();
  // The two paths trade places here, so a field that the rewrite missed would still show its old
  // adjacency.
  EXPECT_EQ(hal::modify(backup, mpls_backup(protect, alternate, primary)), 0u);
  EXPECT_EQ(backup.ctx().dummy_te_nh_idx, first);
  // Equal holdings show that the rewrite reused the pair and neither reserved nor released
  // anything.
  EXPECT_EQ(current_holdings(), before);
  for (const u32 np : {1, 3}) {
    EXPECT_THAT(te_entry(first, np), ImageHas({{8, alternate.tx.ctx().tx_adj}, {16, second}}));
    EXPECT_THAT(te_entry(second, np), ImageIs({{0, u8{0x10}}, {4, primary.rx.ctx().rx_adj}}));
  }

  // The teardown runs after a restart, so the deletes depend on what the objects still know once
  // the restart is over.
  restart();
  expect_clean_teardown();
}

TEST_F(MplsFrrTest, ABackupOverATunnelNamesItsEntryWithoutOwningIt) {
  const auto tunnel = add_backup_tunnel();
  const auto [protect, backup] = add_mpls_frr(add_next_hop(ifh::REMOTE_SLOT_PORT), tunnel);

  // Offset 16 names the tunnel's own entry where a next-hop backup would name its second entry.
  EXPECT_THAT(
      te_entry(backup.ctx().dummy_te_nh_idx, 3),
      ImageIs({{4, special_rx(protect)}, {16, tunnel.ctx().te_nh_idx}, {40, u32{0x40000000}}}));
  EXPECT_EQ(backup.ctx().flags, 0x04u);
  EXPECT_EQ(backup.ctx().bkup_te_chan_id, 3u);

  ASSERT_EQ(hal::remove(backup), 0u);
  // The one reservation left belongs to the tunnel. Removing the backup must not free it, since
  // the tunnel is still in use.
  EXPECT_EQ(card::reserved_count(table::te_nh), 1u);
  EXPECT_THAT(te_entry(tunnel.ctx().te_nh_idx), Not(IsEmpty()));
  expect_clean_teardown();
}

TEST_F(MplsFrrTest, AnMplsTpPathHasOnlyABlankSpecialEntry) {
  const auto protect = hal::add(mpls_tp_protect(primary));
  auto plan = mpls_backup(protect, primary, alternate);
  plan.attrs.subtype = 1;
  hal::add(plan);

  // An entry that was not written reads back as empty, so comparing with an image of size 31 also
  // shows that the blank entry was really written.
  EXPECT_EQ(rx_entry(special_rx(protect)), image(31));
  // With subtype 1 the backup reserves no TE-NH entry, although both of its paths are given.
  EXPECT_EQ(card::reserved_count(table::te_nh), 0u);
  expect_clean_teardown();
}

TEST_F(MplsFrrTest, ASwitchOverMarksTheEntryUntilAReCreate) {
  const next_hop bundle = add_next_hop(ifh::BUNDLE);
  const mpls_frr_pair pair = add_mpls_frr(bundle, alternate);
  const u32 index = special_rx(pair.protect);

  ASSERT_EQ(hal::modify(pair.protect, FIB_HAL_ACTION_FRR), 0u);
  EXPECT_EQ(hal::last_update().req_flags, 0u);
  EXPECT_EQ(rx_entry(index), down(bundle));
  // 0x24 is 0x20 | 0x04, the slots of the bundle's members, in the form of a fabric group id.
  EXPECT_EQ(card::p2mp_frr_slotmask(), card::fgid_of(0x24));
  ASSERT_EQ(hal::modify(pair.protect, FIB_HAL_ACTION_FRR_INTF_UP), 0u);
  // The interface coming up does not restore the entry by itself; it stays marked until the
  // re-create below.
  EXPECT_EQ(rx_entry(index), down(bundle));

  ASSERT_EQ(switch_back(pair), 0u);
  // The index must survive the re-create, because backups and label entries hold copies of it.
  EXPECT_EQ(special_rx(pair.protect), index);
  EXPECT_EQ(rx_entry(index), up(bundle));
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{19, 0x120, 5, 1}));
  EXPECT_EQ(hal::last_update().pi_record.frr_flags, 0x04);

  // An update without a pi_record must still succeed, and it still asks for one walk.
  EXPECT_EQ(hal::modify(pair.protect, FIB_HAL_ACTION_MODIFY,
                        {.update = [](fib_hal_obj& obj) { obj.pi_record = nullptr; }}),
            0u);
  EXPECT_EQ(hal::last_update().walks.size(), 1u);
}

TEST_F(MplsFrrTest, WithoutItsRxNextHopAnObjectWaitsForALaterCreate) {
  // A missing rx next hop is not an error at create: the object exists, but nothing is written for
  // it until a later update brings the path.
  const auto protect = hal::add(mpls_protect({}));
  const auto backup = hal::add(mpls_backup(protect, primary, next_hop{}));
  EXPECT_THAT(rx_entry(special_rx(protect)), IsEmpty());
  EXPECT_EQ(card::reserved_count(table::te_nh), 0u);

  ASSERT_EQ(hal::modify(protect, mpls_protect(primary)), 0u);
  ASSERT_EQ(hal::modify(backup, mpls_backup(protect, primary, alternate)), 0u);
  EXPECT_EQ(rx_entry(special_rx(protect)), up(primary));
  // The two entries are the pair's first and second; the next hops themselves use no TE-NH
  // entries.
  EXPECT_EQ(card::entry_count(table::te_nh), 2u);
  expect_clean_teardown();
}

TEST_F(MplsFrrTest, ABackupThatLacksWhatItPointsAtHoldsNothing) {
  const auto protect = hal::add(mpls_protect(primary));
  // The objects are declared but not yet created, so each create below is a first one with no
  // earlier pair to fall back on.
  const auto over_tunnel = hal::declare(mpls_backup(protect, primary, add_backup_tunnel()));
  const auto over_hop = hal::declare(mpls_backup(protect, primary, alternate));
  const holdings before = current_holdings();

  for (const tampering& fault :
       {without(95), without_context(95), without(75), without(HELPER_NH_ALL)}) {
    // A first create that lacks a dependency fails with 22, unlike a re-create of a written pair,
    // which returns 0 and changes nothing.
    EXPECT_EQ(hal::create(over_tunnel, fault), 22u);
  }
  EXPECT_EQ(hal::create(over_hop, without_context(71)), 22u);
  EXPECT_EQ(current_holdings(), before);
}

TEST_F(MplsFrrTest, AReCreateThatLacksAPartLeavesTheWrittenPairAsItIs) {
  const auto protect = hal::add(mpls_protect(primary));
  const auto tunnel = add_backup_tunnel();
  const auto over_hop = hal::add(mpls_backup(protect, primary, alternate));
  const auto over_tunnel = hal::add(mpls_backup(protect, primary, tunnel));
  // Other paths, so that a rewrite would show.
  hal::redefine(over_hop, mpls_backup(protect, alternate, primary));
  hal::redefine(over_tunnel, mpls_backup(protect, alternate, tunnel));
  const holdings before = current_holdings();
  // Reads the bytes of a pair from both running NPs. The second entry is included when its index
  // is nonzero, so a next-hop backup yields four images.
  const auto pair_bytes = [](const object<hal_mpls_frr_backup>& backup) {
    std::vector<image> bytes;
    for (const u32 np : {1, 3}) {
      bytes.push_back(te_entry(backup.ctx().dummy_te_nh_idx, np));
      if (backup.ctx().dummy_bkup_te_nh_idx) {
        bytes.push_back(te_entry(backup.ctx().dummy_bkup_te_nh_idx, np));
      }
    }
    return bytes;
  };

  const struct {
    const char* lacking;
    object<hal_mpls_frr_backup> backup;
    tampering fault;
  } cases[] = {
      {"protect", over_hop, without(FIB_HAL_OBJECT_MPLS_FRR_PROT_NH)},
      {"protect context", over_hop, without_context(FIB_HAL_OBJECT_MPLS_FRR_PROT_NH)},
      {"backup rx", over_hop, without(FIB_HAL_OBJECT_NHINFO_RX)},
      {"backup rx context", over_hop, without_context(FIB_HAL_OBJECT_NHINFO_RX)},
      {"primary path", over_hop, without(HELPER_NH_ALL)},
      {"primary path context", over_hop, primary_without_context()},
      {"protect", over_tunnel, without(FIB_HAL_OBJECT_MPLS_FRR_PROT_NH)},
      {"tunnel", over_tunnel, without(FIB_HAL_OBJECT_TE_NH)},
      {"tunnel context", over_tunnel, without_context(FIB_HAL_OBJECT_TE_NH)},
      {"primary path", over_tunnel, without(HELPER_NH_ALL)},
      {"primary path context", over_tunnel, primary_without_context()},
  };
  // Eleven cases with two actions each give 22 runs. They share the same two pairs, so damage done
  // in one run would also show in the final comparison of holdings.
  for (const auto& [lacking, backup, fault] : cases) {
    for (const u32 action : {FIB_HAL_ACTION_CREATE, FIB_HAL_ACTION_MODIFY}) {
      SCOPED_TRACE(testing::Message() << "without its " << lacking << ", action " << action);
      const std::vector<image> bytes = pair_bytes(backup);
      // This is a copy by value; a reference would follow the live context and make the memcmp
      // below compare it with itself.
      const mpls_frr_bkup_eng_ctx ctx = backup.ctx();
      calls::record();
      EXPECT_EQ(recreate(backup, action, fault), 0u);
      // No table call at all means that the missing part is noticed before the first write, so the
      // pair cannot end up half rewritten.
      EXPECT_THAT(calls::logged("vyn_prm_srh"), IsEmpty());
      EXPECT_EQ(pair_bytes(backup), bytes);
      EXPECT_EQ(std::memcmp(&ctx, &backup.ctx(), sizeof ctx), 0);
      EXPECT_THAT(hal::last_update().walks, IsEmpty());
    }
  }
  EXPECT_EQ(current_holdings(), before);

  // With every part the same update rewrites both pairs.
  for (const auto& backup : {over_hop, over_tunnel}) {
    // This shows that the redefined paths really differ from the written ones, so the unchanged
    // bytes above were not a rewrite with equal contents.
    ASSERT_EQ(hal::modify(backup), 0u);
    EXPECT_THAT(te_entry(backup.ctx().dummy_te_nh_idx), ImageHas({{8, alternate.tx.ctx().tx_adj}}));
  }
  expect_clean_teardown();
}

TEST_F(MplsFrrTest, ARefusedCopyLetsTheOthersRunButInvalidDataEndsThePair) {
  const auto backup =
      hal::declare(mpls_backup(hal::add(mpls_protect(primary)), primary, alternate));
  // Two entries on two NPs make 4 adds. An ordinary refusal still lets the other three run, while
  // PRM_INVALID_DATA stops after the first. Both undo the pair and return the failure.
  for (const auto& [failure, adds] : {std::pair(INJECTED_FAILURE, 4u), {PRM_INVALID_DATA, 1u}}) {
    calls::record();
    calls::fail_next(TE_ADD, failure);
    EXPECT_EQ(hal::create(backup), failure);
    EXPECT_EQ(calls::logged(TE_ADD).size(), adds);
    EXPECT_EQ(backup.ctx().flags, 0x04u);
    EXPECT_EQ(card::reserved_count(table::te_nh), 0u);
  }
  calls::fail_next(TE_RESERVE, PRM_NO_SUFFICIENT_BLOCK);
  EXPECT_EQ(hal::create(backup), 11u);

  // A pair that its undo could not delete is not taken for a written one.
  calls::fail_next(TE_ADD);
  calls::fail_next(TE_DEL);
  EXPECT_EQ(hal::create(backup), INJECTED_FAILURE);
  // The refused delete leaves one of the two reservations behind.
  EXPECT_EQ(card::reserved_count(table::te_nh), 1u);
  calls::record();
  EXPECT_EQ(hal::create(backup), 0u);
  // The retry first deletes the leftover entry, then writes a whole pair with 4 adds, which brings
  // the count back to 2 instead of 3.
  EXPECT_EQ(calls::logged(TE_DEL).size(), 1u);
  EXPECT_EQ(calls::logged(TE_ADD).size(), 4u);
  EXPECT_EQ(card::reserved_count(table::te_nh), 2u);
  EXPECT_EQ(hal::remove(backup), 0u);
  EXPECT_EQ(card::reserved_count(table::te_nh), 0u);
}

TEST_F(MplsFrrTest, DeletesReportTheFirstRefusalAndFinishWhenRepeated) {
  const auto [protect, backup] = add_mpls_frr(primary, alternate);
  const u32 first = backup.ctx().dummy_te_nh_idx;
  const u32 second = backup.ctx().dummy_bkup_te_nh_idx;
  calls::fail_next(TE_DEL);
  EXPECT_EQ(hal::remove(backup), INJECTED_FAILURE);
  // The refusal hits the first entry, and the second is still deleted. Only the entry that failed
  // remains for the repeated remove.
  EXPECT_FALSE(card::is_reserved(table::te_nh, second));
  EXPECT_TRUE(card::is_reserved(table::te_nh, first));
  EXPECT_EQ(hal::remove(backup), 0u);
  EXPECT_FALSE(card::is_reserved(table::te_nh, first));

  // The index is read while the object still exists, since it is needed after the remove.
  const u32 index = special_rx(protect);
  calls::fail_next(RX_DEL);
  // An ordinary refusal is reported as 11, whereas PRM_INVALID_DATA comes back unchanged. In both
  // cases the object stays removable.
  EXPECT_EQ(hal::remove(protect), 11u);
  calls::fail_next(RX_DEL, PRM_INVALID_DATA);
  EXPECT_EQ(hal::remove(protect), PRM_INVALID_DATA);
  EXPECT_EQ(hal::remove(protect), 0u);
  EXPECT_FALSE(card::is_reserved(table::rx_adj, index));
}

}  // namespace
