// Partial symbols and partial symtabs: the cheap symbol tables a reader's
// first pass makes of each compilation unit, which the lookups by name and
// by pc search before a unit is read in full (psymtab.cc).
#ifndef DEBUGGER_PSYMTAB_H
#define DEBUGGER_PSYMTAB_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR
#include "debugger/symbols/symbol-names.h"

struct kox_section;
struct objfile;
struct psymbol_list;
enum domain_enum : uint8_t;

// A partial symbol: made by a reader's fast first pass and hash-consed in
// the objfile's partial-symbol byte cache, so equal ones are one object.
// Whoever builds one zeroes the whole record first (its bytes are the
// cache key).
struct partial_symbol {
  symbol_common ginfo;
  uint16_t domain : 6;
  uint16_t aclass : 6;
};

// The cheap symbol table of one compilation unit, expanded into full
// symtabs on demand.
struct partial_symtab {
  partial_symtab *next;
  char *filename;
  char *fullname; // absolute path, filled on demand
  char *dirname;
  struct objfile *objfile;
  CORE_ADDR *section_offsets;
  // The unit's code: [textlow, texthigh).
  CORE_ADDR textlow;
  CORE_ADDR texthigh;
  // Partial symtabs to read in first.
  partial_symtab **dependencies;
  int number_of_dependencies;
  // Slices of the objfile's global and static psymbol_lists.
  int globals_offset;
  int n_global_syms;
  int statics_offset;
  int n_static_syms;
  // The full symtab once read in, else null.
  struct symtab *symtab;
  // The reader's expansion routine and its private data.
  void (*read_symtab)(partial_symtab *pst);
  void *read_symtab_private;
  uint8_t readin;
  // The global slice waits for its sort by name (see psymtab_sort_globals).
  uint8_t globals_unsorted;
  // Lookups answered from the unsorted global slice (lookup_partial_symbol).
  uint8_t unsorted_lookups;
  // The reader left the unit's partial symbols for later: both slices are
  // empty until psymtab_with_symbols makes them.  Its name, directory and
  // text range are set already.
  uint8_t symbols_deferred;
  // While the symbols wait: the keys (name_lead_key) of every name they
  // may be looked up by, so that a lookup of another name passes the unit
  // by without making them; null when the reader gave none, or gave the
  // names they are made from once lookups come often (see
  // deferred_names_may_hold).  An open hash table of DEFERRED_LEAD_MASK + 1
  // slots (a power of two), 0 in the empty ones, found from a key's low
  // bits (see psymtab_may_have_lead).
  uint32_t deferred_lead_mask;
  const uint32_t *deferred_leads;
  // With the leads, the C++ mangled names whose demangled forms' leads are
  // made only once a lookup may need them (see pending_leads_may_hold):
  // indexes into the objfile's table of such names.  Demangling costs far
  // more than the rest of a lead, and most lookups ask for a few names.
  uint32_t n_pending_leads;
  const uint32_t *pending_leads;
  // With the leads, the unit's function symbols: in the order of their
  // DIEs until an address is first looked up in the unit, then in the
  // order of their addresses (see psymtab_deferred_functions), so that a
  // load sorts none of them.
  uint32_t n_deferred_functions;
  struct psymtab_function *deferred_functions;
  // In place of the leads, where the reader knows them: every name the
  // unit's symbols will have, which is both their search and their linkage
  // name (a name may come more than once, and some may name no symbol),
  // so that a search by regular expression that none of them matches
  // passes the unit by; null when not known.  In three runs: the names of
  // functions, of variables and constants, then of types.
  uint32_t n_deferred_names;
  uint32_t n_deferred_function_names, n_deferred_data_names;
  const char *const *deferred_names;
  // Lookups answered from those names before the leads are made.
  uint8_t deferred_name_lookups;
  // DEFERRED_FUNCTIONS are in the order of their addresses.
  uint8_t deferred_functions_sorted;
  // Lookups by pc answered from DEFERRED_FUNCTIONS before they are sorted.
  uint8_t unsorted_function_lookups;
  // Once the symbols are made: the unit's function symbols in the order of
  // their addresses, made when an address is first looked up in the unit
  // (see find_pc_sect_psymtab); null until then, and again when the
  // addresses move.
  uint32_t n_function_index;
  struct partial_symbol *const *function_index;
};

// A function symbol of a unit whose symbols wait: its address, and the
// linkage name its symbol will have (null when that is not known: the
// name, and so its section, is then known only once the unit is read).
struct psymtab_function {
  CORE_ADDR address;
  const char *name;
};

// The function symbols of PST (N_DEFERRED_FUNCTIONS of them), whose
// symbols wait, in the order of their addresses: sorted on first use.
const psymtab_function *psymtab_deferred_functions(partial_symtab *pst);

#define PSYMBOL_DOMAIN(p) ((p)->domain)
#define PSYMBOL_CLASS(p) ((p)->aclass)

// Walks every partial symtab of every objfile.
#define ALL_OBJFILE_PSYMTABS(objf, p)                                                              \
  for ((p) = objfile_psymtabs(objf); (p) != nullptr; (p) = (p)->next)
#define ALL_PSYMTABS(objf, p) ALL_OBJFILES(objf) ALL_OBJFILE_PSYMTABS(objf, p)
// Walks every partial symtab for what only their files and states tell
// (names, directories, whether read in): units whose symbols wait go on
// waiting.
#define ALL_OBJFILE_PSYMTAB_FILES(objf, p)                                                         \
  for ((p) = objfile_psymtab_files(objf); (p) != nullptr; (p) = (p)->next)
#define ALL_PSYMTAB_FILES(objf, p) ALL_OBJFILES(objf) ALL_OBJFILE_PSYMTAB_FILES(objf, p)
// Only the partial symtabs that hold symbols or code: searches by name or
// by address find nothing in the others, so the deferred ones (of included
// files) are not made for them.  Each one met has its partial symbols.
#define ALL_OBJFILE_SYMBOL_PSYMTABS(objf, p)                                                       \
  for ((p) = (objf)->psymtabs; (p) != nullptr; (p) = (p)->next)                                    \
    if (psymtab_with_symbols(p) == nullptr) {                                                      \
    } else
#define ALL_SYMBOL_PSYMTABS(objf, p) ALL_OBJFILES(objf) ALL_OBJFILE_SYMBOL_PSYMTABS(objf, p)
// The same partial symtabs, for a search by name through
// lookup_partial_symbol: that makes a unit's symbols only when it may hold
// the name.
#define ALL_OBJFILE_NAMED_PSYMTABS(objf, p)                                                        \
  for ((p) = (objf)->psymtabs; (p) != nullptr; (p) = (p)->next)
#define ALL_NAMED_PSYMTABS(objf, p) ALL_OBJFILES(objf) ALL_OBJFILE_NAMED_PSYMTABS(objf, p)

// Partial symbol tables, for the readers' first pass.
// A zeroed partial symtab of FILENAME (copied) at the head of OBJF's list.
struct partial_symtab *allocate_psymtab(const char *filename, objfile *objf);
// allocate_psymtab, then its text range starts and ends at TEXTLOW, and its
// symbols begin at GLOBAL_SYMS and STATIC_SYMS of OBJF's two lists.
struct partial_symtab *start_psymtab_common(objfile *objf, CORE_ADDR *section_offsets,
                                            const char *filename, CORE_ADDR textlow,
                                            struct partial_symbol **global_syms,
                                            struct partial_symbol **static_syms);
// The hash the partial-symbol cache files its records by (LENGTH bytes at
// ADDR; the record's own fields when they are one partial symbol).
uint32_t psymbol_record_hash(const void *addr, int length);
// Appends a partial symbol (stored once per objfile) to LIST.  Its value
// is VAL when non-zero, else COREADDR.
const struct partial_symbol *add_psymbol_to_list(const char *name, int namelength, int domain,
                                                 int aclass, struct psymbol_list *list, long val,
                                                 CORE_ADDR coreaddr, int language, objfile *objf);
// The arguments of one add_psymbol_to_list, for add_psymbols_to_lists.
struct psymbol_request {
  const char *name;
  int namelength;
  int domain;
  int aclass;
  struct psymbol_list *list;
  long val;
  CORE_ADDR coreaddr;
  int language;
  // With KEYED, the name's key as symbol_name_key_of gives it (its hash
  // and text length), which a reader that meets the same name again and
  // again may keep.  Between begin_psymbol_sorts and end_psymbol_sorts the
  // text of a keyed request's name must stay as it is, at its address.
  bool keyed = false;
  uint32_t key_hash = 0;
  size_t key_length = 0;
  // Unset when the reader knows that no request of this name came before
  // (the first of a name met in a scan): its record is then not looked
  // for among those made, which most names of a C program would only miss.
  bool name_met = true;
};
// add_psymbol_to_list for each of the N requests, in their order, with the
// same result; the memory the requests will touch is fetched a few
// requests ahead, which pays when a reader has a unit's symbols at hand.
void add_psymbols_to_lists(const psymbol_request *requests, int n, objfile *objf);
// Empties both partial-symbol lists of OBJF and gives each room for
// TOTAL_SYMBOLS / 10 entries.
void init_psymbol_list(objfile *objf, int total_symbols);
// Sorts PST's global partial symbols by name.
void sort_pst_symbols(struct partial_symtab *pst);
// Between these, sort_pst_symbols keeps the order of the names it has met
// in OBJF's partial symbols, which makes each later sort of a unit that
// repeats them cheaper, and add_psymbols_to_lists keeps the records it made
// from keyed requests, which the same requests find again.  OBJF's symbols
// must stay while they are kept.
void begin_psymbol_sorts(struct objfile *objf);
void end_psymbol_sorts(void);
// What begin_psymbol_sorts set up, set aside while another file's symbols
// are made (a unit a reader left for later) and put back after.
struct psymbol_sorts_state {
  void *order;
  void *made;
  struct objfile *made_owner;
};
psymbol_sorts_state suspend_psymbol_sorts(void);
// Ends the sorts begun since (end_psymbol_sorts) and puts STATE back.
void resume_psymbol_sorts(const psymbol_sorts_state &state);
// As sort_pst_symbols, but between begin_psymbol_sorts and
// end_psymbol_sorts the sort may wait until something first depends on
// the order (psymtab_sort_globals): most lookups stop at the first unit
// that has the name.
void sort_pst_symbols_when_needed(struct partial_symtab *pst);
// Whether A comes before B among the global partial symbols of a unit
// sorted by name (symbols of equal names keep their places): lets a search
// that depends on the order of a few of them ask without the whole sort.
bool psymbol_sorts_before(struct partial_symbol *a, struct partial_symbol *b);
// Sorts every partial symtab of OBJF still waiting, and lets go of what
// sorts them.
void sort_all_deferred_psymbols(struct objfile *objf);
// Lets go of what sorts OBJF's waiting partial symtabs (OBJF goes).
void forget_deferred_psymbol_sorts(struct objfile *objf);
// Grows LIST (255 slots when empty, else twice) and returns its next slot.
partial_symbol **extend_psymbol_list(struct psymbol_list *list);
// Gives back the slots of LIST beyond its symbols (a list without
// symbols keeps what it has).
void trim_psymbol_list(struct psymbol_list *list);

// Makes the partial symbols that PST's reader left for later.
void read_deferred_psymbols(partial_symtab *pst);
// Makes those of OBJF's units that still wait, and of every objfile's.
void read_objfile_deferred_psymbols(objfile *objf);
void read_all_deferred_psymbols();
// The key of NAME's lead: its last component (after the last "::" outside
// template arguments, up to a '<' or '('), white space skipped as
// strcmp_iw skips it; 0 when it has none.  Two names that strcmp_iw finds
// equal have one key: the walk stops at the '(' that may end one of them.
uint32_t name_lead_key(const char *name);
// Fills the DEFERRED_LEADS table of PST from the N keys at KEYS (some of
// them the same), in storage of PST's objfile.
void psymtab_set_leads(partial_symtab *pst, const uint32_t *keys, size_t n);
// Whether PST's table of leads holds KEY.
inline bool psymtab_may_have_lead(const partial_symtab *pst, uint32_t key)
{
  for (uint32_t i = key & pst->deferred_lead_mask;; i = (i + 1) & pst->deferred_lead_mask) {
    uint32_t at = pst->deferred_leads[i];
    if (at == key)
      return true;
    if (at == 0)
      return false;
  }
}
// Adds to KEYS the keys of the names a partial symbol of LANGUAGE whose
// linkage name is NAME may be found by in OBJF: its own, and its demangled
// name's.
void psymbol_name_leads(objfile *objf, int language, const char *name, std::vector<uint32_t> *keys);
// The key of the lead of the demangled form of NAME, a C++ mangled name
// of LENGTH characters, in OBJF (psymbol_name_leads' second key), or 0.
uint32_t psymbol_demangled_lead_key(objfile *objf, const char *name, size_t length);
// The own key of NAME (name_lead_key's), with its length in *LENGTH; with
// *CLUE_APPLIES set when NAME, seen on the way, is one that
// cplus_demangle_clue_applies to (unset: not known).
uint32_t psymbol_own_lead_key(const char *name, size_t *length, bool *clue_applies);

// The leads that wait.  A lookup finds a symbol whose name matches the
// name looked up; the demangled form of a mangled name that matches it
// holds its clue (cplus_demangled_name_clue), so a lookup makes only the
// leads of the names that hold its clue (or that the clue says nothing
// of), and one without a clue makes them all.
//
// Whether NAME, a C++ mangled name, may have its demangled lead wait.
bool psymbol_lead_may_wait(const char *name);
// Adds NAME (LENGTH characters, in storage that stays with the objfile) to
// the table of names whose leads wait, which a reader fills while it loads
// the objfile, with whether cplus_demangle_clue_applies to it (unset: not
// known): its index there.
uint32_t psymtab_wait_for_lead(const char *name, size_t length, bool clue_applies);
// Gives PST the N indexes at IDS, of names of its unit whose leads wait.
void psymtab_set_pending_leads(partial_symtab *pst, const uint32_t *ids, size_t n);
// Begins and ends the filling of OBJF's table (which may hold names of an
// earlier load); the end keeps it with OBJF.
void begin_pending_leads(objfile *objf);
void end_pending_leads(objfile *objf);
// Makes every lead of OBJF that waits, into its unit's table of leads.
void psymtab_make_pending_leads(objfile *objf);
// Whether one of PST's names whose leads wait has the lead of KEY, the key
// of NAME's lead: the leads of every such name of the objfile that may
// have it are made first.
bool pending_leads_may_hold(partial_symtab *pst, const char *name, uint32_t key);
// PST, with its partial symbols: whatever reads a unit's slices of the
// objfile's lists asks for them first.
inline partial_symtab *psymtab_with_symbols(partial_symtab *pst)
{
  if (pst->symbols_deferred)
    read_deferred_psymbols(pst);
  return pst;
}
// Sorts PST's global partial symbols that the reader left unsorted.
void sort_deferred_psymbols(partial_symtab *pst);
// PST's global partial symbols in their order by name, sorted now if the
// reader left that for later: whatever depends on their order (a binary
// search, the first of equal addresses, a listing) asks for it first.
inline void psymtab_sort_globals(partial_symtab *pst)
{
  psymtab_with_symbols(pst);
  if (pst->globals_unsorted)
    sort_deferred_psymbols(pst);
}
// OBJF's partial symtabs, every one: those its reader deferred are made
// first, and so are the partial symbols it left for later.
partial_symtab *objfile_psymtabs(objfile *objf);
// OBJF's partial symtabs, every one, the deferred ones made, for a walk
// that reads no partial symbol: the units whose symbols wait still wait.
partial_symtab *objfile_psymtab_files(objfile *objf);
// Whether PST, whose symbols wait, knows the names they may be looked up
// by: their leads, or the names themselves.
inline bool psymtab_knows_names(const partial_symtab *pst)
{
  return pst->deferred_leads != nullptr || pst->deferred_names != nullptr;
}
// Makes the leads of PST from the names its reader gave in their place.
void psymtab_leads_from_names(partial_symtab *pst);
// deferred_psymtab_may_hold for a partial symtab whose reader gave names
// in place of leads.
bool deferred_names_may_hold(partial_symtab *pst, const char *name);
// Whether PST, whose symbols wait and which knows their names (see
// psymtab_knows_names), may hold a symbol looked up by NAME (its search or
// its linkage name): none holds one of a lead that none of its names has,
// nor, where the reader gave the names, one that none of them is.
inline bool deferred_psymtab_may_hold(partial_symtab *pst, const char *name)
{
  if (pst->deferred_leads == nullptr)
    return deferred_names_may_hold(pst, name);
  uint32_t k = name_lead_key(name);
  return k == 0 || psymtab_may_have_lead(pst, k) ||
         (pst->n_pending_leads != 0 && pending_leads_may_hold(pst, name, k));
}

// Whether PST, whose symbols wait, surely has among its global partial
// symbols a type of the qualified NAME, as its reader tells from the
// unit's own description without making the symbols (false when the
// reader cannot tell: lookup_partial_symbol then answers).
bool psymtab_defines_type(partial_symtab *pst, const char *name);
// The partial symbol of NAME (or of LINKAGE_NAME, when given) in DOMAIN
// among PST's global (GLOBAL set) or static partial symbols, or null.
partial_symbol *lookup_partial_symbol(partial_symtab *pst, const char *name,
                                      const char *linkage_name, int global, domain_enum domain);
// The partial symtab that lists the program's main function, or null:
// the first in order that lists it, or with ANY the first found among
// those that list it.
partial_symtab *find_main_psymtab(bool any = false);

// Whether PST's code holds PC.
inline bool psymtab_holds(const partial_symtab *pst, CORE_ADDR pc)
{
  return pc >= pst->textlow && pc < pst->texthigh;
}
// The partial symtab whose code holds PC, and the function partial symbol
// nearest at or below PC.
partial_symtab *find_pc_sect_psymtab(CORE_ADDR pc, kox_section *section);
partial_symtab *find_pc_psymtab(CORE_ADDR pc);
partial_symbol *find_pc_sect_psymbol(partial_symtab *pst, CORE_ADDR pc, kox_section *section);
partial_symbol *find_pc_psymbol(partial_symtab *pst, CORE_ADDR pc);

#endif
