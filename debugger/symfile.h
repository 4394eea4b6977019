// Reading symbol files.
#ifndef DEBUGGER_SYMFILE_H
#define DEBUGGER_SYMFILE_H

#include "debugger/utils.h" // CORE_ADDR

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

// Reads the symbols of NAME as the main symbol file; a failure is an error.
void symbol_file_add_main(char *name, int from_tty);

// Object files cannot be read until the object-file library is linked in:
// raises the system error for a file that cannot be opened, and for any
// other file an error that says WHAT cannot be loaded from it.
[[noreturn]] void refuse_object_file(const char *name, const char *what);

// Non-zero while a symbol table is being expanded; type resolution then
// looks nothing up.
extern int currently_reading_symtab;

#endif
