// System V (ELF) shared libraries: the dynamic linker's r_debug record and
// its link_map list in the program's memory, the shared-library event
// breakpoint in the linker, the relocation of a position-independent main
// program, and reading an ELF image out of the program's memory.
#ifndef DEBUGGER_SOLIB_SVR4_H
#define DEBUGGER_SOLIB_SVR4_H

#include "debugger/base/utils.h" // CORE_ADDR

struct kivarch;
struct kox;
struct objfile;
struct so_list;
struct target_so_ops;

// Where the fields of the dynamic linker's records lie.
struct link_map_offsets {
  int debug_record_size; // enough of r_debug to reach r_map
  int map_field_offset;
  int map_field_size;
  int entry_size; // enough of a link_map entry for the fields below
  int address_offset, address_size;
  int next_offset, next_size;
  int prev_offset, prev_size;
  int name_offset, name_size;
};

link_map_offsets *svr4_ilp32_fetch_link_map_offsets(void);
link_map_offsets *svr4_lp64_fetch_link_map_offsets(void);
// Chooses ARCH's layout.
void set_solib_svr4_fetch_link_map_offsets(kivarch *arch, link_map_offsets *(*func)(void));
// A layout for architectures that choose none; null when not installed.
extern link_map_offsets *(*legacy_svr4_fetch_link_map_offsets_hook)(void);

// The link-map entry address of OBJF's library (the main program's for a
// program objfile), or 0.
CORE_ADDR svr4_fetch_objfile_link_map(objfile *objf);

// Reads the ELF image at ADDR in the program's memory, shaped like
// TEMPL, and adds its symbols.
objfile *add_symbols_from_memory(kox *templ, CORE_ADDR addr, int from_tty);

// The SVR4 operations record.
extern target_so_ops svr4_so_ops;

// The link-map list as it is read from the program: what the entries say,
// for the tests and for the thread support.
struct svr4_entry_view {
  CORE_ADDR l_addr;
  CORE_ADDR l_name;
  CORE_ADDR l_next;
  CORE_ADDR l_prev;
};
// The copy of SO's link-map entry, decoded.
svr4_entry_view svr4_so_entry(const so_list *so);

// Forgets the cached address of r_debug.
void svr4_forget_debug_base(void);

// The longest link-map list read; longer lists are cut with a warning.
constexpr int SVR4_MAX_LINK_MAP_ENTRIES = 8192;

void _initialize_svr4_solib(void);
void _initialize_symfile_mem(void);

#endif
