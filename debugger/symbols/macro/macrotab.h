// Macro tables: every preprocessor macro definition of one compilation
// unit, with where it was defined and undefined, so that the definition in
// force at a line of a file is the one the preprocessor saw there, across
// #included files.  A table keeps the unit's inclusion tree and a splay
// tree of definitions ordered by name and then by position in the fully
// preprocessed text.
//
// A table lives either in an object file's storage pool, with its strings
// in the object file's macro byte cache, and dies with it; or on the heap
// (no pool, no cache), released with free_macro_table.
#ifndef DEBUGGER_MACROTAB_H
#define DEBUGGER_MACROTAB_H

#include "utility/splay-tree.h"

struct objalloc;
struct byte_cache;
struct macro_source;

struct macro_table {
  // The pool of the table's records, or null (records on the heap).
  objalloc *obstack;
  // The cache of its strings and argument vectors, or null (heap copies).
  byte_cache *bcache;
  // The unit's main file, or null until set.
  macro_source *main_source;
  // definition_key -> definition_body.
  splay_tree definitions;
};

// One file as it was included at one place (a file included twice occurs
// twice).
struct macro_source {
  macro_table *table;
  const char *filename;
  // The file whose #include brought this one in; null for the main file.
  macro_source *includer;
  int include_line;
  // The files this one includes, in increasing include_line order.
  macro_source *includes;
  macro_source *next_sibling;
};

enum macro_kind { macro_object_like = 0, macro_function_like = 1 };

// The extent of one definition: from its #define to its #undef (end_file
// null: to the end of the unit).
struct definition_key {
  macro_table *table;
  const char *name;
  macro_source *start_file;
  int start_line;
  macro_source *end_file;
  int end_line;
};

struct definition_body {
  macro_table *table;
  unsigned int kind; // enum macro_kind
  int argc;
  const char *const *argv;
  const char *replacement;
};

macro_table *new_macro_table(objalloc *obstack, byte_cache *bcache);
// Releases everything of a heap table, the table record included.
void free_macro_table(macro_table *table);

macro_source *macro_set_main(macro_table *table, const char *filename);
macro_source *macro_main(macro_table *table);
// Records that SOURCE includes NAME at LINE; returns the new source.
macro_source *macro_include(macro_source *source, int line, const char *name);
// The source for NAME (the whole name, or its part after a '/') in the
// inclusion tree below SOURCE, the shallowest first; null when none.
macro_source *macro_lookup_inclusion(macro_source *source, const char *name);

void macro_define_object(macro_source *source, int line, const char *name, const char *replacement);
void macro_define_function(macro_source *source, int line, const char *name, int argc,
                           const char **argv, const char *replacement);
void macro_undef(macro_source *source, int line, const char *name);

// The definition of NAME in force at LINE of SOURCE, or null.
definition_body *macro_lookup_definition(macro_source *source, int line, const char *name);
// Where that definition was made: its file, with its line in *DEFINITION_LINE;
// null when NAME is not defined there.
macro_source *macro_definition_location(macro_source *source, int line, const char *name,
                                        int *definition_line);

// Calls FN on every definition of TABLE in name order until it returns
// non-zero.
int macro_for_each(macro_table *table,
                   int (*fn)(const definition_key *key, const definition_body *body, void *data),
                   void *data);

#endif
