// DWARF 2 line-number programs: the header of a unit's program in
// .debug_line (its directory and file tables, which the macro reader also
// uses) and the state machine that turns the program into rows of the
// line table, or, during the partial pass, only learns which files the
// unit's code comes from.
//
// The reader touches the unit and the symbol-table builder only through
// dwarf2_line_unit, which the DWARF reader fills for each unit: the
// section, the unit's address size, the text offset, the unit's functions
// (for the first-line adjustment) and where rows and included files go.
#ifndef DEBUGGER_DWARF2_LINE_H
#define DEBUGGER_DWARF2_LINE_H

#include <cstdint>

#include "debugger/base/utils.h"

// One entry of the file table.
struct dwarf2_line_file {
  const char *name;       // in the section buffer
  unsigned int dir_index; // 0: the compilation directory; n: directory n
  unsigned int mod_time;
  unsigned int length;
  int included; // set when the program uses the file
};

struct dwarf2_line_header {
  unsigned int total_length;
  unsigned short version;
  unsigned int header_length;
  unsigned char minimum_instruction_length;
  unsigned char default_is_stmt;
  int line_base;
  unsigned char line_range;
  unsigned char opcode_base;
  // opcode_base bytes; element i (1 <= i < opcode_base) is the number of
  // ULEB128 operands of standard opcode i.
  unsigned char *standard_opcode_lengths;

  // The include directories (directory 1 is element 0), pointers into the
  // section buffer.
  unsigned int num_include_dirs, include_dirs_size;
  const char **include_dirs;

  unsigned int num_file_names, file_names_size;
  dwarf2_line_file *file_names;

  // The program, in the section buffer.
  const unsigned char *statement_program_start, *statement_program_end;
};

// A function of the unit: the first row inside it moves to its start.
struct dwarf2_line_function {
  const char *name;
  CORE_ADDR lowpc, highpc; // text offset included
  int seen_line;
};

// What the line reader needs of the unit whose program it reads.
struct dwarf2_line_unit {
  const unsigned char *line_buffer; // .debug_line, or null when missing
  ULONGEST line_size;
  int addr_size;   // of the unit's addresses (2, 4 or 8)
  int signed_addr; // addresses are sign-extended
  int big_endian;  // the section's byte order
  CORE_ADDR text_offset;
  // A linked file: a sequence placed at address 0 is code the linker left
  // out (a discarded section), and its rows are dropped.
  int drop_address_zero;
  const char *objfile_name;

  // The unit's functions in order of creation, and the last one a row was
  // matched with.
  dwarf2_line_function *functions;
  int num_functions;
  int last_function;

  // Record mode: where the rows go.  start_subfile makes the subfile of a
  // file (its directory or null) current; record_line adds a row to it.
  // Null callbacks mean the symbol-table builder's subfiles and
  // record_line.
  void *sink;
  void (*start_subfile)(void *sink, const char *name, const char *dirname);
  void (*record_line)(void *sink, int line, CORE_ADDR pc);
  // Include-file mode: called for each used file other than the unit's
  // own; null means no partial symtab is made.
  void (*include_file)(void *sink, const char *name);
};

// The header at OFFSET in .debug_line, or null (after a complaint) when it
// cannot be read.
dwarf2_line_header *dwarf2_read_line_header(unsigned int offset, dwarf2_line_unit *cu);
void dwarf2_free_line_header(dwarf2_line_header *lh);
// dwarf2_free_line_header as a cleanup.
struct cleanup *make_cleanup_free_line_header(dwarf2_line_header *lh);

// Runs the program of LH.  With PST_FILENAME null the rows are recorded
// (record mode); otherwise only the files the program uses are marked and
// each one not named PST_FILENAME is handed to the unit's include_file.
void dwarf2_run_line_program(dwarf2_line_header *lh, const char *comp_dir, dwarf2_line_unit *cu,
                             const char *pst_filename);

// Makes the subfile of NAME (in DIRNAME, or null) current: an existing
// subfile named DIRNAME/NAME, else the builder's start_subfile (or the
// unit's own callback).
void dwarf2_line_start_subfile(dwarf2_line_unit *cu, const char *name, const char *dirname);

#endif
