// How the HAL stores its objects; for the stand-in's own use.
#pragma once

#include <atomic>

#include "standin_objects.h"
#include "standin_state.h"

namespace standin {

/// One object's use of another, chained among that other's users.
struct object_link {
  u32 kind;
  u32 index;
  object_record* user;
  object_record* target;
  object_link* next_of_user;
  object_link* previous_user;
  object_link* next_user;
};

struct object_record {
  u64 id;
  u32 type;
  u32 attrs_size;
  u32 ctx_block_size;
  u32 ext_ctx_size;
  bool create_slot_done;
  bool created;
  std::atomic<bool> updating;
  void* attrs;
  u8* ctx_block;
  void* hal_ctx;
  void* ext_ctx;
  object_link* links;
  object_link* users;
  object_record* older;
  object_record* newer;
};

const object_class& class_of(u32 type);

/// Frees the object and whatever still refers to it.
void discard(object_ref object);

}  // namespace standin
