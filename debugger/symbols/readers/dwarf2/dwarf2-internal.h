// What the files of the DWARF 2 reader share among themselves and with no
// one else: the codes the object-file library's table does not name, the
// messages for damaged data, small helpers, and the routines one file of
// the folder calls in another.  dwarf2read.h is the reader's face to the
// rest of the debugger.
#ifndef DEBUGGER_DWARF2_INTERNAL_H
#define DEBUGGER_DWARF2_INTERNAL_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "kox/dwarf2-consts.h"
#include "utility/xmalloc.h"

struct dwarf2_line_unit;
struct objfile_data;

// Codes of later DWARF versions and of vendors that DWARF 2 producers emit
// and that the object-file library's table does not name.
enum : unsigned {
  DW_TAG_dwarf_procedure = 0x36,
  DW_TAG_restrict_type = 0x37,
  DW_TAG_interface_type = 0x38,
  DW_TAG_namespace = 0x39,
  DW_TAG_imported_module = 0x3a,
  DW_TAG_unspecified_type = 0x3b,
  DW_TAG_partial_unit = 0x3c,
  DW_TAG_imported_unit = 0x3d,
  DW_AT_allocated = 0x4e,
  DW_AT_associated = 0x4f,
  DW_AT_data_location = 0x50,
  DW_AT_stride = 0x51,
  DW_AT_entry_pc = 0x52,
  DW_AT_use_UTF8 = 0x53,
  DW_AT_extension = 0x54,
  DW_AT_ranges = 0x55,
  DW_AT_trampoline = 0x56,
  DW_AT_call_column = 0x57,
  DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59,
  DW_AT_GNU_vector = 0x2107,
  DW_OP_push_object_address = 0x97,
  DW_OP_call2 = 0x98,
  DW_OP_call4 = 0x99,
  DW_OP_call_ref = 0x9a,
  DW_OP_GNU_push_tls_address = 0xe0,
  DW_ATE_imaginary_float = 0x09,
  DW_LANG_Java = 0x0b,
  DW_LANG_Ada95 = 0x0d,
  DW_LANG_Fortran95 = 0x0e,
  DW_LANG_ObjC = 0x10,
};

// How deep reference chains (specifications, abstract origins, namespace
// extensions) are followed before the reader calls them cyclic.
constexpr int DWARF2_MAX_REF_CHAIN = 64;

// For the readers of single values and the loops over a DIE's attributes,
// the hottest code of a full read: inlined where they are used, so that an
// attribute costs no call (calls and returns are what an emulated run of
// the debugger pays most for).
#define DWARF2_INLINE inline __attribute__((always_inline))

static inline bool is_block_form(unsigned form)
{
  return form == DW_FORM_block || form == DW_FORM_block1 || form == DW_FORM_block2 ||
         form == DW_FORM_block4;
}

// ---- Errors and the value readers' slow paths (dwarf2-forms.cc).

// The name of the object file being read, for messages.
const char *module_name(void);
[[noreturn]] void dwarf2_truncated(const char *what);
[[noreturn]] void dwarf2_bad_address_size(const dwarf2_unit *unit);
[[noreturn]] void dwarf2_strp_outside(void);
uint64_t dwarf2_read_leb128_slow(const unsigned char *pos, const unsigned char *end,
                                 unsigned *bytes_read, bool is_signed);
// A block of SIZE bytes at POS, which must end by END.
dwarf2_block *dwarf2_make_block(dwarf2_unit *unit, const unsigned char *pos,
                                const unsigned char *end, uint64_t size);

// ---- DIEs (dwarf2-die.cc).

// The complaint for a reference attribute of another form; 0.
uint32_t dwarf2_not_a_reference(const dwarf2_attribute *attr);
// The position named by a DW_AT_sibling of the DIE at DIE_START, or null
// when it cannot be used (an absolute reference, or one that does not
// move forward inside the unit).
const unsigned char *dwarf2_sibling_target(const dwarf2_attribute *attr,
                                           const unsigned char *die_start, dwarf2_unit *unit);

// ---- Units and sections (dwarf2-units.cc, dwarf2read.cc).

// The key of the reader's record in each object file.
extern const struct objfile_data *dwarf2_read_objfile_data;
// The reader's data of OBJF, or null when the reader's key was never
// registered (then nothing is deferred).
static inline dwarf2_objfile_info *reader_info_of(objfile *objf)
{
  if (dwarf2_read_objfile_data == nullptr || !objfile_has_data_slot(objf, dwarf2_read_objfile_data))
    return nullptr;
  return static_cast<dwarf2_objfile_info *>(objfile_data(objf, dwarf2_read_objfile_data));
}
// Puts ENTRY's unit at the head of the loaded units.
void dwarf2_link_loaded(dwarf2_unit_entry *entry);
// Refuses a section whose SIZE bytes do not lie in the file.
void dwarf2_check_section_in_file(objfile *objf, const kox_section *sect, uint64_t size);

// ---- Partial DIEs and partial symbols (dwarf2-partial-dies.cc,
// dwarf2-psymtab.cc).

// The partial-symbol recorder, run for DIEs the partial pass does not keep
// (top-level typedefs, base types and subranges; enumerators of top-level
// enumerations).
void dwarf2_record_unkept_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit);

// Whether the partial pass uses the value of attribute NAME (rather than
// only stepping over it).
static DWARF2_INLINE bool partial_attr_used(uint32_t name)
{
  switch (name) {
  case DW_AT_name:
  case DW_AT_MIPS_linkage_name:
  case DW_AT_comp_dir:
  case DW_AT_low_pc:
  case DW_AT_high_pc:
  case DW_AT_location:
  case DW_AT_language:
  case DW_AT_external:
  case DW_AT_declaration:
  case DW_AT_abstract_origin:
  case DW_AT_specification:
  case DW_AT_extension:
  case DW_AT_sibling:
  case DW_AT_ranges:
  case DW_AT_stmt_list: return true;
  default: return false;
  }
}

// Whether the partial symbol of a DIE with TAG is named within the scope
// that the DIE's chain of specifications ends in.
constexpr bool dwarf2_tag_takes_scope(unsigned tag)
{
  switch (tag) {
  case DW_TAG_class_type:
  case DW_TAG_enumeration_type:
  case DW_TAG_structure_type:
  case DW_TAG_typedef:
  case DW_TAG_union_type:
  case DW_TAG_enumerator:
  case DW_TAG_namespace: return true;
  default: return false;
  }
}

// Whether the partial pass keeps DIEs with TAG (it skips the others whole).
static inline bool partial_die_interesting(unsigned tag)
{
  switch (tag) {
  case DW_TAG_class_type:
  case DW_TAG_enumeration_type:
  case DW_TAG_structure_type:
  case DW_TAG_typedef:
  case DW_TAG_union_type:
  case DW_TAG_subrange_type:
  case DW_TAG_base_type:
  case DW_TAG_enumerator:
  case DW_TAG_subprogram:
  case DW_TAG_variable:
  case DW_TAG_namespace: return true;
  default: return false;
  }
}

// Works out ABBREV's skip plan (see dwarf2_abbrev) for UNIT's sizes.
void dwarf2_make_skip_plan(dwarf2_abbrev *abbrev, const dwarf2_unit *unit);
// The names of a unit's partial symbols as a search by regular expression
// matches them, where they are the names of its DIEs themselves (a C
// unit's, unless a namespace gives some a scope): some more than once, by
// the kind of symbol they name.
enum dwarf2_name_kind : uint8_t { DWARF2_FUNCTION_NAMES, DWARF2_DATA_NAMES, DWARF2_TYPE_NAMES };
struct dwarf2_symbol_names {
  std::vector<const char *> names[3]; // by dwarf2_name_kind
  bool known;
};
// Whether the partial scan of UNIT, whose own DIE TOP ends at AFTER, may
// wait: run later it gives the symbols and the text range it gives now,
// and reports nothing.  When LEADS is given, it takes the leads
// (name_lead_key) of every name the unit's symbols may be looked up by,
// some more than once, and FUNCTIONS the address of each function symbol
// the scan will enter (before the text offset).  NAMES, when given too
// (for a C unit), takes in place of the leads every name of a DIE that
// may name a symbol, unless a namespace gives some a scope: KNOWN is then
// unset, and LEADS taken.  Of a C++ mangled name LEADS takes only its own
// lead, and PENDING the index of the name, whose demangled lead waits
// (psymtab_wait_for_lead).
bool dwarf2_unit_scan_can_wait(const dwarf2_partial_die *top, const unsigned char *after,
                               dwarf2_unit *unit, std::vector<uint32_t> *leads,
                               std::vector<uint32_t> *pending,
                               std::vector<psymtab_function> *functions,
                               dwarf2_symbol_names *names = nullptr);
// The name the partial scan gives a structure or class without one.
extern const char dwarf2_anonymous_class_name[];
// Forgets the leads of names found in the scan of a file.
void dwarf2_forget_lead_cache();
// Reads the unit's first DIE, at FIRST, into TOP and takes the unit's
// language from it; the position after its attributes.
const unsigned char *dwarf2_read_unit_die(dwarf2_partial_die *top, const unsigned char *first,
                                          dwarf2_unit *unit);
// The text section's offset in the objfile being read.
CORE_ADDR dwarf2_text_offset_of(objfile *objf);

// ---- Included files (dwarf2-includes.cc).

// The line-program reader's view of UNIT.
void dwarf2_line_unit_for(dwarf2_line_unit *lu, dwarf2_unit *unit, CORE_ADDR text_offset);
// Gives PST, the partial symtab of UNIT whose own DIE is TOP, the partial
// symtabs of the files its line program names, now or once the objfile's
// partial symtabs are walked in full.
void dwarf2_include_files_of(dwarf2_partial_die *top, partial_symtab *pst, dwarf2_unit *unit);

// ---- Types (dwarf2-types.cc, dwarf2-classes.cc).

// LEN zeroed bytes that live as long as type T.
static inline void *type_zalloc(type *t, size_t len)
{
  void *p = TYPE_OBJFILE(t) != nullptr ? objfile_obstack_alloc(TYPE_OBJFILE(t), len) : xmalloc(len);
  memset(p, 0, len);
  return p;
}

static inline char *objfile_strdup(objfile *objf, const char *s)
{
  return s == nullptr ? nullptr : objfile_obstack_savestring(objf, s, strlen(s));
}

// OBJF's one shared copy of S, for a name kept as long as the objfile and
// never written: equal names of many units take one copy.
static inline char *objfile_intern(objfile *objf, const char *s)
{
  return s == nullptr ? nullptr : objfile_intern_string(objf, s, strlen(s));
}

static inline int unit_is_cplus_or_java(const dwarf2_unit *unit)
{
  return unit->language == language_cplus || unit->language == language_java;
}

static inline int attr_int(dwarf2_die *die, uint32_t name, int dflt, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, name, unit);
  return attr == nullptr ? dflt : static_cast<int>(DW_UNSND(attr));
}

// DIE's type, built by read_type_die when not built yet.
type *dwarf2_build_type_of_die(dwarf2_die *die, dwarf2_unit *unit);
void dwarf2_read_class_type(dwarf2_die *die, dwarf2_unit *unit);
// The type of DOMAIN's method declared by DIE: a method type of DOMAIN,
// one for the class's methods of the same return and parameter types.  A
// request for DIE's type while its parameters are read leaves it the
// function type that request made.
void dwarf2_read_method_type(dwarf2_die *die, type *domain, dwarf2_unit *unit);
CORE_ADDR dwarf2_decode_member_location(dwarf2_attribute *attr, dwarf2_unit *unit);
// Whether NAME is the name of a virtual table pointer in UNIT's language.
bool dwarf2_is_vptr_name(const char *name, dwarf2_unit *unit);
const char *dwarf2_namespace_name(dwarf2_die *die, int *anonymous, dwarf2_unit *unit);

// ---- Types shared between units (dwarf2-sharing.cc).

// The type an earlier unit built that is what the builders would make of
// DIE (a class, structure, union or enumeration named TAG_NAME) now, in
// every respect a reader of the type sees; null when there is none.
// When one is found, DIE and the DIEs of the types it reaches have their
// types.  Called by the builder before it builds DIE's type itself; *KEY
// is what the builder offers the type it builds under (0: nothing).
type *dwarf2_shared_type(dwarf2_die *die, const char *tag_name, dwarf2_unit *unit, uint64_t *key);
// Offers T, just built under KEY, to the units read after UNIT's symtab
// is done.
void dwarf2_offer_type(type *t, uint64_t key, dwarf2_unit *unit);
// UNIT's symtab is done: the types it offered may be shared from now on.
void dwarf2_publish_unit_types(dwarf2_unit *unit);
void dwarf2_free_unit_sharing(dwarf2_unit *unit);
void dwarf2_free_shared_types(dwarf2_objfile_info *info);

// ---- Full symbols and the expansion queue (dwarf2-symbols.cc).

// Non-zero while a partial symtab is being expanded, the only time units
// are queued.
extern int dwarf2_expanding;
void dwarf2_queue_unit(dwarf2_unit_entry *entry);
// The range list at OFFSET in .debug_ranges, read with the unit's base
// address: the union of its ranges in *UNION_LOW..*UNION_HIGH and its first
// non-empty range (the one a function's code is entered by) in
// *FIRST_LOW..*FIRST_HIGH.  False, with a complaint where the list is
// damaged, when it holds no range.
bool dwarf2_read_range_list(uint64_t offset, dwarf2_unit *unit, CORE_ADDR *union_low,
                            CORE_ADDR *union_high, CORE_ADDR *first_low, CORE_ADDR *first_high);
// The integer of a constant-value attribute of one of the data forms,
// for an object of type T; false for the other forms.
bool dwarf2_const_value_integer(dwarf2_attribute *attr, type *t, LONGEST *out);

#endif
