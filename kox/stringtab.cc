// String tables built while an output file is written: each name is added
// once, gets its offset, and the table is written in insertion order.
#include <cstdlib>
#include <cstring>

#include "kox/libkox.h"

// Collects the strings of an output table, assigning each its byte offset when it is added and
// writing them out later. Entries sit on a linked list in the order offsets were assigned, and a
// running size supplies the next offset. Emission walks that same list, so the written positions
// match the offsets already handed out. The hash table serves to find repeated strings, and it
// also provides the memory for entries and copied text.
struct strtab_hash_entry {
  kox_hash_entry root;
  kox_size_type index;
  strtab_hash_entry *next;
};

struct kox_strtab_hash {
  kox_hash_table table;
  kox_size_type size;
  strtab_hash_entry *first, *last;
  bool xcoff;
};

static kox_hash_entry *strtab_hash_newfunc(kox_hash_entry *entry, kox_hash_table *table,
                                           const char *string)
{
  auto *ret = reinterpret_cast<strtab_hash_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<strtab_hash_entry *>(kox_hash_allocate(table, sizeof(strtab_hash_entry)));
  if (ret == nullptr)
    return nullptr;
  kox_hash_newfunc(&ret->root, table, string);
  // All ones marks an entry that has no offset yet; the add routine uses it to tell a fresh entry
  // from a repeated string.
  ret->index = static_cast<kox_size_type>(-1);
  ret->next = nullptr;
  return &ret->root;
}

kox_strtab_hash *_kox_stringtab_init()
{
  auto *table = static_cast<kox_strtab_hash *>(kox_malloc(sizeof(kox_strtab_hash)));
  if (table == nullptr)
    return nullptr;
  if (!kox_hash_table_init(&table->table, strtab_hash_newfunc)) {
    free(table);
    return nullptr;
  }
  table->size = 0;
  table->first = table->last = nullptr;
  table->xcoff = false;
  return table;
}

kox_strtab_hash *_kox_xcoff_stringtab_init()
{
  kox_strtab_hash *ret = _kox_stringtab_init();
  if (ret != nullptr)
    ret->xcoff = true;
  return ret;
}

void _kox_stringtab_free(kox_strtab_hash *table)
{
  kox_hash_table_free(&table->table);
  free(table);
}

kox_size_type _kox_stringtab_add(kox_strtab_hash *tab, const char *str, bool hash, bool copy)
{
  strtab_hash_entry *entry;
  if (hash) {
    entry = reinterpret_cast<strtab_hash_entry *>(kox_hash_lookup(&tab->table, str, true, copy));
    if (entry == nullptr)
      return static_cast<kox_size_type>(-1);
  } else {
    // An unhashed string gets an entry that lookups cannot find, so equal strings added this way
    // each take their own space. Without a copy, the caller's text must stay valid until the table
    // is emitted.
    entry =
        static_cast<strtab_hash_entry *>(kox_hash_allocate(&tab->table, sizeof(strtab_hash_entry)));
    if (entry == nullptr)
      return static_cast<kox_size_type>(-1);
    if (copy) {
      size_t len = strlen(str) + 1;
      char *n = static_cast<char *>(kox_hash_allocate(&tab->table, static_cast<uint32_t>(len)));
      if (n == nullptr)
        return static_cast<kox_size_type>(-1);
      memcpy(n, str, len);
      str = n;
    }
    entry->root.string = str;
    entry->root.next = nullptr;
    entry->root.hash_value = 0;
    entry->index = static_cast<kox_size_type>(-1);
    entry->next = nullptr;
  }
  // Offsets count the terminating null. With the two-byte prefix, "abc" added first gets offset 2
  // and makes the size 6; "de" then gets 8 and makes it 11.
  if (entry->index == static_cast<kox_size_type>(-1)) {
    entry->index = tab->size;
    if (tab->xcoff)
      entry->index += 2;
    tab->size += static_cast<kox_size_type>(strlen(str) + 1);
    if (tab->xcoff)
      tab->size += 2;
    if (tab->first == nullptr)
      tab->first = entry;
    else
      tab->last->next = entry;
    tab->last = entry;
  }
  return entry->index;
}

kox_size_type _kox_stringtab_size(kox_strtab_hash *tab)
{
  return tab->size;
}

bool _kox_stringtab_emit(kox *abfd, kox_strtab_hash *tab)
{
  for (strtab_hash_entry *entry = tab->first; entry != nullptr; entry = entry->next) {
    const char *str = entry->root.string;
    kox_size_type len = static_cast<kox_size_type>(strlen(str) + 1);
    // The prefix holds the length including the null, and the offset given out points just past
    // it.
    if (tab->xcoff) {
      unsigned char buf[2];
      abfd->target_vector->putx16(len, buf);
      if (kox_bwrite(buf, 2, abfd) != 2)
        return false;
    }
    if (kox_bwrite(str, len, abfd) != len)
      return false;
  }
  return true;
}
