// The tunnel's show, by the headings that it prints.

#include <sstream>

#include "builders/ldi.h"
#include "te_test.h"

namespace {

// With showbase, 35 becomes "0x23" but 0 stays a plain "0", without the prefix.
std::string hex(u32 value) {
  std::ostringstream text;
  text << std::showbase << std::hex << value;
  return text.str();
}

std::string heading(const std::string& title, u32 index) {
  return title + " [index: " + hex(index) + " (BE)]:";
}

/// The lines that name an entry, without the context before them and the entries' bytes.
std::vector<std::string> headings_of(tunnel_object tunnel) {
  // Needs a show that prints "IPv6 tenh": without that text both searches give npos, and substr
  // throws. The copy starts at the first newline followed by a space after it, so the first line
  // read is empty and is dropped by the size check.
  const show_result shown = hal::show(tunnel);
  EXPECT_EQ(shown.status, 0u);
  std::istringstream lines(shown.text.substr(shown.text.find("\n ", shown.text.find("IPv6 tenh"))));
  std::vector<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    // Lines that begin with two spaces hold an entry's bytes and are skipped. A heading is cut at
    // its first double space; one that has none is kept whole.
    if (line.size() > 1 && !line.starts_with("  "))
      found.push_back(line.substr(0, line.find("  ")));
  }
  return found;
}

TEST_F(TeTest, ShowPrintsTheContextAndEveryEntry) {
  const auto tunnel = hal::add(te_tunnel(path));
  ASSERT_EQ(add_companion(tunnel), 0u);
  const te_eng_pdctx& ctx = tunnel.ctx();

  EXPECT_THAT(hal::show(tunnel).text,
              testing::StartsWith("\nTE-NH eng ctx:\n \tflags: 0x1c02, te_nh: " +
                                  hex(ctx.te_nh_idx) + ", path_ss: 0, rx_adj : " + hex(rx()) +
                                  " tx_adj: " + hex(tx()) + ", bkup_te_nh: 0 \n\tstats_ptr : \n"));
  // The order is part of the check: the companion comes first, then the tunnel's entry, then what
  // it leads to. The rx adjacency is read from one NP only, the tx and collapse entries from both.
  EXPECT_THAT(headings_of(tunnel),
              ElementsAre(heading("v6TE-NH H/W Result for all NP:1", ctx.v6te_nh_idx),
                          heading(" TE-NH H/W Result for all NP:1", ctx.te_nh_idx),
                          heading(" RX H/W Result for 1st NP:1", rx()),
                          heading(" TX H/W Result for NP:1", tx()),
                          heading(" TX H/W Result for NP:3", tx()),
                          heading(" Collapse TX H/W Result for NP:1", ctx.collapse_tx_adj_idx),
                          heading(" Collapse TX H/W Result for NP:3", ctx.collapse_tx_adj_idx)));

  // An incomplete tunnel has no adjacencies to read, so a sentence stands in place of each
  // heading. Its collapse entry exists all the same and is shown for both NPs.
  const auto incomplete = hal::add(incomplete_te_tunnel(BACKUP_TUNNEL));
  const u32 collapse = incomplete.ctx().collapse_tx_adj_idx;
  EXPECT_THAT(headings_of(incomplete),
              ElementsAre(HasSubstr("TE-NH H/W Result"), " RX is not programmed in TE-NH",
                          " TX is not programmed in TE-NH",
                          heading(" Collapse TX H/W Result for NP:1", collapse),
                          heading(" Collapse TX H/W Result for NP:3", collapse)));
}

TEST_F(TeTest, ShowGoesOnToTheBackupSide) {
  const next_hop backup = add_next_hop(ifh::PORT_3);
  const u32 backup_rx = backup.rx.ctx().rx_adj;
  // The path's rx adjacency index is passed for both protect values, which is why the path
  // selector's heading below is expected to name rx().
  const auto tp = add_with(protected_tp_tunnel(path, {}, backup, {}), protects(rx(), rx()));
  const auto headings = headings_of(tp);
  ASSERT_EQ(headings.size(), 11u);
  EXPECT_EQ(headings[0], heading(" Primary TE-NH H/W Result for all NP:1", tp.ctx().te_nh_idx));
  EXPECT_EQ(headings[6], heading(" Backup TE-NH H/W Result for all NP:1", tp.ctx().bkup_te_nh));
  EXPECT_EQ(headings[7], heading(" Backup TP Path SelectorH/W Result for 1st NP:1", rx()));
  EXPECT_EQ(headings[8], heading(" Backup RX H/W Result for 1st NP:1", backup_rx));

  // Here the backup side is another tunnel: the show reads the carrier's own entry and goes on to
  // the carrier's rx adjacency.
  const auto carrier = hal::add(te_tunnel(backup, BACKUP_TUNNEL));
  const auto tunnel = hal::add(te_tunnel_over(carrier, path));
  EXPECT_THAT(headings_of(tunnel),
              testing::IsSupersetOf(
                  {heading(" Backup TE-NH H/W Result for all NP:1", carrier.ctx().te_nh_idx),
                   heading(" Backup RX H/W Result for 1st NP:1", backup_rx)}));
  // With the carrier detached, the show cannot follow the backup side and returns 22.
  hal::attach(tunnel, HELPER_TE_NH, {});
  EXPECT_EQ(hal::show(tunnel).status, 22u);
}

TEST_F(TeTest, ShowOfAnSrTeTunnelReadsItsBucketsBack) {
  const next_hop second = add_next_hop(ifh::PORT_3);
  const auto ldi = hal::add(ldi_over({path, second}));
  auto plan = sr_te_tunnel(ldi, ldi, 2);
  plan.attrs.is_protected = 1;
  const auto tunnel = hal::add(plan);
  // Paths count from 0, so the second bucket is path 1 and lies one past the LDI's first index: a
  // table index of 0x40 would give 0x41.
  const std::string last_bucket =
      " NR-LDI H/W Result for path 1 [Common to all NPs: index: " + hex(ldi.ctx().ldi_tbl_idx + 1) +
      " (BE)]";

  // The same LDI was passed twice, so the SR-TE and the PW-HE part both end at the same bucket.
  // The adjacencies under the SR-TE one belong to the second next hop, which shows that they were
  // read from that bucket.
  const auto headings = headings_of(tunnel);
  ASSERT_EQ(headings.size(), 15u);
  EXPECT_EQ(headings[9], " SR-TE" + last_bucket);
  EXPECT_EQ(headings[10], heading(" Primary RX H/W Result for 1st NP:1", second.rx.ctx().rx_adj));
  EXPECT_EQ(headings[12], heading(" Primary TX H/W Result for NP:3", second.tx.ctx().tx_adj));
  EXPECT_EQ(headings[14], " PW-HE" + last_bucket);

  // The show uses the path count as it stands in the attributes, with no modify between. A count
  // of 3 exceeds the LDI's two buckets and gives 22, while 65 gives 34.
  tunnel.attrs().sr_num_path = 3;
  EXPECT_EQ(hal::show(tunnel).status, 22u);
  tunnel.attrs().sr_num_path = 65;
  EXPECT_EQ(hal::show(tunnel).status, 34u);
}

TEST_F(TeTest, ShowOutlastsARefusedLineAndEndsItsWalk) {
  const auto tunnel = hal::add(te_tunnel(path));
  calls::record();
  // Only the third print is refused. The show must report it to the operator, still print the
  // later entries and return 0.
  calls::fail_nth("fib_hal_print_to_shbuf", 3);
  // The object is given a walk entry, itself, so that the show has a walk to end; the logged
  // delete of the walk reason proves that it did so despite the refused line.
  const show_result shown =
      hal::show(tunnel, {.update = [](fib_hal_obj& obj) { obj.walk_entry = &obj; }});

  EXPECT_EQ(shown.status, 0u);
  EXPECT_THAT(shown.text, HasSubstr("Collapse TX H/W Result"));
  EXPECT_THAT(card::operator_messages(), ElementsAre(HasSubstr("TE-NH local_str print FAILED")));
  EXPECT_THAT(calls::logged("fib_hal_delete_walk_reason"),
              ElementsAre(call{"fib_hal_delete_walk_reason", {8, 1}, ""}));
}

}  // namespace
