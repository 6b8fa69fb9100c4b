#include "plat_list.h"
#include "standin_calls.h"

using namespace standin;

plat_list* list_create(plat_list* list, u32, u32, u32 node_size) {
  if (calls::enter(__func__, {node_size})) return nullptr;
  *list = {};
  return list;
}

void list_set_action_default_null(plat_list* list) {
  list->enqueue_hook = nullptr;
  list->remove_hook = nullptr;
}

u32 list_enqueue_default(plat_list* list, plat_list_node* node, void* element) {
  if (calls::enter(__func__)) return 0;
  if (node->list) {
    calls::illegal("a list node is linked twice");
    return 0;
  }
  *node = {.next = nullptr, .prev = list->tail, .list = list, .element = element};
  (list->tail ? list->tail->next : list->head) = node;
  list->tail = node;
  ++list->count;
  return 1;
}

void* list_remove_default(plat_list* list, plat_list_node* node, void* /*element*/) {
  if (calls::enter(__func__)) return nullptr;
  if (node->list != list) {
    calls::illegal("a node is removed from a list that it is not in");
    return nullptr;
  }
  (node->prev ? node->prev->next : list->head) = node->next;
  (node->next ? node->next->prev : list->tail) = node->prev;
  --list->count;
  void* element = node->element;
  *node = {};
  return element;
}
