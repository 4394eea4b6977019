// The library's string hash table: entries are records that begin with a
// kox_hash_entry; keys and entries live in the table's own pool.
#include <cstring>

#include "kox/libkox.h"
#include "utility/objalloc.h"

static uint32_t kox_default_hash_table_size = 4051;

bool kox_hash_table_init_n(kox_hash_table *table,
                           kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                      const char *),
                           uint32_t size)
{
  table->pool = objalloc_create();
  if (table->pool == nullptr) {
    kox_set_error(kox_error_no_memory);
    return false;
  }
  size_t alloc = size_t{size} * sizeof(kox_hash_entry *);
  table->buckets = static_cast<kox_hash_entry **>(objalloc_alloc(table->pool, alloc));
  if (table->buckets == nullptr) {
    objalloc_free(table->pool);
    table->pool = nullptr;
    kox_set_error(kox_error_no_memory);
    return false;
  }
  memset(table->buckets, 0, alloc);
  table->size = size;
  table->count = 0;
  table->new_entry = newfunc;
  return true;
}

bool kox_hash_table_init(kox_hash_table *table,
                         kox_hash_entry *(*newfunc)(kox_hash_entry *, kox_hash_table *,
                                                    const char *))
{
  return kox_hash_table_init_n(table, newfunc, kox_default_hash_table_size);
}

void kox_hash_table_free(kox_hash_table *table)
{
  if (table->pool != nullptr)
    objalloc_free(table->pool);
  table->pool = nullptr;
}

uint32_t kox_hash_string(const char *string, size_t *len_out)
{
  const unsigned char *s = reinterpret_cast<const unsigned char *>(string);
  uint32_t hash = 0;
  unsigned c;
  while ((c = *s++) != '\0') {
    hash += c + (c << 17);
    hash ^= hash >> 2;
  }
  uint32_t len = static_cast<uint32_t>(s - reinterpret_cast<const unsigned char *>(string) - 1);
  hash += len + (len << 17);
  hash ^= hash >> 2;
  if (len_out)
    *len_out = len;
  return hash;
}

// Spreads the entries over a bucket array four times as large.  Entries of
// one hash value keep their order (names made twice stay adjacent, newest
// first), so lookups and walks over equal names find what they did before.
static void kox_hash_grow(kox_hash_table *table)
{
  if (table->size >= (1u << 26))
    return;
  uint32_t nsize = table->size * 4 + 1;
  auto **nb = static_cast<kox_hash_entry **>(
      objalloc_alloc(table->pool, size_t{nsize} * sizeof(kox_hash_entry *)));
  if (nb == nullptr)
    return; // the table keeps working with its old buckets
  auto **tails = static_cast<kox_hash_entry **>(
      objalloc_alloc(table->pool, size_t{nsize} * sizeof(kox_hash_entry *)));
  if (tails == nullptr)
    return;
  memset(nb, 0, size_t{nsize} * sizeof(kox_hash_entry *));
  memset(tails, 0, size_t{nsize} * sizeof(kox_hash_entry *));
  for (uint32_t i = 0; i < table->size; ++i) {
    kox_hash_entry *e = table->buckets[i];
    while (e != nullptr) {
      kox_hash_entry *next = e->next;
      uint32_t index = e->hash_value % nsize;
      e->next = nullptr;
      if (tails[index] == nullptr)
        nb[index] = e;
      else
        tails[index]->next = e;
      tails[index] = e;
      e = next;
    }
  }
  table->buckets = nb;
  table->size = nsize;
}

kox_hash_entry *kox_hash_lookup(kox_hash_table *table, const char *string, bool create, bool copy)
{
  size_t len;
  uint32_t hash = kox_hash_string(string, &len);
  uint32_t index = hash % table->size;
  for (kox_hash_entry *hashp = table->buckets[index]; hashp != nullptr; hashp = hashp->next)
    if (hashp->hash_value == hash && strcmp(hashp->string, string) == 0)
      return hashp;
  if (!create)
    return nullptr;
  kox_hash_entry *hashp = table->new_entry(nullptr, table, string);
  if (hashp == nullptr)
    return nullptr;
  if (copy) {
    char *nw = static_cast<char *>(objalloc_alloc(table->pool, len + 1));
    if (nw == nullptr) {
      kox_set_error(kox_error_no_memory);
      return nullptr;
    }
    memcpy(nw, string, len + 1);
    string = nw;
  }
  hashp->string = string;
  hashp->hash_value = hash;
  hashp->next = table->buckets[index];
  table->buckets[index] = hashp;
  if (++table->count > table->size * 2)
    kox_hash_grow(table);
  return hashp;
}

void kox_hash_replace(kox_hash_table *table, kox_hash_entry *old, kox_hash_entry *nw)
{
  uint32_t index = old->hash_value % table->size;
  for (kox_hash_entry **pph = &table->buckets[index]; *pph != nullptr; pph = &(*pph)->next) {
    if (*pph == old) {
      *pph = nw;
      return;
    }
  }
  _kox_abort("hash", __LINE__, "kox_hash_replace");
}

void *kox_hash_allocate(kox_hash_table *table, uint32_t size)
{
  void *ret = objalloc_alloc(table->pool, size ? size : 4);
  if (ret == nullptr && size != 0)
    kox_set_error(kox_error_no_memory);
  return ret;
}

kox_hash_entry *kox_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table, const char *)
{
  if (entry == nullptr)
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(kox_hash_entry)));
  return entry;
}

void kox_hash_traverse(kox_hash_table *table, bool (*func)(kox_hash_entry *, void *), void *info)
{
  for (uint32_t i = 0; i < table->size; ++i)
    for (kox_hash_entry *p = table->buckets[i]; p != nullptr; p = p->next)
      if (!func(p, info))
        return;
}

void kox_hash_set_default_size(uint32_t wanted)
{
  static const uint32_t hash_size_primes[] = {1021, 4051, 8599, 16699};
  for (uint32_t p : hash_size_primes) {
    if (wanted <= p) {
      kox_default_hash_table_size = p;
      return;
    }
  }
  kox_default_hash_table_size = 16699;
}

uint32_t kox_hash_get_default_size()
{
  return kox_default_hash_table_size;
}
