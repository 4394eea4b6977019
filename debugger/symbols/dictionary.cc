// Dictionaries.  Every public routine dispatches through the record's
// operations table, so a block never needs to know which kind it holds.
// Hashed kinds chain their symbols through each symbol's hash_next field
// (so a symbol belongs to at most one hashed dictionary) and hash the
// search name with msymbol_hash_iw, which skips white space and stops at
// "(": a name with a parameter list lands in the bare name's bucket.

#include "debugger/symbols/dictionary.h"

#include <cstring>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/utils.h"
#include "utility/objalloc.h"
#include "utility/xmalloc.h"

// Stores symbols in one of four containers and finds them again by walking or by name. A creation
// routine picks the operations table for a record, and the public routines at the end call through
// it. The fixed kinds get their symbols during creation, in two passes over the pending list,
// while the growable kinds start empty and enlarge their storage as symbols are added. A walk
// keeps its state in the caller's iterator: a "first" routine must set it up before a "next"
// routine may use it. Hashed and linear kinds each share their walking code through a common start
// of their records.
struct dict_ops {
  enum dict_type type;
  void (*free)(dictionary *dict);
  void (*add_symbol)(dictionary *dict, symbol *sym);
  symbol *(*iterator_first)(const dictionary *dict, dict_iterator *iterator);
  symbol *(*iterator_next)(dict_iterator *iterator);
  symbol *(*iter_name_first)(const dictionary *dict, const char *name, dict_iterator *iterator);
  symbol *(*iter_name_next)(const char *name, dict_iterator *iterator);
  int (*size)(const dictionary *dict);
};

// Each bucket heads a chain linked through the symbols themselves and ended by null, so the table
// needs no nodes of its own.
struct dictionary_hashed {
  int nbuckets;
  symbol **buckets;
};

// The first two fields must match dictionary_hashed in type and order, since the shared walking
// code reads both kinds through that struct. The symbol count is extra and decides when to grow.
struct dictionary_hashed_expandable {
  int nbuckets;
  symbol **buckets;
  int nsyms;
};

struct dictionary_linear {
  int nsyms;
  symbol **syms;
};

// Starts like dictionary_linear for the same reason. Slots from nsyms up to capacity are allocated
// but hold nothing yet.
struct dictionary_linear_expandable {
  int nsyms;
  symbol **syms;
  int capacity;
};

// The operations table is also the tag of the union: it tells which member is in use, so the two
// must be set together at creation.
struct dictionary {
  const dict_ops *vector;
  union {
    dictionary_hashed hashed;
    dictionary_hashed_expandable hashed_expandable;
    dictionary_linear linear;
    dictionary_linear_expandable linear_expandable;
  } data;
};

// A growable hashed dictionary starts with this many buckets, a growable
// linear one with room for this many symbols.
constexpr int DICT_EXPANDABLE_INITIAL_CAPACITY = 10;

// Buckets for NSYMS symbols: about five symbols a chain.
static int dict_hashtable_size(int nsyms)
{
  // The added 1 keeps the result above zero, which the modulo in insert_symbol_hashed relies on: 0
  // symbols give 1 bucket, 12 give 12 / 5 + 1 = 3.
  return nsyms / 5 + 1;
}

static void *pool_zalloc(objalloc *pool, size_t len)
{
  // An empty request still asks for one byte, so an empty symbol list gets a real block. The
  // clearing below covers the requested length.
  void *p = objalloc_alloc(pool, len == 0 ? 1 : len);
  if (p == nullptr)
    nomem(static_cast<long>(len));
  std::memset(p, 0, len);
  return p;
}

/* Hashed kinds.  */

static void insert_symbol_hashed(symbol **buckets, int nbuckets, symbol *sym)
{
  // The remainder is taken unsigned, so a large hash cannot give a negative index: hash 23 with 10
  // buckets goes to bucket 3. The symbol becomes the head of its chain, ahead of those already
  // there.
  unsigned int h = msymbol_hash_iw(SYMBOL_SEARCH_NAME(sym)) % static_cast<unsigned>(nbuckets);
  sym->hash_next = buckets[h];
  buckets[h] = sym;
}

// The hashed kinds share one layout for their first two words.
static int dict_nbuckets(const dictionary *dict)
{
  return dict->data.hashed.nbuckets;
}

static symbol **dict_buckets(const dictionary *dict)
{
  return dict->data.hashed.buckets;
}

// The first symbol of the first non-empty bucket at or after INDEX.
static symbol *hashed_from_bucket(dict_iterator *iterator, int index)
{
  const dictionary *dict = iterator->dict;
  for (; index < dict_nbuckets(dict); ++index) {
    symbol *sym = dict_buckets(dict)[index];
    if (sym != nullptr) {
      iterator->index = index;
      iterator->current = sym;
      return sym;
    }
  }
  // Leaves a finished state behind: with current null, a further call of iterator_next_hashed
  // returns null again.
  iterator->index = dict_nbuckets(dict);
  iterator->current = nullptr;
  return nullptr;
}

static symbol *iterator_first_hashed(const dictionary *dict, dict_iterator *iterator)
{
  iterator->dict = dict;
  iterator->index = -1;
  iterator->current = nullptr;
  return hashed_from_bucket(iterator, 0);
}

// Follows the current chain to its end and then looks for the next filled bucket. Nothing may be
// added to the dictionary during a walk, since a rehash relinks the chains that the walk is
// following.
static symbol *iterator_next_hashed(dict_iterator *iterator)
{
  if (iterator->current == nullptr)
    return nullptr;
  symbol *next = iterator->current->hash_next;
  if (next != nullptr) {
    iterator->current = next;
    return next;
  }
  return hashed_from_bucket(iterator, iterator->index + 1);
}

// The first symbol from SYM onwards along its chain whose search name
// matches NAME.
static symbol *hashed_match_from(symbol *sym, const char *name, dict_iterator *iterator)
{
  // Names with different hashes can share a bucket, so each symbol on the chain is still compared
  // by name.
  for (; sym != nullptr; sym = sym->hash_next)
    if (strcmp_iw(SYMBOL_SEARCH_NAME(sym), name) == 0)
      break;
  iterator->current = sym;
  return sym;
}

static symbol *iter_name_first_hashed(const dictionary *dict, const char *name,
                                      dict_iterator *iterator)
{
  // Matching names hash alike and so lie on one chain. A search by name therefore looks at this
  // bucket and no other.
  unsigned int h = msymbol_hash_iw(name) % static_cast<unsigned>(dict_nbuckets(dict));
  iterator->dict = dict;
  iterator->index = static_cast<int>(h);
  return hashed_match_from(dict_buckets(dict)[h], name, iterator);
}

static symbol *iter_name_next_hashed(const char *name, dict_iterator *iterator)
{
  if (iterator->current == nullptr)
    return nullptr;
  // Resumes behind the last match. The caller must pass the same name as before, since the
  // iterator does not keep it.
  return hashed_match_from(iterator->current->hash_next, name, iterator);
}

static int size_hashed(const dictionary *dict)
{
  // The fixed record holds no symbol count, so its bucket count is what can be given without a
  // walk: 3 for 12 symbols.
  return dict->data.hashed.nbuckets;
}

static void free_obstack(dictionary *)
{
  // The record and its storage live in a pool and go with it.
}

static void add_symbol_nonexpandable(dictionary *, symbol *)
{
  internal_error(__FILE__, __LINE__, "dict_add_symbol: non-expandable dictionary");
}

static void free_hashed_expandable(dictionary *dict)
{
  // Frees the bucket array and the record. The symbols are not owned by the dictionary and stay.
  xfree(dict->data.hashed_expandable.buckets);
  xfree(dict);
}

// Rehashes into 2 * N + 1 buckets, walking every old chain from its head.
static void expand_hashtable(dictionary *dict)
{
  dictionary_hashed_expandable &h = dict->data.hashed_expandable;
  // Growth runs 10, 21, 43 and so on, which keeps rehashing rare as symbols are added.
  int new_nbuckets = 2 * h.nbuckets + 1;
  auto **new_buckets = static_cast<symbol **>(xcalloc(new_nbuckets, sizeof(symbol *)));
  for (int i = 0; i < h.nbuckets; ++i) {
    symbol *sym = h.buckets[i];
    while (sym != nullptr) {
      // The successor is read first because the insertion overwrites hash_next with the link of
      // the new chain.
      symbol *next = sym->hash_next;
      insert_symbol_hashed(new_buckets, new_nbuckets, sym);
      sym = next;
    }
  }
  xfree(h.buckets);
  h.buckets = new_buckets;
  h.nbuckets = new_nbuckets;
}

static void add_symbol_hashed_expandable(dictionary *dict, symbol *sym)
{
  dictionary_hashed_expandable &h = dict->data.hashed_expandable;
  // The new symbol is counted before the size test, so the table grows ahead of the insertion.
  // With 10 buckets the 50th symbol asks for 50 / 5 + 1 = 11, and the table goes to 21.
  h.nsyms++;
  if (h.nbuckets < dict_hashtable_size(h.nsyms))
    expand_hashtable(dict);
  insert_symbol_hashed(h.buckets, h.nbuckets, sym);
}

static int size_hashed_expandable(const dictionary *dict)
{
  return dict->data.hashed_expandable.nsyms;
}

/* Linear kinds.  */

static symbol *iterator_first_linear(const dictionary *dict, dict_iterator *iterator)
{
  iterator->dict = dict;
  // The index names the element just returned. In an empty array, null is returned here and again
  // by the next call, as 0 + 1 is not below 0.
  iterator->index = 0;
  iterator->current = nullptr;
  return dict->data.linear.nsyms > 0 ? dict->data.linear.syms[0] : nullptr;
}

static symbol *iterator_next_linear(dict_iterator *iterator)
{
  const dictionary *dict = iterator->dict;
  if (iterator->index + 1 >= dict->data.linear.nsyms) {
    // Parks the index past the end so that repeated calls keep returning null.
    iterator->index = dict->data.linear.nsyms;
    return nullptr;
  }
  return dict->data.linear.syms[++iterator->index];
}

static symbol *iter_match_linear(const char *name, dict_iterator *iterator)
{
  const dictionary *dict = iterator->dict;
  int nsyms = dict->data.linear.nsyms;
  // Starts one past the last match, which is why iter_name_first_linear sets the index to -1: the
  // first search then begins at element 0.
  for (int i = iterator->index + 1; i < nsyms; ++i) {
    symbol *sym = dict->data.linear.syms[i];
    if (strcmp_iw(SYMBOL_SEARCH_NAME(sym), name) == 0) {
      iterator->index = i;
      return sym;
    }
  }
  iterator->index = nsyms;
  return nullptr;
}

static symbol *iter_name_first_linear(const dictionary *dict, const char *name,
                                      dict_iterator *iterator)
{
  iterator->dict = dict;
  iterator->index = -1;
  iterator->current = nullptr;
  return iter_match_linear(name, iterator);
}

static symbol *iter_name_next_linear(const char *name, dict_iterator *iterator)
{
  return iter_match_linear(name, iterator);
}

static int size_linear(const dictionary *dict)
{
  return dict->data.linear.nsyms;
}

static void free_linear_expandable(dictionary *dict)
{
  xfree(dict->data.linear_expandable.syms);
  xfree(dict);
}

static void add_symbol_linear_expandable(dictionary *dict, symbol *sym)
{
  dictionary_linear_expandable &l = dict->data.linear_expandable;
  // The capacity doubles when full: the 11th symbol takes it from 10 to 20, the 21st to 40. The
  // array may move, so pointers into it do not survive an addition.
  if (l.nsyms + 1 > l.capacity) {
    l.capacity *= 2;
    l.syms = static_cast<symbol **>(xrealloc(l.syms, l.capacity * sizeof(symbol *)));
  }
  l.syms[l.nsyms++] = sym;
}

// The entries are matched by position, so all four tables must follow the field order of dict_ops.
static const dict_ops dict_hashed_vector = {
    DICT_HASHED,          free_obstack,           add_symbol_nonexpandable, iterator_first_hashed,
    iterator_next_hashed, iter_name_first_hashed, iter_name_next_hashed,    size_hashed,
};

static const dict_ops dict_hashed_expandable_vector = {
    DICT_HASHED_EXPANDABLE, free_hashed_expandable, add_symbol_hashed_expandable,
    iterator_first_hashed,  iterator_next_hashed,   iter_name_first_hashed,
    iter_name_next_hashed,  size_hashed_expandable,
};

static const dict_ops dict_linear_vector = {
    DICT_LINEAR,          free_obstack,           add_symbol_nonexpandable, iterator_first_linear,
    iterator_next_linear, iter_name_first_linear, iter_name_next_linear,    size_linear,
};

static const dict_ops dict_linear_expandable_vector = {
    DICT_LINEAR_EXPANDABLE,       free_linear_expandable,
    add_symbol_linear_expandable, iterator_first_linear,
    iterator_next_linear,         iter_name_first_linear,
    iter_name_next_linear,        size_linear,
};

/* Creation.  */

static int count_pending(const pending *list)
{
  int n = 0;
  for (const pending *p = list; p != nullptr; p = p->next)
    n += p->nsyms;
  return n;
}

dictionary *dict_create_hashed(objalloc *pool, const pending *symbol_list)
{
  auto *dict = static_cast<dictionary *>(pool_zalloc(pool, sizeof(dictionary)));
  dict->vector = &dict_hashed_vector;
  // The list is counted first because the number of buckets is settled before the first insertion
  // and stays fixed.
  int nbuckets = dict_hashtable_size(count_pending(symbol_list));
  auto **buckets = static_cast<symbol **>(pool_zalloc(pool, nbuckets * sizeof(symbol *)));
  dict->data.hashed.nbuckets = nbuckets;
  dict->data.hashed.buckets = buckets;
  // The newest link comes first and each is pushed from its last symbol
  // down, so every chain ends up in the order the builder received the
  // symbols: of two equal names the earlier one is found first.
  for (const pending *p = symbol_list; p != nullptr; p = p->next)
    for (int i = p->nsyms - 1; i >= 0; --i)
      insert_symbol_hashed(buckets, nbuckets, p->symbol[i]);
  return dict;
}

dictionary *dict_create_linear(objalloc *pool, const pending *symbol_list)
{
  auto *dict = static_cast<dictionary *>(pool_zalloc(pool, sizeof(dictionary)));
  dict->vector = &dict_linear_vector;
  int nsyms = count_pending(symbol_list);
  auto **syms = static_cast<symbol **>(pool_zalloc(pool, nsyms * sizeof(symbol *)));
  // Filled from the end: the array holds the symbols in arrival order.
  int j = nsyms - 1;
  // With a newest link {d, e} before an older link {a, b, c}, nsyms is 5: e goes to slot 4, d to
  // 3, then c, b and a to 2, 1 and 0.
  for (const pending *p = symbol_list; p != nullptr; p = p->next)
    for (int i = p->nsyms - 1; i >= 0; --i)
      syms[j--] = p->symbol[i];
  dict->data.linear.nsyms = nsyms;
  dict->data.linear.syms = syms;
  return dict;
}

dictionary *dict_create_hashed_expandable(void)
{
  auto *dict = static_cast<dictionary *>(xcalloc(1, sizeof(dictionary)));
  dict->vector = &dict_hashed_expandable_vector;
  dict->data.hashed_expandable.nbuckets = DICT_EXPANDABLE_INITIAL_CAPACITY;
  // The buckets must start as null, the mark of an empty chain. The linear kind can do with
  // uncleared storage, as its slots are read only below nsyms.
  dict->data.hashed_expandable.buckets =
      static_cast<symbol **>(xcalloc(DICT_EXPANDABLE_INITIAL_CAPACITY, sizeof(symbol *)));
  dict->data.hashed_expandable.nsyms = 0;
  return dict;
}

dictionary *dict_create_linear_expandable(void)
{
  auto *dict = static_cast<dictionary *>(xcalloc(1, sizeof(dictionary)));
  dict->vector = &dict_linear_expandable_vector;
  dict->data.linear_expandable.nsyms = 0;
  dict->data.linear_expandable.capacity = DICT_EXPANDABLE_INITIAL_CAPACITY;
  dict->data.linear_expandable.syms =
      static_cast<symbol **>(xmalloc(DICT_EXPANDABLE_INITIAL_CAPACITY * sizeof(symbol *)));
  return dict;
}

/* Dispatch.  */

void dict_free(dictionary *dict)
{
  dict->vector->free(dict);
}

void dict_add_symbol(dictionary *dict, symbol *sym)
{
  symbol_table_changes++;
  dict->vector->add_symbol(dict, sym);
}

int dict_size(const dictionary *dict)
{
  return dict->vector->size(dict);
}

enum dict_type dict_kind(const dictionary *dict)
{
  return dict->vector->type;
}

symbol *dict_iterator_first(const dictionary *dict, dict_iterator *iterator)
{
  return dict->vector->iterator_first(dict, iterator);
}

symbol *dict_iterator_next(dict_iterator *iterator)
{
  // The table is found through the iterator, so it must have gone through one of the "first"
  // routines.
  return iterator->dict->vector->iterator_next(iterator);
}

symbol *dict_iter_name_first(const dictionary *dict, const char *name, dict_iterator *iterator)
{
  return dict->vector->iter_name_first(dict, name, iterator);
}

symbol *dict_iter_name_first_hashed(const dictionary *dict, const char *name, unsigned int hash,
                                    dict_iterator *iterator)
{
  if (dict->vector->type != DICT_HASHED && dict->vector->type != DICT_HASHED_EXPANDABLE)
    return dict->vector->iter_name_first(dict, name, iterator);
  // HASH must be the whole hash, not yet reduced, because the bucket count differs between
  // dictionaries. The linear kinds have returned above without using it.
  unsigned int h = hash % static_cast<unsigned>(dict_nbuckets(dict));
  iterator->dict = dict;
  iterator->index = static_cast<int>(h);
  return hashed_match_from(dict_buckets(dict)[h], name, iterator);
}

symbol *dict_iter_name_next(const char *name, dict_iterator *iterator)
{
  return iterator->dict->vector->iter_name_next(name, iterator);
}

int dict_empty(const dictionary *dict)
{
  dict_iterator iter;
  // Tries to fetch a symbol instead of asking dict_size, which gives at least 1 for a fixed hashed
  // dictionary even when it holds nothing.
  return dict_iterator_first(dict, &iter) == nullptr;
}
