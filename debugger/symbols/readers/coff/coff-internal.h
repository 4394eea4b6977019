// The COFF reader's shared state and the operations its modules call on
// one another.  One read at a time: the state is one record, reached
// through coff_state(), and each read starts it afresh.
#ifndef DEBUGGER_COFF_INTERNAL_H
#define DEBUGGER_COFF_INTERNAL_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR
#include "kox/coff.h"

struct objfile;
struct symbol;
struct type;
struct symtab;

// Storage classes the reader tells apart.
enum coff_storage_class {
  C_EFCN = 255,
  C_NULL = 0,
  C_AUTO = 1,
  C_EXT = 2,
  C_STAT = 3,
  C_REG = 4,
  C_EXTDEF = 5,
  C_LABEL = 6,
  C_ULABEL = 7,
  C_MOS = 8,
  C_ARG = 9,
  C_STRTAG = 10,
  C_MOU = 11,
  C_UNTAG = 12,
  C_TPDEF = 13,
  C_USTATIC = 14,
  C_ENTAG = 15,
  C_MOE = 16,
  C_REGPARM = 17,
  C_FIELD = 18,
  C_BLOCK = 100,
  C_FCN = 101,
  C_EOS = 102,
  C_FILE = 103,
  C_LINE = 104,
  C_ALIAS = 105,
  C_HIDDEN = 106,
  C_THUMBEXT = 130,
  C_THUMBSTAT = 131,
  C_THUMBLABEL = 134,
  C_THUMBEXTFUNC = 150,
  C_THUMBSTATFUNC = 151,
};

// Derived-type codes of a type word.
enum { DT_NON = 0, DT_PTR = 1, DT_FCN = 2, DT_ARY = 3 };

// The reader's view of one symbol entry.
struct coff_entry {
  std::string name;
  int symnum;      // index of the entry in the table
  int numaux;      // 0..255
  CORE_ADDR value; // 32 bits
  int sclass;      // 0..255
  int secnum;      // 0 undefined, -1 absolute, -2 debugging
  unsigned type;   // 0 when it carries no type bits
};

// Everything one read works with.
struct coff_read_state {
  objfile *objf = nullptr;
  kox *abfd = nullptr;
  const char *file_name = ""; // for messages

  // Layout of the file's tables.
  uint32_t symbol_count = 0;
  uint32_t symesz = 18, auxesz = 18, linesz = 6;
  unsigned base_mask = 15, base_shift = 4, derived_mask = 0x30, derived_shift = 2;

  // The symbol table and the string table, read whole; the read position
  // in the symbol table is the entry number symnum.
  std::vector<unsigned char> symbols;
  std::vector<char> strings;
  int symnum = 0;

  // The line-number range of all sections, with one zeroed entry after it.
  std::vector<unsigned char> lines;
  int64_t line_start = 0;
  uint64_t line_size = 0;

  // Type numbers (symbol numbers of tags) to types.
  std::vector<type *> type_vector;
  // Typedefs of pointers to still-incomplete types, by name hash.
  std::vector<symbol *> opaque_chains[127];

  bool pe = false;
  std::string current_file;  // of the last ".file" entry
  int next_file_symnum = -1; // the entry after the last file's entries
  bool in_source_file = false;

  // The last function entry, until its ".bf" and ".ef".
  coff_entry fcn_entry;
  coff_decoded_aux fcn_aux{};
  CORE_ADDR fcn_start = 0;
  uint32_t fcn_line_ptr = 0;
  int fcn_first_line = 0;
  CORE_ADDR fcn_first_line_addr = 0;
  int block_depth = 0;

  // The functions of the file symtab being built, with their addresses.
  std::vector<std::pair<symbol *, CORE_ADDR>> function_symbols;

  // The range of the file symtab being built.
  CORE_ADDR file_start = 0, file_end = 0;
};

coff_read_state &coff_state();

// Entries, names and tables (coff-entries.cc).
void coff_load_symbol_table(coff_read_state &st, int64_t offset);
void coff_load_string_table(coff_read_state &st, int64_t offset);
void coff_scan_line_range(coff_read_state &st, int64_t &start, int64_t &end);
void coff_load_line_table(coff_read_state &st, int64_t start, uint64_t size);
// Reads the entry at symnum and its first auxiliary entry; symnum moves
// past both.
void coff_next_entry(coff_read_state &st, coff_entry &cs, coff_decoded_aux &aux);
std::string coff_aux_file_name(coff_read_state &st, const coff_decoded_aux &aux);
void coff_record_function_lines(coff_read_state &st, uint32_t file_ptr_, int first_line,
                                int last_line);
int coff_symbol_section_index(coff_read_state &st, const coff_entry &cs);
CORE_ADDR coff_text_offset(coff_read_state &st);
CORE_ADDR coff_section_offset(coff_read_state &st, int index);

// Type-word tests.
bool coff_is_function(const coff_read_state &st, unsigned word);
bool coff_is_pointer(const coff_read_state &st, unsigned word);
bool coff_is_array(const coff_read_state &st, unsigned word);
unsigned coff_decref(const coff_read_state &st, unsigned word);

// Symbols and types (coff-types.cc).
symbol *coff_make_symbol(coff_read_state &st, const coff_entry &cs, coff_decoded_aux &aux);
type *coff_type_from_word(coff_read_state &st, coff_entry &cs, unsigned word,
                          coff_decoded_aux &aux);
void coff_fix_opaque_types(coff_read_state &st, symtab *s);

#endif
