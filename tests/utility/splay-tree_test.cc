/*
 * Runs the splay tree through its public calls and checks the shape left behind, the order and
 * number of hook calls, and the answers to queries. The fixture makes a fresh tree for each of its
 * tests, and its hooks append to two file-wide vectors that are cleared first, so a test reads
 * them as the history of its own tree. Lookups rearrange the tree, which is why shape checks
 * follow directly on the call that produced the shape. The later tests build their own trees: one
 * counts allocations, one compares random operations with std::map, and one makes a very deep
 * chain.
 */
#include "utility/splay-tree.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Filled by the hooks below in call order. The hooks receive no context pointer, so the record has
// to live outside the fixture.
std::vector<splay_tree_key> deleted_keys;
std::vector<splay_tree_value> deleted_values;
void note_key(splay_tree_key k)
{
  deleted_keys.push_back(k);
}
void note_value(splay_tree_value v)
{
  deleted_values.push_back(v);
}

// Owns one tree per test, ordered as signed ints. A test that deletes the tree itself must set t
// to null or replace it, because TearDown deletes whatever t still points to.
struct SplayTree : ::testing::Test {
  splay_tree t = nullptr;
  void SetUp() override
  {
    deleted_keys.clear();
    deleted_values.clear();
    t = splay_tree_new(splay_tree_compare_ints, note_key, note_value);
  }
  void TearDown() override
  {
    if (t)
      splay_tree_delete(t);
  }
};

TEST_F(SplayTree, EmptyTreeAnswersNothing)
{
  EXPECT_EQ(splay_tree_lookup(t, 1), nullptr);
  EXPECT_EQ(splay_tree_predecessor(t, 1), nullptr);
  EXPECT_EQ(splay_tree_successor(t, 1), nullptr);
  EXPECT_EQ(splay_tree_min(t), nullptr);
  EXPECT_EQ(splay_tree_max(t), nullptr);
  // Removing from an empty tree must change nothing and must not call the value hook.
  splay_tree_remove(t, 1);
  EXPECT_EQ(t->root, nullptr);
  EXPECT_TRUE(deleted_values.empty());
}

TEST_F(SplayTree, AscendingInsertionsLeaveALeftChain)
{
  // Each new key is larger than all before it, so the old root becomes the left child of the new
  // node: 1, then 2 over 1, then 3 over 2 over 1.
  for (splay_tree_key k : {1, 2, 3})
    splay_tree_insert(t, k, k * 10);
  ASSERT_NE(t->root, nullptr);
  EXPECT_EQ(t->root->key, 3u);
  ASSERT_NE(t->root->left, nullptr);
  EXPECT_EQ(t->root->left->key, 2u);
  ASSERT_NE(t->root->left->left, nullptr);
  EXPECT_EQ(t->root->left->left->key, 1u);
  EXPECT_EQ(t->root->right, nullptr);

  // Looking 1 up is a zig-zig: 1 on top, 2 right of it, 3 right of that.
  EXPECT_EQ(splay_tree_lookup(t, 1)->value, 10u);
  EXPECT_EQ(t->root->key, 1u);
  EXPECT_EQ(t->root->right->key, 2u);
  EXPECT_EQ(t->root->right->right->key, 3u);
}

// Builds a node by hand with its value equal to its key. Once the node is linked under root it
// belongs to the tree, and splay_tree_delete disposes of it.
splay_tree_node make_node(splay_tree_key key, splay_tree_node left, splay_tree_node right)
{
  auto *n = static_cast<splay_tree_node>(std::malloc(sizeof(splay_tree_node_s)));
  *n = {key, key, left, right};
  return n;
}

// Printed as key[left,right] with "-" for no node.
std::string shape(splay_tree_node n)
{
  if (n == nullptr)
    return "-";
  // A leaf prints as its bare key; a "-" inside brackets therefore marks one missing child, as in
  // 5[-,10].
  if (n->left == nullptr && n->right == nullptr)
    return std::to_string(n->key);
  return std::to_string(n->key) + "[" + shape(n->left) + "," + shape(n->right) + "]";
}

TEST_F(SplayTree, RotationsMoveSubtreesAsDescribed)
{
  // In the zig-zag, 20 rises two levels and gives away both subtrees: 15 becomes the right child
  // of 10 and 25 the left child of 30. In the zig-zig, 10 is first rotated over 30 and then 5 over
  // 10, which leaves a chain to the right.
  struct {
    splay_tree_key lookup;
    const char *after;
  } cases[] = {
      // zig-zag: 20 is the right child of 10, the left child of 30.
      {20, "20[10[5,15],30[25,35]]"},
      // zig-zig: 5 is the left child of 10, the left child of 30.
      {5, "5[-,10[-,30[20[15,25],35]]]"},
      // zig: 10 is the left child of the root.
      {10, "10[5,30[20[15,25],35]]"},
  };
  for (const auto &c : cases) {
    // The lookup reshapes the tree, so each case starts from a new one. The last tree is left in t
    // for TearDown.
    splay_tree_delete(t);
    t = splay_tree_new(splay_tree_compare_ints, nullptr, nullptr);
    // The root is assigned directly because insertion would splay and could not give this exact
    // starting shape.
    t->root = make_node(
        30,
        make_node(10, make_node(5, nullptr, nullptr),
                  make_node(20, make_node(15, nullptr, nullptr), make_node(25, nullptr, nullptr))),
        make_node(35, nullptr, nullptr));
    ASSERT_NE(splay_tree_lookup(t, c.lookup), nullptr);
    EXPECT_EQ(shape(t->root), c.after) << c.lookup;
  }
}

TEST_F(SplayTree, ReinsertionReplacesOnlyTheValue)
{
  splay_tree_insert(t, 5, 50);
  // The node already there is kept and gets the new value, so the hook sees the old value 50 and
  // no key.
  splay_tree_node n = splay_tree_insert(t, 5, 51);
  EXPECT_EQ(n->value, 51u);
  EXPECT_TRUE(deleted_keys.empty());
  EXPECT_EQ(deleted_values, std::vector<splay_tree_value>{50});

  // Removal passes the value to its hook but leaves the key hook alone, unlike deletion of the
  // whole tree.
  splay_tree_remove(t, 5);
  EXPECT_TRUE(deleted_keys.empty());
  EXPECT_EQ(deleted_values, (std::vector<splay_tree_value>{50, 51}));
  // The key is gone by now, so a second removal must not report a value again.
  splay_tree_remove(t, 5);
  EXPECT_EQ(deleted_values.size(), 2u);
}

TEST_F(SplayTree, DeleteVisitsChildrenBeforeParents)
{
  for (splay_tree_key k : {4, 2, 6, 1, 3, 5, 7})
    splay_tree_insert(t, k, k + 100);
  // Record the parent of every node before deleting.
  std::map<splay_tree_key, splay_tree_key> parent;
  // The shape depends on the splaying done by the insertions, so the parent links are read from
  // the tree instead of being assumed. The root is not null here, as seven keys were inserted.
  std::vector<splay_tree_node> stack{t->root};
  while (!stack.empty()) {
    splay_tree_node n = stack.back();
    stack.pop_back();
    for (splay_tree_node c : {n->left, n->right})
      if (c) {
        parent[c->key] = n->key;
        stack.push_back(c);
      }
  }
  splay_tree_delete(t);
  // Keeps TearDown from deleting the tree a second time.
  t = nullptr;
  ASSERT_EQ(deleted_keys.size(), 7u);
  ASSERT_EQ(deleted_values.size(), 7u);
  std::map<splay_tree_key, size_t> position;
  for (size_t i = 0; i < deleted_keys.size(); i++) {
    position[deleted_keys[i]] = i;
    // Both hooks must run in the same node order, so entry i of one vector belongs to entry i of
    // the other.
    EXPECT_EQ(deleted_values[i], deleted_keys[i] + 100);
  }
  for (auto [child, par] : parent)
    EXPECT_LT(position[child], position[par]) << child << " under " << par;
}

TEST(SplayTreeCompare, SignedAndUnsignedOrders)
{
  // The same bits are -1 to the signed comparison, which puts them below 0, and the largest 32-bit
  // number to the unsigned one, which puts them above.
  splay_tree_key minus_one = 0xFFFFFFFFu;
  EXPECT_EQ(splay_tree_compare_ints(minus_one, 0), -1);
  EXPECT_EQ(splay_tree_compare_pointers(minus_one, 0), 1);
  EXPECT_EQ(splay_tree_compare_ints(7, 7), 0);
  EXPECT_EQ(splay_tree_compare_pointers(3, 9), -1);
}

// Records the key before deciding, so the key that stops the walk, 30, is still in the list. The
// value 99 has to come back unchanged from splay_tree_foreach.
int record_until_limit(splay_tree_node n, void *data)
{
  auto *seen = static_cast<std::vector<splay_tree_key> *>(data);
  seen->push_back(n->key);
  return n->key == 30 ? 99 : 0;
}

TEST_F(SplayTree, ForeachWalksInOrderAndStopsOnNonzero)
{
  for (splay_tree_key k : {40, 10, 30, 50, 20})
    splay_tree_insert(t, k, 0);
  // Unlike a lookup, a walk must leave the root where it was.
  splay_tree_node root_before = t->root;
  std::vector<splay_tree_key> seen;
  EXPECT_EQ(splay_tree_foreach(t, record_until_limit, &seen), 99);
  EXPECT_EQ(seen, (std::vector<splay_tree_key>{10, 20, 30}));
  EXPECT_EQ(t->root, root_before);
  splay_tree_remove(t, 30);
  seen.clear();
  // With 30 gone no callback returns nonzero, so the walk reaches 50 and returns 0.
  EXPECT_EQ(splay_tree_foreach(t, record_until_limit, &seen), 0);
  EXPECT_EQ(seen, (std::vector<splay_tree_key>{10, 20, 40, 50}));
}

// Nodes from a caller's splay_pool: every allocation goes back through the
// deallocate hook with the same data.
struct splay_pool {
  int live = 0;
};
// The data pointer given when the tree was created arrives here as the pool, so the count belongs
// to that one tree.
void *splay_pool_alloc(size_t size, void *data)
{
  static_cast<splay_pool *>(data)->live++;
  return std::malloc(size);
}
void splay_pool_free(void *ptr, void *data)
{
  static_cast<splay_pool *>(data)->live--;
  std::free(ptr);
}

TEST(SplayTreeAllocator, EveryBlockGoesBackToItsPool)
{
  splay_pool p;
  splay_tree t = splay_tree_new_with_allocator(splay_tree_compare_pointers, nullptr, nullptr,
                                               splay_pool_alloc, splay_pool_free, &p);
  for (splay_tree_key k = 0; k < 100; k++)
    splay_tree_insert(t, k * 7 % 100, k);
  // 7 and 100 share no factor, so k * 7 % 100 gives 100 different keys. They need 100 nodes, and
  // the tree itself takes one more block.
  EXPECT_EQ(p.live, 101);
  for (splay_tree_key k = 0; k < 50; k++)
    splay_tree_remove(t, k);
  // Keys 0 to 49 are removed, leaving 50 nodes and the tree.
  EXPECT_EQ(p.live, 51);
  splay_tree_delete(t);
  EXPECT_EQ(p.live, 0);
}

// Binary-search order holds everywhere; returns the node count.
size_t check_order(splay_tree t)
{
  struct walk {
    size_t count = 0;
    splay_tree_key last = 0;
  } state;
  // The lambda captures nothing so that it can be passed as a plain function pointer; its state
  // travels through the data argument.
  int bad = splay_tree_foreach(
      t,
      [](splay_tree_node n, void *data) {
        auto *w = static_cast<walk *>(data);
        // The first node has no predecessor to compare with. Equal neighbours count as bad too,
        // because keys must be unique.
        if (w->count > 0 && splay_tree_compare_ints(w->last, n->key) >= 0)
          return 1;
        w->count++;
        w->last = n->key;
        return 0;
      },
      &state);
  EXPECT_EQ(bad, 0);
  return state.count;
}

// Random operations against std::map, including predecessor and successor
// of keys that are not stored.
TEST(SplayTreeRandom, AgreesWithStandardMap)
{
  splay_tree t = splay_tree_new(splay_tree_compare_ints, nullptr, nullptr);
  std::map<int32_t, splay_tree_value> model;
  std::mt19937 rng(99);
  // Going through uint32_t keeps a negative key in 32 bits: -5 becomes 0xfffffffb, which the
  // signed comparison still orders below 0.
  auto to_key = [](int32_t k) { return static_cast<splay_tree_key>(static_cast<uint32_t>(k)); };
  for (int step = 0; step < 100000; step++) {
    // The keys lie between -1000 and 1000, few enough that insertions often hit stored keys and
    // removals often find something.
    int32_t k = static_cast<int32_t>(rng() % 2001) - 1000;
    splay_tree_key key = to_key(k);
    switch (rng() % 6) {
    case 0:
    case 1: {
      splay_tree_value v = rng();
      splay_tree_insert(t, key, v);
      model[k] = v;
      break;
    }
    case 2:
      splay_tree_remove(t, key);
      model.erase(k);
      break;
    case 3: {
      splay_tree_node n = splay_tree_lookup(t, key);
      auto it = model.find(k);
      ASSERT_EQ(n != nullptr, it != model.end());
      if (n) {
        ASSERT_EQ(n->value, it->second);
      }
      break;
    }
    case 4: {
      splay_tree_node n = splay_tree_predecessor(t, key);
      // lower_bound finds the first key not below k, so the element before it is the largest key
      // strictly below k, whether or not k is stored.
      auto it = model.lower_bound(k);
      if (it == model.begin())
        ASSERT_EQ(n, nullptr) << k;
      else
        ASSERT_TRUE(n && n->key == to_key(std::prev(it)->first)) << k;
      break;
    }
    default: {
      splay_tree_node n = splay_tree_successor(t, key);
      // upper_bound skips k itself, matching a successor that is strictly greater.
      auto it = model.upper_bound(k);
      if (it == model.end())
        ASSERT_EQ(n, nullptr) << k;
      else
        ASSERT_TRUE(n && n->key == to_key(it->first)) << k;
    }
    }
    // The full walk costs time in proportion to the tree, so it runs at every 5000th step,
    // starting with step 0.
    if (step % 5000 == 0) {
      ASSERT_EQ(check_order(t), model.size());
      // On an empty tree min and max return null, which must not be dereferenced.
      if (!model.empty()) {
        ASSERT_EQ(splay_tree_min(t)->key, to_key(model.begin()->first));
        ASSERT_EQ(splay_tree_max(t)->key, to_key(model.rbegin()->first));
      }
    }
  }
  splay_tree_delete(t);
}

// A degenerate chain of 300000 nodes must not exhaust the stack.
TEST(SplayTreeRandom, DeepChainIsSafe)
{
  splay_tree t = splay_tree_new(splay_tree_compare_ints, nullptr, nullptr);
  const splay_tree_key n = 300000;
  for (splay_tree_key k = 1; k <= n; k++)
    splay_tree_insert(t, k, k);
  // Ascending insertion leaves 1 at the bottom, 299999 links below the root, so this lookup has to
  // splay along the whole chain.
  EXPECT_EQ(splay_tree_lookup(t, 1)->value, 1u);
  EXPECT_EQ(splay_tree_predecessor(t, n)->key, n - 1);
  splay_tree_delete(t);
}

} // namespace
