// This card keeps no file of the notifications to the L2 side; they go to the call log.

#include "hal_l2vpn.h"
#include "standin_calls.h"

u32 vyn_fib_dump_ecd_info_to_tmp_file(const s_l2fib_notify* notify) {
  return standin::calls::enter(
      __func__, {notify->notif_valid, notify->notify_data_size, notify->l2vpn_ldi_index});
}
