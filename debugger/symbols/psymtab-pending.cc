// The leads that wait: the C++ mangled names of a file's waiting units
// whose demangled forms' leads are made only once a lookup may need them
// (demangling costs far more than the rest of a lead, and most sessions
// look up a few names), the table that keeps them with their states, and
// the scans that make the leads of the names a lookup's clue may match.

#include "debugger/symbols/psymtab.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/objfiles.h"
#include "utility/cplus-dem.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// How many lookups a table makes the leads of the names that may answer,
// one lookup at a time, before it makes every lead: each such lookup
// reads every name's text once, and a session that looks up many names
// pays the whole table once.
constexpr int PENDING_SCANS = 8;

// The longest clue whose scan a table remembers; a longer one makes every
// lead.
constexpr size_t PENDING_CLUE_MAX = 64;

// What a table knows of one of its names.
enum pending_state : uint8_t {
  PENDING_UNSEEN, // not yet looked at
  PENDING_CLUED,  // its demangled form holds the clue of a name it matches
                  // (cplus_demangle_clue_applies), its lead not made
  PENDING_MADE    // its lead is made (KEYS)
};

// The names of an objfile whose demangled leads wait, with their lengths
// and, once made, their keys.
struct pending_lead_table {
  uint32_t count;
  const char **names;
  uint32_t *lengths;
  uint32_t *keys;
  uint8_t *states; // pending_state
  // The clues of the lookups whose names' leads were made (with their
  // leads' keys), and how many of the names have each key.
  struct scan {
    uint32_t key;
    uint32_t hits;
    uint8_t clue_len;
    char clue[PENDING_CLUE_MAX];
  } scans[PENDING_SCANS];
  int n_scans;
};

namespace {

// The table a load fills, of the objfile that begin_pending_leads names.
struct pending_lead_builder {
  std::vector<const char *> names;
  std::vector<uint32_t> lengths, keys;
  std::vector<uint8_t> states;
} building;

// Makes the lead of the name at I of T.
inline void make_pending_lead(objfile *objf, pending_lead_table *t, uint32_t i)
{
  t->keys[i] = psymbol_demangled_lead_key(objf, t->names[i], t->lengths[i]);
  t->states[i] = PENDING_MADE;
}

// Makes every lead of OBJF's table that waits, and moves each unit's
// into its table of leads.
void make_all_pending_leads(objfile *objf)
{
  pending_lead_table *t = objf->pending_leads;
  for (uint32_t i = 0; i < t->count; i++)
    if (t->states[i] != PENDING_MADE)
      make_pending_lead(objf, t, i);
  static std::vector<uint32_t> keys;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
    if (p->n_pending_leads == 0)
      continue;
    keys.clear();
    for (uint32_t i = 0; p->deferred_leads != nullptr && i <= p->deferred_lead_mask; i++)
      if (p->deferred_leads[i] != 0)
        keys.push_back(p->deferred_leads[i]);
    for (uint32_t i = 0; i < p->n_pending_leads; i++)
      if (uint32_t k = t->keys[p->pending_leads[i]])
        keys.push_back(k);
    psymtab_set_leads(p, keys.data(), keys.size());
    p->n_pending_leads = 0;
    p->pending_leads = nullptr;
  }
}

// Whether the N characters at TEXT hold the M (at least one) at PART.
bool text_holds(const char *text, size_t n, const char *part, size_t m)
{
  if (m > n)
    return false;
  const char first = part[0], last = part[m - 1];
  const char *p = text;
  const char *const final_start = text + (n - m);
#ifdef __SSE2__
  // Sixteen starts at a time: those whose first and last characters are
  // the part's are compared whole.
  const __m128i f = _mm_set1_epi8(first), l = _mm_set1_epi8(last);
  for (; final_start - p >= 15; p += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + m - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, l))));
    for (; mask != 0; mask &= mask - 1)
      if (std::memcmp(p + __builtin_ctz(mask), part, m) == 0)
        return true;
  }
  // The starts left, as the sixteen that end at the last one, less those
  // already tried.
  if (p <= final_start && n - m >= 15) {
    const char *q = final_start - 15;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + m - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, f), _mm_cmpeq_epi8(b, l))));
    mask &= ~0u << (p - q);
    for (; mask != 0; mask &= mask - 1)
      if (std::memcmp(q + __builtin_ctz(mask), part, m) == 0)
        return true;
    return false;
  }
#endif
  for (; p <= final_start; p++) {
    p = static_cast<const char *>(std::memchr(p, first, static_cast<size_t>(final_start - p) + 1));
    if (p == nullptr)
      return false;
    if (p[m - 1] == last && std::memcmp(p, part, m) == 0)
      return true;
  }
  return false;
}

// Makes the leads of T's names that may match a lookup whose clue is the
// LENGTH characters at CLUE, and whose lead's key is KEY (the names the
// clue says nothing of, and those that hold it), and counts the names of
// that key.
void scan_pending_leads(objfile *objf, pending_lead_table *t, const char *clue, size_t length,
                        uint32_t key)
{
  uint32_t hits = 0;
  // The names are far apart in memory: each is asked for a few names
  // before it is read.
  constexpr uint32_t AHEAD = 16;
  for (uint32_t i = 0; i < t->count; i++) {
    if (i + AHEAD < t->count && t->states[i + AHEAD] != PENDING_MADE)
      __builtin_prefetch(t->names[i + AHEAD]);
    if (t->states[i] == PENDING_UNSEEN) {
      if (cplus_demangle_clue_applies(t->names[i], t->lengths[i]))
        t->states[i] = PENDING_CLUED;
      else
        make_pending_lead(objf, t, i);
    }
    if (t->states[i] == PENDING_CLUED && text_holds(t->names[i], t->lengths[i], clue, length))
      make_pending_lead(objf, t, i);
    hits += t->states[i] == PENDING_MADE && t->keys[i] == key;
  }
  pending_lead_table::scan &s = t->scans[t->n_scans++];
  s.key = key;
  s.hits = hits;
  s.clue_len = static_cast<uint8_t>(length);
  std::memcpy(s.clue, clue, length);
}

} // namespace

bool psymbol_lead_may_wait(const char *name)
{
  // Special names (a vtable's, a guard variable's, a thunk's) are
  // described in words of the demangler's.
  return name[0] == '_' && name[1] == 'Z' && name[2] != 'T' && name[2] != 'G';
}

uint32_t psymtab_wait_for_lead(const char *name, size_t length, bool clue_applies)
{
  building.names.push_back(name);
  building.lengths.push_back(static_cast<uint32_t>(length));
  building.keys.push_back(0);
  building.states.push_back(clue_applies ? PENDING_CLUED : PENDING_UNSEEN);
  return static_cast<uint32_t>(building.names.size() - 1);
}

void psymtab_set_pending_leads(partial_symtab *pst, const uint32_t *ids, size_t n)
{
  if (n == 0)
    return;
  auto *kept = static_cast<uint32_t *>(objfile_obstack_alloc(pst->objfile, n * sizeof(uint32_t)));
  std::memcpy(kept, ids, n * sizeof(uint32_t));
  pst->pending_leads = kept;
  pst->n_pending_leads = static_cast<uint32_t>(n);
}

void begin_pending_leads(objfile *objf)
{
  building = pending_lead_builder();
  if (const pending_lead_table *t = objf->pending_leads) {
    building.names.assign(t->names, t->names + t->count);
    building.lengths.assign(t->lengths, t->lengths + t->count);
    building.keys.assign(t->keys, t->keys + t->count);
    building.states.assign(t->states, t->states + t->count);
  }
}

void end_pending_leads(objfile *objf)
{
  const size_t n = building.names.size();
  if (n != 0) {
    auto *t =
        static_cast<pending_lead_table *>(objfile_obstack_alloc(objf, sizeof(pending_lead_table)));
    std::memset(t, 0, sizeof *t);
    t->count = static_cast<uint32_t>(n);
    t->names = static_cast<const char **>(objfile_obstack_alloc(objf, n * sizeof(const char *)));
    t->lengths = static_cast<uint32_t *>(objfile_obstack_alloc(objf, n * sizeof(uint32_t)));
    t->keys = static_cast<uint32_t *>(objfile_obstack_alloc(objf, n * sizeof(uint32_t)));
    t->states = static_cast<uint8_t *>(objfile_obstack_alloc(objf, n));
    std::copy(building.names.begin(), building.names.end(), t->names);
    std::copy(building.lengths.begin(), building.lengths.end(), t->lengths);
    std::copy(building.keys.begin(), building.keys.end(), t->keys);
    std::copy(building.states.begin(), building.states.end(), t->states);
    objf->pending_leads = t;
  }
  building = pending_lead_builder();
}

void psymtab_make_pending_leads(objfile *objf)
{
  if (objf->pending_leads != nullptr)
    make_all_pending_leads(objf);
}

bool pending_leads_may_hold(partial_symtab *pst, const char *name, uint32_t key)
{
  objfile *objf = pst->objfile;
  pending_lead_table *t = objf->pending_leads;
  if (t == nullptr)
    return true;
  // A symbol found by NAME has a name that matches it, and a mangled name
  // whose demangled form matches NAME holds NAME's clue: only the names
  // that hold it (or that the clue says nothing of) may have NAME's lead.
  // A lookup asks this of unit after unit: the clue of the last name is
  // kept.
  static std::string last_name;
  static const char *last_clue;
  if (last_name != name) {
    last_name = name;
    const char *c = cplus_demangled_name_clue(name);
    last_clue = c != nullptr ? last_name.c_str() + (c - name) : nullptr;
  }
  const char *clue = last_clue;
  const size_t length = clue != nullptr ? std::strlen(clue) : 0;
  // A name without a clue (or with one too long to keep) may be any
  // name's lead.
  if (length == 0 || length > PENDING_CLUE_MAX) {
    make_all_pending_leads(objf);
    return psymtab_may_have_lead(pst, key);
  }
  int s = 0;
  while (s < t->n_scans && (t->scans[s].key != key || t->scans[s].clue_len != length ||
                            std::memcmp(t->scans[s].clue, clue, length) != 0))
    s++;
  if (s == t->n_scans) {
    if (t->n_scans == PENDING_SCANS) {
      make_all_pending_leads(objf);
      return psymtab_may_have_lead(pst, key);
    }
    scan_pending_leads(objf, t, clue, length, key);
  }
  if (t->scans[s].hits == 0)
    return false;
  for (uint32_t i = 0; i < pst->n_pending_leads; i++) {
    uint32_t id = pst->pending_leads[i];
    if (t->states[id] == PENDING_MADE && t->keys[id] == key)
      return true;
  }
  return false;
}
