// The DWARF 2 reader.  The ELF reader asks dwarf2_has_info whether an
// object file carries DWARF 2 sections and then calls dwarf2_build_psymtabs,
// which scans ".debug_info" unit by unit and makes one partial symtab per
// compilation unit.  Full symbols are read per unit on demand, when a
// partial symtab is expanded.
//
// Every byte of the debug sections is untrusted: each read is checked
// against the end of its unit or section, and damage is a "Dwarf Error"
// naming the module (or, where the reader can go on, a complaint).
#ifndef DEBUGGER_DWARF2READ_H
#define DEBUGGER_DWARF2READ_H

#include <cstdint>
#include <utility>
#include <unordered_set>
#include <vector>

#include "debugger/base/utils.h" // CORE_ADDR

struct objfile;
struct kox_section;
struct objalloc;
struct type;
struct partial_symtab;
struct language_defn;
struct cmd_entry;
struct pending;

// ---------------------------------------------------------------------------
// Entries and attributes.

struct dwarf2_attr_spec {
  uint32_t name; // DW_AT_*
  uint32_t form; // DW_FORM_*
};

// What the partial reader does with one stretch of a DIE's attributes.
// An abbreviation's plan is made once, when its table is read, so that
// each DIE of it is decoded without looking at names and forms again.
enum dwarf2_partial_op : uint8_t {
  DWARF2_PARTIAL_SKIP,          // step over SIZE bytes: a run of unused fixed-size values
  DWARF2_PARTIAL_NAME_STRP,     // DW_AT_name in DW_FORM_strp
  DWARF2_PARTIAL_NAME_STRING,   // DW_AT_name in DW_FORM_string
  DWARF2_PARTIAL_LOW_ADDR,      // DW_AT_low_pc in DW_FORM_addr
  DWARF2_PARTIAL_HIGH_ADDR,     // DW_AT_high_pc in DW_FORM_addr
  DWARF2_PARTIAL_EXTERNAL_FLAG, // DW_AT_external in DW_FORM_flag or DW_FORM_data1
  DWARF2_PARTIAL_SIBLING_REF4,  // DW_AT_sibling in DW_FORM_ref4
  DWARF2_PARTIAL_ATTR,          // attribute ATTR, taken by the general path
};

struct dwarf2_partial_step {
  uint8_t op;    // dwarf2_partial_op
  uint16_t attr; // index of the (first) attribute in the abbreviation
  uint32_t size; // bytes of a DWARF2_PARTIAL_SKIP run
};

// Marks a value an abbreviation's fixed layout does not have.
constexpr uint16_t DWARF2_NO_VALUE = 0xffff;

constexpr unsigned DWARF2_SKIP_MEASURED = 6;

struct dwarf2_abbrev {
  // What the readers look at for every DIE they meet comes first, within
  // the first 40 bytes: the tag, the waiting pass's facts, the sizes of
  // the fixed layouts and the offsets of the values in them.
  uint32_t number;
  uint32_t tag;
  uint16_t has_children;
  uint16_t num_attrs;
  // What the waiting pass (dwarf2-waiting.cc) works out once of the tag
  // and of the plans, for each DIE it meets of this abbreviation (zero
  // until then).
  uint8_t wait_facts, wait_tag_facts;
  // The partial pass keeps DIEs of this tag (else it skips them whole).
  uint8_t partial_interesting;
  // A fixed layout: every value has a size the abbreviation alone gives
  // (FIXED_SIZE bytes in all), and the partial reader uses none but a name
  // and a linkage name in .debug_str, the external and declaration flags,
  // the two addresses, a ref4 sibling and a ref4 specification (or
  // abstract origin, or extension), each at most once.  A DIE of such an abbreviation
  // whose bytes all lie in its unit is decoded by the offsets of those
  // values (DWARF2_NO_VALUE: absent), with one bounds check.
  uint8_t partial_fixed;
  // Skipping a DIE of this abbreviation: with SKIP_FIXED every value has a
  // size the abbreviation alone gives, SKIP_SIZE bytes in all, and the DIE
  // has at most one DW_AT_sibling, a ref4 at SKIP_SIBLING_AT
  // (DWARF2_NO_VALUE: none).  Worked out when first needed.
  uint32_t skip_size;
  uint32_t fixed_size;
  uint16_t name_at, external_at, declaration_at, low_at, high_at, sibling_at, linkage_at, spec_at;
  dwarf2_attr_spec *attrs; // in the abbreviation table's block
  // The partial reader's plan (room for it in the same block, the plan
  // made when the partial reader first meets the abbreviation: most
  // abbreviations are of DIEs it skips), and whether the abbreviation
  // has a DW_AT_type attribute.
  dwarf2_partial_step *partial_plan;
  uint16_t partial_steps;
  uint8_t partial_plan_made;
  uint8_t has_type_attr;
  // The sibling comes before the names, so that a damaged DIE reports
  // what the attribute-by-attribute reading reports, in its order.
  uint8_t sibling_first;
  uint8_t skip_plan_made, skip_fixed;
  uint16_t skip_sibling_at;
  // A DIE without children or sibling whose values are of fixed sizes but
  // for SKIP_MEASURED (at most DWARF2_SKIP_MEASURED) inline strings, 1-byte
  // blocks and one-byte LEB128 numbers: before each of those, and after
  // the last, a run of SKIP_RUN bytes of fixed sizes.  Zero when the
  // abbreviation has no such plan.
  uint8_t skip_measured;
  uint8_t skip_form[DWARF2_SKIP_MEASURED];
  uint16_t skip_run[DWARF2_SKIP_MEASURED + 1];
  // The full reader's plan, worked out when it first meets the
  // abbreviation: with FULL_FIXED every value is of a form of a fixed
  // size (FULL_SIZE bytes in all) that it reads in place, none of them an
  // address of another unit; FULL_ATTR_MASK and FULL_SPEC_INDEX are what
  // each DIE of the abbreviation takes as its attr_mask and spec_index.
  uint8_t full_plan_made, full_fixed;
  int16_t full_spec_index;
  uint32_t full_size;
  uint64_t full_attr_mask;
};
// The sizes of a unit's DIE hash (powers of two; see make_die_hash).
constexpr uint32_t DWARF2_DIE_HASH_MIN = 1024, DWARF2_DIE_HASH_MAX = 1u << 18;
constexpr int DWARF2_FT_NUM = 29; // fundamental type ids 0..28

struct dwarf2_block {
  uint32_t size;
  const unsigned char *data; // in place in the section buffer
};

// One attribute value.  Constants are kept in 64 bits so that 8-byte data
// and long LEB128 numbers keep their value; addresses and .debug_info
// offsets are stored in the unsigned member.
struct dwarf2_attribute {
  uint32_t name;
  uint32_t form; // the real form (DW_FORM_indirect resolved)
  union {
    uint64_t unsnd;
    int64_t snd;
    const char *str; // null for an empty string
    dwarf2_block *blk;
  } u;
};

#define DW_UNSND(attr) ((attr)->u.unsnd)
#define DW_SND(attr) ((attr)->u.snd)
#define DW_STRING(attr) ((attr)->u.str)
#define DW_BLOCK(attr) ((attr)->u.blk)
#define DW_ADDR(attr) (static_cast<CORE_ADDR>((attr)->u.unsnd))

struct dwarf2_die {
  uint32_t tag; // 0 for the null entry that ends a sibling list
  uint32_t abbrev;
  uint32_t offset; // in .debug_info
  uint32_t num_attrs;
  dwarf2_attribute *attrs; // on the unit's DIE pool
  // Bit (name % 64) for every attribute the DIE has, so that most asks
  // for an attribute it lacks need no scan; and the index of its last
  // DW_AT_specification or DW_AT_abstract_origin, or -1.
  uint64_t attr_mask;
  int spec_index;
  dwarf2_die *next_ref; // same DIE-hash chain
  dwarf2_die *child;
  dwarf2_die *sibling;
  dwarf2_die *parent;
  struct type *type;
  // How many builds of this DIE's type are under way, so that a DIE whose
  // type refers back to itself is noticed instead of recursing forever.
  uint8_t building_type;
  // Set while the parameters of this function's type are read before the
  // type is made (to find an equal one of the unit): a request for the
  // type meanwhile makes it at once.
  uint8_t reading_params;
  // Set when the DIE took its type from an earlier unit (see
  // dwarf2-sharing.cc): the type is complete, and processing the DIE's
  // scope fills nothing in.
  uint8_t type_shared;
  // While a comparison with another unit's type takes the DIE for that
  // type: its place on the comparison's stack plus one; else 0.
  uint32_t share_mark;
};

// ---------------------------------------------------------------------------
// Units.

struct dwarf2_unit;
struct dwarf2_partial_die;

// Types built for a unit's DIEs, by DIE offset, in the objfile's pool: the
// types of the unit's own expansion in two arrays of exactly their number,
// sorted by offset, and those built later (when the unit is read again for
// another unit's references) in an open-addressed table.
struct dwarf2_type_table {
  struct slot {
    uint32_t offset;
    struct type *type; // null: an empty slot
  };
  uint32_t num_kept;
  uint32_t *kept_offsets;
  struct type **kept_types;
  uint32_t size; // a power of two, or 0 before the first later type
  uint32_t count;
  slot *slots;
};

// A unit's function and method types by hash: open addressing, grown by
// doubling, on the heap while the unit is read.
struct dwarf2_function_types {
  struct slot {
    uint64_t hash;
    struct type *type; // null: an empty slot
  };
  std::vector<slot> slots; // a power of two of them
  size_t count = 0;
};

struct dwarf2_unit_entry {
  uint32_t offset; // of the initial length field in .debug_info
  uint32_t length; // including the initial length field
  unsigned queued : 1;
  dwarf2_unit *unit; // in memory, or null
  dwarf2_type_table *type_hash;
  partial_symtab *psymtab;
};

struct dwarf2_unit_header {
  uint32_t unit_length;
  uint16_t version;
  uint32_t abbrev_offset;
  uint8_t address_size;
  uint8_t signed_addr_p;
  uint8_t offset_size;         // 4 or 8
  uint8_t initial_length_size; // 4, 8 or 12
  uint32_t offset;             // of the unit in .debug_info
  const unsigned char *unit_start;
  const unsigned char *first_die;
  CORE_ADDR base_address;
  int base_known;
};

struct dwarf2_function_range {
  const char *name;
  CORE_ADDR lowpc, highpc;
  int seen_line;
  dwarf2_function_range *next;
};

// The body of a class (DIE) whose children the partial scan stepped over,
// from START to its sibling at END: its DIEs are read, with the DIEs
// others may refer to in ENTRIES by offset, when a reference names one.
struct dwarf2_class_body {
  dwarf2_class_body(uint32_t from, uint32_t to, dwarf2_partial_die *of)
      : start(from), end(to), die(of)
  {
  }
  uint32_t start, end;
  dwarf2_partial_die *die;
  bool read = false;
  std::vector<std::pair<uint32_t, dwarf2_partial_die *>> entries;
};

struct dwarf2_unit {
  struct objfile *objfile;
  dwarf2_unit_header header;
  dwarf2_function_range *first_fn, *last_fn, *cached_fn;
  int language; // enum language
  const struct language_defn *language_defn;
  const char *producer;
  pending **list_in_scope;
  type *ftypes[DWARF2_FT_NUM];
  // The abbreviation table, null outside a read: its entries (by
  // number when ABBREV_BY_NUMBER is null) and, when the numbers are dense,
  // the entry of each number below ABBREV_INDEX_SIZE (null for a number
  // the table lacks).  One block holds them all.
  dwarf2_abbrev *abbrevs;
  uint32_t num_abbrevs;
  uint32_t abbrev_index_size;
  dwarf2_abbrev **abbrev_by_number;
  void *abbrev_block;
  // The kept partial DIEs that others may refer to, by offset in
  // ascending order (DIEs are read in order, so entries are appended).
  std::vector<std::pair<uint32_t, dwarf2_partial_die *>> *partial_die_table;
  // The bodies of the classes whose children the partial scan stepped over
  // (null: it steps over none), and the one whose DIEs it is reading.
  std::vector<dwarf2_class_body> *class_bodies;
  dwarf2_class_body *reading_body;
  objalloc *pool;
  // The full DIEs and their attributes, made and released together.
  objalloc *die_pool;
  dwarf2_unit_entry *read_in_chain; // next unit entry on loaded_units
  dwarf2_unit_entry *entry;         // back pointer, null when detached
  int last_used;
  // DIE_HASH_MASK + 1 chains of full DIEs by offset, on the pool; made
  // when the first DIE is entered (units only scanned for partial symbols
  // never need it).
  dwarf2_die **die_hash;
  uint32_t die_hash_mask;
  dwarf2_die *dies;
  std::unordered_set<dwarf2_unit_entry *> *dependencies;
  // The types built for this unit's DIEs while its symtab is first built,
  // in the order they were made; dwarf2_keep_unit_types files them.
  std::vector<dwarf2_type_table::slot> *new_types;
  // The functions' types made for the unit's subprogram DIEs, by a hash of
  // their return and parameter types, for the functions of equal types to
  // share one.
  dwarf2_function_types *function_types;
  // The types the unit offers to later units and its failed comparisons
  // (dwarf2-sharing.cc), on the heap while the unit is read.
  struct dwarf2_unit_sharing *sharing;
  unsigned mark : 1;
  unsigned has_namespace_info : 1;
};

struct dwarf2_partial_die {
  uint32_t offset;
  uint16_t tag;
  uint8_t language;
  unsigned has_children : 1;
  unsigned is_external : 1;
  unsigned is_declaration : 1;
  unsigned has_type : 1;
  unsigned has_specification : 1;
  // DW_AT_MIPS_linkage_name was seen (and named the DIE).
  unsigned has_linkage_name : 1;
  unsigned has_stmt_list : 1;
  unsigned has_pc_info : 1;
  unsigned scope_set : 1;
  // DW_AT_ranges was seen: ranges_offset is its offset in .debug_ranges.
  unsigned has_ranges : 1;
  // Set while the DIE is being completed, so that a specification chain
  // that comes back to itself stops.
  unsigned completing : 1;
  // SCOPE is text that stays for the whole scan of the file: a name in
  // its sections, or one joined from such names (see intern_joined).
  unsigned scope_stable : 1;
  const char *name;
  const char *dirname;
  const char *scope;
  dwarf2_block *locdesc;
  CORE_ADDR lowpc, highpc;
  const unsigned char *sibling;
  uint32_t spec_offset;
  uint32_t line_offset;
  uint64_t ranges_offset;
  dwarf2_partial_die *die_parent, *die_child, *die_sibling;
  // The DIE of the same unit that the specification points to, once
  // looked up.
  dwarf2_partial_die *spec_die;
};

// The reader's record of one object file.
struct dwarf2_objfile_info {
  uint32_t info_size, abbrev_size, line_size, pubnames_size, aranges_size, loc_size, macinfo_size,
      str_size, ranges_size, frame_size, eh_frame_size;
  const unsigned char *info_buffer, *abbrev_buffer, *line_buffer, *str_buffer, *macinfo_buffer,
      *ranges_buffer, *loc_buffer;
  dwarf2_unit_entry **all_comp_units;
  int n_comp_units;
  dwarf2_unit_entry *loaded_units;
  // The file these sections belong to and its byte order.
  struct objfile *objfile;
  int big_endian;
  // .debug_loc and .debug_macinfo, read when the first location list or
  // macro table is met: scanning the units for partial symbols needs
  // neither.
  struct kox_section *loc_section;
  struct kox_section *macinfo_section;
  // Which blocks of loc_buffer have been read (one flag per block of
  // DWARF2_LOC_BLOCK bytes), when the section is read piecemeal.
  unsigned char *loc_blocks_read;
  // The units whose included files still wait for their partial symtabs
  // (made when the objfile's partial symtabs are first walked in full), in
  // the order of the units; null when none wait.
  std::vector<struct dwarf2_include_scan> *include_scans;
  // The location records of the file's symbols whose locations are single
  // expressions, found by their bytes (on the heap, made on first use):
  // the variables and parameters of a program's functions share a few
  // frame offsets.
  struct dwarf2_expr_table *expr_locations;
  // Set when a unit's abbreviations let a DIE name a DIE of another unit.
  // Every unit's table is read by the partial scan, before any unit is
  // expanded, and a unit is only read in full for its own expansion or
  // for a reference; so while this is clear, no expanded unit is read
  // again, and the types of its DIEs are not kept by offset.
  int refers_across_units;
  // The scan's caches, kept while some units wait for their scan (on the
  // heap, freed with the last of them or with the objfile).
  struct dwarf2_waiting_scans *waiting_scans;
  // The classes and enumerations the expanded units built, for later units
  // to take (dwarf2-sharing.cc); on the heap, made with the first.
  struct dwarf2_shared_types *shared_types;
};

// Frees INFO's kept scan caches.
void dwarf2_free_waiting_scans(dwarf2_objfile_info *info);

// What finding one unit's included files needs once its scan is over.
struct dwarf2_include_scan {
  struct partial_symtab *pst;
  uint32_t line_offset;
  uint8_t address_size;
  uint8_t signed_addr;
};

// Makes the partial symtabs of the included files that OBJF's units left
// waiting.
void dwarf2_make_include_psymtabs(struct objfile *objf);

// Frees TABLE (null is ignored); the records it finds live in their
// objfile's pool.
void dwarf2_free_expr_table(dwarf2_expr_table *table);

extern dwarf2_objfile_info *dwarf2_per_objfile;

extern kox_section *dwarf_info_section, *dwarf_abbrev_section, *dwarf_line_section,
    *dwarf_pubnames_section, *dwarf_aranges_section, *dwarf_loc_section, *dwarf_macinfo_section,
    *dwarf_str_section, *dwarf_ranges_section, *dwarf_frame_section, *dwarf_eh_frame_section;

// The setting "maintenance set dwarf2 max-cache-age".
extern int dwarf2_unit_cache_age_limit;

// ---- Object files.
int dwarf2_has_info(objfile *objf);
void dwarf2_build_psymtabs(objfile *objf, int mainline);
// The read-in routine of every partial symtab the reader makes.
void dwarf2_expand_psymtab(partial_symtab *pst);
const unsigned char *dwarf2_read_section(objfile *objf, kox_section *sect);

// ---- Primitive readers.  Each reads at POS and fails with a Dwarf Error
// when the value does not end by END.
uint64_t dwarf2_read_fixed(const unsigned char *pos, const unsigned char *end, unsigned size,
                           int is_signed);
CORE_ADDR read_address(const unsigned char *pos, const unsigned char *end, dwarf2_unit *unit,
                       unsigned *bytes_read);
uint64_t read_offset(const unsigned char *pos, const unsigned char *end,
                     const dwarf2_unit_header *cu_header, unsigned *bytes_read);
uint64_t dwarf2_read_initial_length(const unsigned char *pos, const unsigned char *end,
                                    dwarf2_unit_header *cu_header, unsigned *bytes_read);
uint64_t dwarf2_read_uleb128(const unsigned char *pos, const unsigned char *end,
                             unsigned *bytes_read);
int64_t dwarf2_read_sleb128(const unsigned char *pos, const unsigned char *end,
                            unsigned *bytes_read);

// ---- Abbreviations, attributes and DIEs.
void dwarf2_read_abbrev_table(dwarf2_unit *unit);
void dwarf2_drop_abbrev_table(void *unit);
// Makes the partial reader's plan of ABBREV, an abbreviation of UNIT.
void dwarf2_make_partial_plan(dwarf2_abbrev *abbrev, dwarf2_unit *unit);
// Forgets the plans made so far (each is made again when next needed).
void dwarf2_forget_partial_plans();
dwarf2_abbrev *dwarf2_find_abbrev(uint32_t number, dwarf2_unit *unit);
const unsigned char *dwarf2_read_attr_value(dwarf2_attribute *attr, uint32_t form,
                                            const unsigned char *pos, dwarf2_unit *unit);
const unsigned char *dwarf2_read_die(dwarf2_die **diep, const unsigned char *pos, dwarf2_unit *unit,
                                     int *has_children);
dwarf2_die *dwarf2_read_die_tree(const unsigned char *pos, dwarf2_unit *unit);
// Releases UNIT's full DIEs, all at once.
void dwarf2_free_unit_dies(dwarf2_unit *unit);
const unsigned char *dwarf2_skip_die(const unsigned char *pos, dwarf2_abbrev *abbrev,
                                     dwarf2_unit *unit);
// The end of UNIT's bytes in .debug_info.
const unsigned char *dwarf2_unit_end(const dwarf2_unit *unit);

// The attribute NAME of DIE, or of the DIE its specification or abstract
// origin names (followed in turn), or null.  The DIE's own attributes are
// looked at here, inline, since most asks end there: the attribute mask
// answers most asks for an attribute the DIE lacks without a scan.
dwarf2_attribute *dwarf2_find_attr_through_spec(dwarf2_die *die, uint32_t name, dwarf2_unit *unit);
inline dwarf2_attribute *dwarf2_find_attr(dwarf2_die *die, uint32_t name, dwarf2_unit *unit)
{
  if (die == nullptr)
    return nullptr;
  if (die->attr_mask & (uint64_t(1) << (name % 64)))
    for (unsigned i = 0; i < die->num_attrs; i++)
      if (die->attrs[i].name == name)
        return &die->attrs[i];
  if (die->spec_index < 0)
    return nullptr;
  return dwarf2_find_attr_through_spec(die, name, unit);
}
int dwarf2_attr_flag_set(dwarf2_die *die, uint32_t name, dwarf2_unit *unit);
int dwarf2_die_is_declaration(dwarf2_die *die, dwarf2_unit *unit);
dwarf2_die *dwarf2_die_specification(dwarf2_die *die, dwarf2_unit *unit);
uint32_t dwarf2_ref_offset(const dwarf2_attribute *attr);
dwarf2_die *dwarf2_follow_ref(dwarf2_die *die, const dwarf2_attribute *attr, dwarf2_unit *unit);
// The DIE at OFFSET in UNIT's DIE hash, or null.
dwarf2_die *dwarf2_find_die(uint32_t offset, dwarf2_unit *unit);
int64_t dwarf2_attr_constant(const dwarf2_attribute *attr, int64_t default_value);
void dwarf2_set_unit_language(unsigned lang, dwarf2_unit *unit);

const char *dwarf2_tag_name(unsigned tag);
const char *dwarf2_attr_name(unsigned attr);
const char *dwarf2_form_name(unsigned form);
const char *dwarf2_op_name(unsigned op);
const char *dwarf2_encoding_name(unsigned enc);
const char *dwarf2_bool_name(unsigned b);
void dwarf2_dump_die(dwarf2_die *die);

// ---- Unit headers and partial DIEs.
const unsigned char *read_comp_unit_head(dwarf2_unit_header *cu_header, const unsigned char *pos,
                                         const unsigned char *end);
// Reads the header at POS and checks it against the sections.
const unsigned char *dwarf2_check_unit_header(dwarf2_unit_header *cu_header,
                                              const unsigned char *pos);
void dwarf2_make_unit_table(objfile *objf);
// The partial pass over every unit of the sections already read.
void dwarf2_scan_all_units(objfile *objf);
// Whether the partial scans step over the bodies of classes until a
// reference names a DIE in one (set by default; the tests compare both).
extern bool dwarf2_step_over_class_bodies;
// Reads the partial DIEs from POS to the end of the list they are in: the
// unit's children or, given UNDER, those of UNDER's body.
dwarf2_partial_die *dwarf2_read_partial_dies(const unsigned char *pos, int building,
                                             dwarf2_unit *unit,
                                             dwarf2_partial_die *under = nullptr);

// ---- Names, scopes and read-time locations.
const char *dwarf2_name(dwarf2_die *die, dwarf2_unit *unit);
const char *dwarf2_linkage_name(dwarf2_die *die, dwarf2_unit *unit);
// PREFIX and NAME joined by the unit language's scope separator: OBJF's
// shared copy (never to be written), or on the heap when OBJF is null.
char *dwarf2_join_names(objfile *objf, const char *prefix, const char *name, dwarf2_unit *unit);
// The qualified name of the scope around DIE (heap), or null outside C++
// and Java units.
char *dwarf2_scope_prefix(dwarf2_die *die, dwarf2_unit *unit);
// The value of a location expression known without a running program.
CORE_ADDR dwarf2_decode_simple_location(const dwarf2_block *blk, dwarf2_unit *unit);

// ---- Types.
void read_type_die(dwarf2_die *die, dwarf2_unit *unit);
type *dwarf2_die_type(dwarf2_die *die, dwarf2_unit *unit);
type *dwarf2_containing_type(dwarf2_die *die, dwarf2_unit *unit);
type *dwarf2_type_of_die(dwarf2_die *die, dwarf2_unit *unit);
type *dwarf2_cached_fundamental_type(objfile *objf, int id, dwarf2_unit *unit);
// The id (of dwarf2_cached_fundamental_type) of a base type without a
// name, from its DW_AT_encoding and size in bytes.
int dwarf2_fundamental_type_id(int encoding, int size);
// The code, flags and target type of a named base type of ENCODING and
// SIZE bytes in UNIT; false (an integer) for an encoding it does not know.
bool dwarf2_named_base_type_form(int encoding, int size, dwarf2_unit *unit, int *code, int *flags,
                                 type **target);
// The qualified name of a class DIE (heap).
char *dwarf2_class_name(dwarf2_die *die, dwarf2_unit *unit);

// ---- Full symbols.
struct symbol;
void process_die(dwarf2_die *die, dwarf2_unit *unit);
struct symbol *dwarf2_new_symbol(dwarf2_die *die, type *t, dwarf2_unit *unit);
void dwarf2_mark_computed(dwarf2_attribute *attr, struct symbol *sym, dwarf2_unit *unit);
// 1 (a contiguous range), -1 (from .debug_ranges) or 0 (none) and the bounds.
int dwarf2_die_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_unit *unit);
// The bounds of a function DIE: as dwarf2_die_pc_bounds, but a range list
// gives the range that holds the function's entry.
int dwarf2_function_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc,
                              dwarf2_unit *unit);
void dwarf2_scope_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc,
                            dwarf2_unit *unit);
// Loads ENTRY's unit with its whole DIE tree.
void dwarf2_load_full_unit(dwarf2_unit_entry *entry, objfile *objf);

// ---- The unit cache.
dwarf2_unit_entry *dwarf2_find_containing_comp_unit(uint32_t offset, objfile *objf);
dwarf2_unit_entry *dwarf2_unit_at_offset(uint32_t offset, objfile *objf);
dwarf2_partial_die *dwarf2_lookup_partial_die(uint32_t offset, dwarf2_unit *unit);
void dwarf2_load_unit(dwarf2_unit_entry *entry, objfile *objf);
void dwarf2_age_loaded_units(void);
void dwarf2_free_unit(dwarf2_unit *unit);
void dwarf2_free_loaded_unit(dwarf2_unit *unit);
void dwarf2_free_loaded_units(void *ignore);
void dwarf2_add_dependence(dwarf2_unit *unit, dwarf2_unit_entry *entry);
void dwarf2_set_die_type(dwarf2_die *die, type *t, dwarf2_unit *unit);
void dwarf2_restore_die_types(dwarf2_die *die, dwarf2_unit *unit);
// Files the types built for UNIT's DIEs before its symtab was built in its
// entry's table, in the objfile's pool (at the end of the expansion, and
// when the unit is freed).
void dwarf2_keep_unit_types(dwarf2_unit *unit);

// A fresh zeroed unit of OBJF with its own pool.
dwarf2_unit *dwarf2_new_unit(objfile *objf);

void _initialize_dwarf2_read(void);
// Registers "maintenance set/show dwarf2" under the maintenance lists,
// which live in a higher layer that hands them over at start-up.
void dwarf2_add_maintenance_settings(cmd_entry **set_list, cmd_entry **show_list);

#endif
