// Partial symbols and partial symtabs: what a reader's first pass makes of
// each unit (its partial symbols, kept once each in the objfile's cache,
// and its slices of the objfile's two lists), the sort of a unit's global
// partial symbols by name, the units whose symbols a reader left for later
// with the leads that let a lookup pass them by (the leads that wait for a
// lookup are in psymtab-pending.cc), and the lookups of partial symbols by
// name and by pc, which the full symbol lookup asks before it reads a unit
// in.

#include "debugger/symbols/psymtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/sightings.h"
#include "debugger/symbols/symtab.h"
#include "utility/cplus-dem.h"
#include "utility/safe-ctype.h"
#include "utility/xmalloc.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

/* Making partial symtabs and partial symbols.  */

partial_symtab *allocate_psymtab(const char *filename, objfile *objf)
{
  partial_symtab *psymtab;
  if (objf->free_psymtabs != nullptr) {
    psymtab = objf->free_psymtabs;
    objf->free_psymtabs = psymtab->next;
  } else {
    psymtab = static_cast<partial_symtab *>(objfile_obstack_alloc(objf, sizeof(partial_symtab)));
  }
  memset(psymtab, 0, sizeof *psymtab);
  psymtab->filename = objfile_intern_string(objf, filename, strlen(filename));
  psymtab->symtab = nullptr;
  psymtab->objfile = objf;
  psymtab->next = objf->psymtabs;
  objf->psymtabs = psymtab;
  symbol_table_changes++;
  return psymtab;
}

partial_symtab *start_psymtab_common(objfile *objf, CORE_ADDR *section_offsets,
                                     const char *filename, CORE_ADDR textlow,
                                     partial_symbol **global_syms, partial_symbol **static_syms)
{
  partial_symtab *psymtab = allocate_psymtab(filename, objf);
  psymtab->section_offsets = section_offsets;
  psymtab->textlow = textlow;
  psymtab->texthigh = textlow;
  psymtab->globals_offset = static_cast<int>(global_syms - objf->global_psymbols.list);
  psymtab->statics_offset = static_cast<int>(static_syms - objf->static_psymbols.list);
  return psymtab;
}

// The record of a partial symbol before it is named and cached: built
// whole and zeroed, since its bytes are the key of the partial-symbol
// cache.
static void init_psymbol(partial_symbol *psymbol, int domain, int aclass, long val,
                         CORE_ADDR coreaddr, int language)
{
  memset(psymbol, 0, sizeof *psymbol);
  if (val != 0)
    psymbol->ginfo.value.ivalue = val;
  else
    psymbol->ginfo.value.address = coreaddr;
  psymbol->ginfo.section = 0;
  psymbol->ginfo.language = static_cast<uint8_t>(language);
  psymbol->domain = domain & 0x3f;
  psymbol->aclass = aclass & 0x3f;
}

uint32_t psymbol_record_hash(const void *addr, int length)
{
  if (length != static_cast<int>(sizeof(partial_symbol)))
    return bcache_word_hash(addr, length);
  // The fields that tell records apart: the name (one copy per text, so
  // its address stands for it), the value, the language and section, the
  // domain and class.  The demangled name and the section record follow
  // from the name and the section; records that differ in them alone
  // share a hash and are told apart by their bytes.
  const auto *p = static_cast<const partial_symbol *>(addr);
  uint64_t h =
      static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p->ginfo.name)) * 0x9e3779b97f4a7c15ull;
  h = (h ^ static_cast<uint64_t>(p->ginfo.value.ivalue)) * 0xff51afd7ed558ccdull;
  uint64_t rest = p->ginfo.language | uint64_t{static_cast<uint16_t>(p->ginfo.section)} << 8 |
                  uint64_t{p->domain} << 24 | uint64_t{p->aclass} << 30;
  h = (h ^ (h >> 29) ^ rest) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

// Appends the cached PSYM to LIST.
static void append_psymbol(const partial_symbol *psym, psymbol_list *list, objfile *objf)
{
  if (list->list == nullptr || list->next >= list->list + list->size)
    extend_psymbol_list(list);
  *list->next++ = const_cast<partial_symbol *>(psym);
  objf->stats.n_psyms++;
}

const partial_symbol *add_psymbol_to_list(const char *name, int namelength, int domain, int aclass,
                                          psymbol_list *list, long val, CORE_ADDR coreaddr,
                                          int language, objfile *objf)
{
  partial_symbol psymbol;
  init_psymbol(&psymbol, domain, aclass, val, coreaddr, language);
  symbol_set_names(&psymbol.ginfo, name, namelength, objf);
  auto *psym = static_cast<const partial_symbol *>(
      deprecated_bcache(&psymbol, sizeof psymbol, objf->psymbol_cache));
  append_psymbol(psym, list, objf);
  return psym;
}

// The records made from keyed requests while a reader's partial symbols
// of one file are sorted (see begin_psymbol_sorts), by what the request
// gives: a keyed request names text that stays for that time, and the same
// request builds the same record from the same entry of the table of
// names, which the cache then finds again.  Requests of no known language
// are not kept: the entry of their name may settle their language.
namespace {

struct made_psymbol {
  const char *name;
  int namelength, domain, aclass, language;
  long val;
  CORE_ADDR coreaddr;
  const partial_symbol *psym;
  uint32_t hash;
};

class made_psymbols {
 public:
  static bool usable(const psymbol_request &r)
  {
    return r.keyed && r.language != language_unknown && r.language != language_auto;
  }
  const made_psymbol *find(const psymbol_request &r) const
  {
    if (slots_.empty())
      return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t h = hash(r) & mask; slots_[h].psym != nullptr; h = (h + 1) & mask)
      if (same(slots_[h], r))
        return &slots_[h];
    return nullptr;
  }
  void add(const psymbol_request &r, const partial_symbol *psym, uint32_t record_hash)
  {
    // A request is kept from its second time on: most requests of a
    // program come once, and their records would only fill the table.
    if (!met_.met_before(hash(r)))
      return;
    if (2 * (count_ + 1) > slots_.size())
      grow();
    size_t mask = slots_.size() - 1;
    size_t h = hash(r) & mask;
    while (slots_[h].psym != nullptr)
      h = (h + 1) & mask;
    slots_[h] = {r.name, r.namelength, r.domain, r.aclass,   r.language,
                 r.val,  r.coreaddr,   psym,     record_hash};
    count_++;
  }

 private:
  static size_t hash(const psymbol_request &r)
  {
    uint64_t h = reinterpret_cast<uintptr_t>(r.name) * 0x9e3779b97f4a7c15ull;
    h ^= (static_cast<uint64_t>(r.coreaddr) ^ static_cast<uint64_t>(r.val) << 32) *
         0xff51afd7ed558ccdull;
    h ^= (static_cast<uint64_t>(r.domain) | static_cast<uint64_t>(r.aclass) << 8 |
          static_cast<uint64_t>(r.language) << 16 | static_cast<uint64_t>(r.namelength) << 24) *
         0xc4ceb9fe1a85ec53ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
  static bool same(const made_psymbol &m, const psymbol_request &r)
  {
    return m.name == r.name && m.namelength == r.namelength && m.domain == r.domain &&
           m.aclass == r.aclass && m.language == r.language && m.val == r.val &&
           m.coreaddr == r.coreaddr;
  }
  void grow()
  {
    std::vector<made_psymbol> old(std::max<size_t>(1024, 2 * slots_.size()), made_psymbol{});
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const made_psymbol &m : old) {
      if (m.psym == nullptr)
        continue;
      psymbol_request r{m.name,  m.namelength, m.domain,   m.aclass,
                        nullptr, m.val,        m.coreaddr, m.language};
      size_t h = hash(r) & mask;
      while (slots_[h].psym != nullptr)
        h = (h + 1) & mask;
      slots_[h] = m;
    }
  }

  std::vector<made_psymbol> slots_;
  size_t count_ = 0;
  sightings met_;
};

objfile *made_owner;
made_psymbols *made;

} // namespace

void add_psymbols_to_lists(const psymbol_request *requests, int n, objfile *objf)
{
  // Names, then records, in groups: each stage first asks for the memory
  // of the whole group, then uses it.  The table of names and the cache
  // see the same operations in the same order as one call per symbol.
  // Each name is hashed once, for its prefetches and its entry alike.
  constexpr int GROUP = 16;
  partial_symbol psymbols[GROUP];
  uint32_t hashes[GROUP];
  symbol_name_key keys[GROUP];
  // The records known requests give (the memo's entries move when it
  // grows, so they are read before anything is added to it).
  const partial_symbol *known[GROUP];
  byte_cache *cache = objf->psymbol_cache;
  bool own_hash = cache->hash_fn == psymbol_record_hash;
  made_psymbols *memo = made != nullptr && made_owner == objf ? made : nullptr;
  for (int base = 0; base < n; base += GROUP) {
    const psymbol_request *r = requests + base;
    int count = std::min(GROUP, n - base);
    // A request met before gives its record again: its name is not looked
    // up, and the cache is only told of the lookup.
    int unknown = 0;
    for (int i = 0; i < count; i++) {
      const made_psymbol *m = memo != nullptr && r[i].name_met && made_psymbols::usable(r[i])
                                  ? memo->find(r[i])
                                  : nullptr;
      known[i] = m != nullptr ? m->psym : nullptr;
      hashes[i] = m != nullptr ? m->hash : 0;
      if (known[i] == nullptr)
        keys[unknown++] = r[i].keyed ? symbol_name_key{r[i].key_hash, r[i].key_length}
                                     : symbol_name_key_of(r[i].name, r[i].namelength);
    }
    symbol_prefetch_names_key(keys, unknown, objf);
    for (int i = 0, k = 0; i < count; i++) {
      if (known[i] != nullptr)
        continue;
      init_psymbol(&psymbols[i], r[i].domain, r[i].aclass, r[i].val, r[i].coreaddr, r[i].language);
      symbol_set_names_key(&psymbols[i].ginfo, r[i].name, r[i].namelength, keys[k++], objf);
    }
    // The cache files the records by psymbol_record_hash, computed here
    // without a call through the cache.
    for (int i = 0; i < count; i++) {
      if (known[i] == nullptr)
        hashes[i] = own_hash ? psymbol_record_hash(&psymbols[i], sizeof psymbols[i])
                             : cache->hash_fn(&psymbols[i], sizeof psymbols[i]);
      bcache_prefetch_hashed(hashes[i], cache);
    }
    for (int i = 0; i < count; i++) {
      auto *psym = static_cast<const partial_symbol *>(
          known[i] != nullptr ? bcache_hashed_known(known[i], sizeof psymbols[i], hashes[i], cache)
                              : bcache_hashed(&psymbols[i], sizeof psymbols[i], hashes[i], cache));
      if (known[i] == nullptr && memo != nullptr && r[i].name_met && made_psymbols::usable(r[i]))
        memo->add(r[i], psym, hashes[i]);
      append_psymbol(psym, r[i].list, objf);
    }
  }
}

void init_psymbol_list(objfile *objf, int total_symbols)
{
  xfree(objf->global_psymbols.list);
  xfree(objf->static_psymbols.list);
  objf->global_psymbols = psymbol_list{};
  objf->static_psymbols = psymbol_list{};
  // A program with debugging information usually has about as many
  // partial symbols as minimal symbols (read before them): the cache has
  // its buckets for that many from the start.
  if (objf->minimal_symbol_count > 0)
    bcache_reserve(objf->psymbol_cache, static_cast<uint32_t>(objf->minimal_symbol_count));
  int size = total_symbols / 10;
  objf->global_psymbols.size = size;
  objf->static_psymbols.size = size;
  if (size > 0) {
    objf->global_psymbols.list =
        static_cast<partial_symbol **>(xmalloc(size * sizeof(partial_symbol *)));
    objf->global_psymbols.next = objf->global_psymbols.list;
    objf->static_psymbols.list =
        static_cast<partial_symbol **>(xmalloc(size * sizeof(partial_symbol *)));
    objf->static_psymbols.next = objf->static_psymbols.list;
  }
}

void trim_psymbol_list(psymbol_list *list)
{
  if (list->list == nullptr)
    return;
  ptrdiff_t used = list->next - list->list;
  if (used == 0 || used == list->size)
    return;
  list->list =
      static_cast<partial_symbol **>(xrealloc(list->list, used * sizeof(partial_symbol *)));
  list->next = list->list + used;
  list->size = static_cast<int>(used);
}

partial_symbol **extend_psymbol_list(psymbol_list *list)
{
  int new_size;
  if (list->size == 0 || list->list == nullptr) {
    new_size = 255;
    list->list = static_cast<partial_symbol **>(xmalloc(new_size * sizeof(partial_symbol *)));
    list->next = list->list;
  } else {
    new_size = list->size * 2;
    ptrdiff_t used = list->next - list->list;
    list->list =
        static_cast<partial_symbol **>(xrealloc(list->list, new_size * sizeof(partial_symbol *)));
    list->next = list->list + used;
  }
  list->size = new_size;
  return list->next;
}

/* Sorting a unit's global partial symbols by name.  */

// strcmp_iw_ordered (A, B) < 0.  The common prefix without blanks is
// stepped over in a tight loop first: the walk from the start would match
// it byte for byte, so the comparison from there on gives the same order.
// Inlined into the sort, which calls it for every comparison.
static inline __attribute__((always_inline)) bool name_ordered_before(const char *a, const char *b)
{
  while (*a == *b && *a != '\0' && !ISSPACE(*a)) {
    a++;
    b++;
  }
  // Two names that part at plain characters are ordered by those; only
  // spaces, parameter lists and ends need the full comparison.
  unsigned char ca = *a, cb = *b;
  if (ca != '\0' && cb != '\0' && ca != '(' && cb != '(' && !ISSPACE(ca) && !ISSPACE(cb))
    return ca < cb;
  return strcmp_iw_ordered(a, b) < 0;
}

namespace {

// A partial symbol as the sort sees it: its search name, the name's first
// sixteen bytes packed most significant first into two words, of which the
// first PLAIN are ordinary characters (no end, blank or parenthesis) and
// the rest zero, and the symbol's place in the unit's list.
//
// Two names whose first difference lies within both plain runs are
// ordered by the packed bytes alone, as name_ordered_before would order
// them there; names that agree further on are compared from where the
// packed bytes stop deciding, since both begin with the same plain bytes
// up to there (a plain byte never packs as zero).  Where the run ends at
// the name's end or at a parenthesis, the zeros that follow it order the
// name as the comparison does too (both come before any other byte), so
// only a run that ends at a blank needs the first difference located.
struct keyed_psymbol {
  uint64_t prefix[2];
  const char *name;
  uint32_t plain;
  uint32_t index;
};

constexpr unsigned KEYED_BYTES = sizeof(keyed_psymbol::prefix);

// How each byte ends a plain run: not at all, as a blank, or as the end of
// the name or an opening parenthesis.
enum : unsigned char { PLAIN = 0, STOP_BLANK = 1, STOP_END = 2, STOP_PAREN = 3 };
struct plain_stops {
  unsigned char stop[256];
  constexpr plain_stops() : stop()
  {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
      stop[c] = STOP_BLANK;
    stop[0] = STOP_END;
    stop[static_cast<int>('(')] = STOP_PAREN;
  }
};
constexpr plain_stops PLAIN_STOPS;

// The big-endian reading of the eight bytes at P.
inline uint64_t big_endian_word(const unsigned char *p)
{
  uint64_t w;
  memcpy(&w, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// Fills K for NAME at INDEX; what ends its plain run within the packed
// bytes (PLAIN when it fills them).
inline unsigned char pack_name(keyed_psymbol *k, const char *name, uint32_t index)
{
  const unsigned char *p = reinterpret_cast<const unsigned char *>(name);
  unsigned char bytes[KEYED_BYTES + 1] = {};
  unsigned i = 0;
  unsigned char stop;
#pragma GCC unroll 16
  while ((stop = PLAIN_STOPS.stop[p[i]]) == PLAIN) {
    bytes[i] = p[i];
    if (++i == KEYED_BYTES)
      break;
  }
  k->prefix[0] = big_endian_word(bytes);
  k->prefix[1] = big_endian_word(bytes + 8);
  k->name = name;
  k->plain = i;
  k->index = index;
  return stop;
}

// Whether A's name comes before B's, for keys of any names.
inline __attribute__((always_inline)) bool keyed_before(const keyed_psymbol &a,
                                                        const keyed_psymbol &b)
{
  unsigned w = a.prefix[0] == b.prefix[0] ? 1 : 0;
  uint64_t diff = a.prefix[w] ^ b.prefix[w];
  if (diff == 0) {
    // The same packed bytes make the same plain run.
    return name_ordered_before(a.name + a.plain, b.name + a.plain);
  }
  unsigned first = 8 * w + static_cast<unsigned>(__builtin_clzll(diff)) / 8;
  if (first < a.plain && first < b.plain)
    return a.prefix[w] < b.prefix[w];
  return name_ordered_before(a.name + first, b.name + first);
}

// keyed_before for keys of names none of whose plain runs ends at a blank
// within the packed bytes.
inline __attribute__((always_inline)) bool keyed_before_unblanked(const keyed_psymbol &a,
                                                                  const keyed_psymbol &b)
{
  if (a.prefix[0] != b.prefix[0])
    return a.prefix[0] < b.prefix[0];
  if (a.prefix[1] != b.prefix[1])
    return a.prefix[1] < b.prefix[1];
  return name_ordered_before(a.name + a.plain, b.name + a.plain);
}

// Sorts the N keys at K stably by BEFORE, using the N keys at SPARE:
// straight insertion on runs of a few keys, then runs merged pairwise from
// one array into the other until one run is left.  Only indexes below N
// are touched, whatever the comparison says.
template <bool (*before)(const keyed_psymbol &, const keyed_psymbol &)>
void sort_keyed_psymbols(keyed_psymbol *k, keyed_psymbol *spare, size_t n)
{
  constexpr size_t RUN = 8;
  for (size_t start = 0; start < n; start += RUN) {
    size_t end = std::min(n, start + RUN);
    for (size_t i = start + 1; i < end; i++) {
      if (!before(k[i], k[i - 1]))
        continue;
      keyed_psymbol x = k[i];
      size_t j = i;
      do {
        k[j] = k[j - 1];
        j--;
      } while (j > start && before(x, k[j - 1]));
      k[j] = x;
    }
  }
  keyed_psymbol *from = k, *to = spare;
  for (size_t width = RUN; width < n; width *= 2) {
    for (size_t left = 0; left < n; left += 2 * width) {
      size_t mid = std::min(n, left + width), right = std::min(n, left + 2 * width);
      size_t i = left, j = mid, out = left;
      // The left run's key goes first unless the right one's name is
      // strictly before it: equal names keep their order.
      while (i < mid && j < right)
        to[out++] = before(from[j], from[i]) ? from[j++] : from[i++];
      while (i < mid)
        to[out++] = from[i++];
      while (j < right)
        to[out++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != k)
    std::copy(from, from + n, k);
}

// Sorts the N keys at K, of names that all end within the packed bytes at
// most SHORT_TAIL bytes after the bytes all of them share, as single
// words: those bytes and the place in the list, which orders equal names.
// Returns false, sorting nothing, for keys of other names.
constexpr unsigned SHORT_TAIL = 6;
bool sort_short_names(const keyed_psymbol *k, size_t n, std::vector<uint64_t> *words)
{
  if (n > 0x10000)
    return false;
  uint64_t d0 = 0, d1 = 0;
  unsigned longest = 0;
  for (size_t i = 0; i < n; i++) {
    d0 |= k[i].prefix[0] ^ k[0].prefix[0];
    d1 |= k[i].prefix[1] ^ k[0].prefix[1];
    longest = std::max(longest, k[i].plain);
  }
  // The bytes before SHARED are the same in every name.
  unsigned shared = d0 != 0   ? static_cast<unsigned>(__builtin_clzll(d0)) / 8
                    : d1 != 0 ? 8 + static_cast<unsigned>(__builtin_clzll(d1)) / 8
                              : KEYED_BYTES;
  if (longest > shared + SHORT_TAIL)
    return false;
  words->resize(n);
  for (size_t i = 0; i < n; i++) {
    // The packed bytes from SHARED on, the first SHORT_TAIL of them kept.
    uint64_t hi = k[i].prefix[0], lo = k[i].prefix[1], w;
    if (shared == 0)
      w = hi;
    else if (shared < 8)
      w = hi << (8 * shared) | lo >> (64 - 8 * shared);
    else if (shared < KEYED_BYTES)
      w = lo << (8 * (shared - 8));
    else
      w = 0;
    (*words)[i] = (w & ~uint64_t{0xffff}) | k[i].index;
  }
  std::sort(words->begin(), words->end());
  return true;
}

// A name as the sort of names with blanks sees it: the name, its length
// and its place in the unit's list.
struct sized_psymbol {
  const char *name;
  size_t len;
  uint32_t index;
};

// strcmp_iw_ordered (A, B) < 0 for names neither of which ends in a blank.
// The bytes both names share, blanks included, are stepped over a word at
// a time within the shorter name: a walk that skips blanks on both sides
// consumes them alike, so it compares the rest from there.  Only a name
// that ends in blanks would compare differently from such a point (its
// tail of blanks is not skipped where the other name has ended).
inline bool sized_before(const sized_psymbol &a, const sized_psymbol &b)
{
  size_t n = std::min(a.len, b.len), i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    memcpy(&x, a.name + i, 8);
    memcpy(&y, b.name + i, 8);
    if (x != y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      i += static_cast<size_t>(__builtin_ctzll(x ^ y)) / 8;
#else
      i += static_cast<size_t>(__builtin_clzll(x ^ y)) / 8;
#endif
      n = i;
      break;
    }
  }
  while (i < n && a.name[i] == b.name[i])
    i++;
  // Both names hold a byte at I: their terminator at the latest.
  unsigned char ca = a.name[i], cb = b.name[i];
  if (ca != '\0' && cb != '\0' && ca != '(' && cb != '(' && !ISSPACE(ca) && !ISSPACE(cb))
    return ca < cb;
  return strcmp_iw_ordered(a.name + i, b.name + i) < 0;
}

// Sorts the N names of the unit at FIRST stably by their search names,
// where some hold blanks: template arguments make long names that share
// long beginnings with blanks in them.  Returns false, sorting nothing,
// when a name ends in a blank.
bool sort_sized_names(partial_symbol **first, const std::vector<partial_symbol *> &syms,
                      const std::vector<keyed_psymbol> &keyed, size_t n)
{
  static std::vector<sized_psymbol> sized;
  sized.resize(n);
  for (size_t i = 0; i < n; i++) {
    const char *name = keyed[i].name;
    size_t len = strlen(name);
    if (len > 0 && ISSPACE(name[len - 1]))
      return false;
    sized[i] = {name, len, static_cast<uint32_t>(i)};
  }
  std::stable_sort(sized.begin(), sized.end(), sized_before);
  for (size_t i = 0; i < n; i++)
    first[i] = syms[sized[i].index];
  return true;
}

// The search name of P, without a call for the languages whose search
// name is the linkage name.
inline const char *psymbol_search_name(partial_symbol *p)
{
  switch (p->ginfo.language) {
  case language_cplus:
  case language_java:
  case language_objc:
  case language_ada: return SYMBOL_SEARCH_NAME(p);
  default: return p->ginfo.name;
  }
}

// The order of the search names that the partial symbols of one file have
// had so far, kept while a reader sorts unit after unit of it: the units
// of a C++ program repeat most of their names (those of the library's
// templates), so a unit's names are mostly ordered already.  Each name
// has a label, and labels ascend with the names; names that compare
// equal share one.  A unit's symbols sorted by label, then by their place
// in the unit, are in the order that sorting them by name stably gives.
struct name_order_less {
  // Names with their lengths, compared a word at a time unless one ends in
  // a blank (see sized_before).
  bool operator()(const sized_psymbol &a, const sized_psymbol &b) const
  {
    if (a.index != 0 || b.index != 0)
      return name_ordered_before(a.name, b.name);
    return sized_before(a, b);
  }
};

class psymbol_name_order {
 public:
  explicit psymbol_name_order(objfile *objf) : objf_(objf) {}
  objfile *owner() const { return objf_; }
  // Partial symtabs of the owner whose sort waits.
  size_t pending = 0;

  // Whether sorting the N symbols at FIRST by the labels of their names
  // saves work: it does where most of the names have come before (the
  // units of a C++ program repeat the names of the library's templates);
  // where most are new (a C program's functions, a large unit read first),
  // entering them costs more than sorting the unit by its names, which
  // orders the symbols the same way.  The first units, while they bring
  // few names in all, are sorted by their labels; after them, it is told
  // from a sample of each unit's names, and the names of a unit sorted by
  // its names are noted as met, so that a unit that repeats them is sorted
  // by their labels.
  bool pays_for(partial_symbol **first, size_t n)
  {
    if (n <= FIRST_NAMES && looked_ <= FIRST_NAMES - n)
      return true;
    constexpr size_t SAMPLE = 16;
    size_t sampled = 0, met = 0;
    for (size_t i = 0; i < n; i += n / SAMPLE + 1) {
      sampled++;
      met += met_.seen(hash(psymbol_search_name(first[i])));
    }
    if (2 * met >= sampled)
      return true;
    met_.note_all(n, [first](size_t i) { return hash(psymbol_search_name(first[i])); });
    return false;
  }

  // Sorts the N symbols at FIRST.
  void sort(partial_symbol **first, size_t n)
  {
    // Every name is entered before any label is read: entering one may
    // move the labels of others.
    slots_.resize(n);
    for (size_t i = 0; i < n; i++)
      slots_[i] = label_of(first[i]);
    keys_.resize(n);
    for (size_t i = 0; i < n; i++)
      keys_[i] = {*slots_[i], static_cast<uint32_t>(i)};
    std::sort(keys_.begin(), keys_.end());
    syms_.assign(first, first + n);
    for (size_t i = 0; i < n; i++)
      first[i] = syms_[keys_[i].second];
  }

 private:
  // A name's key: its length, and in place of the index whether it ends
  // in a blank.
  using name_map = std::map<sized_psymbol, uint64_t, name_order_less>;

  // The label's place for P's search name, entered when new.  Each name
  // has one copy, so its address stands for it.
  const uint64_t *label_of(partial_symbol *p)
  {
    if (2 * (count_ + 1) > table_.size())
      grow();
    const char *name = psymbol_search_name(p);
    size_t mask = table_.size() - 1;
    looked_++;
    for (size_t h = hash(name) & mask;; h = (h + 1) & mask) {
      if (table_[h].first == name)
        return table_[h].second;
      if (table_[h].first == nullptr) {
        const uint64_t *label = enter(name);
        met_.note_all(1, [name](size_t) { return hash(name); });
        table_[h] = {name, label};
        count_++;
        return label;
      }
    }
  }

  static size_t hash(const char *p)
  {
    uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) * 0x9e3779b97f4a7c15ull;
    return static_cast<size_t>(v >> 20);
  }

  void grow()
  {
    std::vector<std::pair<const char *, const uint64_t *>> old;
    old.swap(table_);
    table_.assign(std::max<size_t>(1024, 2 * old.size()), {nullptr, nullptr});
    size_t mask = table_.size() - 1;
    for (const auto &e : old) {
      if (e.first == nullptr)
        continue;
      size_t h = hash(e.first) & mask;
      while (table_[h].first != nullptr)
        h = (h + 1) & mask;
      table_[h] = e;
    }
  }

  // The label of NAME, given one between its neighbours' when new.
  const uint64_t *enter(const char *name)
  {
    size_t len = strlen(name);
    bool blank_end = len > 0 && ISSPACE(name[len - 1]);
    auto [it, added] = names_.emplace(sized_psymbol{name, len, blank_end ? 1u : 0u}, 0);
    if (!added)
      return &it->second;
    uint64_t low = it == names_.begin() ? 0 : std::prev(it)->second;
    auto next = std::next(it);
    uint64_t high = next == names_.end() ? UINT64_MAX : next->second;
    // A name after the last or before the first takes a fixed stride, not
    // half the room: names that come in order (one unit's functions, say)
    // would otherwise use up the room in sixty-odd steps and relabel ever
    // longer runs.
    constexpr uint64_t STRIDE = uint64_t{1} << 32;
    if (next == names_.end() && it != names_.begin() && high - low > 2 * STRIDE)
      it->second = low + STRIDE;
    else if (it == names_.begin() && next != names_.end() && high - low > 2 * STRIDE)
      it->second = high - STRIDE;
    else if (high - low >= 2)
      it->second = low + (high - low) / 2;
    else
      spread_around(it);
    return &it->second;
  }

  // Relabels a run of names around IT, widened until its labels leave
  // room between each two, evenly over the run's room.
  void spread_around(name_map::iterator it)
  {
    name_map::iterator lo = it, hi = it;
    size_t count = 1;
    for (size_t widen = 1;; widen *= 2) {
      for (size_t i = 0; i < widen && lo != names_.begin(); i++, count++)
        --lo;
      for (size_t i = 0; i < widen && std::next(hi) != names_.end(); i++, count++)
        ++hi;
      uint64_t low = lo == names_.begin() ? 0 : std::prev(lo)->second;
      uint64_t high = std::next(hi) == names_.end() ? UINT64_MAX : std::next(hi)->second;
      uint64_t step = (high - low) / (count + 1);
      bool whole = lo == names_.begin() && std::next(hi) == names_.end();
      if (step >= (uint64_t{1} << 20) || (whole && step >= 1)) {
        uint64_t label = low;
        for (auto p = lo;; ++p) {
          label += step;
          p->second = label;
          if (p == hi)
            break;
        }
        return;
      }
    }
  }

  // How many names the first units sorted by their labels bring at most.
  static constexpr size_t FIRST_NAMES = 4096;

  objfile *objf_;
  // Names looked for; the names met (entered, or of the units sorted by
  // their names).
  size_t looked_ = 0;
  sightings met_;
  name_map names_;
  std::vector<std::pair<const char *, const uint64_t *>> table_;
  size_t count_ = 0;
  std::vector<const uint64_t *> slots_;
  std::vector<std::pair<uint64_t, uint32_t>> keys_;
  std::vector<partial_symbol *> syms_;
};

psymbol_name_order *name_order;

void sort_by_names(partial_symbol **first, size_t n);

} // namespace

void begin_psymbol_sorts(objfile *objf)
{
  delete name_order;
  // A file read again keeps the order that its waiting sorts count on.
  if (objf->deferred_psymbol_order != nullptr) {
    name_order = static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
    objf->deferred_psymbol_order = nullptr;
  } else {
    name_order = new psymbol_name_order(objf);
  }
  delete made;
  // The records made for the units scanned so far serve the units that
  // waited for their scan.
  if (objf->kept_psymbol_records != nullptr) {
    made = static_cast<made_psymbols *>(objf->kept_psymbol_records);
    objf->kept_psymbol_records = nullptr;
  } else {
    made = new made_psymbols();
  }
  made_owner = objf;
}

void end_psymbol_sorts(void)
{
  // The order of the names serves the sorts that wait, and with the
  // records made, the scans of the units that wait.
  if (name_order != nullptr &&
      (name_order->pending > 0 || name_order->owner()->deferred_psymbol_units > 0)) {
    objfile *objf = name_order->owner();
    delete static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
    objf->deferred_psymbol_order = name_order;
  } else {
    delete name_order;
  }
  name_order = nullptr;
  if (made != nullptr && made_owner != nullptr && made_owner->deferred_psymbol_units > 0) {
    delete static_cast<made_psymbols *>(made_owner->kept_psymbol_records);
    made_owner->kept_psymbol_records = made;
  } else {
    delete made;
  }
  made = nullptr;
  made_owner = nullptr;
}

psymbol_sorts_state suspend_psymbol_sorts(void)
{
  psymbol_sorts_state state{name_order, made, made_owner};
  name_order = nullptr;
  made = nullptr;
  made_owner = nullptr;
  return state;
}

void resume_psymbol_sorts(const psymbol_sorts_state &state)
{
  end_psymbol_sorts();
  name_order = static_cast<psymbol_name_order *>(state.order);
  made = static_cast<made_psymbols *>(state.made);
  made_owner = state.made_owner;
}

void sort_pst_symbols_when_needed(partial_symtab *pst)
{
  if (pst->n_global_syms < 2 || name_order == nullptr || name_order->owner() != pst->objfile) {
    sort_pst_symbols(pst);
    return;
  }
  pst->globals_unsorted = 1;
  name_order->pending++;
}

void sort_deferred_psymbols(partial_symtab *pst)
{
  if (!pst->globals_unsorted)
    return;
  pst->globals_unsorted = 0;
  objfile *objf = pst->objfile;
  psymbol_name_order *order = name_order != nullptr && name_order->owner() == objf
                                  ? name_order
                                  : static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
  if (order == nullptr) {
    sort_pst_symbols(pst);
    return;
  }
  partial_symbol **first = objf->global_psymbols.list + pst->globals_offset;
  size_t n = static_cast<size_t>(pst->n_global_syms);
  if (order->pays_for(first, n))
    order->sort(first, n);
  else
    sort_by_names(first, n);
  if (--order->pending == 0 && order != name_order && objf->deferred_psymbol_units == 0) {
    delete order;
    objf->deferred_psymbol_order = nullptr;
  }
}

void forget_deferred_psymbol_sorts(objfile *objf)
{
  delete static_cast<psymbol_name_order *>(objf->deferred_psymbol_order);
  objf->deferred_psymbol_order = nullptr;
  delete static_cast<made_psymbols *>(objf->kept_psymbol_records);
  objf->kept_psymbol_records = nullptr;
}

void sort_all_deferred_psymbols(objfile *objf)
{
  for (partial_symtab *p = objfile_psymtabs(objf); p != nullptr; p = p->next)
    psymtab_sort_globals(p);
  // What sorts them goes, even when a partial symtab taken off the list
  // still waited for it.
  if (name_order == nullptr || name_order->owner() != objf)
    forget_deferred_psymbol_sorts(objf);
}

bool psymbol_sorts_before(partial_symbol *a, partial_symbol *b)
{
  return name_ordered_before(psymbol_search_name(a), psymbol_search_name(b));
}

void sort_pst_symbols(partial_symtab *pst)
{
  if (pst->n_global_syms < 2)
    return;
  partial_symbol **first = pst->objfile->global_psymbols.list + pst->globals_offset;
  size_t n = static_cast<size_t>(pst->n_global_syms);
  if (name_order != nullptr && name_order->owner() == pst->objfile &&
      name_order->pays_for(first, n)) {
    name_order->sort(first, n);
    return;
  }
  sort_by_names(first, n);
}

namespace {

// Sorts the N partial symbols at FIRST stably by their search names.
void sort_by_names(partial_symbol **first, size_t n)
{
  // Sort on the search names fetched and packed once rather than on every
  // comparison; the scratch space serves every unit of a load.
  static std::vector<keyed_psymbol> keyed, spare;
  static std::vector<partial_symbol *> syms;
  keyed.resize(n);
  spare.resize(n);
  syms.assign(first, first + n);
  bool blanks = false, all_ended = true, cplus = false;
  for (size_t i = 0; i < n; i++) {
    unsigned char stop =
        pack_name(&keyed[i], psymbol_search_name(first[i]), static_cast<uint32_t>(i));
    blanks |= stop == STOP_BLANK;
    all_ended &= stop == STOP_END;
    cplus |= first[i]->ginfo.language == language_cplus;
  }
  // Names that all end (not at a blank or a parenthesis) within the packed
  // bytes compare as their packed bytes; where they also differ only in a
  // few bytes after a shared beginning, one word each holds all that
  // orders them.
  static std::vector<uint64_t> words;
  if (all_ended && sort_short_names(keyed.data(), n, &words)) {
    for (size_t i = 0; i < n; i++)
      first[i] = syms[words[i] & 0xffff];
    return;
  }
  // C++ names run long past the packed bytes, with blanks further on.
  if ((blanks || cplus) && sort_sized_names(first, syms, keyed, n))
    return;
  if (blanks)
    sort_keyed_psymbols<keyed_before>(keyed.data(), spare.data(), n);
  else
    sort_keyed_psymbols<keyed_before_unblanked>(keyed.data(), spare.data(), n);
  for (size_t i = 0; i < n; i++)
    first[i] = syms[keyed[i].index];
}

} // namespace

/* The units whose symbols wait, and the leads of their names.  */

void read_deferred_psymbols(partial_symtab *pst)
{
  objfile *objf = pst->objfile;
  if (objf->read_deferred_psymbols == nullptr) {
    pst->symbols_deferred = 0;
    return;
  }
  objf->read_deferred_psymbols(pst);
}

void read_objfile_deferred_psymbols(objfile *objf)
{
  for (partial_symtab *p = objf->psymtabs; objf->deferred_psymbol_units > 0 && p != nullptr;
       p = p->next)
    psymtab_with_symbols(p);
}

void read_all_deferred_psymbols()
{
  for (objfile *objf = object_files; objf != nullptr; objf = objf->next)
    read_objfile_deferred_psymbols(objf);
}

bool psymtab_defines_type(partial_symtab *pst, const char *name)
{
  objfile *objf = pst->objfile;
  return pst->symbols_deferred && objf->deferred_unit_defines_type != nullptr &&
         (!psymtab_knows_names(pst) || deferred_psymtab_may_hold(pst, name)) &&
         objf->deferred_unit_defines_type(pst, name);
}

partial_symtab *objfile_psymtabs(objfile *objf)
{
  read_objfile_deferred_psymbols(objf);
  return objfile_psymtab_files(objf);
}

partial_symtab *objfile_psymtab_files(objfile *objf)
{
  // The included files' partial symtabs come from the units' line
  // programs, not from their symbols.
  if (objf->make_deferred_psymtabs != nullptr) {
    // Cleared first: making them walks the list, through here again.
    void (*make)(objfile *) = objf->make_deferred_psymtabs;
    objf->make_deferred_psymtabs = nullptr;
    make(objf);
  }
  return objf->psymtabs;
}

// Whether the text at P begins with the word "operator" (white space
// skipped): an operator's name may hold a '>' of its own.
static bool begins_operator(const unsigned char *p)
{
  for (const char *w = "operator"; *w != '\0'; w++) {
    while (ISSPACE(*p))
      p++;
    if (*p++ != static_cast<unsigned char>(*w))
      return false;
  }
  while (ISSPACE(*p))
    p++;
  return !ISIDNUM(*p);
}

static uint32_t lead_text_key(const unsigned char *lead, const unsigned char *stop);

// One step of the backward walk of last_component over the character at
// Q: false when the "::" before the last component starts at Q.  AFTER is
// the next non-blank character after Q, DEPTH the count of '>' over '<'
// after it.
static inline bool component_step(const unsigned char *q, const unsigned char *&after, int &depth)
{
  unsigned char c = *q;
  if (ISSPACE(c))
    return true;
  if (c == '>') {
    depth++;
  } else if (c == '<') {
    depth--;
  } else if (c == ':' && after != nullptr && *after == ':' &&
             (depth <= 0 || begins_operator(after + 1))) {
    return false;
  }
  after = q;
  return true;
}

// Where the last component of the name from START to STOP begins: after
// its last "::" outside template arguments (one before an operator's name
// counts whatever '>' the name holds, "operator->"), else START.  The
// name is walked from its end.
static const unsigned char *last_component(const unsigned char *start, const unsigned char *stop)
{
  const unsigned char *after = nullptr;
  int depth = 0;
  const unsigned char *q = stop;
#ifdef __SSE2__
  // Sixteen characters at a time: only the brackets, colons and blanks
  // among them take a step; the others are only the next non-blank
  // character of the one before them.
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), colon = _mm_set1_epi8(':'),
                space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
  while (q - start >= 16) {
    const unsigned char *base = q - 16;
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base));
    // Tab to carriage return: 4 or less past a tab.
    __m128i controls = _mm_sub_epi8(v, tab);
    __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, space)),
                                  _mm_cmpeq_epi8(_mm_min_epu8(controls, four), controls)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    int above = 16; // the position of the last character that took a step
    while (mask != 0) {
      int i = 31 - __builtin_clz(mask);
      mask &= ~(1u << i);
      if (i + 1 < above)
        after = base + i + 1; // the others after it, not blank
      above = i;
      if (!component_step(base + i, after, depth))
        return after + 1;
    }
    if (above > 0)
      after = base;
    q = base;
  }
#endif
  while (q > start)
    if (!component_step(--q, after, depth))
      return after + 1;
  return start;
}

uint32_t name_lead_key(const char *name)
{
  // The lead is the last component of the name: what follows its last
  // "::" outside template arguments, up to the first '<' or '('.  Only
  // the text before the first '(' counts, so that a name equal to another
  // with "(...)" after it has the other's key; white space is skipped as
  // strcmp_iw skips it.  The components before the last are left out: in
  // C++ they are the scopes (a namespace such as "std"), the same in most
  // units of a program.  The last "::" is sought from the end, so that
  // the scopes' text (often long template arguments) is not read, and a
  // name without a ':' (a C or a mangled name) is not walked at all; one
  // before an operator's name counts whatever '>' the name holds
  // ("operator->"), so that the lead of a qualified name is the lead of
  // the name it ends with.
  const unsigned char *start = reinterpret_cast<const unsigned char *>(name);
  const unsigned char *stop = reinterpret_cast<const unsigned char *>(strchrnul(name, '('));
  const unsigned char *lead = start;
  if (std::memchr(start, ':', stop - start) != nullptr)
    lead = last_component(start, stop);
  if (const void *angle = std::memchr(lead, '<', stop - lead))
    stop = static_cast<const unsigned char *>(angle);
  return lead_text_key(lead, stop);
}

// Whether none of the N bytes at P is below '!' (white space and the
// other control characters are).
static inline bool no_byte_below_bang(const unsigned char *p, size_t n)
{
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (((w - ONES * '!') & ~w & HIGHS) != 0)
      return false;
  }
  for (; i < n; i++)
    if (p[i] < '!')
      return false;
  return true;
}

// The key of a lead from its first sixteen characters (FIRST) and its
// last sixteen (LAST, which overlap FIRST in a lead of fewer than 32), or,
// of a lead of fewer than sixteen, from all COUNT of them in FIRST and
// LAST alike; the words are the characters, zeros after them.
static inline uint32_t mix_lead_words(const uint64_t first[2], const uint64_t last[2], size_t count)
{
  constexpr uint64_t M1 = 0x9e3779b97f4a7c15ull, M2 = 0xc2b2ae3d27d4eb4full;
  uint64_t h = (first[0] ^ count) * M1;
  h = (h ^ (h >> 32) ^ first[1]) * M2;
  h = (h ^ (h >> 32) ^ last[0]) * M1;
  h = (h ^ (h >> 32) ^ last[1]) * M2;
  auto k = static_cast<uint32_t>(h ^ (h >> 32));
  return k != 0 ? k : 1;
}

// The key of the lead that runs from LEAD to STOP.
static uint32_t lead_text_key(const unsigned char *lead, const unsigned char *stop)
{
  // Its first and last characters (not blank) are enough to tell most
  // leads apart, mangled names among them, at a cost that does not grow
  // with the name.
  constexpr size_t COUNTED = 16;
  uint64_t first[2] = {0, 0}, last[2] = {0, 0};
  const size_t len = static_cast<size_t>(stop - lead);
  // Where the characters counted hold no blank (nor any byte below '!'),
  // they are read as words: most leads are such, the long mangled names
  // among them.
  if (len >= COUNTED && no_byte_below_bang(lead, COUNTED) &&
      no_byte_below_bang(stop - COUNTED, COUNTED)) {
    std::memcpy(first, lead, COUNTED);
    std::memcpy(last, stop - COUNTED, COUNTED);
    return mix_lead_words(first, last, COUNTED);
  }
  // Otherwise the characters that are not blank, gathered: the first
  // sixteen, then the last sixteen from the end back.
  unsigned char head[COUNTED] = {}, tail[COUNTED] = {};
  size_t taken = 0;
  for (const unsigned char *q = lead; q < stop && taken < COUNTED; q++)
    if (!ISSPACE(*q))
      head[taken++] = *q;
  if (taken == 0)
    return 0;
  if (taken < COUNTED) {
    std::memcpy(first, head, COUNTED);
    return mix_lead_words(first, first, taken);
  }
  size_t back = 0;
  for (const unsigned char *q = stop; q > lead && back < COUNTED;)
    if (!ISSPACE(*--q))
      tail[COUNTED - 1 - back++] = *q;
  std::memcpy(first, head, COUNTED);
  std::memcpy(last, tail, COUNTED);
  return mix_lead_words(first, last, COUNTED);
}

void psymtab_set_leads(partial_symtab *pst, const uint32_t *keys, size_t n)
{
  // At most half full.
  uint32_t slots = 1;
  while (slots < 2 * n && slots < (1u << 30))
    slots *= 2;
  auto *table =
      static_cast<uint32_t *>(objfile_obstack_alloc(pst->objfile, slots * sizeof(uint32_t)));
  std::memset(table, 0, slots * sizeof(uint32_t));
  uint32_t mask = slots - 1;
  for (size_t k = 0; k < n; k++) {
    uint32_t key = keys[k];
    if (key == 0)
      continue;
    uint32_t i = key & mask;
    while (table[i] != 0 && table[i] != key)
      i = (i + 1) & mask;
    table[i] = key;
  }
  pst->deferred_leads = table;
  pst->deferred_lead_mask = mask;
}

void psymtab_leads_from_names(partial_symtab *pst)
{
  // The names are the symbols' search and linkage names alike.
  static std::vector<uint32_t> keys;
  keys.clear();
  for (uint32_t i = 0; i < pst->n_deferred_names; i++)
    if (uint32_t k = name_lead_key(pst->deferred_names[i]))
      keys.push_back(k);
  psymtab_set_leads(pst, keys.data(), keys.size());
}

// How many lookups a unit's names answer one by one before their leads
// are made: a pass over the names costs a small part of hashing them all,
// and most sessions look up only a few names before they read the units.
constexpr uint8_t NAME_LOOKUPS_BEFORE_LEADS = 4;

bool deferred_names_may_hold(partial_symtab *pst, const char *name)
{
  if (pst->deferred_name_lookups >= NAME_LOOKUPS_BEFORE_LEADS) {
    psymtab_leads_from_names(pst);
    return deferred_psymtab_may_hold(pst, name);
  }
  pst->deferred_name_lookups++;
  // A symbol of the unit is found by a name that strcmp_iw finds equal to
  // its own.  Past white space, two such names begin alike (unless NAME
  // is empty): a name that begins otherwise, not with white space, is
  // passed over without the call.
  const char *text = name;
  while (ISSPACE(*text))
    text++;
  const char first = *text;
  for (uint32_t i = 0; i < pst->n_deferred_names; i++) {
    const char *own = pst->deferred_names[i];
    if (first != '\0' && *own != first && !ISSPACE(*own))
      continue;
    if (strcmp_iw(own, name) == 0)
      return true;
  }
  return false;
}

// The key of the lead of the demangled form of a C++ mangled name, seen in
// the mangled text (cplus_mangled_name_lead), or 0.
static uint32_t mangled_lead_key(const cplus_mangled_lead &lead)
{
  auto *text = reinterpret_cast<const unsigned char *>(lead.text);
  size_t n = std::strlen(lead.prefix);
  if (n == 0)
    return lead_text_key(text, text + lead.len);
  // A destructor's or an operator's: the prefix and the text, of which
  // only the first and last characters count.
  unsigned char buf[48];
  size_t head = std::min<size_t>(lead.len, 16), tail = std::min<size_t>(lead.len - head, 16);
  std::memcpy(buf, lead.prefix, n);
  std::memcpy(buf + n, text, head);
  std::memcpy(buf + n + head, text + lead.len - tail, tail);
  return lead_text_key(buf, buf + n + head + tail);
}

// Whether whole aligned blocks of sixteen bytes may be read around a
// string (as the C library's own string functions read them): never past
// the page that holds its end, but past the string, which an address
// sanitizer reports.
#if defined(__SANITIZE_ADDRESS__)
#define KIV_BLOCKS_AROUND_STRINGS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_BLOCKS_AROUND_STRINGS 0
#endif
#endif
#ifndef KIV_BLOCKS_AROUND_STRINGS
#ifdef __SSE2__
#define KIV_BLOCKS_AROUND_STRINGS 1
#else
#define KIV_BLOCKS_AROUND_STRINGS 0
#endif
#endif

// The key name_lead_key gives NAME when it has sixteen characters or
// more and none of them is a '(', ':', '<' or below '!' (most mangled
// names), with its length in *LENGTH and in *UPPER_U whether it holds a
// 'U'; else 0.  The name is read once, sixteen characters at a time (never
// past the sixteen that hold its end).
static uint32_t plain_name_lead_key(const char *name, size_t *length, bool *upper_u)
{
#if KIV_BLOCKS_AROUND_STRINGS
  const __m128i paren = _mm_set1_epi8('('), colon = _mm_set1_epi8(':'), lt = _mm_set1_epi8('<'),
                blank = _mm_set1_epi8(' '), zero = _mm_setzero_si128(), u = _mm_set1_epi8('U');
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(name) & 15;
  unsigned ups = 0;
  const char *block = name - misalign;
  // The bits of the characters before the name, in its first block.
  unsigned skip = (1u << misalign) - 1;
  for (;; block += 16, skip = 0) {
    __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(block));
    unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & ~skip;
    // Below '!' (the zero among them): at most a blank, unsigned.
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, blank), v);
    __m128i hits = _mm_or_si128(_mm_or_si128(low, _mm_cmpeq_epi8(v, paren)),
                                _mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, lt)));
    unsigned bad = static_cast<unsigned>(_mm_movemask_epi8(hits)) & ~skip;
    unsigned block_ups = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, u))) & ~skip;
    if (ends != 0) {
      unsigned end_bit = ends & -ends;
      if ((bad & (end_bit - 1)) != 0)
        return 0;
      ups |= block_ups & (end_bit - 1);
      size_t n = static_cast<size_t>(block - name) + __builtin_ctz(ends);
      if (n < 16)
        return 0;
      uint64_t first[2], last[2];
      std::memcpy(first, name, 16);
      std::memcpy(last, name + n - 16, 16);
      *length = n;
      *upper_u = ups != 0;
      return mix_lead_words(first, last, 16);
    }
    if (bad != 0)
      return 0;
    ups |= block_ups;
  }
#else
  (void)name;
  (void)length;
  (void)upper_u;
  return 0;
#endif
}

uint32_t psymbol_own_lead_key(const char *name, size_t *length, bool *clue_applies)
{
  bool upper_u = true;
  uint32_t own = plain_name_lead_key(name, length, &upper_u);
  // A plain name without a 'U' holds no blank and no vendor qualifier.
  *clue_applies = own != 0 && !upper_u && cplus_demangle_clue_style_applies();
  if (own == 0) {
    own = name_lead_key(name);
    *length = std::strlen(name);
  }
  return own;
}

// The key of the lead of NAME's demangled form in LANGUAGE, demangled
// now if OBJF's table of names does not hold it, or 0.
static uint32_t demangled_form_lead_key(objfile *objf, int language, const char *name)
{
  char *made;
  const char *demangled = symbol_name_demangled_form(objf, language, name, &made);
  uint32_t k = demangled != nullptr ? name_lead_key(demangled) : 0;
  if (made != nullptr)
    std::free(made);
  return k;
}

uint32_t psymbol_demangled_lead_key(objfile *objf, const char *name, size_t n)
{
  // Most C++ names show their demangled lead in the mangled text; only the
  // other shapes are demangled, which costs far more.
  cplus_mangled_lead lead;
  if (cplus_demangle_clue_applies(name, n) && cplus_mangled_name_lead(name, n, &lead))
    return lead.none ? 0 : mangled_lead_key(lead);
  return demangled_form_lead_key(objf, language_cplus, name);
}

void psymbol_name_leads(objfile *objf, int language, const char *name, std::vector<uint32_t> *keys)
{
  const bool mangled = language == language_cplus && name[0] == '_' && name[1] == 'Z';
  if (mangled) {
    size_t n;
    bool clue_applies;
    if (uint32_t own = psymbol_own_lead_key(name, &n, &clue_applies))
      keys->push_back(own);
    if (uint32_t k = psymbol_demangled_lead_key(objf, name, n))
      keys->push_back(k);
    return;
  }
  if (uint32_t own = name_lead_key(name))
    keys->push_back(own);
  if (uint32_t k = demangled_form_lead_key(objf, language, name))
    keys->push_back(k);
}

/* Lookup by name.  */

// How many lookups a unit's unsorted globals answer by a pass over them
// before they are sorted: a pass costs about what a few steps of the sort
// do, so a unit that lookups keep visiting pays at most a little more
// than its sort.
constexpr uint8_t UNSORTED_LOOKUPS_BEFORE_SORT = 8;

partial_symbol *lookup_partial_symbol(partial_symtab *pst, const char *name,
                                      const char *linkage_name, int global, domain_enum domain)
{
  if (pst->symbols_deferred && psymtab_knows_names(pst) &&
      !deferred_psymtab_may_hold(pst, linkage_name != nullptr ? linkage_name : name))
    return nullptr;
  psymtab_with_symbols(pst);
  objfile *objf = pst->objfile;
  int length = global ? pst->n_global_syms : pst->n_static_syms;
  psymbol_list &lst = global ? objf->global_psymbols : objf->static_psymbols;
  if (length <= 0 || lst.list == nullptr) {
    if (global)
      psymtab_sort_globals(pst);
    return nullptr;
  }
  partial_symbol **start = lst.list + (global ? pst->globals_offset : pst->statics_offset);

  auto matches = [&](partial_symbol *p) {
    if (linkage_name != nullptr)
      return std::strcmp(SYMBOL_LINKAGE_NAME(p), linkage_name) == 0;
    return strcmp_iw(SYMBOL_SEARCH_NAME(p), name) == 0;
  };

  if (global && pst->globals_unsorted) {
    // Most lookups pass most units by: whether any global of the unit can
    // answer is seen in one pass, far cheaper than the sort, which is left
    // for a unit that has the name or that lookups keep visiting.  The
    // answer is the one the sorted slice gives: no symbol of the name and
    // domain means none there.
    //
    // Nor does a unit that has the name need its sort to answer (its
    // symbols are usually read in at once).  In the sorted slice the
    // symbols whose search names match NAME lie together, from the first
    // at or after NAME: the answer is the first of them in the sort's
    // order (of the search names, equal ones in the order they lie here)
    // with the domain, which the pass keeps.  A lookup by linkage name
    // (whose run of matches in the sorted slice need not start where the
    // search begins) and a unit of Java symbols (searched one by one
    // where the sort meets them) still sort.
    if (pst->unsorted_lookups < UNSORTED_LOOKUPS_BEFORE_SORT) {
      pst->unsorted_lookups++;
      if (linkage_name != nullptr) {
        bool found = false;
        for (partial_symbol **p = start; p < start + length && !found; ++p)
          found = PSYMBOL_DOMAIN(*p) == domain && matches(*p);
        if (!found)
          return nullptr;
      } else {
        partial_symbol *first = nullptr;
        bool java = false;
        for (partial_symbol **p = start; p < start + length; ++p) {
          java |= SYMBOL_LANGUAGE(*p) == language_java;
          if (PSYMBOL_DOMAIN(*p) == domain && matches(*p) &&
              (first == nullptr || psymbol_sorts_before(*p, first)))
            first = *p;
        }
        if (first == nullptr)
          return nullptr;
        if (!java)
          return first;
      }
    }
    psymtab_sort_globals(pst);
  }

  bool do_linear_search = !global;
  if (global) {
    // The reader sorted the global slice by search name.
    partial_symbol **bottom = start;
    partial_symbol **top = start + length - 1;
    while (top > bottom) {
      partial_symbol **center = bottom + (top - bottom) / 2;
      if (!(center < top))
        internal_error(__FILE__, __LINE__, "failed internal consistency check");
      if (SYMBOL_LANGUAGE(*center) == language_java)
        do_linear_search = true;
      if (strcmp_iw_ordered(SYMBOL_SEARCH_NAME(*center), name) >= 0)
        top = center;
      else
        bottom = center + 1;
    }
    if (top != bottom)
      internal_error(__FILE__, __LINE__, "failed internal consistency check");
    for (partial_symbol **p = top; p < start + length && matches(*p); ++p)
      if (PSYMBOL_DOMAIN(*p) == domain)
        return *p;
  }
  if (do_linear_search)
    for (partial_symbol **p = start; p < start + length; ++p)
      if (PSYMBOL_DOMAIN(*p) == domain && matches(*p))
        return *p;
  return nullptr;
}

partial_symtab *find_main_psymtab(bool any)
{
  // The name is found once: a language's hook may look it up in the
  // minimal symbols.
  const char *name = main_name();
  objfile *objf;
  partial_symtab *pst;
  if (any) {
    // A unit whose symbols wait is asked by its own leads only: the leads
    // that wait for a lookup are made by a pass over every waiting name of
    // the file, which the search in order below makes when none of the
    // units found this way lists the name.
    const uint32_t key = name_lead_key(name);
    ALL_NAMED_PSYMTABS(objf, pst)
    {
      if (key != 0 && pst->symbols_deferred && pst->deferred_leads != nullptr &&
          !psymtab_may_have_lead(pst, key))
        continue;
      if (lookup_partial_symbol(pst, name, nullptr, 1, DOMAIN_VAR) != nullptr)
        return pst;
    }
  }
  ALL_NAMED_PSYMTABS(objf, pst)
  if (lookup_partial_symbol(pst, name, nullptr, 1, DOMAIN_VAR) != nullptr)
    return pst;
  return nullptr;
}

/* Lookup by pc.  */

// The section of a function named NAME at ADDR in OBJF: that of the
// minimal symbol of the name at the address, else the section of OBJF
// that holds the address.  (The function's own symbol takes the section
// of the minimal symbol its name finds, which is that one but where
// minimal symbols of one name lie in several sections; the search by
// name alone costs far more where the name is of a file-local symbol.)
// The probe is a static symbol only so that fixup_psymbol_section seeks
// the minimal symbol at its address.
static kox_section *section_of_symbol(const char *name, CORE_ADDR addr, objfile *objf)
{
  partial_symbol probe{};
  probe.ginfo.name = const_cast<char *>(name);
  probe.ginfo.value.address = addr;
  probe.domain = DOMAIN_VAR;
  probe.aclass = LOC_STATIC;
  return SYMBOL_KOX_SECTION(fixup_psymbol_section(&probe, objf));
}

const psymtab_function *psymtab_deferred_functions(partial_symtab *pst)
{
  if (!pst->deferred_functions_sorted && pst->deferred_functions != nullptr) {
    auto by_address = [](const psymtab_function &a, const psymtab_function &b) {
      return a.address < b.address;
    };
    psymtab_function *begin = pst->deferred_functions, *end = begin + pst->n_deferred_functions;
    if (!std::is_sorted(begin, end, by_address))
      std::sort(begin, end, by_address);
  }
  pst->deferred_functions_sorted = 1;
  return pst->deferred_functions;
}

// The address of the function symbol of PST, whose symbols wait, that
// find_pc_sect_psymbol would find for PC in SECTION (any, if null): the
// last at or below PC, not below the unit's text, and in the section.
// Answers 0 for none, 1 with the address in *AT, and -1 when that is not
// known before the unit is read.
static int nearest_deferred_function(partial_symtab *pst, CORE_ADDR pc, kox_section *section,
                                     CORE_ADDR *at)
{
  // The first lookups pass over the functions as they lie, which costs
  // less than their sort (a program whose units' ranges overlap, through
  // the code of templates, has most units hold most addresses).  The
  // answer is the sorted one: the first function the sorted walk below
  // meets is the last of those at the highest address in range, and when
  // that address has one function, the pass knows it.  Otherwise, and
  // once a unit has been passed over often, the functions are sorted.
  if (!pst->deferred_functions_sorted && pst->deferred_functions != nullptr &&
      pst->unsorted_function_lookups < UNSORTED_LOOKUPS_BEFORE_SORT) {
    pst->unsorted_function_lookups++;
    const psymtab_function *best = nullptr;
    bool alone = false;
    const psymtab_function *end = pst->deferred_functions + pst->n_deferred_functions;
    for (const psymtab_function *f = pst->deferred_functions; f != end; ++f) {
      if (f->address > pc || f->address < pst->textlow)
        continue;
      if (best == nullptr || f->address > best->address) {
        best = f;
        alone = true;
      } else if (f->address == best->address) {
        alone = false;
      }
    }
    if (best == nullptr)
      return 0;
    if (section == nullptr) {
      *at = best->address;
      return 1;
    }
    if (alone) {
      if (best->name == nullptr)
        return -1;
      if (section_of_symbol(best->name, best->address, pst->objfile) == section) {
        *at = best->address;
        return 1;
      }
    }
  }
  const psymtab_function *begin = psymtab_deferred_functions(pst),
                         *end = begin + pst->n_deferred_functions;
  const psymtab_function *above = std::upper_bound(
      begin, end, pc, [](CORE_ADDR a, const psymtab_function &f) { return a < f.address; });
  for (const psymtab_function *f = above; f != begin && f[-1].address >= pst->textlow; --f) {
    if (section != nullptr) {
      if (f[-1].name == nullptr)
        return -1;
      if (section_of_symbol(f[-1].name, f[-1].address, pst->objfile) != section)
        continue;
    }
    *at = f[-1].address;
    return 1;
  }
  return 0;
}

// The function symbols of PST, whose symbols are made, in the order of
// their addresses: made on first use on the objfile's storage.  A unit of
// a C++ program holds the many functions of the templates and inline
// members it uses, and the units that overlap at one address are each
// asked for it.
static partial_symbol *const *function_index_of(partial_symtab *pst)
{
  if (pst->function_index != nullptr)
    return pst->function_index;
  objfile *objf = pst->objfile;
  std::vector<partial_symbol *> functions;
  auto take = [&](partial_symbol **p, int count) {
    for (int i = 0; i < count; i++)
      if (PSYMBOL_DOMAIN(p[i]) == DOMAIN_VAR && PSYMBOL_CLASS(p[i]) == LOC_FUNCTION_BLOCK)
        functions.push_back(p[i]);
  };
  if (objf->global_psymbols.list != nullptr)
    take(objf->global_psymbols.list + pst->globals_offset, pst->n_global_syms);
  if (objf->static_psymbols.list != nullptr)
    take(objf->static_psymbols.list + pst->statics_offset, pst->n_static_syms);
  std::stable_sort(functions.begin(), functions.end(), [](partial_symbol *a, partial_symbol *b) {
    return SYMBOL_VALUE_ADDRESS(a) < SYMBOL_VALUE_ADDRESS(b);
  });
  auto *index = static_cast<partial_symbol **>(objfile_obstack_alloc(
      objf, std::max<size_t>(1, functions.size()) * sizeof(partial_symbol *)));
  std::copy(functions.begin(), functions.end(), index);
  pst->n_function_index = static_cast<uint32_t>(functions.size());
  pst->function_index = index;
  return index;
}

// The address of the function symbol that find_pc_sect_psymbol finds in
// PST, whose symbols are made, for PC in SECTION (any, if null): the last
// at or below PC, not below the unit's text, and in the section.  Answers
// 0 for none, 1 with the address in *AT.
static int nearest_indexed_function(partial_symtab *pst, CORE_ADDR pc, kox_section *section,
                                    CORE_ADDR *at)
{
  partial_symbol *const *begin = function_index_of(pst);
  partial_symbol *const *end = begin + pst->n_function_index;
  partial_symbol *const *above =
      std::upper_bound(begin, end, pc, [](CORE_ADDR a, const partial_symbol *p) {
        return a < SYMBOL_VALUE_ADDRESS(p);
      });
  for (partial_symbol *const *f = above; f != begin && SYMBOL_VALUE_ADDRESS(f[-1]) >= pst->textlow;
       --f) {
    if (section != nullptr) {
      fixup_psymbol_section(f[-1], pst->objfile);
      if (SYMBOL_KOX_SECTION(f[-1]) != section)
        continue;
    }
    *at = SYMBOL_VALUE_ADDRESS(f[-1]);
    return 1;
  }
  return 0;
}

partial_symtab *find_pc_sect_psymtab(CORE_ADDR pc, kox_section *section)
{
  minimal_symbol *msym = lookup_minimal_symbol_by_pc_section(pc, section);
  if (msym != nullptr && msymbol_is_data(msym))
    return nullptr;

  // A unit's text range is known before its partial symbols: only the
  // units that hold PC need theirs.
  objfile *objf;
  ALL_OBJFILES(objf)
  for (partial_symtab *pst = objf->psymtabs; pst != nullptr; pst = pst->next) {
    if (!psymtab_holds(pst, pc))
      continue;
    if (((objf->flags & OBJF_REORDERED) == 0 && section == nullptr) || msym == nullptr)
      return pst;
    // Units whose functions were reordered overlap: the one whose nearest
    // function is the minimal symbol itself, else the nearest one, wins.
    // A unit whose symbols wait knows its functions' addresses.
    partial_symtab *best_pst = pst;
    bool found = false;
    CORE_ADDR best = 0;
    for (partial_symtab *tpst = pst; tpst != nullptr; tpst = tpst->next) {
      if (!psymtab_holds(tpst, pc))
        continue;
      CORE_ADDR at;
      int known = tpst->symbols_deferred && tpst->deferred_functions != nullptr
                      ? nearest_deferred_function(tpst, pc, section, &at)
                  : tpst->symbols_deferred ? -1
                                           : nearest_indexed_function(tpst, pc, section, &at);
      if (known == 0)
        continue;
      if (known < 0) {
        partial_symbol *p = find_pc_sect_psymbol(tpst, pc, section);
        if (p == nullptr)
          continue;
        at = SYMBOL_VALUE_ADDRESS(p);
      }
      if (at == SYMBOL_VALUE_ADDRESS(msym))
        return tpst;
      if (!found || at > best) {
        found = true;
        best = at;
        best_pst = tpst;
      }
    }
    return best_pst;
  }
  return nullptr;
}

partial_symtab *find_pc_psymtab(CORE_ADDR pc)
{
  return find_pc_sect_psymtab(pc, nullptr);
}

partial_symbol *find_pc_sect_psymbol(partial_symtab *psymtab, CORE_ADDR pc, kox_section *section)
{
  if (psymtab == nullptr)
    psymtab = find_pc_sect_psymtab(pc, section);
  if (psymtab == nullptr)
    return nullptr;
  psymtab_with_symbols(psymtab);
  partial_symbol *found;
  if (section == nullptr && remembered_psymbol(psymtab, pc, &found))
    return found;
  objfile *objf = psymtab->objfile;
  // The first of the symbols at one address wins, in the order of the
  // globals sorted by name.  Globals still waiting for their sort are
  // searched as they lie, and of the symbols at one address the one the
  // sorted order meets first (at address 0 in a unit from 0, last) is
  // taken: the same answer.
  bool by_name = psymtab->globals_unsorted != 0;
  CORE_ADDR best_pc = psymtab->textlow != 0 ? psymtab->textlow - 1 : 0;
  partial_symbol *best = nullptr;

  auto scan = [&](partial_symbol **p, int count, bool unsorted) {
    for (int i = 0; i < count; ++i) {
      partial_symbol *ps = p[i];
      if (PSYMBOL_DOMAIN(ps) != DOMAIN_VAR || PSYMBOL_CLASS(ps) != LOC_FUNCTION_BLOCK)
        continue;
      CORE_ADDR addr = SYMBOL_VALUE_ADDRESS(ps);
      if (addr > pc)
        continue;
      bool at_zero = psymtab->textlow == 0 && best_pc == 0 && addr == 0;
      if (addr > best_pc) {
        // A higher address wins whatever the order.
      } else if (at_zero) {
        if (unsorted && best != nullptr && psymbol_sorts_before(ps, best))
          continue;
      } else if (!unsorted || best == nullptr || addr != best_pc ||
                 !psymbol_sorts_before(ps, best)) {
        continue;
      }
      if (section != nullptr) {
        fixup_psymbol_section(ps, objf);
        if (SYMBOL_KOX_SECTION(ps) != section)
          continue;
      }
      best_pc = addr;
      best = ps;
    }
  };
  if (objf->global_psymbols.list != nullptr)
    scan(objf->global_psymbols.list + psymtab->globals_offset, psymtab->n_global_syms, by_name);
  if (objf->static_psymbols.list != nullptr)
    scan(objf->static_psymbols.list + psymtab->statics_offset, psymtab->n_static_syms, false);
  return best;
}

partial_symbol *find_pc_psymbol(partial_symtab *psymtab, CORE_ADDR pc)
{
  return find_pc_sect_psymbol(psymtab, pc, nullptr);
}
