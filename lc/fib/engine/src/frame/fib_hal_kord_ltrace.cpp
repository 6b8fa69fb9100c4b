// What the HAL needs to know to set up its lightweight-trace buffers, and their self-test.

#include <array>
#include <cerrno>
#include <cstdio>

#include "fib_hal_kord_api.h"
#include "fib_hal_kord_log.h"

namespace {

using buffer_sizes = std::array<u64, 4>;
constexpr u32 THIRD_SELECTORS = 3;

// Each table is indexed by the third selector.
constexpr buffer_sizes SIZES_FOR_3[THIRD_SELECTORS] = {
    {0, 0, 1024, 3584}, {0, 0, 4, 256}, {0, 0, 6144, 21504}};
constexpr buffer_sizes SIZES_FOR_2[THIRD_SELECTORS] = {
    {0, 0, 4096, 14336}, {512, 32768, 2048, 131072}, {0, 0, 4096, 14336}};
/// A row for each second selector.
constexpr buffer_sizes SIZES_FOR_0_AND_1[][THIRD_SELECTORS] = {
    {{0, 0, 20480, 71680}, {512, 32768, 14336, 917504}, {0, 0, 20480, 71680}},
    {{0, 0, 8192, 28672}, {512, 32768, 4096, 262144}, {0, 0, 16384, 57344}},
    {{0, 0, 8192, 28672}, {512, 32768, 14336, 917504}, {0, 0, 6144, 21504}},
};

buffer_sizes sizes_for(u32 first, u32 second, u32 third) {
  if (third >= THIRD_SELECTORS) return {};
  if (first == 3) return SIZES_FOR_3[third];
  if (first == 2) return SIZES_FOR_2[third];
  if (first < 2 && second < std::size(SIZES_FOR_0_AND_1)) return SIZES_FOR_0_AND_1[second][third];
  return {};
}

struct test_record {
  u64 word;
  i32 buffer;
};

constexpr test_record TEST_RECORDS[] = {
    {0x208820001, 21}, {0x208830001, 23}, {0x208120001, 0},  {0x208110001, 1},
    {0x208220001, 3},  {0x208210001, 4},  {0x208720001, 18}, {0x208710001, 19},
};

}  // namespace

u32 fib_hal_engine_get_ltrace_maxbufsz(u32 first, u32 second, u32 third, u64* size_1, u64* size_2,
                                       u64* size_3, u64* size_4) {
  const buffer_sizes sizes = sizes_for(first, second, third);
  *size_1 = sizes[0];
  *size_2 = sizes[1];
  *size_3 = sizes[2];
  *size_4 = sizes[3];
  return 0;
}

u32 fib_hal_engine_get_ltrace_decoder_dllname(char* name, u32 size) {
  if (!name) return EINVAL;
  std::snprintf(name, size, "libfib_engine_lt_paxolune.dll");
  return 0;
}

u32 fib_hal_engine_test_ltrace_infra(u32 value_1, u32 value_2) {
  u32 rc = 0;
  for (const test_record& record : TEST_RECORDS) {
    rc = fib_hal_engine_ltrace_printf(record.word, record.buffer, u64{value_1}, u64{value_2});
  }
  return rc;
}

u32 fib_hal_engine_ltrace_printf(u64 word, i32 whichbuf, ...) {
  // Signed, like the index that it bounds.
  constexpr i32 FIB_HAL_MAX_LTRACE_BUFS = ::FIB_HAL_MAX_LTRACE_BUFS;
  KORD_ASSERT((whichbuf >= 0) && (whichbuf < FIB_HAL_MAX_LTRACE_BUFS));

  va_list values;
  va_start(values, whichbuf);
  const u32 rc = vlstrace(fib_hal_ltrace_bufs[whichbuf], word, values);
  va_end(values);
  return rc;
}
