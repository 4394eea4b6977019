// Symbols and symbol lookup.  Every kind of symbol (full, partial and
// minimal) begins with a symbol_common record (symbol-names.h); the partial
// symbols and the lookups of their own have psymtab.h.
#ifndef DEBUGGER_SYMTAB_H
#define DEBUGGER_SYMTAB_H

#include <cstddef>
#include <cstdint>

#include "debugger/base/utils.h" // CORE_ADDR, demangle
#include "debugger/symbols/psymtab.h"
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

// Walks every symtab of every objfile.
#define ALL_OBJFILE_SYMTABS(objf, s) for ((s) = (objf)->symtabs; (s) != nullptr; (s) = (s)->next)
#define ALL_SYMTABS(objf, s) ALL_OBJFILES(objf) ALL_OBJFILE_SYMTABS(objf, s)

#define SYMBOL_VALUE_ADDRESS(s) ((s)->ginfo.value.address)
#define SYMBOL_LINKAGE_NAME(s) ((s)->ginfo.name)
#define SYMBOL_LANGUAGE(s) symbol_language(&(s)->ginfo)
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

// The symtab / partial symtab of source file NAME (expanding a partial
// symtab when needed), or null.
struct symtab *lookup_symtab(const char *name);
partial_symtab *lookup_partial_symtab(const char *name);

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
// The complete struct or union type of NAME, or null.
struct type *lookup_transparent_type(const char *name);
struct type *basic_lookup_transparent_type(const char *name);
// Forgets the names that lookup_transparent_type found in no table.
void forget_type_lookups(void);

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
// While a pc_symtab_memo is in force: the function partial symbol that
// find_pc_sect_psymbol finds in PSYMTAB for PC without a section, in
// *FOUND (null for none), from the partial symtab's functions by address:
// the first met of the highest address from the start of its code up to
// PC; where the code starts at 0 and no function lies above 0, the last
// met at 0.  False when no memo is in force.
bool remembered_psymbol(partial_symtab *psymtab, CORE_ADDR pc, partial_symbol **found);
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
