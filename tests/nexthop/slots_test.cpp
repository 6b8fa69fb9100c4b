// What the three kinds of next hop have in common: their operations tables, guards and shows.

#include <sstream>

#include "nexthop_test.h"

namespace {

// An index of 26 gives "0x1a (BE)". Zero gives "0 (BE)", because showbase adds no prefix to it.
std::string pointer_text(u32 index) {
  std::ostringstream text;
  text << std::showbase << std::hex << index << " (BE)";
  return text.str();
}

TEST_F(NextHopTest, TheInitKnowsItsThreeTypesOnly) {
  const auto generic_words = [](u32 type) {
    return std::tuple(hal::spec(type)->pi_buf_type, hal::spec(type)->pi_parent_buf_type,
                      hal::spec(type)->buf_types[0], hal::spec(type)->buf_type_mode[0]);
  };
  EXPECT_EQ(generic_words(71), std::tuple(8u, 5u, 0u, 0u));
  EXPECT_EQ(generic_words(72), std::tuple(8u, 5u, 82u, 2u));
  // The first two words are those of type 71 swapped. Only type 72 names a buffer type of its own.
  EXPECT_EQ(generic_words(73), std::tuple(5u, 8u, 0u, 0u));

  fib_hal_obj_spec untouched;
  // A type outside the three is not an error: the init answers 0 and sets no create operation.
  EXPECT_EQ(ENGINE(fib_hal_engine_nhinfo_init)(74, &untouched), 0u);
  EXPECT_EQ(untouched.create, nullptr);
}

TEST_F(NextHopTest, EverySlotSaysWhatIsMissing) {
  const next_hop hop = add_next_hop(ifh::PORT_1);
  const next_hop glean = add_glean_next_hop(ifh::PORT_1);
  // Each kind of tampering has its own status, and every slot called below must return that same
  // one, whichever part it belongs to.
  for (const auto& [tamper, rc] :
       {std::pair{WITHOUT_ATTRIBUTES, 0x4B508E00u}, {WITHOUT_CONTEXT, 0x4B509000u}}) {
    // The rx and tx parts come from an ordinary next hop, the third kind from a glean.
    for (const object_ref part : std::vector<object_ref>{hop.rx, hop.tx, glean.special}) {
      EXPECT_EQ(hal::create(part, tamper), rc);
      EXPECT_EQ(hal::modify(part, FIB_HAL_ACTION_MODIFY, tamper), rc);
      EXPECT_EQ(hal::show(part, tamper).status, rc);
      // Attributes and context are intact here, so the thread number alone causes this refusal,
      // with a third status.
      EXPECT_EQ(hal::show(part, ON_THREAD_0).status, 0x4B509200u);
    }
    // Remove is checked with the tampered buffers for the rx and tx parts only.
    EXPECT_EQ(hal::remove(hop.rx, tamper), rc);
    EXPECT_EQ(hal::remove(hop.tx, tamper), rc);
  }

  // These two are only declared, and their creates are refused below. The shows at the end
  // therefore run on objects without an entry: rx answers EAGAIN, tx a status of its own.
  const auto rx = hal::declare(rx_next_hop(ifh::PORT_2));
  const auto tx = hal::declare(tx_next_hop(ifh::PORT_2));
  EXPECT_EQ(hal::create(rx, ON_THREAD_0), 0x4B509200u);
  EXPECT_EQ(hal::create(tx, ON_THREAD_0), 0x4B509200u);
  EXPECT_EQ(hal::show(rx).status, u32{EAGAIN});
  EXPECT_EQ(hal::show(tx).status, 0x4B50A200u);
}

TEST_F(NextHopTest, ShowsPrintAHeadingForEachEntry) {
  const next_hop hop = add_next_hop(ifh::SUBSCRIBER);
  const std::string rx = hal::show(hop.rx).text;
  // NP 0 and NP 3 must both show the same rx index, since the context holds just one.
  for (const char* np : {"0", "3"}) {
    EXPECT_THAT(rx, HasSubstr(std::string("\nRX H/W Result on NP:") + np +
                              " [Adj ptr:" + pointer_text(hop.rx.ctx().rx_adj) + "]:\n"));
  }

  const show_result tx = hal::show(hop.tx);
  EXPECT_EQ(tx.status, 0u);
  // Nothing is found for tx on NP 0, yet the show has returned 0 and goes on to print the entries
  // of NP 2. A miss on one NP is printed, not returned as a failure.
  EXPECT_THAT(tx.text, testing::StartsWith("\n No TX Adj found on NP:0\n"
                                           "\n No NhIndex found on NP:0, rc 0x4b2f0400\n"));
  EXPECT_THAT(
      tx.text,
      HasSubstr("\nTX H/W Result for NP:2 (index: " + pointer_text(hop.tx.ctx().tx_adj) + "):\n"));
  EXPECT_THAT(tx.text, HasSubstr("\nNHINDEX H/W Result for NP:2 (index: " +
                                 pointer_text(hop.tx.attrs().nhid) + "):\n"));
  EXPECT_THAT(tx.text, HasSubstr("NHID statistics on NP:2"));

  const auto glean = add_glean_next_hop(ifh::PORT_1).special;
  const std::string special = hal::show(glean).text;
  // The first heading names NP 10, the egress_np that a glean on PORT_1 gets, and not NP 0 as for
  // the rx part above.
  EXPECT_THAT(special, testing::StartsWith("\nRX H/W Result on NP:10 [Adj ptr:" +
                                           pointer_text(glean.ctx().rx_adj) + "]:\n"));
  EXPECT_THAT(
      special,
      HasSubstr("\nTX H/W Result for NP:10 (index: " + pointer_text(glean.ctx().tx_adj) + "):\n"));
}

TEST_F(NextHopTest, AShowGoesOnAfterARefusedLineButNotWithoutItsRxEntry) {
  const auto rx = hal::add(rx_next_hop(ifh::PORT_1));
  calls::record();
  calls::fail_nth("fib_hal_print_to_shbuf", 1);
  // Counting from NP 0, the third read is the one for NP 2. NP 1 is therefore still printed, and
  // NP 3 is never reached.
  calls::fail_nth("vyn_prm_srh_rx_adj_get_hw_disp", 3);
  const show_result shown = hal::show(rx);
  // The status comes from the failed read. The refused print leaves only a message to the operator
  // and does not stop the show.
  EXPECT_EQ(shown.status, INJECTED_FAILURE);
  EXPECT_THAT(shown.text, HasSubstr("NP:1"));
  EXPECT_THAT(shown.text, Not(HasSubstr("NP:3")));
  EXPECT_THAT(card::operator_messages(), ElementsAre(HasSubstr("RX ADJ local_str print FAILED")));
}

}  // namespace
