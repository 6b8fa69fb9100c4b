// The records of the platform's generic list: an intrusive, doubly linked list whose head and nodes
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
