// Generic hash table.
#include "filetools/htable.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Keeps caller pointers in an array of buckets whose first cell lies inside the array, with
// colliding entries linked behind it. Lookup, insertion and removal share find_cell, which hashes
// to a bucket and walks its chain; the latter two then adjust the counts and may call
// htable_resize. Unlinked chain cells go onto the table's free list and are reused before malloc
// is called. Between calls, a null entry in a first cell marks an empty bucket, which has no
// chain.
struct cell {
  void *entry;
  cell *next;
};

const htable_tuning default_tuning = {0.0f, 1.0f, 0.8f, 1.414f, false};
const size_t max_buckets = 536870911; // 2^29 - 1

} // namespace

struct htable {
  cell *buckets;
  cell *bucket_limit;
  size_t bucket_count;
  // Counts buckets in use, not entries: three entries in one bucket add 1 here and 3 to
  // entry_count. Growth and shrinking are judged by this count.
  size_t buckets_used;
  size_t entry_count;
  // Held by pointer and not copied, so a later change to the caller's record affects a live table.
  const htable_tuning *tuning;
  htable_hasher hasher;
  htable_comparator comparator;
  htable_freer freer;
  cell *free_cells;
};

void htable_default_tuning(htable_tuning *tuning)
{
  *tuning = default_tuning;
}

// An invalid record is replaced by the defaults; the caller then fails.
static bool check_tuning(htable *table)
{
  const htable_tuning *t = table->tuning;
  const float epsilon = 0.1f;
  // The margins of 0.1 keep the limits apart; the shrink threshold, for one, must lie more than
  // 0.1 below the growth threshold.
  if (t->growth_threshold > epsilon && t->growth_threshold < 1.0f - epsilon &&
      t->growth_factor > 1.0f + epsilon && t->shrink_threshold >= 0.0f &&
      t->shrink_threshold + epsilon < t->shrink_factor && t->shrink_factor <= 1.0f &&
      t->shrink_threshold + epsilon < t->growth_threshold)
    return true;
  table->tuning = &default_tuning;
  return false;
}

static bool is_prime(size_t n)
{
  size_t divisor = 3;
  size_t square = divisor * divisor;
  while (square < n && n % divisor != 0) {
    divisor++;
    // Keeps square equal to divisor squared: from 3 and 9, divisor becomes 4, 9 + 16 gives 25, and
    // divisor becomes 5.
    square += 4 * divisor;
    divisor++;
  }
  // The loop also ends when square equals n, so the last divisor still has to be tested: 25 stops
  // at divisor 5 and is found composite.
  return n % divisor != 0;
}

size_t htable_next_prime(size_t candidate)
{
  // is_prime starts dividing at 3 and would call 3 itself composite, so small values are raised to
  // 11.
  if (candidate < 10)
    candidate = 11;
  candidate |= 1;
  while (candidate != SIZE_MAX && !is_prime(candidate))
    candidate += 2;
  return candidate;
}

// The bucket count for a requested size, or 0 when out of range.
static size_t compute_bucket_count(size_t candidate, const htable_tuning *t)
{
  if (!t->sizes_are_bucket_counts) {
    // The size is an entry count here and is scaled up to stay below the growth threshold: 100 at
    // 0.8 becomes about 125, and the next prime is 127.
    double wanted = (double)candidate / t->growth_threshold;
    if (wanted >= 4294967296.0)
      return 0;
    candidate = (size_t)wanted;
  }
  if (candidate > max_buckets)
    return 0;
  candidate = htable_next_prime(candidate);
  return candidate > max_buckets ? 0 : candidate;
}

// Returns null, with nothing left allocated, for a missing hasher or comparator, a bad tuning
// record, a size out of range or a failed allocation. With a null freer the table never frees
// entries.
htable *htable_create(size_t candidate, const htable_tuning *tuning, htable_hasher hasher,
                      htable_comparator comparator, htable_freer freer)
{
  if (!hasher || !comparator)
    return nullptr;
  htable *table = (htable *)malloc(sizeof *table);
  if (!table)
    return nullptr;
  table->tuning = tuning ? tuning : &default_tuning;
  if (!check_tuning(table)) {
    free(table);
    return nullptr;
  }
  table->bucket_count = compute_bucket_count(candidate, table->tuning);
  if (table->bucket_count == 0 ||
      !(table->buckets = (cell *)calloc(table->bucket_count, sizeof(cell)))) {
    free(table);
    return nullptr;
  }
  table->bucket_limit = table->buckets + table->bucket_count;
  table->buckets_used = 0;
  table->entry_count = 0;
  table->hasher = hasher;
  table->comparator = comparator;
  table->freer = freer;
  table->free_cells = nullptr;
  return table;
}

static cell *bucket_for(const htable *table, const void *entry)
{
  size_t index = table->hasher(entry, table->bucket_count);
  if (index >= table->bucket_count)
    abort(); // a hasher out of range is a programming error
  return table->buckets + index;
}

static cell *new_cell(htable *table)
{
  cell *c = table->free_cells;
  if (c) {
    table->free_cells = c->next;
    return c;
  }
  return (cell *)malloc(sizeof(cell));
}

static void release_cell(htable *table, cell *c)
{
  c->entry = nullptr;
  c->next = table->free_cells;
  table->free_cells = c;
}

// Finds ENTRY's equal in its bucket, unlinking it when REMOVE is set.
static void *find_cell(htable *table, const void *entry, cell **bucket_out, bool remove)
{
  // The bucket is passed back even without a match, so insertion can place the entry there and
  // removal can see whether it emptied.
  cell *bucket = bucket_for(table, entry);
  *bucket_out = bucket;
  if (!bucket->entry)
    return nullptr;
  if (entry == bucket->entry || table->comparator(entry, bucket->entry)) {
    void *found = bucket->entry;
    if (remove) {
      if (bucket->next) {
        // The first cell belongs to the bucket array and cannot be unlinked, so the second is
        // copied over it and recycled. Removing A from A, B, C leaves B in the array, followed by
        // C.
        cell *next = bucket->next;
        *bucket = *next;
        release_cell(table, next);
      } else {
        bucket->entry = nullptr;
      }
    }
    return found;
  }
  for (cell *c = bucket; c->next; c = c->next) {
    if (entry == c->next->entry || table->comparator(entry, c->next->entry)) {
      void *found = c->next->entry;
      if (remove) {
        cell *gone = c->next;
        c->next = gone->next;
        release_cell(table, gone);
      }
      return found;
    }
  }
  return nullptr;
}

void *htable_find(const htable *table, const void *entry)
{
  cell *bucket;
  // With remove false, find_cell leaves the table unchanged, which permits the cast.
  return find_cell(const_cast<htable *>(table), entry, &bucket, false);
}

// Moves every entry of SRC into DST, whose free list must already hold a
// cell for every entry that could end up chained.
static void transfer_entries(htable *dst, htable *src)
{
  for (cell *bucket = src->buckets; bucket < src->bucket_limit; bucket++) {
    if (!bucket->entry)
      continue;
    // Chained entries move before the first one. Their cells are relinked or released, so this
    // loop needs no allocation.
    for (cell *c = bucket->next; c;) {
      cell *next = c->next;
      cell *target = bucket_for(dst, c->entry);
      if (target->entry) {
        c->next = target->next;
        target->next = c;
      } else {
        target->entry = c->entry;
        dst->buckets_used++;
        release_cell(dst, c);
      }
      c = next;
    }
    cell *target = bucket_for(dst, bucket->entry);
    if (target->entry) {
      // The first entry has no separate cell to bring along, so a collision takes one from the
      // free list, at most one per used source bucket.
      cell *c = new_cell(dst);
      c->entry = bucket->entry;
      c->next = target->next;
      target->next = c;
    } else {
      target->entry = bucket->entry;
      dst->buckets_used++;
    }
    bucket->entry = nullptr;
    bucket->next = nullptr;
  }
}

// On false the entries and buckets are as before, though the free list may have grown.
bool htable_resize(htable *table, size_t candidate)
{
  size_t count = compute_bucket_count(candidate, table->tuning);
  if (count == 0)
    return false;
  if (count == table->bucket_count)
    return true;
  // Each head entry may need a cell in the new table; have them all in
  // hand first so the move itself cannot fail half-way.
  size_t spare = 0;
  for (cell *c = table->free_cells; c && spare < table->buckets_used; c = c->next)
    spare++;
  while (spare < table->buckets_used) {
    cell *c = (cell *)malloc(sizeof(cell));
    if (!c)
      return false;
    release_cell(table, c);
    spare++;
  }
  // The copy shares the hasher and free list but gets its own buckets, so bucket_for works with
  // the new count during the move. Its free list changes on the way and must be copied back.
  htable temp = *table;
  temp.bucket_count = count;
  temp.buckets = (cell *)calloc(count, sizeof(cell));
  if (!temp.buckets)
    return false;
  temp.bucket_limit = temp.buckets + count;
  temp.buckets_used = 0;
  transfer_entries(&temp, table);
  free(table->buckets);
  table->buckets = temp.buckets;
  table->bucket_limit = temp.bucket_limit;
  table->bucket_count = temp.bucket_count;
  table->buckets_used = temp.buckets_used;
  table->free_cells = temp.free_cells;
  return true;
}

// If an equal entry is already stored, that one is returned and the new one is not taken;
// comparing the result with the argument tells the cases apart.
void *htable_insert(htable *table, void *entry)
{
  if (!entry)
    abort(); // null entries cannot be told apart from empty buckets
  cell *bucket;
  if (void *found = find_cell(table, entry, &bucket, false))
    return found;
  if (bucket->entry) {
    // Chaining leaves buckets_used alone, so this path never triggers growth.
    cell *c = new_cell(table);
    if (!c)
      return nullptr;
    c->entry = entry;
    c->next = bucket->next;
    bucket->next = c;
    table->entry_count++;
    return entry;
  }
  bucket->entry = entry;
  table->entry_count++;
  table->buckets_used++;
  if (table->buckets_used > table->tuning->growth_threshold * table->bucket_count) {
    // The record may have changed since creation. If it no longer passes, the defaults replace it
    // and the threshold is tested again.
    check_tuning(table);
    const htable_tuning *t = table->tuning;
    if (table->buckets_used > t->growth_threshold * table->bucket_count) {
      // With 11 buckets and the defaults, the ninth used bucket exceeds 8.8; 11 * 1.414 * 0.8
      // truncates to 12, which htable_resize turns into 17 buckets.
      float size = table->bucket_count * t->growth_factor;
      if (!t->sizes_are_bucket_counts)
        size *= t->growth_threshold;
      if (size >= 4294967296.0f || !htable_resize(table, (size_t)size))
        return nullptr;
    }
  }
  return entry;
}

// Hands the stored entry back without calling the freer, so releasing it is up to the caller.
void *htable_remove(htable *table, const void *entry)
{
  cell *bucket;
  void *found = find_cell(table, entry, &bucket, true);
  if (!found)
    return nullptr;
  table->entry_count--;
  if (!bucket->entry) {
    table->buckets_used--;
    if (table->buckets_used < table->tuning->shrink_threshold * table->bucket_count) {
      check_tuning(table);
      const htable_tuning *t = table->tuning;
      if (table->buckets_used < t->shrink_threshold * table->bucket_count) {
        float size = table->bucket_count * t->shrink_factor;
        if (!t->sizes_are_bucket_counts)
          size *= t->growth_threshold;
        // The result can be ignored: after a failed shrink the table goes on at its old size.
        htable_resize(table, (size_t)size);
      }
    }
  }
  return found;
}

void htable_clear(htable *table)
{
  for (cell *bucket = table->buckets; bucket < table->bucket_limit; bucket++) {
    if (!bucket->entry)
      continue;
    cell *c = bucket->next;
    while (c) {
      cell *next = c->next;
      if (table->freer)
        table->freer(c->entry);
      release_cell(table, c);
      c = next;
    }
    if (table->freer)
      table->freer(bucket->entry);
    bucket->entry = nullptr;
    bucket->next = nullptr;
  }
  table->buckets_used = 0;
  table->entry_count = 0;
}

void htable_free(htable *table)
{
  // When htable_clear runs, it frees the entries and moves chain cells to the free list, so the
  // next loop finds no chains.
  if (table->freer && table->entry_count)
    htable_clear(table);
  for (cell *bucket = table->buckets; bucket < table->bucket_limit; bucket++) {
    for (cell *c = bucket->next; c;) {
      cell *next = c->next;
      free(c);
      c = next;
    }
  }
  for (cell *c = table->free_cells; c;) {
    cell *next = c->next;
    free(c);
    c = next;
  }
  free(table->buckets);
  free(table);
}

size_t htable_bucket_count(const htable *table)
{
  return table->bucket_count;
}
size_t htable_buckets_used(const htable *table)
{
  return table->buckets_used;
}
size_t htable_entry_count(const htable *table)
{
  return table->entry_count;
}

size_t htable_longest_chain(const htable *table)
{
  size_t longest = 0;
  for (cell *bucket = table->buckets; bucket < table->bucket_limit; bucket++) {
    if (!bucket->entry)
      continue;
    size_t n = 0;
    for (cell *c = bucket; c; c = c->next)
      n++;
    if (n > longest)
      longest = n;
  }
  return longest;
}

// Recounts and compares totals only; it does not test whether entries sit in the bucket they hash
// to.
bool htable_check(const htable *table)
{
  size_t used = 0, entries = 0;
  for (cell *bucket = table->buckets; bucket < table->bucket_limit; bucket++) {
    if (!bucket->entry)
      continue;
    used++;
    for (cell *c = bucket; c; c = c->next)
      entries++;
  }
  return used == table->buckets_used && entries == table->entry_count;
}

void *htable_first(const htable *table)
{
  for (cell *bucket = table->buckets; bucket < table->bucket_limit; bucket++)
    if (bucket->entry)
      return bucket->entry;
  return nullptr;
}

// Matches by pointer within the entry's bucket, so pass the stored pointer, not an equal one. When
// it is last in its chain, or not found, the walk goes on at the next used bucket.
void *htable_next(const htable *table, const void *entry)
{
  cell *bucket = bucket_for(table, entry);
  for (cell *c = bucket; c && c->entry; c = c->next)
    if (c->entry == entry && c->next)
      return c->next->entry;
  while (++bucket < table->bucket_limit)
    if (bucket->entry)
      return bucket->entry;
  return nullptr;
}

// A result equal to size can mean that entries were left out.
size_t htable_copy_entries(const htable *table, void **buffer, size_t size)
{
  size_t n = 0;
  for (cell *bucket = table->buckets; bucket < table->bucket_limit; bucket++) {
    if (!bucket->entry)
      continue;
    for (cell *c = bucket; c; c = c->next) {
      if (n >= size)
        return n;
      buffer[n++] = c->entry;
    }
  }
  return n;
}

// Stops at the first false from fn without counting that entry. fn must not insert or remove,
// since a resize frees the buckets being walked.
size_t htable_for_each(const htable *table, htable_processor fn, void *data)
{
  size_t n = 0;
  for (cell *bucket = table->buckets; bucket < table->bucket_limit; bucket++) {
    if (!bucket->entry)
      continue;
    for (cell *c = bucket; c; c = c->next) {
      if (!fn(c->entry, data))
        return n;
      n++;
    }
  }
  return n;
}

void htable_print_statistics(const htable *table, FILE *stream)
{
  fprintf(stream, "# entries:         %lu\n", (unsigned long)table->entry_count);
  fprintf(stream, "# buckets:         %lu\n", (unsigned long)table->bucket_count);
  fprintf(stream, "# buckets used:    %lu (%.2f%%)\n", (unsigned long)table->buckets_used,
          100.0 * table->buckets_used / table->bucket_count);
  fprintf(stream, "max bucket length: %lu\n", (unsigned long)htable_longest_chain(table));
}

// n must not be zero. For "ab" and n of 11, h goes from 97 % 11 = 9 to (9 * 31 + 98) % 11 = 3.
size_t string_hash_31(const char *text, size_t n)
{
  size_t h = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p; p++)
    h = (h * 31 + *p) % n;
  return h;
}

size_t string_hash_rot9(const char *text, size_t n)
{
  size_t h = 0;
  const int bits = sizeof(size_t) * 8;
  // The rotation by 9 wraps high bits round instead of losing them. Characters are read as signed,
  // so bytes above 127 add a negative value.
  for (const signed char *p = (const signed char *)text; *p; p++)
    h = ((h << 9) | (h >> (bits - 9))) + (size_t)(long)*p;
  return h % n;
}
