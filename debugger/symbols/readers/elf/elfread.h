// The symbol reader of ELF object files: minimal symbols from the symbol
// table, the dynamic symbol table and the "@plt" entries of the procedure
// linkage table, the stabs-in-ELF section records, and the scan for the
// debug sections that the debug-information readers take over.
#ifndef DEBUGGER_ELFREAD_H
#define DEBUGGER_ELFREAD_H

#include <cstdint>

#include "debugger/base/utils.h"
#include "debugger/symbols/readers/stabs/dbxread.h"

struct objfile;
struct kox_section;

// One source file's section addresses for stabs in ELF, recorded from the
// special local symbols "Bbss.bss", "Ddata.data" and "Drodata.rodata".
struct stab_file_sections {
  const char *filename;
  stab_file_sections *next;
  int found;
  int num_sections;
  CORE_ADDR sections[1]; // num_sections slots
};

// The stabs readers' per-objfile data (stabs_objfile_info, dbxread.h);
// the ELF reader keeps its stabs section records in it.

// The debug sections of the file being read.
struct elf_debug_sections {
  int64_t dboffset; // ".debug"
  uint32_t dbsize;
  int64_t lnoffset; // ".line"
  uint32_t lnsize;
  kox_section *stabsect;
  kox_section *stabindexsect;
  kox_section *mdebugsect;
};

void elf_reader_new_init(objfile *objf);
void elf_reader_init(objfile *objf);
void elf_read_symbol_file(objfile *objf, int mainline);
void elf_reader_finish(objfile *objf);

// The debug sections found by the last elf_read_symbol_file.
const elf_debug_sections &elf_last_debug_sections(void);

void _initialize_elfread(void);

#endif
