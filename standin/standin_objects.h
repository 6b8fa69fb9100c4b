// The HAL's forwarding objects and their updates. A builder describes an object in a blueprint;
// the HAL keeps the description and the engine's context across restarts, and gives every slot
// fresh copies of the attribute buffers, since the engine writes into some.
//
//   auto meter = hal::add(meter_with_rate(100));
//   meter.attrs().rate_kbps = 200;
//   hal::modify(meter);
//   hal::remove(meter);
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hal_object.h"
#include "standin_hal.h"

namespace standin {

struct object_record;

/// Refers to an object until it is removed, also across restarts.
class object_ref {
 public:
  object_ref() = default;
  explicit object_ref(object_record* record) : record_(record) {}

  explicit operator bool() const { return record_ != nullptr; }
  bool operator==(const object_ref&) const = default;

  u32 type() const;
  u64 id() const;
  void* raw_attrs() const;  ///< The HAL's own copy.
  size_t attrs_size() const;
  void* raw_ctx() const;  ///< Null for a type without an engine context.
  void* raw_hal_ctx() const;
  object_record* record() const { return record_; }

  /// What is attached under a buffer kind and index, if anything.
  object_ref related(u32 kind, u32 index = 0) const;

  /// The objects that this one is attached to.
  std::vector<object_ref> users() const;

  /// Writes the attribute buffer as a slot would receive it, into attrs_size() bytes.
  void copy_attrs(void* buffer) const;

 private:
  object_record* record_ = nullptr;
};

template <typename Attrs>
class object : public object_ref {
 public:
  object() = default;
  explicit object(object_ref ref) : object_ref(ref) {}

  /// Changes here reach the engine with the next update.
  Attrs& attrs() const { return *static_cast<Attrs*>(raw_attrs()); }

  /// The engine context, for attribute buffers with the common head.
  auto& ctx() const { return *static_cast<decltype(attrs().base.eng_pd_ctx)>(raw_ctx()); }
  auto& hal_ctx() const { return *static_cast<decltype(attrs().base.hal_pd_ctx)>(raw_hal_ctx()); }
};

// The kinds under which to attach what the calls of hal_helper.h find.
inline constexpr u32 HELPER_NH_ALL = 1001;
inline constexpr u32 HELPER_TE_NH = 1002;

struct relation {
  u32 kind;
  u32 index;
  object_ref target;
};

template <typename Attrs>
struct blueprint {
  explicit blueprint(u32 object_type) : type(object_type) {}

  /// Attaches `target` as what fib_hal_get_object_buffer finds for a kind and index.
  blueprint& with(u32 kind, object_ref target, u32 index = 0) {
    std::erase_if(related, [&](const relation& r) { return r.kind == kind && r.index == index; });
    if (target) related.push_back({kind, index, target});
    return *this;
  }

  u32 type;
  Attrs attrs{};
  std::vector<relation> related;
};

/// Fills in the context pointers and the identifier of the common head.
void complete_base(object_ref object, void* attrs);

/// Where the HAL treats a type in a way of its own. A type for which the engine has no operations
/// table is a view: it runs no slot, and a walk passes through it.
struct object_class {
  u32 type;
  size_t hal_ctx_size = 0;
  size_t ctx_offset = 0;  ///< Of the engine context in the block that holds it.
  bool modify_after_create = false;

  /// Finishes a fresh copy of the attributes.
  void (*complete)(object_ref object, void* attrs) = complete_base;

  /// Takes over what the HAL keeps of a buffer that a slot wrote into.
  void (*keep)(object_ref object, const void* attrs) = nullptr;

  /// The type that a look-up reports for a view.
  u32 (*viewed_type)(object_ref object) = nullptr;

  /// Does what a slot's `req_flags` ask for, ahead of its cleanup. A failure counts as a walk's.
  u32 (*serve_requests)(object_ref object, fib_hal_obj& obj) = nullptr;

  /// Runs ahead of the delete in hal::remove_all().
  void (*before_teardown)(object_ref object) = nullptr;
};

/// Defined at namespace scope beside the type's builders.
struct class_registration {
  class_registration(const object_class& definition);
};

struct walk_request {
  u32 kind;
  u32 reasons;
  u32 priority;
  u32 add;

  bool operator==(const walk_request&) const = default;
};

/// Lets a test hand the engine what a sound HAL never would.
struct tampering {
  std::function<void(fib_hal_obj& obj)> update = {};
  std::function<void(u32 kind, u32 index, void*& buffer)> related = {};
};

/// What the HAL builds for one call of a slot; it lives until the update's cleanup is over.
class update {
 public:
  update(object_ref object, u32 action, const tampering& tamper = {});
  update(const update&) = delete;

  fib_hal_obj& obj() { return obj_; }
  fib_hal_cltn_buf& cltn_buf() { return collection_; }
  void* self_buf() { return attr_bufs_[FIB_HAL_SELF_BUF]; }
  void* related_buf(u32 kind, u32 index, u32& found_type);

  static update* owning(fib_hal_cltn_buf* cltn_buf) {
    return cltn_buf ? static_cast<collection*>(cltn_buf)->owner : nullptr;
  }

  std::vector<walk_request> walks;
  fib_hal_pi_record pi_record{};

 private:
  struct collection : fib_hal_cltn_buf {
    update* owner;
  };
  struct buffer {
    object_ref object;
    std::unique_ptr<u8[]> bytes;
  };
  /// A related object that was found, so that asking again costs no walk of the object's links.
  struct attached {
    u32 kind;
    u32 index;
    u32 found_type;
    void* bytes;
  };

  void* fresh_copy(object_ref object);
  void* find_related(u32 kind, u32 index, u32& found_type);

  object_ref object_;
  tampering tamper_;
  fib_hal_obj obj_{};
  collection collection_{};
  void* attr_bufs_[FIB_HAL_SELF_BUF + 1] = {};
  std::vector<buffer> buffers_;
  std::array<attached, 8> attached_{};  ///< Without an allocation; a further one is not kept.
  u32 attached_count_ = 0;
};

/// All that came of an update, besides its slot's status.
struct update_outcome {
  u32 req_flags = 0;
  fib_hal_pi_record pi_record{};
  std::vector<walk_request> walks;
  u32 walk_status = 0;  ///< The first failure of a user's modify that its retry did not mend.
  bool cleaned_up = false;
  u32 cleanup_status = 0;
};

struct show_result {
  u32 status;
  std::string text;
};

/// Collects what `print` writes into a show buffer.
show_result capture_show(const std::function<u32(fib_hal_shbuf*)>& print);

namespace hal {

object_ref declare(u32 type, const void* attrs, size_t size, const std::vector<relation>& related);
void redefine(object_ref object, const void* attrs, const std::vector<relation>& related);

/// Attaches `target`, or with none detaches, for the object's next update.
void attach(object_ref object, u32 kind, object_ref target, u32 index = 0);

// Each of these runs the slot, then its walks and its cleanup, and answers the slot's status.

/// Also retries a create that failed.
u32 create(object_ref object, const tampering& tamper = {});
u32 modify(object_ref object, u32 action = FIB_HAL_ACTION_MODIFY, const tampering& tamper = {});

/// The object is gone if, and only if, the answer is 0.
u32 remove(object_ref object, const tampering& tamper = {});

show_result show(object_ref object, const tampering& tamper = {});

/// Of the calling thread's last create, modify, remove or show.
const update_outcome& last_update();

/// Modifies the object's users, as a walk does.
u32 walk_users(object_ref object);

/// What the walk of the update `cause` does to one user.
u32 refresh(object_ref user, fib_hal_obj* cause);

/// Every object, the oldest first.
std::vector<object_ref> objects();

/// Removes every object after its users, and answers the first failure.
u32 remove_all();

/// Makes the object known to the HAL, but not yet to the engine.
template <typename Attrs>
object<Attrs> declare(const blueprint<Attrs>& plan) {
  return object<Attrs>(declare(plan.type, &plan.attrs, sizeof plan.attrs, plan.related));
}

/// Declares and creates an object that is expected to succeed.
template <typename Attrs>
object<Attrs> add(const blueprint<Attrs>& plan) {
  const object<Attrs> added = declare(plan);
  require(create(added), "the create of type " + std::to_string(plan.type));
  return added;
}

/// Gives the object a new description for its next update.
template <typename Attrs>
void redefine(object<Attrs> target, const blueprint<Attrs>& plan) {
  redefine(target, &plan.attrs, plan.related);
}

/// Gives the object a new description and modifies it.
template <typename Attrs>
u32 modify(object<Attrs> target, const blueprint<Attrs>& plan, u32 action = FIB_HAL_ACTION_MODIFY) {
  redefine(target, plan);
  return modify(target, action);
}

}  // namespace hal
}  // namespace standin
