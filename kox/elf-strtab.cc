// ELF string tables with suffix merging.  Strings get provisional indices
// while they are added; finalising sorts them by their reversed text, lets
// a string that ends another share its bytes, and assigns offsets.
#include "kox/elf-strtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kox/libkox.h"

// One string of the table. While strings are added, len counts the NUL and u holds the array
// index. Finalising makes len negative for a string stored inside another, whose u points first to
// that host and then holds the final offset, and sets len to zero for a string without references.
struct elf_strtab_hash_entry {
  // Must stay the first member: the hash table hands out pointers to it that are cast to the whole
  // entry.
  kox_hash_entry root;
  int32_t len; // with the NUL while adding; negative: a suffix of another
  uint32_t refcount;
  union {
    kox_size_type index;
    elf_strtab_hash_entry *suffix;
    kox_size_type offset;
  } u;
};

// sec_size doubles as the state of the table: zero while strings may be added, the byte size of
// the section once finalised. Slot 0 of array is null, since index 0 means the empty string, so
// size starts at 1.
struct elf_strtab_hash {
  kox_hash_table table;
  kox_size_type size;
  kox_size_type alloced;
  kox_size_type sec_size;
  elf_strtab_hash_entry **array;
};

static kox_hash_entry *elf_strtab_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                               const char *string)
{
  if (entry == nullptr)
    entry = static_cast<kox_hash_entry *>(kox_hash_allocate(table, sizeof(elf_strtab_hash_entry)));
  if (entry == nullptr)
    return nullptr;
  entry = kox_hash_newfunc(entry, table, string);
  auto *ret = reinterpret_cast<elf_strtab_hash_entry *>(entry);
  ret->u.index = static_cast<kox_size_type>(-1);
  ret->refcount = 0;
  // A zero len marks an entry as new; _kox_elf_strtab_add then gives it a length and an index.
  ret->len = 0;
  return entry;
}

elf_strtab_hash *_kox_elf_strtab_init()
{
  auto *table = static_cast<elf_strtab_hash *>(kox_malloc(sizeof(elf_strtab_hash)));
  if (table == nullptr)
    return nullptr;
  if (!kox_hash_table_init(&table->table, elf_strtab_hash_newfunc)) {
    free(table);
    return nullptr;
  }
  table->sec_size = 0;
  table->size = 1;
  table->alloced = 64;
  table->array = static_cast<elf_strtab_hash_entry **>(kox_malloc(table->alloced * sizeof(void *)));
  if (table->array == nullptr) {
    kox_hash_table_free(&table->table);
    free(table);
    return nullptr;
  }
  table->array[0] = nullptr;
  return table;
}

void _kox_elf_strtab_free(elf_strtab_hash *tab)
{
  kox_hash_table_free(&tab->table);
  free(tab->array);
  free(tab);
}

// Returns the provisional index of STR and adds a reference each time; the same text gets the same
// index. The empty string is index 0 and is not counted. The result is -1 when memory runs out, a
// value that addref and delref ignore.
kox_size_type _kox_elf_strtab_add(elf_strtab_hash *tab, const char *str, bool copy)
{
  if (*str == '\0')
    return 0;
  if (tab->sec_size != 0)
    kox_assert("elf-strtab", __LINE__);
  auto *entry =
      reinterpret_cast<elf_strtab_hash_entry *>(kox_hash_lookup(&tab->table, str, true, copy));
  if (entry == nullptr)
    return static_cast<kox_size_type>(-1);
  ++entry->refcount;
  if (entry->len == 0) {
    entry->len = static_cast<int32_t>(strlen(str) + 1);
    if (tab->size == tab->alloced) {
      kox_size_type n = tab->alloced * 2;
      auto **a = static_cast<elf_strtab_hash_entry **>(kox_realloc(tab->array, n * sizeof(void *)));
      if (a == nullptr)
        return static_cast<kox_size_type>(-1);
      tab->array = a;
      tab->alloced = n;
    }
    entry->u.index = tab->size++;
    tab->array[entry->u.index] = entry;
  }
  return entry->u.index;
}

void _kox_elf_strtab_addref(elf_strtab_hash *tab, kox_size_type idx)
{
  if (idx == 0 || idx == static_cast<kox_size_type>(-1))
    return;
  if (idx >= tab->size || tab->sec_size != 0) {
    kox_assert("elf-strtab", __LINE__);
    return;
  }
  ++tab->array[idx]->refcount;
}

void _kox_elf_strtab_delref(elf_strtab_hash *tab, kox_size_type idx)
{
  if (idx == 0 || idx == static_cast<kox_size_type>(-1))
    return;
  if (idx >= tab->size || tab->sec_size != 0 || tab->array[idx]->refcount == 0) {
    kox_assert("elf-strtab", __LINE__);
    return;
  }
  --tab->array[idx]->refcount;
}

void _kox_elf_strtab_clear_all_refs(elf_strtab_hash *tab)
{
  for (kox_size_type idx = 1; idx < tab->size; ++idx)
    tab->array[idx]->refcount = 0;
}

kox_size_type _kox_elf_strtab_size(elf_strtab_hash *tab)
{
  return tab->sec_size ? tab->sec_size : tab->size;
}

// Each call gives back one reference, so a caller asks once for every reference it took;
// _kox_elf_strtab_emit expects the counts to have reached zero. Works only after finalising, since
// u holds no offset before that.
kox_size_type _kox_elf_strtab_offset(elf_strtab_hash *tab, kox_size_type idx)
{
  if (idx == 0)
    return 0;
  if (idx >= tab->size || tab->sec_size == 0 || tab->array[idx]->refcount == 0) {
    kox_assert("elf-strtab", __LINE__);
    return 0;
  }
  elf_strtab_hash_entry *entry = tab->array[idx];
  --entry->refcount;
  return entry->u.offset;
}

// Writes the leading NUL and then the strings that own their bytes, in index order, the same order
// in which finalising gave out the offsets. Suffixes (negative len) and dropped strings (zero len)
// write nothing.
bool _kox_elf_strtab_emit(kox *abfd, elf_strtab_hash *tab)
{
  kox_size_type off = 1;
  if (kox_bwrite("", 1, abfd) != 1)
    return false;
  for (kox_size_type i = 1; i < tab->size; ++i) {
    elf_strtab_hash_entry *e = tab->array[i];
    if (e->refcount != 0)
      kox_assert("elf-strtab", __LINE__);
    if (e->len <= 0)
      continue;
    kox_size_type len = static_cast<kox_size_type>(e->len);
    if (kox_bwrite(e->root.string, len, abfd) != len)
      return false;
    off += len;
  }
  if (off != tab->sec_size)
    kox_assert("elf-strtab", __LINE__);
  return true;
}

// Orders strings by their text read from the end; a string that ends
// another sorts first.
static bool reversed_less(const elf_strtab_hash_entry *a, const elf_strtab_hash_entry *b)
{
  int lenA = a->len, lenB = b->len;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(a->root.string) + lenA - 1;
  const unsigned char *t = reinterpret_cast<const unsigned char *>(b->root.string) + lenB - 1;
  int l = std::min(lenA, lenB);
  for (; l > 0; --l, --s, --t)
    if (*s != *t)
      return *s < *t;
  return lenA < lenB;
}

void _kox_elf_strtab_finalize(elf_strtab_hash *tab)
{
  std::vector<elf_strtab_hash_entry *> sorted;
  bool sort_ok = true;
  try {
    sorted.reserve(tab->size);
  } catch (...) {
    sort_ok = false;
  }
  for (kox_size_type i = 1; i < tab->size; ++i) {
    elf_strtab_hash_entry *e = tab->array[i];
    if (e->refcount != 0) {
      --e->len; // without the NUL while sorting
      if (sort_ok)
        sorted.push_back(e);
    } else {
      e->len = 0;
    }
  }
  if (sort_ok && !sorted.empty()) {
    // A string sorts before those that end in it, so the walk from the back meets a host before
    // its suffixes: "bar" and "foobar" agree as far as "bar" reaches, and the shorter one comes
    // first.
    std::sort(sorted.begin(), sorted.end(), reversed_less);
    elf_strtab_hash_entry *host = sorted.back();
    host->len++;
    for (size_t i = sorted.size() - 1; i-- > 0;) {
      elf_strtab_hash_entry *e = sorted[i];
      e->len++;
      int hostlen = host->len - 1;
      int elen = e->len - 1;
      if (elen < hostlen &&
          memcmp(e->root.string, host->root.string + (hostlen - elen), elen) == 0) {
        e->len = -e->len;
        e->u.suffix = host;
      } else {
        host = e;
      }
    }
  } else {
    for (elf_strtab_hash_entry *e : sorted)
      e->len++;
  }
  kox_size_type size = 1;
  // Hosts get their offsets first, starting at 1 behind the leading NUL, because the suffixes
  // below are placed relative to them.
  for (kox_size_type i = 1; i < tab->size; ++i) {
    elf_strtab_hash_entry *e = tab->array[i];
    if (e->refcount != 0 && e->len > 0) {
      e->u.offset = size;
      size += static_cast<kox_size_type>(e->len);
    }
  }
  tab->sec_size = size;
  for (kox_size_type i = 1; i < tab->size; ++i) {
    elf_strtab_hash_entry *e = tab->array[i];
    if (e->refcount != 0 && e->len < 0) {
      elf_strtab_hash_entry *h = e->u.suffix;
      // Both lengths include the NUL and e->len is negative: "bar" (-4) inside "foobar" (7) at
      // offset 1 lands at 1 + 3 = 4.
      e->u.offset = h->u.offset + static_cast<kox_size_type>(h->len + e->len);
    }
  }
}
