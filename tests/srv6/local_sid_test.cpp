#include "card_test.h"
#include "fib_hal_kord_hw_leaf.h"
#include "fib_hal_kord_srv6.h"

namespace {

using LocalSidTableTest = CardTest;

/// Byte 2 of a leaf result: a local SID, with a valid function type.
constexpr u8 LOCAL_SID = 0x18;

hw_leaf_result leaf_result(u8 byte_2) {
  return std::bit_cast<hw_leaf_result>(std::array<u8, 64>{0, 0, byte_2});
}

u32 program(u32 action, u32 opcode, u32 leaf_index, u8 flags = LOCAL_SID) {
  const hw_leaf_result result = leaf_result(flags);
  return ENGINE(vyn_kord_srv6_local_sid_program_hw)(IPV6_PRM_HANDLE, &result, opcode, leaf_index,
                                                    action);
}

show_result show(u32 opcode, u8 flags = LOCAL_SID) {
  const hw_leaf_result result = leaf_result(flags);
  return capture_show([&](fib_hal_shbuf* shbuf) {
    return ENGINE(vyn_kord_srv6_local_sid_show_from_leaf)(IPV6_PRM_HANDLE, shbuf, &result, opcode);
  });
}

TEST_F(LocalSidTableTest, OpcodeLeadsToTheLeaf) {
  EXPECT_EQ(program(FIB_HAL_ACTION_CREATE, 0x70041, 0x800001), 0u);
  EXPECT_EQ(card::entry(table::srv6_local_sid, 0x41), (image{0x01, 0x00, 0x80, 0x00}));
  EXPECT_EQ(program(FIB_HAL_ACTION_CREATE, 0x41, 0x800002), u32{EEXIST});
  EXPECT_EQ(program(FIB_HAL_ACTION_MODIFY, 0x41, 0x800002), 0u);
  EXPECT_THAT(show(0x70041).text,
              "\nSRv6 Local SID H/W Result [opcode: 0x41, common to all NPs]:\n"
              "  0000: 02 00 80 00\n");
  for_each_failure([] { return show(0x41).status; },
                   [](u32 rc, const std::string& failed) {
                     EXPECT_EQ(rc, failed.empty() ? 0 : INJECTED_FAILURE);
                   });

  EXPECT_EQ(program(FIB_HAL_ACTION_DELETE, 0x41, 0x800002), 0u);
  EXPECT_EQ(card::entry_count(table::srv6_local_sid), 0u);
}

TEST_F(LocalSidTableTest, WhatIsNoLocalSidIsRefused) {
  calls::record();
  const std::pair<u32, u8> cases[] = {{0x41, 0x10}, {0x41, 0x08}, {0x10000, LOCAL_SID}};
  for (const auto& [opcode, flags] : cases) {
    EXPECT_EQ(program(FIB_HAL_ACTION_CREATE, opcode, 1, flags), u32{EINVAL});
    EXPECT_EQ(show(opcode, flags).status, u32{EINVAL});
  }
  EXPECT_EQ(program(FIB_HAL_ACTION_BIND, 0x41, 1), 95u);
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
}

TEST_F(LocalSidTableTest, CardWithoutTheCapabilityHasNoTable) {
  card_config card;
  card.caps.srv6_local_sid_supported = 0;
  start_card(card);

  calls::record();
  EXPECT_EQ(program(FIB_HAL_ACTION_CREATE, 0x41, 1), 0u);
  EXPECT_EQ(show(0x41).status, 0u);
  EXPECT_THAT(calls::logged("vyn_prm"), IsEmpty());
}

}  // namespace
