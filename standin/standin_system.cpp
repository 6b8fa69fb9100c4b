// The operating system's services. The system log goes to the call log.
#include <arpa/inet.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "hal_frr.h"
#include "hal_rldi.h"
#include "hal_srv6.h"
#include "plat_system.h"
#include "standin_calls.h"
#include "standin_config.h"

using namespace standin;

u32 platform_get_my_card_type() { return config().card_type; }

u32 vyn_cctl_get_local_chassis_number(u32* chassis) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  *chassis = config().rack;
  return 0;
}

// Fills in the hold time only; other fields of cfg keep what the caller put there.
u32 fib_hal_access_get_platf_gbl_cfg(u32 selector, fib_hal_platf_gbl_cfg* cfg) {
  if (const u32 rc = calls::enter(__func__, {selector})) return rc;
  cfg->frr_hold_time = config().frr_hold_time;
  return 0;
}

// Only the instance is written: the address family outputs stay untouched, and for an unknown
// table so does the instance.
u32 rsi_c_tbl_id_decode2(u32 table_id, u32* /*afi*/, u32* /*safi*/, u32* instance) {
  if (const u32 rc = calls::enter(__func__, {table_id})) return rc;
  const auto found = config().table_instances.find(table_id);
  if (found == config().table_instances.end()) return ESRCH;
  *instance = found->second;
  return 0;
}

u32 rsi_c_tbl_id_ipv4_ucast_dflt() { return table_id::IPV4_DEFAULT; }

void qn_syslog(int level, const char* format, ...) {
  // Longer messages are cut to 255 characters.
  char text[256];
  va_list values;
  va_start(values, format);
  std::vsnprintf(text, sizeof text, format, values);
  va_end(values);
  calls::note(__func__, {static_cast<u64>(level)}, text);
}

const char* qn_inet_ntop(int family, const void* addr, char* text, u32 size) {
  // Formatted at full length first, because inet_ntop fails outright when the buffer is too small,
  // whereas snprintf cuts the text to fit. If the conversion fails, the result is an empty string.
  char whole[INET6_ADDRSTRLEN] = "";
  inet_ntop(family, addr, whole, sizeof whole);
  std::snprintf(text, size, "%s", whole);
  return text;
}

const char* srv6_util_sid_val_print(const srv6_sid* sid, char* text, u32 size) {
  return qn_inet_ntop(AF_INET6, sid->bytes, text, size);
}

const char* fib_hal_prfx_2_str(const hal_path_prefix* prefix, char* text, u32 size) {
  char addr[INET6_ADDRSTRLEN];
  qn_inet_ntop(prefix->proto == FIB_HAL_PCODE_IPV6 ? AF_INET6 : AF_INET,
               prefix->addr ? prefix->addr : prefix->addr_buf, addr, sizeof addr);
  std::snprintf(text, size, "%s/%lu", addr, prefix->addr_len);
  return text;
}
