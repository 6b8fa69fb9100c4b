/*
 * Calls functions that the engine exports to the HAL and compares their results with fixed
 * expectations. Most need only their arguments; the last test runs a whole object through add,
 * modify, show and remove. Output variables are filled with a marker where it matters whether a
 * function wrote to them.
 */
#include <numeric>

#include "builders/proto_gbl.h"
#include "card_test.h"
#include "fib_hal_kord_api.h"

namespace {

using ApiTest = CardTest;

TEST_F(ApiTest, TheUrpfAttributeComesFromEachTypesOwnWord) {
  u32 words[168];
  // Each word holds its own index, so the value returned tells which word was read: byte offset 12
  // gives 3.
  std::iota(std::begin(words), std::end(words), 0);
  const auto query = [&](u32 type, i32 attribute = 0) {
    // The marker survives when the type or the attribute is not handled, although the status is 0
    // then too.
    u32 value = 0xAAAA;
    EXPECT_EQ(ENGINE(fib_hal_engine_get_attribute)(type, attribute, words, &value), 0u);
    return value;
  };

  EXPECT_EQ(query(77), 12u / 4);
  EXPECT_EQ(query(85), 76u / 4);
  EXPECT_EQ(query(82), 20u / 4);
  // For type 72 the word at offset 216 decides: with bit 0x20 set the answer is the word at 248,
  // which is 62. With that bit clear it is 0, even if all the others are set.
  words[216 / 4] = 0x20;
  EXPECT_EQ(query(72), 248u / 4);
  words[216 / 4] = ~0x20u;
  EXPECT_EQ(query(72), 0u);
  EXPECT_EQ(query(71), 0xAAAAu);
  EXPECT_EQ(query(77, 1), 0xAAAAu);
}

TEST_F(ApiTest, TheHalFindsTheHooksThatThisEngineDoesNotNeed) {
  const auto answer = [](const char* name) {
    return reinterpret_cast<u32 (*)()>(hal::symbol(name))();
  };
  for (const char* name : {
           "fib_hal_engine_debug_en",
           "fib_hal_engine_retry_start",
           "fib_hal_engine_update_eod",
           "fib_hal_engine_overwrite_gtrie_function_vector",
           "fib_hal_engine_extend_fib_terminate_action",
           "fib_hal_show_eng_additional_info_get",
           "fib_hal_engine_ldi_fill_supported",
           "fib_hal_engine_ldi_fill_buckets",
           "fib_hal_engine_set_li_ctx_for_all_li_flag_type",
           "fib_hal_engine_skip_extra_lwldi_update",
           "fib_hal_engine_send_nrlwldi_for_via_table",
       }) {
    EXPECT_EQ(answer(name), 0u) << name;
  }
  // Unlike the hooks above, this one answers 95, which is EOPNOTSUPP on Linux.
  EXPECT_EQ(answer("fib_hal_engine_rsrc_mon_info_get"), 95u);
}

TEST_F(ApiTest, TraceBufferSizesFollowTheSelectors) {
  const auto sizes = [](u32 first, u32 second, u32 third) {
    // The outputs start at 1, so a 0 in the result was written by the engine.
    std::vector<u64> s(4, 1);
    ENGINE(fib_hal_engine_get_ltrace_maxbufsz)(first, second, third, &s[0], &s[1], &s[2], &s[3]);
    return s;
  };
  EXPECT_THAT(sizes(1, 2, 1), ElementsAre(512, 32768, 14336, 917504));
  EXPECT_THAT(sizes(0, 1, 2), ElementsAre(0, 0, 16384, 57344));
  EXPECT_THAT(sizes(2, 9, 1), ElementsAre(512, 32768, 2048, 131072));
  EXPECT_THAT(sizes(3, 7, 1), ElementsAre(0, 0, 4, 256));
  // Selectors outside the known combinations clear all four outputs.
  for (const auto& none : {sizes(4, 0, 0), sizes(0, 3, 0), sizes(3, 0, 3)}) {
    EXPECT_THAT(none, ElementsAre(0, 0, 0, 0));
  }
}

TEST_F(ApiTest, TheTraceSelfTestWritesEightRecordsAndTheDecoderNameIsCutToFit) {
  card::log_ltrace(true);
  calls::record();
  EXPECT_EQ(ENGINE(fib_hal_engine_test_ltrace_infra)(5, 6), 0u);
  const auto records = calls::logged("ltrace");
  ASSERT_EQ(records.size(), 8u);
  EXPECT_THAT(records.front().args, ElementsAre(21, 0x208820001, 5, 6));
  EXPECT_THAT(records.back().args, ElementsAre(19, 0x208710001, 5, 6));
  // Buffer 25 is past the last one and trips the assertion.
  EXPECT_DEATH(ENGINE(fib_hal_engine_ltrace_printf)(0, 25), "whichbuf < FIB_HAL_MAX_LTRACE_BUFS");

  // Room for nine characters and the null, so the decoder's name is cut after "en".
  char name[10];
  EXPECT_EQ(ENGINE(fib_hal_engine_get_ltrace_decoder_dllname)(name, sizeof name), 0u);
  EXPECT_STREQ(name, "libfib_en");
  EXPECT_EQ(ENGINE(fib_hal_engine_get_ltrace_decoder_dllname)(nullptr, 10), 22u);
}

TEST_F(ApiTest, OnlyAModifyPushesTheProtocolSettings) {
  // Thread 3 works for IPv6, hence the IPv6 handle in the expected call below.
  hal::set_update_thread(3);
  calls::record();
  const auto settings = hal::add(protocol_settings(FIB_HAL_PCODE_IPV6, 0x51));
  EXPECT_EQ(hal::modify(settings), 0u);
  // Attributes marked invalid are refused with 22 before anything reaches the hardware library.
  EXPECT_EQ(hal::modify(settings, FIB_HAL_ACTION_MODIFY,
                        {.update = [](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }}),
            22u);
  // Thread 0 has no handle, so this modify fails as well.
  hal::set_update_thread(0);
  EXPECT_EQ(hal::modify(settings), 0x4B509200u);
  EXPECT_EQ(hal::show(settings).status, 95u);
  EXPECT_EQ(hal::remove(settings), 0u);

  // Of the add, the three modifies, the show and the remove, only the first modify got this far.
  EXPECT_THAT(calls::logged("kord_hw"),
              ElementsAre(call{"kord_hw_set_proto_gbl", {19, 0x51, IPV6_PRM_HANDLE}, ""}));
}

}  // namespace
