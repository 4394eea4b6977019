// Splay trees: an ordered map from machine words to machine words, kept as
// a self-adjusting binary search tree.  Every search brings the node it
// ends at to the root; no balance data is stored.  Order comes from a
// caller-supplied comparison and storage from caller-supplied hooks.
#ifndef UTILITY_SPLAY_TREE_H
#define UTILITY_SPLAY_TREE_H

#include <cstddef>
#include <cstdint>

// Keys and values are opaque words: integers or pointers.
using splay_tree_key = uintptr_t;
using splay_tree_value = uintptr_t;

struct splay_tree_node_s {
  splay_tree_key key;
  splay_tree_value value;
  splay_tree_node_s *left;
  splay_tree_node_s *right;
};
using splay_tree_node = splay_tree_node_s *;

// (a, b) -> negative, 0 or positive as A sorts before, equal to or after B.
using splay_tree_compare_fn = int (*)(splay_tree_key a, splay_tree_key b);
using splay_tree_delete_key_fn = void (*)(splay_tree_key key);
using splay_tree_delete_value_fn = void (*)(splay_tree_value value);
// (size, data) -> memory; the result is trusted.
using splay_tree_allocate_fn = void *(*)(size_t size, void *data);
using splay_tree_deallocate_fn = void (*)(void *ptr, void *data);
using splay_tree_foreach_fn = int (*)(splay_tree_node node, void *data);

struct splay_tree_s {
  splay_tree_node root;
  splay_tree_compare_fn comp;
  splay_tree_delete_key_fn delete_key;     // may be null
  splay_tree_delete_value_fn delete_value; // may be null
  splay_tree_allocate_fn allocate;
  splay_tree_deallocate_fn deallocate;
  void *allocate_data;
};
using splay_tree = splay_tree_s *;

splay_tree splay_tree_new_with_allocator(splay_tree_compare_fn comp,
                                         splay_tree_delete_key_fn delete_key,
                                         splay_tree_delete_value_fn delete_value,
                                         splay_tree_allocate_fn allocate,
                                         splay_tree_deallocate_fn deallocate, void *allocate_data);
// Nodes from xmalloc, released with free.
splay_tree splay_tree_new(splay_tree_compare_fn comp, splay_tree_delete_key_fn delete_key,
                          splay_tree_delete_value_fn delete_value);
// Deletes keys and values of every node, children before parents, then the
// nodes and the tree.
void splay_tree_delete(splay_tree tree);

// Inserts KEY with VALUE, or replaces the value of an equal key (the old
// value goes to delete_value; the stored key stays).  Returns the node.
splay_tree_node splay_tree_insert(splay_tree tree, splay_tree_key key, splay_tree_value value);
// Removes KEY's node when there is one; its value goes to delete_value.
void splay_tree_remove(splay_tree tree, splay_tree_key key);
splay_tree_node splay_tree_lookup(splay_tree tree, splay_tree_key key);
// The node with the greatest key below KEY / the least key above it.
splay_tree_node splay_tree_predecessor(splay_tree tree, splay_tree_key key);
splay_tree_node splay_tree_successor(splay_tree tree, splay_tree_key key);
// The extreme nodes, found without splaying.
splay_tree_node splay_tree_max(splay_tree tree);
splay_tree_node splay_tree_min(splay_tree tree);
// Calls FN on every node in increasing key order until it returns nonzero,
// and returns that value (0 when every node was visited).  Does not splay.
int splay_tree_foreach(splay_tree tree, splay_tree_foreach_fn fn, void *data);

// Keys as signed 32-bit integers.
int splay_tree_compare_ints(splay_tree_key a, splay_tree_key b);
// Keys as unsigned addresses.
int splay_tree_compare_pointers(splay_tree_key a, splay_tree_key b);

#endif
