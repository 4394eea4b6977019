// Open addressing with double hashing.  The slot count is always a prime
// from a fixed table, so every step size below it visits every slot;
// removed entries leave a tombstone so that probe chains stay intact, and
// rebuilding (to grow, shrink or drop tombstones) re-hashes every entry.

#include "utility/hashtab.h"

#include "utility/xmalloc.h"

#include <cstdio>
#include <cstdlib>

struct htab {
  htab_hash hash_f;
  htab_eq eq_f;
  htab_del del_f;
  void **entries;
  uint32_t size;       // slot count, always a table prime
  uint32_t n_elements; // live entries plus tombstones
  uint32_t n_deleted;  // tombstones
  uint32_t searches;
  uint32_t collisions;
  htab_alloc alloc_f;
  htab_free free_f;
  void *alloc_arg;
  htab_alloc_with_arg alloc_with_arg_f;
  htab_free_with_arg free_with_arg_f;
  uint32_t size_prime_index;
};

namespace {

// A prime with what it takes to compute remainders by it, and by the prime
// less two, with a multiplication instead of a division.
struct prime_ent {
  hashval_t prime;
  hashval_t inv;    // multiplier for the prime
  hashval_t inv_m2; // multiplier for the prime - 2
  hashval_t shift;
};

constexpr unsigned bit_length(uint64_t v)
{
  unsigned n = 0;
  for (; v != 0; v >>= 1)
    n++;
  return n;
}

// With s + 1 the bit length of d - 1: floor(2^32 * (2^(s+1) - d) / d) + 1.
constexpr hashval_t reciprocal(uint64_t d)
{
  unsigned s1 = bit_length(d - 1);
  return static_cast<hashval_t>((((uint64_t{1} << s1) - d) << 32) / d + 1);
}

constexpr prime_ent make_prime(hashval_t p)
{
  // p and p - 2 have the same bit length for every prime of the table.
  return {p, reciprocal(p), reciprocal(p - 2), bit_length(p - 1) - 1};
}

// The largest prime below 2^k for k = 3 ... 32.
constexpr prime_ent prime_tab[] = {
    make_prime(7),          make_prime(13),          make_prime(31),        make_prime(61),
    make_prime(127),        make_prime(251),         make_prime(509),       make_prime(1021),
    make_prime(2039),       make_prime(4093),        make_prime(8191),      make_prime(16381),
    make_prime(32749),      make_prime(65521),       make_prime(131071),    make_prime(262139),
    make_prime(524287),     make_prime(1048573),     make_prime(2097143),   make_prime(4194301),
    make_prime(8388593),    make_prime(16777213),    make_prime(33554393),  make_prime(67108859),
    make_prime(134217689),  make_prime(268435399),   make_prime(536870909), make_prime(1073741789),
    make_prime(2147483647), make_prime(4294967291u),
};
constexpr unsigned n_primes = sizeof prime_tab / sizeof prime_tab[0];
static_assert(n_primes == htab_detail::prime_count);

// Division by an invariant integer: x mod d given d's reciprocal and shift.
inline hashval_t mod_1(hashval_t x, hashval_t y, hashval_t inv, hashval_t shift)
{
  hashval_t t1 = static_cast<hashval_t>((uint64_t{x} * inv) >> 32);
  hashval_t q = (t1 + ((x - t1) >> 1)) >> shift;
  return x - q * y;
}

inline hashval_t mod_prime(hashval_t h, const prime_ent &p)
{
  return mod_1(h, p.prime, p.inv, p.shift);
}

// 1 + h mod (p - 2): a step in 1 ... p - 2.
inline hashval_t step_for(hashval_t h, const prime_ent &p)
{
  return 1 + mod_1(h, p.prime - 2, p.inv_m2, p.shift);
}

// Index of the first table prime not below N; beyond the largest the
// request cannot be met and the process ends.
unsigned higher_prime_index(uint64_t n)
{
  unsigned low = 0, high = n_primes;
  while (low != high) {
    unsigned mid = low + (high - low) / 2;
    if (n > prime_tab[mid].prime)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == n_primes) {
    std::fprintf(stderr, "Cannot find prime bigger than %lu\n", static_cast<unsigned long>(n));
    std::abort();
  }
  return low;
}

bool is_live(const void *entry)
{
  return entry != HTAB_EMPTY_ENTRY && entry != HTAB_DELETED_ENTRY;
}

// Zeroed memory through the table's allocator: the data-taking one when
// it has that, else the plain one.
void *table_alloc(const htab *h, size_t count, size_t size)
{
  return h->alloc_with_arg_f ? h->alloc_with_arg_f(h->alloc_arg, count, size)
                             : h->alloc_f(count, size);
}

void **alloc_slots(const htab *h, size_t count)
{
  return static_cast<void **>(table_alloc(h, count, sizeof(void *)));
}

void free_block(htab *h, void *p)
{
  if (h->free_f)
    h->free_f(p);
  else if (h->free_with_arg_f)
    h->free_with_arg_f(h->alloc_arg, p);
}

// Where a rebuild puts ENTRY in the fresh slot array: the first empty slot
// of its probe sequence.  A fresh array holds no tombstones.
void **find_empty_slot_for_expand(htab *h, hashval_t hash)
{
  const prime_ent &p = prime_tab[h->size_prime_index];
  hashval_t index = mod_prime(hash, p);
  void **slot = h->entries + index;
  if (*slot == HTAB_EMPTY_ENTRY)
    return slot;
  if (*slot == HTAB_DELETED_ENTRY)
    std::abort();
  hashval_t step = step_for(hash, p);
  for (;;) {
    index += step;
    if (index >= p.prime)
      index -= p.prime;
    slot = h->entries + index;
    if (*slot == HTAB_EMPTY_ENTRY)
      return slot;
    if (*slot == HTAB_DELETED_ENTRY)
      std::abort();
  }
}

// Rebuilds the table: grows a full one, shrinks a sparse large one, and
// otherwise only drops the tombstones.  On allocation failure the table is
// left as it was and false returned.
bool htab_expand(htab *h)
{
  uint64_t live = uint64_t{h->n_elements} - h->n_deleted;
  unsigned index = h->size_prime_index;
  if (live * 2 > h->size || (live * 8 < h->size && h->size > 32))
    index = higher_prime_index(live * 2);
  hashval_t new_size = prime_tab[index].prime;

  void **new_entries = alloc_slots(h, new_size);
  if (new_entries == nullptr)
    return false;
  void **old_entries = h->entries;
  uint32_t old_size = h->size;
  h->entries = new_entries;
  h->size = new_size;
  h->size_prime_index = index;
  h->n_elements = static_cast<uint32_t>(live);
  h->n_deleted = 0;
  for (uint32_t i = 0; i < old_size; i++) {
    void *entry = old_entries[i];
    if (is_live(entry))
      *find_empty_slot_for_expand(h, h->hash_f(entry)) = entry;
  }
  free_block(h, old_entries);
  return true;
}

void delete_live_entries(htab *h)
{
  if (h->del_f == nullptr)
    return;
  for (uint32_t i = h->size; i-- > 0;)
    if (is_live(h->entries[i]))
      h->del_f(h->entries[i]);
}

// A table whose allocation callbacks are those of ALLOCATORS (all its
// other fields zero).  The record and the slot array come from them; when
// the slots cannot be had the record goes back and null is returned.
htab_t create_table(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                    const htab &allocators)
{
  unsigned index = higher_prime_index(size);
  auto *h = static_cast<htab *>(table_alloc(&allocators, 1, sizeof(htab)));
  if (h == nullptr)
    return nullptr;
  *h = allocators;
  h->size = prime_tab[index].prime;
  h->size_prime_index = index;
  h->entries = alloc_slots(h, h->size);
  if (h->entries == nullptr) {
    free_block(h, h);
    return nullptr;
  }
  h->hash_f = hash_f;
  h->eq_f = eq_f;
  h->del_f = del_f;
  return h;
}

} // namespace

htab_t htab_create_alloc(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                         htab_alloc alloc_f, htab_free free_f)
{
  htab allocators{};
  allocators.alloc_f = alloc_f;
  allocators.free_f = free_f;
  return create_table(size, hash_f, eq_f, del_f, allocators);
}

htab_t htab_create_alloc_ex(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                            void *alloc_data, htab_alloc_with_arg alloc_f,
                            htab_free_with_arg free_f)
{
  htab allocators{};
  allocators.alloc_arg = alloc_data;
  allocators.alloc_with_arg_f = alloc_f;
  allocators.free_with_arg_f = free_f;
  return create_table(size, hash_f, eq_f, del_f, allocators);
}

htab_t htab_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f)
{
  return htab_create_alloc(size, hash_f, eq_f, del_f, xcalloc, std::free);
}

htab_t htab_try_create(size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f)
{
  return htab_create_alloc(size, hash_f, eq_f, del_f, std::calloc, std::free);
}

void htab_set_functions_ex(htab_t h, htab_hash hash_f, htab_eq eq_f, htab_del del_f,
                           void *alloc_data, htab_alloc_with_arg alloc_f, htab_free_with_arg free_f)
{
  h->hash_f = hash_f;
  h->eq_f = eq_f;
  h->del_f = del_f;
  h->alloc_arg = alloc_data;
  h->alloc_with_arg_f = alloc_f;
  h->free_with_arg_f = free_f;
}

void htab_delete(htab_t h)
{
  delete_live_entries(h);
  free_block(h, h->entries);
  free_block(h, h);
}

void htab_empty(htab_t h)
{
  delete_live_entries(h);
  for (uint32_t i = 0; i < h->size; i++)
    h->entries[i] = HTAB_EMPTY_ENTRY;
  h->n_elements = 0;
  h->n_deleted = 0;
}

void *htab_find_with_hash(htab_t h, const void *key, hashval_t hash)
{
  h->searches++;
  const prime_ent &p = prime_tab[h->size_prime_index];
  hashval_t index = mod_prime(hash, p);
  void *entry = h->entries[index];
  if (entry == HTAB_EMPTY_ENTRY || (entry != HTAB_DELETED_ENTRY && h->eq_f(entry, key)))
    return entry;
  hashval_t step = step_for(hash, p);
  for (;;) {
    h->collisions++;
    index += step;
    if (index >= p.prime)
      index -= p.prime;
    entry = h->entries[index];
    if (entry == HTAB_EMPTY_ENTRY || (entry != HTAB_DELETED_ENTRY && h->eq_f(entry, key)))
      return entry;
  }
}

void *htab_find(htab_t h, const void *key)
{
  return htab_find_with_hash(h, key, h->hash_f(key));
}

void **htab_find_slot_with_hash(htab_t h, const void *key, hashval_t hash, insert_option insert)
{
  if (insert == INSERT && uint64_t{h->n_elements} * 4 >= uint64_t{h->size} * 3 && !htab_expand(h))
    return nullptr;

  h->searches++;
  const prime_ent &p = prime_tab[h->size_prime_index];
  hashval_t index = mod_prime(hash, p);
  hashval_t step = 0;
  void **first_deleted = nullptr;
  for (;;) {
    void **slot = h->entries + index;
    void *entry = *slot;
    if (entry == HTAB_EMPTY_ENTRY) {
      if (insert == NO_INSERT)
        return nullptr;
      if (first_deleted) {
        h->n_deleted--;
        *first_deleted = HTAB_EMPTY_ENTRY;
        return first_deleted;
      }
      h->n_elements++;
      return slot;
    }
    if (entry == HTAB_DELETED_ENTRY) {
      if (first_deleted == nullptr)
        first_deleted = slot;
    } else if (h->eq_f(entry, key)) {
      return slot;
    }
    if (step == 0)
      step = step_for(hash, p);
    h->collisions++;
    index += step;
    if (index >= p.prime)
      index -= p.prime;
  }
}

void **htab_find_slot(htab_t h, const void *key, insert_option insert)
{
  return htab_find_slot_with_hash(h, key, h->hash_f(key), insert);
}

void htab_remove_elt_with_hash(htab_t h, const void *key, hashval_t hash)
{
  void **slot = htab_find_slot_with_hash(h, key, hash, NO_INSERT);
  if (slot == nullptr)
    return;
  if (h->del_f)
    h->del_f(*slot);
  *slot = HTAB_DELETED_ENTRY;
  h->n_deleted++;
}

void htab_remove_elt(htab_t h, const void *key)
{
  htab_remove_elt_with_hash(h, key, h->hash_f(key));
}

void htab_clear_slot(htab_t h, void **slot)
{
  if (slot < h->entries || slot >= h->entries + h->size || !is_live(*slot)) {
    std::fputs("htab_clear_slot: slot holds no entry of this table\n", stderr);
    std::abort();
  }
  if (h->del_f)
    h->del_f(*slot);
  *slot = HTAB_DELETED_ENTRY;
  h->n_deleted++;
}

void htab_traverse_noresize(htab_t h, htab_trav callback, void *arg)
{
  for (uint32_t i = 0; i < h->size; i++)
    if (is_live(h->entries[i]) && !callback(&h->entries[i], arg))
      break;
}

void htab_traverse(htab_t h, htab_trav callback, void *arg)
{
  if (uint64_t{htab_elements(h)} * 8 < h->size)
    htab_expand(h);
  htab_traverse_noresize(h, callback, arg);
}

size_t htab_size(htab_t h)
{
  return h->size;
}

size_t htab_elements(htab_t h)
{
  return h->n_elements - h->n_deleted;
}

double htab_collisions(htab_t h)
{
  if (h->searches == 0)
    return 0.0;
  return static_cast<double>(h->collisions) / h->searches;
}

hashval_t htab_hash_string(const void *string)
{
  const unsigned char *p = static_cast<const unsigned char *>(string);
  hashval_t r = 0;
  for (; *p != 0; p++)
    r = r * 67 + *p - 113;
  return r;
}

namespace {

hashval_t hash_pointer(const void *p)
{
  auto word = static_cast<int32_t>(reinterpret_cast<uintptr_t>(p));
  return static_cast<hashval_t>(word >> 3);
}

int eq_pointer(const void *a, const void *b)
{
  return a == b;
}

// The mixing step of lookup2: every bit of a, b and c affects every bit of
// the result.
inline void mix(hashval_t &a, hashval_t &b, hashval_t &c)
{
  a -= b;
  a -= c;
  a ^= c >> 13;
  b -= c;
  b -= a;
  b ^= a << 8;
  c -= a;
  c -= b;
  c ^= b >> 13;
  a -= b;
  a -= c;
  a ^= c >> 12;
  b -= c;
  b -= a;
  b ^= a << 16;
  c -= a;
  c -= b;
  c ^= b >> 5;
  a -= b;
  a -= c;
  a ^= c >> 3;
  b -= c;
  b -= a;
  b ^= a << 10;
  c -= a;
  c -= b;
  c ^= b >> 15;
}

inline hashval_t le32(const unsigned char *k)
{
  return k[0] | hashval_t{k[1]} << 8 | hashval_t{k[2]} << 16 | hashval_t{k[3]} << 24;
}

} // namespace

htab_hash htab_hash_pointer = hash_pointer;
htab_eq htab_eq_pointer = eq_pointer;

hashval_t iterative_hash(const void *data, size_t length, hashval_t initval)
{
  const unsigned char *k = static_cast<const unsigned char *>(data);
  hashval_t a = 0x9e3779b9, b = 0x9e3779b9, c = initval;
  size_t len = length;
  for (; len >= 12; k += 12, len -= 12) {
    a += le32(k);
    b += le32(k + 4);
    c += le32(k + 8);
    mix(a, b, c);
  }
  c += static_cast<hashval_t>(length);
  // The tail: the lowest byte of c already holds the length, so c takes
  // the tail's bytes 8 to 10 from its second byte up.
  switch (len) {
  case 11: c += hashval_t{k[10]} << 24; [[fallthrough]];
  case 10: c += hashval_t{k[9]} << 16; [[fallthrough]];
  case 9: c += hashval_t{k[8]} << 8; [[fallthrough]];
  case 8: b += hashval_t{k[7]} << 24; [[fallthrough]];
  case 7: b += hashval_t{k[6]} << 16; [[fallthrough]];
  case 6: b += hashval_t{k[5]} << 8; [[fallthrough]];
  case 5: b += k[4]; [[fallthrough]];
  case 4: a += hashval_t{k[3]} << 24; [[fallthrough]];
  case 3: a += hashval_t{k[2]} << 16; [[fallthrough]];
  case 2: a += hashval_t{k[1]} << 8; [[fallthrough]];
  case 1: a += k[0]; break;
  default: break;
  }
  mix(a, b, c);
  return c;
}

hashval_t htab_detail::prime(unsigned n)
{
  return prime_tab[n].prime;
}

hashval_t htab_detail::prime_remainder(unsigned n, hashval_t x, bool minus_two)
{
  return minus_two ? step_for(x, prime_tab[n]) - 1 : mod_prime(x, prime_tab[n]);
}
