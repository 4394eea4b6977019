// Open-addressing hash tables of opaque entry pointers.
//
// Slots hold entry pointers; the value 0 marks an empty slot and 1
// (HTAB_DELETED_ENTRY) a removed one, so entries must be neither.  Probing
// is double hashing over a prime number of slots.  The table owns its
// record and its slot array, obtained through the allocation callbacks
// chosen at creation; the entries belong to the caller.
#ifndef UTILITY_HASHTAB_H
#define UTILITY_HASHTAB_H

#include <cstddef>
#include <cstdint>

using hashval_t = uint32_t;

// Hash of an entry or of a key.
using htab_hash = hashval_t (*)(const void *entry);
// (stored entry, key) -> nonzero when they match.
using htab_eq = int (*)(const void *entry, const void *key);
// Called on an entry when it leaves the table.
using htab_del = void (*)(void *entry);
// Traversal callback: (slot, argument) -> 0 to stop.
using htab_trav = int (*)(void **slot, void *arg);
// calloc- and free-shaped allocation callbacks.
using htab_alloc = void *(*)(size_t count, size_t size);
using htab_free = void (*)(void *ptr);
// The same with the caller's allocation data passed first.
using htab_alloc_with_arg = void *(*)(void *data, size_t count, size_t size);
using htab_free_with_arg = void (*)(void *data, void *ptr);

enum insert_option { NO_INSERT = 0, INSERT = 1 };

struct htab;
using htab_t = htab *;

#define HTAB_EMPTY_ENTRY ((void *)0)
#define HTAB_DELETED_ENTRY ((void *)1)

// Creation returns null when the allocator does (never for htab_create,
// whose checked allocator ends the program instead).  The slot count is the
// first table prime not below SIZE.
htab_t htab_create_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                         htab_alloc alloc_f, htab_free free_f);
htab_t htab_create_alloc_ex(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                            void *alloc_data, htab_alloc_with_arg alloc_f,
                            htab_free_with_arg free_f);
htab_t htab_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f);
htab_t htab_try_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f);
// Replaces the callbacks and the data-taking allocators; the plain
// allocation and free functions stay.
void htab_set_functions_ex(htab_t htab, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                           void *alloc_data, htab_alloc_with_arg alloc_f,
                           htab_free_with_arg free_f);

void htab_delete(htab_t htab);
void htab_empty(htab_t htab);

void *htab_find(htab_t htab, const void *key);
void *htab_find_with_hash(htab_t htab, const void *key, hashval_t hash);
// NO_INSERT: the slot of the equal entry, or null.  INSERT: that slot, or
// one reserved for the key which the caller must fill before the next
// operation; null only when growing the table ran out of memory.
void **htab_find_slot(htab_t htab, const void *key, insert_option insert);
void **htab_find_slot_with_hash(htab_t htab, const void *key, hashval_t hash, insert_option insert);

void htab_remove_elt(htab_t htab, const void *key);
void htab_remove_elt_with_hash(htab_t htab, const void *key, hashval_t hash);
// SLOT must point at a live entry of this table; anything else aborts.
void htab_clear_slot(htab_t htab, void **slot);

// Visits live entries in slot order until CALLBACK returns 0.  The plain
// form first rebuilds a sparse table (ignoring a failure to do so).
void htab_traverse(htab_t htab, htab_trav callback, void *arg);
void htab_traverse_noresize(htab_t htab, htab_trav callback, void *arg);

size_t htab_size(htab_t htab);
size_t htab_elements(htab_t htab);
double htab_collisions(htab_t htab);

// hash = hash * 67 + byte - 113 over the bytes, modulo 2^32.
hashval_t htab_hash_string(const void *string);
// Pointer identity, as hash and equality functions.
extern htab_hash htab_hash_pointer;
extern htab_eq htab_eq_pointer;
// Bob Jenkins' 1996 "lookup2" hash of LENGTH bytes; chain calls through
// INITVAL to hash composite keys.
hashval_t iterative_hash(const void *data, size_t length, hashval_t initval);

namespace htab_detail {
// The table primes in increasing order, and the division-free remainder
// of X by prime N (or by prime N less two) that probing uses; published
// so that tests can hold it against plain division.
constexpr unsigned prime_count = 30;
hashval_t prime(unsigned n);
hashval_t prime_remainder(unsigned n, hashval_t x, bool minus_two);
} // namespace htab_detail

#endif
