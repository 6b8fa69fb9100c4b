#include "builders/proto_gbl.h"
#include "fib_hal_kord_init.h"
#include "network.h"

using namespace standin;

void report_start_up() {
  const dummy_drop_chain& chain = *ENGINE(fib_hal_engine_get_dummy_drop_chain_data)();
  say("The engine is ready on " + std::to_string(config().running_nps.size()) +
      " NPs. Paths with nowhere to go will point at its drop chain, R-LDI entry " +
      std::to_string(chain.r_ldi) + ".");

  say("The global IPv4 settings go straight to the NP hardware library.");
  const auto settings = hal::add(protocol_settings(FIB_HAL_PCODE_IPV4, 1));
  hal::require(hal::modify(settings), "the modify of the IPv4 settings");
}
