// The other tests of this folder are only as good as the audit, so it has to find what is planted.

#include "card_audit.h"

#include "builders/ldi.h"
#include "builders/leaf.h"
#include "builders/nexthop.h"
#include "builders/rldi.h"
#include "card_test.h"

namespace {

using AuditTest = CardTest;

TEST_F(AuditTest, FindsEachLinkOfAChainThatIsDeletedFromBelow) {
  const next_hop hop = add_next_hop(ifh::PORT_1);
  const auto ldi = hal::add(ldi_over({hop, hop}));
  const auto recursive = hal::add(recursive_ldi({ldi}));
  hal::add(ipv4_leaf("10.0.0.0/8", recursive));
  hal::add(label_leaf(16001, EOS, recursive));
  EXPECT_THAT(audit_card(), IsEmpty());

  ASSERT_EQ(remove_next_hop(hop), 0u);
  EXPECT_THAT(audit_card(), Contains(HasSubstr("tx_adj_index leads to tx_adj")));
  EXPECT_THAT(audit_card(), Contains(HasSubstr("rx_adj_index leads to rx_adj")));

  ASSERT_EQ(hal::remove(ldi), 0u);
  EXPECT_THAT(audit_card(), ElementsAre(HasSubstr("next_ptr leads to nr_ldi")));

  ASSERT_EQ(hal::remove(recursive), 0u);
  EXPECT_THAT(audit_card(), ElementsAre(HasSubstr("rldi_index leads to r_ldi"),
                                        HasSubstr("eos1_ldi_idx leads to r_ldi")));
}

}  // namespace
