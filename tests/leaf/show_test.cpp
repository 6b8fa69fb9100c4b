// The leaf's show.

#include <regex>

#include "builders/srv6.h"
#include "leaf_test.h"
#include "standin_stats.h"

namespace {

using testing::AllOf, testing::StartsWith;

constexpr const char* HEADER = "\nLeaf H/W Result:\n";

class LeafShowTest : public LeafTest {
 protected:
  /// The engine's own headings, with any index replaced by "X".
  static std::vector<std::string> headings(object_ref leaf) {
    // A status other than 0 fails the test but does not end it, so the caller's own comparison
    // still reports.
    const show_result shown = hal::show(leaf);
    EXPECT_EQ(shown.status, 0u);
    std::vector<std::string> found;
    // Table indexes depend on what was allocated before, so they are masked. NP, path and class
    // numbers carry no 0x and stay as printed, which lets a test compare them.
    std::istringstream text(std::regex_replace(shown.text, std::regex("0x[0-9a-f]+"), "X"));
    for (std::string line; std::getline(text, line);) {
      if (line.find("H/W") != line.npos || line.ends_with("ctx:")) found.push_back(line);
    }
    return found;
  }

  static std::string hex(u32 number) { return (std::ostringstream() << std::hex << number).str(); }
};

// Path 0 reads the same on NPs 1 and 2 and gets one common heading. Path 1 goes through the
// counted label entry, its result differs per NP, and so it gets one heading for each running NP.
TEST_F(LeafShowTest, ABucketIsPrintedPerNpOnlyWhereTheNpsDiffer) {
  card_config card;
  card.running_nps = {1, 2};
  use_card(card);
  const auto counted = hal::add(swap_label(100, 200, b));
  const auto mixed =
      hal::add(ldi_over({a, b}, FIB_HAL_PCODE_MPLS).with(FIB_HAL_OBJECT_LI, counted, 1));
  const auto leaf = hal::add(label_leaf(100, EOS, mixed));

  EXPECT_THAT(headings(leaf),
              ElementsAre("Leaf H/W Result:", "Leaf H/W Result on NP:1", "nrLDI eng ctx:",
                          "NR-LDI H/W Result for path 0 [index: X (BE), common to all NPs]:",
                          "NR-LDI H/W Result for path 1 [NP Id: 1 index: X (BE)]",
                          "NR-LDI H/W Result for path 1 [NP Id: 2 index: X (BE)]"));
  EXPECT_THAT(hal::show(leaf).text, HasSubstr("proto: 2, npaths: 0, nbuckets: 2\n ldi_tbl_idx: 0x" +
                                              hex(mixed.ctx().ldi_tbl_idx) + ", ecd_ref_cft: 0\n"));

  // The fourth fetch fails after three good ones and still no bucket appears, so the results have
  // to be collected before the first of them is printed.
  calls::fail_nth("vyn_prm_srh_nr_ldi_get_hw_disp", 4);
  EXPECT_EQ(headings(leaf).back(), "nrLDI eng ctx:") << "a failed fetch prints no bucket";
}

TEST_F(LeafShowTest, ClassBlocksAndTheFastBlockComeBeforeTheBuckets) {
  const auto plan = with_fastnrldi(with_pbts(ldi_over({a, b}), {{0, 0, 1}, {3, 1, 1}}));
  const auto pbts = hal::add(plan);
  ASSERT_EQ(hal::modify(pbts), 0u);
  const auto leaf = hal::add(ipv4_leaf("10.0.0.0/8", pbts));

  const auto lines = headings(leaf);
  // Two opening headings, eight fast classes, eight plain classes, two fast paths and two buckets
  // make 22. The fast classes take indexes 2 to 9, the plain ones 10 to 17 and the fast paths 18
  // and 19, so 9, 10 and 19 are borders between blocks.
  ASSERT_EQ(lines.size(), 2u + 8 + 8 + 2 + 2);
  EXPECT_EQ(lines[9],
            " FAST_PBTS NR-LDI H/W Result for class 7 [Common to all NPs: index: X (BE)]");
  EXPECT_EQ(lines[10],
            " PBTS NR-LDI H/W Result for class 0 [Common to all NPs: index: X (BE) (BE)]");
  EXPECT_EQ(lines[19], " fastNR-LDI H/W Result for path 1 [Common to all NPs: index: X (BE)]");
  // The classes use consecutive entries, so class 5 is at the base index plus 5.
  EXPECT_THAT(hal::show(leaf).text, HasSubstr("class 5 [Common to all NPs: index: 0x" +
                                              hex(pbts.ctx().pbts_ldi_tbl_idx + 5)));

  calls::record();
  // One refused print costs one heading. The rest still follows and the status stays 0, so the
  // loss shows in the operator message.
  calls::fail_nth("fib_hal_print_to_shbuf", 4);
  EXPECT_EQ(headings(leaf).size(), lines.size() - 1);
  EXPECT_THAT(card::operator_messages(),
              ElementsAre("ERR_INFO_SHOW: fast_pbts nrldi print FAILED error 4b2f0200"));
}

TEST_F(LeafShowTest, ShowsWhatElseARoutePointsAt) {
  const auto recursive =
      hal::add(ipv6_leaf("2001::/16", hal::add(recursive_ldi({ldi})))
                   .with(FIB_HAL_OBJECT_LSPA, hal::add(label_stack(labels_from(1, 5))))
                   .with(FIB_HAL_OBJECT_SR6A, hal::add(sid_array({sid(1)}))));
  EXPECT_THAT(hal::show(recursive).text,
              AllOf(HasSubstr("External label stack"), HasSubstr("SR6A H/W Result [index"),
                    Not(HasSubstr("nrLDI"))));

  const auto collapsed = hal::add(ipv4_leaf("10.0.0.0/8", hal::add(collapsed_ldi({{a}}))));
  EXPECT_THAT(headings(collapsed), Contains("Collapse-ldi eng ctx:"));

  const auto link_local = hal::add(link_local_leaf("fe80::1", ifh::PORT_1, ldi));
  EXPECT_THAT(headings(link_local), ElementsAre("Leaf H/W Result:"));
  // One heading alone could mean an empty result, so the text must also hold more than the header.
  EXPECT_NE(hal::show(link_local).text, HEADER);
}

TEST_F(LeafShowTest, ALocalSidShowsItsCountersFirstAndItsEntriesAfterTheRoute) {
  const auto path = hal::add(sr6info_end(1, {sid(1)}));
  const auto leaf =
      hal::add(local_sid_leaf("fc00::/64", 0x41, ldi).with(FIB_HAL_OBJECT_SR6INFO, path));
  const u32 counter = leaf.ctx().srv6_stats_ptr;
  // The parentheses make a std::string first; adding from the left would add two pointers, which
  // does not compile.
  const std::string start = HEADER + ("srv6_fwd_stats_ptr = 0x" + hex(counter)) + " (";

  EXPECT_THAT(hal::show(leaf).text,
              AllOf(StartsWith(start + std::to_string(card::packets_of(counter)) + " packets"),
                    HasSubstr("SRv6 Local SID H/W Result [opcode: 0x41"), HasSubstr("SR6I")));

  // A failed counter read prints zeros in place of the numbers and the show goes on. The drop
  // counter comes right after the forwarding counter, hence counter + 1.
  calls::fail_next("vyn_prm_stats_cl_read");
  EXPECT_THAT(hal::show(leaf).text,
              StartsWith(start + "0 packets, 0 bytes)\nsrv6_drop_stats_ptr = 0x" +
                         hex(counter + 1) + " (0 packets, 0 bytes)\n"));
}

TEST_F(LeafShowTest, ARouteWithoutDisplayTextPrintsNone) {
  auto plan = local_sid_leaf("fc00::/64", 0x41, hal::add(shared_ldi({a})));
  plan.attrs.srv6.is_local_sid = plan.attrs.srv6.path_function[0].is_end_oper = 0;
  const auto leaf = hal::declare(plan);
  // Counts the print calls of one show. record() restarts the log but keeps a failure that was
  // armed before it, so fail_next can precede the call.
  const auto prints = [&] {
    calls::record();
    EXPECT_EQ(hal::show(leaf).status, 0u);
    return calls::logged("fib_hal_print_to_shbuf").size();
  };

  // Declared but not created, the route prints once; creating it adds the second print. A fetch
  // refused with EEXIST drops that print and keeps status 0, while the default failure comes back
  // as EAGAIN.
  EXPECT_EQ(prints(), 1u);
  ASSERT_EQ(hal::create(leaf), 0u);
  EXPECT_EQ(prints(), 2u);
  calls::fail_next("vyn_prm_srh_ipv6_leaf_get_hw_disp", EEXIST);
  EXPECT_EQ(prints(), 1u);
  calls::fail_next("vyn_prm_srh_ipv6_leaf_get_hw_disp");
  EXPECT_EQ(hal::show(leaf).status, u32{EAGAIN});

  hal::set_update_thread(0);
  EXPECT_EQ(hal::show(leaf).text, "");
}

TEST_F(LeafShowTest, AMergedLabelShowsItsHashEntry) {
  card_config card;
  card.eos_merge_mode = 1;
  use_card(card);
  const auto rldi = hal::add(recursive_ldi({ldi}));
  const auto leaf = hal::add(label_leaf(100, EOS, rldi));
  const std::string index = hex(rldi.ctx().rldi_table_idx);

  // The entry is printed in two layouts. The label is an EOS one, so only the EOS1 half is valid
  // and points at the recursive LDI with its one path; the EOS0 half stays zero.
  EXPECT_THAT(hal::show(leaf).text,
              StartsWith("\nLeaf H/W Result:\n"
                         "\nLabel Hash: R:0, NR:1, eos0_valid:0, eos1_valid:1, sub_type:2\n"
                         "EOS0: ldi_ptr:0x0, num_paths:0, EOS1: ldi_ptr:0x" +
                         index +
                         ", num_paths:1\n"
                         "\nLabel Hash: sub_type: 2, ext_lsp_ptr; 0x0\n"
                         "EOS0: R: 0 , valid: 0, ldi_ptr: 0x0, num_paths: 0\n"
                         "EOS1: R: 1, valid: 1, ldi_ptr: 0x" +
                         index +
                         ", num_paths: 1\n"
                         "\nLeaf H/W Result on NP:0\n"));
}

TEST_F(LeafShowTest, APseudowireShowsItsEntryAndLeavesTheRestToTheL2Side) {
  const auto li = hal::add(label_info(100, FIB_HAL_LI_VC_B));
  const auto leaf = hal::add(li_label_leaf(FIB_HAL_LEAF_MPLS_PWHE_DISPO, 100, EOS, li));
  EXPECT_THAT(headings(leaf),
              ElementsAre("Leaf H/W Result:", "Leaf H/W Result on NP:0", "Leaf H/W Result on NP:1",
                          "Leaf H/W Result on NP:2", "Leaf H/W Result on NP:3"));

  // The hook makes the object its own walk entry before the show runs; the flag is then read back
  // from the record of that last update.
  hal::show(leaf, {.update = [](fib_hal_obj& obj) { obj.walk_entry = &obj; }});
  EXPECT_EQ(hal::last_update().pi_record.show_flags, 0x10u);
}

}  // namespace
