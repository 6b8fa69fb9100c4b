// The plug-in in a card's process that lacks the system database: this program is linked with the
// stand-in without its hooks and without the system database's library, so that none of its entry
// points is resolved. A call that reached one would end the process.

#include <dlfcn.h>

#include <filesystem>

#include <gmock/gmock.h>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_init.h"
#include "plat_sysdb.h"
#include "standin_calls.h"
#include "standin_debug.h"
#include "standin_hal.h"
#include "standin_state.h"

using namespace standin;

namespace {

using testing::ElementsAre, testing::StartsWith;

constexpr const char* SYSDB_CALLS[] = {"_sysdb_bind", "_sysdb_unbind", "sysdb_item_get",
                                       "sysdb_datalist", "_sysdb_register_notification"};

class WithoutSysdbTest : public testing::Test {
 protected:
  void SetUp() override { config() = {}; }
  void TearDown() override {
    hal::unload();
    std::filesystem::remove_all(dir_);
  }

  const std::filesystem::path dir_ = make_temporary_state_dir();
};

TEST_F(WithoutSysdbTest, TheEngineAnswersTheSystemDatabaseItselfAndHardwareInitFails) {
  ASSERT_EQ(dlsym(RTLD_DEFAULT, "sysdb_library_path"), nullptr);
  for (const char* name : SYSDB_CALLS) ASSERT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;

  ASSERT_NO_THROW(hal::load(KORD_PLUGIN, dir_));
  calls::record();
  hal::set_trace_filters();
  hal::init_global_context();
  hal::init_object_types();
  hal::init_capabilities();

  // The features stay as the hardware offered them.
  EXPECT_THAT(calls::logged("syslog"),
              ElementsAre(call{"qn_syslog", {3}, "error to bind sysdb LER"},
                          call{"qn_syslog", {3}, "error to bind sysdb LSR"}));
  EXPECT_EQ(ENGINE(fib_hal_kord_is_default_ler_supported)(), 1u);
  EXPECT_EQ(ENGINE(fib_hal_kord_is_lsr_midpt_collapse_supported)(), 1u);

  // The rack serials' binding is refused, which ends the common part's hardware init.
  EXPECT_EQ(ENGINE(fib_hal_engine_hw_init)(), SYSDB_NO_LIBRARY);
  EXPECT_THAT(
      card::operator_messages(),
      ElementsAre(StartsWith("ERROR_INIT: engine hw init common failed error, rc=0x8081c200 (")));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
