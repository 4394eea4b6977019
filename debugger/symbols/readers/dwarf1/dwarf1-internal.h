// The DWARF 1 reader's entry record, its state and the operations its
// modules call on one another.  One unit is read at a time; the state is
// one record reached through dwarf1_state().
#ifndef DEBUGGER_DWARF1_INTERNAL_H
#define DEBUGGER_DWARF1_INTERNAL_H

#include <cstdint>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR
#include "utility/byte-reader.h"

struct objfile;
struct pending;
struct symbol;
struct type;
struct language_defn;

// Tags (DWARF 1 numbering).
enum dwarf1_tag {
  TAG_padding = 0,
  TAG_array_type = 1,
  TAG_class_type = 2,
  TAG_enumeration_type = 4,
  TAG_formal_parameter = 5,
  TAG_global_subroutine = 6,
  TAG_global_variable = 7,
  TAG_label = 10,
  TAG_lexical_block = 11,
  TAG_local_variable = 12,
  TAG_member = 13,
  TAG_pointer_type = 15,
  TAG_compile_unit = 17,
  TAG_string_type = 18,
  TAG_structure_type = 19,
  TAG_subroutine = 20,
  TAG_subroutine_type = 21,
  TAG_typedef = 22,
  TAG_union_type = 23,
};

// Attribute forms (the low 4 bits of an attribute code).
enum dwarf1_form {
  FORM_ADDR = 1,
  FORM_REF = 2,
  FORM_BLOCK2 = 3,
  FORM_BLOCK4 = 4,
  FORM_DATA2 = 5,
  FORM_DATA4 = 6,
  FORM_DATA8 = 7,
  FORM_STRING = 8,
};

// Attributes the reader keeps.
enum dwarf1_attribute {
  AT_sibling = 0x0012,
  AT_location = 0x0023,
  AT_name = 0x0038,
  AT_fund_type = 0x0055,
  AT_mod_fund_type = 0x0063,
  AT_user_def_type = 0x0072,
  AT_mod_u_d_type = 0x0083,
  AT_ordering = 0x0095,
  AT_subscr_data = 0x00a3,
  AT_byte_size = 0x00b6,
  AT_bit_offset = 0x00c5,
  AT_bit_size = 0x00d6,
  AT_short_element_list = 0x00f3,
  AT_element_list = 0x00f4,
  AT_stmt_list = 0x0106,
  AT_low_pc = 0x0111,
  AT_high_pc = 0x0121,
  AT_language = 0x0136,
  AT_member = 0x0142,
  AT_discr = 0x0152,
  AT_discr_value = 0x0163,
  AT_string_length = 0x0193,
  AT_comp_dir = 0x01b8,
  AT_producer = 0x0258,
  AT_prototyped = 0x0278,
  AT_start_scope = 0x02c6,
  AT_stride_size = 0x02e6,
  AT_src_info = 0x8016,
};

// No block, reference or position: block positions are offsets in the
// loaded bytes, which are never 0 for an attribute's block.
constexpr uint64_t DWARF1_NONE = 0;

// One entry with the attributes the reader keeps.
struct dwarf1_entry {
  uint64_t pos;    // offset of the entry in the loaded bytes
  uint32_t length; // of the whole entry
  uint32_t ref;    // offset of the entry in ".debug"
  uint16_t tag;

  bool has_sibling;
  uint32_t at_sibling;
  uint64_t at_location; // block positions (DWARF1_NONE: absent)
  const char *at_name;
  bool has_fund_type;
  uint16_t at_fund_type;
  uint64_t at_mod_fund_type;
  bool has_user_def_type;
  uint32_t at_user_def_type;
  uint64_t at_mod_u_d_type;
  uint32_t at_ordering;
  uint64_t at_subscr_data;
  bool has_byte_size;
  uint32_t at_byte_size;
  uint32_t at_bit_offset;
  uint32_t at_bit_size;
  bool short_element_list;
  uint64_t at_element_list;
  bool has_stmt_list;
  uint32_t at_stmt_list;
  bool has_at_low_pc;
  CORE_ADDR at_low_pc;
  CORE_ADDR at_high_pc;
  uint32_t at_language;
  const char *at_comp_dir;
  const char *at_producer;
  bool at_prototyped;

  // Results of the location evaluation.
  bool isreg;
  bool basereg_p;
  int basereg;
  bool optimized_out;
};

// Private part of each DWARF 1 partial symtab.
struct dwarf1_unit_location {
  int64_t dbfoff;    // file offset of ".debug"
  uint32_t dbroff;   // offset of the unit in ".debug"
  uint32_t dblength; // up to its sibling
  int64_t lnfoff;    // file offset of its ".line" fragment; 0: none
};

constexpr int DWARF1_FT_NUM = 29;
constexpr int DWARF1_LOCATION_STACK = 64;
// Deeper nesting of scopes, structure members or subscripts in a file is
// taken as damage.
constexpr int DWARF1_MAX_NESTING = 256;

struct dwarf1_read_state {
  objfile *objf = nullptr;
  const char *file_name = "";
  std::vector<unsigned char> dbbase; // the loaded ".debug" bytes
  uint32_t dbroff = 0;               // their offset in the section
  CORE_ADDR baseaddr = 0;
  byte_order order = byte_order::little;
  unsigned ptr_size = 4, long_size = 4;
  // The entry complaints name.
  uint32_t cur_ref = 0;
  const char *cur_name = nullptr;
  int diecount = 0;
  int cu_language = 0;
  const language_defn *cu_language_defn = nullptr;
  std::vector<type *> utypes;
  type *ftypes[DWARF1_FT_NUM] = {};
  std::vector<unsigned char> lnbase;
  pending **list_in_scope = nullptr;
  int depth = 0;
};

dwarf1_read_state &dwarf1_state();

// Entries (dwarf1-entries.cc).
void dwarf1_complain(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
uint64_t dwarf1_read_number(uint64_t pos, int size);
int64_t dwarf1_read_signed(uint64_t pos, int size);
int dwarf1_form_size(unsigned code);
// Reads the header of the entry at POS; false when the walk must end
// (a length below 4, or one that runs past the loaded bytes).
bool dwarf1_entry_header(uint64_t pos, dwarf1_entry &die);
void dwarf1_entry_attributes(dwarf1_entry &die);
// Where the entry after DIE lies: its sibling when that lies after it and
// not beyond END, else the entry's end.
uint64_t dwarf1_next_entry(const dwarf1_entry &die, uint64_t end);
const char *dwarf1_die_name(const dwarf1_entry *die);
// Makes DIE the entry that complaints name.
void dwarf1_set_current(const dwarf1_entry &die);

// Symbols and scopes (dwarf1-symbols.cc).
void dwarf1_process_entries(uint64_t start, uint64_t end);
symbol *dwarf1_new_symbol(dwarf1_entry &die);
// The value a location description computes (signed: frame offsets).
long dwarf1_eval_location(dwarf1_entry &die, uint64_t block);
void dwarf1_set_unit_language(const dwarf1_entry &die);
void dwarf1_note_producer(const char *producer);

// Types (dwarf1-types.cc).
type *dwarf1_fundamental_type(int id);
type *dwarf1_map_fund_type(unsigned fundtype);
type *dwarf1_entry_type(dwarf1_entry &die);
type *dwarf1_user_type_lookup(uint32_t ref);
type *dwarf1_user_type_install(uint32_t ref, type *t);
void dwarf1_read_struct_scope(dwarf1_entry &die, uint64_t end);
void dwarf1_read_enum_scope(dwarf1_entry &die);
void dwarf1_read_array_type(dwarf1_entry &die);
void dwarf1_read_pointer_type(dwarf1_entry &die);
void dwarf1_read_string_type(dwarf1_entry &die);
void dwarf1_read_function_type(dwarf1_entry &die);

#endif
