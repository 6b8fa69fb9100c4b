/*
 * Plays the host process of the engine plug-in: it loads the library, calls its exports step by
 * step and keeps what they hand back. The global context lives in persistent state, while the
 * registration, the capabilities and the operations tables are process-local. load() comes before
 * start(), and the engine must have called fib_hal_common_engine_data() before the ready bits are
 * set or the hardware event is sent, since both go through the registration. A step that fails
 * ends the sequence with an exception.
 */
#include "standin_hal.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "fib_hal_kord_caps.h"
#include "fib_hal_kord_init.h"
#include "fib_hal_kord_object.h"
#include "fib_hal_kord_rsrc.h"
#include "plat_startup.h"
#include "standin_calls.h"
#include "standin_debug.h"
#include "standin_event.h"
#include "standin_interfaces.h"
#include "standin_state.h"

namespace standin::hal {
namespace {

// One exported setter and the record size of its table; entries without a size get that of
// trace_fltr_rec_object.
struct filter_setter {
  const char* name;
  size_t record_size = sizeof(trace_fltr_rec_object);
};

constexpr filter_setter FILTER_SETTERS[] = {
    {"fib_hal_engine_set_ecdldi_fltr"},
    {"fib_hal_engine_set_ecdtrkr_fltr"},
    {"fib_hal_engine_set_idb_fltr", sizeof(trace_fltr_rec)},
    {"fib_hal_engine_set_ipencap_fltr"},
    {"fib_hal_engine_set_ipldp_frr_fltr"},
    {"fib_hal_engine_set_iptunl_fltr"},
    {"fib_hal_engine_set_ipv6_ll_fltr"},
    {"fib_hal_engine_set_label_rpf_fltr"},
    {"fib_hal_engine_set_leaf_fltr"},
    {"fib_hal_engine_set_li_fltr"},
    {"fib_hal_engine_set_lisp_iid_mapping_fltr"},
    {"fib_hal_engine_set_lisp_src_filter_fltr"},
    {"fib_hal_engine_set_lspa_fltr"},
    {"fib_hal_engine_set_lsr_fltr"},
    {"fib_hal_engine_set_mol_fltr"},
    {"fib_hal_engine_set_mpi_fltr"},
    {"fib_hal_engine_set_mpls_frr_fltr"},
    {"fib_hal_engine_set_nhinfo_fltr", sizeof(trace_fltr_rec_nhinfo)},
    {"fib_hal_engine_set_nrlwldi_fltr"},
    {"fib_hal_engine_set_pholdi_fltr"},
    {"fib_hal_engine_set_proto_gbl_fltr"},
    {"fib_hal_engine_set_rec_shldi_fltr"},
    {"fib_hal_engine_set_rpf_fltr"},
    {"fib_hal_engine_set_shldi_fltr"},
    {"fib_hal_engine_set_sr6a_fltr"},
    {"fib_hal_engine_set_sr6g_fltr"},
    {"fib_hal_engine_set_sr6info_fltr"},
    {"fib_hal_engine_set_table_fltr"},
    {"fib_hal_engine_set_tenh_fltr", sizeof(trace_fltr_rec_te_nh)},
    {"fib_hal_engine_set_v6tenh_fltr"},
};

struct hal_process {
  fib_hal_engine_registration registration{};
  engine_caps capabilities{};
  std::optional<fib_hal_obj_spec> specs[FIB_HAL_OBJECT_MAX];
};

std::filesystem::path plugin_path;
void* plugin;
bool closing_plugin;
thread_local u32 update_thread = 1;

/// The handles and callbacks belong to this process; only `rsrc_ctx_array` comes from the last.
void refresh_global_context() {
  fib_hal_engine_global& global = global_context();
  global.comm_hdl = 0xC0330;
  global.ipv4_hdl = 0x1F040;
  global.ipv6_hdl = 0x1F060;
  global.gbl_shmwin_id = 7;
  global.ipv4_shm_id = 14;
  global.ipv6_shm_id = 16;
  global.mpls_shm_id = 18;
  global.comm_shm_id = 20;
  global.intf_info_get = intf_info_get;
  global.platform_ready = [](u32 proto) { calls::note("platform_ready", {proto}); };
}

}  // namespace

bool load(const std::filesystem::path& path, const std::filesystem::path& state_dir) {
  const bool warm = open_state(state_dir);
  // The context lies in the state, which must be open by now. It is refreshed before dlopen(),
  // because the library's initialisers run inside that call.
  refresh_global_context();
  plugin_path = path;
  // RTLD_NOW makes an unresolved function fail here and not at its first call.
  plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!plugin) throw std::runtime_error(dlerror());
  return warm;
}

void start() {
  set_trace_filters();
  init_global_context();
  init_object_types();
  init_capabilities();
  init_hardware();
  set_ready_bits();
  send_hw_event();
  check_engine_status();
}

// Events stop first, so that no handler runs in code that is being unloaded. The flag is up just
// around dlclose(), for destructors that ask __in_dlclose(). Locks and state go last, as the
// plug-in may use them until then. The exchange leaves `plugin` null, so a repeated call skips
// dlclose().
void unload() {
  stop_events();
  closing_plugin = true;
  if (plugin) dlclose(std::exchange(plugin, nullptr));
  closing_plugin = false;
  tracked_lock::abandon_all();
  close_state();
}

void reload() {
  // A copy, taken before unload() closes the state.
  const auto dir = state_dir();
  unload();
  load(plugin_path, dir);
}

void set_trace_filters() {
  for (const filter_setter& setter : FILTER_SETTERS) {
    // ENGINE() needs a name at compile time, so the table's names are looked up directly; a
    // missing export throws.
    auto* set = reinterpret_cast<void (*)(void*)>(symbol(setter.name));
    set(make_filter_table(setter.record_size).data());
  }
}

void init_global_context() {
  require(ENGINE(fib_hal_engine_init_global_ctx)(&global_context()), "the global context's init");
}

void init_object_types() {
  for (u32 type = FIB_HAL_OBJECT_NHINFO_RX; type < FIB_HAL_OBJECT_MAX; ++type) {
    fib_hal_obj_spec table;
    // A non-zero status is no failure here: the type's entry is left alone, and one that was never
    // filled makes spec() answer null.
    if (ENGINE(fib_hal_engine_object_init)(type, &table) == 0) {
      process_local<hal_process>().specs[type] = table;
    }
  }
}

void init_capabilities() {
  require(ENGINE(fib_hal_engine_init_capabilities)(&capabilities()), "the capability init");
}

void init_hardware() { require(ENGINE(fib_hal_engine_hw_init)(), "hardware init"); }

// Writes through the context pointers that the engine registered, so the engine sees the bits at
// once.
void set_ready_bits(u8 bits) {
  for (u32 proto = 0; proto < FIB_HAL_PROTO_MAX; ++proto) {
    registration().rsrc_ctx[proto]->ready_bits = bits;
  }
}

void send_hw_event(u32 kind) {
  fib_hal_hw_event event{};
  event.kind = kind;
  // The event lives on this stack frame and is valid only during the call.
  registration().hw_ready(&event);
}

void check_engine_status() {
  for (u32 proto = 0; proto < FIB_HAL_PROTO_MAX; ++proto) {
    require(ENGINE(fib_hal_check_engine_status)(proto), "the status check");
  }
}

void* symbol(const char* name) {
  void* address = plugin ? dlsym(plugin, name) : nullptr;
  if (!address) throw std::runtime_error(std::string("the plug-in does not export ") + name);
  return address;
}

fib_hal_engine_global& global_context() { return persistent<fib_hal_engine_global>(); }

engine_caps& capabilities() { return process_local<hal_process>().capabilities; }

const fib_hal_engine_registration& registration() {
  return process_local<hal_process>().registration;
}

// `type` indexes the array directly and must be below FIB_HAL_OBJECT_MAX.
const fib_hal_obj_spec* spec(u32 type) {
  const auto& table = process_local<hal_process>().specs[type];
  return table ? &*table : nullptr;
}

void require(u32 rc, const std::string& step) {
  if (rc == 0) return;
  char status[16];
  // Status 22 reads as 0x16; the longest text, 0xffffffff, fits the buffer with its terminator.
  std::snprintf(status, sizeof status, "%#x", rc);
  throw std::runtime_error(step + " failed with status " + status);
}

void set_update_thread(u32 number) { update_thread = number; }

}  // namespace standin::hal

using namespace standin;

void fib_hal_common_engine_data(const fib_hal_engine_registration* registration) {
  calls::note(__func__);
  // The record itself is copied, but the pointers in it still lead to the engine's own contexts
  // and functions.
  process_local<hal::hal_process>().registration = *registration;
}

u32 fib_hal_engine_get_gtrie_spec_common(u64 a, u64 b, u64 c, u64 d, u64 e, u64 f) {
  return calls::enter(__func__, {a, b, c, d, e, f});
}

u32 fib_hal_engine_cfg_hash_fields_supported() { return config().hash_fields.has_value(); }

// 0 can mean a configured 0 or no configuration; fib_hal_engine_cfg_hash_fields_supported() tells
// them apart.
u32 fib_hal_get_cfg_hash_fields() { return config().hash_fields.value_or(0); }

int __in_dlclose() { return hal::closing_plugin; }

u32 fib_hal_findtid() { return hal::update_thread; }

u32 fib_hal_kord_global_frr_enable(u32 enable) { return calls::enter(__func__, {enable}); }
