// Bottom-up splaying.  The descent records its path in a small buffer
// (spilling to the heap for a degenerate tree), then the node where it
// stopped climbs to the root two levels at a time.  Nothing here recurses,
// so a tree of any shape is safe to walk.

#include "utility/splay-tree.h"

#include "utility/xmalloc.h"

#include <cstdlib>
#include <vector>

namespace {

// The nodes from the root down to where a descent stopped.
class node_path {
 public:
  void push(splay_tree_node n)
  {
    // The 65th push finds count_ at 64 and goes to spill_[0], which at(64) reads back as 64 - 64.
    if (count_ < inline_size)
      inline_[count_] = n;
    else
      spill_.push_back(n);
    count_++;
  }
  splay_tree_node at(size_t i) const
  {
    return i < inline_size ? inline_[i] : spill_[i - inline_size];
  }
  void set(size_t i, splay_tree_node n)
  {
    if (i < inline_size)
      inline_[i] = n;
    else
      spill_[i - inline_size] = n;
  }
  // N must not exceed size(), because the unsigned subtraction would wrap.
  void drop(size_t n)
  {
    count_ -= n;
    if (count_ >= inline_size)
      spill_.resize(count_ - inline_size);
  }
  size_t size() const { return count_; }

 private:
  static constexpr size_t inline_size = 64;
  // Left uninitialised; only slots below count_ hold nodes.
  splay_tree_node inline_[inline_size];
  std::vector<splay_tree_node> spill_;
  size_t count_ = 0;
};

// X, the left or right child of P, takes P's place.
void zig(splay_tree_node x, splay_tree_node p)
{
  if (p->left == x) {
    // X's inner subtree holds the keys between X and P, so it fills the side of P that X leaves.
    // It must be read before x->right is overwritten, or P would become its own child.
    p->left = x->right;
    x->right = p;
  } else {
    p->right = x->left;
    x->left = p;
  }
}

// X, child of P, child of G, takes G's place.
void zig_zig_or_zag(splay_tree_node x, splay_tree_node p, splay_tree_node g)
{
  // Both sides are tested before any relinking, since the steps below change the links they look
  // at.
  bool x_left = p->left == x;
  bool p_left = g->left == p;
  if (x_left && p_left) {
    // Same side twice: with G=30, P=20, X=10, the result is 10 with 20 on its right and 30 on the
    // right of 20. G's own parent still points to G until the caller repairs it.
    g->left = p->right;
    p->right = g;
    p->left = x->right;
    x->right = p;
  } else if (!x_left && !p_left) {
    g->right = p->left;
    p->left = g;
    p->right = x->left;
    x->left = p;
  } else if (x_left) {
    // Opposite sides: with G=10, P=30, X=20, X ends with 10 on its left and 30 on its right, and
    // its two old subtrees go to P and G.
    p->left = x->right;
    x->right = p;
    g->right = x->left;
    x->left = g;
  } else {
    p->right = x->left;
    x->left = p;
    g->left = x->right;
    x->right = g;
  }
}

void replace_child(splay_tree_node parent, splay_tree_node old_child, splay_tree_node new_child)
{
  if (parent->left == old_child)
    parent->left = new_child;
  else
    parent->right = new_child;
}

// Brings the node where the search for KEY ends to the root.
void splay(splay_tree tree, splay_tree_key key)
{
  // With no nodes there is nothing to compare, and the root stays null.
  if (tree->root == nullptr)
    return;
  node_path path;
  splay_tree_node n = tree->root;
  for (;;) {
    path.push(n);
    int c = tree->comp(key, n->key);
    // The descent ends on an equal key or where the wanted child is missing, so the last node
    // pushed is a match or a neighbour of KEY in key order.
    splay_tree_node next = c == 0 ? nullptr : c < 0 ? n->left : n->right;
    if (next == nullptr)
      break;
    n = next;
  }
  splay_tree_node x = n;
  while (path.size() > 1) {
    size_t last = path.size() - 1;
    splay_tree_node p = path.at(last - 1);
    // Only a parent is left above X, so one single rotation finishes the climb.
    if (last == 1) {
      zig(x, p);
      path.drop(1);
      path.set(0, x);
      break;
    }
    splay_tree_node g = path.at(last - 2);
    zig_zig_or_zag(x, p, g);
    // The rotation moved X into G's place, but the node above still links to G. When last is 2, G
    // was the root and there is no such node.
    if (last >= 3)
      replace_child(path.at(last - 3), g, x);
    path.drop(2);
    // X now stands two levels higher. For a path of five nodes, last is 4: two are dropped,
    // leaving three, and X overwrites G at index 2.
    path.set(last - 2, x);
  }
  tree->root = x;
}

splay_tree_node rightmost(splay_tree_node n)
{
  while (n && n->right)
    n = n->right;
  return n;
}

splay_tree_node leftmost(splay_tree_node n)
{
  while (n && n->left)
    n = n->left;
  return n;
}

void *xmalloc_hook(size_t size, void *)
{
  return xmalloc(size);
}
void free_hook(void *ptr, void *)
{
  std::free(ptr);
}

} // namespace

splay_tree splay_tree_new_with_allocator(splay_tree_compare_fn comp,
                                         splay_tree_delete_key_fn delete_key,
                                         splay_tree_delete_value_fn delete_value,
                                         splay_tree_allocate_fn allocate,
                                         splay_tree_deallocate_fn deallocate, void *allocate_data)
{
  // The tree header comes from the same hook as its nodes and is written without a check, so
  // ALLOCATE must not return null.
  auto *tree = static_cast<splay_tree>(allocate(sizeof(splay_tree_s), allocate_data));
  tree->root = nullptr;
  tree->comp = comp;
  tree->delete_key = delete_key;
  tree->delete_value = delete_value;
  tree->allocate = allocate;
  tree->deallocate = deallocate;
  tree->allocate_data = allocate_data;
  return tree;
}

splay_tree splay_tree_new(splay_tree_compare_fn comp, splay_tree_delete_key_fn delete_key,
                          splay_tree_delete_value_fn delete_value)
{
  return splay_tree_new_with_allocator(comp, delete_key, delete_value, xmalloc_hook, free_hook,
                                       nullptr);
}

void splay_tree_delete(splay_tree tree)
{
  // Post-order without recursion: a node is finished once both of its
  // subtrees are, which the stack marks with a visited flag.
  std::vector<std::pair<splay_tree_node, bool>> stack;
  if (tree->root)
    stack.push_back({tree->root, false});
  while (!stack.empty()) {
    // This is a copy, so N stays usable after pushes and pops; the flag has to be set through
    // stack.back() instead.
    auto [n, expanded] = stack.back();
    if (!expanded) {
      stack.back().second = true;
      // Right is pushed before left, so the left subtree is finished first.
      if (n->right)
        stack.push_back({n->right, false});
      if (n->left)
        stack.push_back({n->left, false});
      continue;
    }
    stack.pop_back();
    if (tree->delete_key)
      tree->delete_key(n->key);
    if (tree->delete_value)
      tree->delete_value(n->value);
    tree->deallocate(n, tree->allocate_data);
  }
  tree->deallocate(tree, tree->allocate_data);
}

splay_tree_node splay_tree_insert(splay_tree tree, splay_tree_key key, splay_tree_value value)
{
  // Splaying first leaves at the root either an equal key or a neighbour of KEY, so no stored key
  // lies between the root and KEY.
  splay(tree, key);
  int c = tree->root ? tree->comp(tree->root->key, key) : 0;
  if (tree->root && c == 0) {
    if (tree->delete_value)
      tree->delete_value(tree->root->value);
    tree->root->value = value;
    return tree->root;
  }
  auto *node =
      static_cast<splay_tree_node>(tree->allocate(sizeof(splay_tree_node_s), tree->allocate_data));
  node->key = key;
  node->value = value;
  node->left = node->right = nullptr;
  splay_tree_node old = tree->root;
  // The old root sorts before KEY, so its whole right subtree sorts after KEY and can move to the
  // new node. Inserting 20 over root 10 with right child 30 gives 20 with children 10 and 30.
  if (old && c < 0) {
    node->left = old;
    node->right = old->right;
    old->right = nullptr;
  } else if (old) {
    node->right = old;
    node->left = old->left;
    old->left = nullptr;
  }
  tree->root = node;
  return node;
}

void splay_tree_remove(splay_tree tree, splay_tree_key key)
{
  // When the key is absent the function returns without removing anything, but the tree has still
  // been reshaped.
  splay(tree, key);
  splay_tree_node root = tree->root;
  if (root == nullptr || tree->comp(root->key, key) != 0)
    return;
  // Both links are saved before the root is released. The delete_value hook must not use this
  // tree, as a splay inside it would make them stale.
  splay_tree_node left = root->left, right = root->right;
  if (tree->delete_value)
    tree->delete_value(root->value);
  tree->deallocate(root, tree->allocate_data);
  if (left) {
    tree->root = left;
    // Every key on the left is below every key on the right, and the greatest left node has no
    // right child, so the right subtree can hang there.
    if (right)
      rightmost(left)->right = right;
  } else {
    tree->root = right;
  }
}

// A lookup restructures the tree even on a miss, so it is not a read-only operation for concurrent
// readers.
splay_tree_node splay_tree_lookup(splay_tree tree, splay_tree_key key)
{
  splay(tree, key);
  if (tree->root && tree->comp(tree->root->key, key) == 0)
    return tree->root;
  return nullptr;
}

splay_tree_node splay_tree_predecessor(splay_tree tree, splay_tree_key key)
{
  if (tree->root == nullptr)
    return nullptr;
  splay(tree, key);
  // A root below KEY is already its nearest lower neighbour. Otherwise the root is equal or above,
  // and the answer is the greatest node on its left: with keys 10, 20, 30 and KEY 20, that is 10.
  // The result is null when nothing is lower.
  if (tree->comp(tree->root->key, key) < 0)
    return tree->root;
  return rightmost(tree->root->left);
}

splay_tree_node splay_tree_successor(splay_tree tree, splay_tree_key key)
{
  if (tree->root == nullptr)
    return nullptr;
  splay(tree, key);
  // Mirror of the predecessor: a root above KEY is the answer, otherwise the least node on its
  // right, or null.
  if (tree->comp(tree->root->key, key) > 0)
    return tree->root;
  return leftmost(tree->root->right);
}

splay_tree_node splay_tree_max(splay_tree tree)
{
  return rightmost(tree->root);
}

splay_tree_node splay_tree_min(splay_tree tree)
{
  return leftmost(tree->root);
}

int splay_tree_foreach(splay_tree tree, splay_tree_foreach_fn fn, void *data)
{
  // In-order walk with an explicit stack.
  std::vector<splay_tree_node> stack;
  splay_tree_node n = tree->root;
  while (n || !stack.empty()) {
    // Stacks the nodes whose left side is being walked; the top one is next in key order.
    for (; n; n = n->left)
      stack.push_back(n);
    n = stack.back();
    stack.pop_back();
    if (int r = fn(n, data))
      return r;
    // The right link is read after FN returns, so FN must neither free the node nor reshape the
    // tree.
    n = n->right;
  }
  return 0;
}

int splay_tree_compare_ints(splay_tree_key a, splay_tree_key b)
{
  // Only the low 32 bits of each key count, so 0xffffffff compares as -1 and sorts before 0.
  // Comparing rather than subtracting avoids overflow for keys far apart.
  auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

int splay_tree_compare_pointers(splay_tree_key a, splay_tree_key b)
{
  return a < b ? -1 : a > b ? 1 : 0;
}
