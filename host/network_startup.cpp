/*
 * Reports the number of running NPs and the R-LDI entry of the engine's drop chain. It then adds
 * and modifies the global IPv4 settings, and reads the call log to see what reached the hardware
 * library.
 */
#include <cstdio>

#include "builders/proto_gbl.h"
#include "fib_hal_kord_init.h"
#include "network.h"
#include "standin_calls.h"

using namespace standin;

void report_start_up() {
  const dummy_drop_chain& chain = *ENGINE(fib_hal_engine_get_dummy_drop_chain_data)();
  char drop[16];
  std::snprintf(drop, sizeof drop, "%#x", chain.r_ldi);
  say("The engine is ready on " + std::to_string(config().running_nps.size()) +
      " NPs. Paths with nowhere to go will point at its drop chain, R-LDI entry " + drop + ".");
  say("The global IPv4 settings go straight to the NP hardware library; the engine keeps nothing");
  const auto settings = hal::add(protocol_settings(FIB_HAL_PCODE_IPV4, 1));
  hal::require(hal::modify(settings), "the modify of the IPv4 settings");
  const auto handed = calls::logged("kord_hw_set_proto_gbl");
  // The empty check guards back(), which needs at least one logged call; without one the word
  // prints as 0.
  std::printf("The library got the settings word %#lx in %zu call\n",
              handed.empty() ? 0 : handed.back().args[1], handed.size());
}
