// Every count and index that the HAL hands over, at its limit and past it.

#include <cstring>
#include <numeric>

#include "builders/l2vpn.h"
#include "builders/label.h"
#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/multicast.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "builders/srv6.h"
#include "builders/te.h"
#include "card_audit.h"
#include "lives.h"

namespace {

/// What becomes of a create past the limit.
enum excess {
  // The create answers with an error, and the NP tables must be as they were before it.
  refused,
  tolerated,  ///< It answers 0: the surplus is cut off, or the object is left unprogrammed.
};

// One count or index and its limit. `most` is the highest value with which a create must succeed;
// the tests go past it with `most` + 1 and with `largest`. Calling `plan` also adds the objects
// that the plan refers to, so each call changes the card.
struct limit {
  const char* name;
  u32 most;
  // A higher value would wrap on its way into the field: 256 in a single byte becomes 0, and
  // nothing past the limit would be tried.
  u32 largest;  ///< That the field can hold.
  excess past;
  any_plan (*plan)(u32 count);
};
void PrintTo(const limit& limit, std::ostream* out) { *out << limit.name; }

constexpr u32 BYTE = UINT8_MAX, WORD = UINT32_MAX;
constexpr u32 SIDS_IN_AN_ARRAY = 36;  ///< On the NPs; the HAL's buffer has room for fewer.

object_ref hop() { return add_next_hop(ifh::PORT_0); }
object_ref ldi(u32 pcode = FIB_HAL_PCODE_IPV4) {
  return hal::add(ldi_over({add_next_hop(ifh::PORT_0, pcode)}, pcode));
}
object_ref stack(u32 labels) { return hal::add(label_stack(labels_from(17001, labels))); }
// The same object fills all the places, so even 255 paths need only one object on the card.
std::vector<object_ref> times(u32 count, object_ref path) { return std::vector(count, path); }

/// A blueprint with one field overwritten.
#define WITH(blueprint, field, value) \
  [&] {                               \
    auto plan = blueprint;            \
    plan.attrs.field = value;         \
    return any_plan(plan);            \
  }()

// Some plans really hold n elements. Those made with WITH keep the contents of their blueprint and
// overwrite only the number, so the count claims more than was filled in. Where the field is an
// index, `most` is the last valid index, one less than the size.
constexpr limit LIMITS[] = {
    {"NextHopEncapsulation", sizeof hal_tx{}.encap, BYTE, tolerated,
     [](u32 n) { return WITH(tx_next_hop(ifh::PWHE), encap_len, n); }},
    {"NextHopAddress", 16, BYTE, tolerated,
     [](u32 n) { return WITH(tx_next_hop(ifh::PORT_0), nh_addr_len, n); }},
    {"SpecialType", FIB_HAL_NH_SPL_MAX - 1, WORD, refused,
     [](u32 n) -> any_plan { return special_next_hop(n); }},
    {"PrimaryStack", FIB_HAL_LI_MAX_STACK_LABELS, WORD, refused,
     [](u32 n) { return WITH(sr_te_label(24100, {16001}), prim_lbl_cnt, n); }},
    {"BackupStack", FIB_HAL_LI_MAX_STACK_LABELS, WORD, refused,
     [](u32 n) { return WITH(sr_te_label(24100, {16001}, {16002}), bkup_lbl_cnt, n); }},
    {"LabelStack", FIB_HAL_LSPA_MAX_LABELS, BYTE, tolerated,
     [](u32 n) -> any_plan { return label_stack(labels_from(17001, n)); }},
    {"SidArray", SIDS_IN_AN_ARRAY, WORD, refused,
     [](u32 n) { return WITH(sid_array({sid(1)}), num_paths, n); }},
    {"SidsOfAPath", VYN_SRV6_MAX_NUM_SR6I_SID_PER_PATH, BYTE, refused,
     [](u32 n) -> any_plan { return sr6info_transit(1, sids_from(1, n)); }},
    {"Locators", FIB_HAL_SR6G_MAX_LOCATORS, BYTE, tolerated,
     [](u32 n) -> any_plan { return srv6_encap(sid(1), sids_from(2, n)); }},
    {"Buckets", LDI_MAX_BUCKETS, BYTE, refused,
     [](u32 n) -> any_plan { return ldi_over(times(n, hop())); }},
    {"BucketsOfASubset", LDI_MAX_BUCKETS, BYTE, refused,
     [](u32 n) {
       // The LDI itself stays at its full, legal number of buckets. Only lw_nbuckets, the count
       // that goes with the path_subset flag, is driven past the limit.
       const next_hop kept = add_next_hop(ifh::PORT_0);
       kept.rx.attrs().keep_path = 1;
       auto plan = ldi_over(times(LDI_MAX_BUCKETS, kept));
       plan.attrs.lw_flags.path_subset = 1;
       plan.attrs.lw_nbuckets = u8(n);
       return any_plan(plan);
     }},
    {"BucketsOfAClass", LDI_MAX_BUCKETS, 127, refused,
     [](u32 n) -> any_plan {
       // The LDI has its full number of buckets and only the class's count varies. 127 is the most
       // that seven bits hold, hence the lower `largest` in spite of the cast to a byte.
       return with_pbts(ldi_over(times(LDI_MAX_BUCKETS, hop())), {{0, 0, u8(n)}});
     }},
    {"SharedPaths", LDI_MAX_BUCKETS, BYTE, tolerated,
     [](u32 n) -> any_plan { return shared_ldi(times(n, hop())); }},
    {"UrpfPaths", URPF_MAX_PATHS, WORD, tolerated,
     [](u32 n) {
       // The list is built at its full length for both the LDI and its uRPF part, and then only
       // num_urpf_paths is overwritten.
       const auto hops = times(URPF_MAX_PATHS, hop());
       return WITH(with_urpf(shared_ldi(hops), hops), urpf.num_urpf_paths, n);
     }},
    {"RecursivePaths", HAL_RLDI_MAX_PATHS, BYTE, refused,
     [](u32 n) -> any_plan { return recursive_ldi(times(n, ldi())); }},
    {"EncapsulationPaths", HAL_RLDI_MAX_PATHS, BYTE, refused,
     [](u32 n) -> any_plan {
       return encapsulation_ldi(times(n, hal::add(placeholder_ldi(hop()))));
     }},
    {"RecursiveLabelSlot", FIB_HAL_LSPA_MAX_LABELS - 1, BYTE, tolerated,
     [](u32 n) {
       // The stack holds a single label, so the slot at the limit lies beyond its contents but
       // within its room, and the create still has to succeed.
       return WITH(recursive_ldi({ldi()}).with(FIB_HAL_OBJECT_LSPA, stack(1)), label_slot[0], n);
     }},
    {"RecursiveSidIndex", FIB_HAL_SR6A_MAX_SIDS - 1, BYTE, tolerated,
     [](u32 n) {
       // The array is filled to its last place, so each index up to `most` names a SID that is
       // there.
       const object_ref sids = hal::add(sid_array(sids_from(1, FIB_HAL_SR6A_MAX_SIDS)));
       return WITH(with_sids(recursive_ldi({ldi()}), sids), sr6a_index[0], n);
     }},
    {"CollapsedPaths", HAL_RLDI_MAX_PATHS, BYTE, refused,
     [](u32 n) -> any_plan { return collapsed_ldi(std::vector(n, times(1, hop()))); }},
    {"CollapsedEntries", HAL_COLLAPSED_MAX_ENTRIES, BYTE, refused,
     [](u32 n) -> any_plan { return collapsed_ldi({times(n, hop())}); }},
    {"CollapsedLabelSlot", FIB_HAL_LSPA_MAX_LABELS - 1, BYTE, refused,
     [](u32 n) {
       return WITH(collapsed_ldi({{hop()}}).with(FIB_HAL_OBJECT_LSPA, stack(1)), label_slot[0], n);
     }},
    {"Ipv4PrefixLength", 32, WORD, tolerated,
     [](u32 n) -> any_plan { return ipv4_leaf(0x0A010101, n, ldi()); }},
    {"Ipv6PrefixLength", 128, WORD, tolerated,
     [](u32 n) -> any_plan {
       return ipv6_leaf({0x20, 0x01}, n, ldi(FIB_HAL_PCODE_IPV6));
     }},
    {"LinkLocalKeyLength", FIB_HAL_LEAF_LL_KEY_LENGTH, WORD, tolerated,
     [](u32 n) {
       return WITH(link_local_leaf("fe80::1", ifh::PORT_0, ldi(FIB_HAL_PCODE_IPV6)), key.length, n);
     }},
    {"PathsOfALocalSid", FIB_MAX_PATHS, WORD, tolerated,
     [](u32 n) {
       return WITH(local_sid_leaf("fc00::/64", 1, ldi(FIB_HAL_PCODE_IPV6)), srv6.num_paths, n);
     }},
    {"SrTePaths", LDI_MAX_BUCKETS, WORD, refused,
     [](u32 n) {
       const object_ref paths = hal::add(ldi_over(times(LDI_MAX_BUCKETS, hop())));
       return WITH(sr_te_tunnel(paths, ldi(), LDI_MAX_BUCKETS), sr_num_path, n);
     }},
    {"RpfInterfaces", FIB_RPF_PD_MAX_INTF_CNT, WORD, refused,
     [](u32 n) {
       return WITH(label_rpf(std::vector(FIB_RPF_PD_MAX_INTF_CNT, ifh::PORT_0)), ifh_count, n);
     }},
};

/// A card that has its special adjacencies, which outlive every test object.
class CountTest : public CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    program_special_adjacencies();
    // Starting the card has set the mark before the special adjacencies existed. Without a new
    // one, expect_clean_teardown would count them as left behind.
    mark_holdings();
  }
};

class LimitTest : public CountTest, public testing::WithParamInterface<limit> {};

TEST_P(LimitTest, ACreatePastTheLimitOverrunsNothing) {
  const limit& limit = GetParam();
  // The first value is one too many, which catches a comparison that is off by one; the second is
  // the worst that the field can express.
  for (const u32 count : {limit.most + 1, limit.largest}) {
    SCOPED_TRACE(count);
    const object_ref object = limit.plan(count).declare();
    // Taken after the plan has added the objects it refers to and before the create, so that a
    // difference can come only from the create.
    const auto tables = np_tables();
    const u32 rc = hal::create(object);
    EXPECT_EQ(rc != 0, limit.past == refused) << rc;
    // The attributes still hold the excessive number, and a show has to cope with it whether or
    // not the create was refused. Its status is not checked.
    hal::show(object);
    if (rc) {
      EXPECT_TRUE(np_tables() == tables);
      // The same object is tried again with a legal number, which shows that the refusal left
      // nothing in it that blocks a later create.
      limit.plan(limit.most).apply_to(object);
      EXPECT_EQ(hal::create(object), 0u);
    }
    EXPECT_THAT(audit_card(), IsEmpty());
    expect_clean_teardown();
  }
}

TEST_P(LimitTest, AnObjectAtTheLimitSurvivesUpdatesPastIt) {
  const limit& limit = GetParam();
  for (const u32 count : {limit.most + 1, limit.largest}) {
    SCOPED_TRACE(count);
    // Both plans are made up front, so the objects that the overfull one needs are on the card
    // before the tables are compared.
    const any_plan full = limit.plan(limit.most), overfull = limit.plan(count);
    const object_ref object = full.declare();
    ASSERT_EQ(hal::create(object), 0u);
    hal::show(object);

    overfull.apply_to(object);
    const auto tables = np_tables();
    // An SR6G object gets its change as a global update, the other types as a plain modify.
    const u32 action =
        object.type() == FIB_HAL_OBJECT_SR6G ? FIB_HAL_ACTION_GBL_UPDATE : FIB_HAL_ACTION_MODIFY;
    // `past` speaks of creates only, so a modify may be accepted or refused here. If it is
    // refused, the tables must not have changed.
    if (hal::modify(object, action)) {
      EXPECT_TRUE(np_tables() == tables);
    }
    hal::show(object);
    EXPECT_THAT(audit_card(), IsEmpty());

    // A leaf is deleted by its key.
    if (object.type() == FIB_HAL_OBJECT_LEAF) full.apply_to(object);
    // Except for a leaf, the object is removed while its attributes still hold the excessive
    // number, and even so everything must be given back.
    expect_clean_teardown();
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, LimitTest, testing::ValuesIn(LIMITS),
                         testing::PrintToStringParamName());

/// A count of a flood list, or of its ECD LDI's tx lists, that the L2 side hands over for the
/// translation.
struct flood_count {
  // `set` puts the count either into the flood list or into the attributes of the ECD LDI,
  // depending on who owns it. `reported_at` and `width` say where the notification repeats it,
  // which lets the test work out the expected record.
  const char* name;
  u32 most;
  u32 largest;
  bool bgp;            ///< Else the list is of the IGP form.
  size_t reported_at;  ///< In the notification, in a field `width` bytes wide.
  size_t width;
  void (*set)(hal_ecdldi& ecd, flood_list& list, u32 count);
};
void PrintTo(const flood_count& count, std::ostream* out) { *out << count.name; }

// The counts inside an array element are tried on the last element, where reading or writing too
// far would leave the array as well.
constexpr u32 LAST_TX_LIST = ECD_MAX_TX_LISTS - 1, LAST_BGP_PATH = ECD_MAX_BGP_PATHS - 1;
constexpr size_t PATHS_AT = offsetof(s_l2fib_notify, num_paths);
constexpr size_t TX_LISTS_AT = offsetof(s_l2fib_notify, body);  ///< Of the IGP form.
// The BGP form puts its paths where the IGP form has its tx lists, at the start of the body, so
// both offsets start from TX_LISTS_AT.
constexpr size_t LAST_BGP_PATH_AT = TX_LISTS_AT + LAST_BGP_PATH * sizeof(bgp_path_info);
constexpr size_t LAST_TX_LIST_AT =
    TX_LISTS_AT + offsetof(ecd_txl_db, txl_info) + LAST_TX_LIST * sizeof(ecd_txl_info);

constexpr flood_count FLOOD_COUNTS[] = {
    {"IgpPaths", ECD_MAX_ECMP_PATHS, WORD, false, PATHS_AT, 2,
     [](hal_ecdldi&, flood_list& list, u32 n) { list.pathinfo->igp.num_path = n; }},
    {"BgpPaths", ECD_MAX_BGP_PATHS, WORD, true, PATHS_AT, 2,
     [](hal_ecdldi&, flood_list& list, u32 n) { list.pathinfo->bgp.num_path = n; }},
    {"IgpPathsOfABgpPath", ECD_MAX_ECMP_PATHS, WORD, true,
     LAST_BGP_PATH_AT + offsetof(bgp_path_info, num_of_igp_path), 1,
     [](hal_ecdldi&, flood_list& list, u32 n) { list.igp_sets[LAST_BGP_PATH].num_path = n; }},
    {"TxLists", ECD_MAX_TX_LISTS, BYTE, false, TX_LISTS_AT, 1,
     [](hal_ecdldi& ecd, flood_list&, u32 n) { ecd.txl_db.num_txl = u8(n); }},
    {"PositionsOfATxList", ECD_MAX_ECMP_PATHS, BYTE, false,
     LAST_TX_LIST_AT + offsetof(ecd_txl_info, num_ecmp), 1,
     [](hal_ecdldi& ecd, flood_list&, u32 n) {
       ecd.txl_db.txl_entry[LAST_TX_LIST].num_ecmp = u8(n);
     }},
};

class FloodCountTest : public CountTest, public testing::WithParamInterface<flood_count> {};

TEST_P(FloodCountTest, ATranslationPastTheLimitReportsTheCountAndFollowsNoFurther) {
  const flood_count& limit = GetParam();
  // All the lists are filled to their limits with valid entries. Following a count even one step
  // too far would thus leave the array instead of meeting an unused place.
  const std::vector<flood_path> igp_paths(ECD_MAX_ECMP_PATHS,
                                          flood_path{add_next_hop(ifh::PORT_0)});
  flood_list list = limit.bgp ? bgp_flood_list(std::vector(ECD_MAX_BGP_PATHS, igp_paths))
                              : igp_flood_list(igp_paths);
  ecd_plan plan = ecd_ldi(hop());
  std::vector<u8> positions(ECD_MAX_ECMP_PATHS);
  std::iota(positions.begin(), positions.end(), u8{0});
  for (u16 id = 1; id <= ECD_MAX_TX_LISTS; ++id) plan = with_tx_list(plan, id, positions);
  const ecd_object ecd = hal::add(plan);

  // The counts are written into the live attributes after the create, so the translation is what
  // meets them and not the create. The record made at the limit is the baseline for the rounds
  // below.
  limit.set(ecd.attrs(), list, limit.most);
  const translation full = translate(ecd, list);
  ASSERT_EQ(full.size, sizeof(s_l2fib_notify));
  const auto tables = np_tables();
  for (const u32 count : {limit.most + 1, limit.largest}) {
    SCOPED_TRACE(count);
    limit.set(ecd.attrs(), list, count);
    image expected = full.record;
    // Only the first `width` bytes of the count are copied, as the field is narrower than the
    // count. A count of 0xFFFFFFFF is expected as 0xFFFF in two bytes and as 0xFF in one.
    std::memcpy(&expected[limit.reported_at], &count, limit.width);
    const translation told = translate(ecd, list);
    EXPECT_EQ(told.status, 0u);
    EXPECT_EQ(told.size, full.size);
    // Equality with the patched baseline means that the count is reported as given, while the
    // entries are the same as at the limit.
    EXPECT_TRUE(told.record == expected);
    EXPECT_EQ(translate(ecd, list, {.flags = ECD_SHOW_FLAG}).status, 0u);
  }
  EXPECT_TRUE(np_tables() == tables);
  // In the cases that set a count of the ECD LDI, the largest one is still in its attributes, so
  // the removal has to cope with it too.
  expect_clean_teardown();
}

INSTANTIATE_TEST_SUITE_P(Counts, FloodCountTest, testing::ValuesIn(FLOOD_COUNTS),
                         testing::PrintToStringParamName());

TEST_F(CountTest, ATrackerOfAnUnknownTypeTakesAnyPulseAndAsksForNoWalk) {
  ecdv2ldi_eng_ctx ecdv2 = ecdv2_pointing_at(WORD, UINT16_MAX);
  // A pattern that is easy to tell from cleared memory, so that the check of the context below
  // proves that the data was copied.
  std::ranges::fill(ecdv2.data, u8{0xA5});
  // The first value after the last type named here, and the largest that fits.
  for (const u32 type : {ECDTRKR_TYPE_WALK_ON_CHANGE + 1, WORD}) {
    SCOPED_TRACE(type);
    const tracker_object tracker = hal::add(ecd_tracker(type));
    const auto tables = np_tables();
    EXPECT_EQ(pulse(tracker, ecdv2), 0u);
    EXPECT_EQ(hal::modify(tracker), 0u);
    EXPECT_THAT(hal::last_update().walks, IsEmpty());
    // The index and the data of the pulse are taken over even though the type is unknown; what
    // must not follow is a walk or a write to the tables.
    EXPECT_EQ(tracker.ctx().ecd_ldi_idx, WORD);
    EXPECT_THAT(tracker.ctx().ecdv2_data, testing::Each(u8{0xA5}));
    EXPECT_EQ(hal::show(tracker).status, 0u);
    EXPECT_TRUE(np_tables() == tables);
    expect_clean_teardown();
  }
}

}  // namespace
