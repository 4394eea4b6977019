// Generic hash table of caller-owned entries with caller-supplied hashing,
// comparison and freeing: chained buckets, a free list of chain cells, and
// growth (and optional shrinking) governed by a tuning record.
#ifndef FILETOOLS_HTABLE_H
#define FILETOOLS_HTABLE_H

#include <cstddef>
#include <cstdio>

// Callers create a table from a size hint, their callbacks and an optional tuning record, which is
// kept by pointer and so has to outlive the table. Insertion hands back an equal entry that is
// already stored, and removal returns the entry without freeing it. Walks with htable_first and
// htable_next follow bucket order, which a resize changes.
struct htable_tuning {
  // At 0 removals never shrink the table, as no count is below zero.
  float shrink_threshold;
  float shrink_factor;
  float growth_threshold;
  float growth_factor;
  // When false, requested sizes count entries and are divided by growth_threshold to get buckets.
  bool sizes_are_bucket_counts;
};

using htable_hasher = size_t (*)(const void *entry, size_t bucket_count);
using htable_comparator = bool (*)(const void *a, const void *b);
using htable_freer = void (*)(void *entry);
using htable_processor = bool (*)(void *entry, void *data);

struct htable;

htable *htable_create(size_t candidate, const htable_tuning *tuning, htable_hasher hasher,
                      htable_comparator comparator, htable_freer freer);
void *htable_find(const htable *table, const void *entry);
void *htable_insert(htable *table, void *entry);
void *htable_remove(htable *table, const void *entry);
bool htable_resize(htable *table, size_t candidate);
void htable_free(htable *table);
void htable_clear(htable *table);

size_t htable_bucket_count(const htable *table);
size_t htable_buckets_used(const htable *table);
size_t htable_entry_count(const htable *table);
size_t htable_longest_chain(const htable *table);
bool htable_check(const htable *table);
void *htable_first(const htable *table);
void *htable_next(const htable *table, const void *entry);
size_t htable_copy_entries(const htable *table, void **buffer, size_t size);
size_t htable_for_each(const htable *table, htable_processor fn, void *data);
void htable_default_tuning(htable_tuning *tuning);
void htable_print_statistics(const htable *table, FILE *stream);
size_t htable_next_prime(size_t candidate);

size_t string_hash_31(const char *text, size_t n);
size_t string_hash_rot9(const char *text, size_t n);

#endif
