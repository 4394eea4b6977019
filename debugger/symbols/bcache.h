// The byte cache: keeps one copy of equal byte strings.  A caller hands in
// a block of bytes and gets back the cache's own copy, the same pointer for
// every equal block.  Copies live in the cache's storage pool and are freed
// only with the whole cache.
#ifndef DEBUGGER_BCACHE_H
#define DEBUGGER_BCACHE_H

#include <cstddef>
#include <cstdint>

struct objalloc;

// One stored object: a chain link, its length and the upper half of its
// hash, then the object's bytes.  Where pointers take eight bytes the
// header has two bytes of padding to spare, and they keep the lower half of
// the hash so that growing the bucket array need not hash the bytes again.
struct bcache_entry {
  bcache_entry *next;
  uint16_t length;
  uint16_t half_hash;
#if UINTPTR_MAX > 0xffffffffu
  uint16_t low_hash;
#endif
  // The object's bytes follow the header.
  unsigned char *object()
  {
    return reinterpret_cast<unsigned char *>(this + 1);
  }
};

// Bytes the statistics count for one entry's header.
constexpr unsigned BCACHE_ENTRY_OVERHEAD = 8;

// One chain of the cache.  HALF_HASH_BITS has bit (H & 63) set for every
// entry of half hash H in the chain, so a lookup whose bit is clear knows
// without walking the chain that none of its entries can match.
struct bcache_bucket {
  bcache_entry *head;
  uint64_t half_hash_bits;
};

struct byte_cache {
  objalloc *pool;
  size_t pool_bytes; // bytes the pool has handed out
  uint32_t num_buckets;
  bcache_bucket *bucket;
  uint32_t unique_count;
  uint32_t total_count;
  uint32_t unique_size;
  uint32_t total_size;
  uint32_t structure_size;
  uint32_t expand_count;
  uint32_t expand_hash_count;
  uint32_t half_hash_miss_count;
  // The hash the cache files its objects by (hash, unless the cache was
  // made with another).
  uint32_t (*hash_fn)(const void *addr, int length);
};

// A new, empty cache.
byte_cache *bcache_xmalloc(void);
// A new, empty cache filing its objects by HASH_FN.
byte_cache *bcache_xmalloc_hashed(uint32_t (*hash_fn)(const void *addr, int length));
// The cache's copy of the LENGTH bytes at ADDR (LENGTH < 65536).
const void *bcache(const void *addr, int length, byte_cache *cache);
const void *deprecated_bcache(const void *addr, int length, byte_cache *cache);
// For callers that store many objects in a row: the hash of the LENGTH
// bytes at ADDR, after asking the processor to fetch the bucket they fall
// into, so that the fetches of several objects overlap.
uint32_t bcache_prefetch(const void *addr, int length, byte_cache *cache);
// bcache_prefetch for an object whose hash (as the cache's hash function
// gives it) the caller has computed.  The bucket array the next insertion
// sees is warmed; an array about to grow is not worth warming.
inline void bcache_prefetch_hashed(uint32_t full_hash, const byte_cache *cache)
{
  if (cache->num_buckets != 0 && cache->unique_count < 5 * cache->num_buckets)
    __builtin_prefetch(&cache->bucket[full_hash % cache->num_buckets]);
}
// bcache, given the object's hash as bcache_prefetch returned it.
const void *bcache_hashed(const void *addr, int length, uint32_t full_hash, byte_cache *cache);
// bcache_hashed for an object known to be cached already as KNOWN (the
// result it would give): the cache counts the call as that lookup would,
// and is left as that lookup leaves it, without comparing contents.
const void *bcache_hashed_known(const void *known, int length, uint32_t full_hash,
                                byte_cache *cache);
// Gives CACHE the bucket array it would have grown to by the time it held
// COUNT objects, so that filling it does not grow the array step by step.
void bcache_reserve(byte_cache *cache, uint32_t count);
// Frees the cache with every copy; null is ignored.
void bcache_xfree(byte_cache *cache);
// Bytes currently allocated by the cache's pool.
int bcache_memory_used(byte_cache *cache);
// Prints the cache's statistics on the paged output under TYPE.
void print_bcache_statistics(byte_cache *cache, const char *type);
// The cache's 32-bit hash of LENGTH bytes.
uint32_t hash(const void *addr, int length);
// A 32-bit hash of LENGTH bytes taken four at a time: for caches of
// fixed-size records (partial symbols), whose bytes a hash by the byte
// would spend most of its time on.
uint32_t bcache_word_hash(const void *addr, int length);

// Prints "%3d%%\n" with PORTION * 100 / TOTAL, or "(not applicable)\n"
// when TOTAL is 0.
void print_ratio_percent(long portion, long total);

#endif
