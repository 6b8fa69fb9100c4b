/*
 * Serves the engine's database calls from the configured items and tells it when one changes. The
 * engine binds a path, may register a folder below it to watch, and reads items by name relative
 * to the binding. A change made through card::change_sysdb_item is stored first and then reported
 * to the bindings whose watched path it matches.
 */
#include "standin_sysdb.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <list>

#include "standin_calls.h"
#include "standin_config.h"
#include "standin_event.h"
#include "standin_state.h"

using namespace standin;

struct sysdb_binding {
  std::string path;
  std::string watched_path = {};
  sysdb_notify_fn* notify = nullptr;
};

namespace {

constexpr u32 EVENT_SET = 1;
constexpr u32 EVENT_REMOVED = 2;

// A list keeps its elements in place as others come and go, which matters because the engine holds
// their addresses as handles.
std::list<sysdb_binding>& bindings() { return process_local<std::list<sysdb_binding>>(); }

}  // namespace

void card::change_sysdb_item(const std::string& path, std::optional<u32> value) {
  if (value) {
    config().sysdb_items[path] = *value;
  } else {
    config().sysdb_items.erase(path);
  }

  sysdb_notification info{};
  info.whichevent = value ? EVENT_SET : EVENT_REMOVED;
  for (const sysdb_binding& binding : bindings()) {
    // A plain text prefix: a watch on "a/b" also matches "a/bc". A binding without a registration
    // has no callback and is skipped.
    if (!binding.notify || !path.starts_with(binding.watched_path)) continue;
    run_as_event([&] { binding.notify(&info); });
  }
}

u32 _sysdb_bind(const char* path, u32 flags, sysdb_binding** binding) {
  if (const u32 rc = calls::enter(__func__, {flags}, path)) return rc;
  *binding = &bindings().emplace_back(path);
  return 0;
}

u32 _sysdb_unbind(sysdb_binding* binding) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  // Compares addresses without following the pointer, so an unknown or already removed handle is
  // reported and not read.
  if (bindings().remove_if([&](const sysdb_binding& each) { return &each == binding; })) return 0;
  return calls::illegal("%p is not a binding", static_cast<void*>(binding));
}

u32 sysdb_item_get(sysdb_binding* binding, const char* item, void** value, u64* size) {
  if (const u32 rc = calls::enter(__func__, {}, item)) return rc;
  // The two parts are joined as they are, so a separator must already be in one of them.
  const auto found = config().sysdb_items.find(binding->path + item);
  if (found == config().sysdb_items.end()) return ENOENT;
  *size = sizeof found->second;
  *value = std::memcpy(std::malloc(*size), &found->second, *size);
  return 0;
}

// Only the count carries information; the pattern is not applied.
u32 sysdb_datalist(sysdb_binding* binding, const char* folder, const char* /*pattern*/, u32* count,
                   sysdb_list** list, u32 /*options*/) {
  if (const u32 rc = calls::enter(__func__, {}, folder)) return rc;
  *count = std::ranges::count_if(config().sysdb_items, [&](const auto& item) {
    return item.first.starts_with(binding->path + folder);
  });
  *list = static_cast<sysdb_list*>(std::malloc(1));  // The engine only frees it.
  return 0;
}

u32 _sysdb_register_notification(sysdb_binding* binding, const char* folder, u32 events, u32 scope,
                                 sysdb_notify_fn* notify, u64 event_manager, u64, u64, u32 priority,
                                 u64* registration) {
  if (const u32 rc = calls::enter(__func__, {events, scope, event_manager, priority}, folder)) {
    return rc;
  }
  // A binding holds one watch, so registering again replaces the earlier folder and callback.
  binding->watched_path = binding->path + folder;
  binding->notify = notify;
  *registration = reinterpret_cast<std::uintptr_t>(binding);
  return 0;
}
