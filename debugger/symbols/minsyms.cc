// Minimal symbols: the collection readers record into, its installation
// into an objfile (one address-sorted array in the objfile's pool plus two
// hash tables), the lookups by name and by pc, and the sections that
// symbols take from the minimal symbols of their names.

#include "debugger/symbols/minsyms.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/psymtab.h"
#include "kox/kox.h"
#include "utility/cplus-dem.h"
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

// 67^K and the bias of K steps of the formula, 113 * (67^(K-1) + ... + 1).
struct hash_powers {
  uint32_t power[17];
  uint32_t bias[17];
};
static constexpr hash_powers HASH_POWERS = [] {
  hash_powers p{};
  p.power[0] = 1;
  for (int k = 1; k <= 16; k++) {
    p.power[k] = p.power[k - 1] * 67;
    p.bias[k] = p.bias[k - 1] * 67 + 113;
  }
  return p;
}();

#ifdef __SSE2__
// The formula's sum over the sixteen signed characters of V (the first in
// its lowest byte), c0 * 67^15 + ... + c15 modulo 2^32: the characters
// widened to 16 bits and joined in pairs, the pairs narrowed back (they
// lie within -128 * 68 and 127 * 68) and joined in quads, the four quads
// joined in two 64-bit products.
static inline uint32_t hash_sum_of_16(__m128i v)
{
  const __m128i sign = _mm_cmpgt_epi8(_mm_setzero_si128(), v);
  const __m128i by_67 = _mm_set1_epi32(0x00010000 | 67);
  const __m128i by_67_2 = _mm_set1_epi32(0x00010000 | (67 * 67));
  __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, sign), by_67),
                                  _mm_madd_epi16(_mm_unpackhi_epi8(v, sign), by_67));
  __m128i quads = _mm_madd_epi16(pairs, by_67_2);
  const __m128i even = _mm_set_epi32(0, static_cast<int>(HASH_POWERS.power[4]), 0,
                                     static_cast<int>(HASH_POWERS.power[12]));
  const __m128i odd = _mm_set_epi32(0, 1, 0, static_cast<int>(HASH_POWERS.power[8]));
  __m128i sums =
      _mm_add_epi64(_mm_mul_epu32(quads, even), _mm_mul_epu32(_mm_srli_epi64(quads, 32), odd));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(sums, 2)));
}

// Sixteen zeros, then sixteen bytes of all ones: the sixteen bytes from
// 16 - R keep the last R bytes of a vector.
alignas(32) static const unsigned char LAST_BYTES_MASK[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// measured_name_hash for a name of LEN >= 16 characters, sixteen a step;
// apart, so that the short names' loop stays inline in its callers.
[[gnu::noinline]] static unsigned int long_name_hash(const char *string, size_t len)
{
  unsigned int hash = 0;
  size_t i = 0;
  for (; i + 16 <= len; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(string + i));
    hash = hash * HASH_POWERS.power[16] + hash_sum_of_16(v) - HASH_POWERS.bias[16];
  }
  size_t r = len - i;
  if (r != 0) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(string + len - 16));
    v = _mm_and_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(LAST_BYTES_MASK + r)));
    hash = hash * HASH_POWERS.power[r] + hash_sum_of_16(v) - HASH_POWERS.bias[r];
  }
  return hash;
}
#endif

static inline unsigned int measured_name_hash(const char *string, size_t len)
{
  // K characters a step: K steps of the one-character formula are
  // hash * 67^K plus the characters' sum less the bias of K steps.  The
  // last R characters end the block that ends the name, whose characters
  // before them are cleared, so that its sum is theirs.
#ifdef __SSE2__
  if (len >= 16)
    return long_name_hash(string, len);
#endif
  unsigned int hash = 0;
  size_t i = 0;
  for (; i + 4 <= len; i += 4) {
    auto c = [&](size_t k) {
      return static_cast<unsigned int>(static_cast<signed char>(string[i + k]));
    };
    hash = hash * HASH_POWERS.power[4] + c(0) * HASH_POWERS.power[3] + c(1) * HASH_POWERS.power[2] +
           c(2) * 67 + c(3) - HASH_POWERS.bias[4];
  }
  for (; i < len; ++i)
    hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(string[i])) - 113;
  return hash;
}

unsigned int msymbol_hash_n(const char *string, size_t len)
{
  return measured_name_hash(string, len);
}

#ifdef __SSE2__
// The inverse of 67 modulo 2^32 (67 is odd), and its powers: the sum of a
// vector whose characters lie in lanes before the last, taken with the
// weights of the whole vector, is their own sum times 67^K for the K lanes
// after them, so multiplying by the inverse's K-th power gives their sum.
struct hash_inverse_powers {
  uint32_t power[17];
};
static constexpr hash_inverse_powers HASH_INVERSE = [] {
  uint32_t inv = 67; // Newton's steps: each doubles the bits that are right
  for (int i = 0; i < 5; i++)
    inv *= 2 - 67 * inv;
  hash_inverse_powers p{};
  p.power[0] = 1;
  for (int k = 1; k <= 16; k++)
    p.power[k] = p.power[k - 1] * inv;
  return p;
}();
static_assert(HASH_INVERSE.power[1] * 67u == 1u);

// msymbol_hash_iw for a name of LEN >= 16 characters: sixteen a step up to
// the next character at or below ' ' or '(', which ends the name or, as a
// blank, is left out.
[[gnu::noinline]] static unsigned int long_name_hash_iw(const char *string, size_t len)
{
  const __m128i blank_or_below = _mm_set1_epi8(' ');
  const __m128i open = _mm_set1_epi8('(');
  unsigned int hash = 0;
  size_t i = 0;
  while (i < len) {
    // The characters from I, in lanes FIRST to 15: a block of the name
    // ending at its end when fewer than sixteen are left.
    size_t r = len - i < 16 ? len - i : 16;
    unsigned first = static_cast<unsigned>(16 - r);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(string + i + r - 16));
    __m128i special =
        _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, blank_or_below), v), _mm_cmpeq_epi8(v, open));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special)) & (0xffffu << first);
    if (mask == 0) {
      v = _mm_and_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i *>(LAST_BYTES_MASK + r)));
      hash = hash * HASH_POWERS.power[r] + hash_sum_of_16(v) - HASH_POWERS.bias[r];
      i += r;
      continue;
    }
    unsigned stop = static_cast<unsigned>(__builtin_ctz(mask));
    unsigned n = stop - first;
    if (n != 0) {
      // Lanes FIRST to STOP - 1.
      __m128i keep = _mm_andnot_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(LAST_BYTES_MASK + 16 - stop)),
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(LAST_BYTES_MASK + r)));
      uint32_t sum = hash_sum_of_16(_mm_and_si128(v, keep)) * HASH_INVERSE.power[16 - stop];
      hash = hash * HASH_POWERS.power[n] + sum - HASH_POWERS.bias[n];
    }
    unsigned char c = static_cast<unsigned char>(string[i + n]);
    if (c == '(')
      return hash;
    if (!ISSPACE(c))
      hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(c)) - 113;
    i += n + 1;
  }
  return hash;
}
#endif

// The blanks skipped are those strcmp_iw skips (the C locale's, whatever
// the user's locale), so that names it calls equal hash alike.
unsigned int msymbol_hash_iw(const char *string)
{
#ifdef __SSE2__
  // Only the text before the first '(' counts: a function's parameters
  // are not read.
  size_t len = static_cast<size_t>(strchrnul(string, '(') - string);
  if (len >= 16)
    return long_name_hash_iw(string, len);
#endif
  // One test for most characters: the end, '(' and white space are all
  // at or below ' ' but '('.
  unsigned int hash = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(string);; p++) {
    unsigned char c = *p;
    if (c <= ' ' || c == '(') {
      if (c == '\0' || c == '(')
        break;
      if (ISSPACE(c))
        continue;
    }
    hash = hash * 67 + static_cast<unsigned int>(static_cast<signed char>(c)) - 113;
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

// Whether M may have a demangled name: one of its own, or one its Ada
// name decodes to.
static bool may_have_demangled_name(const minimal_symbol *m)
{
  return m->ginfo.demangled_name != nullptr || m->ginfo.language == language_ada;
}

// Whether M answers a lookup of NAME, whose msymbol_hash is NAME_HASH: by
// its linkage name, or by its demangled name compared ignoring white
// space.  A linkage name of another hash is another name.  PATTERN is
// NAME prepared (cplus_prepare_lookup_name): a record whose demangled name
// waits and whose linkage name lacks its clue, or whose shape shows
// another name (cplus_demangled_name_may_match), cannot match by its
// demangled name, which is then left unmade.
static bool msymbol_matches(const minimal_symbol *m, const char *name, unsigned int name_hash,
                            const cplus_lookup_name *pattern)
{
  if (m->name_hash != name_hash && !may_have_demangled_name(m))
    return false;
  if (m->name_hash == name_hash && std::strcmp(m->ginfo.name, name) == 0)
    return true;
  if (pattern->clue != nullptr && symbol_name_waits(&m->ginfo) &&
      (std::strstr(m->ginfo.name, pattern->clue) == nullptr ||
       !cplus_demangled_name_may_match(m->ginfo.name, pattern)))
    return false;
  const char *demangled = symbol_demangled_name(&m->ginfo);
  return demangled != nullptr && strcmp_iw(demangled, name) == 0;
}

static bool has_other_search_name(minimal_symbol *m);

// The records of an objfile left out of its table of demangled names, in
// its pool.
struct msymbol_unhashed {
  int count;
  int *index; // into the objfile's msymbols, ascending
  // Made for the first lookup that passes over them: the records' linkage
  // names one after another, each ended by a zero, where a lookup seeks
  // its clue in one pass, and where each name begins; and for the first
  // lookup by a mangled name (whose clue is all of it), an index of the
  // texts beginning "_Z" that a name may print as the last component of
  // its demangled form (cplus_demangled_clue_texts), which answers such
  // lookups without a pass: an open hash table of chains of entries, each
  // a text's hash, the position in INDEX of its name and its offset there.
  char *text;
  size_t text_len;
  size_t *offsets;
  struct entry {
    uint32_t hash;
    int position;
    int next; // -1 ends a chain
    uint32_t offset;
  };
  entry *entries;
  int *heads;
  uint32_t head_mask;
  // What the passes over the text have cost (see partial_demangled_chain).
  uint64_t spent;
};

// Enters into O's table of demangled names the records left out of it,
// which makes their demangled names: the table is then the one that
// entering every record in order makes.
static void complete_demangled_hash(objfile *o)
{
  std::fill(std::begin(o->msymbol_demangled_hash), std::end(o->msymbol_demangled_hash), nullptr);
  for (int i = 0; i < o->minimal_symbol_count; i++)
    o->msymbols[i].demangled_hash_next = nullptr;
  for (int i = 0; i < o->minimal_symbol_count; i++) {
    minimal_symbol *m = &o->msymbols[i];
    if (has_other_search_name(m))
      add_minsym_to_demangled_hash_table(m, o->msymbol_demangled_hash);
  }
  o->msymbols_unhashed = nullptr;
}

// Rough costs, in instructions: of a pass over a byte of the linkage
// names in search of a clue, of hashing a record's demangled name into the
// table, and of demangling a name.
static constexpr uint64_t SCAN_COST = 1, HASH_COST = 1500, DEMANGLE_COST = 5000;

// A hash of the N bytes at P: of their number and of their first and last
// eight, so that a long text costs no more than a short one.
static inline uint32_t text_hash(const char *p, size_t n)
{
  uint64_t head = 0, tail = 0;
  std::memcpy(&head, p, std::min<size_t>(n, 8));
  if (n > 8)
    std::memcpy(&tail, p + n - std::min<size_t>(n - 8, 8), std::min<size_t>(n - 8, 8));
  uint64_t h = (head * 0x9e3779b97f4a7c15ull) ^ (tail * 0xc2b2ae3d27d4eb4full) ^ n;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return static_cast<uint32_t>(h >> 32);
}

// Makes U's text of the names.
static void gather_unhashed_names(objfile *o, msymbol_unhashed *u)
{
  u->offsets = static_cast<size_t *>(objfile_obstack_alloc(o, u->count * sizeof(size_t)));
  size_t len = 0;
  for (int k = 0; k < u->count; k++) {
    u->offsets[k] = len;
    len += std::strlen(o->msymbols[u->index[k]].ginfo.name) + 1;
  }
  u->text = static_cast<char *>(objfile_obstack_alloc(o, len));
  for (int k = 0; k < u->count; k++) {
    size_t start = u->offsets[k];
    size_t end = k + 1 < u->count ? u->offsets[k + 1] : len;
    std::memcpy(u->text + start, o->msymbols[u->index[k]].ginfo.name, end - start);
  }
  u->text_len = len;
}

// Makes U's index of the texts its names hold that begin "_Z".
static void index_clue_texts(objfile *o, msymbol_unhashed *u)
{
  size_t len = u->text_len;
  struct gathering {
    std::vector<msymbol_unhashed::entry> entries;
    int position;
    const char *name;
  } g;
  for (g.position = 0; g.position < u->count; g.position++) {
    g.name = u->text + u->offsets[g.position];
    size_t n =
        (g.position + 1 < u->count ? u->offsets[g.position + 1] : len) - u->offsets[g.position] - 1;
    cplus_demangled_clue_texts(
        g.name, n, true,
        [](void *closure, const char *text, size_t text_len) {
          auto *g = static_cast<gathering *>(closure);
          g->entries.push_back(
              {text_hash(text, text_len), g->position, -1, static_cast<uint32_t>(text - g->name)});
        },
        &g);
  }
  uint32_t slots = 1;
  while (slots < 2 * g.entries.size() + 1 && slots < (1u << 30))
    slots *= 2;
  u->head_mask = slots - 1;
  u->heads = static_cast<int *>(objfile_obstack_alloc(o, slots * sizeof(int)));
  std::fill(u->heads, u->heads + slots, -1);
  u->entries = static_cast<msymbol_unhashed::entry *>(
      objfile_obstack_alloc(o, std::max<size_t>(g.entries.size(), 1) * sizeof(g.entries[0])));
  for (size_t e = 0; e < g.entries.size(); e++) {
    int &head = u->heads[g.entries[e].hash & u->head_mask];
    u->entries[e] = g.entries[e];
    u->entries[e].next = head;
    head = static_cast<int>(e);
  }
}

// Into HOLDERS, the positions in U of the names whose demangled forms may
// be the name PATTERN was prepared from, ascending: names that hold its
// clue (among the texts of cplus_demangled_clue_texts, for a clue that
// begins "_Z") and whose shape does not show another name.
static void seek_clue(objfile *o, msymbol_unhashed *u, const cplus_lookup_name *pattern,
                      std::vector<int> *holders)
{
  const char *clue = pattern->clue;
  size_t clue_len = std::strlen(clue);
  if (clue[0] == '_' && clue[1] == 'Z') {
    if (u->heads == nullptr)
      index_clue_texts(o, u);
    uint32_t h = text_hash(clue, clue_len);
    for (int e = u->heads[h & u->head_mask]; e >= 0; e = u->entries[e].next) {
      const msymbol_unhashed::entry &x = u->entries[e];
      if (x.hash == h &&
          std::strncmp(u->text + u->offsets[x.position] + x.offset, clue, clue_len) == 0)
        holders->push_back(x.position);
    }
    std::sort(holders->begin(), holders->end());
    holders->erase(std::unique(holders->begin(), holders->end()), holders->end());
  } else {
    u->spent += u->text_len * SCAN_COST;
    const char *text = u->text, *end = u->text + u->text_len;
    for (const char *p = text;
         (p = static_cast<const char *>(memmem(p, end - p, clue, clue_len))) != nullptr;) {
      auto at = static_cast<size_t>(p - text);
      int k =
          static_cast<int>(std::upper_bound(u->offsets, u->offsets + u->count, at) - u->offsets) -
          1;
      holders->push_back(k);
      if (k + 1 == u->count)
        break;
      p = text + u->offsets[k + 1];
    }
  }
  size_t kept = 0;
  for (int k : *holders)
    if (cplus_demangled_name_may_match(o->msymbols[u->index[k]].ginfo.name, pattern))
      (*holders)[kept++] = k;
  holders->resize(kept);
}

// Into CHAIN, the records that O's demangled-name chain DEM_HASH would
// hold were the table complete and that may answer a lookup of the name
// PATTERN was prepared from, in the chain's order (descending): those the
// table holds, and those left out that seek_clue finds.  False, with
// nothing in CHAIN, when the table should rather be completed: many names
// may match, or the passes over the text have cost what completing it
// does.
static bool partial_demangled_chain(objfile *o, unsigned int dem_hash,
                                    const cplus_lookup_name *pattern,
                                    std::vector<minimal_symbol *> *chain)
{
  // Lookups pass over the names until what they cost would reach what
  // completing the table costs (less as names are made for other uses):
  // a session of many lookups then pays at most twice what completing
  // the table first would, and one of few pays far less.
  msymbol_unhashed *u = o->msymbols_unhashed;
  uint64_t waiting = static_cast<uint64_t>(std::min(o->names_waiting, u->count));
  uint64_t completing = waiting * DEMANGLE_COST + static_cast<uint64_t>(u->count) * HASH_COST;
  if (u->text == nullptr)
    gather_unhashed_names(o, u);
  std::vector<int> holders;
  seek_clue(o, u, pattern, &holders);
  if (u->spent > completing || holders.size() > static_cast<size_t>(u->count) / 4)
    return false;
  minimal_symbol *held = o->msymbol_demangled_hash[dem_hash];
  for (auto k = holders.rbegin(); k != holders.rend(); ++k) {
    minimal_symbol *m = &o->msymbols[u->index[*k]];
    if (!has_other_search_name(m) ||
        msymbol_hash_iw(SYMBOL_SEARCH_NAME(m)) % MINIMAL_SYMBOL_HASH_SIZE != dem_hash)
      continue;
    for (; held != nullptr && held > m; held = held->demangled_hash_next)
      chain->push_back(held);
    chain->push_back(m);
  }
  for (; held != nullptr; held = held->demangled_hash_next)
    chain->push_back(held);
  return true;
}

// The minimal symbol of NAME (see lookup_minimal_symbol), by its linkage
// name only unless DEMANGLED_TOO.
static minimal_symbol *lookup_msymbol(const char *name, const char *sfile, objfile *objf,
                                      bool demangled_too)
{
  minimal_symbol *found_symbol = nullptr;
  minimal_symbol *found_file_symbol = nullptr;
  minimal_symbol *trampoline_symbol = nullptr;
  unsigned int name_hash = msymbol_hash(name);
  unsigned int hash = name_hash % MINIMAL_SYMBOL_HASH_SIZE;
  // A name without blanks or a parenthesis hashes alike both ways.
  bool plain = name[std::strcspn(name, " \t\n\v\f\r(")] == '\0';
  unsigned int dem_hash = (plain ? name_hash : msymbol_hash_iw(name)) % MINIMAL_SYMBOL_HASH_SIZE;

  if (sfile != nullptr) {
    const char *p = std::strrchr(sfile, '/');
    if (p != nullptr)
      sfile = p + 1;
  }

  cplus_lookup_name pattern;
  cplus_prepare_lookup_name(name, &pattern);
  auto consider = [&](minimal_symbol *m) {
    if (!msymbol_matches(m, name, name_hash, &pattern))
      return;
    if (m->type == MSYM_SOLIB_TRAMPOLINE) {
      if (trampoline_symbol == nullptr)
        trampoline_symbol = m;
    } else if (file_local_kind(m->type)) {
      if (sfile == nullptr || (m->filename != nullptr && std::strcmp(m->filename, sfile) == 0))
        found_file_symbol = m;
    } else {
      found_symbol = m;
    }
  };
  std::vector<minimal_symbol *> chain;
  for (objfile *o = object_files; o != nullptr && found_symbol == nullptr; o = o->next) {
    if (objf != nullptr && objf != o)
      continue;
    // The linkage-name table first, then the demangled one.
    for (minimal_symbol *m = o->msymbol_hash[hash]; m != nullptr && found_symbol == nullptr;
         m = m->hash_next)
      consider(m);
    if (found_symbol != nullptr)
      break;
    if (!demangled_too)
      continue;
    chain.clear();
    if (o->msymbols_unhashed != nullptr &&
        (pattern.clue == nullptr || !partial_demangled_chain(o, dem_hash, &pattern, &chain)))
      complete_demangled_hash(o);
    if (o->msymbols_unhashed != nullptr) {
      for (size_t k = 0; k < chain.size() && found_symbol == nullptr; k++)
        consider(chain[k]);
    } else {
      for (minimal_symbol *m = o->msymbol_demangled_hash[dem_hash];
           m != nullptr && found_symbol == nullptr; m = m->demangled_hash_next)
        consider(m);
    }
  }
  if (found_symbol != nullptr)
    return found_symbol;
  if (found_file_symbol != nullptr)
    return found_file_symbol;
  return trampoline_symbol;
}

minimal_symbol *lookup_minimal_symbol(const char *name, const char *sfile, objfile *objf)
{
  return lookup_msymbol(name, sfile, objf, true);
}

minimal_symbol *lookup_minimal_symbol_linkage(const char *name, objfile *objf)
{
  return lookup_msymbol(name, nullptr, objf, false);
}

minimal_symbol *lookup_minimal_symbol_text(const char *name, objfile *objf)
{
  minimal_symbol *found_file_symbol = nullptr;
  unsigned int name_hash = msymbol_hash(name);
  unsigned int hash = name_hash % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    if (objf != nullptr && objf != o)
      continue;
    for (minimal_symbol *m = o->msymbol_hash[hash]; m != nullptr; m = m->hash_next) {
      if (m->name_hash != name_hash || std::strcmp(m->ginfo.name, name) != 0)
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
  unsigned int name_hash = msymbol_hash(name);
  unsigned int hash = name_hash % MINIMAL_SYMBOL_HASH_SIZE;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    if (objf != nullptr && objf != o)
      continue;
    for (minimal_symbol *m = o->msymbol_hash[hash]; m != nullptr; m = m->hash_next)
      if (m->type == MSYM_SOLIB_TRAMPOLINE && m->name_hash == name_hash &&
          std::strcmp(m->ginfo.name, name) == 0)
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
  return prim_record_minimal_symbol_measured(name, static_cast<int>(std::strlen(name)), nullptr,
                                             address, ms_type, info, section, the_kox_section,
                                             objf);
}

// Whether the LEN characters at NAME are the text LITERAL.
template <size_t N>
static bool name_is(const char *name, int len, const char (&literal)[N])
{
  return len == static_cast<int>(N - 1) && std::memcmp(name, literal, N - 1) == 0;
}

minimal_symbol *prim_record_minimal_symbol_measured(const char *name, int len,
                                                    const symbol_name_key *key, CORE_ADDR address,
                                                    minimal_symbol_kind ms_type, void *info,
                                                    int section, kox_section *the_kox_section,
                                                    objfile *objf)
{
  if (ms_type == MSYM_FILE_TEXT &&
      (name_is(name, len, "gcc_compiled.") || name_is(name, len, "gcc2_compiled.")))
    return nullptr;

  char leading_char = symbol_leading_char_of(objf);
  if (leading_char != 0 && len > 0 && name[0] == leading_char) {
    name++;
    len--;
    key = nullptr; // the key was of the whole name
  }

  if (ms_type == MSYM_FILE_TEXT && len >= 14 && std::memcmp(name, "__gnu_compiled", 14) == 0)
    return nullptr;

  if (msym_bunch_index == BUNCH_SIZE) {
    auto *bunch = static_cast<msym_bunch *>(xmalloc(sizeof(msym_bunch)));
    bunch->next = msym_bunch_list;
    msym_bunch_list = bunch;
    msym_bunch_index = 0;
  }
  minimal_symbol *msymbol = &msym_bunch_list->contents[msym_bunch_index];
  // Each field is written once: size 0, no file, no chain links; the
  // language is auto, and no demangled name, until the name's entry says
  // otherwise.
  msymbol->ginfo.value.ivalue = 0;
  msymbol->ginfo.value.address = address;
  msymbol->ginfo.demangled_name = nullptr;
  msymbol->ginfo.language = language_auto;
  msymbol->ginfo.section = static_cast<int16_t>(section);
  msymbol->ginfo.the_kox_section = the_kox_section;
  msymbol->info = info;
  msymbol->size = 0;
  // The key of the table of names is the same hash of the same text.
  msymbol->name_hash = key != nullptr && key->text_length == static_cast<size_t>(len)
                           ? key->hash
                           : measured_name_hash(name, static_cast<size_t>(len));
  msymbol->filename = nullptr;
  msymbol->type = ms_type;
  msymbol->gnu_ifunc = false;
  msymbol->hash_next = nullptr;
  msymbol->demangled_hash_next = nullptr;
  // A mangled name new to the objfile waits to be demangled until it is
  // first read.
  symbol_set_names_waiting(&msymbol->ginfo, name, len, key, objf);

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

// Copies the records SOURCE[ORDER[i]] (the low half of each order key)
// into MSYMBOLS in that order, already sorted by address and name, dropping
// each record whose address and name equal the next one's (the next one
// takes its kind when its own is unknown).  Returns the count kept; *CXX
// is set when a kept record has a new-ABI mangled name ("_Z") with a
// demangled name.
static int msymbols_copy_compacted(minimal_symbol *msymbols,
                                   const std::vector<const minimal_symbol *> &source,
                                   const uint64_t *order, size_t n, bool *cxx)
{
  int kept = 0;
  for (size_t i = 0; i < n; i++) {
    const minimal_symbol *from = source[static_cast<uint32_t>(order[i])];
    minimal_symbol *last = kept > 0 ? &msymbols[kept - 1] : nullptr;
    if (last != nullptr && SYMBOL_VALUE_ADDRESS(last) == SYMBOL_VALUE_ADDRESS(from) &&
        std::strcmp(last->ginfo.name, from->ginfo.name) == 0) {
      // The record in place gives way to this one.
      minimal_symbol_kind kind = last->type;
      *last = *from;
      if (last->type == MSYM_UNKNOWN)
        last->type = kind;
      continue;
    }
    minimal_symbol *to = &msymbols[kept++];
    *to = *from;
    // A record without a demangled name of its own has none unless its
    // name decodes (Ada).  The first "_Z" name (whose demangled name may
    // wait) is made here, and most often settles the question.
    if (!*cxx && (to->ginfo.demangled_name != nullptr || to->ginfo.language == language_ada)) {
      const char *name = SYMBOL_LINKAGE_NAME(to);
      *cxx = name != nullptr && name[0] == '_' && name[1] == 'Z' &&
             SYMBOL_DEMANGLED_NAME(to) != nullptr;
    }
  }
  return kept;
}

// Whether M's search name is other than its linkage name, so that it
// belongs in the demangled-name table.  A record without a demangled name
// is searched by its linkage name, except in Ada, whose names decode.
static bool has_other_search_name(minimal_symbol *m)
{
  if (m->ginfo.demangled_name == nullptr && m->ginfo.language != language_ada)
    return false;
  return SYMBOL_SEARCH_NAME(m) != m->ginfo.name;
}

// Builds both tables; the records whose demangled names wait are left out
// of the demangled one, which lookups complete when they need it.
static void msymbols_build_hash_tables(objfile *objf)
{
  std::fill(std::begin(objf->msymbol_hash), std::end(objf->msymbol_hash), nullptr);
  std::fill(std::begin(objf->msymbol_demangled_hash), std::end(objf->msymbol_demangled_hash),
            nullptr);
  minimal_symbol **names = objf->msymbol_hash;
  std::vector<int> unhashed;
  for (int i = 0; i < objf->minimal_symbol_count; i++) {
    minimal_symbol *m = &objf->msymbols[i];
    // Each record is new to both tables: its links are set here.
    unsigned int h = m->name_hash % MINIMAL_SYMBOL_HASH_SIZE;
    m->hash_next = names[h];
    names[h] = m;
    m->demangled_hash_next = nullptr;
    if (symbol_name_waits(&m->ginfo))
      unhashed.push_back(i);
    else if (has_other_search_name(m))
      add_minsym_to_demangled_hash_table(m, objf->msymbol_demangled_hash);
  }
  objf->msymbols_unhashed = nullptr;
  if (!unhashed.empty()) {
    auto *u =
        static_cast<msymbol_unhashed *>(objfile_obstack_alloc(objf, sizeof(msymbol_unhashed)));
    *u = msymbol_unhashed{};
    u->count = static_cast<int>(unhashed.size());
    u->index = static_cast<int *>(objfile_obstack_alloc(objf, unhashed.size() * sizeof(int)));
    std::copy(unhashed.begin(), unhashed.end(), u->index);
    objf->msymbols_unhashed = u;
  }
}

// Orders the N KEYS, each an offset of at most SPAN in the upper half
// above a position in the lower, by offset alone, keeping the present
// order of equal offsets: a radix sort in as few passes of at most 12 bits
// as the span needs.
static void sort_keys_by_offset(uint64_t *keys, size_t n, uint32_t span)
{
  if (n < 2 || span == 0)
    return;
  int bits = 32 - __builtin_clz(span);
  int passes = (bits + 11) / 12;
  int width = (bits + passes - 1) / passes;
  uint32_t mask = (uint32_t{1} << width) - 1;
  std::vector<uint32_t> start(size_t{mask} + 2);
  std::unique_ptr<uint64_t[]> buffer(new uint64_t[n]);
  uint64_t *from = keys, *to = buffer.get();
  for (int shift = 32; shift < 32 + bits; shift += width) {
    std::fill(start.begin(), start.end(), 0);
    for (size_t i = 0; i < n; i++)
      start[((from[i] >> shift) & mask) + 1]++;
    for (uint32_t b = 0; b <= mask; b++)
      start[b + 1] += start[b];
    for (size_t i = 0; i < n; i++)
      to[start[(from[i] >> shift) & mask]++] = from[i];
    std::swap(from, to);
  }
  if (from != keys)
    std::copy(from, from + n, keys);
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
  // stably.  The addresses are taken from the lowest, which keeps their
  // order and gives the sort only the bits in which they differ.
  size_t nkeys = source.size();
  CORE_ADDR lowest = SYMBOL_VALUE_ADDRESS(source[0]), highest = lowest;
  for (const minimal_symbol *m : source) {
    lowest = std::min(lowest, SYMBOL_VALUE_ADDRESS(m));
    highest = std::max(highest, SYMBOL_VALUE_ADDRESS(m));
  }
  std::unique_ptr<uint64_t[]> keys(new uint64_t[nkeys]);
  for (size_t i = 0; i < nkeys; i++)
    keys[i] = (uint64_t{SYMBOL_VALUE_ADDRESS(source[i]) - lowest} << 32) | i;
  sort_keys_by_offset(keys.get(), nkeys, highest - lowest);
  for (size_t i = 1; i < nkeys; i++) {
    if ((keys[i] ^ keys[i - 1]) >> 32 != 0)
      continue;
    size_t run = i - 1, end = i + 1;
    while (end < nkeys && (keys[end] ^ keys[run]) >> 32 == 0)
      end++;
    auto before = [&source](uint64_t a, uint64_t b) {
      return msymbol_address_order(*source[static_cast<uint32_t>(a)],
                                   *source[static_cast<uint32_t>(b)]);
    };
    // Most runs are of a few names (a function's local and global
    // aliases): an insertion sort, stable as it moves a key only past
    // those it goes strictly before, orders them without the merge sort's
    // buffer.
    if (end - run <= 8) {
      for (size_t k = run + 1; k < end; k++) {
        uint64_t key = keys[k];
        size_t to = k;
        for (; to > run && before(key, keys[to - 1]); to--)
          keys[to] = keys[to - 1];
        keys[to] = key;
      }
    } else {
      std::stable_sort(keys.get() + run, keys.get() + end, before);
    }
    i = end - 1;
  }
  bool cxx = false;
  int mcount = msymbols_copy_compacted(msymbols, source, keys.get(), nkeys, &cxx);

  minimal_symbol *terminator = &msymbols[mcount];
  std::memset(terminator, 0, sizeof *terminator);
  terminator->type = MSYM_UNKNOWN;
  terminator->ginfo.language = language_unknown;

  objf->msymbols = msymbols;
  objf->minimal_symbol_count = mcount;

  // The C++ ABI that "auto" stands for follows the symbols with new-ABI
  // mangled names (when that ABI is registered: programs that link the
  // symbol readers without the C++ ABIs skip this).
  if (cxx && cp_abi_is_registered("vel-v3"))
    set_cp_abi_as_auto_default("vel-v3");

  msymbols_build_hash_tables(objf);
}

void msymbols_sort(objfile *objf)
{
  std::stable_sort(objf->msymbols, objf->msymbols + objf->minimal_symbol_count,
                   msymbol_address_order);
  msymbols_build_hash_tables(objf);
}

/* The sections of symbols.  */

// Fills GINFO's section from the minimal symbol of its name or from the
// section of OBJF that holds ADDR.
// The minimal symbol at ADDR whose name is NAME (its linkage name, or its
// demangled name as lookups compare it), in OBJF or in any objfile when
// OBJF is null: a file-local one when no other is there, a trampoline when
// neither is; or null.
static minimal_symbol *namesake_at(const char *name, CORE_ADDR addr, objfile *objf)
{
  unsigned int name_hash = msymbol_hash(name);
  cplus_lookup_name pattern;
  cplus_prepare_lookup_name(name, &pattern);
  minimal_symbol *file_symbol = nullptr, *trampoline = nullptr;
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    if (objf != nullptr && objf != o)
      continue;
    minimal_symbol *m = o->msymbols;
    minimal_symbol *m_end = m + (o->minimal_symbol_count > 0 ? o->minimal_symbol_count : 0);
    minimal_symbol *at =
        std::lower_bound(m, m_end, addr, [](const minimal_symbol &sym, CORE_ADDR a) {
          return SYMBOL_VALUE_ADDRESS(&sym) < a;
        });
    for (; at != m_end && SYMBOL_VALUE_ADDRESS(at) == addr; at++) {
      // Its demangled name is made first when it waits (there are few at
      // one address).
      if ((at->name_hash != name_hash && !has_other_search_name(at)) ||
          !msymbol_matches(at, name, name_hash, &pattern))
        continue;
      if (at->type == MSYM_SOLIB_TRAMPOLINE) {
        if (trampoline == nullptr)
          trampoline = at;
      } else if (file_local_kind(at->type)) {
        if (file_symbol == nullptr)
          file_symbol = at;
      } else {
        return at;
      }
    }
  }
  return file_symbol != nullptr ? file_symbol : trampoline;
}

// Gives GINFO the section of the minimal symbol of its name, or without
// one the section that holds ADDR.  A symbol that has an address (HAS_ADDRESS)
// takes that of the minimal symbol of its name at ADDR only: one elsewhere
// is a namesake (a static of another file), whose section need not be its
// own, and seeking one by the name alone passes over every waiting
// demangled name when the name has no mangled form (a variable of an
// anonymous namespace, say).
static void fixup_section(symbol_common *ginfo, CORE_ADDR addr, bool has_address, objfile *objf)
{
  minimal_symbol *msym = has_address ? namesake_at(ginfo->name, addr, objf)
                                     : lookup_minimal_symbol(ginfo->name, nullptr, objf);
  if (msym != nullptr) {
    ginfo->the_kox_section = SYMBOL_KOX_SECTION(msym);
    ginfo->section = SYMBOL_SECTION(msym);
    return;
  }
  if (objf == nullptr)
    return;
  objfile_section *s;
  ALL_OBJFILE_OSECTIONS(objf, s)
  {
    int idx = s->the_kox_section != nullptr ? s->the_kox_section->index : -1;
    if (idx < 0)
      error("Section index is uninitialized");
    CORE_ADDR offset = idx < objf->num_sections ? objf->section_offsets[idx] : 0;
    if (s->addr - offset <= addr && addr < s->endaddr - offset) {
      ginfo->the_kox_section = s->the_kox_section;
      ginfo->section = static_cast<int16_t>(idx);
      return;
    }
  }
}

// Whether a symbol of class ACLASS in DOMAIN stands for a place in the
// program's memory, and so lies in one of its sections.  A type, a
// constant, a register or a frame's slot lies in none: looking one up
// among the minimal symbols would only find a namesake elsewhere (a
// function named as a structure is) and give it that one's section.
static bool lies_in_a_section(int aclass, int domain)
{
  if (domain == DOMAIN_LABEL)
    return true;
  switch (aclass) {
  case LOC_STATIC:
  case LOC_CODE_LABEL:
  case LOC_FUNCTION_BLOCK:
  case LOC_UNRESOLVED:
  case LOC_THREAD_LOCAL_STATIC:
  case LOC_INDIRECT_STATIC:
  case LOC_COMPUTED_LOCATION: return true;
  default: return false;
  }
}

symbol *fixup_symbol_section(symbol *sym, objfile *objf)
{
  if (sym == nullptr || SYMBOL_KOX_SECTION(sym) != nullptr ||
      !lies_in_a_section(SYMBOL_CLASS(sym), SYMBOL_DOMAIN(sym)))
    return sym;
  fixup_section(&sym->ginfo, SYMBOL_VALUE_ADDRESS(sym), SYMBOL_CLASS(sym) == LOC_STATIC, objf);
  return sym;
}

partial_symbol *fixup_psymbol_section(partial_symbol *psym, objfile *objf)
{
  if (psym == nullptr || SYMBOL_KOX_SECTION(psym) != nullptr ||
      !lies_in_a_section(PSYMBOL_CLASS(psym), PSYMBOL_DOMAIN(psym)))
    return psym;
  fixup_section(&psym->ginfo, SYMBOL_VALUE_ADDRESS(psym), PSYMBOL_CLASS(psym) == LOC_STATIC, objf);
  return psym;
}
