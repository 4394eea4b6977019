// Mergeable sections.  Every group of compatible input sections shares one
// hash table of entries (constants, or strings with their terminator).  An
// entry is kept by the first section that holds it; later copies map onto
// it.  For strings, an entry that is the tail of a longer one becomes a
// suffix of it and takes no room of its own.
#include "kox/merge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kox/elf-kox.h"
#include "kox/elf-link.h"
#include "kox/libkox.h"

struct merge_entry {
  kox_hash_entry root; // root.string points at the entry's bytes
  uint32_t len;        // bytes with the terminator; 0 marks a dead copy
  uint32_t alignment;  // bytes; 0 once a suffix of another entry (or dead)
  union {
    kox_size_type index; // offset in the output of its section
    merge_entry *suffix; // the longer entry it is the tail of
  } u;
  merge_section *secinfo; // the section that keeps it
  merge_entry *next;      // first-seen order
};

struct merge_table {
  kox_hash_table table;
  kox_size_type size; // entries counted
  merge_entry *first, *last;
  uint32_t entsize;
  bool strings;
};

struct merge_group {
  merge_group *next;
  merge_section *chain; // ring: points at the newest, whose next is the oldest
  merge_table *htab;
};

struct merge_section {
  merge_section *next;
  kox_section *sec;
  void **psecinfo;
  merge_table *htab;
  merge_entry *first_str; // first entry kept for this section, or none
  unsigned char *contents;
};

namespace {

constexpr const char *MODULE = "merge.cc";

kox_hash_entry *merge_newfunc(kox_hash_entry *entry, kox_hash_table *table, const char *string)
{
  auto *ret = reinterpret_cast<merge_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<merge_entry *>(kox_hash_allocate(table, sizeof(merge_entry)));
  if (ret == nullptr)
    return nullptr;
  kox_hash_newfunc(&ret->root, table, string);
  ret->len = 0;
  ret->alignment = 0;
  ret->u.suffix = nullptr;
  ret->secinfo = nullptr;
  ret->next = nullptr;
  return &ret->root;
}

merge_table *merge_table_create(uint32_t entsize, bool strings)
{
  auto *t = static_cast<merge_table *>(kox_malloc(sizeof(merge_table)));
  if (t == nullptr)
    return nullptr;
  if (!kox_hash_table_init(&t->table, merge_newfunc)) {
    free(t);
    return nullptr;
  }
  t->size = 0;
  t->first = t->last = nullptr;
  t->entsize = entsize;
  t->strings = strings;
  return t;
}

inline uint32_t hash_byte(uint32_t h, unsigned char c)
{
  h += c + (uint32_t{c} << 17);
  return h ^ (h >> 2);
}

inline uint32_t hash_count(uint32_t h, uint32_t n)
{
  return h + n + (n << 17);
}

bool char_is_zero(const unsigned char *p, uint32_t entsize)
{
  for (uint32_t i = 0; i < entsize; ++i)
    if (p[i] != 0)
      return false;
  return true;
}

// Hash and length of the entry at P.  Registration made sure that every
// string section ends with a zero character and that a constant section
// is a whole number of entries, so the scans stay inside the contents.
uint32_t entry_hash(const merge_table *t, const unsigned char *p, uint32_t *len)
{
  uint32_t h = 0;
  uint32_t e = t->entsize;
  if (!t->strings) {
    for (uint32_t i = 0; i < e; ++i)
      h = hash_byte(h, p[i]);
    *len = e;
    return h;
  }
  uint32_t n = 0;
  if (e == 1) {
    for (; p[n] != 0; ++n)
      h = hash_byte(h, p[n]);
  } else {
    for (; !char_is_zero(p + uint64_t{n} * e, e); ++n)
      for (uint32_t i = 0; i < e; ++i)
        h = hash_byte(h, p[uint64_t{n} * e + i]);
  }
  h = hash_count(h, n);
  *len = (n + 1) * e;
  return h ^ (h >> 2);
}

// Finds the entry for the bytes at P with at least ALIGNMENT; with CREATE
// a weaker-aligned copy is killed and a new entry made.
merge_entry *merge_lookup(merge_table *t, const unsigned char *p, uint32_t alignment, bool create)
{
  uint32_t len;
  uint32_t h = entry_hash(t, p, &len);
  uint32_t bucket = h % t->table.size;
  for (kox_hash_entry *he = t->table.buckets[bucket]; he != nullptr; he = he->next) {
    auto *e = reinterpret_cast<merge_entry *>(he);
    if (he->hash_value != h || e->len != len || memcmp(he->string, p, len) != 0)
      continue;
    if (e->alignment >= alignment)
      return e;
    if (!create)
      return nullptr;
    e->len = 0;
    e->alignment = 0;
    break;
  }
  if (!create)
    return nullptr;
  auto *e = reinterpret_cast<merge_entry *>(merge_newfunc(nullptr, &t->table, nullptr));
  if (e == nullptr)
    return nullptr;
  e->root.string = reinterpret_cast<const char *>(p);
  e->root.hash_value = h;
  e->len = len;
  e->alignment = alignment;
  e->root.next = t->table.buckets[bucket];
  t->table.buckets[bucket] = &e->root;
  return e;
}

merge_entry *merge_add(merge_table *t, const unsigned char *p, uint32_t alignment,
                       merge_section *secinfo)
{
  merge_entry *e = merge_lookup(t, p, alignment, true);
  if (e == nullptr)
    return nullptr;
  if (e->secinfo == nullptr) {
    ++t->size;
    e->secinfo = secinfo;
    if (t->first == nullptr)
      t->first = e;
    else
      t->last->next = e;
    t->last = e;
  }
  return e;
}

// Enters the entries of one section into its group's table.
bool record_section(merge_section *secinfo)
{
  merge_table *t = secinfo->htab;
  kox_section *sec = secinfo->sec;
  uint32_t e = t->entsize;
  uint32_t align = 1u << sec->alignment_power;
  uint32_t mask = align - 1;
  const unsigned char *start = secinfo->contents;
  const unsigned char *end = start + sec->raw_size;

  if (!t->strings) {
    for (const unsigned char *p = start; end - p >= static_cast<ptrdiff_t>(e); p += e)
      if (merge_add(t, p, 1, secinfo) == nullptr)
        return false;
    return true;
  }
  bool nul_added = false;
  for (const unsigned char *p = start; p < end;) {
    auto off = static_cast<uint32_t>(p - start);
    uint32_t a = off & -off;
    if (off == 0 || a > mask)
      a = align;
    merge_entry *ent = merge_add(t, p, a, secinfo);
    if (ent == nullptr)
      return false;
    p += ent->len;
    for (; p < end && char_is_zero(p, e); p += e) {
      if (!nul_added && ((p - start) & mask) == 0) {
        nul_added = true;
        if (merge_add(t, p, align, secinfo) == nullptr)
          return false;
      }
    }
  }
  return true;
}

// Gives every live entry its offset in its section and every section its
// merged size.
void lay_out_entries(merge_table *t)
{
  merge_section *cur = nullptr;
  kox_size_type size = 0;
  for (merge_entry *e = t->first; e != nullptr; e = e->next) {
    if (e->alignment == 0)
      continue;
    if (e->secinfo != cur) {
      if (cur != nullptr)
        cur->sec->size = size;
      cur = e->secinfo;
      cur->first_str = e;
      size = 0;
    }
    size = (size + e->alignment - 1) & -e->alignment;
    e->u.index = size;
    size += e->len;
  }
  if (cur != nullptr)
    cur->sec->size = size;
}

// Order for tail sharing: strings compared from their last byte backwards,
// a tail before the strings that end with it.
struct tail_order {
  uint32_t modulo; // common alignment above the character size, or 0

  bool operator()(const merge_entry *a, const merge_entry *b) const
  {
    if (modulo != 0 && a->len % modulo != b->len % modulo)
      return a->len % modulo < b->len % modulo;
    auto *s = reinterpret_cast<const unsigned char *>(a->root.string) + a->len;
    auto *t = reinterpret_cast<const unsigned char *>(b->root.string) + b->len;
    uint32_t n = std::min(a->len, b->len);
    for (uint32_t i = 0; i < n; ++i) {
      unsigned char c = *--s, d = *--t;
      if (c != d)
        return c < d;
    }
    return a->len < b->len;
  }
};

void find_suffixes(merge_table *t)
{
  uint32_t e = t->entsize;
  std::vector<merge_entry *> array;
  try {
    array.reserve(t->size);
  } catch (const std::bad_alloc &) {
    return;
  }
  uint32_t common = 0;
  bool mixed = false;
  for (merge_entry *ent = t->first; ent != nullptr; ent = ent->next) {
    if (ent->alignment == 0)
      continue;
    if (array.size() == array.capacity())
      break; // more live entries than counted cannot happen; stay in bounds
    ent->len -= e;
    array.push_back(ent);
    if (common == 0)
      common = ent->alignment;
    else if (common != ent->alignment)
      mixed = true;
  }
  if (array.empty())
    return;
  std::sort(array.begin(), array.end(), tail_order{!mixed && common > e ? common : 0});

  merge_entry *cmp = array.back();
  cmp->len += e;
  for (size_t i = array.size() - 1; i-- > 0;) {
    merge_entry *ent = array[i];
    ent->len += e;
    auto *cs = reinterpret_cast<const unsigned char *>(cmp->root.string);
    if (cmp->alignment >= ent->alignment && (cmp->len - ent->len) % ent->alignment == 0 &&
        ent->len < cmp->len && memcmp(cs + cmp->len - ent->len, ent->root.string, ent->len) == 0) {
      ent->u.suffix = cmp;
      ent->alignment = 0;
    } else {
      cmp = ent;
    }
  }
}

// Takes suffixes and dead copies out of the first-seen order; a suffix
// gets the place of the tail of its longer entry.
void settle_suffixes(merge_table *t)
{
  merge_entry **link = &t->first;
  t->last = nullptr;
  for (merge_entry *ent = t->first; ent != nullptr; ent = ent->next) {
    if (ent->alignment != 0) {
      *link = ent;
      link = &ent->next;
      t->last = ent;
      continue;
    }
    if (ent->len == 0)
      continue;
    merge_entry *cmp = ent->u.suffix;
    ent->secinfo = cmp->secinfo;
    ent->alignment = cmp->alignment;
    ent->u.index = cmp->u.index + (cmp->len - ent->len);
  }
  *link = nullptr;
}

void clear_group_slots(merge_group *g)
{
  for (merge_section *s = g->chain; s != nullptr; s = s->next)
    *s->psecinfo = nullptr;
}

void merge_one_group(kox *abfd, kox_link_request *info, merge_group *g,
                     void (*remove_hook)(kox *, kox_section *))
{
  // Cut the ring into a list, oldest first.
  merge_section *newest = g->chain;
  g->chain = newest->next;
  newest->next = nullptr;

  for (merge_section *s = g->chain; s != nullptr; s = s->next) {
    if (s->sec->flags & KOX_SEC_EXCLUDED) {
      *s->psecinfo = nullptr;
      if (remove_hook != nullptr)
        remove_hook(abfd, s->sec);
    } else if (!record_section(s)) {
      clear_group_slots(g);
      return;
    }
  }
  merge_table *t = g->htab;
  if (t->first == nullptr)
    return;
  if (t->strings)
    find_suffixes(t);
  lay_out_entries(t);
  if (t->strings)
    settle_suffixes(t);
  for (merge_section *s = g->chain; s != nullptr; s = s->next)
    if (s->first_str == nullptr)
      _kox_strip_section_from_output(info, s->sec);
}

bool sections_compatible(const kox_section *a, const kox_section *b)
{
  constexpr uint32_t kind = KOX_SEC_MERGE | KOX_SEC_STRINGS;
  return (a->flags & kind) == (b->flags & kind) && a->entry_size == b->entry_size &&
         a->alignment_power == b->alignment_power && a->output_section == b->output_section;
}

// Sections the merger can take: whole entries of contents from the file,
// strings that end with a terminator, and an entry size that fits the
// alignment.
bool section_mergeable(kox_section *sec)
{
  kox_size_type size = sec->size;
  uint32_t e = sec->entry_size;
  if (size == 0 || (sec->flags & (KOX_SEC_EXCLUDED | KOX_SEC_HAS_RELOCS)) != 0 || e == 0)
    return false;
  // Only bytes in the file can be merged; a section without contents may
  // claim any size.
  if ((sec->flags & KOX_SEC_HAS_CONTENTS) == 0)
    return false;
  // An alignment of 2**32 or more has no 32-bit mask.
  if (sec->alignment_power >= 32)
    return false;
  uint32_t a = 1u << sec->alignment_power;
  bool strings = (sec->flags & KOX_SEC_STRINGS) != 0;
  if (e < a && ((e & (e - 1)) != 0 || !strings))
    return false;
  if (e > a && e % a != 0)
    return false;
  return size % e == 0;
}

} // namespace

bool _kox_add_merge_section(kox *abfd, void **psinfo, kox_section *sec, void **psecinfo)
{
  if ((abfd->flags & KOX_DYNAMIC_OBJECT) != 0 || (sec->flags & KOX_SEC_MERGE) == 0)
    KOX_FAIL(MODULE);
  *psecinfo = nullptr;
  if (!section_mergeable(sec))
    return true;
  uint32_t e = sec->entry_size;
  bool strings = (sec->flags & KOX_SEC_STRINGS) != 0;

  if (!_kox_section_size_plausible(abfd, sec)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  uint64_t amt = sizeof(merge_section) + uint64_t{sec->size};
  if (amt > UINT32_MAX) {
    kox_set_error(kox_error_no_memory);
    return false;
  }
  auto *secinfo = static_cast<merge_section *>(kox_alloc(abfd, amt));
  if (secinfo == nullptr)
    return false;
  secinfo->contents = reinterpret_cast<unsigned char *>(secinfo + 1);
  if (!kox_get_section_contents(abfd, sec, secinfo->contents, 0, sec->size))
    return false;
  // A string section must end with its terminator, or the string scans
  // would run past the contents; such a section is left to the ordinary
  // link.
  if (strings && !char_is_zero(secinfo->contents + sec->size - e, e))
    return true;

  merge_group *g = static_cast<merge_group *>(*psinfo);
  while (g != nullptr && (g->chain == nullptr || !sections_compatible(g->chain->sec, sec)))
    g = g->next;
  if (g == nullptr) {
    kox *pool_owner = sec->output_section != nullptr && sec->output_section->owner != nullptr
                          ? sec->output_section->owner
                          : abfd;
    g = static_cast<merge_group *>(kox_alloc(pool_owner, sizeof(merge_group)));
    if (g == nullptr)
      return false;
    g->chain = nullptr;
    g->htab = merge_table_create(e, strings);
    if (g->htab == nullptr)
      return false;
    g->next = static_cast<merge_group *>(*psinfo);
    *psinfo = g;
  }

  sec->raw_size = sec->size;
  secinfo->sec = sec;
  secinfo->psecinfo = psecinfo;
  secinfo->htab = g->htab;
  secinfo->first_str = nullptr;
  if (g->chain != nullptr) {
    secinfo->next = g->chain->next;
    g->chain->next = secinfo;
  } else {
    secinfo->next = secinfo;
  }
  g->chain = secinfo;
  *psecinfo = secinfo;
  return true;
}

bool _kox_merge_sections(kox *abfd, kox_link_request *info, void *xsinfo,
                         void (*remove_hook)(kox *, kox_section *))
{
  for (auto *g = static_cast<merge_group *>(xsinfo); g != nullptr; g = g->next)
    if (g->chain != nullptr)
      merge_one_group(abfd, info, g, remove_hook);
  return true;
}

bool _kox_write_merged_section(kox *output_kox, kox_section *sec, void *psecinfo)
{
  auto *secinfo = static_cast<merge_section *>(psecinfo);
  if (secinfo == nullptr || secinfo->first_str == nullptr)
    return true;
  file_ptr pos = sec->output_section->file_offset + sec->output_offset;
  if (kox_seek(output_kox, pos, SEEK_SET) != 0)
    return false;
  // Padding comes from a small zeroed block written as often as needed, so
  // a huge alignment never asks for a huge buffer.
  static const unsigned char zeros[256] = {};
  uint64_t off = 0;
  for (merge_entry *e = secinfo->first_str; e != nullptr && e->secinfo == secinfo; e = e->next) {
    uint64_t pad = ((off + e->alignment - 1) & ~uint64_t{e->alignment - 1}) - off;
    off += pad;
    while (pad > 0) {
      kox_size_type n = static_cast<kox_size_type>(std::min<uint64_t>(pad, sizeof zeros));
      if (kox_bwrite(zeros, n, output_kox) != n)
        return false;
      pad -= n;
    }
    if (kox_bwrite(e->root.string, e->len, output_kox) != e->len)
      return false;
    off += e->len;
  }
  return true;
}

kox_vma _kox_merged_section_offset(kox *, kox_section **psec, void *psecinfo, kox_vma offset)
{
  auto *secinfo = static_cast<merge_section *>(psecinfo);
  kox_section *sec = *psec;
  if (secinfo == nullptr)
    return offset;
  kox_size_type raw = sec->raw_size;
  if (offset >= raw) {
    if (offset > raw)
      _kox_error_handler(_("%s: access beyond end of merged section (%ld)"),
                         sec->owner != nullptr ? sec->owner->filename : "",
                         static_cast<long>(offset));
    return secinfo->first_str != nullptr ? sec->size : 0;
  }

  merge_table *t = secinfo->htab;
  uint32_t e = t->entsize;
  const unsigned char *c = secinfo->contents;
  kox_vma start;
  if (t->strings && e == 1) {
    start = offset;
    while (start > 0 && c[start - 1] != 0)
      --start;
  } else if (t->strings) {
    start = offset - offset % e;
    while (start >= e && !char_is_zero(c + start - e, e))
      start -= e;
  } else {
    start = offset - offset % e;
  }

  merge_entry *ent = merge_lookup(t, c + start, 0, false);
  if (ent == nullptr) {
    // Only a zero character between strings has no entry: it maps onto the
    // terminator of the table's first entry.
    ent = t->first;
    if (!t->strings || ent == nullptr || !char_is_zero(c + start, e)) {
      _kox_error_handler(_("%B: no merged entry for offset 0x%lx of section %A"), sec->owner, sec,
                         static_cast<unsigned long>(offset));
      kox_set_error(kox_error_bad_value);
      return offset;
    }
    *psec = ent->secinfo->sec;
    return ent->u.index + ent->len - ((offset / e + 1) * e - offset);
  }
  if (ent->secinfo == nullptr) {
    kox_set_error(kox_error_bad_value);
    return offset;
  }
  *psec = ent->secinfo->sec;
  return ent->u.index + (offset - start);
}

void _kox_merge_free_groups(void *xsinfo)
{
  for (auto *g = static_cast<merge_group *>(xsinfo); g != nullptr; g = g->next) {
    if (g->htab == nullptr)
      continue;
    kox_hash_table_free(&g->htab->table);
    free(g->htab);
    g->htab = nullptr;
  }
}

namespace {

// A section the merger found excluded leaves the merge kind.
void merge_sections_remove_hook(kox *, kox_section *sec)
{
  KOX_ASSERT(MODULE, sec->info_kind == sec_info_merge);
  sec->info_kind = sec_info_none;
}

} // namespace

bool _kox_elf_merge_sections(kox *abfd, kox_link_request *info)
{
  if (!is_elf_link_table(info))
    return false;
  elf_link_symbol_table *table = elf_link_table(info);
  for (kox *ibfd = info->input_kox; ibfd != nullptr; ibfd = ibfd->next_link_input) {
    if ((ibfd->flags & KOX_DYNAMIC_OBJECT) != 0 || ibfd->target_vector->flavour != kox_flavour_elf)
      continue;
    for (kox_section *sec = ibfd->sections; sec != nullptr; sec = sec->next) {
      if ((sec->flags & KOX_SEC_MERGE) == 0 || kox_is_abs_section(sec->output_section) ||
          sec->format_data == nullptr)
        continue;
      elf_section_record *esd = elf_section_data(sec);
      if (!_kox_add_merge_section(ibfd, &table->merge_info, sec, &esd->sec_info))
        return false;
      if (esd->sec_info != nullptr)
        sec->info_kind = sec_info_merge;
    }
  }
  if (table->merge_info == nullptr)
    return true;
  _kox_merge_sections(abfd, info, table->merge_info, merge_sections_remove_hook);
  // A group the merger could not record lost its records; its sections go
  // back to the ordinary link.
  for (kox *ibfd = info->input_kox; ibfd != nullptr; ibfd = ibfd->next_link_input)
    for (kox_section *sec = ibfd->sections; sec != nullptr; sec = sec->next)
      if (sec->info_kind == sec_info_merge && sec->format_data != nullptr &&
          ibfd->target_vector->flavour == kox_flavour_elf &&
          elf_section_data(sec)->sec_info == nullptr)
        sec->info_kind = sec_info_none;
  return true;
}
