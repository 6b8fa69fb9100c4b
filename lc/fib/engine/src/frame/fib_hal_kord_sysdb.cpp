// What the engine reads from the system database: two switches that turn features off, and whether
// the router has rack serial numbers.

#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "fib_hal_kord_frame_internal.h"
#include "fib_hal_kord_init.h"
#include "plat_startup.h"
#include "plat_sysdb.h"
#include "plat_system.h"

// A card's process may lack the library, and only the stand-in says where the library lies.
#pragma weak sysdb_library_path
#pragma weak _sysdb_bind
#pragma weak _sysdb_unbind
#pragma weak sysdb_item_get
#pragma weak sysdb_datalist
#pragma weak _sysdb_register_notification

TRACE_FILE(init);

namespace {

constexpr const char* FEATURES_PATH = "/cfg/gl/pdfib/";
constexpr u32 FEATURES_BIND_FLAGS = 2;
constexpr u32 FEATURE_LER_OFF = 3;
constexpr u32 FEATURE_LSR_OFF = 5;

constexpr const char* RACK_INFO_PATH = "/admin/cfg/gl/dsc/rack_info/";
constexpr const char* SERIALS = "serial/";
constexpr u32 SERIAL_EVENTS = 7;
constexpr u32 SERIAL_SCOPE = 2;
constexpr u32 SERIAL_PRIORITY = 4;

sysdb_binding* rack_info;

/// A process that has the library exports all of its entry points.
bool entry_points_resolved() {
  // A weak function that the process lacks has a null address, and calling it would crash.
  return _sysdb_bind && _sysdb_unbind && sysdb_item_get && sysdb_datalist &&
         _sysdb_register_notification;
}

bool library_available() {
  // Worked out at the first call and kept for the life of the process. Where `sysdb_library_path`
  // itself is absent, resolved entry points are enough; where it exists, the file that it names
  // must be readable too.
  static const bool available =
      entry_points_resolved() && (!sysdb_library_path || access(sysdb_library_path(), R_OK) == 0);
  return available;
}

// Without the library, `binding` keeps its old value.
u32 bind_path(const char* path, u32 flags, sysdb_binding*& binding) {
  return library_available() ? _sysdb_bind(path, flags, &binding) : SYSDB_NO_LIBRARY;
}

u32 unbind(sysdb_binding* binding) {
  return library_available() ? _sysdb_unbind(binding) : SYSDB_NO_LIBRARY;
}

// A failed read, an item shorter than `wanted` and a different value all answer false, so a switch
// that is missing or malformed leaves its feature as it was. Bytes beyond the size of `wanted` are
// ignored.
bool item_is(sysdb_binding* binding, const char* item, u32 wanted) {
  void* value = nullptr;
  u64 size = 0;
  const bool matches = sysdb_item_get(binding, item, &value, &size) == 0 && size >= sizeof wanted &&
                       std::memcmp(value, &wanted, sizeof wanted) == 0;
  // Runs after a mismatch too. After a failed read the pointer may still be null, which free()
  // accepts.
  std::free(value);
  return matches;
}

constexpr dbg_context progress_of(const char* function) {
  return {.function = function, .level = frame::DBG_LEVEL_PROGRESS};
}

// Answers presence, not number: five serials give 1, none gives 0. A list that cannot be read also
// counts as none. `rack_info` must be bound before this is called.
u32 rack_serials_listed(const char* caller) {
  u32 count = 0;
  sysdb_list* list = nullptr;
  if (const u32 rc = sysdb_datalist(rack_info, SERIALS, "", &count, &list, 0)) {
    DBG_EVENT_AS(progress_of(caller), "datalist ret 0x%x", rc);
    return 0;
  }
  DBG_EVENT_AS(progress_of(caller), "dlist_count %d", count);
  // Only the count is of use, so the list is freed unread.
  std::free(list);
  return count != 0;
}

u32 watch_rack_serials(u64 comm_hdl) {
  // The registration below calls a weak function directly, not through bind_path() or unbind(), so
  // it needs a check of its own.
  if (!library_available()) return SYSDB_NO_NOTIFY_LIBRARY;
  u64 registration = 0;
  return _sysdb_register_notification(rack_info, SERIALS, SERIAL_EVENTS, SERIAL_SCOPE,
                                      fib_hal_rack_serial_sysdb_notify, comm_hdl, 0, 0,
                                      SERIAL_PRIORITY, &registration);
}

}  // namespace

u32 frame::fib_hal_engine_hw_init_ler_profile(engine_caps& caps) {
  sysdb_binding* features = nullptr;  // This binding stays open.
  if (const u32 rc = bind_path(FEATURES_PATH, FEATURES_BIND_FLAGS, features)) {
    qn_syslog(LOG_ERR, "error to bind sysdb LER");
    return rc;
  }
  // Both LER settings change together, and only on an exact match. A failed bind has already
  // returned with them untouched.
  if (item_is(features, "feature_ler", FEATURE_LER_OFF)) {
    np_specific.fastnrldi_enabled = 0;
    caps.default_ler = 0;
    DBG_EVENT("LER is DISABLED %d %d\n", np_specific.fastnrldi_enabled, caps.default_ler);
  }
  return 0;
}

u32 frame::fib_hal_engine_hw_init_lsr_profile(engine_caps& caps) {
  sysdb_binding* features = nullptr;
  if (const u32 rc = bind_path(FEATURES_PATH, FEATURES_BIND_FLAGS, features)) {
    qn_syslog(LOG_ERR, "error to bind sysdb LSR");
    return rc;
  }
  if (item_is(features, "feature_lsr", FEATURE_LSR_OFF)) {
    caps.lsr_midpt_collapse = 0;
    DBG_EVENT("LSR midpt collapse is DISABLED %d\n", caps.lsr_midpt_collapse);
  }
  // The profile has been applied by now, so a failure here reaches the caller although `caps` is
  // already up to date.
  const u32 rc = unbind(features);
  if (rc) qn_syslog(LOG_ERR, "error unbinding sysdb LSR");
  return rc;
}

u32 frame::fib_hal_kord_sysdb_notif_init(u64 comm_hdl) {
  if (rack_info) {
    // The pointer is cleared before the result is known, so a refused unbind is only traced and a
    // repeated call goes on to bind afresh.
    const u32 rc = unbind(std::exchange(rack_info, nullptr));
    if (rc) DBG_STEP_FAILED(__func__, "sysdb_unbind() failed", rc);
  }
  if (const u32 rc = bind_path(RACK_INFO_PATH, 0, rack_info)) {
    DBG_STEP_FAILED(__func__, "sysdb_bind() failed", rc);
    return rc;
  }

  // Sets the answer that fib_hal_rack_serial_sysdb_notify() later compares with. It needs the
  // binding made just above.
  comm_context()->rack_serial_present =
      rack_serials_listed("fib_hal_sysdb_item_rack_info_serial_init");

  const u32 rc = watch_rack_serials(comm_hdl);
  if (rc) DBG_STEP_FAILED(__func__, "sysdb_register_notification() failed", rc);
  return rc;
}

void fib_hal_rack_serial_sysdb_notify(const sysdb_notification* info) {
  DBG_EVENT_AS(progress_of(__func__), "info->whichevent: 0x%x\n", info->whichevent);

  // The old answer has to be read before it is overwritten. Recovery follows only when presence
  // flips: going from two serials to three leaves it at 1 and does nothing, while losing the last
  // one takes it from 1 to 0 and starts recovery.
  const u32 was_present = comm_context()->rack_serial_present;
  const u32 is_present = rack_serials_listed("fib_hal_sysdb_item_rack_info_serial_update");
  // Stored before recovery starts, so whatever reads the flag during recovery gets the new answer.
  comm_context()->rack_serial_present = is_present;

  // What is in the NPs was built for the other answer, so all of it must be programmed again: by
  // the HAL, or else by the process that the platform starts in this one's place.
  if (is_present != was_present && fib_hal_catastrophic_recovery() != 0) {
    raise_message(tav_msg_rec_plat_fib_error,
                  "Crash the process immediately since hal catastrophic recovery() failed");
    KORD_ASSERT(0);
  }
}
