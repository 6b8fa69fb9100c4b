/*
 * Checks the engine's contexts in shared memory, which must survive a reload of the engine, and
 * the tables it hands to the HAL. A cold start allocates and clears the contexts, and a warm start
 * finds them through the HAL's global context. The failure cases make sure that an incomplete set
 * is never published there.
 */
#include "card_test.h"
#include "fib_hal_kord_log.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_rsrc.h"

namespace {

using ContextsTest = LoadedCardTest;

u32 init_global_ctx() { return ENGINE(fib_hal_engine_init_global_ctx)(&hal::global_context()); }

const u8* bytes_at(const void* record) { return static_cast<const u8*>(record); }

TEST_F(ContextsTest, AColdStartZeroesThemAndAWarmStartTakesThemOver) {
  ASSERT_EQ(init_global_ctx(), 0u);
  fib_hal_engine_rsrc** const contexts = ENGINE(fib_hal_engine_get_rsrc_ctx)();
  // Four pointers of 8 bytes, four contexts of 796312 bytes and the label bitmap of 8192 bytes.
  EXPECT_EQ(current_holdings().at("shared memory bytes"), 32u + 4 * 796312 + 8192);
  EXPECT_EQ(std::count(bytes_at(contexts[0]), bytes_at(contexts[0] + 1), 0), 796312);
  EXPECT_EQ(
      std::count(contexts[3]->label_rpf_id_bitmap, contexts[3]->label_rpf_id_bitmap + 8192, 0),
      8192);
  // Planted before the reload; finding it again proves that the memory was neither cleared nor
  // replaced.
  contexts[2]->max_labels = 1234;

  hal::reload();
  calls::record();
  ASSERT_EQ(init_global_ctx(), 0u);

  // No allocation appears among the calls of a warm start.
  EXPECT_THAT(calls::logged_names(),
              ElementsAre("fib_hal_common_engine_data", "cerr_register_dll"));
  EXPECT_EQ(hal::registration().rsrc_ctx, contexts);
  EXPECT_EQ(hal::registration().prm_ipv6_hdl, &ENGINE(prm_ipv6_hdl));
  EXPECT_EQ(contexts[2]->max_labels, 1234u);
  // The engine's own pointers into the contexts are lost with the reload and must be set up again,
  // here at fixed offsets.
  EXPECT_EQ(bytes_at(ENGINE(spl_adj)[1]), bytes_at(contexts[1]) + 72);
  EXPECT_EQ(bytes_at(ENGINE(kord_evt_stats)), bytes_at(contexts[3]) + 795928);
}

TEST_F(ContextsTest, AStartThatFailsLeavesTheNextOneCold) {
  // The first allocation fails with an ordinary error, 12 (ENOMEM), while a missing context ends
  // the process.
  calls::fail_next("fib_hal_shm_alloc");
  EXPECT_EQ(init_global_ctx(), 12u);

  // The child shares the card's state, so what it published before dying is seen here.
  EXPECT_DEATH((calls::fail_nth("fib_hal_shm_alloc", 3), init_global_ctx()),
               "lc/fib/engine/src/.*: [0-9]+ engine_rsrc_ctx\\[i\\] -- assertion failed");
  // If the array had been published before the failure, the next start would take the incomplete
  // set for a warm one.
  EXPECT_EQ(hal::global_context().rsrc_ctx_array, nullptr);

  EXPECT_EQ(init_global_ctx(), 0u);
}

TEST_F(ContextsTest, APoolElementIsFreedOnlyUnderTheWindowLock) {
  ASSERT_EQ(init_global_ctx(), 0u);
  int element = 0;
  calls::record();

  ENGINE(fib_hal_shm_ldi_free)(&element);
  // If the lock is refused, the element is not freed and nothing is unlocked; only a message tells
  // of it.
  calls::fail_next("shmwin_lock", 0x16);
  ENGINE(fib_hal_shm_ldi_free)(&element);

  EXPECT_THAT(calls::logged_names("shmwin"),
              ElementsAre("shmwin_lock", "shmwin_pool_free", "shmwin_unlock", "shmwin_lock"));
  EXPECT_THAT(card::debug_messages(), ElementsAre("shmem global win lock failed rc=0x16"));
}

TEST_F(ContextsTest, AnUnsupportedTypeLeavesTheBufferAlone) {
  calls::record();
  for (const u32 type : {0, 70, 80, 88, 93, 94, 99, 100, 101, 106, 107, 108, 111, 114}) {
    // The marker in hal_flags shows that a refused type leaves the caller's buffer unwritten.
    fib_hal_obj_spec spec{.hal_flags = 0x55};
    EXPECT_EQ(ENGINE(fib_hal_engine_object_init)(type, &spec), 22u) << type;
    EXPECT_EQ(spec.hal_flags, 0x55u);
  }
  // Type 114 is the last in the list, so its message is the last one too.
  EXPECT_EQ(card::debug_messages().back(),
            "fib_hal_engine_object_init_common: Unsupported object 114\n");
  EXPECT_THAT(calls::logged("buginf").back().args, ElementsAre(2, 4, 117, 0, 0));
}

TEST_F(ContextsTest, ThirtyTwoTypesHaveAnOperationsTable) {
  hal::start();
  u32 tables = 0;
  for (u32 type = 0; type < FIB_HAL_OBJECT_MAX; ++type) {
    const fib_hal_obj_spec* spec = hal::spec(type);
    // A type counts only with all three operations; one without a table yields a null pointer and
    // adds nothing.
    tables += spec && spec->create && spec->modify && spec->remove;
  }
  EXPECT_EQ(tables, 32u);
}

TEST_F(ContextsTest, MessageRecordsCarryTheirIdsAndLimits) {
  const tav_msg_rec& limited = ENGINE(tav_msg_rec_plat_fib_err_str_rt_prm);
  EXPECT_EQ(limited.id, 0x16A10012u);
  EXPECT_STREQ(limited.format, "%s: %s (%x)");
  // The record must point at the exported limit itself, not at a copy with equal contents.
  EXPECT_EQ(limited.limit, &ENGINE(tav_msg_limit_plat_fib_err_str_rt_prm));
  EXPECT_EQ(limited.limit->limit, 10u);
  EXPECT_EQ(ENGINE(tav_msg_rec_plat_fib_info_show).severity, 6);
}

}  // namespace
