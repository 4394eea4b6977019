// Reading symbol files.
#ifndef DEBUGGER_SYMFILE_H
#define DEBUGGER_SYMFILE_H

#include "debugger/base/utils.h" // CORE_ADDR

struct kox;
struct kox_section;
struct objfile;
struct section_addr_info;

// The registration record of one symbol reader, for the object files of
// one object-file library flavour.
struct symtab_fns {
  int sym_flavour;
  void (*sym_new_init)(objfile *);           // before a new main symbol file is read
  void (*sym_init)(objfile *);               // prepares the reader's private state
  void (*sym_read)(objfile *, int mainline); // minimal symbols and partial symtabs
  void (*sym_finish)(objfile *);             // frees the reader's private state
  void (*sym_offsets)(objfile *, section_addr_info *);
  symtab_fns *next;
};

// Where the sections of an object file were loaded: the entries in use
// come first, and the first entry without a name ends the list.
struct other_sections {
  CORE_ADDR addr;
  char *name;
  int sectindex;
};
struct section_addr_info {
  unsigned num_sections;
  other_sections other[1];
};

// One zeroed offset per section of OBJF's file, with the addresses of
// ADDRS (null: none) stored at their sections' indexes; then the main
// section indexes.
void default_symfile_offsets(objfile *objf, section_addr_info *addrs);
// Sets OBJF's text, data, bss and rodata section indexes.
void set_objfile_section_indices(objfile *objf);

// Registers a reader; the one registered last is found first.
void add_symtab_fns(symtab_fns *sf);
// The reader registered for FLAVOUR, or null.
const symtab_fns *find_sym_fns_for_flavour(int flavour);

// A zeroed table with room for NUM_SECTIONS entries; freed with its names.
section_addr_info *alloc_section_addr_info(unsigned num_sections);
section_addr_info *copy_section_addr_info(const section_addr_info *addrs);
void free_section_addr_info(section_addr_info *addrs);

// Opens NAME as an object file; an error when it is not one.
kox *symfile_kox_open(const char *name);

// A relocatable object (a ".o" file) has every allocated section at
// address 0.  Gives each its own address range instead, in file order and
// with each section's alignment, so that code, data and the symbols in
// them have distinct addresses.  Files that are linked, or whose sections
// already have addresses, are left as they are.
void symfile_layout_relocatable(kox *abfd);

// Whether NAME is that of a stab section: ".stab" or ".stab" followed by
// digits (".stab1", ...), as a COFF file splits its records.
bool symfile_stab_section_name_p(const char *name);
// The contents of debugging section SECTION of OBJF's relocatable file
// with the section's relocations applied, each section taken at address 0
// of itself, written to BUF (at least the section's size, or null for a
// malloc'ed buffer).  Null when the section needs no relocation; an error
// when applying them fails.
unsigned char *symfile_relocate_debug_section(objfile *objf, kox_section *section,
                                              unsigned char *buf);
// Reads the symbols of NAME (or of ABFD, which the objfile takes over)
// into a new objfile placed at ADDRS (null: where the file says).
objfile *symbol_file_add(char *name, int from_tty, section_addr_info *addrs, int mainline,
                         int flags);
objfile *symbol_file_add_from_kox(kox *abfd, int from_tty, section_addr_info *addrs, int mainline,
                                  int flags);
// Reads the symbols of NAME as the main symbol file; a failure is an error.
void symbol_file_add_main(char *name, int from_tty);
void symbol_file_add_main_flags(char *name, int from_tty, int flags);
void syms_from_objfile(objfile *objf, section_addr_info *addrs, const CORE_ADDR *offsets,
                       int num_offsets, int mainline, int from_tty);
// The path of OBJF's separate debug file (heap), or null.
char *find_separate_debug_file(objfile *objf);
// Forgets everything that points into symbol tables.
void clear_symtab_users(void);

// The symbol-file commands.
void symbol_file_command(char *args, int from_tty);
void symbol_file_clear(int from_tty);
void add_symbol_file_command(char *args, int from_tty);
// Rereads every objfile whose file changed on disk.
void reread_symbols(void);
// Rereads every objfile whose mapped file was written over in place since
// it was read (kox_mapped_file_changed), whatever its modification time;
// run before every command.  A file replaced by a new one keeps its
// objfile until reread_symbols.
void reread_symbols_changed_in_place(void);

// The object-file format every file is opened under, or null for
// automatic detection; the "veltarget" setting of the core-file module
// keeps it.
extern const char *veltarget;

// The source language of a file named FILENAME by its extension (the
// text from the last "."), language_unknown when not known.
int deduce_language_from_filename(const char *filename);

// Where separate debug files are searched for.
extern char *debug_file_directory;

// Called with each object file added (and with none when all symbols are
// discarded); modules that must know chain themselves in front of it.
extern objfile *(*deprecated_target_new_objfile_hook)(objfile *);

void _initialize_symfile(void);

// Core files cannot be read yet: raises the system error for a file that
// cannot be opened, and for any other file an error that says WHAT cannot
// be loaded from it.
[[noreturn]] void refuse_object_file(const char *name, const char *what);

// A zeroed symtab for FILENAME on OBJFILE's pool, at the head of its list.
struct symtab *allocate_symtab(const char *filename, objfile *objfile);
// The full symtab of PST, read in through its reader the first time.
struct symtab *psymtab_to_symtab(struct partial_symtab *pst);
// With "set verbose on", says that the reading of one partial symtab goes
// on with DEP, which it depends on (" and FILE...").
void announce_dependency_read(const struct partial_symtab *dep);

// Readers call this before reading a file again; nothing to forget here.
int free_named_symtabs(const char *name);

// Non-zero while a symbol table is being expanded; type resolution then
// looks nothing up.
extern int currently_reading_symtab;

#endif
