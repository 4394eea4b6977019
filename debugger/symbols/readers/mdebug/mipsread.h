// The reader of ECOFF object files: their symbolic tables go to the mdebug
// reader, and a file of the MIPS architecture also gets minimal symbols
// from its dynamic symbol table.
#ifndef DEBUGGER_MIPSREAD_H
#define DEBUGGER_MIPSREAD_H

#include <cstdint>

#include "debugger/base/utils.h" // CORE_ADDR

struct objfile;

// The object-file flavour of ECOFF files.
constexpr int kox_flavour_ecoff_number = 3;
// The MIPS architecture in the object-file library's numbering.
constexpr int kox_arch_mips_number = 33;

void ecoff_reader_new_init(objfile *objf);
void ecoff_reader_init(objfile *objf);
void ecoff_reader_read(objfile *objf, int mainline);
void ecoff_reader_finish(objfile *objf);

// The four sections of a dynamic symbol table, as loaded.
struct ecoff_dynamic_sections {
  const unsigned char *dynsym, *dynstr, *dynamic, *got;
  uint64_t dynsym_size, dynstr_size, dynamic_size, got_size;
  bool big_endian;
};

// Minimal symbols from the dynamic symbol table of OBJF (a MIPS file);
// STRIPPED says the file has no regular symbol table.
void ecoff_dynamic_symbols_from(objfile *objf, const ecoff_dynamic_sections &secs, bool stripped);
void ecoff_read_dynamic_symbols(const CORE_ADDR *section_offsets, objfile *objf);

void _initialize_mipsread(void);

#endif
