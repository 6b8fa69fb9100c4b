// Small services of the router's operating system: which card this is, its configuration, VRF table
// ids, the system log, and addresses as text.
#pragma once

#include "plat_types.h"

struct fib_hal_platf_gbl_cfg;
struct hal_path_prefix;
struct srv6_sid;

extern "C" {

u32 platform_get_my_card_type();
u32 vyn_cctl_get_local_chassis_number(u32* chassis);

/// `selector` is always 0.
u32 fib_hal_access_get_platf_gbl_cfg(u32 selector, fib_hal_platf_gbl_cfg* cfg);

/// The table's instance is its VRF id in the NPs. The engine passes null for the two other parts.
u32 rsi_c_tbl_id_decode2(u32 table_id, u32* afi, u32* safi, u32* instance);
u32 rsi_c_tbl_id_ipv4_ucast_dflt();

[[gnu::format(printf, 2, 3)]] void qn_syslog(int level, const char* format, ...);

// Each of these writes at most `size` bytes and answers `text`.
const char* qn_inet_ntop(int family, const void* addr, char* text, u32 size);
const char* srv6_util_sid_val_print(const srv6_sid* sid, char* text, u32 size);
const char* fib_hal_prfx_2_str(const hal_path_prefix* prefix, char* text, u32 size);
}
