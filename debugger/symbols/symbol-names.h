// The names of symbol records.  Every kind of symbol (full, partial and
// minimal) begins with a symbol_common record: its linkage name, its value,
// its demangled name, its language and its section.  An objfile keeps each
// distinct linkage name once, with its demangled form, in its table of
// names (symbol-names.cc), so that each is demangled once.
#ifndef DEBUGGER_SYMBOL_NAMES_H
#define DEBUGGER_SYMBOL_NAMES_H

#include <cstddef>
#include <cstdint>

#include "debugger/base/utils.h" // CORE_ADDR

struct kox_section;
struct objfile;
struct block;
struct objalloc;
struct demangled_name_table;

struct symbol_common {
  // The linkage (mangled) name; for records named by symbol_set_names it
  // points into the objfile's demangled-name hash entry.
  char *name;
  union {
    long ivalue;
    CORE_ADDR address;
    struct block *block;
    unsigned char *bytes;
  } value;
  // The demangled (natural) name, or null; symbol_name_waiting_mark while
  // a minimal symbol's demangled name waits to be made (see
  // symbol_set_names_waiting).  Read it through the accessors below, which
  // make a waiting name first.
  char *demangled_name;
  kox_section *the_kox_section;
  // enum language.  A minimal symbol's may wait with its demangled name:
  // read it through symbol_language (SYMBOL_LANGUAGE).
  uint8_t language;
  // The rest of these eight bytes describe a full symbol (they are zero in
  // the other kinds), which would otherwise pad them and take eight more
  // of its own: close to a million full symbols are made for a large C++
  // program.  Its domain (domain_enum: a symbol has one of the first
  // four, the search classes are never stored), its address class
  // (address_class), whether its aux value points at the record of a
  // computed location (see symbol_location_head), and the source line of
  // its definition, 0 when unknown (all 32 bits: large generated sources go
  // past 65,535 lines).
  uint8_t domain : 2;
  uint8_t aclass : 5;
  uint8_t has_location_record : 1;
  int16_t section; // index into the objfile's section offsets
  uint32_t line;
};
static_assert(sizeof(symbol_common) == 4 * sizeof(void *) + 8, "symbol_common has grown padding");

// Stores LANGUAGE and clears the demangled name.
void symbol_init_language_specific(symbol_common *gsymbol, int language);
// Names GSYMBOL with the LEN bytes at LINKAGE_NAME (not necessarily
// terminated there) and its demangled name; the language must be set
// first.  Both names are kept once per objfile in its demangled-name hash,
// so each distinct linkage name is demangled once.
void symbol_set_names(symbol_common *gsymbol, const char *linkage_name, int len, objfile *objf);
// For readers that name many records in a row: asks the processor to fetch
// what symbol_set_names will read for the LEN bytes at LINKAGE_NAME, so
// that the fetches of several names overlap.  Stage 0 fetches the name's
// slot of the table; stage 1, run over the same names once their slots
// have arrived, the stored name the slot holds.  Changes nothing.
void symbol_prefetch_name(const char *linkage_name, int len, int stage, objfile *objf);
// The hash of a linkage name as the table of names keeps it, and the
// length of its text (the LEN bytes up to the first zero among them).
struct symbol_name_key {
  uint32_t hash;
  size_t text_length;
};
symbol_name_key symbol_name_key_of(const char *linkage_name, int len);
// symbol_name_key_of for a name measured by its reader: the LEN bytes at
// LINKAGE_NAME hold no zero, so the same key is had without seeking one.
symbol_name_key symbol_name_key_of_measured(const char *linkage_name, int len);
// symbol_prefetch_name and symbol_set_names for a name whose key the
// caller has from symbol_name_key_of, so that a name entered with
// prefetches is hashed once.
void symbol_prefetch_name_key(symbol_name_key key, int stage, objfile *objf);
// symbol_prefetch_name_key for each of the N KEYS, both stages: every
// slot first, then the entries the slots hold.
void symbol_prefetch_names_key(const symbol_name_key *keys, int n, objfile *objf);
void symbol_set_names_key(symbol_common *gsymbol, const char *linkage_name, int len,
                          symbol_name_key key, objfile *objf);
// symbol_set_names_key (KEY may be null) for a minimal symbol, whose
// language is auto: a mangled name new to the table is entered without its
// demangled form, which (with the language it settles) is made when the
// symbol's names are first read through the accessors below, when a record
// of another kind is named by the same entry, or before the demangling
// style changes.  Most of a large C++ program's symbols are never shown by
// their demangled names, and demangling them all is much of its load.
// Only the names that cplus_demangled_name_clue speaks of wait.
void symbol_set_names_waiting(symbol_common *gsymbol, const char *linkage_name, int len,
                              const symbol_name_key *key, objfile *objf);
// What the demangled name of a record whose name waits holds.
extern char symbol_name_waiting_mark[];
inline bool symbol_name_waits(const symbol_common *gsymbol)
{
  return gsymbol->demangled_name == symbol_name_waiting_mark;
}
// Makes the waiting demangled name and language of GSYMBOL (a record is
// unchanged in what it shows by this, hence the const).
void symbol_make_waiting_name(const symbol_common *gsymbol);
// Makes every name still waiting in every objfile, in the style in force.
void symbol_make_all_waiting_names(void);
// GSYMBOL's language (enum language), its name made first if it waits.
inline int symbol_language(const symbol_common *gsymbol)
{
  if (symbol_name_waits(gsymbol))
    symbol_make_waiting_name(gsymbol);
  return gsymbol->language;
}

// Frees an objfile's table of names (null is ignored); the names
// themselves live in the objfile's storage pool.
void demangled_name_table_free(demangled_name_table *table);
// Makes room in OBJF's table of symbol names for COUNT more names, so that
// entering many names at once does not grow the table step by step.
void symbol_reserve_names(objfile *objf, size_t count);
// Computes GSYMBOL's demangled name into POOL (for records whose names
// are not interned).
void symbol_init_demangled_name(symbol_common *gsymbol, objalloc *pool);
// The name to show, the demangled name or null, and the name lookups
// compare.
char *symbol_natural_name(const symbol_common *gsymbol);
char *symbol_demangled_name(const symbol_common *gsymbol);
char *symbol_search_name(const symbol_common *gsymbol);

// The demangled name that a record of LANGUAGE whose linkage name is NAME
// takes in OBJF, or null when it takes none: the one NAME's entry in the
// table of names holds when there is an entry (empty text when it holds
// none), else the one the first record of that name will make.  That one
// is fresh text, also left in *MADE for the caller to free; *MADE is null
// otherwise.  Enters nothing in the table.
const char *symbol_name_demangled_form(objfile *objf, int language, const char *name, char **made);

#endif
