// The counters that the adjacencies over an interface share.

#include <initializer_list>

#include "fib_hal_kord_idb_internal.h"
#include "hal_debug.h"
#include "plat_stats.h"

u32 fib_hal_kord_idb_update_adj_stats(const hal_idb& idb, const hal_idb_pd_ctx& hal_pd_ctx,
                                      fib_hal_obj& obj, u32 proto, u32 tag) {
  const bool counts =
      hal_pd_ctx.proto_en &&
      (proto == FIB_HAL_PROTO_IPV6 || (proto == FIB_HAL_PROTO_IPV4 && hal_pd_ctx.replicate_state));
  return counts ? fib_hal_kord_idb_alloc_stats(&obj, &idb, IDB_STATS_MAIN, proto, tag)
                : fib_hal_kord_idb_free_stats(&obj, &idb, IDB_STATS_MAIN, proto, tag);
}

namespace interface {

u32 update_pwhe_stats(fib_hal_obj& obj, const hal_idb& idb) {
  if (!engine_context(&idb) || !hal_context(&idb)) return EINVAL;

  trace_fltr_rec tags{};
  fib_hal_get_ltrace_tag_from_proto(proto_of(idb), &tags);
  return fib_hal_kord_idb_update_adj_stats(idb, *hal_context(&idb), obj, proto_of(idb),
                                           tags.ltrace_tag_err);
}

u32 alloc_main_stats(fib_hal_obj& obj, const hal_idb& idb) {
  return fib_hal_kord_idb_alloc_stats(&obj, &idb, IDB_STATS_MAIN, 0, 0);
}

u32 freed_stats::status() const {
  u32 first = 0;
  for (const u32 rc : {sr_rc, rsvp_rc, v4ov6_rc, main_rc}) keep_first_failure(first, rc);
  return first;
}

freed_stats free_all_stats(fib_hal_obj& obj, const hal_idb& idb, const idb_pd_ctx& ictx) {
  const auto free_kind = [&](idb_stats_kind kind) -> u32 {
    if (kind != IDB_STATS_MAIN && !(ictx.stats_kinds & idb_stats_bit(kind))) return 0;
    return fib_hal_kord_idb_free_stats(&obj, &idb, kind, 0, 0);
  };
  return {.main_rc = free_kind(IDB_STATS_MAIN),
          .rsvp_rc = free_kind(IDB_STATS_RSVP),
          .sr_rc = free_kind(IDB_STATS_SR),
          .v4ov6_rc = free_kind(IDB_STATS_V4OV6)};
}

}  // namespace interface
