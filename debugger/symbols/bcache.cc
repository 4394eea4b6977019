// The byte cache.  Entries are carved from one storage pool and never move,
// so the pointers it returns can be kept freely in symbol records; a
// 16-bit half hash in each entry rejects most non-matching entries of a
// chain without comparing bytes, a 64-bit summary of those half hashes in
// each bucket spares most lookups the walk of the chain altogether, and the
// bucket array grows so that chains stay shorter than five on average.

#include "debugger/symbols/bcache.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "debugger/base/utils.h"
#include "utility/objalloc.h"
#include "utility/xmalloc.h"

uint32_t hash(const void *addr, int length)
{
  const unsigned char *p = static_cast<const unsigned char *>(addr);
  uint32_t h = 0;
  for (int i = 0; i < length; i++) {
    h *= 16777619u;
    h ^= p[i];
  }
  return h;
}

uint32_t bcache_word_hash(const void *addr, int length)
{
  const unsigned char *p = static_cast<const unsigned char *>(addr);
  uint64_t h = 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(static_cast<uint32_t>(length));
  int i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  for (; i < length; i++)
    h = (h ^ p[i]) * 0x100000001b3ull;
  // Every input bit reaches the upper half (the half hash) and the lower
  // bits the bucket index depends on.
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return static_cast<uint32_t>(h);
}

// The bucket counts the array grows through: mostly primes, so that the
// modulo spreads the hashes.
static const uint32_t bucket_sizes[] = {
    1021,     2053,      4099,       8191,       16381,       32771,       65537,    131071,
    262144,   524287,    1048573,    2097143,    4194301,     8388617,     16777213, 33554467,
    67108859, 134217757, 268435459u, 536870923u, 1073741827u, 2147483659u,
};

static uint32_t next_bucket_count(uint32_t current)
{
  for (uint32_t size : bucket_sizes)
    if (size > current)
      return size;
  return current * 2;
}

static uint64_t half_hash_bit(uint16_t half_hash)
{
  return uint64_t{1} << (half_hash & 63);
}

// The full hash of a stored entry: kept in its header where there is room,
// else computed again from its bytes.
static uint32_t entry_hash([[maybe_unused]] const byte_cache *c, bcache_entry *e)
{
#if UINTPTR_MAX > 0xffffffffu
  return (static_cast<uint32_t>(e->half_hash) << 16) | e->low_hash;
#else
  return c->hash_fn(e->object(), e->length);
#endif
}

// Moves C's entries to a bucket array of NEW_COUNT buckets.
static void byte_cache_rehash(byte_cache *c, uint32_t new_count)
{
  auto *new_buckets = static_cast<bcache_bucket *>(xcalloc(new_count, sizeof(bcache_bucket)));
  c->structure_size += (new_count - c->num_buckets) * 4;

  // The chains of a group of buckets are followed side by side, one step
  // of each in turn, so that the processor fetches entries of several
  // chains at once; every entry is pushed onto the head of its new chain
  // as it is met.
  constexpr uint32_t LANES = 16;
  for (uint32_t base = 0; base < c->num_buckets; base += LANES) {
    uint32_t lanes = std::min(LANES, c->num_buckets - base);
    bcache_entry *cur[LANES];
    for (uint32_t j = 0; j < lanes; j++) {
      cur[j] = c->bucket[base + j].head;
      // The heads of the next group arrive while this one is walked.
      if (base + LANES + j < c->num_buckets && c->bucket[base + LANES + j].head != nullptr)
        __builtin_prefetch(c->bucket[base + LANES + j].head);
    }
    for (bool more = true; more;) {
      more = false;
      for (uint32_t j = 0; j < lanes; j++) {
        bcache_entry *e = cur[j];
        if (e == nullptr)
          continue;
        cur[j] = e->next;
        bcache_bucket &nb = new_buckets[entry_hash(c, e) % new_count];
        e->next = nb.head;
        nb.head = e;
        nb.half_hash_bits |= half_hash_bit(e->half_hash);
        more = true;
      }
    }
  }
  xfree(c->bucket);
  c->bucket = new_buckets;
  c->num_buckets = new_count;
}

static void byte_cache_expand(byte_cache *c)
{
  c->expand_count++;
  c->expand_hash_count += c->unique_count;
  byte_cache_rehash(c, next_bucket_count(c->num_buckets));
}

void bcache_reserve(byte_cache *cache, uint32_t count)
{
  // The bucket count the array would have grown to by the time it held
  // COUNT objects: it grows when an object comes to a cache that holds
  // five for each bucket.
  uint32_t wanted = cache->num_buckets;
  while (count > uint64_t{5} * wanted && wanted < bucket_sizes[std::size(bucket_sizes) - 1])
    wanted = next_bucket_count(wanted);
  if (wanted != cache->num_buckets)
    byte_cache_rehash(cache, wanted);
}

static void *pool_alloc(byte_cache *c, size_t length)
{
  void *p = objalloc_alloc(c->pool, length);
  if (p == nullptr)
    nomem(static_cast<long>(length));
  c->pool_bytes += objalloc_align_length(length);
  return p;
}

static const void *byte_cache_intern(const void *addr, int length, uint32_t full_hash,
                                     byte_cache *c)
{
  kiv_assert(length >= 0 && length < 65536);
  if (c->unique_count >= 5 * c->num_buckets)
    byte_cache_expand(c);

  c->total_size += length;
  c->total_count++;

  uint16_t half_hash = static_cast<uint16_t>(full_hash >> 16);
  bcache_bucket &bucket = c->bucket[full_hash % c->num_buckets];
  uint64_t bit = half_hash_bit(half_hash);

  // Only a chain holding an entry of the same half hash needs walking;
  // most new objects are stored without touching any other entry.
  if ((bucket.half_hash_bits & bit) != 0) {
    for (bcache_entry *e = bucket.head; e != nullptr; e = e->next) {
      if (e->half_hash != half_hash)
        continue;
      if (e->length == length && std::memcmp(e->object(), addr, length) == 0)
        return e->object();
      c->half_hash_miss_count++;
    }
  }

  auto *e = static_cast<bcache_entry *>(pool_alloc(c, sizeof(bcache_entry) + length));
  std::memcpy(e->object(), addr, length);
  e->length = static_cast<uint16_t>(length);
  e->half_hash = half_hash;
#if UINTPTR_MAX > 0xffffffffu
  e->low_hash = static_cast<uint16_t>(full_hash);
#endif
  e->next = bucket.head;
  bucket.head = e;
  bucket.half_hash_bits |= bit;
  c->unique_count++;
  c->unique_size += length;
  c->structure_size += BCACHE_ENTRY_OVERHEAD + length;
  return e->object();
}

const void *bcache(const void *addr, int length, byte_cache *cache)
{
  return byte_cache_intern(addr, length, cache->hash_fn(addr, length), cache);
}

const void *deprecated_bcache(const void *addr, int length, byte_cache *cache)
{
  return byte_cache_intern(addr, length, cache->hash_fn(addr, length), cache);
}

uint32_t bcache_prefetch(const void *addr, int length, byte_cache *cache)
{
  uint32_t full_hash = cache->hash_fn(addr, length);
  bcache_prefetch_hashed(full_hash, cache);
  return full_hash;
}

const void *bcache_hashed(const void *addr, int length, uint32_t full_hash, byte_cache *cache)
{
  return byte_cache_intern(addr, length, full_hash, cache);
}

const void *bcache_hashed_known(const void *known, int length, uint32_t full_hash, byte_cache *c)
{
  kiv_assert(length >= 0 && length < 65536);
  if (c->unique_count >= 5 * c->num_buckets)
    byte_cache_expand(c);
  uint16_t half_hash = static_cast<uint16_t>(full_hash >> 16);
  bcache_bucket &bucket = c->bucket[full_hash % c->num_buckets];
  // The lookup would walk the chain to the one entry of these contents,
  // counting the entries of the same half hash it passes.
  long passed = 0;
  for (bcache_entry *e = bucket.head; e != nullptr; e = e->next) {
    if (e->half_hash != half_hash)
      continue;
    if (e->object() == known) {
      c->total_size += length;
      c->total_count++;
      c->half_hash_miss_count += passed;
      return known;
    }
    passed++;
  }
  // Not in the cache after all: the full lookup enters it.
  return byte_cache_intern(known, length, full_hash, c);
}

byte_cache *bcache_xmalloc(void)
{
  return bcache_xmalloc_hashed(hash);
}

byte_cache *bcache_xmalloc_hashed(uint32_t (*hash_fn)(const void *addr, int length))
{
  auto *c = static_cast<byte_cache *>(xcalloc(1, sizeof(byte_cache)));
  c->pool = objalloc_create();
  if (c->pool == nullptr)
    nomem(0);
  c->hash_fn = hash_fn;
  return c;
}

void bcache_xfree(byte_cache *cache)
{
  if (cache == nullptr)
    return;
  objalloc_free(cache->pool);
  xfree(cache->bucket);
  xfree(cache);
}

int bcache_memory_used(byte_cache *cache)
{
  return static_cast<int>(cache->pool_bytes);
}

void print_ratio_percent(long portion, long total)
{
  if (total == 0) {
    printf_filtered("(not applicable)\n");
    return;
  }
  long double ratio = static_cast<long double>(portion) * 100 / total;
  printf_filtered("%3d%%\n", static_cast<int>(ratio));
}

void print_bcache_statistics(byte_cache *c, const char *type)
{
  std::vector<int> chain_length(c->num_buckets);
  std::vector<int> entry_size(c->unique_count);
  int occupied_buckets = 0;
  uint32_t stringi = 0;
  for (uint32_t b = 0; b < c->num_buckets; b++) {
    kiv_assert(b < c->num_buckets);
    int length = 0;
    for (bcache_entry *e = c->bucket[b].head; e != nullptr; e = e->next) {
      kiv_assert(stringi < c->unique_count);
      entry_size[stringi++] = e->length;
      length++;
    }
    chain_length[b] = length;
    if (length > 0)
      occupied_buckets++;
  }
  std::sort(chain_length.begin(), chain_length.end());
  std::sort(entry_size.begin(), entry_size.end());

  int median_chain = 0, max_chain = 0, median_entry = 0, max_entry = 0;
  if (c->num_buckets > 0) {
    median_chain = chain_length[c->num_buckets / 2];
    max_chain = chain_length.back();
  }
  if (c->unique_count > 0) {
    median_entry = entry_size[c->unique_count / 2];
    max_entry = entry_size.back();
  }

  printf_filtered("  Cached '%s' statistics:\n", type);
  printf_filtered("    Total object count:  %ld\n", static_cast<long>(c->total_count));
  printf_filtered("    Unique object count: %lu\n", static_cast<unsigned long>(c->unique_count));
  printf_filtered("    Percentage of duplicates, by count: ");
  print_ratio_percent(static_cast<long>(c->total_count) - c->unique_count, c->total_count);
  printf_filtered("\n");

  printf_filtered("    Total object size:   %ld\n", static_cast<long>(c->total_size));
  printf_filtered("    Unique object size:  %ld\n", static_cast<long>(c->unique_size));
  printf_filtered("    Percentage of duplicates, by size:  ");
  print_ratio_percent(static_cast<long>(c->total_size) - c->unique_size, c->total_size);
  printf_filtered("\n");

  printf_filtered("    Max entry size:     %d\n", max_entry);
  printf_filtered("    Average entry size: ");
  if (c->unique_count > 0)
    printf_filtered("%ld\n", static_cast<long>(c->unique_size / c->unique_count));
  else
    printf_filtered("(not applicable)\n");
  printf_filtered("    Median entry size:  %d\n", median_entry);
  printf_filtered("\n");

  printf_filtered("    Total memory used by bcache, including overhead: %ld\n",
                  static_cast<long>(c->structure_size));
  printf_filtered("    Percentage memory overhead: ");
  print_ratio_percent(static_cast<long>(c->structure_size) - c->unique_size, c->unique_size);
  printf_filtered("    Net memory savings:         ");
  print_ratio_percent(static_cast<long>(c->total_size) - c->structure_size, c->total_size);
  printf_filtered("\n");

  printf_filtered("    Hash table size:           %3d\n", static_cast<int>(c->num_buckets));
  printf_filtered("    Hash table expands:        %lu\n",
                  static_cast<unsigned long>(c->expand_count));
  printf_filtered("    Hash table hashes:         %lu\n",
                  static_cast<unsigned long>(c->total_count + c->expand_hash_count));
  printf_filtered("    Half hash misses:          %lu\n",
                  static_cast<unsigned long>(c->half_hash_miss_count));
  printf_filtered("    Hash table population:     ");
  print_ratio_percent(occupied_buckets, c->num_buckets);
  printf_filtered("    Median hash chain length:  %3d\n", median_chain);
  printf_filtered("    Average hash chain length: ");
  if (c->num_buckets > 0)
    printf_filtered("%3lu\n", static_cast<unsigned long>(c->unique_count / c->num_buckets));
  else
    printf_filtered("(not applicable)\n");
  printf_filtered("    Maximum hash chain length: %3d\n", max_chain);
  printf_filtered("\n");
}
