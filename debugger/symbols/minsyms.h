// Minimal symbols: the linker-level symbols of an object file (a name, an
// address, a kind and a section, with no type or scope).  Readers record
// them one by one into a collection; installing the collection gives the
// objfile one array sorted by address, ended by a terminator record, and
// two hash tables for lookup by linkage name and by demangled name.
#ifndef DEBUGGER_MINSYMS_H
#define DEBUGGER_MINSYMS_H

#include <cstddef>
#include <cstdint>

#include "debugger/symbols/symtab.h"
#include "debugger/base/utils.h"

struct kox_section;
struct objfile;

enum minimal_symbol_kind : uint8_t {
  MSYM_UNKNOWN = 0, // also the terminator's kind
  MSYM_TEXT = 1,
  MSYM_DATA = 2,
  MSYM_BSS = 3,
  MSYM_ABS = 4,
  MSYM_SOLIB_TRAMPOLINE = 5,
  MSYM_FILE_TEXT = 6,
  MSYM_FILE_DATA = 7,
  MSYM_FILE_BSS = 8,
};

struct minimal_symbol {
  symbol_common ginfo;
  void *info;    // reader data, or null
  uint32_t size; // size in bytes where the reader knows it, else 0
  // msymbol_hash of the linkage name, computed once when it is recorded.
  uint32_t name_hash;
  char *filename; // source file of a file-local symbol, or null
  minimal_symbol_kind type;
  // An indirect function of the ELF file (chosen at load time): the
  // address is that of a routine that returns the implementation's.
  bool gnu_ifunc;
  minimal_symbol *hash_next;
  minimal_symbol *demangled_hash_next;
};

#define MSYMBOL_TYPE(m) ((m)->type)
#define MSYMBOL_SIZE(m) ((m)->size)
#define MSYMBOL_INFO(m) ((m)->info)

// Minimal-symbol kinds that mark data, never code.
inline bool msymbol_is_data(const minimal_symbol *msym)
{
  switch (MSYMBOL_TYPE(msym)) {
  case MSYM_DATA:
  case MSYM_BSS:
  case MSYM_ABS:
  case MSYM_FILE_DATA:
  case MSYM_FILE_BSS: return true;
  default: return false;
  }
}

// The name hashes: the second skips white space and stops at "(", so a
// name with a parameter list hashes like the bare name.
unsigned int msymbol_hash(const char *string);
// msymbol_hash of the LEN characters at STRING (which hold no zero).
unsigned int msymbol_hash_n(const char *string, size_t len);
unsigned int msymbol_hash_iw(const char *string);
void add_minsym_to_hash_table(minimal_symbol *sym, minimal_symbol **table);

void init_minimal_symbol_collection(void);
minimal_symbol *prim_record_minimal_symbol(const char *name, CORE_ADDR address,
                                           minimal_symbol_kind ms_type, objfile *objf);
minimal_symbol *prim_record_minimal_symbol_and_info(const char *name, CORE_ADDR address,
                                                    minimal_symbol_kind ms_type, void *info,
                                                    int section, kox_section *the_kox_section,
                                                    objfile *objf);
// prim_record_minimal_symbol_and_info for a reader that has measured the
// name: the LEN characters at NAME (no zero among them, a zero after), and
// its key in the table of names (symbol_name_key_of) or null, so that a
// name is measured and hashed for that table once.
minimal_symbol *prim_record_minimal_symbol_measured(const char *name, int len,
                                                    const symbol_name_key *key, CORE_ADDR address,
                                                    minimal_symbol_kind ms_type, void *info,
                                                    int section, kox_section *the_kox_section,
                                                    objfile *objf);
struct cleanup *make_cleanup_discard_minimal_symbols(void);
void install_minimal_symbols(objfile *objf);
void msymbols_sort(objfile *objf);

minimal_symbol *lookup_minimal_symbol(const char *name, const char *sfile, objfile *objf);
// Likewise, by the symbols' linkage names only: for names the linker
// makes, which no demangled name stands for.
minimal_symbol *lookup_minimal_symbol_linkage(const char *name, objfile *objf);
minimal_symbol *lookup_minimal_symbol_text(const char *name, objfile *objf);
minimal_symbol *lookup_minimal_symbol_solib_trampoline(const char *name, objfile *objf);
minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, kox_section *section);
minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc);
// lookup_minimal_symbol_by_pc (PC), and in *VALID_END an address above PC
// such that every address in [PC, *VALID_END) has the same answer: no
// minimal symbol and no section starts or ends inside the range.  A caller
// that walks addresses upwards (a disassembly listing) looks up again only
// when it leaves the range.
minimal_symbol *lookup_minimal_symbol_by_pc_range(CORE_ADDR pc, CORE_ADDR *valid_end);
// Whether a minimal symbol of an indirect function (gnu_ifunc) starts
// at ADDR; other symbols may name the same address (its resolver's own
// local name, say).
bool gnu_ifunc_at(CORE_ADDR addr);
minimal_symbol *lookup_solib_trampoline_symbol_by_pc(CORE_ADDR pc);
CORE_ADDR find_solib_trampoline_target(CORE_ADDR pc);

// How many symbols the current collection holds (for the tests and the
// readers' statistics).
int minimal_symbol_collection_count(void);

#endif
