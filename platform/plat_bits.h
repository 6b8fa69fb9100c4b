// The platform's bit masks, checksums and hashes.
#pragma once

#include "plat_types.h"

extern "C" {

/// Looks for a clear bit from `hint` on; non-zero when there is one. Bit i is bit i % 8 of byte
/// i / 8.
u32 bitmask_find_first_clear_hint(const u8* bitmap, u32 bit_count, u32 hint, u32* bit);

u32 vyn_calculate_crc32(const u8* data, u16 length);

/// The further arguments are a matter between the platform and the engine's callers.
u32 vyn_get_crc32_hash(const u8* data, u16 length, u64 arg3, u64 arg4, u64 arg5, u64 arg6,
                       u64 arg7);

/// The load-balancing hash of the packets that carry a label.
u32 vyn_fib_vc_label_to_raw_hash(u32 label);
}
