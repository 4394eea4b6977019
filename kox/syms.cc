// Generic symbol routines (classes, printing, mini symbols) and the source
// line lookup from ".stab"/".stabstr" sections.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kox/libkox.h"
#include "utility/safe-ctype.h"

// Classifies and prints symbols, supplies default symbol table access, and finds the source file,
// function and line of an address from stabs. The first line lookup loads both stab sections,
// relocates the entries if needed and builds an index sorted by address; this state is kept
// through the caller's info pointer. Later lookups search the index and then scan the raw entries
// forward for the line. A cache of the last line found lets nearby, ascending lookups resume the
// scan where it stopped.
kox_symbol *_kox_generic_make_empty_symbol(kox *abfd)
{
  auto *nw = static_cast<kox_symbol *>(kox_zalloc(abfd, sizeof(kox_symbol)));
  if (nw != nullptr)
    nw->owner = abfd;
  return nw;
}

bool kox_is_local_label(kox *abfd, const kox_symbol *sym)
{
  // Global, weak, section and file symbols are ruled out by their flags before the name counts, so
  // a global symbol with a local-looking name is still not a local label.
  if (sym->flags & (KOX_SYM_GLOBAL | KOX_SYM_WEAK | KOX_SYM_SECTION | KOX_SYM_FILE))
    return false;
  if (sym->name == nullptr)
    return false;
  return KOX_SEND(abfd, is_local_label_name, (abfd, sym->name));
}

bool kox_generic_is_local_label_name(kox *abfd, const char *name)
{
  // Targets that put an underscore before symbols use "L" for local labels, others use a dot. An
  // empty name matches neither and is not local.
  char locals_prefix = abfd->target_vector->symbol_leading_char == '_' ? 'L' : '.';
  return name[0] == locals_prefix;
}

bool kox_set_symtab(kox *abfd, kox_symbol **location, uint32_t symcount)
{
  if (abfd->format != kox_object || abfd->direction == read_direction) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  // The array is stored by pointer, not copied, so the caller must keep it alive for as long as
  // the handle uses its output symbols.
  abfd->output_symbols = location;
  abfd->symbol_count = symcount;
  return true;
}

void kox_print_symbol_vandf(kox *abfd, FILE *file, const kox_symbol *symbol)
{
  if (symbol->section != nullptr)
    kox_fprintf_vma(abfd, file, symbol->value + symbol->section->vma);
  else
    kox_fprintf_vma(abfd, file, symbol->value);
  uint32_t f = symbol->flags;
  // Seven fixed columns, blank where nothing applies. The first shows '!' when a symbol is marked
  // both local and global. The last two rank their flags: debugging hides dynamic, and function
  // hides file, which hides object.
  fprintf(file, " %c%c%c%c%c%c%c",
          (f & KOX_SYM_LOCAL)    ? ((f & KOX_SYM_GLOBAL) ? '!' : 'l')
          : (f & KOX_SYM_GLOBAL) ? 'g'
                                 : ' ',
          (f & KOX_SYM_WEAK) ? 'w' : ' ', (f & KOX_SYM_CONSTRUCTOR) ? 'C' : ' ',
          (f & KOX_SYM_WARNING) ? 'W' : ' ', (f & KOX_SYM_INDIRECT) ? 'I' : ' ',
          (f & KOX_SYM_DEBUGGING) ? 'd'
          : (f & KOX_SYM_DYNAMIC) ? 'D'
                                  : ' ',
          (f & KOX_SYM_FUNCTION) ? 'F'
          : (f & KOX_SYM_FILE)   ? 'f'
          : (f & KOX_SYM_OBJECT) ? 'O'
                                 : ' ');
}

namespace {
struct section_to_type {
  const char *section;
  char type;
};
const section_to_type stt[] = {
    {".bss", 'b'},     {"code", 't'},   {".data", 'd'},   {"*DEBUG*", 'N'},  {".debug", 'N'},
    {".drectve", 'i'}, {".edata", 'e'}, {".fini", 't'},   {".idata", 'i'},   {".init", 't'},
    {".pdata", 'p'},   {".rdata", 'r'}, {".rodata", 'r'}, {".sbss", 's'},    {".scommon", 'c'},
    {".sdata", 'g'},   {".text", 't'},  {"vars", 'd'},    {"zerovars", 'b'},
};

// Matches by prefix, so ".text.startup" is classed like ".text" and ".debug_info" like ".debug".
// The first matching table row wins, and '?' tells the caller to fall back on the section flags.
char coff_section_type(const char *s)
{
  for (const section_to_type &t : stt)
    if (strncmp(s, t.section, strlen(t.section)) == 0)
      return t.type;
  return '?';
}

// The order of tests decides the class: code wins over data, and for data, read-only wins over
// small. A section that is neither and has no contents counts as zero-filled storage.
char decode_section_type(const kox_section *section)
{
  if (section->flags & KOX_SEC_CODE)
    return 't';
  if (section->flags & KOX_SEC_DATA) {
    if (section->flags & KOX_SEC_READ_ONLY)
      return 'r';
    if (section->flags & KOX_SEC_SMALL_DATA)
      return 'g';
    return 'd';
  }
  if ((section->flags & KOX_SEC_HAS_CONTENTS) == 0)
    return (section->flags & KOX_SEC_SMALL_DATA) ? 's' : 'b';
  if (section->flags & KOX_SEC_DEBUGGING)
    return 'N';
  if ((section->flags & KOX_SEC_HAS_CONTENTS) && (section->flags & KOX_SEC_READ_ONLY))
    return 'n';
  return '?';
}
} // namespace

// Special sections and weak symbols are settled first, because their letters do not depend on
// where the symbol is defined. What remains gets a lowercase section letter, raised to uppercase
// for globals: a global in ".text" gives 'T', a local one 't'.
int kox_decode_symclass(const kox_symbol *symbol)
{
  if (symbol->section && kox_is_com_section(symbol->section))
    return 'C';
  if (kox_is_und_section(symbol->section)) {
    if (symbol->flags & KOX_SYM_WEAK)
      return (symbol->flags & KOX_SYM_OBJECT) ? 'v' : 'w';
    return 'U';
  }
  if (kox_is_ind_section(symbol->section))
    return 'I';
  if (symbol->flags & KOX_SYM_WEAK)
    return (symbol->flags & KOX_SYM_OBJECT) ? 'V' : 'W';
  // A symbol marked neither global nor local has no class, even when its section is known.
  if ((symbol->flags & (KOX_SYM_GLOBAL | KOX_SYM_LOCAL)) == 0)
    return '?';
  int c;
  if (kox_is_abs_section(symbol->section))
    c = 'a';
  else if (symbol->section != nullptr) {
    c = coff_section_type(symbol->section->name);
    if (c == '?')
      c = decode_section_type(symbol->section);
  } else
    return '?';
  if (symbol->flags & KOX_SYM_GLOBAL)
    c = TOUPPER(c);
  return c;
}

bool kox_is_undefined_symclass(int symclass)
{
  return symclass == 'U' || symclass == 'w' || symclass == 'v';
}

void kox_symbol_info(const kox_symbol *symbol, symbol_info *ret)
{
  ret->type = static_cast<char>(kox_decode_symclass(symbol));
  // Undefined symbols have no address, so they report 0. For others the section address is added:
  // value 0x10 in a section at 0x1000 gives 0x1010.
  if (kox_is_undefined_symclass(ret->type))
    ret->value = 0;
  else
    ret->value = symbol->value + (symbol->section ? symbol->section->vma : 0);
  ret->name = symbol->name;
}

// Here a mini symbol is simply a pointer to a full symbol. On success with nonzero storage the
// caller receives the malloc'd array and must free it, even if the count is 0. With no storage
// needed, 0 is returned and both output arguments stay untouched.
long _kox_generic_read_minisymbols(kox *abfd, bool dynamic, void **minisymsp, unsigned *sizep)
{
  long storage = dynamic ? KOX_SEND(abfd, get_dynamic_symtab_upper_bound, (abfd))
                         : KOX_SEND(abfd, get_symtab_upper_bound, (abfd));
  if (storage < 0) {
    kox_set_error(kox_error_no_symbols);
    return -1;
  }
  if (storage == 0)
    return 0;
  auto **syms = static_cast<kox_symbol **>(kox_malloc(static_cast<size_t>(storage)));
  if (syms == nullptr) {
    kox_set_error(kox_error_no_symbols);
    return -1;
  }
  long symcount = dynamic ? KOX_SEND(abfd, canonicalize_dynamic_symtab, (abfd, syms))
                          : KOX_SEND(abfd, canonicalize_symtab, (abfd, syms));
  if (symcount < 0) {
    free(syms);
    kox_set_error(kox_error_no_symbols);
    return -1;
  }
  *minisymsp = syms;
  *sizep = sizeof(kox_symbol *);
  return symcount;
}

kox_symbol *_kox_generic_minisymbol_to_symbol(kox *, bool, const void *minisym, kox_symbol *)
{
  // The argument points at an array element, not at the symbol itself, hence the extra
  // dereference.
  return *static_cast<kox_symbol *const *>(minisym);
}

// ---------------------------------------------------------------------------
// Stabs line lookup.

namespace {

constexpr unsigned STRDXOFF = 0, TYPEOFF = 4, DESCOFF = 6, VALOFF = 8, STABSIZE = 12;
constexpr unsigned N_SO = 0x64, N_FUN = 0x24, N_SOL = 0x84, N_SLINE = 0x44, N_DSLINE = 0x46,
                   N_BSLINE = 0x48;

// One address range, starting at val and ending at the val of the next entry in sorted order. The
// stab pointer marks where the line scan begins; function_name is null when the entry stands for a
// source unit without functions.
struct indexentry {
  kox_vma val;
  const unsigned char *stab;
  const unsigned char *str; // the unit's string table
  const char *directory_name, *file_name, *function_name;
};

// Lookup state kept between calls. It is also stored when a section is absent, so later calls do
// not search for the sections again. The table size counts the terminating entry and is 0 when
// there is nothing to index.
struct stab_find_info {
  kox_section *stabsec, *strsec;
  unsigned char *stabs, *strs;
  kox_size_type stabsize, strsize;
  indexentry *indextable;
  int indextablesize;
  indexentry *cached_indexentry;
  kox_vma cached_offset;
  const unsigned char *cached_stab;
  const char *cached_file_name;
  char *filename; // last joined directory and file
};

// The string at index STRX of the unit whose strings start at STR, or null
// when it lies outside the string section.
const char *stab_string(const stab_find_info *info, const unsigned char *str, uint32_t strx)
{
  byte_reader view(info->strs, info->strsize);
  // The sum is formed in 64 bits, so a large index cannot wrap around to an offset inside the
  // table.
  uint64_t off = static_cast<uint64_t>(str - info->strs) + strx;
  return view.cstr_at(off);
}

// Patches the loaded entries in memory, leaving the file alone. Only plain 32-bit absolute
// relocations are accepted; any other kind that changes bits stops the whole lookup with an error,
// while those with an empty destination mask are skipped.
bool relocate_stabs(kox *abfd, kox_section *stabsec, kox_symbol **symbols, stab_find_info *info)
{
  long reloc_size = kox_get_reloc_upper_bound(abfd, stabsec);
  if (reloc_size < 0)
    return false;
  auto **reloc_vector = static_cast<reloc_entry **>(kox_malloc(static_cast<size_t>(reloc_size)));
  if (reloc_vector == nullptr && reloc_size != 0)
    return false;
  long reloc_count = kox_canonicalize_reloc(abfd, stabsec, reloc_vector, symbols);
  if (reloc_count < 0) {
    free(reloc_vector);
    return false;
  }
  for (long i = 0; i < reloc_count; ++i) {
    reloc_entry *r = reloc_vector[i];
    if (r->howto->dst_mask == 0)
      continue;
    if (r->howto->rightshift != 0 || r->howto->size != 2 || r->howto->bitsize != 32 ||
        r->howto->pc_relative || r->howto->bitpos != 0 || r->howto->dst_mask != 0xffffffff) {
      (*_kox_error_handler)(_("Unsupported .stab relocation"));
      kox_set_error(kox_error_invalid_operation);
      free(reloc_vector);
      return false;
    }
    // A relocation whose four bytes would pass the end of the buffer is skipped; the widened sum
    // keeps a high address from wrapping past this test.
    if (uint64_t{r->address} + 4 > info->stabsize)
      continue;
    unsigned char *p = info->stabs + r->address;
    kox_symbol *sym = *r->sym_ptr_ptr;
    // The value already in the field is the in-place addend where the source mask selects it, and
    // is added to the relocation's own addend.
    kox_vma val = (abfd->target_vector->getx32(p) & r->howto->src_mask) + sym->value +
                  (sym->section ? sym->section->vma : 0) + r->addend;
    abfd->target_vector->putx32(val, p);
  }
  free(reloc_vector);
  return true;
}

// Works in two passes: the first finds an upper bound for the number of entries, the second fills
// them in. Functions each get an entry, and a unit that has none gets one for itself, so that its
// lines can still be found.
bool build_stab_index(kox *abfd, stab_find_info *info)
{
  const kox_target *tv = abfd->target_vector;
  // Rounds down to whole entries: 30 bytes give 24, so two entries are read and the last 6 bytes
  // ignored.
  unsigned char *stab_end = info->stabs + (info->stabsize / STABSIZE) * STABSIZE;
  // First pass: count the entries.
  int saw_fun = 1;
  int count = 0;
  for (unsigned char *stab = info->stabs; stab < stab_end; stab += STABSIZE) {
    if (stab[TYPEOFF] == N_SO) {
      if (tv->getx32(stab + STRDXOFF) == 0)
        continue;
      if (!saw_fun)
        ++count;
      saw_fun = 0;
      // Two source entries in a row are directory and file of one unit, so the second must not be
      // counted as another unit.
      if (stab + STABSIZE < stab_end && stab[STABSIZE + TYPEOFF] == N_SO)
        stab += STABSIZE;
    } else if (stab[TYPEOFF] == N_FUN) {
      saw_fun = 1;
      ++count;
    }
  }
  if (!saw_fun)
    ++count;
  if (count == 0)
    return true;
  // One more slot for the terminator. The fill loop stops at count - 1 to keep it free.
  ++count;
  info->indextable =
      static_cast<indexentry *>(_kox_alloc_array(abfd, count, sizeof(indexentry), true));
  if (info->indextable == nullptr)
    return false;

  const char *file_name = nullptr, *directory_name = nullptr;
  const unsigned char *last_stab = nullptr;
  const unsigned char *str = info->strs;
  kox_size_type stroff = 0, next_stroff = 0;
  saw_fun = 1;
  int i = 0;
  for (unsigned char *stab = info->stabs; stab < stab_end && i < count - 1; stab += STABSIZE) {
    switch (stab[TYPEOFF]) {
    case 0:
      // A new compilation unit: its strings follow the previous unit's.
      if (info->strsize - stroff >= next_stroff - stroff && next_stroff <= info->strsize) {
        // The header's value is the size of the unit's strings. With sizes 100 and 40, the first
        // unit's strings start at 0 and the second's at 100. String indexes are relative to that
        // start, so it must be updated before the unit's other entries are read.
        stroff = next_stroff;
        str = info->strs + stroff;
        next_stroff = stroff + tv->getx32(stab + VALOFF);
        if (next_stroff < stroff)
          next_stroff = info->strsize;
      }
      break;
    case N_SO:
      // The previous unit ended without a function, so it gets its own entry now, before its names
      // are replaced below.
      if (!saw_fun)
        info->indextable[i++] = {last_stab ? tv->getx32(last_stab + VALOFF) : 0,
                                 last_stab,
                                 str,
                                 directory_name,
                                 file_name,
                                 nullptr};
      saw_fun = 0;
      file_name = stab_string(info, str, tv->getx32(stab + STRDXOFF));
      if (file_name == nullptr || *file_name == '\0') {
        directory_name = nullptr;
        file_name = nullptr;
        // An empty name closes a unit. Setting the flag keeps the closing entry from being taken
        // for a unit without functions.
        saw_fun = 1;
      } else {
        // Remembers the first entry of a directory and file pair; the line scan relies on this
        // when it meets the second one.
        last_stab = stab;
        if (stab + STABSIZE < stab_end && stab[STABSIZE + TYPEOFF] == N_SO) {
          stab += STABSIZE;
          directory_name = file_name;
          file_name = stab_string(info, str, tv->getx32(stab + STRDXOFF));
        } else {
          directory_name = nullptr;
        }
      }
      break;
    case N_SOL: file_name = stab_string(info, str, tv->getx32(stab + STRDXOFF)); break;
    case N_FUN: {
      saw_fun = 1;
      const char *name = stab_string(info, str, tv->getx32(stab + STRDXOFF));
      // A nameless function entry starts no new range. It was counted in the first pass, so the
      // table may end up with unused slots.
      if (name == nullptr || *name == '\0')
        break;
      info->indextable[i++] = {
          tv->getx32(stab + VALOFF), stab, str, directory_name, file_name, name};
      break;
    }
    }
  }
  if (!saw_fun && i < count - 1 && last_stab != nullptr)
    info->indextable[i++] = {
        tv->getx32(last_stab + VALOFF), last_stab, str, directory_name, file_name, nullptr};
  indexentry *term = &info->indextable[i++];
  // The highest 32-bit address closes the last real range, and the stab pointer records where the
  // line scan has to stop.
  term->val = 0xffffffff;
  term->stab = stab_end;
  term->str = nullptr;
  info->indextablesize = i;
  // Functions may appear in the section out of address order, but the lookup's binary search needs
  // ascending addresses.
  std::sort(info->indextable, info->indextable + i,
            [](const indexentry &a, const indexentry &b) { return a.val < b.val; });
  return true;
}

} // namespace

// Returning true means only that nothing failed; pfound tells whether a place was found. Names
// handed back through the pointers belong to the handle or its buffers, so the caller must not
// free them.
bool _kox_stab_section_find_nearest_line(kox *abfd, kox_symbol **symbols, kox_section *section,
                                         kox_vma offset, bool *pfound, const char **pfilename,
                                         const char **pfnname, unsigned *pline, void **pinfo)
{
  *pfound = false;
  *pfilename = abfd->filename;
  *pfnname = nullptr;
  *pline = 0;

  auto *info = static_cast<stab_find_info *>(*pinfo);
  if (info != nullptr) {
    if (info->stabsec == nullptr || info->strsec == nullptr)
      return true;
  } else {
    // Zero-filling matters: it leaves the line cache and the joined file name empty until a lookup
    // sets them.
    info = static_cast<stab_find_info *>(kox_zalloc(abfd, sizeof(stab_find_info)));
    if (info == nullptr)
      return false;
    info->stabsec = kox_get_section_by_name(abfd, ".stab");
    info->strsec = kox_get_section_by_name(abfd, ".stabstr");
    if (info->stabsec == nullptr || info->strsec == nullptr) {
      *pinfo = info;
      return true;
    }
    // The sizes come from the section headers: a damaged header must not
    // make the buffers larger than the file.
    if (!_kox_section_size_plausible(abfd, info->stabsec) ||
        !_kox_section_size_plausible(abfd, info->strsec)) {
      kox_set_error(kox_error_file_truncated);
      return false;
    }
    info->stabsize = kox_section_read_size(info->stabsec);
    info->strsize = kox_section_read_size(info->strsec);
    info->stabs = static_cast<unsigned char *>(kox_alloc(abfd, info->stabsize + 1));
    info->strs = static_cast<unsigned char *>(kox_alloc(abfd, info->strsize + 1));
    if (info->stabs == nullptr || info->strs == nullptr)
      return false;
    if (!kox_get_section_contents(abfd, info->stabsec, info->stabs, 0, info->stabsize) ||
        !kox_get_section_contents(abfd, info->strsec, info->strs, 0, info->strsize))
      return false;
    // Only a relocatable file's records need relocating: a linked program
    // that kept its relocations (ld --emit-relocs) holds them applied.
    if ((info->stabsec->flags & KOX_SEC_HAS_RELOCS) && info->stabsec->reloc_count != 0 &&
        (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) == 0 &&
        !relocate_stabs(abfd, info->stabsec, symbols, info))
      return false;
    // Must come after relocation, since the index copies addresses out of the entries.
    if (!build_stab_index(abfd, info))
      return false;
    *pinfo = info;
  }
  if (info->indextablesize == 0)
    return true;

  const kox_target *tv = abfd->target_vector;
  kox_vma addr = offset + section->vma;
  indexentry *indexentry = nullptr;
  const unsigned char *stab;
  const char *file_name;
  // The cache holds only for addresses at or after the cached line and before the next index
  // entry. A lower address needs a fresh scan, as the scan only moves forward.
  if (info->cached_indexentry != nullptr && addr >= info->cached_offset &&
      addr < (info->cached_indexentry + 1)->val) {
    stab = info->cached_stab;
    indexentry = info->cached_indexentry;
    file_name = info->cached_file_name;
  } else {
    // The search tests a range against its successor, which exists because mid stays below the
    // terminator. With starts 0x100 and 0x200, address 0x250 hits the second entry at once, while
    // 0x50 shrinks the window to nothing and ends as not found.
    int low = 0, high = info->indextablesize - 1;
    while (low != high) {
      int mid = (high + low) / 2;
      if (addr >= info->indextable[mid].val && addr < info->indextable[mid + 1].val) {
        indexentry = &info->indextable[mid];
        break;
      }
      if (info->indextable[mid].val > addr)
        high = mid;
      else
        low = mid + 1;
    }
    if (indexentry == nullptr)
      return true;
    stab = indexentry->stab + STABSIZE;
    file_name = indexentry->file_name;
  }

  const char *directory_name = indexentry->directory_name;
  const unsigned char *str = indexentry->str;
  bool saw_line = false, saw_func = false;
  // The entry's lines follow it in the section up to the next function or
  // source file; the next entry by address can lie anywhere in the section
  // (a function placed out of source order), so the scan is bounded by the
  // section's end (the terminating entry) instead.
  const unsigned char *stab_end = info->indextable[info->indextablesize - 1].stab;
  for (; stab < stab_end; stab += STABSIZE) {
    bool done = false;
    kox_vma val;
    switch (stab[TYPEOFF]) {
    case N_SOL:
      val = tv->getx32(stab + VALOFF);
      // A switch to another source file counts only if it happens at or before the address. The
      // line is cleared because it belonged to the former file.
      if (val <= addr) {
        file_name = stab_string(info, str, tv->getx32(stab + STRDXOFF));
        *pline = 0;
      }
      break;
    case N_SLINE:
    case N_DSLINE:
    case N_BSLINE:
      // Line entries inside a function hold offsets from its start; outside one they hold full
      // addresses.
      val = (indexentry->function_name ? indexentry->val : 0) + tv->getx32(stab + VALOFF);
      if (!saw_line || val <= addr) {
        *pline = tv->getx16(stab + DESCOFF);
        info->cached_stab = stab;
        info->cached_offset = val;
        info->cached_file_name = file_name;
        info->cached_indexentry = indexentry;
      }
      if (val > addr)
        done = true;
      saw_line = true;
      break;
    case N_FUN:
    case N_SO:
      // One such entry is let through before any line is seen: for a unit without functions, the
      // scan starts right after the directory entry and meets the file entry first. The next one
      // ends the range.
      if (saw_func || saw_line)
        done = true;
      saw_func = true;
      break;
    }
    if (done)
      break;
  }

  *pfound = true;
  if (file_name == nullptr || file_name[0] == '/' || directory_name == nullptr) {
    *pfilename = file_name;
  } else {
    // No separator is inserted, so the directory must bring its own trailing slash: "/src/" and
    // "a.c" give "/src/a.c".
    std::string joined = std::string(directory_name) + file_name;
    // Reusing the last name when it is unchanged keeps repeated lookups in one file from growing
    // the pool.
    if (info->filename == nullptr || joined != info->filename) {
      // Kept in the handle's pool so it lives exactly as long as the handle.
      info->filename = static_cast<char *>(_kox_alloc_array(abfd, joined.size() + 1, 1, false));
      if (info->filename == nullptr)
        return false;
      memcpy(info->filename, joined.c_str(), joined.size() + 1);
    }
    *pfilename = info->filename;
  }
  if (indexentry->function_name != nullptr) {
    // Cut the stabs type suffix ("main:F(0,1)") in the pool copy.
    char *s = const_cast<char *>(indexentry->function_name);
    // The cut is made in the loaded string table itself, so it lasts; a later lookup finds no
    // colon and returns the same short name.
    if (char *colon = strchr(s, ':'))
      *colon = '\0';
    *pfnname = indexentry->function_name;
  }
  return true;
}
