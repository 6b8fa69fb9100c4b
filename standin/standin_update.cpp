// The HAL's update cycle: the slot, the walks that it asked for, then its cleanup.

#include <cstring>
#include <set>
#include <span>
#include <stdexcept>
#include <utility>

#include "fib_hal_kord_object.h"
#include "hal_helper.h"
#include "standin_calls.h"
#include "standin_hal.h"
#include "standin_object_store.h"

// Collects what a show function prints: fib_hal_print_to_shbuf appends to the text, and
// capture_show moves it out together with the status.
struct fib_hal_shbuf {
  std::string text;
};

namespace standin {
namespace {

using slot_fn = u32 (*)(u32, fib_hal_obj*);

// Outcome of the last finished update on this thread. A nested update overwrites it, so run()
// stores its own outcome only after its walk and cleanup.
thread_local update_outcome latest;

// A type without an operations table has no slots to run; such an object only passes walks on to
// its users.
bool is_view(object_ref object) { return hal::spec(object.type()) == nullptr; }

u32 run(object_ref object, slot_fn slot, update& current);

// Runs the user's modify slot as a step of somebody else's update. The slot's own failure wins;
// otherwise the status of the walk below this user is returned, read from latest before another
// update replaces it.
u32 modify_for_walk(object_ref user, fib_hal_obj* cause) {
  update current(user, FIB_HAL_ACTION_MODIFY);
  current.obj().origin = FIB_HAL_ORIGIN_BACKWALK;
  current.obj().walk_entry = cause;
  const u32 rc = run(user, hal::spec(user.type())->modify, current);
  return rc ? rc : latest.walk_status;
}

// Refreshes the users one after another. A failure does not stop the loop, so the remaining users
// still get their turn.
u32 walk(object_ref object, fib_hal_obj* cause) {
  u32 status = 0;
  for (const object_ref user : object.users()) {
    keep_first_failure(status, hal::refresh(user, cause));
  }
  return status;
}

u32 run(object_ref object, slot_fn slot, update& current) {
  fib_hal_obj& obj = current.obj();
  // While this is set, refresh() skips the object, so a walk that comes back round to it ends
  // instead of recursing for ever.
  object.record()->updating = true;
  const u32 rc = slot ? slot(object.type(), &obj) : 0;
  const auto keep = class_of(object.type()).keep;
  // Done whatever the slot returned, and before the users are walked.
  if (keep && current.self_buf()) keep(object, current.self_buf());

  update_outcome outcome{obj.req_flags, current.pi_record, current.walks};
  // One walk serves however many reasons the slot queued, and it runs even if the slot returned a
  // failure.
  if (!current.walks.empty()) outcome.walk_status = walk(object, &obj);
  if (const auto serve = class_of(object.type()).serve_requests) {
    keep_first_failure(outcome.walk_status, serve(object, obj));
  }

  const auto cleanup = hal::spec(object.type())->cleanup;
  // Comes after the walk, because users may still point at what the cleanup frees until they are
  // refreshed. The request is reset before the callback is called.
  if (std::exchange(obj.post_process_req, 0) && cleanup) {
    calls::note("cleanup", {object.type(), object.id()});
    outcome.cleaned_up = true;
    outcome.cleanup_status =
        cleanup(object.type(), obj.ext_ctx ? obj.ext_ctx : obj.post_process_ptr);
  }
  object.record()->updating = false;
  latest = std::move(outcome);
  // Only the slot's status is returned. Failures of the walk and the cleanup are reported through
  // last_update().
  return rc;
}

// Entry for updates that start from outside a walk. On a view, a modify just walks the users and
// the other actions succeed without doing anything.
u32 run(object_ref object, slot_fn fib_hal_obj_spec::*slot, u32 action, const tampering& tamper) {
  if (is_view(object)) {
    if (object.type() >= FIB_HAL_OBJECT_NHINFO_RX) throw std::runtime_error("unsupported type");
    return action == FIB_HAL_ACTION_MODIFY ? walk(object, nullptr) : 0;
  }
  update current(object, action, tamper);
  return run(object, hal::spec(object.type())->*slot, current);
}

// Removes the users before the object they use, depth first. An object reached by several paths is
// handled once: erase() finds its record only the first time, which also ends cycles.
void remove_after_users(object_ref object, std::set<object_record*>& pending, u32& status) {
  if (!pending.erase(object.record())) return;
  if (const auto prepare = class_of(object.type()).before_teardown) prepare(object);
  for (const object_ref user : object.users()) remove_after_users(user, pending, status);
  keep_first_failure(status, hal::remove(object));
}

}  // namespace

// Prepares the arguments that a slot receives. The tampering hook comes last so that a test can
// override whatever was set above, for example clear attr_valid.
update::update(object_ref object, u32 action, const tampering& tamper)
    : object_(object), tamper_(tamper) {
  attr_bufs_[FIB_HAL_SELF_BUF] = fresh_copy(object);
  collection_.owner = this;
  collection_.attr_valid = 1;
  collection_.attr_bufs = attr_bufs_;
  collection_.upd_thread = fib_hal_findtid();
  obj_.pi_record = &pi_record;
  obj_.action = action;
  obj_.databuf = &collection_;
  obj_.origin = FIB_HAL_ORIGIN_DIRECT;
  obj_.ext_ctx = object.record()->ext_ctx;
  if (tamper_.update) tamper_.update(obj_);
}

// Gives one copy per object for the whole update, so asking twice returns the same bytes. Each
// copy has its own allocation, so pointers handed out earlier stay valid when buffers_ grows.
void* update::fresh_copy(object_ref object) {
  for (const buffer& made : buffers_) {
    if (made.object == object) return made.bytes.get();
  }
  buffers_.push_back({object, std::make_unique_for_overwrite<u8[]>(object.attrs_size())});
  object.copy_attrs(buffers_.back().bytes.get());
  return buffers_.back().bytes.get();
}

// Applies the tampering on each request, including those that find_related answers from attached_.
void* update::related_buf(u32 kind, u32 index, u32& found_type) {
  void* found = find_related(kind, index, found_type);
  if (tamper_.related) tamper_.related(kind, index, found);
  return found;
}

// Looks among the buffers already attached, then follows the object's relation. If nothing is
// related, it returns null and leaves found_type as it was.
void* update::find_related(u32 kind, u32 index, u32& found_type) {
  for (const attached& known : std::span(attached_).first(attached_count_)) {
    if (known.kind == kind && known.index == index) {
      found_type = known.found_type;
      return known.bytes;
    }
  }

  const object_ref target = object_.related(kind, index);
  if (!target) return nullptr;
  const auto viewed_type = class_of(target.type()).viewed_type;
  found_type = viewed_type ? viewed_type(target) : target.type();
  // For this kind the type reported is the one asked for, whatever the target says.
  if (kind == FIB_HAL_OBJECT_CHILD_RLDI) found_type = kind;
  void* const found = fresh_copy(target);
  // Once attached_ is full, further buffers are still returned but not remembered. A repeated
  // request then resolves the relation again and gets the same copy from fresh_copy.
  if (attached_count_ < attached_.size())
    attached_[attached_count_++] = {kind, index, found_type, found};
  return found;
}

show_result capture_show(const std::function<u32(fib_hal_shbuf*)>& print) {
  fib_hal_shbuf shbuf;
  const u32 rc = print(&shbuf);
  return {rc, std::move(shbuf.text)};
}

// Some types need their create slot and then their modify slot, both with the create action.
// create_slot_done lets a retry after a failed modify go straight to the second step. The object
// counts as created, and so takes part in walks, only when both have succeeded.
u32 hal::create(object_ref object, const tampering& tamper) {
  object_record& record = *object.record();
  const bool two_steps = class_of(record.type).modify_after_create;

  u32 rc = 0;
  if (!two_steps || !record.create_slot_done) {
    rc = run(object, &fib_hal_obj_spec::create, FIB_HAL_ACTION_CREATE, tamper);
    record.create_slot_done = rc == 0;
  }
  if (rc == 0 && two_steps) {
    rc = run(object, &fib_hal_obj_spec::modify, FIB_HAL_ACTION_CREATE, tamper);
  }
  if (rc == 0) record.created = true;
  return rc;
}

u32 hal::modify(object_ref object, u32 action, const tampering& tamper) {
  return run(object, &fib_hal_obj_spec::modify, action, tamper);
}

u32 hal::remove(object_ref object, const tampering& tamper) {
  const u32 rc = run(object, &fib_hal_obj_spec::remove, FIB_HAL_ACTION_DELETE, tamper);
  // A failed remove keeps the record, so the caller can try again.
  if (rc == 0) discard(object);
  return rc;
}

show_result hal::show(object_ref object, const tampering& tamper) {
  // The view test must come first, since a view has no table to look into.
  if (is_view(object) || !spec(object.type())->show) return {};
  update current(object, FIB_HAL_ACTION_MODIFY, tamper);
  const show_result shown = capture_show([&](fib_hal_shbuf* shbuf) {
    return spec(object.type())->show(object.type(), &current.obj(), shbuf);
  });
  // No slot cycle runs here, so the outcome is stored by hand: walks that the show function asked
  // for are listed but not carried out.
  latest = {current.obj().req_flags, current.pi_record, current.walks};
  return shown;
}

const update_outcome& hal::last_update() { return latest; }

u32 hal::walk_users(object_ref object) { return walk(object, nullptr); }

// A view hands the same cause on to its own users. An object not yet created, or in the middle of
// its own update, is skipped as a success.
u32 hal::refresh(object_ref user, fib_hal_obj* cause) {
  if (is_view(user)) return walk(user, cause);
  if (!user.record()->created || user.record()->updating) return 0;
  // The cleanup that follows frees what the user pointed at, so a modify that failed is retried.
  return modify_for_walk(user, cause) ? modify_for_walk(user, cause) : 0;
}

// Works on a copy of the object list, because each successful removal discards a record. It starts
// from the back, and users are still taken before what they use.
u32 hal::remove_all() {
  const std::vector<object_ref> all = objects();
  std::set<object_record*> pending;
  for (const object_ref object : all) pending.insert(object.record());

  u32 status = 0;
  for (auto object = all.rbegin(); object != all.rend(); ++object) {
    remove_after_users(*object, pending, status);
  }
  return status;
}

}  // namespace standin

using namespace standin;

void* fib_hal_get_object_buffer(const u32* /*buf_types*/, u32 kind, u32 index, u32* found_type,
                                fib_hal_cltn_buf* cltn_buf) {
  update* current = update::owning(cltn_buf);
  // Without a running update the answer is null and found_type is not touched.
  return current ? current->related_buf(kind, index, *found_type) : nullptr;
}

nh_all* fib_hal_get_helper_nh_all_object_buffer(u32 index, u32* found_type,
                                                fib_hal_cltn_buf* cltn_buf) {
  return related_buffer<nh_all>(nullptr, cltn_buf, HELPER_NH_ALL, index, found_type);
}

hal_te_nh* fib_hal_get_helper_te_nh_object_buffer(u32 index, u32* found_type,
                                                  fib_hal_cltn_buf* cltn_buf) {
  return related_buffer<hal_te_nh>(nullptr, cltn_buf, HELPER_TE_NH, index, found_type);
}

u32 fib_hal_get_proto_from_attr_buf(const fib_hal_cltn_buf* cltn_buf, u32* proto) {
  // Gives a test the chance to make this call fail; proto is then left unset.
  if (const u32 rc = calls::enter(__func__)) return rc;
  const auto* base = self_buffer<hal_base<>>(cltn_buf);
  if (!base) return EINVAL;
  *proto = fib_hal_kord_proto_from_pcode(base->proto);
  return 0;
}

u32 fib_hal_get_current_thread_from_attr_buf(const fib_hal_cltn_buf* cltn_buf) {
  return cltn_buf->upd_thread;
}

// Queues a reason on the update that owns the buffer; run() does the walking once the slot has
// returned. The call is logged even when it is refused for lack of an update.
u32 fib_hal_add_walk_reason(u32 kind, u32 reasons, u32 priority, u32 add, fib_hal_obj* obj) {
  calls::note(__func__, {kind, reasons, priority, add});
  update* current = update::owning(obj->databuf);
  if (!current) return calls::illegal("a walk was asked for outside an update");
  current->walks.push_back({kind, reasons, priority, add});
  return 0;
}

// Only logged: reasons already queued stay queued.
u32 fib_hal_delete_walk_reason(u32 kind, u32 reasons, fib_hal_obj* /*walk_entry*/) {
  calls::note(__func__, {kind, reasons});
  return 0;
}

void fib_hal_print_to_shbuf(fib_hal_shbuf* shbuf, const char* text, u32 size, u32* rc) {
  *rc = calls::enter(__func__, {size});
  // The text ends at its null or at size, whichever comes first, so it need not be terminated.
  // After an injected failure nothing is appended.
  if (*rc == 0) shbuf->text.append(text, strnlen(text, size));
}
