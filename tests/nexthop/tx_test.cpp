/*
 * Drives a transmit next hop through create, modify, show-free delete and repeated delete, and
 * checks the bytes that reach the hardware tables. A test builds its input with neighbour(), hands
 * it to the hal helpers, and reads back the adjacency through the index kept in the object's
 * context and the nhindex entry through the nhid. The slow-path table holds a further record for
 * the same nhid, so moves and deletes have to keep the two in step. Failures are injected just
 * before the call under test, and expect_clean_teardown() then checks that what is left can still
 * be released.
 */
#include "fib_hal_kord_interface.h"
#include "nexthop_test.h"
#include "standin_nhtbl.h"
#include "standin_stats.h"

namespace {

using TxNextHopTest = NextHopTest;
using mac_bytes = std::array<u8, 6>;

constexpr mac_bytes MAC = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

// The fixed MAC gives the expected images a known value at offset 12 of an adjacency and offset 9
// of an nhindex entry. A test changes the returned plan further before adding it.
blueprint<hal_tx> neighbour(u32 ifh, u32 pcode = FIB_HAL_PCODE_IPV4) {
  auto plan = tx_next_hop(ifh, pcode);
  std::ranges::copy(MAC, plan.attrs.mac);
  return plan;
}

// The index comes from the object's current context, so a create that got no entry or a modify
// that moved it is followed automatically. Pass an NP number where the entries differ between NPs,
// as they do in the counter field.
image adjacency(object<hal_tx> tx, u32 np = PRM_ALL_NPS) {
  return card::entry(table::tx_adj, tx.ctx().tx_adj, np);
}

// These counters belong to the interface object that the next hop refers to, not to the next hop.
// A subscriber has its own set in tx.ctx(), which its test compares with this one.
const idb_pd_ctx& counters_of(object<hal_tx> tx) {
  return object<hal_idb>(tx.related(FIB_HAL_OBJECT_IDB)).ctx();
}

TEST_F(TxNextHopTest, EachNpThatIsUpGetsBothEntriesWithItsOwnCounter) {
  card_config one_down;
  // NP 2 is left out, so both tables must stay empty there while NPs 0, 1 and 3 are written.
  one_down.running_nps = {0, 1, 3};
  start_card(one_down);
  auto plan = neighbour(ifh::PORT_1);
  // The entries have 16 bits for the MTU. 0x705DC is cut to 0x05DC, which is 1500, the value
  // expected in both tables.
  plan.attrs.mtu = 0x7'05DC;
  plan.attrs.tx_word20 = 0x20212223;
  plan.attrs.adj_option = 1;
  const auto tx = hal::add(plan);
  const u32 nhid = plan.attrs.nhid;
  const u16 uidb = card::interface(ifh::PORT_1).egress_uidb;

  for (const u32 np : {0, 1, 3}) {
    // The counter pointer is looked up per NP, so an entry copied unchanged from one NP to another
    // would fail here.
    const u32 counter = counters_of(tx).stats_ptr[np];
    EXPECT_TRUE(card::is_counter(counter));
    EXPECT_THAT(adjacency(tx, np), ImageIs({{0, u8{0x10}},
                                            {2, u8{0x02}},
                                            {4, uidb},
                                            {6, u16{1500}},
                                            {8, counter},
                                            {12, MAC},
                                            {20, u32{0x20212223}}}));
    // The nhindex entry has one flags byte where the adjacency has four bytes ahead of the uidb.
    // UIDB, MTU, counter and MAC therefore each sit three bytes earlier: 4 becomes 1, 6 becomes 3,
    // 8 becomes 5 and 12 becomes 9.
    EXPECT_THAT(
        card::entry(table::nhindex, nhid, np),
        ImageIs(
            {{0, u8{0x08}}, {1, uidb}, {3, u16{1500}}, {5, counter}, {9, MAC}, {17, ifh::PORT_1}}));
  }
  EXPECT_THAT(adjacency(tx, 2), IsEmpty());
  EXPECT_THAT(card::entry(table::nhindex, nhid, 2), IsEmpty());
  EXPECT_EQ(tx.ctx().egress_np, 4u);
  EXPECT_EQ(tx.ctx().pd_cid, 1u);
  EXPECT_EQ(tx.ctx().uidb, uidb);

  const nhtbl_entry slow = card::slow_path_entry(nhid);
  // Viewing the structure as raw bytes lets the same offset-based matcher check it as the hardware
  // entries, including the owner's id at offset 32.
  const std::string_view bytes = calls::bytes_of(slow);
  EXPECT_THAT(image(bytes.begin(), bytes.end()),
              ImageIs({{0, u8{1}},
                       {4, ifh::PORT_1},
                       {8, u32{15}},
                       {12, u32{12}},
                       {16, std::array<u8, 4>{10, 0, 0x10, 0x01}},
                       {32, tx.id()}}));
  expect_clean_teardown();
}

TEST_F(TxNextHopTest, ANewNhidMovesItsEntries) {
  for (const u32 pcode : {FIB_HAL_PCODE_IPV6, FIB_HAL_PCODE_MPLS}) {
    const bool is_mpls = pcode == FIB_HAL_PCODE_MPLS;
    const auto tx = hal::add(neighbour(ifh::PORT_1, pcode));
    // The steps are a first move, a repeat with the same nhid, a change to no nhid at all, and a
    // return to a new one from that empty state.
    for (const u32 nhid : {0x77, 0x77, 0, 0x78}) {
      tx.attrs().nhid = nhid;
      // The MTU grows on each step, so the repeated 0x77 still has to rewrite its entry. Without
      // this, a modify that skipped an unchanged nhid would pass.
      ++tx.attrs().mtu;
      ASSERT_EQ(hal::modify(tx), 0u);

      // An MPLS next hop is filed under a converted key, except that nhid 0 stays 0 and means no
      // entry.
      const u32 key = is_mpls && nhid ? card::mpls_nhid(nhid) : nhid;
      EXPECT_EQ(tx.ctx().nhid_tbl_idx, key);
      // One key accounts for four entries. A move that left the old key behind would raise the
      // count above four.
      EXPECT_EQ(card::entries(table::nhindex).size(), nhid ? 4u : 0u);
      // MPLS next hops never get a slow-path entry, and neither does nhid 0.
      EXPECT_EQ(current_holdings()["slow-path entries"], nhid && !is_mpls ? 1u : 0u);
      if (nhid == 0) continue;
      EXPECT_THAT(card::entry(table::nhindex, key, 3), ImageHas({{3, u16(tx.attrs().mtu)}}));
      EXPECT_EQ(card::slow_path_entry(nhid).valid, !is_mpls);
    }
    expect_clean_teardown();
  }
}

TEST_F(TxNextHopTest, AMoveThatTheSlowPathRefusesLeavesTheOldNhidItsOwner) {
  for (const bool retried : {true, false}) {
    const auto tx = hal::add(neighbour(ifh::PORT_1));
    tx.attrs().nhid = fresh_nhid();
    // The move writes the slow-path table more than once, and the second write is the one refused,
    // so the failure arrives when part of the move has been done.
    calls::fail_nth("fib_hal_nhtbl_entry_set", 2);
    EXPECT_EQ(hal::modify(tx), INJECTED_FAILURE);
    // In the second round no retry is made and the expression is simply 0. The teardown then has
    // to cope with the state that the failed move left behind.
    EXPECT_EQ(retried ? hal::modify(tx) : 0, 0u);
    expect_clean_teardown();
  }
}

TEST_F(TxNextHopTest, AnNhidThatWasTakenOverIsLeftToItsNewOwner) {
  for (const bool by_delete : {true, false}) {
    const auto former = hal::add(neighbour(ifh::PORT_1));
    auto plan = neighbour(ifh::PORT_2);
    // Both next hops now claim one nhid. The later one becomes its owner.
    const u32 nhid = plan.attrs.nhid = former.attrs().nhid;
    calls::record();
    const auto taker = hal::add(plan);
    // The key already exists in the table, so the taker must change that entry in place and not
    // add it again.
    EXPECT_THAT(calls::logged("nhindex_add"), IsEmpty());

    // The former owner gives up the nhid either by delete or by moving to a fresh one. Both paths
    // would normally release the old entries, so they have to notice that the nhid has changed
    // hands.
    former.attrs().nhid = fresh_nhid();
    EXPECT_EQ(by_delete ? hal::remove(former) : hal::modify(former), 0u);
    // Offset 17 holds the interface handle. PORT_2 there shows that the entry survived and still
    // carries the taker's data.
    EXPECT_THAT(card::entry(table::nhindex, nhid), ImageHas({{17, ifh::PORT_2}}));
    EXPECT_EQ(card::slow_path_entry(nhid).owner, taker.id());
    expect_clean_teardown();
  }
}

TEST_F(TxNextHopTest, ForwardingByNhidDependsOnTheInterfaceType) {
  // Of these types only 15 allows forwarding by nhid. The types that answer 0 are what make the
  // next checks meaningful, because there the answer has to change.
  for (const auto& [iftype, allowed] :
       {std::pair{15u, 1u}, {36, 0}, {37, 0}, {78, 0}, {82, 0}, {84, 0}}) {
    auto plan = neighbour(ifh::PORT_1);
    plan.attrs.iftype = iftype;
    const auto tx = hal::add(plan);
    EXPECT_EQ(ENGINE(fib_hal_kord_is_nhid_fwd_allowed)(plan.attrs.nhid), allowed) << iftype;
    // If the slow-path entry cannot be read, the answer falls back to allowed, whatever the
    // interface type. The same holds below once the next hop is removed.
    calls::fail_next("fib_hal_nhtbl_entry_get");
    EXPECT_EQ(ENGINE(fib_hal_kord_is_nhid_fwd_allowed)(plan.attrs.nhid), 1u);
    hal::remove(tx);
    EXPECT_EQ(ENGINE(fib_hal_kord_is_nhid_fwd_allowed)(plan.attrs.nhid), 1u);
  }
}

TEST_F(TxNextHopTest, TheInterfaceAndItsStateDecideOnDropPuntOrRetry) {
  // The bits combine into the state column. NOT_READY and NOT_LOCAL are negative on purpose, so
  // that state 0 stands for an ordinary usable next hop.
  enum : u32 { INCOMPLETE = 1, NOT_READY = 2, NOT_LOCAL = 4, DROP = 8, MEMBER = 16 };
  // No expected flags byte is negative, so this value cannot be confused with an entry that was
  // written.
  constexpr int UNWRITTEN = -1;
  // Neighbouring rows show which condition wins. BUNDLE_VLAN that is not ready asks for a retry
  // with EAGAIN, yet with INCOMPLETE it is written as 0x02 and with NOT_LOCAL as 0x14, both with
  // status 0. DROP likewise turns the 0x02 of an incomplete PORT_1 into 0x04. A row may also
  // succeed without writing an entry, as types 29, 64 and 97 do.
  const struct {
    u32 ifh, iftype, state, rc;
    int flags;
  } cases[] = {
      {ifh::PORT_1, 24, INCOMPLETE, 0, 0x02},
      {ifh::PORT_1, 1, INCOMPLETE, 0, 0x04},
      {ifh::PORT_1, 24, INCOMPLETE | DROP, 0, 0x04},
      {ifh::PORT_1, 15, NOT_READY, ENOENT, UNWRITTEN},
      {ifh::PORT_1, 15, NOT_READY | MEMBER, 0, 0x14},
      {ifh::PORT_1, 17, NOT_READY, 0, 0x14},
      {ifh::PORT_1, 29, 0, 0, UNWRITTEN},
      {ifh::PORT_1, 64, 0, 0, UNWRITTEN},
      {ifh::PORT_1, 97, 0, 0, UNWRITTEN},
      {ifh::MANAGEMENT, 15, 0, 0, 0x14},
      {ifh::BVI, 78, NOT_READY, EAGAIN, UNWRITTEN},
      {ifh::BY_UIDB, 70, NOT_READY, 0, UNWRITTEN},
      {ifh::SUBSCRIBER, 89, NOT_READY, EAGAIN, UNWRITTEN},
      {ifh::IFLX, 74, NOT_LOCAL, 0, 0x14},
      {ifh::IFLX, 74, NOT_READY, 0, 0x14},
      {ifh::PWHE, 82, NOT_READY, 0, 0x14},
      {ifh::BUNDLE, 28, 0, 0, 0x10},
      {ifh::BUNDLE, 28, NOT_LOCAL, 0, 0x14},
      {ifh::BUNDLE, 28, NOT_LOCAL | INCOMPLETE, 0, 0x06},
      {ifh::BUNDLE_VLAN, 25, NOT_READY | NOT_LOCAL, 0, 0x14},
      {ifh::BUNDLE_VLAN, 25, NOT_READY | INCOMPLETE, 0, 0x02},
      {ifh::BUNDLE_VLAN, 25, NOT_READY, EAGAIN, UNWRITTEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    auto plan = neighbour(c.ifh);
    plan.attrs.iftype = c.iftype;
    // INCOMPLETE is bit 0, so the masked value is already 0 or 1. The higher bits below need a
    // comparison with zero to become 0 or 1.
    plan.attrs.incomplete = c.state & INCOMPLETE;
    plan.attrs.is_drop = (c.state & DROP) != 0;
    plan.attrs.is_bm_nh = (c.state & MEMBER) != 0;
    plan.attrs.bundle_is_local = !(c.state & NOT_LOCAL);
    // Readiness is a property of the simulated interface and not of the plan, so it outlives the
    // next hop and is set back before the teardown.
    card::interface(c.ifh).ready = !(c.state & NOT_READY);

    // Declaring and creating are separate steps here because some rows expect the create to fail,
    // and its status has to be compared.
    const auto tx = hal::declare(plan);
    EXPECT_EQ(hal::create(tx), c.rc);
    EXPECT_EQ(adjacency(tx).empty() ? UNWRITTEN : adjacency(tx)[0], c.flags);
    if (c.state & INCOMPLETE) {
      // An incomplete neighbour is written with MTU 0 and a zero MAC even though the plan carries
      // a real MAC. The nhindex entry takes the same flags byte as the adjacency.
      EXPECT_THAT(adjacency(tx), ImageHas({{6, u16{0}}, {12, mac_bytes{}}}));
      EXPECT_THAT(card::entry(table::nhindex, plan.attrs.nhid), ImageHas({{0, u8(c.flags)}}));
    }
    card::interface(c.ifh).ready = true;
    expect_clean_teardown();
  }
}

TEST_F(TxNextHopTest, AModifyWaitsForAMissingUidbButNotForAFailedChannel) {
  const auto tx = hal::add(neighbour(ifh::PORT_1));
  // A missing uidb is treated as temporary, so ENODEV from the lookup is turned into EAGAIN. The
  // channel lookup below has its ENOENT passed on unchanged.
  calls::fail_next("vyn_ifh_2_egress_uidb_index", ENODEV);
  EXPECT_EQ(hal::modify(tx), u32{EAGAIN});
  calls::fail_next("vyn_ifh_2_channel_id", ENOENT);
  EXPECT_EQ(hal::modify(tx), u32{ENOENT});
}

TEST_F(TxNextHopTest, AVlanOnABundleWalksItsUsers) {
  const auto tx = hal::add(neighbour(ifh::BUNDLE_VLAN));
  // Adding a VLAN on a bundle requests one walk. The plain VLAN added below must request none.
  EXPECT_THAT(hal::last_update().walks, ElementsAre(walk_request{25, 0x400, 6, 1}));
  EXPECT_EQ(tx.ctx().pd_cid, 4u);
  hal::add(neighbour(ifh::VLAN));
  EXPECT_THAT(hal::last_update().walks, IsEmpty());
}

TEST_F(TxNextHopTest, APseudowireCarriesItsLabelsAndTheirHash) {
  auto plan = neighbour(ifh::PWHE);
  hal_tx& attrs = plan.attrs;
  // This word would fill bytes 20 to 23, which a pseudowire uses for its labels. All ones would
  // show at once if it were written over them.
  attrs.tx_word20 = 0xFFFFFFFF;
  attrs.pwhe_vc_ll = 0x12345;
  attrs.pwhe_label = 0xABCDE;
  attrs.pwhe_label_valid = attrs.pwhe_option_a = attrs.pwhe_option_d = 1;
  const auto tx = hal::add(plan);
  // The two labels take bytes 18 to 21 and 23 to 26, each followed by a byte set to 1. The hash at
  // offset 28 is computed from pwhe_vc_ll alone. Options a and d add 0x102000 to the flags word,
  // on top of 0x410.
  EXPECT_THAT(adjacency(tx, 2), ImageIs({{0, u32{0x102410}},
                                         {4, card::interface(ifh::PWHE).egress_uidb},
                                         {6, u16{1500}},
                                         {8, counters_of(tx).stats_ptr[2]},
                                         {12, MAC},
                                         {18, u32{0x12345}},
                                         {22, u8{1}},
                                         {23, u32{0xABCDE}},
                                         {27, u8{1}},
                                         {28, card::label_hash(0x12345)}}));

  // attrs refers into plan, so the modify below sees these changes. Options b and c add 0x080800
  // in place of 0x102000, and 0x410 stays.
  attrs.pwhe_option_a = attrs.pwhe_option_d = 0;
  attrs.pwhe_option_b = attrs.pwhe_option_c = 1;
  hal::modify(tx, plan);
  EXPECT_THAT(adjacency(tx), ImageHas({{0, u32{0x080C10}}}));
}

TEST_F(TxNextHopTest, ASubscriberIsWrittenOnItsOwnNpWithItsOwnCounterAndUrpfList) {
  interface_config& port = card::interface(ifh::SUBSCRIBER);
  // A nonzero session id selects the form of the entry that stores the id at offset 88. The
  // encapsulation set in the plan is then left out.
  port.session_id = 0x5151;
  auto plan = neighbour(ifh::SUBSCRIBER, FIB_HAL_PCODE_IPV6);
  plan.attrs.wants_encap = 1;
  plan.attrs.encap_hdr = 0x8864;
  // The stated length is far larger than the 16 bytes filled in below. The entry that carries the
  // encapsulation is expected to hold those 16 bytes and nothing beyond them.
  plan.attrs.encap_len = 255;
  std::array<u8, 16> encap;
  std::ranges::fill(encap, 0xEE);
  std::ranges::copy(encap, plan.attrs.encap);
  const auto tx = hal::add(plan);

  const u32 counter = tx.ctx().stats_ptr[2];
  EXPECT_TRUE(card::is_counter(counter));
  // A subscriber counts on its own pointer, not on the one that belongs to its interface object.
  EXPECT_NE(counter, counters_of(tx).stats_ptr[2]);
  for (const u32 np : {0, 1, 3}) EXPECT_THAT(adjacency(tx, np), IsEmpty());
  EXPECT_THAT(adjacency(tx, 2), ImageIs({{0, u16{0x0130}},
                                         {4, port.egress_uidb},
                                         {6, u16{1500}},
                                         {8, counter},
                                         {12, MAC},
                                         {88, u16{0x5151}}}));
  // The list is read through the current urpf_ptr at each call, so the same lambda serves before
  // and after the modifies.
  const auto urpf_list = [&] { return card::entry(table::rpf_strict, tx.ctx().urpf_ptr); };
  EXPECT_THAT(urpf_list(), ImageIs({{1, u32{port.ingress_uidb}}}));

  // port refers to the simulated interface, so the next modify reads session id 0 and switches the
  // entry to the encapsulation form. The header goes to offset 14 and the 16 bytes to offset 16,
  // in place of the MAC.
  port.session_id = 0;
  ASSERT_EQ(hal::modify(tx), 0u);
  EXPECT_THAT(adjacency(tx, 2), ImageIs({{0, u16{0x4110}},
                                         {4, port.egress_uidb},
                                         {6, u16{1500}},
                                         {8, counter},
                                         {12, u8{2}},
                                         {13, u8{0xA1}},
                                         {14, u16{0x8864}},
                                         {16, encap}}));

  // A failed session lookup does not fail the modify. The entry is written with bit 0x04 added, so
  // 0x4110 becomes 0x4114.
  calls::fail_next("vyn_ifh_get_subscriber_sid");
  ASSERT_EQ(hal::modify(tx), 0u);
  EXPECT_THAT(adjacency(tx, 2), ImageHas({{0, u16{0x4114}}}));

  // A dropped subscriber must no longer have its interface in the strict uRPF list.
  tx.attrs().is_drop = 1;
  ASSERT_EQ(hal::modify(tx), 0u);
  EXPECT_THAT(urpf_list(), ImageIs({}));
  expect_clean_teardown();
}

TEST_F(TxNextHopTest, ACardWithoutTheCapabilityLeavesSubscribersAlone) {
  card_config plain;
  plain.caps.tx_nhinfo_pgm_always = 0;
  start_card(plain);
  // Comparing the write count proves more than an empty entry would: create and modify succeed
  // without touching an NP at all. The last line shows that an ordinary port is still programmed.
  const u64 writes = card::np_writes();
  const auto tx = hal::add(neighbour(ifh::SUBSCRIBER));
  EXPECT_EQ(hal::modify(tx), 0u);
  EXPECT_EQ(tx.ctx().tx_adj, 0u);
  EXPECT_EQ(card::np_writes(), writes);
  EXPECT_THAT(adjacency(hal::add(neighbour(ifh::PORT_1))), Not(IsEmpty()));
}

TEST_F(TxNextHopTest, EachKindOfTrafficCountsOnItsOwnInterfaceCounters) {
  const auto tx = hal::add(neighbour(ifh::PORT_1));
  // Each call runs a modify and then looks at NP 1, where the adjacency must hold the pointer for
  // that NP, words[1], at offset 8.
  const auto counts_on = [&](const u32* words) {
    return hal::modify(tx) == 0 && card::is_counter(words[1]) &&
           field_of<u32>(adjacency(tx, 1), 8) == words[1];
  };
  tx.attrs().is_v4v6_shared_nh = 1;
  EXPECT_TRUE(counts_on(counters_of(tx).v4ov6_stats_ptr));
  EXPECT_THAT(adjacency(tx), ImageHas({{2, u8{0x04}}}));
  EXPECT_THAT(card::entry(table::nhindex, tx.attrs().nhid), ImageHas({{0, u8{0x18}}}));
  // The earlier kinds stay set, so these steps also fix the precedence: SR wins over shared v4/v6,
  // and RSVP wins over both.
  tx.attrs().is_sr_nh = 1;
  EXPECT_TRUE(counts_on(counters_of(tx).sr_stats_ptr));
  tx.attrs().is_rsvp_nh = 1;
  EXPECT_TRUE(counts_on(counters_of(tx).rsvp_stats_ptr));

  // A bundle member whose interface is not ready goes back to the plain interface counters,
  // although the three flags above are still set.
  tx.attrs().is_bm_nh = 1;
  card::interface(ifh::PORT_1).ready = false;
  EXPECT_TRUE(counts_on(counters_of(tx).stats_ptr));
}

TEST_F(TxNextHopTest, AFailedCreateLeavesNothingAndCanBeRetried) {
  // These interfaces take different resources, for instance a subscriber's own counter and uRPF
  // list, so each has its own steps to roll back. MPLS is run separately because its nhid key
  // differs.
  for (const u32 ifh : {ifh::PORT_1, ifh::SUBSCRIBER, ifh::BY_UIDB, ifh::PWHE, ifh::BUNDLE_VLAN}) {
    SCOPED_TRACE(ifh);
    expect_creates_roll_back(neighbour(ifh));
  }
  expect_creates_roll_back(neighbour(ifh::PORT_1, FIB_HAL_PCODE_MPLS));
}

TEST_F(TxNextHopTest, InvalidDataEndsAPassButLosesNoEntry) {
  const auto tx = hal::declare(neighbour(ifh::PORT_1));
  const holdings before = current_holdings();
  for (const char* call : {"vyn_prm_srh_tx_adj_add", "vyn_prm_srh_nhindex_add"}) {
    calls::record();
    // The first NP is written and the second reports invalid data. Exactly two logged calls show
    // that the pass stops there, and the holdings show that the first entry was taken back.
    calls::fail_nth(call, 2, INVALID_DATA);
    EXPECT_EQ(hal::create(tx), INVALID_DATA);
    EXPECT_EQ(calls::logged(call).size(), 2u);
    EXPECT_EQ(current_holdings(), before);
  }

  ASSERT_EQ(hal::create(tx), 0u);
  tx.attrs().nhid = fresh_nhid();
  // Here the failure strikes while entries move to a new nhid. The teardown must still find
  // everything held under either nhid.
  calls::fail_nth("vyn_prm_srh_nhindex_add", 2, INVALID_DATA);
  EXPECT_EQ(hal::modify(tx), INVALID_DATA);
  expect_clean_teardown();
}

TEST_F(TxNextHopTest, AnyOtherRefusalIsReportedAfterTheOtherNpsAreWritten) {
  const auto tx = hal::add(neighbour(ifh::PORT_1));
  for (const char* call : {"vyn_prm_srh_tx_adj_mod", "vyn_prm_srh_nhindex_mod"}) {
    // A new MTU in each round makes it visible whether this very pass reached NP 3, after the
    // first call was refused. Both tables must be up to date there.
    const u16 mtu = ++tx.attrs().mtu;
    calls::fail_next(call);
    EXPECT_EQ(hal::modify(tx), INJECTED_FAILURE);
    EXPECT_THAT(adjacency(tx, 3), ImageHas({{6, mtu}}));
    EXPECT_THAT(card::entry(table::nhindex, tx.attrs().nhid, 3), ImageHas({{3, mtu}}));
    // EEXIST from a modify counts as success, unlike the injected failure above.
    calls::fail_next(call, EEXIST);
    EXPECT_EQ(hal::modify(tx), 0u);
  }
}

TEST_F(TxNextHopTest, AFullTableIsServedByItsPoolAndThenAsksForARetry) {
  // With no room in the table and one entry in the pool, the first next hop takes the last entry
  // and the second is told to retry.
  config().table_size[table::tx_adj] = 0;
  config().pool_size[table::tx_adj] = 1;
  const auto lucky = hal::add(neighbour(ifh::PORT_1));
  const auto late = hal::declare(neighbour(ifh::PORT_1));
  EXPECT_EQ(hal::create(late), u32{EAGAIN});
  // A modify of a next hop whose create was refused has its own status, different from EAGAIN.
  EXPECT_EQ(hal::modify(late), 0x4B50A200u);
  // The removal returns the pool entry, which is what lets the second create succeed.
  hal::remove(lucky);
  EXPECT_EQ(hal::create(late), 0u);
}

TEST_F(TxNextHopTest, ARepeatedCreateKeepsItsIndexOrDeletesItsEntries) {
  const auto tx = hal::add(neighbour(ifh::PORT_1));
  const u32 index = tx.ctx().tx_adj;
  // The next hop's context survives the restart, so the second create finds an index there and
  // must reuse it.
  restart();
  ASSERT_EQ(hal::create(tx), 0u);
  EXPECT_EQ(tx.ctx().tx_adj, index);

  // When the repeated create fails, the entries that it inherited have to go as well, not only
  // those it made itself.
  calls::fail_next("vyn_ifh_2_channel_id");
  EXPECT_EQ(hal::create(tx), INJECTED_FAILURE);
  EXPECT_THAT(card::entry(table::tx_adj, index), IsEmpty());
  expect_clean_teardown();
}

TEST_F(TxNextHopTest, AFailedDeleteIsFinishedByTheNext) {
  // Each of these calls is one step of the delete. Wherever it stops, the next hop must remember
  // what is still held so that the teardown can finish.
  for (const char* call : {"vyn_prm_srh_tx_adj_del", "vyn_fib_free_adj_stats_ptr",
                           "fib_hal_nhtbl_entry_get", "fib_hal_nhtbl_entry_set"}) {
    SCOPED_TRACE(call);
    const auto tx = hal::add(neighbour(ifh::BY_UIDB));
    calls::fail_next(call);
    EXPECT_EQ(hal::remove(tx), INJECTED_FAILURE);
    expect_clean_teardown();
  }
}

TEST_F(TxNextHopTest, ANextHopMustHaveItsInterfaceObject) {
  auto plan = neighbour(ifh::PORT_1);
  // The empty reference takes the interface object out of the plan, and the create is refused with
  // EINVAL.
  EXPECT_EQ(hal::create(hal::declare(plan.with(FIB_HAL_OBJECT_IDB, {}))), u32{EINVAL});
  expect_clean_teardown();
}

}  // namespace
