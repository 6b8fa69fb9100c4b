// No slot of these four types trusts the HAL to bring its buffers and contexts.

#include "rldi_test.h"

namespace {

using MissingBufferTest = RldiTest;

// Reaches the common header of the object's own buffer, where both context pointers live, so that
// a tampering can clear one of them.
hal_base<>& own_base(fib_hal_obj& obj) {
  return *static_cast<hal_base<>*>(obj.databuf->attr_bufs[FIB_HAL_SELF_BUF]);
}

TEST_F(MissingBufferTest, OnlyTheHalsOwnContextMayBeMissing) {
  const object_ref objects[] = {hal::add(with_urpf(recursive_ldi({pair}), {east})),
                                hal::add(shared_ldi({east})), hal::add(placeholder_ldi(east)),
                                hal::add(collapsed_ldi({{east}}))};
  // Either no buffer is marked valid or the engine's context is gone. Each operation must refuse
  // both with 22 before it uses them.
  const tampering refused[] = {{[](fib_hal_obj& obj) { obj.databuf->attr_valid = 0; }},
                               {[](fib_hal_obj& obj) { own_base(obj).eng_pd_ctx = nullptr; }}};
  const tampering no_hal_ctx{[](fib_hal_obj& obj) { own_base(obj).hal_pd_ctx = nullptr; }};

  for (const object_ref object : objects) {
    SCOPED_TRACE(object.type());
    for (const tampering& tamper : refused) {
      EXPECT_EQ(hal::create(object, tamper), 22u);
      EXPECT_EQ(hal::modify(object, FIB_HAL_ACTION_MODIFY, tamper), 22u);
      // A remove that went through would leave the later rounds working on a deleted object, so
      // the test stops here.
      ASSERT_EQ(hal::remove(object, tamper), 22u);
      // A type without a show function has nothing to refuse and reports 0.
      EXPECT_EQ(hal::show(object, tamper).status, hal::spec(object.type())->show ? 22u : 0u);
    }
    // The HAL's own context is not needed for a modify or a show, so its absence is tolerated.
    EXPECT_EQ(hal::modify(object, FIB_HAL_ACTION_MODIFY, no_hal_ctx), 0u);
    EXPECT_EQ(hal::show(object, no_hal_ctx).status, 0u);
  }
  expect_clean_teardown();
}

}  // namespace
