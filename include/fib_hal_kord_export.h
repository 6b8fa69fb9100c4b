// The plug-in hides every symbol except those that it marks as part of its binary contract.
#pragma once

#include "plat_types.h"

/// Declares a function or a variable of the contract. The definition needs no mark of its own.
#define KORD_EXPORT extern "C" [[gnu::visibility("default")]]
