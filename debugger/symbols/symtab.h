// Symbols and symbol lookup.  Every kind of symbol (full, partial and
// minimal) begins with a symbol_common record (symbol-names.h).
#ifndef DEBUGGER_SYMTAB_H
#define DEBUGGER_SYMTAB_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR, demangle
#include "debugger/symbols/symbol-names.h"

struct kox_section;
struct minimal_symbol;
struct objfile;
struct block;

// Which kind of name a symbol is looked up as.  Values 4-7 are search
// classes passed to the symbol search only; no symbol carries them.
enum domain_enum : uint8_t {
  DOMAIN_UNDEF = 0,
  DOMAIN_VAR = 1,
  DOMAIN_STRUCT = 2,
  DOMAIN_LABEL = 3,
  DOMAIN_SEARCH_VARIABLES = 4,
  DOMAIN_SEARCH_FUNCTIONS = 5,
  DOMAIN_SEARCH_TYPES = 6,
  DOMAIN_SEARCH_METHODS = 7,
};

// Where a symbol's value lives and what its value field holds.
enum address_class : uint8_t {
  LOC_UNDEFINED = 0,
  LOC_CONSTANT = 1,
  LOC_STATIC = 2,
  LOC_IN_REGISTER = 3,
  LOC_ARGUMENT = 4,
  LOC_REF_ARG = 5,
  LOC_REG_ARGUMENT = 6,
  LOC_REGPARM_ADDR = 7,
  LOC_LOCAL = 8,
  LOC_TYPE_NAME = 9,
  LOC_CODE_LABEL = 10,
  LOC_FUNCTION_BLOCK = 11,
  LOC_CONST_BYTES = 12,
  LOC_FRAME_ARGUMENT = 13,
  LOC_BASEREG = 14,
  LOC_BASEREG_ARGUMENT = 15,
  LOC_UNRESOLVED = 16,
  LOC_THREAD_LOCAL_STATIC = 17,
  LOC_OPTIMIZED_AWAY = 18,
  LOC_INDIRECT_STATIC = 19,
  LOC_COMPUTED_LOCATION = 20,
  LOC_COMPUTED_ARGUMENT = 21,
};
static_assert(LOC_COMPUTED_ARGUMENT < 32, "a symbol keeps its address class in five bits");
static_assert(DOMAIN_LABEL < 4, "a symbol keeps its domain in two bits");

// True for the classes of a function's parameters.
bool address_class_is_argument(int aclass);

struct symbol_location_funcs;
struct type;
struct macro_table;
struct blockvector;
struct linetable;

// A full symbol, allocated on its objfile's storage pool by a reader.  Its
// domain, address class and line are kept in its symbol_common.
struct symbol {
  symbol_common ginfo;
  struct type *type;
  // The base register of LOC_BASEREG and LOC_BASEREG_ARGUMENT, else the
  // reader's data (a location or frame-base description).
  union {
    int basereg;
    void *ptr;
  } aux_value;
  // The next symbol in the same hashed-dictionary bucket.
  symbol *hash_next;
};

// How a symbol's computed location (LOC_COMPUTED_LOCATION/ARGUMENT, or a
// function's frame base) is read: the record its aux value points at
// begins with this.  Records whose descriptions are equal may be shared
// by many symbols.
struct symbol_location_head {
  const symbol_location_funcs *funcs;
};

// The functions that read SYM's computed location, or null.
static inline const symbol_location_funcs *symbol_location_ops(const symbol *sym)
{
  return sym->ginfo.has_location_record
             ? static_cast<const symbol_location_head *>(sym->aux_value.ptr)->funcs
             : nullptr;
}

// Points SYM's aux value at RECORD, a computed location's record that
// begins with a symbol_location_head (null: no computed location).
static inline void symbol_set_location_record(symbol *sym, symbol_location_head *record)
{
  sym->aux_value.ptr = record;
  sym->ginfo.has_location_record = record != nullptr;
}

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
  // by without making them; null when the reader gave none.  An open
  // hash table of DEFERRED_LEAD_MASK + 1 slots (a power of two), 0 in the
  // empty ones, found from a key's low bits (see psymtab_may_have_lead).
  uint32_t deferred_lead_mask;
  const uint32_t *deferred_leads;
  // With the leads, the unit's function symbols in the order of their
  // addresses.
  uint32_t n_deferred_functions;
  const struct psymtab_function *deferred_functions;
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

// One line-table item: the first pc of the code of a line.  Line 0 marks
// the end of a run of code.
struct linetable_entry {
  int line;
  CORE_ADDR pc;
};

// Items sorted by pc.
struct linetable {
  int nitems;
  linetable_entry item[1];
};

// Bytes of a line table of N items.
#define LINETABLE_SIZE(n) (offsetof(linetable, item) + (size_t)(n) * sizeof(linetable_entry))

// Block 0 is the global block, block 1 the static block, the rest sorted
// by start address.
struct blockvector {
  int nblocks;
  struct block *block[1];
};

#define BLOCKVECTOR_SIZE(n) (offsetof(blockvector, block) + (size_t)(n) * sizeof(struct block *))

enum { GLOBAL_BLOCK = 0, STATIC_BLOCK = 1, FIRST_LOCAL_BLOCK = 2 };

// What freeing a symtab not allocated on a pool releases.
enum free_code { free_nothing = 0, free_contents = 1, free_linetable = 2 };

// The full symbol table of one source file.
struct symtab {
  symtab *next;
  struct blockvector *blockvector;
  struct linetable *linetable;
  int block_line_section;
  // Set on the one symtab of a unit that owns the shared blockvector.
  int primary;
  struct macro_table *macro_table;
  // The objfile's one copy of each name (see objfile_intern_string),
  // shared with other symtabs: never written.
  char *filename;
  char *dirname;
  int free_code; // enum free_code
  void (*free_func)(symtab *s);
  int nlines;
  int *line_charpos;
  int language; // enum language
  char *debugformat;
  char *fullname;
  struct objfile *objfile;
};

// A source position.
struct symtab_and_line {
  struct symtab *symtab;
  kox_section *section;
  int line;
  CORE_ADDR pc;
  CORE_ADDR end;
};

void init_sal(symtab_and_line *sal);

// Accessors.
#define SYMBOL_VALUE(s) ((s)->ginfo.value.ivalue)
#define SYMBOL_VALUE_BYTES(s) ((s)->ginfo.value.bytes)
#define SYMBOL_BLOCK_VALUE(s) ((s)->ginfo.value.block)
#define SYMBOL_DOMAIN(s) ((s)->ginfo.domain)
#define SYMBOL_CLASS(s) ((s)->ginfo.aclass)
#define SYMBOL_TYPE(s) ((s)->type)
#define SYMBOL_LINE(s) ((s)->ginfo.line)
#define SYMBOL_OPS(s) symbol_location_ops(s)
#define SYMBOL_BASEREG(s) ((s)->aux_value.basereg)
#define SYMBOL_LOCATION_BATON(s) ((s)->aux_value.ptr)
#define SYMBOL_PRINT_NAME(s) (demangle ? SYMBOL_NATURAL_NAME(s) : SYMBOL_LINKAGE_NAME(s))
#define BLOCKVECTOR(st) ((st)->blockvector)
#define LINETABLE(st) ((st)->linetable)
#define BLOCKVECTOR_NBLOCKS(bv) ((bv)->nblocks)
#define BLOCKVECTOR_BLOCK(bv, n) ((bv)->block[n])
#define PSYMBOL_DOMAIN(p) ((p)->domain)
#define PSYMBOL_CLASS(p) ((p)->aclass)

// Walks every symtab / partial symtab of every objfile.
#define ALL_OBJFILE_SYMTABS(objf, s) for ((s) = (objf)->symtabs; (s) != nullptr; (s) = (s)->next)
#define ALL_OBJFILE_PSYMTABS(objf, p)                                                              \
  for ((p) = objfile_psymtabs(objf); (p) != nullptr; (p) = (p)->next)
#define ALL_SYMTABS(objf, s) ALL_OBJFILES(objf) ALL_OBJFILE_SYMTABS(objf, s)
#define ALL_PSYMTABS(objf, p) ALL_OBJFILES(objf) ALL_OBJFILE_PSYMTABS(objf, p)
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

#define SYMBOL_VALUE_ADDRESS(s) ((s)->ginfo.value.address)
#define SYMBOL_LINKAGE_NAME(s) ((s)->ginfo.name)
#define SYMBOL_LANGUAGE(s) ((s)->ginfo.language)
#define SYMBOL_SECTION(s) ((s)->ginfo.section)
#define SYMBOL_KOX_SECTION(s) ((s)->ginfo.the_kox_section)
#define SYMBOL_NATURAL_NAME(s) symbol_natural_name(&(s)->ginfo)
#define SYMBOL_DEMANGLED_NAME(s) symbol_demangled_name(&(s)->ginfo)
#define SYMBOL_SEARCH_NAME(s) symbol_search_name(&(s)->ginfo)

// The symbol names that begin with TEXT, each placed for WORD as the
// command completer does; a null-terminated array of fresh strings, or
// null.  The default completer of every command.
char **make_symbol_completion_list(char *text, char *word);
// The source file names (or their last components) that begin with TEXT.
char **make_source_files_completion_list(char *text, char *word);

void _initialize_symtab(void);

// Builds the old-style mangled name of a C++ method stub (heap text).
char *kiv_mangle_name(struct type *type, int method_id, int signature_id);

// Fills the section fields of a symbol whose kox section is still unknown,
// from the minimal symbol of its name or else the objfile's section that
// holds its address; returns its argument (null passes through).
symbol *fixup_symbol_section(symbol *sym, struct objfile *objf);
partial_symbol *fixup_psymbol_section(partial_symbol *psym, struct objfile *objf);

// Grows LIST (255 slots when empty, else twice) and returns its next slot.
partial_symbol **extend_psymbol_list(struct psymbol_list *list);
// Gives back the slots of LIST beyond its symbols (a list without
// symbols keeps what it has).
void trim_psymbol_list(struct psymbol_list *list);

// The symtab / partial symtab of source file NAME (expanding a partial
// symtab when needed), or null.
struct symtab *lookup_symtab(const char *name);
partial_symtab *lookup_partial_symtab(const char *name);

// The partial symtab whose code holds PC, and the function partial symbol
// nearest at or below PC.
partial_symtab *find_pc_sect_psymtab(CORE_ADDR pc, kox_section *section);
// Makes the partial symbols that PST's reader left for later.
void read_deferred_psymbols(partial_symtab *pst);
// Makes those of OBJF's units that still wait, and of every objfile's.
void read_objfile_deferred_psymbols(objfile *objf);
void read_all_deferred_psymbols();
// The key of NAME's lead: the first characters of its first run of
// identifier characters, white space within it skipped as strcmp_iw skips
// it; 0 when it has none.  Two names that strcmp_iw finds equal have one
// key: the run ends before the '(' that may end one of them.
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
partial_symtab *find_pc_psymtab(CORE_ADDR pc);
partial_symbol *find_pc_sect_psymbol(partial_symtab *pst, CORE_ADDR pc, kox_section *section);
partial_symbol *find_pc_psymbol(partial_symtab *pst, CORE_ADDR pc);

// The block in which the last successful block lookup found its symbol.
extern const struct block *block_found;

// The symbol NAME denotes from BLOCK (null: the global scope) in DOMAIN,
// or null.  IS_A_FIELD_OF_THIS (when given) is set when NAME is a member
// of `this'; SYMTAB (when given) receives the result's symtab.
symbol *lookup_symbol(const char *name, const struct block *block, domain_enum domain,
                      int *is_a_field_of_this, struct symtab **symtab);
symbol *lookup_symbol_aux_block(const char *name, const char *linkage_name,
                                const struct block *block, domain_enum domain,
                                struct symtab **symtab);
symbol *lookup_symbol_static(const char *name, const char *linkage_name, const struct block *block,
                             domain_enum domain, struct symtab **symtab);
symbol *lookup_symbol_global(const char *name, const char *linkage_name, domain_enum domain,
                             struct symtab **symtab);
symbol *basic_lookup_symbol_nonlocal(const char *name, const char *linkage_name,
                                     const struct block *block, domain_enum domain,
                                     struct symtab **symtab);
// The symbol of one block's dictionary, without section fix-up.
symbol *lookup_block_symbol(const struct block *block, const char *name, const char *linkage_name,
                            domain_enum domain);
partial_symbol *lookup_partial_symbol(partial_symtab *pst, const char *name,
                                      const char *linkage_name, int global, domain_enum domain);
// The complete struct or union type of NAME, or null.
struct type *lookup_transparent_type(const char *name);
struct type *basic_lookup_transparent_type(const char *name);
// Forgets the names that lookup_transparent_type found in no table.
void forget_type_lookups(void);
partial_symtab *find_main_psymtab(void);

// The symtab whose code holds PC (expanding a partial symtab if needed).
struct symtab *find_pc_sect_symtab(CORE_ADDR pc, kox_section *section);
// While one lives (the outermost of nested ones counts), the symtab of each
// pc asked for without a section is remembered over the addresses around it
// that are sure to have the same answer: a listing asks for the symtabs of
// successive addresses of one function.
class pc_symtab_memo {
 public:
  pc_symtab_memo();
  ~pc_symtab_memo();
  pc_symtab_memo(const pc_symtab_memo &) = delete;
  pc_symtab_memo &operator=(const pc_symtab_memo &) = delete;

 private:
  bool own_;
};
struct symtab *find_pc_symtab(CORE_ADDR pc);
// The source position of PC; with NOTCURRENT set PC is a return address
// and the line of the call is wanted.
symtab_and_line find_pc_sect_line(CORE_ADDR pc, kox_section *section, int notcurrent);
symtab_and_line find_pc_line(CORE_ADDR pc, int notcurrent);

// The index in TABLE of LINE, or of the nearest following line; -1 when
// none.
int linetable_find_line(const struct linetable *table, int line, int *exact_match);
struct symtab *find_line_symtab(struct symtab *symtab, int line, int *index, int *exact_match);
// 1 and the pc of LINE of SYMTAB (or of the next line with code), else 0.
int find_line_pc(struct symtab *symtab, int line, CORE_ADDR *pc);
int find_line_pc_range(symtab_and_line sal, CORE_ADDR *startptr, CORE_ADDR *endptr);
int find_pc_line_pc_range(CORE_ADDR pc, CORE_ADDR *startptr, CORE_ADDR *endptr);

// Where to stop for function SYM, after its prologue when FUNFIRSTLINE.
symtab_and_line find_function_start_sal(symbol *sym, int funfirstline);
int in_prologue(CORE_ADDR pc, CORE_ADDR func_start);
CORE_ADDR skip_prologue_using_sal(CORE_ADDR func_addr);

// One symbol found by search_symbols: a symbol of a symtab's global or
// static block, or a minimal symbol without debug information.
struct search_match {
  int block; // GLOBAL_BLOCK or STATIC_BLOCK
  struct symtab *symtab;
  struct symbol *symbol;
  minimal_symbol *msymbol;
  search_match *next;
};

// The symbols of search class KIND (DOMAIN_SEARCH_VARIABLES ..
// DOMAIN_SEARCH_METHODS) whose names match REGEXP (null: all), in the
// files named by FILES (NFILES 0: all), reading in the partial symtabs
// that may hold some; *MATCHES is null when nothing matches.
void search_symbols(const char *regexp, domain_enum kind, int nfiles, char *files[],
                    search_match **matches);
void free_search_symbols(search_match *matches);
struct cleanup *make_cleanup_free_search_symbols(search_match *matches);
// Lists the matches of REGEXP (null: all) in search class KIND, by file,
// then the matching minimal symbols without debug information: what
// "info variables", "info functions" and "info types" print.
void symtab_symbol_info(const char *regexp, domain_enum kind);

// The name of the program's main function, "main" by default.
void set_main_name(const char *name);
char *main_name(void);
// A language's own idea of the main program's name when no reader named
// one (null: none); installed by the language's initialiser.
extern char *(*main_name_language_hook)(void);

// The type of expressions whose type is unknown.
extern struct type *builtin_type_error;

// The minimal symbol with the highest address not above PC within SECTION
// (any section when SECTION is null), or null; minsyms.h has the rest of
// the minimal-symbol lookups.
minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, kox_section *section);
minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc);

#endif
