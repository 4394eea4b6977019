// DWARF 2 macro information: a unit's .debug_macinfo entries read into the
// macro table of the symtab being built.  Files are named by their index
// in the unit's line-number header; the start_file / end_file structure
// becomes the table's inclusion tree.
#ifndef DEBUGGER_DWARF2_MACRO_H
#define DEBUGGER_DWARF2_MACRO_H

#include "debugger/base/utils.h"

struct dwarf2_line_header;
struct macro_table;
struct macro_source;
struct objfile;

// The .debug_macinfo section and where the unit's table goes.
struct dwarf2_macro_unit {
  const unsigned char *macinfo_buffer; // null when the file has none
  ULONGEST macinfo_size;
  // The table of the symtab being built: made on the first start_file in
  // the object file's pool with its macro byte cache (OBJF null: a heap
  // table).
  macro_table **pending_macros;
  objfile *objf;
};

// Reads the unit's entries at OFFSET of .debug_macinfo; every problem is a
// complaint, and what was defined before it stays.
void dwarf2_read_macros(dwarf2_line_header *lh, unsigned int offset, const char *comp_dir,
                        dwarf2_macro_unit *cu);

// Defines the macro of the DW_MACINFO_define string BODY ("NAME REPL" or
// "NAME(ARGS) REPL") at LINE of FILE.
void dwarf2_parse_macro_definition(macro_source *file, int line, const char *body);

#endif
