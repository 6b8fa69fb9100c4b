// The FIB process as the engine meets it: it loads the plug-in and takes it through start-up.
// Objects and their updates are in standin_objects.h.
#pragma once

#include <filesystem>
#include <string>

#include "hal_global.h"
#include "hal_object.h"
#include "standin_config.h"

/// An exported function or variable of the loaded plug-in: `ENGINE(fib_hal_engine_hw_init)()`.
#define ENGINE(name) (*reinterpret_cast<decltype(&name)>(::standin::hal::symbol(#name)))

namespace standin::hal {

// Failures to load or start throw std::runtime_error.

/// Opens the card's state and loads the plug-in. Answers whether this is a warm start.
bool load(const std::filesystem::path& plugin, const std::filesystem::path& state_dir);

/// Runs all the start-up steps below, in their order.
void start();

/// Ends the FIB process, as far as the plug-in and the stand-in can tell.
void unload();

/// A new process over the same state: unload() and load(), to be followed by start().
void reload();

// ---- The steps of start-up

void set_trace_filters();
void init_global_context();
void init_object_types();
void init_capabilities();
void init_hardware();
void set_ready_bits(u8 bits = 0x03);  ///< In all four contexts.
void send_hw_event(u32 kind = FIB_HAL_HW_EVENT_READINESS);
void check_engine_status();

// ---- What the HAL holds

void* symbol(const char* name);

fib_hal_engine_global& global_context();

/// The HAL's capability record.
engine_caps& capabilities();

/// What the engine handed to the common-engine library.
const fib_hal_engine_registration& registration();

/// The HAL's copy of a type's operations table; null for a type that the engine does not have.
const fib_hal_obj_spec* spec(u32 type);

/// Throws std::runtime_error unless `rc` is 0.
void require(u32 rc, const std::string& step);

/// Sets the update-thread number of the calling thread, which is 1 to begin with.
void set_update_thread(u32 number);

}  // namespace standin::hal
