// A tree is a sorted list of nodes, which is all that the engine can tell.

#include <algorithm>
#include <cerrno>

#include "plat_avl.h"
#include "standin_calls.h"
#include "standin_state.h"

using namespace standin;

struct avl_tree {
  state_vector<void*> nodes;
};

namespace {

struct avl_callbacks {
  avl_compare_fn* compare;
  avl_alloc_fn* allocate;
  avl_free_fn* free;
};

using registered_trees = std::map<avl_tree*, avl_callbacks>;

/// Opens a call on a tree, and runs `body` with this process's callbacks.
template <typename Body>
u32 with_callbacks(const char* name, avl_tree* tree, Body body) {
  if (const u32 rc = calls::enter(name)) return rc;
  const auto& trees = process_local<registered_trees>();
  const auto found = trees.find(tree);
  if (found == trees.end()) return calls::illegal("%s: the tree has no callbacks", name);
  return body(found->second);
}

struct position {
  state_vector<void*>::iterator at;
  bool found;
};

position locate(avl_tree& tree, const avl_callbacks& fns, const void* key) {
  const auto at = std::ranges::partition_point(
      tree.nodes, [&](void* node) { return fns.compare(node, key) == AVL_LOWER; });
  return {at, at != tree.nodes.end() && fns.compare(*at, key) == AVL_EQUAL};
}

}  // namespace

u32 avl_tree_init_shm(avl_compare_fn* compare, avl_alloc_fn* allocate, avl_free_fn* free, u32 mode,
                      avl_tree** tree, u32 /*flags*/) {
  if (const u32 rc = calls::enter(__func__, {mode})) return rc;
  *tree = new (state_alloc(sizeof(avl_tree))) avl_tree;
  process_local<registered_trees>()[*tree] = {compare, allocate, free};
  return 0;
}

u32 avl_tree_init_fns_shm(avl_compare_fn* compare, avl_alloc_fn* allocate, avl_free_fn* free,
                          u32 /*flags*/, void* /*context*/, avl_tree* tree) {
  if (const u32 rc = calls::enter(__func__)) return rc;
  process_local<registered_trees>()[tree] = {compare, allocate, free};
  return 0;
}

u32 avl_tree_allocate_object(avl_tree* tree, void** object, u64 size) {
  return with_callbacks(__func__, tree, [&](const avl_callbacks& fns) -> u32 {
    *object = fns.allocate(size);
    return *object ? 0 : ENOMEM;
  });
}

u32 avl_tree_search(avl_tree* tree, u32 /*mode*/, const void* key_record, void** node,
                    u32 /*flags*/) {
  return with_callbacks(__func__, tree, [&](const avl_callbacks& fns) -> u32 {
    const position place = locate(*tree, fns, key_record);
    *node = place.found ? *place.at : nullptr;
    return place.found ? 0 : AVL_NOT_FOUND;
  });
}

u32 avl_tree_insert(avl_tree* tree, void* node, void** inserted) {
  return with_callbacks(__func__, tree, [&](const avl_callbacks& fns) -> u32 {
    const position place = locate(*tree, fns, node);
    if (place.found) return calls::illegal("a key is inserted twice");
    *inserted = *tree->nodes.insert(place.at, node);
    return 0;
  });
}

u32 avl_tree_delete(avl_tree* tree, void* node, u32 /*flags*/) {
  return with_callbacks(__func__, tree, [&](const avl_callbacks& fns) -> u32 {
    const position place = locate(*tree, fns, node);
    if (!place.found || *place.at != node) return calls::illegal("%p is not in the tree", node);
    tree->nodes.erase(place.at);
    fns.free(node);
    return 0;
  });
}
