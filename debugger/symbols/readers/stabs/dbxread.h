// The stabs reader's first layer: the stab records of an a.out symbol
// table or of a ".stab" section with its string table, the partial pass
// that cuts them into one partial symtab per compilation unit, and the
// entry points through which the ELF and other container readers hand
// their stab sections over.
#ifndef DEBUGGER_DBXREAD_H
#define DEBUGGER_DBXREAD_H

#include <cstdint>
#include <vector>

#include "debugger/base/utils.h"

struct objfile;
struct kox_section;
struct partial_symtab;
struct stab_file_sections;
struct type;

// Bytes of one stab record.
constexpr int STAB_RECORD_SIZE = 12;

// One header file met in the units already expanded: the types numbered
// in it are shared by every unit that includes it (N_EXCL).
struct stabs_header_file {
  char *name;
  long instance;
  type **vector;
  int length;
};

// The objfile's reader data, zeroed when allocated (by the ELF reader for
// ELF files, by stabs_reader_init for a.out files).
struct stabs_objfile_info {
  stab_file_sections *stab_section_info; // the ELF reader's section records
  CORE_ADDR text_addr;
  uint32_t text_size;
  uint32_t symcount;
  char *stringtab; // with one NUL byte after its last byte
  uint32_t stringtab_size;
  int64_t symtab_offset;
  int symbol_size;
  stabs_header_file *header_files;
  int n_header_files;
  int n_allocated_header_files;
  kox_section *text_section;
  kox_section *data_section;
  kox_section *bss_section;
  kox_section *stab_section;
  // A COFF file's stab sections when it has more than one: their records
  // make one area, in this order (heap array; null with one section).
  kox_section **stab_sections;
  int n_stab_sections;
};

// Where the symbol and string tables of OBJF's a.out file lie: the file
// offset and size in bytes of the symbol table, the file offset of the
// string table (0: none).
void stabs_aout_symtab_location(objfile *objf, int64_t *symoff, uint64_t *symsize, int64_t *stroff);

// The reader data of OBJF, or null.
stabs_objfile_info *stabs_info(objfile *objf);
// The records of INFO's stab area with their relocations applied, in a
// buffer the caller frees with xfree; null when no stab section has
// relocations (the records are read from the file as they stand).
unsigned char *stabs_relocated_area(objfile *objf, const stabs_objfile_info *info);
// Frees OBJF's reader data and everything it holds.
void stabs_free_objfile_info(objfile *objf);

// Where one partial symtab's records lie.
struct stabs_unit_location {
  int64_t ldsymoff; // offset of the first record in the stab area
  int64_t ldsymlen; // bytes of the unit's records
  int symbol_size;
  int64_t symbol_offset; // the stab area's file position
  int64_t string_offset;
  uint32_t file_string_offset; // the unit's string-table base
};

// The a.out reader.
void stabs_reader_new_init(objfile *objf);
void stabs_reader_init(objfile *objf);
void stabs_read_symbol_file(objfile *objf, int mainline);
void stabs_reader_finish(objfile *objf);

// The stabs of an ELF file: STABSECT with the string table of STRSIZE
// bytes at file offset STROFFSET.
void elfstab_build_psymtabs(objfile *objf, int mainline, kox_section *stabsect, int64_t stroffset,
                            uint32_t strsize);
// The stabs of a COFF or PE file: the records of STABSECTS, in order,
// with the string table of STRSIZE bytes at file offset STROFFSET; the
// code lies at [TEXTADDR, TEXTADDR + TEXTSIZE).
void coffstab_build_psymtabs(objfile *objf, int mainline, CORE_ADDR textaddr, uint32_t textsize,
                             const std::vector<kox_section *> &stabsects, int64_t stroffset,
                             uint32_t strsize);
// The stabs of any other container: the named sections.
void stabsect_build_psymtabs(objfile *objf, int mainline, const char *stab_name,
                             const char *stabstr_name, const char *text_name);

partial_symtab *end_psymtab(partial_symtab *pst, char **include_list, int num_includes,
                            int64_t capping_symbol_offset, CORE_ADDR capping_text,
                            partial_symtab **dependency_list, int number_dependencies,
                            int textlow_not_set);

void init_header_files(void);
void free_header_files(void);

// Reading state shared with the full pass.
// The index of the record being read, within the area being read.
extern int symnum;
// Returns the name of the next record (for names continued over records).
extern char *(*next_symbol_text_func)(objfile *);
// Set for stabs that come in sections (every unit has a header record).
extern int processing_acc_compilation;
// Whether N_SLINE, N_LBRAC and N_RBRAC values are relative to the
// function's start, and whether the file still has relocations; both are
// computed for each read.
extern int block_address_function_relative;
extern int symfile_relocatable;

// The stab records of the current area: [area, area_end).
struct stabs_area {
  const unsigned char *records;
  uint32_t count;
  uint32_t next; // index of the next record to read
  bool big_endian;
};
extern stabs_area current_stab_area;

// One decoded record.
struct stab_record {
  uint32_t strx;
  unsigned char type;
  unsigned char other;
  int desc; // the 16-bit descriptor, signed
  CORE_ADDR value;
};
// Decodes record INDEX of the current area.
void stabs_decode_record(uint32_t index, stab_record *rec);
// The name of REC through the current string table and base; a bad
// offset gives a complaint and "<bad string table offset>".
char *stabs_record_name(const stab_record *rec, objfile *objf);
// The current file string-table base.
extern uint32_t file_string_table_offset;

// The current header-file list of the unit being read.
extern int *this_object_header_files;
extern int n_this_object_header_files;
extern int n_allocated_this_object_header_files;
// Notes header-file table entry I for the current unit.
void add_this_object_header_file(int i);
// Appends a new header-file entry for (NAME, INSTANCE) to OBJF's table
// and notes it for the current unit.
void add_new_header_file(objfile *objf, const char *name, long instance);
// Notes the existing entry of (NAME, INSTANCE); a complaint when there
// is none.
void add_old_header_file(objfile *objf, const char *name, long instance);

// The address of function NAME (up to its ':') from the minimal symbols
// of FILENAME (null: any file), else 0.
CORE_ADDR stabs_function_address_from_minimal(const char *name, const char *filename,
                                              objfile *objf);

// The load offset of section index INDEX of the symbols being read; WHAT
// names the index in the error for an unset one.
CORE_ADDR stabs_section_offset(const CORE_ADDR *offsets, int index, const char *what);

// Gives PST the section addresses the ELF reader recorded for its file.
void elfstab_offset_sections(objfile *objf, partial_symtab *pst);

// Recomputes the per-read flags above for OBJF.
void stabs_set_read_flags(objfile *objf);
// The name of the next record of the current area (continued names).
char *stabs_next_symbol_text(objfile *objf);
// Makes the current area the records [OFFSET, OFFSET + LENGTH) of the
// unit area of LOC, read into BUFFER or taken from RELOCATED (the
// relocated stab section) when given.
void stabs_load_unit_records(objfile *objf, const stabs_unit_location *loc, int64_t offset,
                             uint64_t length, std::vector<unsigned char> &buffer,
                             const unsigned char *relocated);
// Processes one debugger stab of the unit being built.
void process_one_symbol(int type, int desc, CORE_ADDR valu, char *name,
                        const CORE_ADDR *section_offsets, objfile *objf);

// The expansion of a stabs partial symtab (the full pass).
void stabs_psymtab_to_symtab(partial_symtab *pst);

void _initialize_dbxread(void);

#endif
