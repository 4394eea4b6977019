// The debugger's record of one loaded object file (the program, a shared
// library, a separate debug file, a file the user added) and the list of
// them.  An objfile owns everything read from its file: the storage pool in
// which symbols, symbol tables and names live, its byte caches, its minimal
// symbols with their hash tables, and its section table and offsets; all of
// it goes when the objfile is freed.
#ifndef DEBUGGER_OBJFILES_H
#define DEBUGGER_OBJFILES_H

#include <cstddef>
#include <cstdint>

#include "debugger/base/utils.h" // CORE_ADDR

struct kox;
struct kox_section;
struct objalloc;
struct byte_cache;
struct minimal_symbol;
struct symtab;
struct partial_symtab;
struct partial_symbol;
struct symtab_fns;
struct type;
struct demangled_name_table;
struct objfile_data;

// Chain heads of each minimal-symbol hash table.
constexpr int MINIMAL_SYMBOL_HASH_SIZE = 2039;

enum : uint16_t {
  OBJF_SYMS = 2,       // the reader has run
  OBJF_REORDERED = 4,  // functions may be reordered: psymtab ranges overlap
  OBJF_SHARED = 8,     // from a shared library
  OBJF_READNOW = 0x10, // expand every partial symtab at once
  OBJF_USERLOADED = 0x20,
};

// The partial symbols of one kind (global or static) of an objfile.
struct psymbol_list {
  partial_symbol **list;
  partial_symbol **next;
  int size;
};

// One allocated section of the object file: where it sits in memory.
struct objfile_section {
  CORE_ADDR addr;
  CORE_ADDR endaddr; // exclusive
  CORE_ADDR offset;
  kox_section *the_kox_section;
  struct objfile *objfile;
  int ovly_mapped;
};

struct objstats {
  int n_minsyms;
  int n_psyms;
  int n_syms;
  int n_stabs;
  int n_types;
  int sz_strtab;
};

struct msymbol_unhashed;

struct objfile {
  objfile *next;
  char *name;
  uint16_t flags;
  symtab *symtabs;
  // Read through objfile_psymtabs, which first makes the ones a reader
  // left for later (see make_deferred_psymtabs).
  partial_symtab *psymtabs;
  partial_symtab *free_psymtabs;
  // Set by a reader that leaves partial symtabs without symbols or code
  // (those of included files) to be made when first asked for; cleared
  // once they are made.
  void (*make_deferred_psymtabs)(objfile *);
  // Set by a reader that leaves some units' partial symbols to be made
  // when first asked for (psymtab_with_symbols), with the count of units
  // that still wait.
  void (*read_deferred_psymbols)(partial_symtab *);
  // Set by the same reader: whether the unit of a partial symtab whose
  // symbols wait defines a type its scan would list under a qualified
  // name (see psymtab_defines_type), told without the scan.
  bool (*deferred_unit_defines_type)(partial_symtab *, const char *);
  int deferred_psymbol_units;
  // The names of those units whose demangled leads wait (see
  // pending_leads_may_hold), in the objfile's storage; null when none.
  struct pending_lead_table *pending_leads;
  // What sorts the partial symtabs whose global symbols wait for their
  // sort, kept until the last is sorted (see psymtab_sort_globals).
  void *deferred_psymbol_order;
  // The records of partial symbols that a reader's scan made, kept with the
  // order while some units wait for their scan (see begin_psymbol_sorts).
  void *kept_psymbol_records;
  kox *obfd;
  long mtime;
  // The storage pool; objfile_obstack_alloc counts what it hands out.
  objalloc *objfile_obstack;
  size_t obstack_bytes;
  byte_cache *psymbol_cache;
  byte_cache *macro_cache;
  // One copy of each name a reader keeps for good (member and method
  // names, linkage names of methods): the units of a C++ program repeat
  // the same classes of the standard library.  Made on first use.
  byte_cache *name_cache;
  demangled_name_table *demangled_names_hash;
  // How many of its names wait for their demangled forms.
  int names_waiting;
  psymbol_list global_psymbols;
  psymbol_list static_psymbols;
  minimal_symbol *msymbols;
  int minimal_symbol_count;
  minimal_symbol *msymbol_hash[MINIMAL_SYMBOL_HASH_SIZE];
  // The table of demangled names holds, until it is completed, only the
  // records whose demangled names were made when it was built; the others
  // (MSYMBOLS_UNHASHED, or null when there are none) are entered when a
  // lookup first needs them all (see lookup_minimal_symbol).
  minimal_symbol *msymbol_demangled_hash[MINIMAL_SYMBOL_HASH_SIZE];
  msymbol_unhashed *msymbols_unhashed;
  type **fundamental_types;
  const symtab_fns *sf;
  CORE_ADDR ei_entry_point; // (CORE_ADDR) -1 when unknown
  void *deprecated_sym_stab_info;
  void *deprecated_sym_private;
  void **data;
  unsigned num_data;
  CORE_ADDR *section_offsets;
  int num_sections;
  int sect_index_text;
  int sect_index_data;
  int sect_index_bss;
  int sect_index_rodata;
  objfile_section *sections;
  objfile_section *sections_end;
  char **import_list;
  int import_list_count;
  objfile *separate_debug_objfile;
  objfile *separate_debug_objfile_backlink;
  objstats stats;
  void *cp_namespace_symtab;
  // Set when the reader skipped debugging-information units of the file
  // because it cannot read their version, the first of which is kept.
  int skipped_debug_units;
  unsigned skipped_debug_version;
};

// The entry-point value of an objfile whose file has none.
constexpr CORE_ADDR INVALID_ENTRY_POINT = static_cast<CORE_ADDR>(-1);

extern objfile *object_files;
// Changes whenever an object file is made or freed, so that lookups whose
// failure is remembered know to search again.
extern unsigned long symtab_generation;
// Changes whenever the symbol tables searched by name change: an object
// file, a symtab or a partial symtab made or freed, a partial symtab read
// in, a symbol added to a growable block.
extern unsigned long symbol_table_changes;
// How many object files have been freed so far.
extern unsigned long objfile_free_count;
extern objfile *symfile_objfile;
extern objfile *current_objfile;

// Walks every objfile; SAFE keeps the next one first, so the body may free
// OBJ.
#define ALL_OBJFILES(obj) for ((obj) = object_files; (obj) != nullptr; (obj) = (obj)->next)
#define ALL_OBJFILES_SAFE(obj, nxt)                                                                \
  for ((obj) = object_files; (obj) != nullptr ? ((nxt) = (obj)->next, 1) : 0; (obj) = (nxt))
#define ALL_OBJFILE_MSYMBOLS(objf, m)                                                              \
  for ((m) = (objf)->msymbols; (m)->ginfo.name != nullptr; (m)++)
#define ALL_OBJFILE_OSECTIONS(objf, osect)                                                         \
  for ((osect) = (objf)->sections; (osect) < (objf)->sections_end; (osect)++)

// LEN bytes from OBJFILE's storage pool; they live as long as it.
void *objfile_obstack_alloc(objfile *objf, size_t len);
// A copy of the LEN bytes at TEXT, zero-terminated, in OBJFILE's pool.
char *objfile_obstack_savestring(objfile *objf, const char *text, size_t len);
// OBJF's one copy of the LEN bytes at TEXT, terminated: the same pointer
// for every equal name.  The copy is shared, so it must never be written.
char *objfile_intern_string(objfile *objf, const char *text, size_t len);

// A new objfile for ABFD (null: none) with FLAGS, appended to the list.
// The objfile takes ABFD over: it closes it when freed, and frees the
// file name the handle holds, which the opener allocated (xmalloc).
objfile *allocate_objfile(kox *abfd, int flags);
void free_objfile(objfile *objf);
struct cleanup *make_cleanup_free_objfile(objfile *objf);
void free_all_objfiles(void);
void unlink_objfile(objfile *objf);
void put_objfile_before(objfile *objf, objfile *before_this);
void objfile_to_front(objfile *objf);
void objfile_relocate(objfile *objf, const CORE_ADDR *new_offsets);
void objfile_purge_solibs(void);

int have_partial_symbols(void);
int have_full_symbols(void);
int have_minimal_symbols(void);
// The error for a request that needs symbols when no object file has any:
// when a file's debugging information was skipped, the error names the
// file and says why; otherwise "No symbol table is loaded".
[[noreturn]] void error_no_symbol_table(void);

void init_entry_point_info(objfile *objf);
CORE_ADDR entry_point_address(void);
int build_objfile_section_table(objfile *objf);
void terminate_minimal_symbol_table(objfile *objf);

objfile_section *find_pc_sect_section(CORE_ADDR pc, kox_section *section);
objfile_section *find_pc_section(CORE_ADDR pc);
int in_plt_section(CORE_ADDR pc, char *name);
int is_in_import_list(char *name, objfile *objf);

// Per-objfile data slots.
const struct objfile_data *register_objfile_data(void);
void set_objfile_data(objfile *objf, const struct objfile_data *data, void *value);
void *objfile_data(objfile *objf, const struct objfile_data *data);
// Whether OBJF has a slot for DATA (objfiles made before a key was
// registered have none).
int objfile_has_data_slot(const objfile *objf, const struct objfile_data *data);
void clear_objfile_data(objfile *objf);

// Where the objfiles act on modules of higher layers: breakpoints are
// re-set after a relocation, and the pc-to-function cache is emptied when an
// objfile goes.  Null until those modules install them.
extern void (*objfile_breakpoint_re_set_hook)(void);
extern void (*objfile_clear_pc_function_cache_hook)(void);
// Called as an objfile is freed, before its memory goes: a reader that
// keeps state of the objfile outside it (a cache of read units, a pointer
// to the objfile's data) lets it go here.
extern void (*objfile_release_reader_state_hook)(objfile *objf);
// Called as an objfile is freed, and with null when every symbol user is
// reset: the breakpoint module forgets the default breakpoint position
// when it lies in that objfile's symbol tables (null: always).  Null until
// that module installs it.
extern void (*objfile_forget_default_position_hook)(objfile *objf);

#endif
