// The table of symbol names of an objfile: each distinct linkage name is
// kept once with its demangled form, so that it is demangled once however
// many records carry it; and the names of a record as its users see them.

#include "debugger/symbols/symbol-names.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/command/demangle.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "utility/cplus-dem.h"
#include "utility/objalloc.h"
#include "utility/xmalloc.h"

void symbol_init_language_specific(symbol_common *gsymbol, int language)
{
  gsymbol->language = static_cast<uint8_t>(language);
  gsymbol->demangled_name = nullptr;
}

// The demangled form of MANGLED for GSYMBOL's language (a fresh malloc'd
// text, or null); an unknown language becomes auto, and auto becomes the
// language whose demangler accepts the name.
static char *demangle_for_language(symbol_common *gsymbol, const char *mangled)
{
  if (gsymbol->language == language_unknown)
    gsymbol->language = language_auto;
  if (!demangle_name_may_be_mangled(mangled))
    return nullptr;
  if (gsymbol->language == language_objc || gsymbol->language == language_auto) {
    char *demangled = objc_demangle(mangled, 0);
    if (demangled != nullptr) {
      gsymbol->language = language_objc;
      return demangled;
    }
  }
  if (gsymbol->language == language_cplus || gsymbol->language == language_auto) {
    char *demangled = cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_RET_DROP);
    if (demangled != nullptr) {
      gsymbol->language = language_cplus;
      return demangled;
    }
  }
  if (gsymbol->language == language_java)
    return cplus_demangle(mangled, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
  return nullptr;
}

// The prefix that keeps Java linkage names apart from equal C++ ones in
// the demangled-name hash.
static const char JAVA_PREFIX[] = "##JAVA$$";
static constexpr size_t JAVA_PREFIX_LEN = sizeof JAVA_PREFIX - 1;

// The names of one objfile, each once: open addressing over a power-of-two
// slot array, every slot keeping its entry's hash beside the entry so that
// probing compares text only when the hashes agree.  An entry is the key
// (the linkage name, behind the Java prefix for Java records), its
// terminator, the demangled name or nothing, and a second terminator.
//
// A minimal symbol's mangled name may be entered without its demangled
// form (symbol_set_names_waiting): such an entry keeps, ahead of its key,
// a pointer-sized cell and a state byte.  While the state is
// NAME_WAITING the cell holds the objfile, whose pool will keep the
// demangled name; once NAME_MADE it holds the demangled name, or null.
// Its slot's length has OUT_OF_LINE set, and the slot points at the key.
struct demangled_name_table {
  struct slot {
    uint32_t hash;
    uint32_t length; // of the key's text, with OUT_OF_LINE
    char *entry;     // null when the slot is empty
  };
  slot *slots;
  uint32_t mask; // slot count - 1
  uint32_t count;
};

static constexpr uint32_t OUT_OF_LINE = 0x80000000u;
enum : char { NAME_WAITING = 1, NAME_MADE = 2 };
static constexpr size_t WAITING_HEADER = sizeof(void *) + 1;

char symbol_name_waiting_mark[1];

static inline uint32_t slot_length(const demangled_name_table::slot *s)
{
  return s->length & ~OUT_OF_LINE;
}

// The first slot of a table of MASK + 1 slots to try for a name of hash H.  The hash is a
// polynomial in the characters: its bits are mixed so that names that
// differ in their last characters alone spread over the table.
static inline uint32_t slot_of(uint32_t h, uint32_t mask)
{
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return h & mask;
}

static demangled_name_table *new_demangled_name_table(uint32_t slot_count)
{
  auto *t = static_cast<demangled_name_table *>(xcalloc(1, sizeof(demangled_name_table)));
  t->slots = static_cast<demangled_name_table::slot *>(
      xcalloc(slot_count, sizeof(demangled_name_table::slot)));
  t->mask = slot_count - 1;
  return t;
}

void demangled_name_table_free(demangled_name_table *t)
{
  if (t == nullptr)
    return;
  xfree(t->slots);
  xfree(t);
}

// Doubles T's slot array, placing every entry by its kept hash.
// Moves T's entries to a table of NEW_COUNT slots (a power of two).
static void resize_demangled_name_table(demangled_name_table *t, uint32_t new_count)
{
  auto *slots = static_cast<demangled_name_table::slot *>(
      xcalloc(new_count, sizeof(demangled_name_table::slot)));
  for (uint32_t i = 0; i <= t->mask; i++) {
    if (t->slots[i].entry == nullptr)
      continue;
    uint32_t j = slot_of(t->slots[i].hash, new_count - 1);
    while (slots[j].entry != nullptr)
      j = (j + 1) & (new_count - 1);
    slots[j] = t->slots[i];
  }
  xfree(t->slots);
  t->slots = slots;
  t->mask = new_count - 1;
}

static void grow_demangled_name_table(demangled_name_table *t)
{
  resize_demangled_name_table(t, (t->mask + 1) * 2);
}

void symbol_reserve_names(objfile *objf, size_t count)
{
  if (objf->demangled_names_hash == nullptr)
    objf->demangled_names_hash = new_demangled_name_table(256);
  demangled_name_table *t = objf->demangled_names_hash;
  // The table grows when it is half full.
  uint64_t wanted = (uint64_t{t->count} + count) * 2 + 1;
  if (wanted > (uint64_t{1} << 30))
    return;
  uint32_t slots = t->mask + 1;
  while (slots < wanted)
    slots *= 2;
  if (slots != t->mask + 1)
    resize_demangled_name_table(t, slots);
}

// Whether the N bytes at A and at B are the same, compared a word at a
// time while whole words remain.
static inline bool same_bytes(const char *a, const char *b, size_t n)
{
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y)
      return false;
  }
  for (; i < n; i++)
    if (a[i] != b[i])
      return false;
  return true;
}

// The slot of the entry whose key is the N bytes at KEY (which hold no
// zero), or the empty slot where it belongs.  An entry of the same hash
// and length holds at least N bytes, so its bytes can be read whole.
static inline demangled_name_table::slot *
find_demangled_name_slot(demangled_name_table *t, const char *key, size_t n, uint32_t h)
{
  for (uint32_t i = slot_of(h, t->mask);; i = (i + 1) & t->mask) {
    demangled_name_table::slot *s = &t->slots[i];
    if (s->entry == nullptr)
      return s;
    if (s->hash == h && slot_length(s) == n && same_bytes(s->entry, key, n))
      return s;
  }
}

// The hash of the name at P (at most N bytes, ending at the first zero)
// and the length of its text.  The hash is the minimal symbols' hash of
// the text (msymbol_hash), so that a minimal symbol's name is hashed once
// for both tables; the slot a hash takes is chosen by slot_of, which mixes
// its bits.  Without MAY_HOLD_ZERO the N bytes are known to hold none,
// and are not searched for one.
template <bool MayHoldZero = true>
static inline symbol_name_key name_key(const char *p, size_t n)
{
  size_t len = n;
  if (MayHoldZero) {
    const void *zero = std::memchr(p, 0, n);
    if (zero != nullptr)
      len = static_cast<size_t>(static_cast<const char *>(zero) - p);
  }
  return symbol_name_key{msymbol_hash_n(p, len), len};
}

// Whether the N bytes at P (no zero among them) begin with '_' or hold
// "__", the names a demangler may decode when the style leaves plain names
// alone; true for a few others too.  The bytes are taken a word at a time:
// a word's bytes that are '_' have their high bits in its mask (and a byte
// just after one may too, which only lets a name through to the
// demangler).
static inline bool text_may_be_mangled(const char *p, size_t n)
{
  constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
  if (n == 0)
    return false;
  if (p[0] == '_')
    return true;
  size_t i = 0;
  bool after_underscore = false;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    uint64_t u = w ^ (ONES * '_');
    uint64_t underscores = (u - ONES) & ~u & HIGHS;
    if (underscores == 0) {
      after_underscore = false;
      continue;
    }
    if ((underscores & (underscores >> 8)) != 0 || (after_underscore && p[i] == '_'))
      return true;
    after_underscore = p[i + 7] == '_';
  }
  for (; i < n; i++) {
    bool underscore = p[i] == '_';
    if (after_underscore && underscore)
      return true;
    after_underscore = underscore;
  }
  return false;
}

symbol_name_key symbol_name_key_of(const char *linkage_name, int len)
{
  return name_key(linkage_name, static_cast<size_t>(len));
}

symbol_name_key symbol_name_key_of_measured(const char *linkage_name, int len)
{
  return name_key<false>(linkage_name, static_cast<size_t>(len));
}

void symbol_prefetch_name_key(symbol_name_key key, int stage, objfile *objf)
{
  demangled_name_table *t = objf->demangled_names_hash;
  if (t == nullptr)
    return;
  demangled_name_table::slot *s = &t->slots[slot_of(key.hash, t->mask)];
  if (stage == 0)
    __builtin_prefetch(s);
  else if (s->entry != nullptr && s->hash == key.hash)
    __builtin_prefetch(s->entry);
}

void symbol_prefetch_names_key(const symbol_name_key *keys, int n, objfile *objf)
{
  demangled_name_table *t = objf->demangled_names_hash;
  if (t == nullptr)
    return;
  for (int i = 0; i < n; i++)
    __builtin_prefetch(&t->slots[slot_of(keys[i].hash, t->mask)]);
  for (int i = 0; i < n; i++) {
    const demangled_name_table::slot *s = &t->slots[slot_of(keys[i].hash, t->mask)];
    if (s->entry != nullptr && s->hash == keys[i].hash)
      __builtin_prefetch(s->entry);
  }
}

void symbol_prefetch_name(const char *linkage_name, int len, int stage, objfile *objf)
{
  if (objf->demangled_names_hash == nullptr)
    return;
  symbol_prefetch_name_key(name_key(linkage_name, static_cast<size_t>(len)), stage, objf);
}

// A new entry for the key of N bytes at KEY (no zero among them), whose
// linkage name starts after SKIP bytes of prefix: the key, its terminator,
// the demangled form for GSYMBOL's language (which may settle that
// language) or nothing, and a second terminator.
static char *new_name_entry(symbol_common *gsymbol, const char *key, size_t n, size_t skip,
                            objfile *objf)
{
  if (skip == 0 && !text_may_be_mangled(key, n) && !demangle_style_decodes_plain_names()) {
    // No demangler takes the name: it is copied once, into its entry.
    auto *entry = static_cast<char *>(objfile_obstack_alloc(objf, n + 2));
    std::memcpy(entry, key, n);
    entry[n] = '\0';
    entry[n + 1] = '\0';
    // As demangle_for_language would leave it.
    if (gsymbol->language == language_unknown)
      gsymbol->language = language_auto;
    return entry;
  }
  // The demangler reads a terminated copy, on the stack for most names.
  char small[256];
  std::string large;
  char *copy = small;
  if (n >= sizeof small) {
    large.assign(key, n);
    copy = large.data();
  } else {
    std::memcpy(small, key, n);
    small[n] = '\0';
  }
  char *demangled = demangle_for_language(gsymbol, copy + skip);
  size_t demangled_len = demangled != nullptr ? std::strlen(demangled) : 0;
  auto *entry = static_cast<char *>(objfile_obstack_alloc(objf, n + demangled_len + 2));
  std::memcpy(entry, copy, n + 1);
  if (demangled != nullptr) {
    std::memcpy(entry + n + 1, demangled, demangled_len + 1);
    std::free(demangled);
  } else {
    entry[n + 1] = '\0';
  }
  return entry;
}

// An entry for the key of N bytes at KEY (a linkage name) whose demangled
// form waits: the cell holding OBJF, the state, the key and its
// terminator.  Returns where the key starts.
static char *new_waiting_entry(const char *key, size_t n, objfile *objf)
{
  static bool observing;
  if (!observing) {
    // Names waiting when the style changes are made in the style they
    // were read in.
    observe_demangling_style_change(symbol_make_all_waiting_names);
    observing = true;
  }
  objf->names_waiting++;
  auto *entry = static_cast<char *>(objfile_obstack_alloc(objf, WAITING_HEADER + n + 1));
  std::memcpy(entry, &objf, sizeof objf);
  entry[WAITING_HEADER - 1] = NAME_WAITING;
  char *text = entry + WAITING_HEADER;
  std::memcpy(text, key, n);
  text[n] = '\0';
  return text;
}

// The demangled form of the out-of-line entry whose key is at KEY, made
// now if it waits (as new_name_entry would have made it for a minimal
// symbol), or null when it has none.
static char *out_of_line_demangled(char *key)
{
  char *cell = key - WAITING_HEADER;
  if (key[-1] == NAME_WAITING) {
    objfile *objf;
    std::memcpy(&objf, cell, sizeof objf);
    symbol_common probe{};
    probe.language = language_auto;
    char *demangled = demangle_for_language(&probe, key);
    char *kept = nullptr;
    if (demangled != nullptr) {
      kept = objfile_obstack_savestring(objf, demangled, std::strlen(demangled));
      std::free(demangled);
    }
    std::memcpy(cell, &kept, sizeof kept);
    key[-1] = NAME_MADE;
    objf->names_waiting--;
  }
  char *demangled;
  std::memcpy(&demangled, cell, sizeof demangled);
  return demangled;
}

// The demangled form the entry of slot S holds, made now if it waits, or
// null when it has none.
static inline char *slot_demangled(const demangled_name_table::slot *s)
{
  if (__builtin_expect((s->length & OUT_OF_LINE) != 0, 0))
    return out_of_line_demangled(s->entry);
  char *demangled = s->entry + s->length + 1;
  return *demangled != '\0' ? demangled : nullptr;
}

// Whether the record GSYMBOL, named by the N bytes at KEY that are new to
// the table, may wait for its demangled name: a minimal symbol's (language
// auto) mangled name whose demangled form lookups can pass over unmade
// (see cplus_demangled_name_clue).
static inline bool may_wait(const symbol_common *gsymbol, const char *key, size_t n)
{
  return n >= 2 && key[0] == '_' && key[1] == 'Z' && gsymbol->language == language_auto &&
         cplus_demangle_clue_applies(key, n);
}

// Names GSYMBOL by the entry of the key of N bytes at KEY (its text: a
// name holding a zero byte is known, and kept, by what precedes it) of
// hash H, made now if the table has none; the linkage name starts SKIP
// bytes into the key.  With WAIT, a minimal symbol's demangled name may
// be left to be made when first read.
template <bool Wait>
static inline void name_by_key(symbol_common *gsymbol, const char *key, size_t n, uint32_t h,
                               size_t skip, objfile *objf)
{
  if (objf->demangled_names_hash == nullptr)
    objf->demangled_names_hash = new_demangled_name_table(256);
  demangled_name_table *t = objf->demangled_names_hash;
  demangled_name_table::slot *slot = find_demangled_name_slot(t, key, n, h);
  if (slot->entry == nullptr) {
    bool waits = Wait && skip == 0 && may_wait(gsymbol, key, n);
    slot->hash = h;
    slot->length = static_cast<uint32_t>(n) | (waits ? OUT_OF_LINE : 0);
    slot->entry =
        waits ? new_waiting_entry(key, n, objf) : new_name_entry(gsymbol, key, n, skip, objf);
    char *entry = slot->entry;
    if (++t->count * 2 > t->mask + 1)
      grow_demangled_name_table(t);
    gsymbol->name = entry + skip;
    if (waits) {
      gsymbol->demangled_name = symbol_name_waiting_mark;
    } else {
      char *demangled = entry + n + 1;
      gsymbol->demangled_name = *demangled != '\0' ? demangled : nullptr;
    }
    return;
  }
  char *entry = slot->entry;
  gsymbol->name = entry + skip;
  if (Wait && (slot->length & OUT_OF_LINE) != 0 && entry[-1] == NAME_WAITING &&
      gsymbol->language == language_auto) {
    // Another minimal symbol of the name: it waits for the same entry.
    gsymbol->demangled_name = symbol_name_waiting_mark;
    return;
  }
  char *demangled = slot_demangled(slot);
  // The entry was made for an earlier record of the same name: this
  // record takes the language its demangled name implies.
  if (gsymbol->language == language_unknown || gsymbol->language == language_auto)
    gsymbol->language = demangled != nullptr ? language_cplus : language_auto;
  gsymbol->demangled_name = demangled;
}

// Java names are keyed behind their prefix, which keeps them apart from
// equal names of other languages.
static void set_java_names(symbol_common *gsymbol, const char *linkage_name, int len, objfile *objf)
{
  std::string key = JAVA_PREFIX;
  key.append(linkage_name, len);
  symbol_name_key nk = name_key(key.c_str(), key.size());
  name_by_key<false>(gsymbol, key.c_str(), nk.text_length, nk.hash, JAVA_PREFIX_LEN, objf);
}

// Most names are looked up where they stand, hashed here unless the
// caller has their key (KNOWN) already.
template <bool Wait>
static void set_names(symbol_common *gsymbol, const char *linkage_name, int len,
                      const symbol_name_key *known, objfile *objf)
{
  if (gsymbol->language == language_java) {
    set_java_names(gsymbol, linkage_name, len, objf);
    return;
  }
  symbol_name_key nk = known != nullptr ? *known : name_key(linkage_name, static_cast<size_t>(len));
  name_by_key<Wait>(gsymbol, linkage_name, nk.text_length, nk.hash, 0, objf);
}

void symbol_set_names(symbol_common *gsymbol, const char *linkage_name, int len, objfile *objf)
{
  set_names<false>(gsymbol, linkage_name, len, nullptr, objf);
}

void symbol_set_names_key(symbol_common *gsymbol, const char *linkage_name, int len,
                          symbol_name_key key, objfile *objf)
{
  set_names<false>(gsymbol, linkage_name, len, &key, objf);
}

void symbol_set_names_waiting(symbol_common *gsymbol, const char *linkage_name, int len,
                              const symbol_name_key *key, objfile *objf)
{
  set_names<true>(gsymbol, linkage_name, len, key, objf);
}

void symbol_make_waiting_name(const symbol_common *gsymbol)
{
  // Making the name changes nothing the record shows: it is the name the
  // record had from the start, made late.
  auto *g = const_cast<symbol_common *>(gsymbol);
  char *demangled = out_of_line_demangled(g->name);
  if (g->language == language_unknown || g->language == language_auto)
    g->language = demangled != nullptr ? language_cplus : language_auto;
  g->demangled_name = demangled;
}

void symbol_make_all_waiting_names(void)
{
  for (objfile *o = object_files; o != nullptr; o = o->next) {
    demangled_name_table *t = o->demangled_names_hash;
    if (t == nullptr)
      continue;
    for (uint32_t i = 0; i <= t->mask; i++) {
      const demangled_name_table::slot *s = &t->slots[i];
      if (s->entry != nullptr && (s->length & OUT_OF_LINE) != 0)
        out_of_line_demangled(s->entry);
    }
  }
}

void symbol_init_demangled_name(symbol_common *gsymbol, objalloc *pool)
{
  char *demangled = demangle_for_language(gsymbol, gsymbol->name);
  int lang = gsymbol->language;
  if (lang == language_cplus || lang == language_java || lang == language_objc) {
    if (demangled != nullptr) {
      size_t n = std::strlen(demangled) + 1;
      auto *copy = static_cast<char *>(objalloc_alloc(pool, n));
      if (copy == nullptr)
        nomem(static_cast<long>(n));
      std::memcpy(copy, demangled, n);
      gsymbol->demangled_name = copy;
    } else {
      gsymbol->demangled_name = nullptr;
    }
  }
  std::free(demangled);
}

static bool demangling_language(int lang)
{
  return lang == language_cplus || lang == language_java || lang == language_objc;
}

const char *symbol_name_demangled_form(objfile *objf, int language, const char *name, char **made)
{
  *made = nullptr;
  // The languages whose records take a demangled name as their search
  // name; a record of unknown language may take one too.
  if (!demangling_language(language) && language != language_unknown && language != language_auto)
    return nullptr;
  size_t n = std::strlen(name);
  if (!text_may_be_mangled(name, n) && !demangle_style_decodes_plain_names())
    return nullptr;
  // A name already in the objfile's table keeps the demangled name it has
  // there (made now if it waits); another gets the one its first record
  // will make.
  if (demangled_name_table *t = objf->demangled_names_hash) {
    symbol_name_key nk = name_key(name, n);
    const demangled_name_table::slot *s =
        find_demangled_name_slot(t, name, nk.text_length, nk.hash);
    if (s->entry != nullptr) {
      const char *demangled = slot_demangled(s);
      return demangled != nullptr ? demangled : "";
    }
  }
  symbol_common probe{};
  probe.language = static_cast<decltype(probe.language)>(language);
  *made = demangle_for_language(&probe, name);
  return *made;
}

char *symbol_natural_name(const symbol_common *gsymbol)
{
  if (symbol_name_waits(gsymbol))
    symbol_make_waiting_name(gsymbol);
  if ((demangling_language(gsymbol->language) || gsymbol->language == language_ada) &&
      gsymbol->demangled_name != nullptr)
    return gsymbol->demangled_name;
  if (gsymbol->language == language_ada && gsymbol->name != nullptr)
    return ada_decode_symbol(gsymbol);
  return gsymbol->name;
}

char *symbol_demangled_name(const symbol_common *gsymbol)
{
  if (symbol_name_waits(gsymbol))
    symbol_make_waiting_name(gsymbol);
  if (gsymbol->language == language_ada && gsymbol->demangled_name == nullptr &&
      gsymbol->name != nullptr)
    return ada_decode_symbol(gsymbol);
  if (demangling_language(gsymbol->language) || gsymbol->language == language_ada)
    return gsymbol->demangled_name;
  return nullptr;
}

char *symbol_search_name(const symbol_common *gsymbol)
{
  if (symbol_name_waits(gsymbol))
    symbol_make_waiting_name(gsymbol);
  if (gsymbol->language == language_ada)
    return gsymbol->name;
  return symbol_natural_name(gsymbol);
}
