// Symbols and symbol lookup.  Every kind of symbol (full, partial and
// minimal) begins with a symbol_common record: its linkage name, its value,
// its demangled name, its language and its section.
#ifndef DEBUGGER_SYMTAB_H
#define DEBUGGER_SYMTAB_H

#include <cstdint>

#include "debugger/utils.h" // CORE_ADDR

struct kox_section;
struct minimal_symbol;
struct objfile;
struct block;
struct objalloc;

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
  // The demangled (natural) name, or null.
  char *demangled_name;
  uint8_t language; // enum language
  int16_t section;  // index into the objfile's section offsets
  kox_section *the_kox_section;
};

#define SYMBOL_VALUE_ADDRESS(s) ((s)->ginfo.value.address)
#define SYMBOL_LINKAGE_NAME(s) ((s)->ginfo.name)
#define SYMBOL_LANGUAGE(s) ((s)->ginfo.language)
#define SYMBOL_SECTION(s) ((s)->ginfo.section)
#define SYMBOL_KOX_SECTION(s) ((s)->ginfo.the_kox_section)
#define SYMBOL_NATURAL_NAME(s) symbol_natural_name(&(s)->ginfo)
#define SYMBOL_DEMANGLED_NAME(s) symbol_demangled_name(&(s)->ginfo)
#define SYMBOL_SEARCH_NAME(s) symbol_search_name(&(s)->ginfo)

// Stores LANGUAGE and clears the demangled name.
void symbol_init_language_specific(symbol_common *gsymbol, int language);
// Names GSYMBOL with the LEN bytes at LINKAGE_NAME (not necessarily
// terminated there) and its demangled name; the language must be set
// first.  Both names are kept once per objfile in its demangled-name hash,
// so each distinct linkage name is demangled once.
void symbol_set_names(symbol_common *gsymbol, const char *linkage_name, int len, objfile *objf);
// Computes GSYMBOL's demangled name into POOL (for records whose names
// are not interned).
void symbol_init_demangled_name(symbol_common *gsymbol, objalloc *pool);
// The name to show, the demangled name or null, and the name lookups
// compare.
char *symbol_natural_name(const symbol_common *gsymbol);
char *symbol_demangled_name(const symbol_common *gsymbol);
char *symbol_search_name(const symbol_common *gsymbol);

// The symbol names that begin with TEXT, each placed for WORD as the
// command completer does; a null-terminated array of fresh strings, or
// null.  The default completer of every command.
char **make_symbol_completion_list(char *text, char *word);

void _initialize_symtab(void);

// The minimal symbol with the highest address not above PC within SECTION
// (any section when SECTION is null), or null; minsyms.h has the rest of
// the minimal-symbol lookups.
minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, kox_section *section);
minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc);

#endif
