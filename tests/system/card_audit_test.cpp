// The other tests of this folder are only as good as the audit, so it has to find what is planted.

#include "card_audit.h"

#include <cstddef>

#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/multicast.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "card_test.h"
#include "fib_hal_kord_hw_adj.h"
#include "prm.h"
#include "standin_config.h"
#include "standin_stats.h"

namespace {

using AuditTest = CardTest;

TEST_F(AuditTest, FindsEachLinkOfAChainThatIsDeletedFromBelow) {
  const next_hop hop = add_next_hop(ifh::PORT_1);
  const auto ldi = hal::add(ldi_over({hop, hop}));
  const auto recursive = hal::add(recursive_ldi({ldi}));
  hal::add(ipv4_leaf("10.0.0.0/8", recursive));
  hal::add(label_leaf(16001, EOS, recursive));
  EXPECT_THAT(audit_card(), IsEmpty());

  // The LDI stays on the card and both of its buckets still point at the removed hop's two
  // adjacencies. More than one finding can come of that, so only the presence of each kind is
  // checked.
  ASSERT_EQ(remove_next_hop(hop), 0u);
  EXPECT_THAT(audit_card(), Contains(HasSubstr("tx_adj_index leads to tx_adj")));
  EXPECT_THAT(audit_card(), Contains(HasSubstr("rx_adj_index leads to rx_adj")));

  // Once the LDI is gone, its own broken links to the adjacencies go with it. Exactly one finding
  // has to be left, that of the recursive LDI one level up.
  ASSERT_EQ(hal::remove(ldi), 0u);
  EXPECT_THAT(audit_card(), ElementsAre(HasSubstr("next_ptr leads to nr_ldi")));

  // Now both leaves hang in the air: the IPv4 route names the recursive LDI in rldi_index and the
  // label in eos1_ldi_idx. The matcher also fixes the order of the two findings.
  ASSERT_EQ(hal::remove(recursive), 0u);
  EXPECT_THAT(audit_card(), ElementsAre(HasSubstr("rldi_index leads to r_ldi"),
                                        HasSubstr("eos1_ldi_idx leads to r_ldi")));
}

/// Overwrites one word of the first copy of an entry, as a faulty writer would. `word` is given
/// the copy's NP.
void plant(prm_write_fn* modify, table which, u32 index, size_t offset, u32 (*word)(u32 np)) {
  const std::vector<card::listed_entry> written = card::entries(which);
  const auto found = std::ranges::find(written, index, &card::listed_entry::index);
  // A failed assertion returns from this helper alone and the calling test runs on. It has to
  // stand before the dereference, since an index that is not in the table gives the end iterator.
  ASSERT_NE(found, written.end());
  const card::listed_entry& entry = *found;
  prm_attr request{};
  request.np_id = entry.np;
  request.key_size = entry.key.size();
  std::ranges::copy(entry.key, request.key);
  request.result_size = entry.bytes.size();
  std::ranges::copy(entry.bytes, request.result);
  const u32 planted = word(entry.np);
  // The rest of the result is the entry as it was read back, so the planted word is the only
  // difference. The offset counts bytes, and four bytes from there must lie within the result.
  std::memcpy(&request.result[offset], &planted, sizeof planted);
  ASSERT_EQ(modify(IPV4_PRM_HANDLE, &request, 1), 0u);
}

/// Deletes every copy of every entry of a keyed table behind the engine's back.
void plant_deletes(prm_write_fn* remove, table which) {
  for (const card::listed_entry& entry : card::entries(which)) {
    prm_attr request{};
    request.np_id = entry.np;
    request.key_size = entry.key.size();
    std::ranges::copy(entry.key, request.key);
    ASSERT_EQ(remove(IPV4_PRM_HANDLE, &request, 1), 0u);
  }
}

// One case of the suite. `configure` alters the default configuration before the card starts.
// `plant` builds a sound network, asserts that the audit is silent about it and only then breaks a
// link. `finding` is a piece of text that some line of the audit must then contain.
struct planted_fault {
  const char* name;
  void (*configure)(card_config&);
  void (*plant)();
  const char* finding;
};
// The suite is instantiated with PrintToStringParamName, so this output becomes part of the test's
// name. Names must therefore be unique and consist of letters, digits and underscores.
void PrintTo(const planted_fault& fault, std::ostream* out) { *out << fault.name; }

void plain_card(card_config&) {}
void leaf_mode(card_config& card) { card.np_words.pholdr_leaf_mode = 1; }

constexpr u16 OPCODE = 0x41;
constexpr u32 LABEL = 24100;

const planted_fault PLANTED[] = {
    {"LocalSidOverAMissingRoute", plain_card,
     [] {
       hal::add(local_sid_leaf("2001:db8::/64", OPCODE,
                               hal::add(ldi_over({add_next_hop(ifh::PORT_1, FIB_HAL_PCODE_IPV6)},
                                                 FIB_HAL_PCODE_IPV6))));
       ASSERT_THAT(audit_card(), IsEmpty());
       plant(vyn_prm_srh_srv6_local_sid_mod, table::srv6_local_sid, OPCODE, 0,
             [](u32) { return u32{0x00FFFFF0}; });
     },
     "leaf_ptr leads to ip_leaf"},
    {"P2mpLabelOverAMissingRpfList", plain_card,
     [] {
       const object_ref rpf = hal::add(label_rpf({ifh::PORT_0}));
       mol_plan bud = bud_node(LABEL);
       bud.attrs.rpf_id = 1;  // The first id handed out.
       const mol_object node = add_node(bud);
       add_leg(node, ifh::PORT_1, 16001);
       hal::add(p2mp_label_leaf(LABEL, EOS, node));
       ASSERT_THAT(audit_card(), IsEmpty());
       // The removal is answered with 0 although the node still carries the id, which is what
       // leaves the reference without a target.
       ASSERT_EQ(hal::remove(rpf), 0u);
     },
     "rpf_id leads to label_rpf"},
    {"P2mpLabelOverAMissingOutputList", plain_card,
     [] {
       const mol_object node = add_node(midpoint_node(LABEL));
       add_leg(node, ifh::PORT_1, 16001);
       hal::add(p2mp_label_leaf(LABEL, EOS, node));
       ASSERT_THAT(audit_card(), IsEmpty());
       // The copies are deleted straight from the table because the node has to stay as it is,
       // with a label entry that still counts them.
       plant_deletes(vyn_prm_srh_p2mp_mpls_lpbck_del, table::p2mp_mpls_lpbck);
     },
     "pb_cnt leads to p2mp_mpls_lpbck copies"},
    {"ReplicationNodeOverAMissingRpfList", plain_card,
     [] {
       const object_ref rpf = hal::add(label_rpf({ifh::PORT_0}));
       mol_plan overlay = with_lspvif(bud_node(LABEL));
       overlay.attrs.rpf_id = 1;
       add_node(overlay);
       ASSERT_THAT(audit_card(), IsEmpty());
       ASSERT_EQ(hal::remove(rpf), 0u);
       // The expected finding is worded like that of P2mpLabelOverAMissingRpfList. No label leaf
       // is added here, and the prefix makes sure that the nr_ldi entry is what gets reported.
       ASSERT_THAT(audit_card(), Contains(testing::StartsWith("nr_ldi")));
     },
     "rpf_id leads to label_rpf"},
    {"FastSwitchedRouteOverAMissingNhid", leaf_mode,
     [] {
       const next_hop hop = add_next_hop(ifh::PORT_1);
       auto route = ipv4_leaf("10.0.0.0/8", hal::add(ldi_over({hop})));
       route.attrs.nhid = hop.tx.attrs().nhid;
       hal::add(route);
       ASSERT_THAT(audit_card(), IsEmpty());
       ASSERT_EQ(remove_next_hop(hop), 0u);
     },
     "nhid leads to nhindex"},
    {"UnallocatedCounter", plain_card,
     [] {
       const u32 index = add_next_hop(ifh::PORT_1).tx.ctx().tx_adj;
       ASSERT_THAT(audit_card(), IsEmpty());
       // The address is reckoned from the base of the very NP whose copy is changed, so that the
       // finding is about allocation and not about ownership.
       plant(vyn_prm_srh_tx_adj_mod, table::tx_adj, index, offsetof(hw_tx_adj_plain, stats_ptr),
             [](u32 np) { return card::np_stats_base(np) + 0x0FFFFFE; });
     },
     "which is not allocated"},
    {"AnotherNpsCounter", plain_card,
     [] {
       const u32 index = add_next_hop(ifh::PORT_1).tx.ctx().tx_adj;
       ASSERT_THAT(audit_card(), IsEmpty());
       // The copy of NP 0, for example, gets the counter base of NP 1.
       plant(vyn_prm_srh_tx_adj_mod, table::tx_adj, index, offsetof(hw_tx_adj_plain, stats_ptr),
             [](u32 np) { return card::np_stats_base(np + 1); });
     },
     "which is another NP's"},
};

class PlantedFaultTest : public CardTest, public testing::WithParamInterface<planted_fault> {};

TEST_P(PlantedFaultTest, IsFound) {
  card_config card;
  GetParam().configure(card);
  // SetUp has already started a default card. It is replaced here so that a mode such as
  // pholdr_leaf_mode is set from the start.
  start_card(card);
  GetParam().plant();
  EXPECT_THAT(audit_card(), Contains(HasSubstr(GetParam().finding)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedFaultTest, testing::ValuesIn(PLANTED),
                         testing::PrintToStringParamName());

}  // namespace
