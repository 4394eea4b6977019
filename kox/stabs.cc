// Stabs section merging.  Each input ".stab" section is a run of
// compilation units whose string indices are relative to the unit's piece
// of ".stabstr".  The linker moves every string into one shared table,
// keeps only the first unit header of the link, replaces repeated header
// files (N_BINCL ... N_EINCL) by a single N_EXCL entry, and drops the stabs
// of discarded functions; the relocation code asks for the new place of an
// old entry offset.
#include "kox/stabs.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kox/libkox.h"

namespace {

constexpr const char *MODULE = "stabs.cc";
constexpr kox_size_type DROPPED = static_cast<kox_size_type>(-1);

// Field offsets inside one entry.
constexpr unsigned STRDXOFF = 0, TYPEOFF = 4, DESCOFF = 6, VALOFF = 8;

// Distinct contents seen for one header-file name.
struct stabs_header_total {
  stabs_header_total *next;
  uint32_t sum;
  uint32_t count;
  char *chars;
};

struct stabs_header_entry {
  kox_hash_entry root;
  stabs_header_total *totals;
};

kox_hash_entry *header_newfunc(kox_hash_entry *entry, kox_hash_table *table, const char *string)
{
  auto *ret = reinterpret_cast<stabs_header_entry *>(entry);
  if (ret == nullptr)
    ret = static_cast<stabs_header_entry *>(kox_hash_allocate(table, sizeof(stabs_header_entry)));
  if (ret == nullptr)
    return nullptr;
  kox_hash_newfunc(&ret->root, table, string);
  ret->totals = nullptr;
  return &ret->root;
}

// The two sections' contents while one ".stab" section is linked.  The
// string contents carry one extra NUL so that a string running off the end
// of a damaged table still ends inside the buffer.
struct stab_inputs {
  kox *abfd;
  kox_section *stabsec;
  unsigned char *stab = nullptr;
  char *str = nullptr;
  kox_size_type stabsize = 0;
  kox_size_type strsize = 0;

  ~stab_inputs()
  {
    free(stab);
    free(str);
  }

  uint32_t get32(kox_size_type off) const { return abfd->target_vector->getx32(stab + off); }
  unsigned char type(kox_size_type off) const { return stab[off + TYPEOFF]; }

  // The string of the entry at OFF in the unit whose strings start at
  // UNIT, or null (with the message) when it lies outside ".stabstr".
  const char *string_at(kox_size_type off, uint64_t unit) const
  {
    uint64_t at = unit + get32(off + STRDXOFF);
    if (at >= strsize) {
      _kox_error_handler(_("%B(%A+0x%lx): Stabs entry has invalid string index."), abfd, stabsec,
                         static_cast<long>(off));
      kox_set_error(kox_error_bad_value);
      return nullptr;
    }
    return str + at;
  }
};

bool read_stab_inputs(stab_inputs &in, kox_section *stabstrsec)
{
  in.stabsize = kox_section_read_size(in.stabsec);
  in.strsize = kox_section_read_size(stabstrsec);
  if (!kox_malloc_and_get_section(in.abfd, in.stabsec, &in.stab))
    return false;
  if (!_kox_section_size_plausible(in.abfd, stabstrsec)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  // Room for the extra NUL must not wrap around on a 32-bit host.
  if (uint64_t{in.strsize} + 1 > SIZE_MAX) {
    kox_set_error(kox_error_no_memory);
    return false;
  }
  in.str = static_cast<char *>(kox_malloc(static_cast<size_t>(in.strsize) + 1));
  if (in.str == nullptr)
    return false;
  in.str[in.strsize] = '\0';
  return kox_get_section_contents(in.abfd, stabstrsec, in.str, 0, in.strsize);
}

// First ".stab" section of the link: the shared tables and the section
// that will hold the shared strings.
bool start_link_tables(kox *abfd, stabs_link_info *sinfo)
{
  sinfo->strings = _kox_stringtab_init();
  if (sinfo->strings == nullptr)
    return false;
  // The empty string comes first so that it gets index 0.
  if (_kox_stringtab_add(sinfo->strings, "", true, true) == DROPPED)
    return false;
  sinfo->includes = static_cast<kox_hash_table *>(kox_malloc(sizeof(kox_hash_table)));
  if (sinfo->includes == nullptr)
    return false;
  if (!kox_hash_table_init_n(sinfo->includes, header_newfunc, 251)) {
    free(sinfo->includes);
    sinfo->includes = nullptr;
    return false;
  }
  sinfo->stabstr = kox_make_section_anyway(abfd, ".stabstr");
  if (sinfo->stabstr == nullptr)
    return false;
  sinfo->stabstr->flags |=
      KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY | KOX_SEC_DEBUGGING | KOX_SEC_LINKER_CREATED;
  return true;
}

// The contents of the header whose N_BINCL is at BINCL: the strings of the
// entries up to its N_EINCL (or the end of the unit), nested headers and
// N_EXCL entries left out, and the digits after "(" dropped so that type
// numbers that differ only by file number compare equal.
bool header_contents(const stab_inputs &in, kox_size_type bincl, uint64_t unit, std::string &chars,
                     uint32_t &sum)
{
  chars.clear();
  sum = 0;
  int nest = 0;
  for (kox_size_type off = bincl + STAB_ENTRY_SIZE; off < in.stabsize; off += STAB_ENTRY_SIZE) {
    unsigned char type = in.type(off);
    if (type == 0)
      break;
    if (type == STAB_N_EXCL)
      continue;
    if (type == STAB_N_EINCL) {
      if (nest == 0)
        break;
      --nest;
      continue;
    }
    if (type == STAB_N_BINCL) {
      ++nest;
      continue;
    }
    if (nest != 0)
      continue;
    const char *s = in.string_at(off, unit);
    if (s == nullptr)
      return false;
    for (bool after_paren = false; *s != '\0'; ++s) {
      if (after_paren && *s >= '0' && *s <= '9')
        continue;
      after_paren = *s == '(';
      if (chars.size() % 32768 == 0)
        chars.reserve(chars.size() + 32768);
      chars.push_back(*s);
      sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
    }
  }
  return true;
}

// Drops the entries of a repeated header after its N_BINCL, up to and
// including its N_EINCL; nested headers stay for the main walk.
kox_size_type drop_header(const stab_inputs &in, stabs_section_info *secinfo, kox_size_type bincl)
{
  kox_size_type dropped = 0;
  int nest = 0;
  for (kox_size_type off = bincl + STAB_ENTRY_SIZE; off < in.stabsize; off += STAB_ENTRY_SIZE) {
    unsigned char type = in.type(off);
    kox_size_type i = off / STAB_ENTRY_SIZE;
    if (type == 0)
      break;
    if (type == STAB_N_BINCL) {
      ++nest;
    } else if (type == STAB_N_EINCL) {
      if (nest == 0) {
        secinfo->stridxs[i] = DROPPED;
        return dropped + 1;
      }
      --nest;
    } else if (nest == 0 && type != STAB_N_EXCL) {
      secinfo->stridxs[i] = DROPPED;
      ++dropped;
    }
  }
  return dropped;
}

// Records an N_BINCL: a header seen before with the same contents becomes
// an N_EXCL and loses its entries.
bool note_header(const stab_inputs &in, stabs_link_info *sinfo, stabs_section_info *secinfo,
                 kox_size_type off, const char *name, uint64_t unit, kox_size_type &skip)
{
  std::string chars;
  uint32_t sum;
  try {
    if (!header_contents(in, off, unit, chars, sum))
      return false;
  } catch (const std::bad_alloc &) {
    kox_set_error(kox_error_no_memory);
    return false;
  }
  auto *hdr =
      reinterpret_cast<stabs_header_entry *>(kox_hash_lookup(sinfo->includes, name, true, true));
  if (hdr == nullptr)
    return false;
  auto count = static_cast<uint32_t>(chars.size());
  stabs_header_total *t = hdr->totals;
  while (t != nullptr &&
         !(t->sum == sum && t->count == count && memcmp(t->chars, chars.data(), count) == 0))
    t = t->next;

  auto *ne = static_cast<stabs_exclusion *>(kox_alloc(in.abfd, sizeof(stabs_exclusion)));
  if (ne == nullptr)
    return false;
  ne->offset = off;
  ne->val = sum;
  ne->type = STAB_N_BINCL;
  ne->next = secinfo->excls;
  secinfo->excls = ne;

  if (t == nullptr) {
    t = static_cast<stabs_header_total *>(
        kox_hash_allocate(sinfo->includes, sizeof(stabs_header_total)));
    char *copy = static_cast<char *>(kox_hash_allocate(sinfo->includes, count ? count : 1));
    if (t == nullptr || copy == nullptr)
      return false;
    memcpy(copy, chars.data(), count);
    *t = {hdr->totals, sum, count, copy};
    hdr->totals = t;
  } else {
    ne->type = STAB_N_EXCL;
    skip += drop_header(in, secinfo, off);
  }
  return true;
}

// The walk over the entries of one section (steps after the set-up).
bool walk_entries(const stab_inputs &in, stabs_link_info *sinfo, stabs_section_info *secinfo,
                  kox_size_type *pstring_offset, kox_size_type &skip)
{
  uint64_t unit = 0;
  uint64_t next_unit = pstring_offset != nullptr ? *pstring_offset : 0;
  for (kox_size_type off = 0; off < in.stabsize; off += STAB_ENTRY_SIZE) {
    kox_size_type i = off / STAB_ENTRY_SIZE;
    if (secinfo->stridxs[i] != 0)
      continue;
    unsigned char type = in.type(off);
    if (type == 0) {
      unit = next_unit;
      next_unit += in.get32(off + VALOFF);
      if (pstring_offset != nullptr)
        *pstring_offset = static_cast<kox_size_type>(next_unit);
      // Only the first unit header of the link survives, and only at the
      // very start of its section, where the writer patches it.
      if (!sinfo->header_kept && off == 0) {
        sinfo->header_kept = true;
        secinfo->stridxs[i] = 0;
        continue;
      }
      secinfo->stridxs[i] = DROPPED;
      ++skip;
      continue;
    }
    const char *s = in.string_at(off, unit);
    if (s == nullptr)
      return false;
    kox_size_type idx = _kox_stringtab_add(sinfo->strings, s, true, true);
    if (idx == DROPPED)
      return false;
    secinfo->stridxs[i] = idx;
    if (type == STAB_N_BINCL && !note_header(in, sinfo, secinfo, off, s, unit, skip))
      return false;
  }
  return true;
}

// Rebuilds the bytes dropped before each raw entry, after entries were
// dropped; the array is allocated on first need.
bool build_skips(kox *abfd, stabs_section_info *secinfo)
{
  if (secinfo->cumulative_skips == nullptr) {
    secinfo->cumulative_skips = static_cast<kox_size_type *>(
        kox_alloc(abfd, uint64_t{secinfo->count} * sizeof(kox_size_type)));
    if (secinfo->cumulative_skips == nullptr)
      return false;
  }
  kox_size_type offset = 0;
  for (kox_size_type i = 0; i < secinfo->count; ++i) {
    secinfo->cumulative_skips[i] = offset;
    if (secinfo->stridxs[i] == DROPPED)
      offset += STAB_ENTRY_SIZE;
  }
  KOX_ASSERT(MODULE, offset != 0);
  return true;
}

} // namespace

bool _kox_link_section_stabs(kox *abfd, stabs_link_info *sinfo, kox_section *stabsec,
                             kox_section *stabstrsec, void **psecinfo,
                             kox_size_type *pstring_offset)
{
  *psecinfo = nullptr;
  if (stabsec->size == 0 || stabstrsec->size == 0 || stabsec->size % STAB_ENTRY_SIZE != 0 ||
      (stabstrsec->flags & KOX_SEC_HAS_RELOCS) != 0 ||
      kox_is_abs_section(stabsec->output_section) || kox_is_abs_section(stabstrsec->output_section))
    return true;

  if (sinfo->stabstr == nullptr && !start_link_tables(abfd, sinfo))
    return false;

  kox_size_type count = stabsec->size / STAB_ENTRY_SIZE;
  auto *secinfo = static_cast<stabs_section_info *>(kox_zalloc(abfd, sizeof(stabs_section_info)));
  if (secinfo == nullptr)
    return false;
  secinfo->count = count;
  secinfo->stridxs =
      static_cast<kox_size_type *>(kox_zalloc(abfd, uint64_t{count} * sizeof(kox_size_type)));
  if (secinfo->stridxs == nullptr)
    return false;
  stabsec->raw_size = stabsec->size;

  stab_inputs in{abfd, stabsec};
  if (!read_stab_inputs(in, stabstrsec))
    return false;
  kox_size_type skip = 0;
  if (!walk_entries(in, sinfo, secinfo, pstring_offset, skip))
    return false;

  stabsec->size = (count - skip) * STAB_ENTRY_SIZE;
  if (stabsec->size == 0)
    stabsec->flags |= KOX_SEC_EXCLUDED;
  stabstrsec->flags |= KOX_SEC_EXCLUDED;
  sinfo->stabstr->size = _kox_stringtab_size(sinfo->strings);

  if (skip != 0 && !build_skips(abfd, secinfo))
    return false;
  *psecinfo = secinfo;
  return true;
}

bool _kox_discard_section_stabs(kox *abfd, kox_section *stabsec, void *psecinfo,
                                bool (*reloc_symbol_deleted_p)(kox_vma, void *), void *cookie)
{
  auto *secinfo = static_cast<stabs_section_info *>(psecinfo);
  if (stabsec->size == 0 || stabsec->size % STAB_ENTRY_SIZE != 0 ||
      kox_is_abs_section(stabsec->output_section) || secinfo == nullptr)
    return false;
  kox_size_type rawsize = kox_section_read_size(stabsec);
  if (rawsize != secinfo->count * STAB_ENTRY_SIZE)
    return false;
  unsigned char *stabbuf = nullptr;
  if (!kox_malloc_and_get_section(abfd, stabsec, &stabbuf)) {
    free(stabbuf);
    return false;
  }

  enum { outside, keeping, deleting } state = outside;
  kox_size_type skip = 0;
  for (kox_size_type i = 0; i < secinfo->count; ++i) {
    if (secinfo->stridxs[i] == DROPPED)
      continue;
    const unsigned char *sym = stabbuf + i * STAB_ENTRY_SIZE;
    kox_vma valoff = i * STAB_ENTRY_SIZE + VALOFF;
    bool drop = false;
    unsigned char type = sym[TYPEOFF];
    if (type == STAB_N_FUN && abfd->target_vector->getx32(sym + STRDXOFF) == 0) {
      drop = state != keeping;
      state = outside;
    } else if (type == STAB_N_FUN) {
      state = reloc_symbol_deleted_p(valoff, cookie) ? deleting : keeping;
      drop = state == deleting;
    } else if (state == deleting) {
      drop = true;
    } else if (state == outside && (type == STAB_N_STSYM || type == STAB_N_LCSYM)) {
      drop = reloc_symbol_deleted_p(valoff, cookie);
    }
    if (drop) {
      secinfo->stridxs[i] = DROPPED;
      ++skip;
    }
  }
  free(stabbuf);
  if (skip == 0)
    return false;

  stabsec->size -= skip * STAB_ENTRY_SIZE;
  if (stabsec->size == 0)
    stabsec->flags |= KOX_SEC_EXCLUDED;
  return build_skips(abfd, secinfo);
}

bool _kox_write_section_stabs(kox *output_kox, stabs_link_info *sinfo, kox_section *stabsec,
                              void **psecinfo, unsigned char *contents)
{
  auto *secinfo = static_cast<stabs_section_info *>(*psecinfo);
  if (secinfo == nullptr)
    return kox_set_section_contents(output_kox, stabsec->output_section, contents,
                                    stabsec->output_offset, stabsec->size);

  kox_size_type rawsize = kox_section_read_size(stabsec);
  if (rawsize != secinfo->count * STAB_ENTRY_SIZE || sinfo->strings == nullptr) {
    KOX_ASSERT(MODULE, false);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  // Header entries: the character sum in the value, N_EXCL for a repeat.
  for (stabs_exclusion *e = secinfo->excls; e != nullptr; e = e->next) {
    if (e->offset >= rawsize || rawsize - e->offset < STAB_ENTRY_SIZE) {
      KOX_ASSERT(MODULE, false);
      continue;
    }
    output_kox->target_vector->putx32(e->val, contents + e->offset + VALOFF);
    contents[e->offset + TYPEOFF] = e->type;
  }

  const kox_target *tv = output_kox->target_vector;
  unsigned char *out = contents;
  for (kox_size_type i = 0; i < secinfo->count; ++i) {
    if (secinfo->stridxs[i] == DROPPED)
      continue;
    unsigned char *sym = contents + i * STAB_ENTRY_SIZE;
    if (out != sym)
      memmove(out, sym, STAB_ENTRY_SIZE);
    tv->putx32(secinfo->stridxs[i], out + STRDXOFF);
    if (out[TYPEOFF] == 0) {
      // The one unit header left describes the whole merged section.
      KOX_ASSERT(MODULE, out == contents);
      tv->putx32(_kox_stringtab_size(sinfo->strings), out + VALOFF);
      const kox_size_type bytes =
          sinfo->output_size != 0 ? sinfo->output_size : stabsec->output_section->size;
      kox_size_type entries = bytes / STAB_ENTRY_SIZE;
      tv->putx16(entries - 1, out + DESCOFF);
    }
    out += STAB_ENTRY_SIZE;
  }
  if (static_cast<kox_size_type>(out - contents) != stabsec->size) {
    KOX_ASSERT(MODULE, false);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  return kox_set_section_contents(output_kox, stabsec->output_section, contents,
                                  stabsec->output_offset, stabsec->size);
}

bool _kox_write_stab_strings(kox *output_kox, stabs_link_info *sinfo)
{
  if (sinfo->stabstr == nullptr || sinfo->strings == nullptr)
    return true;
  kox_section *sec = sinfo->stabstr;
  kox_section *os = sec->output_section;
  if (kox_is_abs_section(os))
    return true;
  kox_size_type size = _kox_stringtab_size(sinfo->strings);
  if (os == nullptr || uint64_t{sec->output_offset} + size > os->size) {
    KOX_ASSERT(MODULE, false);
    kox_set_error(kox_error_bad_value);
    return false;
  }
  if (kox_seek(output_kox, os->file_offset + sec->output_offset, SEEK_SET) != 0 ||
      !_kox_stringtab_emit(output_kox, sinfo->strings))
    return false;

  _kox_stringtab_free(sinfo->strings);
  sinfo->strings = nullptr;
  kox_hash_table_free(sinfo->includes);
  free(sinfo->includes);
  sinfo->includes = nullptr;
  return true;
}

kox_vma _kox_stab_section_offset(kox_section *stabsec, void *psecinfo, kox_vma offset)
{
  auto *secinfo = static_cast<stabs_section_info *>(psecinfo);
  if (secinfo == nullptr)
    return offset;
  kox_size_type rawsize = kox_section_read_size(stabsec);
  if (offset >= rawsize)
    return offset + stabsec->size - rawsize;
  if (secinfo->cumulative_skips != nullptr) {
    kox_size_type i = offset / STAB_ENTRY_SIZE;
    if (i >= secinfo->count)
      return offset;
    if (secinfo->stridxs[i] == DROPPED)
      return static_cast<kox_vma>(-1);
    return offset - secinfo->cumulative_skips[i];
  }
  return offset;
}

namespace {

struct stab_name {
  unsigned char type;
  const char *name;
};

constexpr stab_name stab_names[] = {
    {0x0a, "INDR"},  {0x14, "SETA"},    {0x16, "SETT"},   {0x18, "SETD"},   {0x1a, "SETB"},
    {0x1c, "SETV"},  {0x1e, "WARNING"}, {0x20, "GSYM"},   {0x22, "FNAME"},  {0x24, "FUN"},
    {0x26, "STSYM"}, {0x28, "LCSYM"},   {0x2a, "MAIN"},   {0x2c, "ROSYM"},  {0x30, "PC"},
    {0x32, "NSYMS"}, {0x34, "NOMAP"},   {0x38, "OBJ"},    {0x3c, "OPT"},    {0x40, "RSYM"},
    {0x42, "M2C"},   {0x44, "SLINE"},   {0x46, "DSLINE"}, {0x48, "BSLINE"}, {0x4a, "DEFD"},
    {0x4c, "FLINE"}, {0x50, "EHDECL"},  {0x54, "CATCH"},  {0x60, "SSYM"},   {0x62, "ENDM"},
    {0x64, "SO"},    {0x6c, "ALIAS"},   {0x80, "LSYM"},   {0x82, "BINCL"},  {0x84, "SOL"},
    {0xa0, "PSYM"},  {0xa2, "EINCL"},   {0xa4, "ENTRY"},  {0xc0, "LBRAC"},  {0xc2, "EXCL"},
    {0xc4, "SCOPE"}, {0xd0, "PATCH"},   {0xe0, "RBRAC"},  {0xe2, "BCOMM"},  {0xe4, "ECOMM"},
    {0xe8, "ECOML"}, {0xea, "WITH"},    {0xf0, "NBTEXT"}, {0xf2, "NBDATA"}, {0xf4, "NBBSS"},
    {0xf6, "NBSTS"}, {0xf8, "NBLCS"},   {0xfe, "LENG"},
};

} // namespace

const char *kox_get_stab_name(int type)
{
  for (const stab_name &n : stab_names)
    if (n.type == type)
      return n.name;
  return nullptr;
}
