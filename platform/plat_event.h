// The HAL's event manager, which turns the expiry of a POSIX timer into a call on its own thread.
// Both calls answer -1 and set errno when they fail.
#pragma once

#include <csignal>

#include "plat_types.h"

using event_handler = void (*)(void* context);

/// Asks event_async_attach to choose the event code.
inline constexpr int EVENT_CODE_ANY = 0x80;

extern "C" {

/// Answers the code under which `handler` is attached. A null handler detaches `code`.
int event_async_attach(u64 manager, int code, event_handler handler, void* context);

/// Prepares `event` for timer_create, so that each expiry runs the handler of `code`. A null event
/// detaches `code`. The engine passes 0 for `value` and `priority`.
int event_init_sigevent(u64 manager, int code, int value, int priority, sigevent* event);
}
