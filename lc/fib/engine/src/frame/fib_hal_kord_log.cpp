#include "fib_hal_kord_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "fib_hal_kord_object.h"

namespace {

constexpr const char* TEXT = "%s";
constexpr const char* TEXT_DECIMAL = "%s %d";
constexpr const char* TEXT_HEX = "%s %x";
constexpr const char* TEXT_STATUS = "%s: %s (%x)";

constexpr tav_msg_rec error_record(u32 number, const char* mnemonic, const char* format,
                                   tav_msg_limit* limit = nullptr) {
  tav_msg_rec record{};
  record.format = format;
  record.limit = limit;
  record.facility = "PLAT_FIB";
  record.category = "PLATFORM";
  record.mnemonic = mnemonic;
  record.is_error = 1;
  record.severity = TAV_SEVERITY_ERROR;
  record.id = KORD_ERROR_COMPONENT << 16 | number;
  return record;
}

constexpr tav_msg_rec info_record(u32 number, const char* mnemonic) {
  tav_msg_rec record = error_record(number, mnemonic, TEXT);
  record.is_error = 0;
  record.severity = TAV_SEVERITY_INFO;
  return record;
}

}  // namespace

tav_msg_limit tav_msg_limit_plat_fib_err_info_not_supp{300, {}};
tav_msg_limit tav_msg_limit_plat_fib_err_info_rt{10, {}};
tav_msg_limit tav_msg_limit_plat_fib_error_not_supp{300, {}};
tav_msg_limit tav_msg_limit_plat_fib_error_rt{10, {}};
tav_msg_limit tav_msg_limit_plat_fib_error_rt_show{10, {}};
tav_msg_limit tav_msg_limit_plat_fib_err_str_rt{10, {}};
tav_msg_limit tav_msg_limit_plat_fib_err_str_rt_acc{10, {}};
tav_msg_limit tav_msg_limit_plat_fib_err_str_rt_prm{10, {}};

const tav_msg_rec tav_msg_rec_plat_fib_err_info = error_record(0, "ERR_INFO", TEXT_DECIMAL);
const tav_msg_rec tav_msg_rec_plat_fib_err_info_init =
    error_record(1, "ERR_INFO_INIT", TEXT_DECIMAL);
const tav_msg_rec tav_msg_rec_plat_fib_err_info_not_supp =
    error_record(2, "ERR_INFO_NOT_SUPP", TEXT_DECIMAL, &tav_msg_limit_plat_fib_err_info_not_supp);
const tav_msg_rec tav_msg_rec_plat_fib_err_info_oper = error_record(3, "ERR_INFO_OPER", TEXT_HEX);
const tav_msg_rec tav_msg_rec_plat_fib_err_info_prm = error_record(4, "ERR_INFO_PRM", TEXT_HEX);
const tav_msg_rec tav_msg_rec_plat_fib_err_info_rt =
    error_record(5, "ERR_INFO_RT", TEXT_HEX, &tav_msg_limit_plat_fib_err_info_rt);
const tav_msg_rec tav_msg_rec_plat_fib_err_info_show = error_record(6, "ERR_INFO_SHOW", TEXT_HEX);
const tav_msg_rec tav_msg_rec_plat_fib_error = error_record(7, "ERROR", TEXT);
const tav_msg_rec tav_msg_rec_plat_fib_error_init = error_record(8, "ERROR_INIT", TEXT);
const tav_msg_rec tav_msg_rec_plat_fib_error_not_supp =
    error_record(9, "ERROR_NOT_SUPP", TEXT, &tav_msg_limit_plat_fib_error_not_supp);
const tav_msg_rec tav_msg_rec_plat_fib_error_oper = error_record(10, "ERROR_OPER", TEXT);
const tav_msg_rec tav_msg_rec_plat_fib_error_rt =
    error_record(11, "ERROR_RT", TEXT, &tav_msg_limit_plat_fib_error_rt);
const tav_msg_rec tav_msg_rec_plat_fib_error_rt_show =
    error_record(12, "ERROR_RT_SHOW", TEXT, &tav_msg_limit_plat_fib_error_rt_show);
const tav_msg_rec tav_msg_rec_plat_fib_error_show = error_record(13, "ERROR_SHOW", TEXT);
const tav_msg_rec tav_msg_rec_plat_fib_err_str = error_record(14, "ERR_STR", TEXT_STATUS);
const tav_msg_rec tav_msg_rec_plat_fib_err_str_init = error_record(15, "ERR_STR_INIT", TEXT_STATUS);
const tav_msg_rec tav_msg_rec_plat_fib_err_str_rt =
    error_record(16, "ERR_STR_RT", TEXT_STATUS, &tav_msg_limit_plat_fib_err_str_rt);
const tav_msg_rec tav_msg_rec_plat_fib_err_str_rt_acc =
    error_record(17, "ERR_STR_RT_ACC", TEXT_STATUS, &tav_msg_limit_plat_fib_err_str_rt_acc);
const tav_msg_rec tav_msg_rec_plat_fib_err_str_rt_prm =
    error_record(18, "ERR_STR_RT_PRM", TEXT_STATUS, &tav_msg_limit_plat_fib_err_str_rt_prm);
const tav_msg_rec tav_msg_rec_plat_fib_info = info_record(19, "INFO");
const tav_msg_rec tav_msg_rec_plat_fib_info_show = info_record(20, "INFO_SHOW");

void raise_message(const tav_msg_rec& record, const char* text) {
  tav_errmsg(&record, TAV_SEVERITY_ERROR, text);
}

void raise_message(const tav_msg_rec& record, const char* text, u32 number) {
  tav_errmsg(&record, TAV_SEVERITY_ERROR, text, number);
}

void raise_status(const tav_msg_rec& record, const char* text, u32 rc) {
  tav_errmsg(&record, TAV_SEVERITY_ERROR, text, cerr_strerror(rc), rc);
}

void raise_formatted(const tav_msg_rec& record, const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  raise_message(record, text);
}

void assertion_failed(const char* file, int line, const char* expression) {
  flockfile(stderr);
  std::fprintf(stderr, "%s: %d %s -- assertion failed\n", file, line, expression);
  std::abort();
}
