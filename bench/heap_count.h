// Counts the heap allocations of the whole process, the plug-in's included.
#pragma once

#include "plat_types.h"

/// How many the calling thread has made so far.
u64 heap_allocations();
