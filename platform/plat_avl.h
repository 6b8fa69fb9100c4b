// Ordered trees in shared memory. A tree outlives the process, but its callbacks do not: each new
// process registers them again. The library takes no lock. The engine passes 0 or null for every
// `flags` and `context`.
#pragma once

#include "plat_types.h"

struct avl_tree;

enum avl_order : u32 {
  AVL_LOWER = 0,
  AVL_EQUAL = 1,
  AVL_HIGHER = 2,
};

using avl_compare_fn = avl_order(const void* first, const void* second);
using avl_alloc_fn = void*(u64 size);
using avl_free_fn = void(void* block);

/// The mode of a tree that holds each key once.
inline constexpr u32 AVL_UNIQUE_KEYS = 1;
/// The mode of a search for the very key.
inline constexpr u32 AVL_SEARCH_EQUAL = 1;

inline constexpr u32 AVL_NOT_FOUND = 0x44024600;

extern "C" {

u32 avl_tree_init_shm(avl_compare_fn* compare, avl_alloc_fn* allocate, avl_free_fn* free, u32 mode,
                      avl_tree** tree, u32 flags);
u32 avl_tree_init_fns_shm(avl_compare_fn* compare, avl_alloc_fn* allocate, avl_free_fn* free,
                          u32 flags, void* context, avl_tree* tree);

/// A block from the tree's allocator. It is the caller's to free until it is inserted.
u32 avl_tree_allocate_object(avl_tree* tree, void** object, u64 size);

u32 avl_tree_search(avl_tree* tree, u32 mode, const void* key_record, void** node, u32 flags);
u32 avl_tree_insert(avl_tree* tree, void* node, void** inserted);

/// Takes the node out of the tree and frees it.
u32 avl_tree_delete(avl_tree* tree, void* node, u32 flags);
}
