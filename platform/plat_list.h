// The platform's generic list: an intrusive, doubly linked list whose head and nodes
// live in the user's own storage. The replication nodes keep their legs in such lists.
#pragma once

#include "plat_types.h"

struct plat_list;

/// An element's link in one list.
struct plat_list_node {
  plat_list_node* next;
  plat_list_node* prev;
  plat_list* list;  ///< Null while the node is in no list.
  void* element;
};
ASSERT_SIZE(plat_list_node, 32);

struct plat_list {
  plat_list_node* head;
  plat_list_node* tail;
  u32 count;
  u32 reserved_20;
  // A hook that is set takes the place of the library's default operation.
  u32 (*enqueue_hook)(plat_list* list, plat_list_node* node, void* element);
  void* (*remove_hook)(plat_list* list, plat_list_node* node, void* element);
  u8 reserved_40[232];
};
ASSERT_SIZE(plat_list, 272);
ASSERT_OFFSET(plat_list, count, 16);

extern "C" {

/// Makes `list` an empty list and answers it, or null. The options are 0.
plat_list* list_create(plat_list* list, u32 option_1, u32 option_2, u32 node_size);

/// Removes the list's hooks.
void list_set_action_default_null(plat_list* list);

/// Appends a node that is in no list. Non-zero on success.
u32 list_enqueue_default(plat_list* list, plat_list_node* node, void* element);

/// Answers the removed node's element, or null. The engine passes null for `element`.
void* list_remove_default(plat_list* list, plat_list_node* node, void* element);
}
