// What the interface object's files share.
#pragma once

#include "fib_hal_kord_interface.h"
#include "fib_hal_kord_object.h"

/// The IP features for the update's action. Any failure becomes EAGAIN, so that the HAL retries.
u32 fib_hal_kord_ip_update_uidb(const fib_hal_obj& obj, const hal_idb& idb);

/// The uRPF features of an IPv4 interface; other protocols have none.
u32 fib_hal_kord_ip_update_uidb_urpf(const hal_idb& idb, const hal_idb_urpf& urpf);

/// The external-interface bit, which only the protocol-less object of an interface may set.
u32 fib_hal_kord_ip_update_ext_intf(const fib_hal_obj& obj, const hal_idb& idb);

/// Allocates or frees a PW-HE interface's main counters, as its state demands.
u32 fib_hal_kord_idb_update_adj_stats(const hal_idb& idb, const hal_idb_pd_ctx& hal_pd_ctx,
                                      fib_hal_obj& obj, u32 proto, u32 tag);

namespace interface {

inline u32 proto_of(const hal_idb& idb) { return fib_hal_kord_proto_from_pcode(idb.base.proto); }

inline bool needs_urpf_list(const hal_idb_urpf& urpf) {
  return urpf.urpf_enable && !urpf.urpf_no_list;
}

/// fib_hal_kord_idb_update_adj_stats for the interface's own protocol.
u32 update_pwhe_stats(fib_hal_obj& obj, const hal_idb& idb);

u32 alloc_main_stats(fib_hal_obj& obj, const hal_idb& idb);

/// How freeing each kind went, for a caller that has its own words for the failures.
struct freed_stats {
  u32 main_rc = 0;
  u32 rsvp_rc = 0;
  u32 sr_rc = 0;
  u32 v4ov6_rc = 0;

  u32 status() const;
};

/// Frees every kind that the interface has, whatever becomes of the others.
freed_stats free_all_stats(fib_hal_obj& obj, const hal_idb& idb, const idb_pd_ctx& ictx);

void delete_urpf_list(const hal_idb& idb, idb_pd_ctx& ictx);

/// Carries out the update's action on an interface that is not a management interface.
u32 run_action(fib_hal_obj& obj, const hal_idb& idb);

}  // namespace interface
