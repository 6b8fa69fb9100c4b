#include "standin_object_store.h"

#include <array>
#include <cstring>

#include "standin_hal.h"

namespace standin {
namespace {

struct object_store {
  u64 last_id = 0x1D000;
  object_record* newest = nullptr;
};

std::mutex store_mutex;

std::array<object_class, FIB_HAL_OBJECT_MAX>& classes() {
  static std::array<object_class, FIB_HAL_OBJECT_MAX> all{};
  return all;
}

void* allocate_if_any(size_t size) { return size ? state_alloc(size) : nullptr; }

void link(object_record& user, const relation& related) {
  object_record& target = *related.target.record();
  auto* added = new (state_alloc(sizeof(object_link)))
      object_link{related.kind, related.index, &user, &target, user.links, nullptr, target.users};
  if (target.users) target.users->previous_user = added;
  user.links = target.users = added;
}

void unlink(object_link* link) {
  object_link** in_user = &link->user->links;
  while (*in_user != link) in_user = &(*in_user)->next_of_user;
  *in_user = link->next_of_user;

  (link->previous_user ? link->previous_user->next_user : link->target->users) = link->next_user;
  if (link->next_user) link->next_user->previous_user = link->previous_user;
  state_free(link, sizeof *link);
}

object_link* find_link(const object_record& user, u32 kind, u32 index) {
  object_link* link = user.links;
  while (link && (link->kind != kind || link->index != index)) link = link->next_of_user;
  return link;
}

}  // namespace

class_registration::class_registration(const object_class& definition) {
  classes()[definition.type] = definition;
}

const object_class& class_of(u32 type) { return classes()[type]; }

void complete_base(object_ref object, void* attrs) {
  auto& base = *static_cast<hal_base<>*>(attrs);
  base.hal_pd_ctx = object.raw_hal_ctx();
  base.eng_pd_ctx = object.raw_ctx();
  base.pi_obj_identifier = object.id();
}

u32 object_ref::type() const { return record_->type; }
u64 object_ref::id() const { return record_->id; }
void* object_ref::raw_attrs() const { return record_->attrs; }
size_t object_ref::attrs_size() const { return record_->attrs_size; }
void* object_ref::raw_hal_ctx() const { return record_->hal_ctx; }

void* object_ref::raw_ctx() const {
  return record_->ctx_block ? record_->ctx_block + class_of(type()).ctx_offset : nullptr;
}

object_ref object_ref::related(u32 kind, u32 index) const {
  const std::lock_guard lock(store_mutex);
  const object_link* link = find_link(*record_, kind, index);
  return object_ref(link ? link->target : nullptr);
}

std::vector<object_ref> object_ref::users() const {
  std::vector<object_ref> found;
  const std::lock_guard lock(store_mutex);
  for (const object_link* link = record_->users; link; link = link->next_user) {
    found.emplace_back(link->user);
  }
  std::ranges::sort(found, {}, &object_ref::id);
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void object_ref::copy_attrs(void* buffer) const {
  std::memcpy(buffer, record_->attrs, record_->attrs_size);
  class_of(type()).complete(*this, buffer);
}

object_ref hal::declare(u32 type, const void* attrs, size_t size,
                        const std::vector<relation>& related) {
  auto* record = new (state_alloc(sizeof(object_record))) object_record{};
  record->type = type;
  record->attrs_size = size;
  record->attrs = state_alloc(size);
  record->hal_ctx = allocate_if_any(class_of(type).hal_ctx_size);
  if (const fib_hal_obj_spec* table = spec(type)) {
    record->ctx_block_size = class_of(type).ctx_offset + table->eng_ctx_size;
    record->ctx_block = static_cast<u8*>(allocate_if_any(record->ctx_block_size));
    record->ext_ctx_size = table->ext_ctx_size;
    record->ext_ctx = allocate_if_any(record->ext_ctx_size);
  }
  redefine(object_ref(record), attrs, related);

  const std::lock_guard lock(store_mutex);
  auto& store = persistent<object_store>();
  record->id = ++store.last_id;
  record->older = store.newest;
  if (store.newest) store.newest->newer = record;
  store.newest = record;
  return object_ref(record);
}

void hal::redefine(object_ref object, const void* attrs, const std::vector<relation>& related) {
  object_record& record = *object.record();
  std::memcpy(record.attrs, attrs, record.attrs_size);

  const std::lock_guard lock(store_mutex);
  while (record.links) unlink(record.links);
  for (const relation& one : related) link(record, one);
}

void hal::attach(object_ref object, u32 kind, object_ref target, u32 index) {
  const std::lock_guard lock(store_mutex);
  if (object_link* old = find_link(*object.record(), kind, index)) unlink(old);
  if (target) link(*object.record(), {kind, index, target});
}

std::vector<object_ref> hal::objects() {
  std::vector<object_ref> all;
  const std::lock_guard lock(store_mutex);
  for (object_record* record = persistent<object_store>().newest; record; record = record->older) {
    all.emplace_back(record);
  }
  std::ranges::reverse(all);
  return all;
}

void discard(object_ref object) {
  object_record* record = object.record();
  const std::lock_guard lock(store_mutex);
  while (record->links) unlink(record->links);
  while (record->users) unlink(record->users);
  (record->newer ? record->newer->older : persistent<object_store>().newest) = record->older;
  if (record->older) record->older->newer = record->newer;

  state_free(record->attrs, record->attrs_size);
  state_free(record->hal_ctx, class_of(record->type).hal_ctx_size);
  state_free(record->ctx_block, record->ctx_block_size);
  state_free(record->ext_ctx, record->ext_ctx_size);
  state_free(record, sizeof *record);
}

}  // namespace standin
