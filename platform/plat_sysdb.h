// The system database, which holds the router's configuration as items under paths. Values and
// lists are the caller's, who gives them back with free(). The engine passes 0 for every `options`.
// A card may run without the library, so the engine refers to its entry points weakly: they are
// null in a process that lacks it.
#pragma once

#include "plat_types.h"

struct sysdb_binding;
struct sysdb_list;

struct sysdb_notification {
  u64 reserved_0;
  u32 whichevent;
  u32 reserved_12;
};
ASSERT_OFFSET(sysdb_notification, whichevent, 8);

using sysdb_notify_fn = void(const sysdb_notification* info);

// What a caller answers for itself on a card that lacks the library.
inline constexpr u32 SYSDB_NO_LIBRARY = 0x8081C200;
inline constexpr u32 SYSDB_NO_NOTIFY_LIBRARY = 0x40818800;

extern "C" {

/// Optional: the library's file. Where it is defined, the other calls may be made only when this
/// file is readable; elsewhere, whenever they are all there.
const char* sysdb_library_path();

u32 _sysdb_bind(const char* path, u32 flags, sysdb_binding** binding);
/// Also ends the binding's notifications.
u32 _sysdb_unbind(sysdb_binding* binding);

u32 sysdb_item_get(sysdb_binding* binding, const char* item, void** value, u64* size);
u32 sysdb_datalist(sysdb_binding* binding, const char* folder, const char* pattern, u32* count,
                   sysdb_list** list, u32 options);

/// Runs `notify` on the event manager after each change under `folder`.
u32 _sysdb_register_notification(sysdb_binding* binding, const char* folder, u32 events, u32 scope,
                                 sysdb_notify_fn* notify, u64 event_manager, u64 options_1,
                                 u64 options_2, u32 priority, u64* registration);
}
