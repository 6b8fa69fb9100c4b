#include "plat_bits.h"
#include "standin_calls.h"

using namespace standin;

namespace {

u32 crc32(const u8* data, u32 length) {
  constexpr u32 POLYNOMIAL = 0xEDB88320;
  u32 crc = ~0u;
  for (u32 i = 0; i < length; ++i) {
    crc ^= data[i];
    for (u32 bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (crc & 1 ? POLYNOMIAL : 0);
  }
  return ~crc;
}

}  // namespace

u32 bitmask_find_first_clear_hint(const u8* bitmap, u32 bit_count, u32 hint, u32* bit) {
  for (u32 i = hint; i < bit_count; ++i) {
    if (bitmap[i / 8] >> i % 8 & 1) continue;
    *bit = i;
    return 1;
  }
  return 0;
}

u32 vyn_calculate_crc32(const u8* data, u16 length) { return crc32(data, length); }

u32 vyn_get_crc32_hash(const u8* data, u16 length, u64 arg3, u64 arg4, u64 arg5, u64 arg6,
                       u64 arg7) {
  calls::note(__func__, {length, arg3, arg4, arg5, arg6, arg7});
  return crc32(data, length);
}

u32 vyn_fib_vc_label_to_raw_hash(u32 label) {
  return crc32(reinterpret_cast<const u8*>(&label), sizeof label);
}
