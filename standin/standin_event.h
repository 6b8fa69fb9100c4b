// The event manager. Any non-zero handle names it. Its handlers run one at a time, never on the
// thread of a caller.
#pragma once

#include <functional>
#include <vector>

#include "plat_event.h"

namespace standin {

/// Detaches every handler and waits for the one that is running, so that the plug-in can be
/// unloaded. The timers that it leaves behind expire without effect, also under a later engine.
void stop_events();

namespace card {

/// The codes that have a handler, oldest first.
std::vector<int> attached_events();

/// Runs the handler of `code` as an expiry would, and waits for it; its timer stays as it is.
/// Answers whether there was a handler.
bool fire_event(int code);

/// Runs any other callback of the platform in the same way.
void run_as_event(const std::function<void()>& callback);

}  // namespace card
}  // namespace standin
