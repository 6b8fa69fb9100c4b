#include <algorithm>

#include "np_list.h"
#include "standin_calls.h"
#include "standin_config.h"

using namespace standin;

u32 vyn_np_how_many() { return config().np_count; }

u32 fib_hal_kord_is_np_up(u32 np) { return std::ranges::count(config().running_nps, np) != 0; }

u32 fib_hal_kord_running_np_create_list(fib_hal_engine_rsrc* /*comm_ctx*/) {
  return calls::enter(__func__);
}

u32 fib_hal_kord_running_np_total() { return config().running_nps.size(); }

u32 fib_hal_kord_running_np_at_idx(u32 position) {
  if (position < config().running_nps.size()) return config().running_nps[position];
  calls::illegal("there is no running NP at position %u", position);
  return 0;
}
