// Minimal symbols: the collection readers record into, its installation
// into an objfile (one address-sorted array in the objfile's pool plus two
// hash tables), and the lookups by name and by pc.

#include "debugger/symbols/minsyms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "kox/kox.h"
#include "utility/safe-ctype.h"
#include "utility/xmalloc.h"

// Symbols per bunch of the collection (127, so that a bunch with its link
// stays within a round allocation size on the hosts this came from).
static constexpr int BUNCH_SIZE = 127;

struct msym_bunch {
  msym_bunch *next;
  minimal_symbol contents[BUNCH_SIZE];
};

static msym_bunch *msym_bunch_list;
static int msym_bunch_index = BUNCH_SIZE; // BUNCH_SIZE: the newest bunch is full
static int msym_count;

unsigned int msymbol_hash(const char *string)
{
  unsigned int hash = 0;
  for (; *string != '\0'; ++string)
    hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(*string)) - 113;
  return hash;
}

// The blanks skipped are those strcmp_iw skips (the C locale's, whatever
// the user's locale), so that names it calls equal hash alike.
unsigned int msymbol_hash_iw(const char *string)
{
  unsigned int hash = 0;
  while (*string != '\0' && *string != '(') {
    while (ISSPACE(static_cast<unsigned char>(*string)))
      ++string;
    if (*string != '\0' && *string != '(') {
      hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(*string)) - 113;
      ++string;
    }
  }
  return hash;
}

void add_minsym_to_hash_table(minimal_symbol *sym, minimal_symbol **table)
{
  if (sym->hash_next == nullptr) {
    unsigned int h = msymbol_hash(sym->ginfo.name) % MINIMAL_SYMBOL_HASH_SIZE;
    sym->hash_next = table[h];
    table[h] = sym;
  }
}

static void add_minsym_to_demangled_hash_table(minimal_symbol *sym, minimal_symbol **table)
{
  if (sym->demangled_hash_next == nullptr) {
    unsigned int h = msymbol_hash_iw(SYMBOL_SEARCH_NAME(sym)) % MINIMAL_SYMBOL_HASH_SIZE;
    sym->demangled_hash_next = table[h];
    table[h] = sym;
  }
}

static bool file_local_kind(int kind)
{
  return kind == MSYM_FILE_TEXT || kind == MSYM_FILE_DATA || kind == MSYM_FILE_BSS;
}

// Whether M answers a lookup of NAME: by its linkage name, or by its
// demangled name compared ignoring white space.
static bool msymbol_matches(const minimal_symbol *m, const char *name)
{
  if (std::strcmp(m->ginfo.name, name) == 0)
    return true;
  const char *demangled = symbol_demangled_name(&m->ginfo);
  return demangled != nullptr && strcmp_iw(demangled, name) == 0;
}

minimal_symbol *lookup_minimal_symbol(const char *name, const char *sfile, objfile *objf)
{
  minimal_symbol *found_symbol = nullptr;
  minimal_symbol *found_file_symbol = nullptr;
  minimal_symbol *trampoline_symbol = nullptr;
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  unsigned int dem_hash = msymbol_hash_iw(name) % MINIMAL_SYMBOL_HASH_SIZE;

  if (sfile != nullptr) {
    const char *p = std::strrchr(sfile, '/');
    if (p != nullptr)
      sfile = p + 1;
  }

  for (objfile *o = object_files; o != nullptr && found_symbol == nullptr; o = o->next) {
    if (objf != nullptr && objf != o)
      continue;
    // Pass 0 walks the linkage-name table, pass 1 the demangled one.
    for (int pass = 0; pass < 2 && found_symbol == nullptr; pass++) {
      minimal_symbol *m = pass == 0 ? o->msymbol_hash[hash] : o->msymbol_demangled_hash[dem_hash];
      for (; m != nullptr && found_symbol == nullptr;
           m = pass == 0 ? m->hash_next : m->demangled_hash_next) {
        if (!msymbol_matches(m, name))
          continue;
        if (m->type == MSYM_SOLIB_TRAMPOLINE) {
          if (trampoline_symbol == nullptr)
            trampoline_symbol = m;
        } else if (file_local_kind(m->type)) {
          if (sfile == nullptr || (m->filename != nullptr && std::strcmp(m->filename, sfile) == 0))
            found_file_symbol = m;
        } else {
          found_symbol = m;
        }
      }
    }
  }
  if (found_symbol != nullptr)
    return found_symbol;
  if (found_file_symbol != nullptr)
    return found_file_symbol;
  return trampoline_symbol;
}

minimal_symbol *lookup_minimal_symbol_text(const char *name, objfile *objf)
{
  minimal_symbol *found_file_symbol = nullptr;
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    if (objf != nullptr && objf != o)
      continue;
    for (minimal_symbol *m = o->msymbol_hash[hash]; m != nullptr; m = m->hash_next) {
      if (std::strcmp(m->ginfo.name, name) != 0)
        continue;
      if (m->type == MSYM_TEXT)
        return m;
      if (m->type == MSYM_FILE_TEXT)
        found_file_symbol = m;
    }
  }
  return found_file_symbol;
}

minimal_symbol *lookup_minimal_symbol_solib_trampoline(const char *name, objfile *objf)
{
  unsigned int hash = msymbol_hash(name) % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    if (objf != nullptr && objf != o)
      continue;
    for (minimal_symbol *m = o->msymbol_hash[hash]; m != nullptr; m = m->hash_next)
      if (m->type == MSYM_SOLIB_TRAMPOLINE && std::strcmp(m->ginfo.name, name) == 0)
        return m;
  }
  return nullptr;
}

// The nearest minimal symbol at or below PC in O, kept within SECTION
// when one is given; or null.
static minimal_symbol *nearest_in_objfile(objfile *o, CORE_ADDR pc, kox_section *section)
{
  minimal_symbol *msymbol = o->msymbols;
  int count = o->minimal_symbol_count;
  if (count <= 0 || SYMBOL_VALUE_ADDRESS(&msymbol[0]) > pc)
    return nullptr;

  int lo = 0, hi = count - 1;
  while (SYMBOL_VALUE_ADDRESS(&msymbol[hi]) > pc) {
    int mid = (lo + hi) / 2;
    if (SYMBOL_VALUE_ADDRESS(&msymbol[mid]) >= pc || mid == lo)
      hi = mid;
    else
      lo = mid;
  }
  // The binary search stops on the first of equal addresses only by luck:
  // take the last one.
  while (hi < count - 1 &&
         SYMBOL_VALUE_ADDRESS(&msymbol[hi]) == SYMBOL_VALUE_ADDRESS(&msymbol[hi + 1]))
    hi++;
  // Absolute values are no place in the code, and within a section only
  // its own symbols (or those without a known section) count; both rules
  // hold together, so an absolute symbol uncovered by the section rule is
  // passed over too.
  while (hi >= 0 && (msymbol[hi].type == MSYM_ABS ||
                     (section != nullptr && msymbol[hi].ginfo.the_kox_section != nullptr &&
                      msymbol[hi].ginfo.the_kox_section != section)))
    hi--;
  return hi >= 0 ? &msymbol[hi] : nullptr;
}

minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, kox_section *section)
{
  // Nothing past the end of the last section belongs to its last
  // function.
  if (find_pc_section(pc) == nullptr)
    return nullptr;

  minimal_symbol *best = nullptr;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    minimal_symbol *m = nearest_in_objfile(o, pc, section);
    if (m != nullptr && (best == nullptr || SYMBOL_VALUE_ADDRESS(m) > SYMBOL_VALUE_ADDRESS(best)))
      best = m;
  }
  return best;
}

minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc)
{
  objfile_section *s = find_pc_section(pc);
  if (s == nullptr)
    return nullptr;
  return lookup_minimal_symbol_by_pc_section(pc, s->the_kox_section);
}

minimal_symbol *lookup_minimal_symbol_by_pc_range(CORE_ADDR pc, CORE_ADDR *valid_end)
{
  // The answer can change only where a symbol or a section starts or a
  // section ends: the range stops at the nearest such address above PC.
  uint64_t end = uint64_t{UINT32_MAX} + 1;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    objfile_section *s;
    ALL_OBJFILE_OSECTIONS(o, s)
    {
      if (s->addr > pc && s->addr < end)
        end = s->addr;
      if (s->endaddr > pc && s->endaddr < end)
        end = s->endaddr;
    }
    const minimal_symbol *m = o->msymbols;
    const minimal_symbol *m_end = m + (o->minimal_symbol_count > 0 ? o->minimal_symbol_count : 0);
    const minimal_symbol *above =
        std::upper_bound(m, m_end, pc, [](CORE_ADDR a, const minimal_symbol &sym) {
          return a < SYMBOL_VALUE_ADDRESS(&sym);
        });
    if (above != m_end && SYMBOL_VALUE_ADDRESS(above) < end)
      end = SYMBOL_VALUE_ADDRESS(above);
  }
  *valid_end = end > UINT32_MAX ? CORE_ADDR(UINT32_MAX) : CORE_ADDR(end);
  if (*valid_end <= pc)
    *valid_end = pc + 1;
  return lookup_minimal_symbol_by_pc(pc);
}

bool gnu_ifunc_at(CORE_ADDR addr)
{
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    const minimal_symbol *m = o->msymbols;
    const minimal_symbol *m_end = m + (o->minimal_symbol_count > 0 ? o->minimal_symbol_count : 0);
    const minimal_symbol *at =
        std::lower_bound(m, m_end, addr, [](const minimal_symbol &sym, CORE_ADDR a) {
          return SYMBOL_VALUE_ADDRESS(&sym) < a;
        });
    for (; at != m_end && SYMBOL_VALUE_ADDRESS(at) == addr; at++)
      if (at->gnu_ifunc)
        return true;
  }
  return false;
}

minimal_symbol *lookup_solib_trampoline_symbol_by_pc(CORE_ADDR pc)
{
  minimal_symbol *m = lookup_minimal_symbol_by_pc(pc);
  if (m != nullptr && m->type == MSYM_SOLIB_TRAMPOLINE)
    return m;
  return nullptr;
}

CORE_ADDR find_solib_trampoline_target(CORE_ADDR pc)
{
  minimal_symbol *tsymbol = lookup_solib_trampoline_symbol_by_pc(pc);
  if (tsymbol == nullptr)
    return 0;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(o, m)
    if (m->type == MSYM_TEXT && std::strcmp(m->ginfo.name, tsymbol->ginfo.name) == 0)
      return SYMBOL_VALUE_ADDRESS(m);
  }
  return 0;
}

void init_minimal_symbol_collection(void)
{
  msym_count = 0;
  msym_bunch_list = nullptr;
  msym_bunch_index = BUNCH_SIZE;
}

int minimal_symbol_collection_count(void)
{
  return msym_count;
}

static void discard_minimal_symbols(void *)
{
  while (msym_bunch_list != nullptr) {
    msym_bunch *next = msym_bunch_list->next;
    xfree(msym_bunch_list);
    msym_bunch_list = next;
  }
}

cleanup *make_cleanup_discard_minimal_symbols(void)
{
  return make_cleanup(discard_minimal_symbols, nullptr);
}

// The leading character the object format puts before every symbol name,
// or 0.
static char symbol_leading_char_of(objfile *objf)
{
  kox *abfd = objf->obfd;
  if (abfd == nullptr && symfile_objfile != nullptr)
    abfd = symfile_objfile->obfd;
  if (abfd == nullptr || abfd->target_vector == nullptr)
    return 0;
  return abfd->target_vector->symbol_leading_char;
}

minimal_symbol *prim_record_minimal_symbol(const char *name, CORE_ADDR address,
                                           minimal_symbol_kind ms_type, objfile *objf)
{
  int section;
  switch (ms_type) {
  case MSYM_TEXT:
  case MSYM_FILE_TEXT:
  case MSYM_SOLIB_TRAMPOLINE:
    if (objf->sect_index_text == -1)
      internal_error(__FILE__, __LINE__, "sect_index_text not initialized");
    section = objf->sect_index_text;
    break;
  case MSYM_DATA:
  case MSYM_FILE_DATA:
    if (objf->sect_index_data == -1)
      internal_error(__FILE__, __LINE__, "sect_index_data not initialized");
    section = objf->sect_index_data;
    break;
  case MSYM_BSS:
  case MSYM_FILE_BSS: section = objf->sect_index_bss; break;
  default: section = -1;
  }
  return prim_record_minimal_symbol_and_info(name, address, ms_type, nullptr, section, nullptr,
                                             objf);
}

minimal_symbol *prim_record_minimal_symbol_and_info(const char *name, CORE_ADDR address,
                                                    minimal_symbol_kind ms_type, void *info,
                                                    int section, kox_section *the_kox_section,
                                                    objfile *objf)
{
  if (ms_type == MSYM_FILE_TEXT &&
      (std::strcmp(name, "gcc_compiled.") == 0 || std::strcmp(name, "gcc2_compiled.") == 0))
    return nullptr;

  char leading_char = symbol_leading_char_of(objf);
  if (leading_char != 0 && name[0] == leading_char)
    name++;

  if (ms_type == MSYM_FILE_TEXT && std::strncmp(name, "__gnu_compiled", 14) == 0)
    return nullptr;

  if (msym_bunch_index == BUNCH_SIZE) {
    auto *bunch = static_cast<msym_bunch *>(xmalloc(sizeof(msym_bunch)));
    bunch->next = msym_bunch_list;
    msym_bunch_list = bunch;
    msym_bunch_index = 0;
  }
  minimal_symbol *msymbol = &msym_bunch_list->contents[msym_bunch_index];
  std::memset(msymbol, 0, sizeof *msymbol);
  symbol_init_language_specific(&msymbol->ginfo, language_unknown);
  symbol_init_language_specific(&msymbol->ginfo, language_auto);
  symbol_set_names(&msymbol->ginfo, name, static_cast<int>(std::strlen(name)), objf);
  msymbol->ginfo.value.address = address;
  msymbol->ginfo.section = static_cast<int16_t>(section);
  msymbol->ginfo.the_kox_section = the_kox_section;
  msymbol->type = ms_type;
  msymbol->info = info;
  msymbol->size = 0;
  msymbol->hash_next = nullptr;
  msymbol->demangled_hash_next = nullptr;

  msym_bunch_index++;
  msym_count++;
  objf->stats.n_minsyms++;
  return msymbol;
}

// Address order; among equal addresses, by linkage name, nameless records
// last.
static bool msymbol_address_order(const minimal_symbol &a, const minimal_symbol &b)
{
  CORE_ADDR aa = SYMBOL_VALUE_ADDRESS(&a), ba = SYMBOL_VALUE_ADDRESS(&b);
  if (aa != ba)
    return aa < ba;
  const char *an = a.ginfo.name, *bn = b.ginfo.name;
  if (an == nullptr || bn == nullptr)
    return an != nullptr && bn == nullptr;
  return std::strcmp(an, bn) < 0;
}

// Drops each record whose address and name equal the next one's (the next
// one takes its kind when its own is unknown); returns the count kept.
static int msymbols_compact(minimal_symbol *msymbol, int mcount)
{
  if (mcount <= 0)
    return mcount;
  minimal_symbol *copyfrom = msymbol, *copyto = msymbol;
  while (copyfrom < msymbol + mcount - 1) {
    if (SYMBOL_VALUE_ADDRESS(copyfrom) == SYMBOL_VALUE_ADDRESS(copyfrom + 1) &&
        std::strcmp(copyfrom->ginfo.name, (copyfrom + 1)->ginfo.name) == 0) {
      if ((copyfrom + 1)->type == MSYM_UNKNOWN)
        (copyfrom + 1)->type = copyfrom->type;
      copyfrom++;
    } else {
      *copyto++ = *copyfrom++;
    }
  }
  *copyto++ = *copyfrom++;
  return static_cast<int>(copyto - msymbol);
}

static void msymbols_build_hash_tables(objfile *objf)
{
  std::fill(std::begin(objf->msymbol_hash), std::end(objf->msymbol_hash), nullptr);
  std::fill(std::begin(objf->msymbol_demangled_hash), std::end(objf->msymbol_demangled_hash),
            nullptr);
  for (int i = 0; i < objf->minimal_symbol_count; i++) {
    minimal_symbol *m = &objf->msymbols[i];
    m->hash_next = nullptr;
    m->demangled_hash_next = nullptr;
    add_minsym_to_hash_table(m, objf->msymbol_hash);
    if (SYMBOL_SEARCH_NAME(m) != m->ginfo.name)
      add_minsym_to_demangled_hash_table(m, objf->msymbol_demangled_hash);
  }
}

// Orders KEYS, each an address in the upper half above a position in the
// lower, by address alone, keeping the present order of equal addresses:
// a byte-wise radix sort, passing over bytes that every address shares.
static void sort_keys_by_address(std::vector<uint64_t> &keys)
{
  std::vector<uint64_t> sorted(keys.size());
  for (int shift = 32; shift < 64; shift += 8) {
    size_t start[257] = {};
    for (uint64_t k : keys)
      start[((k >> shift) & 0xff) + 1]++;
    if (std::find(std::begin(start) + 1, std::end(start), keys.size()) != std::end(start))
      continue;
    for (int b = 0; b < 256; b++)
      start[b + 1] += start[b];
    for (uint64_t k : keys)
      sorted[start[(k >> shift) & 0xff]++] = k;
    keys.swap(sorted);
  }
}

void install_minimal_symbols(objfile *objf)
{
  if (msym_count <= 0)
    return;

  // Room for the old and the new symbols and the terminator, in the
  // objfile's pool; what compaction leaves unused is a small waste that
  // goes with the pool.
  int total = objf->minimal_symbol_count + msym_count;
  auto *msymbols = static_cast<minimal_symbol *>(
      objfile_obstack_alloc(objf, (total + 1) * sizeof(minimal_symbol)));
  // The old symbols, then the bunches' from the newest bunch back, are
  // ordered by address and name, equal ones keeping that order.  The sort
  // moves small keys, not the records, and each record is copied once into
  // its place.
  std::vector<const minimal_symbol *> source;
  source.reserve(total);
  for (int i = 0; i < objf->minimal_symbol_count; i++)
    source.push_back(&objf->msymbols[i]);
  int in_bunch = msym_bunch_index;
  for (msym_bunch *bunch = msym_bunch_list; bunch != nullptr; bunch = bunch->next) {
    for (int i = 0; i < in_bunch; i++)
      source.push_back(&bunch->contents[i]);
    in_bunch = BUNCH_SIZE;
  }
  // Keys of address above position, ordered by address keeping the
  // positions' order; each run of one address is then ordered by name,
  // stably.
  std::vector<uint64_t> keys(source.size());
  for (size_t i = 0; i < source.size(); i++)
    keys[i] = (uint64_t{SYMBOL_VALUE_ADDRESS(source[i])} << 32) | i;
  sort_keys_by_address(keys);
  for (size_t run = 0; run < keys.size();) {
    size_t end = run + 1;
    while (end < keys.size() && keys[end] >> 32 == keys[run] >> 32)
      end++;
    if (end - run > 1)
      std::stable_sort(keys.begin() + run, keys.begin() + end, [&source](uint64_t a, uint64_t b) {
        return msymbol_address_order(*source[static_cast<uint32_t>(a)],
                                     *source[static_cast<uint32_t>(b)]);
      });
    run = end;
  }
  int mcount = static_cast<int>(keys.size());
  for (int i = 0; i < mcount; i++)
    msymbols[i] = *source[static_cast<uint32_t>(keys[i])];
  mcount = msymbols_compact(msymbols, mcount);

  minimal_symbol *terminator = &msymbols[mcount];
  std::memset(terminator, 0, sizeof *terminator);
  terminator->type = MSYM_UNKNOWN;
  terminator->ginfo.language = language_unknown;

  objf->msymbols = msymbols;
  objf->minimal_symbol_count = mcount;

  // The C++ ABI that "auto" stands for follows the first symbol with a
  // new-ABI mangled name (when that ABI is registered: programs that
  // link the symbol readers without the C++ ABIs skip this).
  bool vel_v3 = cp_abi_is_registered("vel-v3");
  for (int i = 0; vel_v3 && i < mcount; i++) {
    const char *name = SYMBOL_LINKAGE_NAME(&msymbols[i]);
    if (name != nullptr && name[0] == '_' && name[1] == 'Z' &&
        SYMBOL_DEMANGLED_NAME(&msymbols[i]) != nullptr) {
      set_cp_abi_as_auto_default("vel-v3");
      break;
    }
  }

  msymbols_build_hash_tables(objf);
}

void msymbols_sort(objfile *objf)
{
  std::stable_sort(objf->msymbols, objf->msymbols + objf->minimal_symbol_count,
                   msymbol_address_order);
  msymbols_build_hash_tables(objf);
}
