// Dictionaries: the symbol containers of blocks.  Four kinds share one
// operations table: fixed and growable hash tables, fixed and growable
// arrays.  Fixed ones are filled once from the symbol-table builder's
// pending lists and live in a storage pool; growable ones live on the heap
// and take symbols one at a time.
#ifndef DEBUGGER_DICTIONARY_H
#define DEBUGGER_DICTIONARY_H

struct dictionary;
struct objalloc;
struct pending;
struct symbol;

enum dict_type {
  DICT_HASHED = 0,
  DICT_HASHED_EXPANDABLE = 1,
  DICT_LINEAR = 2,
  DICT_LINEAR_EXPANDABLE = 3,
};

// The caller's iteration state.
struct dict_iterator {
  const dictionary *dict;
  int index;       // bucket or array position
  symbol *current; // hashed kinds
};

dictionary *dict_create_hashed(objalloc *pool, const pending *symbol_list);
dictionary *dict_create_linear(objalloc *pool, const pending *symbol_list);
dictionary *dict_create_hashed_expandable(void);
dictionary *dict_create_linear_expandable(void);

// Frees a growable dictionary; pool-owned ones go with their pool.
void dict_free(dictionary *dict);
// Adds SYM to a growable dictionary; a fixed one is an internal error.
void dict_add_symbol(dictionary *dict, symbol *sym);
// The bucket count of a fixed hashed dictionary, else the symbol count.
int dict_size(const dictionary *dict);
enum dict_type dict_kind(const dictionary *dict);

// Every symbol once, null at the end.
symbol *dict_iterator_first(const dictionary *dict, dict_iterator *iterator);
symbol *dict_iterator_next(dict_iterator *iterator);
// The symbols whose search name matches NAME (white space ignored, a
// trailing parameter list allowed), null at the end.
symbol *dict_iter_name_first(const dictionary *dict, const char *name, dict_iterator *iterator);
// As dict_iter_name_first, with HASH the name's msymbol_hash_iw, so that a
// caller searching many dictionaries for one name hashes it once.
symbol *dict_iter_name_first_hashed(const dictionary *dict, const char *name, unsigned int hash,
                                    dict_iterator *iterator);
symbol *dict_iter_name_next(const char *name, dict_iterator *iterator);
int dict_empty(const dictionary *dict);

#define ALL_DICT_SYMBOLS(dict, iter, sym)                                                          \
  for ((sym) = dict_iterator_first((dict), &(iter)); (sym) != nullptr;                             \
       (sym) = dict_iterator_next(&(iter)))
#define ALL_BLOCK_SYMBOLS(block, iter, sym) ALL_DICT_SYMBOLS(BLOCK_DICT(block), iter, sym)

#endif
