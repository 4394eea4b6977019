// The shared libraries the program has loaded: the debugger's own list,
// kept in step with the dynamic linker's list inside the program.  Each
// library's file is opened, its section table relocated to where it was
// mapped and added to the target's memory map, and (when asked) its
// symbols read as an objfile.  How the program's list is read is left to a
// record of operations (the SVR4 one of solib-svr4.h).
#ifndef DEBUGGER_SOLIB_H
#define DEBUGGER_SOLIB_H

#include "debugger/base/utils.h" // CORE_ADDR

struct kox;
struct objfile;
struct section_table;
struct target_struct;

// The longest library name, the terminating zero included.
constexpr int SO_NAME_MAX_PATH_SIZE = 512;

// One loaded shared library.
struct so_list {
  so_list *next;
  // Private data of the operations record (SVR4: the link-map entry).
  void *link_map_data;
  // The name as the dynamic linker records it; matches list entries.
  char linker_name[SO_NAME_MAX_PATH_SIZE];
  // The name the debugger can open; once mapped, the full path.
  char name[SO_NAME_MAX_PATH_SIZE];
  kox *abfd;
  char symbols_loaded;
  char from_tty;
  struct objfile *objfile;
  section_table *sections;
  section_table *sections_end;
  section_table *textsection;
  // No file lies behind the entry: the kernel's system-call page, an ELF
  // image that exists only in the program's memory.  It is listed but
  // never opened (add-symbol-file-from-memory reads its symbols).
  char in_memory_only;
};

// How the program's list of libraries is read.
struct target_so_ops {
  // Moves one row of SO's section table to where SO was mapped.
  void (*relocate_section_addresses)(so_list *so, section_table *row);
  void (*free_so)(so_list *so);
  void (*clear_solib)(void);
  void (*solib_create_inferior_hook)(void);
  void (*special_symbol_handling)(void);
  // The program's current list: new heap entries (xmalloc, zeroed) with
  // names and private data only.
  so_list *(*current_sos)(void);
  int (*open_symbol_file_object)(void *from_ttyp);
  int (*in_dynsym_resolve_code)(CORE_ADDR pc);
  // Optional further library search; null when there is none.
  int (*find_and_open_solib)(char *soname, unsigned o_flags, char **temp_pathname);
};

extern target_so_ops *current_target_so_ops;

// The "auto-solib-add" setting.
extern int auto_solib_add;
// The "solib-absolute-prefix" and "solib-search-path" settings.
extern char *solib_absolute_prefix;
extern char *solib_search_path;

// Searches for the library IN_PATHNAME: a descriptor open for reading, or
// -1; *FOUND_PATHNAME (when asked) the heap copy of the path opened.
int solib_open(const char *in_pathname, char **found_pathname);

// Brings the list up to date with the program's and reads the symbols of
// the libraries matching PATTERN (null: all) when READSYMS.  TARGET, when
// given, gets the new libraries' sections.
void solib_add(const char *pattern, int from_tty, target_struct *target, int readsyms);

so_list *master_so_list(void);
void free_so(so_list *so);
// The name of the first library with a section holding ADDRESS, or null.
char *solib_address(CORE_ADDR address);
// Drops every library.
void clear_solib(void);
void solib_create_inferior_hook(void);
int in_solib_dynsym_resolve_code(CORE_ADDR pc);
// The "nosharedlibrary" command.
void no_shared_libraries(char *ignored, int from_tty);

void _initialize_solib(void);

#endif
