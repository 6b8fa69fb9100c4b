/*
 * Compares the text that a show prints for MPLS and LFA backups with lines built from the objects'
 * own contexts. The helpers format the expected headings and strip the entry bytes from the real
 * output, so order and wording are compared exactly while the dumped bytes are ignored. Further
 * tests make reads and prints fail, to see which failures end a show and which it passes over.
 */
#include <sstream>

#include "frr_test.h"

namespace {

using FrrShowTest = FrrTest;
using testing::ElementsAreArray;

// showbase gives no prefix to zero: 0x1f becomes "0x1f", but 0 becomes "0". Calling str() on the
// result relies on C++20, where inserting into a temporary stream keeps its type.
std::string hex(u32 value) {
  return (std::ostringstream() << std::showbase << std::hex << value).str();
}

/// The show's own lines, without the entries' bytes.
std::vector<std::string> headings(const show_result& shown) {
  std::vector<std::string> lines;
  std::istringstream text(shown.text);
  for (std::string line; std::getline(text, line);) {
    // Byte lines begin with two spaces and a 0. Headings with a single leading space are kept, and
    // that space is part of the comparison.
    if (!line.empty() && !line.starts_with("  0")) lines.push_back(line);
  }
  return lines;
}

// For example, "Primary TX", NP 1 and index 0x1f give "Primary TX H/W Result for NP:1 (Index: 0x1f
// (BE)):". The word is a parameter because some rx headings spell it in lower case.
std::string heading(const std::string& what, u32 np, u32 index, const char* word = "Index") {
  return what + " H/W Result for NP:" + std::to_string(np) + " (" + word + ": " + hex(index) +
         " (BE)):";
}

TEST_F(FrrShowTest, AnMplsBackupFollowsItsEntriesOnEachRunningNp) {
  const auto [protect, backup] = add_mpls_frr(primary, alternate);
  std::vector<std::string> expected;
  // The primary's lines for both NPs come before any of the backup's, hence two loops instead of
  // one.
  for (const u32 np : {1, 3}) {
    expected.push_back(heading(" Primary TE-NH", np, backup.ctx().dummy_te_nh_idx));
    expected.push_back(heading(" Primary RX  RX", np, special_rx(protect), "index"));
    expected.push_back(heading(" Primary TX  TX", np, primary.tx.ctx().tx_adj));
  }
  for (const u32 np : {1, 3}) {
    expected.push_back(heading(" Backup TE-NH", np, backup.ctx().dummy_bkup_te_nh_idx));
    expected.push_back(heading(" Backup RX  RX", np, alternate.rx.ctx().rx_adj, "index"));
    // The pair's second entry carries an rx adjacency and no tx adjacency, so there is no index to
    // follow here.
    expected.push_back(" Backup TX is not programmed in TE-NH");
  }

  const show_result shown = hal::show(backup);
  EXPECT_EQ(shown.status, 0u);
  EXPECT_THAT(headings(shown), ElementsAreArray(expected));
  EXPECT_EQ(hal::show(protect).text, "");
}

TEST_F(FrrShowTest, AnMplsBackupEntryIsNotShownUnlessItsIndexWasRead) {
  const auto backup = add_mpls_frr(primary, add_backup_tunnel()).backup;
  // The two calls are failed in turn. Either failure becomes the status of the show, and no backup
  // line may appear, since its index would come from an entry that was not read.
  for (const char* call : {"vyn_prm_srh_te_nh_get", "vyn_prm_srh_te_nh_get_hw_disp"}) {
    calls::fail_next(call);
    const show_result shown = hal::show(backup);
    EXPECT_EQ(shown.status, INJECTED_FAILURE);
    EXPECT_THAT(shown.text, Not(HasSubstr("Backup")));
  }
}

TEST_F(FrrShowTest, AnLfaBackupShowsBothContextsAndTheirEntries) {
  const auto [protect, backup] = add_lfa(primary, alternate);
  const auto& ctx = backup.ctx();
  std::vector<std::string> expected;
  // Appends three headings for each running NP in the order TE-NH, RX, TX. It captures expected by
  // reference, so the order of the calls below is the order of the lines.
  const auto expect_entries = [&](const std::string& label, u32 te_nh, u32 rx, u32 tx) {
    for (const u32 np : {1, 3}) {
      expected.insert(expected.end(),
                      {heading(label + " TE-NH", np, te_nh), heading(label + " RX", np, rx),
                       heading(label + " TX", np, tx)});
    }
  };
  // The uneven spacing before the colons and the trailing space are part of the compared text.
  const auto adjacencies = [](u32 rx, u32 tx) {
    return "rx_adj : " + hex(rx) + " tx_adj: " + hex(tx) + " ";
  };

  const u32 primary_tx = primary.tx.ctx().tx_adj;
  expected = {"IPLDP_FRR_NH Protect eng ctx:",
              " \tflags: 0x1, frr_lc_bitmask:0, " + adjacencies(special_rx(protect), primary_tx)};
  expect_entries("Primary", ctx.pri_te_nh, special_rx(protect), primary_tx);
  const u32 rx = alternate.rx.ctx().rx_adj, tx = alternate.tx.ctx().tx_adj;
  expected.push_back("IPLDP_FRR_NH FRR backup eng ctx:");
  expected.push_back(" \tflags: 0x7, frr_lc_bitmask:0, pri_te_nh: " + hex(ctx.pri_te_nh) +
                     ", bakup_te: " + hex(ctx.bakup_te) + ", " + adjacencies(rx, tx));
  expect_entries("Backup", ctx.bakup_te, rx, tx);

  const show_result shown = hal::show(backup);
  EXPECT_EQ(shown.status, 0u);
  EXPECT_THAT(headings(shown), ElementsAreArray(expected));
  // Over a tunnel the backup entry has no rx adjacency, which is reported once for each of the two
  // running NPs.
  EXPECT_THAT(headings(hal::show(add_lfa(primary, add_backup_tunnel()).backup)),
              Contains("Backup RX is not programmed in TE-NH").Times(2));
}

TEST_F(FrrShowTest, AShowGoesOnPastAMissingAdjacencyOrARefusedLineAndEndsItsWalk) {
  const object_ref backups[] = {add_mpls_frr(primary, alternate).backup,
                                add_lfa(primary, alternate).backup};
  for (const object_ref backup : backups) {
    calls::record();
    // The two failures differ in effect: the failed tx read turns into a line in the output, the
    // refused print into an operator message. The status stays 0 for both.
    calls::fail_next("vyn_prm_srh_tx_adj_get_hw_disp");
    calls::fail_nth("fib_hal_print_to_shbuf", 2);
    const show_result shown =
        hal::show(backup, {.update = [](fib_hal_obj& obj) { obj.walk_entry = &obj; }});

    EXPECT_EQ(shown.status, 0u);
    EXPECT_THAT(headings(shown), Contains(" No TX Adj found on NP:1"));
    EXPECT_THAT(card::operator_messages(), ElementsAre(HasSubstr("ERR_INFO_SHOW: TE-NH")));
    EXPECT_THAT(calls::logged("delete_walk_reason").at(0).args, ElementsAre(8, 1));
  }
}

}  // namespace
