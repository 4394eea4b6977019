// The symbol-table builder that every debug-information reader uses.  A
// reader opens a compilation unit with start_symtab, names the source file
// the following line items belong to with start_subfile, records line
// items, collects symbols on pending lists, opens and closes scopes on the
// context stack (finish_block turns each closed scope into a block) and
// ends with end_symtab, which builds the static and global blocks, the
// blockvector and one symtab per subfile.  One unit is built at a time;
// the state is module-level.
#ifndef DEBUGGER_BUILDSYM_H
#define DEBUGGER_BUILDSYM_H

#include "debugger/base/utils.h" // CORE_ADDR

struct block;
struct kox_section;
struct macro_table;
struct objfile;
struct symbol;
struct symtab;

// Symbols per pending-list link.
constexpr int PENDINGSIZE = 100;

// One link of a pending symbol list; newest link first, and within a link
// the symbols in the order added.
struct pending {
  pending *next;
  int nsyms;
  struct symbol *symbol[PENDINGSIZE];
};

// One entry of the pending block list (on the objfile's pool).
struct pending_block {
  pending_block *next;
  struct block *block;
};

// One open lexical scope.
struct context_stack_entry {
  pending *locals;           // local_symbols when the scope opened
  pending *params;           // param_symbols likewise
  pending_block *old_blocks; // pending_blocks when the scope opened
  symbol *name;              // the function that opened the scope (the reader fills it)
  CORE_ADDR start_addr;
  CORE_ADDR end_addr; // a slot for the reader
  int depth;          // the reader's nesting level
};

// One source file of the unit being built.
struct subfile {
  subfile *next;
  char *name;
  char *dirname;
  struct linetable *line_vector;
  int line_vector_length; // capacity in items
  int language;           // enum language
  char *debugformat;
};

extern pending *file_symbols;
extern pending *global_symbols;
extern pending *local_symbols;
extern pending *param_symbols;
extern pending_block *pending_blocks;
extern context_stack_entry *context_stack;
extern int context_stack_depth;
extern int context_stack_size;
extern int within_function;
extern subfile *subfiles;
extern subfile *current_subfile;
extern char *last_source_file;
extern CORE_ADDR last_source_start_addr;
extern macro_table *pending_macros;
// 1 or 2 while reading a unit the tzo compiler made (its marker version);
// copied into every block.
extern unsigned char processing_tzo_compilation;

void buildsym_init(void);
void buildsym_new_init(void);
// Opens the unit of source file NAME (kept, not copied) in DIRNAME,
// whose code starts at START_ADDR.
void start_symtab(char *name, const char *dirname, CORE_ADDR start_addr);
void start_subfile(const char *name, const char *dirname);
void patch_subfile_names(subfile *subfile, char *name);
void push_subfile(void);
char *pop_subfile(void);
// Appends one line item to SUBFILE (line 65535 is a dummy and ignored).
void record_line(subfile *subfile, int line, CORE_ADDR pc);
void record_debugformat(const char *format);

void add_symbol_to_list(symbol *sym, pending **listhead);
symbol *find_symbol_in_list(pending *list, const char *name, int length);
void add_free_pendings(pending *list);
void merge_symbol_lists(pending **srclist, pending **targetlist);

context_stack_entry *push_context(int depth, CORE_ADDR start_addr);
context_stack_entry *pop_context(void);

// Makes the block of a closed scope from the symbols at *LISTHEAD,
// adopting the pending blocks made since OLD_BLOCKS as its inner blocks.
void finish_block(symbol *function, pending **listhead, pending_block *old_blocks, CORE_ADDR start,
                  CORE_ADDR end, objfile *objfile);
void record_pending_block(objfile *objfile, struct block *block, pending_block *opblock);
// Ends the unit: the primary symtab, or null when nothing was recorded.
symtab *end_symtab(CORE_ADDR end_addr, objfile *objfile, int section);
// Abandons a unit that an error ended before end_symtab: its subfiles with
// their line items, and the symbol lists of the scopes still open, are
// freed (the next start_symtab would only drop them).
void abandon_symtab(void);

// The readers' 127-bucket hash of a name.
int hashname(const char *name);

// Cleanup around a whole read: frees the pending lists and macro table.
void really_free_pendings(void *dummy);
void free_pending_blocks(void);

#endif
