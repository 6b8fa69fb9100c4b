/*
 * Exercises the tree of shared rx adjacency nodes and its lock directly, without creating next
 * hops. Context 3 holds the tree and the lock, and context 0 lends its rx_adj_avl_obj as the
 * search key. Nodes must outlive a restart, whereas a lock left held must not.
 */
#include "card_test.h"
#include "fib_hal_kord_nexthop.h"
#include "fib_hal_kord_rsrc.h"
#include "plat_avl.h"

namespace {

class SharedTreeTest : public CardTest {
 protected:
  static fib_hal_engine_rsrc* context(u32 proto) { return ENGINE(engine_rsrc_ctx)[proto]; }

  // The key has to be set before the insert, which places the node by it.
  static void insert(u32 ifh) {
    void* node = nullptr;
    ASSERT_EQ(avl_tree_allocate_object(context(3)->shared_rx_adj_tree, &node, 12), 0u);
    static_cast<shared_rx_adj_node*>(node)->ifh = ifh;
    ASSERT_EQ(avl_tree_insert(context(3)->shared_rx_adj_tree, node, &node), 0u);
  }

  static void* find(u32 ifh) {
    void* node = nullptr;
    context(0)->rx_adj_avl_obj->ifh = ifh;
    avl_tree_search(context(3)->shared_rx_adj_tree, 1, context(0)->rx_adj_avl_obj, &node, 0);
    return node;
  }
};

TEST_F(SharedTreeTest, AProtocolCannotGoBeforeTheCommonContext) {
  load_card({});
  hal::init_global_context();
  EXPECT_EQ(ENGINE(vyn_fib_shared_rx_adj_init)(context(0)), 0x4B509600u);
  EXPECT_EQ(context(0)->rx_adj_avl_obj, nullptr);
}

TEST_F(SharedTreeTest, ANewProcessFindsAndFreesTheNodesOfTheLast) {
  // Two handles have the top bit set and two do not, so an ordering that mixed signed and unsigned
  // comparison could miss a node.
  const u32 handles[] = {0x80000001, 1, 0xFFFFFFFF, 0x7FFFFFFF};
  for (const u32 ifh : handles) insert(ifh);
  restart();

  EXPECT_EQ(find(2), nullptr);
  for (const u32 ifh : handles) {
    EXPECT_EQ(avl_tree_delete(context(3)->shared_rx_adj_tree, find(ifh), 0), 0u);
  }
  expect_clean_teardown();
}

TEST_F(SharedTreeTest, OnlyANewProcessBreaksAHeldLock) {
  // The child shares the card's state.
  EXPECT_DEATH((ENGINE(vyn_fib_shared_rx_adj_wrlock)(context(3)), std::abort()), "");
  // The child died holding the write lock, so the trywrlock below succeeds only if the restart
  // gave the lock up.
  restart();
  pthread_rwlock_t* lock = &context(3)->shared_rx_adj_rwlock;
  ASSERT_EQ(pthread_rwlock_trywrlock(lock), 0);

  // Initialising again within the same process must leave the lock held, hence EBUSY.
  hal::init_hardware();
  EXPECT_EQ(pthread_rwlock_trywrlock(lock), EBUSY);
  EXPECT_EQ(ENGINE(vyn_fib_shared_rx_adj_unlock)(context(3)), 0u);
}

}  // namespace
