// Macro tables.

#include "debugger/symbols/macro/macrotab.h"

#include <cstring>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/complaints.h"
#include "debugger/base/utils.h"
#include "utility/objalloc.h"

namespace {

// An expression, so it can stand wherever a statement can, and checked whatever the build. TEXT is
// written by hand, so a changed condition needs its text changed with it.
#define MACRO_ASSERT(expr, text)                                                                   \
  ((void)((expr)                                                                                   \
              ? 0                                                                                  \
              : (internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__, text), \
                 0)))

// The storage of sources, keys, definitions and tree nodes. With an obstack a piece lives until
// the whole obstack goes; without one it comes from the heap and is given back through macro_free.
void *macro_alloc(int size, macro_table *t)
{
  if (t->obstack)
    return objalloc_alloc(t->obstack, size);
  return xmalloc(size);
}

// For heap tables only: an object inside an obstack can't be released by itself, so reaching this
// with an obstack is an internal error.
void macro_free(void *object, macro_table *t)
{
  MACRO_ASSERT(!t->obstack, "! t->obstack");
  xfree(object);
}

// Keeps LEN bytes for the table: through the byte cache, where equal contents share one copy, or
// else as a private heap copy. Since a copy may be shared, nobody may write to the result.
const void *macro_bcache(macro_table *t, const void *addr, int len)
{
  if (t->bcache)
    return bcache(addr, len, t->bcache);
  void *copy = xmalloc(len);
  memcpy(copy, addr, len);
  return copy;
}

// The length includes the terminating zero, so the kept copy is a C string too.
const char *macro_bcache_str(macro_table *t, const char *s)
{
  return static_cast<const char *>(macro_bcache(t, s, strlen(s) + 1));
}

// Cached bytes may have other users, so only the private copies of a table without a cache can be
// freed.
void macro_bcache_free(macro_table *t, const void *obj)
{
  MACRO_ASSERT(!t->bcache, "! t->bcache");
  xfree(const_cast<void *>(obj));
}

// The number of #include steps up to the main file, whose own depth is 0.
int inclusion_depth(macro_source *source)
{
  int depth = 0;
  for (; source->includer; source = source->includer)
    depth++;
  return depth;
}

// Orders two positions as they appear in the fully preprocessed unit; a
// null file is the end of the unit.
int compare_locations(macro_source *file1, int line1, macro_source *file2, int line2)
{
  int included1 = 0, included2 = 0;
  if (!file1)
    return file2 ? 1 : 0;
  if (!file2)
    return -1;

  if (file1 != file2) {
    int depth1 = inclusion_depth(file1), depth2 = inclusion_depth(file2);
    for (; depth1 > depth2; depth1--) {
      line1 = file1->include_line;
      file1 = file1->includer;
      included1 = 1;
    }
    for (; depth2 > depth1; depth2--) {
      line2 = file2->include_line;
      file2 = file2->includer;
      included2 = 1;
    }
    // Equal depths now, so climbing in step meets at the nearest common includer. Running out of
    // includers means the two files belong to different trees, which the assertion catches.
    while (file1 != file2) {
      line1 = file1->include_line;
      file1 = file1->includer;
      included1 = 1;
      line2 = file2->include_line;
      file2 = file2->includer;
      included2 = 1;
      MACRO_ASSERT(file1 && file2, "file1 && file2");
    }
  }

  // If both sides had climbed to the same line, two files would share one #include position and
  // have no order. macro_include prevents that by giving siblings distinct lines.
  if (line1 != line2)
    return line1 - line2;
  // An inclusion's text comes after the #include line itself.
  MACRO_ASSERT(!included1 || !included2, "! included1 || ! included2");
  // In the example above, a.h:3 against main.c:10 gives equal lines, and the header's text counts
  // as later.
  if (included1)
    return 1;
  if (included2)
    return -1;
  return 0;
}

// The name comes first, then the start position, so the definitions of one name are neighbours in
// the tree, in source order. find_macro_in_force depends on this. The end position takes no part,
// so macro_undef can set it without moving the node.
int key_compare(const definition_key *key, const char *name, macro_source *file, int line)
{
  int names = strcmp(key->name, name);
  if (names)
    return names;
  return compare_locations(key->start_file, key->start_line, file, line);
}

int macro_key_order(splay_tree_key untyped_key1, splay_tree_key untyped_key2)
{
  auto *key1 = reinterpret_cast<definition_key *>(untyped_key1);
  auto *key2 = reinterpret_cast<definition_key *>(untyped_key2);
  return key_compare(key1, key2->name, key2->start_file, key2->start_line);
}

// A null end file means that the definition holds to the end of the unit, until macro_undef says
// otherwise.
definition_key *new_macro_key(macro_table *t, const char *name, macro_source *file, int line)
{
  auto *k = static_cast<definition_key *>(macro_alloc(sizeof(definition_key), t));
  memset(k, 0, sizeof *k);
  k->table = t;
  k->name = macro_bcache_str(t, name);
  k->start_file = file;
  k->start_line = line;
  k->end_file = nullptr;
  return k;
}

// The name has to go first, since it is reached through the key.
void macro_tree_delete_key(splay_tree_key untyped_key)
{
  auto *key = reinterpret_cast<definition_key *>(untyped_key);
  macro_bcache_free(key->table, key->name);
  macro_free(key, key->table);
}

// Frees the parameter names before the array that holds them, and the body last. The table pointer
// is copied out because the body that stores it is freed here.
void macro_tree_delete_value(splay_tree_value untyped_definition)
{
  auto *d = reinterpret_cast<definition_body *>(untyped_definition);
  macro_table *t = d->table;
  if (d->kind == macro_function_like) {
    for (int i = 0; i < d->argc; i++)
      macro_bcache_free(t, d->argv[i]);
    macro_bcache_free(t, d->argv);
  }
  macro_bcache_free(t, d->replacement);
  macro_free(d, t);
}

void *macro_tree_alloc(size_t size, void *data)
{
  return macro_alloc(static_cast<int>(size), static_cast<macro_table *>(data));
}

void macro_tree_free(void *object, void *data)
{
  macro_free(object, static_cast<macro_table *>(data));
}

macro_source *new_source(macro_table *t, const char *name)
{
  auto *s = static_cast<macro_source *>(macro_alloc(sizeof(macro_source), t));
  memset(s, 0, sizeof *s);
  s->table = t;
  s->filename = macro_bcache_str(t, name);
  return s;
}

// Frees a file and everything included below it, children first. Each sibling link is read before
// its node is freed.
void free_macro_source(macro_source *src)
{
  macro_source *child = src->includes;
  while (child) {
    macro_source *next = child->next_sibling;
    free_macro_source(child);
    child = next;
  }
  macro_bcache_free(src->table, src->filename);
  macro_free(src, src->table);
}

// The node of the definition of NAME in force at LINE of SOURCE, or null.
splay_tree_node find_macro_in_force(macro_source *source, int line, const char *name)
{
  // A key on the stack, used only for comparison; its end fields are never looked at.
  definition_key query{source->table, name, source, line, nullptr, 0};
  macro_table *t = source->table;
  splay_tree_node n = splay_tree_lookup(t->definitions, reinterpret_cast<splay_tree_key>(&query));
  if (!n) {
    // No definition starts exactly here, so the nearest earlier key is the candidate. If it has
    // another name, this one has no definition before the position.
    n = splay_tree_predecessor(t->definitions, reinterpret_cast<splay_tree_key>(&query));
    if (n && strcmp(reinterpret_cast<definition_key *>(n->key)->name, name) != 0)
      n = nullptr;
  }
  if (!n)
    return nullptr;
  auto *found = reinterpret_cast<definition_key *>(n->key);
  if (!found->end_file || compare_locations(source, line, found->end_file, found->end_line) < 0)
    return n;
  return nullptr;
}

// Parameter names and replacement text must match character for character: F(x) with replacement x
// and F(y) with replacement y count as different.
bool same_definition(const definition_body *d, unsigned kind, int argc, const char **argv,
                     const char *replacement)
{
  if (d->kind != kind || strcmp(d->replacement, replacement) != 0)
    return false;
  if (kind == macro_function_like) {
    if (d->argc != argc)
      return false;
    for (int i = 0; i < argc; i++)
      if (strcmp(d->argv[i], argv[i]) != 0)
        return false;
  }
  return true;
}

// The key of the definition in force at the new one's place, after a
// complaint when it differs from the new one.
definition_key *check_for_redefinition(macro_source *source, int line, const char *name,
                                       unsigned kind, int argc, const char **argv,
                                       const char *replacement)
{
  splay_tree_node n = find_macro_in_force(source, line, name);
  if (!n)
    return nullptr;
  auto *found_key = reinterpret_cast<definition_key *>(n->key);
  auto *found_def = reinterpret_cast<definition_body *>(n->value);
  if (!same_definition(found_def, kind, argc, argv, replacement))
    complaint(&symfile_complaints, "macro `%s' redefined at %s:%d; original definition at %s:%d",
              name, source->filename, line, found_key->start_file->filename, found_key->start_line);
  return found_key;
}

// An earlier definition of the name is left in the tree with its end unset; later positions find
// the new one because its start is nearer.
void macro_define(macro_source *source, int line, const char *name, unsigned kind, int argc,
                  const char **argv, const char *replacement)
{
  macro_table *t = source->table;
  definition_key *k = check_for_redefinition(source, line, name, kind, argc, argv, replacement);
  // Only the first of identical keys counts.
  if (k && k->start_file == source && k->start_line == line)
    return;

  k = new_macro_key(t, name, source, line);
  auto *d = static_cast<definition_body *>(macro_alloc(sizeof(definition_body), t));
  memset(d, 0, sizeof *d);
  d->table = t;
  d->kind = kind;
  d->replacement = macro_bcache_str(t, replacement);
  if (kind == macro_function_like) {
    // One slot more than needed, so that a macro with no parameters doesn't ask for zero bytes.
    const char **copies = static_cast<const char **>(xmalloc(sizeof(char *) * (argc + 1)));
    for (int i = 0; i < argc; i++)
      copies[i] = macro_bcache_str(t, argv[i]);
    d->argc = argc;
    // The array of pointers is cached as bytes as well. With a byte cache equal names have equal
    // addresses, so equal parameter lists share one array.
    d->argv = static_cast<const char *const *>(
        macro_bcache(t, copies, static_cast<int>(sizeof(char *) * argc)));
    xfree(copies);
  }
  splay_tree_insert(t->definitions, reinterpret_cast<splay_tree_key>(k),
                    reinterpret_cast<splay_tree_value>(d));
}

// Carries the caller's typed callback and its data through the single untyped pointer of the tree
// walk.
struct foreach_data {
  int (*fn)(const definition_key *, const definition_body *, void *);
  void *data;
};

int foreach_node(splay_tree_node node, void *data)
{
  auto *fd = static_cast<foreach_data *>(data);
  return fd->fn(reinterpret_cast<definition_key *>(node->key),
                reinterpret_cast<definition_body *>(node->value), fd->data);
}

} // namespace

// Either argument may be null, and each decides separately where its part of the data lives. The
// fields are set before the tree is created, because the tree's allocator reads them from the
// table.
macro_table *new_macro_table(objalloc *obstack, byte_cache *b)
{
  macro_table *t;
  if (obstack)
    t = static_cast<macro_table *>(objalloc_alloc(obstack, sizeof(macro_table)));
  else
    t = static_cast<macro_table *>(xmalloc(sizeof(macro_table)));
  memset(t, 0, sizeof *t);
  t->obstack = obstack;
  t->bcache = b;
  t->main_source = nullptr;
  t->definitions =
      splay_tree_new_with_allocator(macro_key_order, macro_tree_delete_key, macro_tree_delete_value,
                                    macro_tree_alloc, macro_tree_free, t);
  return t;
}

// For tables built without an obstack. If it holds a file or a definition, it must have no byte
// cache either, or macro_bcache_free fails its assertion. The table goes last, since freeing the
// tree still consults it.
void free_macro_table(macro_table *table)
{
  MACRO_ASSERT(!table->obstack, "! t->obstack");
  if (table->main_source)
    free_macro_source(table->main_source);
  splay_tree_delete(table->definitions);
  xfree(table);
}

// The root of the inclusion tree can be set only once, and macro_main requires it to be set.
macro_source *macro_set_main(macro_table *t, const char *filename)
{
  MACRO_ASSERT(!t->main_source, "! t->main_source");
  t->main_source = new_source(t, filename);
  return t->main_source;
}

macro_source *macro_main(macro_table *t)
{
  MACRO_ASSERT(t->main_source, "t->main_source");
  return t->main_source;
}

// Keeps the includer's list sorted by line with no line used twice. The line recorded may
// therefore differ from the one asked for, so callers should use the returned source.
macro_source *macro_include(macro_source *source, int line, const char *included)
{
  macro_source **link = &source->includes;
  while (*link && line > (*link)->include_line)
    link = &(*link)->next_sibling;

  if (*link && line == (*link)->include_line) {
    complaint(&symfile_complaints, "both `%s' and `%s' allegedly #included at %s:%d", included,
              (*link)->filename, source->filename, line);
    // Past the run of inclusions on consecutive lines from here.
    while (*link && line == (*link)->include_line) {
      // Link and line advance together to the first free line: with inclusions at 5, 6 and 8,
      // another one at 5 is recorded at 7, before the one at 8.
      link = &(*link)->next_sibling;
      line++;
    }
  }

  macro_source *s = new_source(source->table, included);
  s->includer = source;
  s->include_line = line;
  s->next_sibling = *link;
  *link = s;
  return s;
}

// Matches the full name or a tail that starts after a slash: foo.h finds a/foo.h but not xfoo.h. A
// match hides whatever is included below it. Null when nothing matches.
macro_source *macro_lookup_inclusion(macro_source *source, const char *name)
{
  if (strcmp(name, source->filename) == 0)
    return source;
  size_t src_len = strlen(source->filename), name_len = strlen(name);
  if (name_len < src_len && source->filename[src_len - name_len - 1] == '/' &&
      strcmp(name, source->filename + src_len - name_len) == 0)
    return source;

  macro_source *best = nullptr;
  int best_depth = 0;
  for (macro_source *child = source->includes; child; child = child->next_sibling) {
    macro_source *result = macro_lookup_inclusion(child, name);
    if (result) {
      int depth = inclusion_depth(result);
      // The shallowest match wins, and among equally deep ones the first in line order.
      if (!best || depth < best_depth) {
        best = result;
        best_depth = depth;
      }
    }
  }
  return best;
}

void macro_define_object(macro_source *source, int line, const char *name, const char *replacement)
{
  macro_define(source, line, name, macro_object_like, 0, nullptr, replacement);
}

void macro_define_function(macro_source *source, int line, const char *name, int argc,
                           const char **argv, const char *replacement)
{
  macro_define(source, line, name, macro_function_like, argc, argv, replacement);
}

// Ends the definition in force by recording the position in its key; the node stays, so earlier
// positions still find it. A name with no definition in force is ignored without complaint.
void macro_undef(macro_source *source, int line, const char *name)
{
  splay_tree_node n = find_macro_in_force(source, line, name);
  if (!n)
    return;
  auto *key = reinterpret_cast<definition_key *>(n->key);
  // An end already recorded must lie later than this position, or the search would not have
  // returned the key. Undefined at 20 and then at 12, the macro ends at 12.
  if (key->end_file)
    complaint(&symfile_complaints, "macro '%s' is #undefined twice, at %s:%d and %s:%d", name,
              source->filename, line, key->end_file->filename, key->end_line);
  key->end_file = source;
  key->end_line = line;
}

definition_body *macro_lookup_definition(macro_source *source, int line, const char *name)
{
  splay_tree_node n = find_macro_in_force(source, line, name);
  return n ? reinterpret_cast<definition_body *>(n->value) : nullptr;
}

// The line is stored only on success; on a null result the caller's variable keeps its old value.
macro_source *macro_definition_location(macro_source *source, int line, const char *name,
                                        int *definition_line)
{
  splay_tree_node n = find_macro_in_force(source, line, name);
  if (!n)
    return nullptr;
  auto *key = reinterpret_cast<definition_key *>(n->key);
  *definition_line = key->start_line;
  return key->start_file;
}

// Visits every definition, ended ones included, by name and then by position. A nonzero result
// from FN stops the walk and is returned.
int macro_for_each(macro_table *table,
                   int (*fn)(const definition_key *key, const definition_body *body, void *data),
                   void *data)
{
  foreach_data fd{fn, data};
  return splay_tree_foreach(table->definitions, foreach_node, &fd);
}
