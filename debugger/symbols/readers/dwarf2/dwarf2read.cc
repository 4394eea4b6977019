// The DWARF 2 reader: sections, units, abbreviations, attributes and DIEs,
// the partial-symbol scan and the cache of loaded units.
//
// The sections are read whole into the objfile's pool; strings and blocks
// point into those buffers and are never copied.  Every read is bounded:
// a DIE is read only up to the end of its unit, an abbreviation table only
// up to the end of ".debug_abbrev", a string only up to the end of its
// section.  Loops that follow references between DIEs (specifications,
// siblings, namespace extensions) either move strictly forward or carry a
// bound, so damaged input ends in a complaint or a Dwarf Error.

#include "debugger/symbols/readers/dwarf2/dwarf2read.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-macro.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/dwarf2-consts.h"
#include "kox/kox.h"
#include "utility/cplus-dem.h"
#include "utility/objalloc.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

dwarf2_objfile_info *dwarf2_per_objfile;

kox_section *dwarf_info_section, *dwarf_abbrev_section, *dwarf_line_section,
    *dwarf_pubnames_section, *dwarf_aranges_section, *dwarf_loc_section, *dwarf_macinfo_section,
    *dwarf_str_section, *dwarf_ranges_section, *dwarf_frame_section, *dwarf_eh_frame_section;

int dwarf2_unit_cache_age_limit = 5;

static const struct objfile_data *dwarf2_read_objfile_data;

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

// ---------------------------------------------------------------------------
// Errors.

static const char *module_name(void)
{
  if (dwarf2_per_objfile != nullptr && dwarf2_per_objfile->objfile != nullptr &&
      dwarf2_per_objfile->objfile->name != nullptr)
    return dwarf2_per_objfile->objfile->name;
  return "<unknown>";
}

[[noreturn]] static void dwarf2_truncated(const char *what)
{
  error("Dwarf Error: %s runs past the end of its data [in module %s]", what, module_name());
}

// ---------------------------------------------------------------------------
// Primitive readers.

// For the readers of single values and the loops over a DIE's attributes,
// the hottest code of a full read: inlined where they are used, so that an
// attribute costs no call (calls and returns are what an emulated run of
// the debugger pays most for).
#define DWARF2_INLINE inline __attribute__((always_inline))

// The SIZE-byte value at POS in the target's byte order.  Sizes 1, 2, 4
// and 8 (every size the readers use) are assembled without a loop.
static DWARF2_INLINE uint64_t fixed_value(const unsigned char *pos, unsigned size, bool big)
{
  switch (size) {
  case 1: return pos[0];
  case 2: return big ? (uint64_t(pos[0]) << 8) | pos[1] : (uint64_t(pos[1]) << 8) | pos[0];
  case 4:
    return big ? (uint64_t(pos[0]) << 24) | (uint64_t(pos[1]) << 16) | (uint64_t(pos[2]) << 8) |
                     pos[3]
               : (uint64_t(pos[3]) << 24) | (uint64_t(pos[2]) << 16) | (uint64_t(pos[1]) << 8) |
                     pos[0];
  default: {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; i++)
      v = (v << 8) | (big ? pos[i] : pos[size - 1 - i]);
    return v;
  }
  }
}

static DWARF2_INLINE uint64_t read_fixed(const unsigned char *pos, const unsigned char *end,
                                         unsigned size, int is_signed)
{
  if (pos == nullptr || end < pos || static_cast<size_t>(end - pos) < size)
    dwarf2_truncated("a value");
  bool big = dwarf2_per_objfile != nullptr && dwarf2_per_objfile->big_endian;
  uint64_t v = fixed_value(pos, size, big);
  if (is_signed && size > 0 && size < 8 && (v >> (8 * size - 1)) & 1)
    v |= ~uint64_t(0) << (8 * size);
  return v;
}

uint64_t dwarf2_read_fixed(const unsigned char *pos, const unsigned char *end, unsigned size,
                           int is_signed)
{
  return read_fixed(pos, end, size, is_signed);
}

[[noreturn]] static void bad_address_size(const dwarf2_unit *unit)
{
  error("Dwarf Error: bad address size %u in compilation unit header (offset 0x%lx) [in module "
        "%s]",
        unit->header.address_size, static_cast<unsigned long>(unit->header.offset), module_name());
}

static DWARF2_INLINE CORE_ADDR read_unit_address(const unsigned char *pos, const unsigned char *end,
                                                 dwarf2_unit *unit, unsigned *bytes_read)
{
  unsigned size = unit->header.address_size;
  if (size != 2 && size != 4 && size != 8)
    bad_address_size(unit);
  *bytes_read = size;
  return static_cast<CORE_ADDR>(read_fixed(pos, end, size, unit->header.signed_addr_p));
}

CORE_ADDR read_address(const unsigned char *pos, const unsigned char *end, dwarf2_unit *unit,
                       unsigned *bytes_read)
{
  return read_unit_address(pos, end, unit, bytes_read);
}

uint64_t read_offset(const unsigned char *pos, const unsigned char *end,
                     const dwarf2_unit_header *cu_header, unsigned *bytes_read)
{
  unsigned size = cu_header->offset_size == 8 ? 8 : 4;
  *bytes_read = size;
  return read_fixed(pos, end, size, 0);
}

uint64_t dwarf2_read_initial_length(const unsigned char *pos, const unsigned char *end,
                                    dwarf2_unit_header *cu_header, unsigned *bytes_read)
{
  uint64_t length = read_fixed(pos, end, 4, 0);
  unsigned field, offset_size;
  if (length == 0xffffffff) {
    length = read_fixed(pos + 4, end, 8, 0);
    field = 12;
    offset_size = 8;
  } else if (length == 0) {
    length = read_fixed(pos, end, 8, 0);
    field = 8;
    offset_size = 8;
  } else {
    field = 4;
    offset_size = 4;
  }
  if (cu_header != nullptr) {
    cu_header->initial_length_size = static_cast<uint8_t>(field);
    cu_header->offset_size = static_cast<uint8_t>(offset_size);
  }
  *bytes_read = field;
  return length;
}

static uint64_t read_leb128_slow(const unsigned char *pos, const unsigned char *end,
                                 unsigned *bytes_read, bool is_signed);

// One-byte numbers, by far the most common, are decoded inline.
static DWARF2_INLINE uint64_t read_leb128(const unsigned char *pos, const unsigned char *end,
                                          unsigned *bytes_read, bool is_signed)
{
  if (pos != nullptr && pos < end && (pos[0] & 0x80) == 0) {
    *bytes_read = 1;
    uint64_t v = pos[0];
    if (is_signed && (v & 0x40))
      v |= ~uint64_t(0) << 7;
    return v;
  }
  return read_leb128_slow(pos, end, bytes_read, is_signed);
}

static uint64_t read_leb128_slow(const unsigned char *pos, const unsigned char *end,
                                 unsigned *bytes_read, bool is_signed)
{
  uint64_t result = 0;
  unsigned shift = 0, n = 0;
  unsigned char byte;
  do {
    if (pos == nullptr || pos + n >= end)
      dwarf2_truncated("a LEB128 number");
    byte = pos[n++];
    if (shift < 64)
      result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (is_signed && shift < 64 && (byte & 0x40))
    result |= ~uint64_t(0) << shift;
  *bytes_read = n;
  return result;
}

uint64_t dwarf2_read_uleb128(const unsigned char *pos, const unsigned char *end,
                             unsigned *bytes_read)
{
  return read_leb128(pos, end, bytes_read, false);
}

int64_t dwarf2_read_sleb128(const unsigned char *pos, const unsigned char *end,
                            unsigned *bytes_read)
{
  return static_cast<int64_t>(read_leb128(pos, end, bytes_read, true));
}

static inline uint64_t read_uleb(const unsigned char *pos, const unsigned char *end,
                                 unsigned *bytes_read)
{
  return read_leb128(pos, end, bytes_read, false);
}

static inline int64_t read_sleb(const unsigned char *pos, const unsigned char *end,
                                unsigned *bytes_read)
{
  return static_cast<int64_t>(read_leb128(pos, end, bytes_read, true));
}

// The string at POS, which must end by END; null for an empty string.
// The strings in DIEs are short names: a plain loop finds their end.
static DWARF2_INLINE const char *read_inline_string(const unsigned char *pos,
                                                    const unsigned char *end, unsigned *bytes_read)
{
  const unsigned char *nul = pos;
  while (nul < end && *nul != 0)
    nul++;
  if (nul >= end)
    dwarf2_truncated("a string");
  size_t len = nul - pos;
  *bytes_read = static_cast<unsigned>(len + 1);
  return len == 0 ? nullptr : reinterpret_cast<const char *>(pos);
}

[[noreturn]] static void strp_outside(void)
{
  error("DW_FORM_strp pointing outside of .debug_str section [in module %s]", module_name());
}

static DWARF2_INLINE const char *read_str_offset(const unsigned char *pos, const unsigned char *end,
                                                 dwarf2_unit *unit, unsigned *bytes_read)
{
  unsigned size = unit->header.offset_size == 8 ? 8 : 4;
  *bytes_read = size;
  uint64_t off = read_fixed(pos, end, size, 0);
  const dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info->str_buffer == nullptr)
    error("DW_FORM_strp used without .debug_str section [in module %s]", module_name());
  if (off >= info->str_size)
    strp_outside();
  const unsigned char *s = info->str_buffer + off;
  // A section that ends in a zero ends every string in it; only a damaged
  // one needs the search.
  if (info->str_buffer[info->str_size - 1] != 0 &&
      memchr(s, 0, static_cast<size_t>(info->str_size - off)) == nullptr)
    strp_outside();
  return *s == 0 ? nullptr : reinterpret_cast<const char *>(s);
}

// ---------------------------------------------------------------------------
// Abbreviations.

static DWARF2_INLINE bool partial_attr_used(uint32_t name);

// The size of a value of FORM when the form alone fixes it, else 0.
static uint8_t fixed_form_size(uint32_t form, unsigned address_size)
{
  switch (form) {
  case DW_FORM_data1:
  case DW_FORM_ref1:
  case DW_FORM_flag: return 1;
  case DW_FORM_data2:
  case DW_FORM_ref2: return 2;
  case DW_FORM_data4:
  case DW_FORM_ref4: return 4;
  case DW_FORM_data8:
  case DW_FORM_ref8: return 8;
  case DW_FORM_addr:
    return address_size == 2 || address_size == 4 || address_size == 8
               ? static_cast<uint8_t>(address_size)
               : 0;
  default: return 0;
  }
}

void dwarf2_read_abbrev_table(dwarf2_unit *unit)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  unit->abbrev_pool = objalloc_create();
  unit->dwarf2_abbrevs = static_cast<dwarf2_abbrev **>(
      objalloc_alloc(unit->abbrev_pool, sizeof(dwarf2_abbrev *) * DWARF2_ABBREV_HASH_SIZE));
  memset(unit->dwarf2_abbrevs, 0, sizeof(dwarf2_abbrev *) * DWARF2_ABBREV_HASH_SIZE);

  if (unit->header.abbrev_offset >= info->abbrev_size)
    return;
  const unsigned char *end = info->abbrev_buffer + info->abbrev_size;
  const unsigned char *pos = info->abbrev_buffer + unit->header.abbrev_offset;
  unsigned n;
  uint64_t number = read_uleb(pos, end, &n);
  pos += n;
  std::vector<dwarf2_attr_spec> specs;
  while (number != 0) {
    auto *abbrev =
        static_cast<dwarf2_abbrev *>(objalloc_alloc(unit->abbrev_pool, sizeof(dwarf2_abbrev)));
    memset(abbrev, 0, sizeof *abbrev);
    abbrev->number = static_cast<uint32_t>(number);
    abbrev->tag = static_cast<uint32_t>(read_uleb(pos, end, &n));
    pos += n;
    abbrev->has_children = static_cast<uint16_t>(read_fixed(pos, end, 1, 0));
    pos += 1;
    if (abbrev->tag == DW_TAG_namespace)
      unit->has_namespace_info = 1;
    specs.clear();
    for (;;) {
      uint64_t name = read_uleb(pos, end, &n);
      pos += n;
      uint64_t form = read_uleb(pos, end, &n);
      pos += n;
      if (name == 0)
        break;
      if (specs.size() == 0xffff)
        error("Dwarf Error: abbrev number %u has too many attributes [in module %s]",
              abbrev->number, module_name());
      uint8_t skip = partial_attr_used(static_cast<uint32_t>(name))
                         ? 0
                         : fixed_form_size(static_cast<uint32_t>(form), unit->header.address_size);
      specs.push_back({static_cast<uint32_t>(name), static_cast<uint32_t>(form), skip});
    }
    abbrev->num_attrs = static_cast<uint16_t>(specs.size());
    if (!specs.empty()) {
      abbrev->attrs = static_cast<dwarf2_attr_spec *>(
          objalloc_alloc(unit->abbrev_pool, specs.size() * sizeof(dwarf2_attr_spec)));
      memcpy(abbrev->attrs, specs.data(), specs.size() * sizeof(dwarf2_attr_spec));
    }
    unsigned slot = abbrev->number % DWARF2_ABBREV_HASH_SIZE;
    abbrev->next = unit->dwarf2_abbrevs[slot];
    unit->dwarf2_abbrevs[slot] = abbrev;

    // A table that is not terminated by 0 runs into the next one; stop at
    // the end of the section or at a number already read.
    if (pos >= end)
      break;
    number = read_uleb(pos, end, &n);
    pos += n;
    if (number > 0xffffffffu || dwarf2_find_abbrev(static_cast<uint32_t>(number), unit) != nullptr)
      break;
  }
}

void dwarf2_drop_abbrev_table(void *arg)
{
  auto *unit = static_cast<dwarf2_unit *>(arg);
  if (unit->abbrev_pool != nullptr)
    objalloc_free(unit->abbrev_pool);
  unit->abbrev_pool = nullptr;
  unit->dwarf2_abbrevs = nullptr;
}

static DWARF2_INLINE dwarf2_abbrev *find_abbrev(uint32_t number, dwarf2_unit *unit)
{
  if (unit->dwarf2_abbrevs == nullptr)
    return nullptr;
  for (dwarf2_abbrev *a = unit->dwarf2_abbrevs[number % DWARF2_ABBREV_HASH_SIZE]; a != nullptr;
       a = a->next)
    if (a->number == number)
      return a;
  return nullptr;
}

dwarf2_abbrev *dwarf2_find_abbrev(uint32_t number, dwarf2_unit *unit)
{
  return find_abbrev(number, unit);
}

// ---------------------------------------------------------------------------
// Attribute values.

static DWARF2_INLINE const unsigned char *dwarf2_unit_end_of(const dwarf2_unit_header *h)
{
  return h->unit_start + h->initial_length_size + h->unit_length;
}

const unsigned char *dwarf2_unit_end(const dwarf2_unit *unit)
{
  return dwarf2_unit_end_of(&unit->header);
}

static DWARF2_INLINE bool offset_in_unit(uint64_t offset, const dwarf2_unit *unit)
{
  return offset >= unit->header.offset && offset < uint64_t(unit->header.offset) +
                                                       unit->header.initial_length_size +
                                                       unit->header.unit_length;
}

// A block of SIZE bytes at POS, which must end by END.
static dwarf2_block *make_block(dwarf2_unit *unit, const unsigned char *pos,
                                const unsigned char *end, uint64_t size)
{
  if (pos > end || static_cast<uint64_t>(end - pos) < size)
    dwarf2_truncated("a block");
  auto *blk = static_cast<dwarf2_block *>(objalloc_alloc(unit->pool, sizeof(dwarf2_block)));
  blk->size = static_cast<uint32_t>(size);
  blk->data = pos;
  return blk;
}

static DWARF2_INLINE uint32_t clamp_offset(uint64_t v)
{
  return v > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(v);
}

static DWARF2_INLINE const unsigned char *
read_attr_value(dwarf2_attribute *attr, uint32_t form, const unsigned char *pos, dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end_of(&unit->header);
  unsigned n = 0;
  // An indirect form names the real one in front of the value; follow such
  // names one after another (each takes at least one byte, so this ends).
  while (form == DW_FORM_indirect) {
    uint64_t real = read_uleb(pos, end, &n);
    pos += n;
    form = static_cast<uint32_t>(real > 0xffffffffu ? 0xffffffffu : real);
  }
  attr->form = form;
  attr->u.unsnd = 0;
  // The forms compilers use most are tested first, one by one: the switch
  // below becomes an indirect jump, which costs an emulated run dearly.
  if (form == DW_FORM_data1 || form == DW_FORM_flag) {
    attr->u.unsnd = read_fixed(pos, end, 1, 0);
    return pos + 1;
  }
  if (form == DW_FORM_ref4) {
    attr->u.unsnd = clamp_offset(unit->header.offset + read_fixed(pos, end, 4, 0));
    return pos + 4;
  }
  if (form == DW_FORM_strp) {
    attr->u.str = read_str_offset(pos, end, unit, &n);
    return pos + n;
  }
  switch (form) {
  case DW_FORM_addr: attr->u.unsnd = read_unit_address(pos, end, unit, &n); return pos + n;
  case DW_FORM_ref_addr:
    attr->u.unsnd = clamp_offset(read_unit_address(pos, end, unit, &n));
    return pos + n;
  case DW_FORM_block2: {
    uint64_t size = read_fixed(pos, end, 2, 0);
    attr->u.blk = make_block(unit, pos + 2, end, size);
    return pos + 2 + size;
  }
  case DW_FORM_block4: {
    uint64_t size = read_fixed(pos, end, 4, 0);
    attr->u.blk = make_block(unit, pos + 4, end, size);
    return pos + 4 + size;
  }
  case DW_FORM_block: {
    uint64_t size = read_uleb(pos, end, &n);
    attr->u.blk = make_block(unit, pos + n, end, size);
    return pos + n + size;
  }
  case DW_FORM_block1: {
    uint64_t size = read_fixed(pos, end, 1, 0);
    attr->u.blk = make_block(unit, pos + 1, end, size);
    return pos + 1 + size;
  }
  case DW_FORM_data1:
  case DW_FORM_flag: attr->u.unsnd = read_fixed(pos, end, 1, 0); return pos + 1;
  case DW_FORM_data2: attr->u.unsnd = read_fixed(pos, end, 2, 0); return pos + 2;
  case DW_FORM_data4: attr->u.unsnd = read_fixed(pos, end, 4, 0); return pos + 4;
  case DW_FORM_data8: attr->u.unsnd = read_fixed(pos, end, 8, 0); return pos + 8;
  case DW_FORM_string: attr->u.str = read_inline_string(pos, end, &n); return pos + n;
  case DW_FORM_strp: attr->u.str = read_str_offset(pos, end, unit, &n); return pos + n;
  case DW_FORM_sdata: attr->u.snd = read_sleb(pos, end, &n); return pos + n;
  case DW_FORM_udata: attr->u.unsnd = read_uleb(pos, end, &n); return pos + n;
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8: {
    unsigned size = form == DW_FORM_ref1   ? 1
                    : form == DW_FORM_ref2 ? 2
                    : form == DW_FORM_ref4 ? 4
                                           : 8;
    uint64_t v = read_fixed(pos, end, size, 0);
    attr->u.unsnd = clamp_offset(unit->header.offset + v);
    return pos + size;
  }
  case DW_FORM_ref_udata: {
    uint64_t v = read_uleb(pos, end, &n);
    attr->u.unsnd = clamp_offset(unit->header.offset + v);
    return pos + n;
  }
  default:
    error("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]", dwarf2_form_name(form),
          module_name());
  }
}

const unsigned char *dwarf2_read_attr_value(dwarf2_attribute *attr, uint32_t form,
                                            const unsigned char *pos, dwarf2_unit *unit)
{
  return read_attr_value(attr, form, pos, unit);
}

static DWARF2_INLINE const unsigned char *read_attr(dwarf2_attribute *attr,
                                                    const dwarf2_attr_spec *spec,
                                                    const unsigned char *pos, dwarf2_unit *unit)
{
  attr->name = spec->name;
  return read_attr_value(attr, spec->form, pos, unit);
}

// ---------------------------------------------------------------------------
// Full DIEs.

static void queue_unit(dwarf2_unit_entry *entry);
// Non-zero while a partial symtab is being expanded, the only time units
// are queued.
static int expanding;

// LEN bytes on UNIT's DIE pool.  A unit's DIEs and attributes are many and
// small, live as long as each other and go at once.
static DWARF2_INLINE void *die_pool_alloc(dwarf2_unit *unit, size_t len)
{
  if (unit->die_pool == nullptr) {
    unit->die_pool = objalloc_create();
    if (unit->die_pool == nullptr)
      internal_error(__FILE__, __LINE__, "out of memory");
  }
  void *p = objalloc_alloc(unit->die_pool, len);
  if (p == nullptr)
    internal_error(__FILE__, __LINE__, "out of memory");
  return p;
}

static DWARF2_INLINE const unsigned char *read_die(dwarf2_die **diep, const unsigned char *pos,
                                                   dwarf2_unit *unit, int *has_children)
{
  const unsigned char *end = dwarf2_unit_end_of(&unit->header);
  const unsigned char *info = dwarf2_per_objfile->info_buffer;
  uint32_t offset = static_cast<uint32_t>(pos - info);
  unsigned n;
  uint64_t number = read_uleb(pos, end, &n);
  pos += n;
  auto *die = new (die_pool_alloc(unit, sizeof(dwarf2_die))) dwarf2_die{};
  die->offset = offset;
  die->spec_index = -1;
  if (number == 0) {
    *has_children = 0;
    *diep = die;
    return pos;
  }
  dwarf2_abbrev *abbrev =
      number > 0xffffffffu ? nullptr : find_abbrev(static_cast<uint32_t>(number), unit);
  if (abbrev == nullptr) {
    error("Dwarf Error: could not find abbrev number %llu [in module %s]",
          static_cast<unsigned long long>(number), module_name());
  }
  die->tag = abbrev->tag;
  die->abbrev = abbrev->number;
  die->num_attrs = abbrev->num_attrs;
  // Every field of each attribute is set by read_attr.
  if (abbrev->num_attrs != 0)
    die->attrs = static_cast<dwarf2_attribute *>(
        die_pool_alloc(unit, sizeof(dwarf2_attribute) * abbrev->num_attrs));
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    pos = read_attr(&die->attrs[i], &abbrev->attrs[i], pos, unit);
    const dwarf2_attribute *attr = &die->attrs[i];
    die->attr_mask |= uint64_t(1) << (attr->name % 64);
    if (attr->name == DW_AT_specification || attr->name == DW_AT_abstract_origin)
      die->spec_index = static_cast<int>(i);
    if (attr->form == DW_FORM_ref_addr && !offset_in_unit(attr->u.unsnd, unit)) {
      dwarf2_unit_entry *other =
          dwarf2_find_containing_comp_unit(static_cast<uint32_t>(attr->u.unsnd), unit->objfile);
      dwarf2_add_dependence(unit, other);
      // The unit referred to is read with this one: kept young when it
      // is in memory, else queued for the expansion under way.
      if (!other->queued) {
        if (other->unit != nullptr)
          other->unit->last_used = 0;
        else if (expanding)
          queue_unit(other);
      }
    }
  }
  *has_children = abbrev->has_children;
  *diep = die;
  return pos;
}

const unsigned char *dwarf2_read_die(dwarf2_die **diep, const unsigned char *pos, dwarf2_unit *unit,
                                     int *has_children)
{
  return read_die(diep, pos, unit, has_children);
}

static DWARF2_INLINE void hash_die(dwarf2_die *die, dwarf2_unit *unit)
{
  if (unit->die_hash == nullptr) {
    size_t size = sizeof(dwarf2_die *) * DWARF2_DIE_HASH_SIZE;
    unit->die_hash = static_cast<dwarf2_die **>(objalloc_alloc(unit->pool, size));
    memset(unit->die_hash, 0, size);
  }
  unsigned slot = die->offset % DWARF2_DIE_HASH_SIZE;
  die->next_ref = unit->die_hash[slot];
  unit->die_hash[slot] = die;
}

static DWARF2_INLINE dwarf2_die *find_die(uint32_t offset, dwarf2_unit *unit)
{
  if (unit->die_hash == nullptr)
    return nullptr;
  for (dwarf2_die *d = unit->die_hash[offset % DWARF2_DIE_HASH_SIZE]; d != nullptr; d = d->next_ref)
    if (d->offset == offset)
      return d;
  return nullptr;
}

dwarf2_die *dwarf2_find_die(uint32_t offset, dwarf2_unit *unit)
{
  return find_die(offset, unit);
}

// Reads the tree without recursion, so that deeply nested (or damaged)
// input cannot exhaust the stack.  Each sibling list ends with its null
// DIE; a unit that ends inside open lists closes them there.
dwarf2_die *dwarf2_read_die_tree(const unsigned char *pos, dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end(unit);
  dwarf2_die *root = nullptr;
  dwarf2_die *parent = nullptr; // the DIE whose child list is being read
  dwarf2_die *last = nullptr;   // the last DIE of the list being read
  try {
    while (pos < end) {
      dwarf2_die *die;
      int has_children;
      pos = read_die(&die, pos, unit, &has_children);
      hash_die(die, unit);
      die->parent = parent;
      if (last != nullptr)
        last->sibling = die;
      else if (parent != nullptr)
        parent->child = die;
      else
        root = die;
      if (parent == nullptr && die->tag == 0) {
        // A null entry at the top level: nothing more belongs to the tree.
        last = die;
        break;
      }
      if (die->tag != 0 && has_children) {
        parent = die;
        last = nullptr;
      } else if (die->tag == 0) {
        // The list of PARENT's children is complete.
        last = parent;
        parent = parent->parent;
      } else {
        last = die;
      }
      if (parent == nullptr && last != nullptr && last->tag != 0)
        break; // the unit DIE and its children are read
    }
  } catch (...) {
    dwarf2_free_unit_dies(unit);
    throw;
  }
  if (parent != nullptr)
    complaint(&symfile_complaints, "DIE list of unit at offset 0x%lx not terminated",
              static_cast<unsigned long>(unit->header.offset));
  return root;
}

void dwarf2_free_unit_dies(dwarf2_unit *unit)
{
  if (unit->die_pool != nullptr)
    objalloc_free(unit->die_pool);
  unit->die_pool = nullptr;
  unit->dies = nullptr;
  unit->die_hash = nullptr;
}

// ---------------------------------------------------------------------------
// Skipping DIEs without decoding them.

static const unsigned char *skip_attribute(const unsigned char *pos, uint32_t form,
                                           dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end(unit);
  unsigned n;
  for (;;) {
    uint64_t size;
    switch (form) {
    case DW_FORM_addr:
    case DW_FORM_ref_addr: size = unit->header.address_size; break;
    case DW_FORM_block2: size = 2 + read_fixed(pos, end, 2, 0); break;
    case DW_FORM_block4: size = 4 + read_fixed(pos, end, 4, 0); break;
    case DW_FORM_data2:
    case DW_FORM_ref2: size = 2; break;
    case DW_FORM_data4:
    case DW_FORM_ref4: size = 4; break;
    case DW_FORM_data8:
    case DW_FORM_ref8: size = 8; break;
    case DW_FORM_string:
      read_inline_string(pos, end, &n);
      size = n;
      break;
    case DW_FORM_block: {
      uint64_t len = read_uleb(pos, end, &n);
      size = n + len;
      break;
    }
    case DW_FORM_block1: size = 1 + read_fixed(pos, end, 1, 0); break;
    case DW_FORM_data1:
    case DW_FORM_ref1:
    case DW_FORM_flag: size = 1; break;
    case DW_FORM_sdata:
    case DW_FORM_udata:
    case DW_FORM_ref_udata:
      read_uleb(pos, end, &n);
      size = n;
      break;
    case DW_FORM_strp: size = unit->header.offset_size; break;
    case DW_FORM_indirect: {
      uint64_t real = read_uleb(pos, end, &n);
      pos += n;
      form = static_cast<uint32_t>(real > 0xffffffffu ? 0xffffffffu : real);
      continue;
    }
    default:
      error("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]", dwarf2_form_name(form),
            module_name());
    }
    if (static_cast<uint64_t>(end - pos) < size)
      dwarf2_truncated("an attribute");
    return pos + size;
  }
}

// The position named by a DW_AT_sibling of the DIE at DIE_START, or null
// when it cannot be used (an absolute reference, or one that does not
// move forward inside the unit).
static const unsigned char *sibling_target(const dwarf2_attribute *attr,
                                           const unsigned char *die_start, dwarf2_unit *unit)
{
  if (attr->form == DW_FORM_ref_addr) {
    complaint(&symfile_complaints, "ignoring absolute DW_AT_sibling");
    return nullptr;
  }
  const unsigned char *info = dwarf2_per_objfile->info_buffer;
  uint64_t off = attr->u.unsnd;
  if (off <= static_cast<uint64_t>(die_start - info) ||
      off > static_cast<uint64_t>(dwarf2_unit_end_of(&unit->header) - info)) {
    complaint(&symfile_complaints, "DW_AT_sibling of DIE at 0x%lx points outside its unit",
              static_cast<unsigned long>(die_start - info));
    return nullptr;
  }
  return info + off;
}

// Skips the attributes of one DIE; sets *SIBLING when DW_AT_sibling gives
// the end of the DIE and its children.
static const unsigned char *skip_die_attributes(const unsigned char *pos,
                                                const unsigned char *die_start,
                                                dwarf2_abbrev *abbrev, dwarf2_unit *unit,
                                                const unsigned char **sibling)
{
  *sibling = nullptr;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    if (abbrev->attrs[i].name == DW_AT_sibling) {
      dwarf2_attribute attr;
      pos = read_attr(&attr, &abbrev->attrs[i], pos, unit);
      const unsigned char *target = sibling_target(&attr, die_start, unit);
      if (target != nullptr) {
        *sibling = target;
        return pos;
      }
    } else {
      pos = skip_attribute(pos, abbrev->attrs[i].form, unit);
    }
  }
  return pos;
}

const unsigned char *dwarf2_skip_die(const unsigned char *pos, dwarf2_abbrev *abbrev,
                                     dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end(unit);
  // POS is just past the abbreviation number of the DIE being skipped.
  const unsigned char *die_start = pos - 1;
  const unsigned char *sibling;
  pos = skip_die_attributes(pos, die_start, abbrev, unit, &sibling);
  if (sibling != nullptr)
    return sibling;
  if (!abbrev->has_children)
    return pos;
  // The children, iteratively: DEPTH counts the open child lists.
  // A unit that ends inside open lists ends them all.
  unsigned long depth = 1;
  while (depth > 0 && pos < end) {
    unsigned n;
    const unsigned char *start = pos;
    uint64_t number = read_uleb(pos, end, &n);
    pos += n;
    if (number == 0) {
      depth--;
      continue;
    }
    dwarf2_abbrev *a =
        number > 0xffffffffu ? nullptr : dwarf2_find_abbrev(static_cast<uint32_t>(number), unit);
    if (a == nullptr)
      error("Dwarf Error: Could not find abbrev number %llu [in module %s]",
            static_cast<unsigned long long>(number), module_name());
    pos = skip_die_attributes(pos, start, a, unit, &sibling);
    if (sibling != nullptr)
      pos = sibling;
    else if (a->has_children)
      depth++;
  }
  return pos;
}

// ---------------------------------------------------------------------------
// Attribute lookup and references.

static uint32_t not_a_reference(const dwarf2_attribute *attr)
{
  complaint(&symfile_complaints, "unsupported die ref attribute form: '%s'",
            dwarf2_form_name(attr->form));
  return 0;
}

static DWARF2_INLINE uint32_t ref_offset(const dwarf2_attribute *attr)
{
  switch (attr->form) {
  case DW_FORM_ref_addr:
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
  case DW_FORM_ref_udata: return static_cast<uint32_t>(attr->u.unsnd);
  default: return not_a_reference(attr);
  }
}

uint32_t dwarf2_ref_offset(const dwarf2_attribute *attr)
{
  return ref_offset(attr);
}

static DWARF2_INLINE dwarf2_die *follow_ref(dwarf2_die *die, const dwarf2_attribute *attr,
                                            dwarf2_unit *unit)
{
  uint32_t offset = ref_offset(attr);
  dwarf2_unit *target = unit;
  if (!offset_in_unit(offset, unit)) {
    dwarf2_unit_entry *entry = dwarf2_find_containing_comp_unit(offset, unit->objfile);
    target = entry->unit;
  }
  dwarf2_die *found = target != nullptr ? find_die(offset, target) : nullptr;
  if (found == nullptr)
    error("Dwarf Error: Cannot find DIE at 0x%lx referenced from DIE at 0x%lx [in module %s]",
          static_cast<unsigned long>(offset), static_cast<unsigned long>(die->offset),
          module_name());
  return found;
}

dwarf2_die *dwarf2_follow_ref(dwarf2_die *die, const dwarf2_attribute *attr, dwarf2_unit *unit)
{
  return follow_ref(die, attr, unit);
}

// DIE itself lacks NAME and has a specification or abstract origin.
dwarf2_attribute *dwarf2_find_attr_through_spec(dwarf2_die *die, uint32_t name, dwarf2_unit *unit)
{
  for (int depth = 0; die != nullptr; depth++) {
    if (depth > 0 && (die->attr_mask & (uint64_t(1) << (name % 64))))
      for (unsigned i = 0; i < die->num_attrs; i++)
        if (die->attrs[i].name == name)
          return &die->attrs[i];
    if (die->spec_index < 0)
      return nullptr;
    dwarf2_attribute *spec = &die->attrs[die->spec_index];
    if (depth >= DWARF2_MAX_REF_CHAIN) {
      complaint(&symfile_complaints, "cyclic DW_AT_specification chain at DIE 0x%lx",
                static_cast<unsigned long>(die->offset));
      return nullptr;
    }
    dwarf2_die *next = follow_ref(die, spec, unit);
    if (next == die)
      return nullptr;
    die = next;
  }
  return nullptr;
}

static DWARF2_INLINE int attr_flag_set(dwarf2_die *die, uint32_t name, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, name, unit);
  return attr != nullptr && DW_UNSND(attr) != 0;
}

int dwarf2_attr_flag_set(dwarf2_die *die, uint32_t name, dwarf2_unit *unit)
{
  return attr_flag_set(die, name, unit);
}

int dwarf2_die_is_declaration(dwarf2_die *die, dwarf2_unit *unit)
{
  return dwarf2_attr_flag_set(die, DW_AT_declaration, unit) &&
         dwarf2_find_attr(die, DW_AT_specification, unit) == nullptr;
}

dwarf2_die *dwarf2_die_specification(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_specification, unit);
  return attr == nullptr ? nullptr : dwarf2_follow_ref(die, attr, unit);
}

int64_t dwarf2_attr_constant(const dwarf2_attribute *attr, int64_t default_value)
{
  switch (attr->form) {
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8:
  case DW_FORM_udata: return static_cast<int64_t>(attr->u.unsnd);
  case DW_FORM_sdata: return attr->u.snd;
  default:
    complaint(&symfile_complaints, "Attribute value is not a constant (%s)",
              dwarf2_form_name(attr->form));
    return default_value;
  }
}

void dwarf2_set_unit_language(unsigned lang, dwarf2_unit *unit)
{
  switch (lang) {
  case DW_LANG_C89:
  case DW_LANG_C: unit->language = language_c; break;
  case DW_LANG_C_plus_plus: unit->language = language_cplus; break;
  case DW_LANG_Fortran77:
  case DW_LANG_Fortran90:
  case DW_LANG_Fortran95: unit->language = language_fortran; break;
  case DW_LANG_Mips_Assembler: unit->language = language_asm; break;
  case DW_LANG_Pascal83: unit->language = language_pascal; break;
  case DW_LANG_Modula2: unit->language = language_m2; break;
  case DW_LANG_Java: unit->language = language_java; break;
  case DW_LANG_ObjC: unit->language = language_objc; break;
  case DW_LANG_Ada83:
  case DW_LANG_Ada95: unit->language = language_ada; break;
  default: unit->language = language_minimal; break;
  }
  unit->language_defn = language_def(unit->language);
}

// ---------------------------------------------------------------------------
// Names of DWARF codes, for messages and dumps.

#define DW_NAME(x)                                                                                 \
  case x: return #x

const char *dwarf2_tag_name(unsigned tag)
{
  switch (tag) {
  case 0:
    return "DW_TAG_padding";
    DW_NAME(DW_TAG_array_type);
    DW_NAME(DW_TAG_class_type);
    DW_NAME(DW_TAG_entry_point);
    DW_NAME(DW_TAG_enumeration_type);
    DW_NAME(DW_TAG_formal_parameter);
    DW_NAME(DW_TAG_imported_declaration);
    DW_NAME(DW_TAG_label);
    DW_NAME(DW_TAG_lexical_block);
    DW_NAME(DW_TAG_member);
    DW_NAME(DW_TAG_pointer_type);
    DW_NAME(DW_TAG_reference_type);
    DW_NAME(DW_TAG_compile_unit);
    DW_NAME(DW_TAG_string_type);
    DW_NAME(DW_TAG_structure_type);
    DW_NAME(DW_TAG_subroutine_type);
    DW_NAME(DW_TAG_typedef);
    DW_NAME(DW_TAG_union_type);
    DW_NAME(DW_TAG_unspecified_parameters);
    DW_NAME(DW_TAG_variant);
    DW_NAME(DW_TAG_common_block);
    DW_NAME(DW_TAG_common_inclusion);
    DW_NAME(DW_TAG_inheritance);
    DW_NAME(DW_TAG_inlined_subroutine);
    DW_NAME(DW_TAG_module);
    DW_NAME(DW_TAG_ptr_to_member_type);
    DW_NAME(DW_TAG_set_type);
    DW_NAME(DW_TAG_subrange_type);
    DW_NAME(DW_TAG_with_stmt);
    DW_NAME(DW_TAG_access_declaration);
    DW_NAME(DW_TAG_base_type);
    DW_NAME(DW_TAG_catch_block);
    DW_NAME(DW_TAG_const_type);
    DW_NAME(DW_TAG_constant);
    DW_NAME(DW_TAG_enumerator);
    DW_NAME(DW_TAG_file_type);
    DW_NAME(DW_TAG_friend);
    DW_NAME(DW_TAG_namelist);
    DW_NAME(DW_TAG_namelist_item);
    DW_NAME(DW_TAG_packed_type);
    DW_NAME(DW_TAG_subprogram);
    DW_NAME(DW_TAG_template_type_param);
    DW_NAME(DW_TAG_template_value_param);
    DW_NAME(DW_TAG_thrown_type);
    DW_NAME(DW_TAG_try_block);
    DW_NAME(DW_TAG_variant_part);
    DW_NAME(DW_TAG_variable);
    DW_NAME(DW_TAG_volatile_type);
    DW_NAME(DW_TAG_dwarf_procedure);
    DW_NAME(DW_TAG_restrict_type);
    DW_NAME(DW_TAG_interface_type);
    DW_NAME(DW_TAG_namespace);
    DW_NAME(DW_TAG_imported_module);
    DW_NAME(DW_TAG_unspecified_type);
    DW_NAME(DW_TAG_partial_unit);
    DW_NAME(DW_TAG_imported_unit);
    DW_NAME(DW_TAG_MIPS_loop);
    DW_NAME(DW_TAG_format_label);
    DW_NAME(DW_TAG_function_template);
    DW_NAME(DW_TAG_class_template);
  default: return "DW_TAG_<unknown>";
  }
}

const char *dwarf2_attr_name(unsigned attr)
{
  switch (attr) {
    DW_NAME(DW_AT_sibling);
    DW_NAME(DW_AT_location);
    DW_NAME(DW_AT_name);
    DW_NAME(DW_AT_ordering);
  case 0x0a:
    return "DW_AT_subscr_data";
    DW_NAME(DW_AT_byte_size);
    DW_NAME(DW_AT_bit_offset);
    DW_NAME(DW_AT_bit_size);
  case 0x0f:
    return "DW_AT_element_list";
    DW_NAME(DW_AT_stmt_list);
    DW_NAME(DW_AT_low_pc);
    DW_NAME(DW_AT_high_pc);
    DW_NAME(DW_AT_language);
  case 0x14:
    return "DW_AT_member";
    DW_NAME(DW_AT_discr);
    DW_NAME(DW_AT_discr_value);
    DW_NAME(DW_AT_visibility);
    DW_NAME(DW_AT_import);
    DW_NAME(DW_AT_string_length);
    DW_NAME(DW_AT_common_reference);
    DW_NAME(DW_AT_comp_dir);
    DW_NAME(DW_AT_const_value);
    DW_NAME(DW_AT_containing_type);
    DW_NAME(DW_AT_default_value);
    DW_NAME(DW_AT_inline);
    DW_NAME(DW_AT_is_optional);
    DW_NAME(DW_AT_lower_bound);
    DW_NAME(DW_AT_producer);
    DW_NAME(DW_AT_prototyped);
    DW_NAME(DW_AT_return_addr);
    DW_NAME(DW_AT_start_scope);
    DW_NAME(DW_AT_stride_size);
    DW_NAME(DW_AT_upper_bound);
    DW_NAME(DW_AT_abstract_origin);
    DW_NAME(DW_AT_accessibility);
    DW_NAME(DW_AT_address_class);
    DW_NAME(DW_AT_artificial);
    DW_NAME(DW_AT_base_types);
    DW_NAME(DW_AT_calling_convention);
    DW_NAME(DW_AT_count);
    DW_NAME(DW_AT_data_member_location);
    DW_NAME(DW_AT_decl_column);
    DW_NAME(DW_AT_decl_file);
    DW_NAME(DW_AT_decl_line);
    DW_NAME(DW_AT_declaration);
    DW_NAME(DW_AT_discr_list);
    DW_NAME(DW_AT_encoding);
    DW_NAME(DW_AT_external);
    DW_NAME(DW_AT_frame_base);
    DW_NAME(DW_AT_friend);
    DW_NAME(DW_AT_identifier_case);
    DW_NAME(DW_AT_macro_info);
    DW_NAME(DW_AT_namelist_items);
    DW_NAME(DW_AT_priority);
    DW_NAME(DW_AT_segment);
    DW_NAME(DW_AT_specification);
    DW_NAME(DW_AT_static_link);
    DW_NAME(DW_AT_type);
    DW_NAME(DW_AT_use_location);
    DW_NAME(DW_AT_variable_parameter);
    DW_NAME(DW_AT_virtuality);
    DW_NAME(DW_AT_vtable_elem_location);
    DW_NAME(DW_AT_allocated);
    DW_NAME(DW_AT_associated);
    DW_NAME(DW_AT_data_location);
    DW_NAME(DW_AT_stride);
    DW_NAME(DW_AT_entry_pc);
    DW_NAME(DW_AT_use_UTF8);
    DW_NAME(DW_AT_extension);
    DW_NAME(DW_AT_ranges);
    DW_NAME(DW_AT_trampoline);
    DW_NAME(DW_AT_call_column);
    DW_NAME(DW_AT_call_file);
    DW_NAME(DW_AT_call_line);
    DW_NAME(DW_AT_MIPS_linkage_name);
    DW_NAME(DW_AT_sf_names);
    DW_NAME(DW_AT_src_info);
    DW_NAME(DW_AT_mac_info);
    DW_NAME(DW_AT_src_coords);
    DW_NAME(DW_AT_body_begin);
    DW_NAME(DW_AT_body_end);
    DW_NAME(DW_AT_GNU_vector);
  default: return "DW_AT_<unknown>";
  }
}

const char *dwarf2_form_name(unsigned form)
{
  switch (form) {
    DW_NAME(DW_FORM_addr);
    DW_NAME(DW_FORM_block2);
    DW_NAME(DW_FORM_block4);
    DW_NAME(DW_FORM_data2);
    DW_NAME(DW_FORM_data4);
    DW_NAME(DW_FORM_data8);
    DW_NAME(DW_FORM_string);
    DW_NAME(DW_FORM_block);
    DW_NAME(DW_FORM_block1);
    DW_NAME(DW_FORM_data1);
    DW_NAME(DW_FORM_flag);
    DW_NAME(DW_FORM_sdata);
    DW_NAME(DW_FORM_strp);
    DW_NAME(DW_FORM_udata);
    DW_NAME(DW_FORM_ref_addr);
    DW_NAME(DW_FORM_ref1);
    DW_NAME(DW_FORM_ref2);
    DW_NAME(DW_FORM_ref4);
    DW_NAME(DW_FORM_ref8);
    DW_NAME(DW_FORM_ref_udata);
    DW_NAME(DW_FORM_indirect);
  default: return "DW_FORM_<unknown>";
  }
}

const char *dwarf2_op_name(unsigned op)
{
  static char numbered[3][32][16];
  if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
    char *s = numbered[0][op - DW_OP_lit0];
    snprintf(s, 16, "DW_OP_lit%u", op - DW_OP_lit0);
    return s;
  }
  if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
    char *s = numbered[1][op - DW_OP_reg0];
    snprintf(s, 16, "DW_OP_reg%u", op - DW_OP_reg0);
    return s;
  }
  if (op >= DW_OP_breg0 && op <= DW_OP_breg31) {
    char *s = numbered[2][op - DW_OP_breg0];
    snprintf(s, 16, "DW_OP_breg%u", op - DW_OP_breg0);
    return s;
  }
  switch (op) {
    DW_NAME(DW_OP_addr);
    DW_NAME(DW_OP_deref);
    DW_NAME(DW_OP_const1u);
    DW_NAME(DW_OP_const1s);
    DW_NAME(DW_OP_const2u);
    DW_NAME(DW_OP_const2s);
    DW_NAME(DW_OP_const4u);
    DW_NAME(DW_OP_const4s);
    DW_NAME(DW_OP_const8u);
    DW_NAME(DW_OP_const8s);
    DW_NAME(DW_OP_constu);
    DW_NAME(DW_OP_consts);
    DW_NAME(DW_OP_dup);
    DW_NAME(DW_OP_drop);
    DW_NAME(DW_OP_over);
    DW_NAME(DW_OP_pick);
    DW_NAME(DW_OP_swap);
    DW_NAME(DW_OP_rot);
    DW_NAME(DW_OP_xderef);
    DW_NAME(DW_OP_abs);
    DW_NAME(DW_OP_and);
    DW_NAME(DW_OP_div);
    DW_NAME(DW_OP_minus);
    DW_NAME(DW_OP_mod);
    DW_NAME(DW_OP_mul);
    DW_NAME(DW_OP_neg);
    DW_NAME(DW_OP_not);
    DW_NAME(DW_OP_or);
    DW_NAME(DW_OP_plus);
    DW_NAME(DW_OP_plus_uconst);
    DW_NAME(DW_OP_shl);
    DW_NAME(DW_OP_shr);
    DW_NAME(DW_OP_shra);
    DW_NAME(DW_OP_xor);
    DW_NAME(DW_OP_bra);
    DW_NAME(DW_OP_eq);
    DW_NAME(DW_OP_ge);
    DW_NAME(DW_OP_gt);
    DW_NAME(DW_OP_le);
    DW_NAME(DW_OP_lt);
    DW_NAME(DW_OP_ne);
    DW_NAME(DW_OP_skip);
    DW_NAME(DW_OP_regx);
    DW_NAME(DW_OP_fbreg);
    DW_NAME(DW_OP_bregx);
    DW_NAME(DW_OP_piece);
    DW_NAME(DW_OP_deref_size);
    DW_NAME(DW_OP_xderef_size);
    DW_NAME(DW_OP_nop);
    DW_NAME(DW_OP_push_object_address);
    DW_NAME(DW_OP_call2);
    DW_NAME(DW_OP_call4);
    DW_NAME(DW_OP_call_ref);
    DW_NAME(DW_OP_GNU_push_tls_address);
  default: return "OP_<unknown>";
  }
}

const char *dwarf2_encoding_name(unsigned enc)
{
  switch (enc) {
    DW_NAME(DW_ATE_address);
    DW_NAME(DW_ATE_boolean);
    DW_NAME(DW_ATE_complex_float);
    DW_NAME(DW_ATE_float);
    DW_NAME(DW_ATE_signed);
    DW_NAME(DW_ATE_signed_char);
    DW_NAME(DW_ATE_unsigned);
    DW_NAME(DW_ATE_unsigned_char);
    DW_NAME(DW_ATE_imaginary_float);
  default: return "DW_ATE_<unknown>";
  }
}

#undef DW_NAME

const char *dwarf2_bool_name(unsigned b)
{
  return b ? "TRUE" : "FALSE";
}

void dwarf2_dump_die(dwarf2_die *die)
{
  ui_file *f = kiv_stderr;
  fprintf_unfiltered(f, "Die: %s (abbrev = %u, offset = %u)\n", dwarf2_tag_name(die->tag),
                     die->abbrev, die->offset);
  fprintf_unfiltered(f, "\thas children: %s\n", dwarf2_bool_name(die->child != nullptr));
  fprintf_unfiltered(f, "\tattributes:\n");
  for (unsigned i = 0; i < die->num_attrs; i++) {
    const dwarf2_attribute *a = &die->attrs[i];
    fprintf_unfiltered(f, "\t\t%s (%s) ", dwarf2_attr_name(a->name), dwarf2_form_name(a->form));
    switch (a->form) {
    case DW_FORM_addr:
    case DW_FORM_ref_addr:
      fprintf_unfiltered(f, "address: 0x%lx", static_cast<unsigned long>(DW_ADDR(a)));
      break;
    case DW_FORM_block2:
    case DW_FORM_block4:
    case DW_FORM_block:
    case DW_FORM_block1: fprintf_unfiltered(f, "block: size %u", DW_BLOCK(a)->size); break;
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8:
    case DW_FORM_udata:
      fprintf_unfiltered(f, "constant: %llu", static_cast<unsigned long long>(DW_UNSND(a)));
      break;
    case DW_FORM_sdata:
      fprintf_unfiltered(f, "constant: %lld", static_cast<long long>(DW_SND(a)));
      break;
    case DW_FORM_string:
    case DW_FORM_strp:
      fprintf_unfiltered(f, "string: \"%s\"", DW_STRING(a) ? DW_STRING(a) : "");
      break;
    case DW_FORM_flag: fprintf_unfiltered(f, "flag: %s", dwarf2_bool_name(DW_UNSND(a) != 0)); break;
    case DW_FORM_ref1:
    case DW_FORM_ref2:
    case DW_FORM_ref4:
      fprintf_unfiltered(f, "constant ref: %lu (adjusted)",
                         static_cast<unsigned long>(DW_UNSND(a)));
      break;
    case DW_FORM_indirect:
      fprintf_unfiltered(f, "unexpected attribute form: DW_FORM_indirect");
      break;
    default: fprintf_unfiltered(f, "unsupported attribute form: %u.", a->form); break;
    }
    fprintf_unfiltered(f, "\n");
  }
}

// ---------------------------------------------------------------------------
// Unit headers and the unit table.

const unsigned char *read_comp_unit_head(dwarf2_unit_header *cu_header, const unsigned char *pos,
                                         const unsigned char *end)
{
  unsigned n;
  cu_header->unit_start = pos;
  uint64_t length = dwarf2_read_initial_length(pos, end, cu_header, &n);
  cu_header->unit_length = clamp_offset(length);
  pos += n;
  cu_header->version = static_cast<uint16_t>(read_fixed(pos, end, 2, 0));
  pos += 2;
  cu_header->abbrev_offset = clamp_offset(read_offset(pos, end, cu_header, &n));
  pos += n;
  cu_header->address_size = static_cast<uint8_t>(read_fixed(pos, end, 1, 0));
  pos += 1;
  int sign = dwarf2_per_objfile->objfile != nullptr && dwarf2_per_objfile->objfile->obfd != nullptr
                 ? kox_get_sign_extend_vma(dwarf2_per_objfile->objfile->obfd)
                 : 0;
  cu_header->signed_addr_p = sign > 0;
  cu_header->first_die = pos;
  return pos;
}

const unsigned char *dwarf2_check_unit_header(dwarf2_unit_header *cu_header,
                                              const unsigned char *pos)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const unsigned char *end = info->info_buffer + info->info_size;
  uint32_t offset = static_cast<uint32_t>(pos - info->info_buffer);
  pos = read_comp_unit_head(cu_header, pos, end);
  cu_header->offset = offset;
  if (cu_header->version != 2)
    error("Dwarf Error: wrong version in compilation unit header (is %d, should be %d) [in module "
          "%s]",
          cu_header->version, 2, module_name());
  if (cu_header->abbrev_offset >= info->abbrev_size)
    error("Dwarf Error: bad offset (0x%lx) in compilation unit header (offset 0x%lx + 6) [in "
          "module %s]",
          static_cast<unsigned long>(cu_header->abbrev_offset), static_cast<unsigned long>(offset),
          module_name());
  if (uint64_t(offset) + cu_header->unit_length + cu_header->initial_length_size >
          info->info_size ||
      cu_header->first_die > dwarf2_unit_end_of(cu_header))
    error("Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0) [in "
          "module %s]",
          static_cast<unsigned long>(cu_header->unit_length), static_cast<unsigned long>(offset),
          module_name());
  if (cu_header->address_size != 2 && cu_header->address_size != 4 && cu_header->address_size != 8)
    error("Dwarf Error: bad address size %u in compilation unit header (offset 0x%lx) [in module "
          "%s]",
          cu_header->address_size, static_cast<unsigned long>(offset), module_name());
  return pos;
}

void dwarf2_make_unit_table(objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const unsigned char *end = info->info_buffer + info->info_size;
  const unsigned char *pos = info->info_buffer;
  std::vector<dwarf2_unit_entry *> units;
  while (pos != nullptr && pos < end) {
    unsigned n;
    uint64_t length = dwarf2_read_initial_length(pos, end, nullptr, &n);
    // A 64-bit length near 2^64 must not wrap the unit's end back to its
    // start, which would leave the scan standing still.
    uint64_t total = length > UINT64_MAX - n ? UINT64_MAX : length + n;
    auto *entry =
        static_cast<dwarf2_unit_entry *>(objfile_obstack_alloc(objf, sizeof(dwarf2_unit_entry)));
    memset(entry, 0, sizeof *entry);
    entry->offset = static_cast<uint32_t>(pos - info->info_buffer);
    uint64_t room = static_cast<uint64_t>(end - pos);
    // A length past the section is caught when the unit's header is
    // checked; here the entry just ends with the section.
    entry->length = static_cast<uint32_t>(std::min(total, room));
    units.push_back(entry);
    pos += entry->length;
  }
  info->n_comp_units = static_cast<int>(units.size());
  info->all_comp_units = static_cast<dwarf2_unit_entry **>(
      objfile_obstack_alloc(objf, sizeof(dwarf2_unit_entry *) * (units.size() + 1)));
  std::copy(units.begin(), units.end(), info->all_comp_units);
}

dwarf2_unit *dwarf2_new_unit(objfile *objf)
{
  auto *unit = static_cast<dwarf2_unit *>(xcalloc(1, sizeof(dwarf2_unit)));
  unit->objfile = objf;
  unit->pool = objalloc_create();
  unit->language = language_minimal;
  unit->language_defn = language_def(language_minimal);
  return unit;
}

// ---------------------------------------------------------------------------
// Partial DIEs.

// Room for a partial DIE on the unit's pool; read_partial_die clears and
// fills every field, so the room is not cleared here.
static dwarf2_partial_die *new_partial_die(dwarf2_unit *unit)
{
  return static_cast<dwarf2_partial_die *>(objalloc_alloc(unit->pool, sizeof(dwarf2_partial_die)));
}

// Decodes the DIE at POS, whose abbreviation is ABBREV, into PART; the
// position after its attributes.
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

// The position after a value of FORM at POS when the form has a plain
// size and the value lies wholly before END; null otherwise, and then the
// full reader takes the value (and reports what is wrong with it).
static const unsigned char *skip_plain_value(const unsigned char *pos, uint32_t form,
                                             const unsigned char *end, const dwarf2_unit *unit)
{
  size_t room = pos < end ? static_cast<size_t>(end - pos) : 0;
  size_t size;
  switch (form) {
  case DW_FORM_data1:
  case DW_FORM_ref1:
  case DW_FORM_flag: size = 1; break;
  case DW_FORM_data2:
  case DW_FORM_ref2: size = 2; break;
  case DW_FORM_data4:
  case DW_FORM_ref4: size = 4; break;
  case DW_FORM_data8:
  case DW_FORM_ref8: size = 8; break;
  case DW_FORM_addr:
    size = unit->header.address_size;
    if (size != 2 && size != 4 && size != 8)
      return nullptr;
    break;
  case DW_FORM_udata:
  case DW_FORM_sdata:
  case DW_FORM_ref_udata: {
    size = 0;
    while (size < room && (pos[size] & 0x80) != 0)
      size++;
    if (size == room)
      return nullptr;
    size++;
    break;
  }
  case DW_FORM_block1:
    if (room < 1)
      return nullptr;
    size = 1 + static_cast<size_t>(pos[0]);
    break;
  default: return nullptr;
  }
  return size <= room ? pos + size : nullptr;
}

static bool read_range_list(uint64_t offset, dwarf2_unit *unit, CORE_ADDR *union_low,
                            CORE_ADDR *union_high, CORE_ADDR *first_low, CORE_ADDR *first_high);

static const unsigned char *read_partial_die(dwarf2_partial_die *part, dwarf2_abbrev *abbrev,
                                             const unsigned char *pos, uint32_t offset,
                                             dwarf2_unit *unit)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const unsigned char *unit_end = dwarf2_unit_end_of(&unit->header);
  memset(part, 0, sizeof *part);
  part->offset = offset;
  part->tag = static_cast<uint16_t>(abbrev->tag);
  part->has_children = abbrev->has_children != 0;
  bool has_low = false, has_high = false;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    const dwarf2_attr_spec *spec = &abbrev->attrs[i];
    // Most attributes (source positions, types, frame bases) are only
    // stepped over: no value is built for them.  Most of those have a form
    // of fixed size, known from the abbreviation.
    if (spec->partial_skip != 0 && pos < unit_end &&
        static_cast<size_t>(unit_end - pos) >= spec->partial_skip) {
      if (spec->name == DW_AT_type)
        part->has_type = 1;
      pos += spec->partial_skip;
      continue;
    }
    if (!partial_attr_used(spec->name)) {
      const unsigned char *next = skip_plain_value(pos, spec->form, unit_end, unit);
      if (next != nullptr) {
        if (spec->name == DW_AT_type)
          part->has_type = 1;
        pos = next;
        continue;
      }
    }
    dwarf2_attribute attr;
    pos = read_attr(&attr, spec, pos, unit);
    // Names are read only from string forms: damaged abbreviations may
    // give a name attribute any form, whose value is no string.
    const char *text =
        attr.form == DW_FORM_string || attr.form == DW_FORM_strp ? DW_STRING(&attr) : nullptr;
    switch (attr.name) {
    case DW_AT_name:
      if (part->name == nullptr)
        part->name = text;
      break;
    case DW_AT_MIPS_linkage_name:
      if (text != nullptr)
        part->name = text;
      break;
    case DW_AT_comp_dir:
      if (part->dirname == nullptr)
        part->dirname = text;
      break;
    case DW_AT_low_pc:
      has_low = true;
      part->lowpc = DW_ADDR(&attr);
      break;
    case DW_AT_high_pc:
      has_high = true;
      part->highpc = DW_ADDR(&attr);
      break;
    case DW_AT_location:
      if (attr.form == DW_FORM_block || attr.form == DW_FORM_block1 ||
          attr.form == DW_FORM_block2 || attr.form == DW_FORM_block4)
        part->locdesc = DW_BLOCK(&attr);
      else if (attr.form == DW_FORM_data4 || attr.form == DW_FORM_data8)
        complaint(&symfile_complaints, "location expression too complex");
      else
        complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
                  "DW_AT_location", "partial symbol information");
      break;
    case DW_AT_language: part->language = static_cast<uint8_t>(DW_UNSND(&attr)); break;
    case DW_AT_external: part->is_external = DW_UNSND(&attr) != 0; break;
    case DW_AT_declaration: part->is_declaration = DW_UNSND(&attr) != 0; break;
    case DW_AT_type: part->has_type = 1; break;
    case DW_AT_abstract_origin:
    case DW_AT_specification:
    case DW_AT_extension:
      part->has_specification = 1;
      part->spec_offset = dwarf2_ref_offset(&attr);
      break;
    case DW_AT_sibling: {
      const unsigned char *die_start = info->info_buffer + offset;
      const unsigned char *target = sibling_target(&attr, die_start, unit);
      if (target != nullptr)
        part->sibling = target;
      break;
    }
    case DW_AT_stmt_list:
      part->has_stmt_list = 1;
      part->line_offset = static_cast<uint32_t>(DW_UNSND(&attr));
      break;
    case DW_AT_ranges:
      part->has_ranges = 1;
      part->ranges_offset = DW_UNSND(&attr);
      break;
    default: break;
    }
  }
  objfile *objf = unit->objfile;
  bool relocatable =
      objf != nullptr && objf->obfd != nullptr && (objf->obfd->flags & KOX_HAS_RELOCS) != 0;
  // The unit's range lists count from its low pc.
  if (part->tag == DW_TAG_compile_unit && has_low) {
    unit->header.base_address = part->lowpc;
    unit->header.base_known = 1;
  }
  if (has_low && has_high && part->lowpc < part->highpc && (part->lowpc != 0 || relocatable)) {
    part->has_pc_info = 1;
  } else if (part->has_ranges && !has_high &&
             (part->tag == DW_TAG_subprogram || part->tag == DW_TAG_compile_unit)) {
    // Code in several sections: a unit covers all its ranges, a function
    // is known by the range that holds its entry (as its full symbol is).
    CORE_ADDR union_low, union_high, first_low, first_high;
    if (read_range_list(part->ranges_offset, unit, &union_low, &union_high, &first_low,
                        &first_high)) {
      bool whole = part->tag == DW_TAG_compile_unit;
      CORE_ADDR low = whole ? union_low : first_low;
      CORE_ADDR high = whole ? union_high : first_high;
      if (low < high && (low != 0 || relocatable)) {
        part->lowpc = low;
        part->highpc = high;
        part->has_pc_info = 1;
      }
    }
  }
  return pos;
}

// Whether the partial pass keeps DIEs with TAG.
static bool partial_die_interesting(unsigned tag)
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

// The position after PART and its children.
static const unsigned char *partial_die_sibling(dwarf2_partial_die *part, dwarf2_abbrev *abbrev,
                                                const unsigned char *after_attrs, dwarf2_unit *unit)
{
  if (part->sibling != nullptr)
    return part->sibling;
  if (!part->has_children)
    return after_attrs;
  // Skip the children: treat the rest as a DIE without attributes.
  dwarf2_abbrev children_only = *abbrev;
  children_only.num_attrs = 0;
  return dwarf2_skip_die(after_attrs, &children_only, unit);
}

// Hooks of the partial-symbol recorder, run for DIEs the scan does not
// keep (top-level typedefs, base types and subranges; enumerators of
// top-level enumerations).
static void record_unkept_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit);

// Enters PART in its unit's table of partial DIEs by offset.  A unit read
// again enters its DIEs again: an entry already there is replaced.
static void remember_partial_die(dwarf2_unit *unit, dwarf2_partial_die *part)
{
  auto &table = *unit->partial_die_table;
  if (table.empty() || table.back().first < part->offset) {
    table.emplace_back(part->offset, part);
    return;
  }
  auto it = std::lower_bound(table.begin(), table.end(), part->offset,
                             [](const std::pair<uint32_t, dwarf2_partial_die *> &e, uint32_t off) {
                               return e.first < off;
                             });
  if (it != table.end() && it->first == part->offset)
    it->second = part;
  else
    table.insert(it, {part->offset, part});
}

dwarf2_partial_die *dwarf2_read_partial_dies(const unsigned char *pos, int building,
                                             dwarf2_unit *unit)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const unsigned char *end = dwarf2_unit_end(unit);
  if (unit->partial_die_table == nullptr)
    unit->partial_die_table = new std::vector<std::pair<uint32_t, dwarf2_partial_die *>>();
  int level = 1;
  dwarf2_partial_die *parent = nullptr, *last = nullptr, *first = nullptr;
  auto *part = new_partial_die(unit);
  while (pos < end) {
    uint32_t offset = static_cast<uint32_t>(pos - info->info_buffer);
    unsigned n;
    uint64_t number = read_uleb(pos, end, &n);
    pos += n;
    if (number == 0) {
      if (--level == 0)
        return first;
      last = parent;
      parent = parent != nullptr ? parent->die_parent : nullptr;
      continue;
    }
    dwarf2_abbrev *abbrev =
        number > 0xffffffffu ? nullptr : dwarf2_find_abbrev(static_cast<uint32_t>(number), unit);
    if (abbrev == nullptr)
      error("Dwarf Error: Could not find abbrev number %llu [in module %s]",
            static_cast<unsigned long long>(number), module_name());
    if (!partial_die_interesting(abbrev->tag)) {
      pos = dwarf2_skip_die(pos, abbrev, unit);
      continue;
    }
    const unsigned char *after = read_partial_die(part, abbrev, pos, offset, unit);
    part->die_parent = parent;

    if (parent == nullptr && !part->has_specification && !part->is_declaration &&
        (part->tag == DW_TAG_typedef || part->tag == DW_TAG_base_type ||
         part->tag == DW_TAG_subrange_type)) {
      if (building && part->name != nullptr)
        record_unkept_partial_die(part, unit);
      pos = partial_die_sibling(part, abbrev, after, unit);
      continue;
    }
    if (part->tag == DW_TAG_enumerator && parent != nullptr &&
        parent->tag == DW_TAG_enumeration_type && parent->die_parent == nullptr &&
        !parent->has_specification) {
      if (part->name == nullptr)
        complaint(&symfile_complaints, "malformed enumerator DIE ignored");
      else if (building)
        record_unkept_partial_die(part, unit);
      pos = partial_die_sibling(part, abbrev, after, unit);
      continue;
    }

    // Keep it.
    if (last == parent && parent != nullptr)
      parent->die_child = part;
    else if (last != nullptr)
      last->die_sibling = part;
    if (first == nullptr)
      first = part;
    if (part->tag == DW_TAG_subprogram || part->tag == DW_TAG_variable ||
        part->tag == DW_TAG_namespace || part->is_declaration)
      remember_partial_die(unit, part);
    last = part;
    dwarf2_partial_die *kept = part;
    part = new_partial_die(unit);

    bool descend = kept->has_children &&
                   (kept->tag == DW_TAG_namespace || kept->tag == DW_TAG_enumeration_type ||
                    ((kept->tag == DW_TAG_class_type || kept->tag == DW_TAG_structure_type ||
                      kept->tag == DW_TAG_union_type) &&
                     unit->language != language_c));
    if (descend) {
      level++;
      parent = kept;
      last = kept;
      pos = after;
    } else {
      pos = partial_die_sibling(kept, abbrev, after, unit);
    }
  }
  // The unit ended inside open lists.
  return first;
}

// ---------------------------------------------------------------------------
// The unit cache.

dwarf2_unit_entry *dwarf2_find_containing_comp_unit(uint32_t offset, objfile *objf)
{
  (void)objf;
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info->n_comp_units == 0)
    error("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]",
          static_cast<unsigned long>(offset), module_name());
  int low = 0, high = info->n_comp_units - 1;
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (info->all_comp_units[mid]->offset < offset)
      low = mid + 1;
    else
      high = mid;
  }
  dwarf2_unit_entry *this_cu = info->all_comp_units[low];
  if (this_cu->offset > offset) {
    if (low == 0)
      error("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]",
            static_cast<unsigned long>(offset), module_name());
    return info->all_comp_units[low - 1];
  }
  if (low == info->n_comp_units - 1 &&
      uint64_t(offset) >= uint64_t(this_cu->offset) + this_cu->length)
    error("invalid dwarf2 offset %lld", static_cast<long long>(offset));
  return this_cu;
}

dwarf2_unit_entry *dwarf2_unit_at_offset(uint32_t offset, objfile *objf)
{
  dwarf2_unit_entry *entry = dwarf2_find_containing_comp_unit(offset, objf);
  if (entry->offset != offset)
    error("no compilation unit with offset %lld\n", static_cast<long long>(offset));
  return entry;
}

static void link_loaded(dwarf2_unit_entry *entry)
{
  entry->unit->read_in_chain = dwarf2_per_objfile->loaded_units;
  dwarf2_per_objfile->loaded_units = entry;
}

void dwarf2_load_unit(dwarf2_unit_entry *entry, objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  try {
    const unsigned char *pos =
        dwarf2_check_unit_header(&unit->header, info->info_buffer + entry->offset);
    dwarf2_read_abbrev_table(unit);
    const unsigned char *end = dwarf2_unit_end(unit);
    unsigned n;
    uint64_t number = read_uleb(pos, end, &n);
    dwarf2_abbrev *abbrev =
        number > 0xffffffffu ? nullptr : dwarf2_find_abbrev(static_cast<uint32_t>(number), unit);
    if (abbrev == nullptr)
      error("Dwarf Error: Could not find abbrev number %llu [in module %s]",
            static_cast<unsigned long long>(number), module_name());
    dwarf2_partial_die top;
    const unsigned char *after = read_partial_die(
        &top, abbrev, pos + n, static_cast<uint32_t>(pos - info->info_buffer), unit);
    dwarf2_set_unit_language(top.language, unit);
    entry->unit = unit;
    unit->entry = entry;
    if (top.has_children)
      dwarf2_read_partial_dies(after, 0, unit);
    dwarf2_drop_abbrev_table(unit);
  } catch (...) {
    entry->unit = nullptr;
    dwarf2_drop_abbrev_table(unit);
    unit->entry = nullptr;
    dwarf2_free_unit(unit);
    throw;
  }
}

dwarf2_partial_die *dwarf2_lookup_partial_die(uint32_t offset, dwarf2_unit *unit)
{
  dwarf2_unit *target = unit;
  if (!offset_in_unit(offset, unit)) {
    dwarf2_unit_entry *entry = dwarf2_find_containing_comp_unit(offset, unit->objfile);
    if (entry->unit == nullptr) {
      dwarf2_load_unit(entry, unit->objfile);
      link_loaded(entry);
    }
    entry->unit->last_used = 0;
    target = entry->unit;
  }
  if (target->partial_die_table != nullptr) {
    auto &table = *target->partial_die_table;
    auto it = std::lower_bound(table.begin(), table.end(), offset,
                               [](const std::pair<uint32_t, dwarf2_partial_die *> &e,
                                  uint32_t off) { return e.first < off; });
    if (it != table.end() && it->first == offset)
      return it->second;
  }
  // Damaged references can name any offset; that is a DWARF error, not an
  // internal one.
  error("Dwarf Error: could not find partial DIE 0x%lx in cache [in module %s]",
        static_cast<unsigned long>(offset), module_name());
}

static void mark_unit(dwarf2_unit *unit)
{
  // Iterative marking over the dependency graph.
  std::vector<dwarf2_unit *> todo{unit};
  while (!todo.empty()) {
    dwarf2_unit *u = todo.back();
    todo.pop_back();
    if (u->mark)
      continue;
    u->mark = 1;
    if (u->dependencies != nullptr)
      for (dwarf2_unit_entry *e : *u->dependencies)
        if (e->unit != nullptr && !e->unit->mark)
          todo.push_back(e->unit);
  }
}

void dwarf2_age_loaded_units(void)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info == nullptr)
    return;
  for (dwarf2_unit_entry *e = info->loaded_units; e != nullptr; e = e->unit->read_in_chain)
    e->unit->mark = 0;
  for (dwarf2_unit_entry *e = info->loaded_units; e != nullptr; e = e->unit->read_in_chain) {
    e->unit->last_used++;
    if (e->unit->last_used <= dwarf2_unit_cache_age_limit)
      mark_unit(e->unit);
  }
  dwarf2_unit_entry **link = &info->loaded_units;
  while (*link != nullptr) {
    dwarf2_unit_entry *e = *link;
    dwarf2_unit *u = e->unit;
    if (!u->mark) {
      *link = u->read_in_chain;
      dwarf2_free_unit(u);
    } else {
      link = &u->read_in_chain;
    }
  }
}

void dwarf2_free_unit(dwarf2_unit *unit)
{
  if (unit == nullptr)
    return;
  if (unit->entry != nullptr)
    unit->entry->unit = nullptr;
  unit->entry = nullptr;
  if (unit->pool != nullptr)
    objalloc_free(unit->pool);
  if (unit->abbrev_pool != nullptr)
    objalloc_free(unit->abbrev_pool);
  dwarf2_free_unit_dies(unit);
  delete unit->partial_die_table;
  delete unit->dependencies;
  xfree(unit);
}

void dwarf2_free_loaded_unit(dwarf2_unit *target)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  for (dwarf2_unit_entry **link = &info->loaded_units; *link != nullptr;
       link = &(*link)->unit->read_in_chain) {
    if ((*link)->unit == target) {
      *link = target->read_in_chain;
      dwarf2_free_unit(target);
      return;
    }
  }
}

void dwarf2_free_loaded_units(void *)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info == nullptr)
    return;
  while (info->loaded_units != nullptr) {
    dwarf2_unit *u = info->loaded_units->unit;
    info->loaded_units = u->read_in_chain;
    dwarf2_free_unit(u);
  }
}

void dwarf2_add_dependence(dwarf2_unit *unit, dwarf2_unit_entry *entry)
{
  if (unit->dependencies == nullptr)
    unit->dependencies = new std::unordered_set<dwarf2_unit_entry *>(5);
  unit->dependencies->insert(entry);
}

// The table of a unit's types by DIE offset: open addressing in the
// objfile's pool, so that it lives as long as the types it names.  Grown
// by doubling; the old slots stay in the pool until the objfile goes.
static dwarf2_type_table::slot *type_table_find(dwarf2_type_table *table, uint32_t offset)
{
  uint32_t mask = table->size - 1;
  for (uint32_t i = offset & mask;; i = (i + 1) & mask) {
    dwarf2_type_table::slot *s = &table->slots[i];
    if (s->type == nullptr || s->offset == offset)
      return s;
  }
}

static void type_table_alloc(dwarf2_type_table *table, uint32_t size, objfile *objf)
{
  table->size = size;
  table->slots = static_cast<dwarf2_type_table::slot *>(
      objfile_obstack_alloc(objf, sizeof(dwarf2_type_table::slot) * size));
  memset(table->slots, 0, sizeof(dwarf2_type_table::slot) * size);
}

void dwarf2_set_die_type(dwarf2_die *die, type *t, dwarf2_unit *unit)
{
  die->type = t;
  if (unit->entry == nullptr || t == nullptr)
    return;
  objfile *objf = unit->objfile;
  dwarf2_type_table *table = unit->entry->type_hash;
  if (table == nullptr) {
    table = static_cast<dwarf2_type_table *>(objfile_obstack_alloc(objf, sizeof *table));
    uint32_t size = 16;
    while (size < unit->header.unit_length / 24 && size < (1u << 24))
      size <<= 1;
    type_table_alloc(table, size, objf);
    table->count = 0;
    unit->entry->type_hash = table;
  }
  if (2 * (table->count + 1) > table->size) {
    dwarf2_type_table old = *table;
    type_table_alloc(table, old.size * 2, objf);
    for (uint32_t i = 0; i < old.size; i++)
      if (old.slots[i].type != nullptr)
        *type_table_find(table, old.slots[i].offset) = old.slots[i];
  }
  dwarf2_type_table::slot *s = type_table_find(table, die->offset);
  if (s->type == nullptr)
    table->count++;
  s->offset = die->offset;
  s->type = t;
}

void dwarf2_restore_die_types(dwarf2_die *die, dwarf2_unit *unit)
{
  if (unit->entry == nullptr || unit->entry->type_hash == nullptr)
    return;
  dwarf2_type_table *table = unit->entry->type_hash;
  // Iterative pre-order walk over children and siblings.
  std::vector<dwarf2_die *> todo{die};
  while (!todo.empty()) {
    dwarf2_die *d = todo.back();
    todo.pop_back();
    for (; d != nullptr; d = d->sibling) {
      d->type = type_table_find(table, d->offset)->type;
      if (d->child != nullptr)
        todo.push_back(d->child);
    }
  }
}

// ---------------------------------------------------------------------------
// Sections.

static void dwarf2_classify_section(kox *, kox_section *sectp, void *)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const char *name = sectp->name;
  uint32_t size = static_cast<uint32_t>(sectp->size);
  if (strcmp(name, ".debug_info") == 0) {
    info->info_size = size;
    dwarf_info_section = sectp;
  } else if (strcmp(name, ".debug_abbrev") == 0) {
    info->abbrev_size = size;
    dwarf_abbrev_section = sectp;
  } else if (strcmp(name, ".debug_line") == 0) {
    info->line_size = size;
    dwarf_line_section = sectp;
  } else if (strcmp(name, ".debug_pubnames") == 0) {
    info->pubnames_size = size;
    dwarf_pubnames_section = sectp;
  } else if (strcmp(name, ".debug_aranges") == 0) {
    info->aranges_size = size;
    dwarf_aranges_section = sectp;
  } else if (strcmp(name, ".debug_loc") == 0) {
    info->loc_size = size;
    dwarf_loc_section = sectp;
  } else if (strcmp(name, ".debug_macinfo") == 0) {
    info->macinfo_size = size;
    dwarf_macinfo_section = sectp;
  } else if (strcmp(name, ".debug_str") == 0) {
    info->str_size = size;
    dwarf_str_section = sectp;
  } else if (strcmp(name, ".debug_frame") == 0) {
    info->frame_size = size;
    dwarf_frame_section = sectp;
  } else if (strcmp(name, ".eh_frame") == 0) {
    if (sectp->flags & KOX_SEC_HAS_CONTENTS) {
      info->eh_frame_size = size;
      dwarf_eh_frame_section = sectp;
    }
  } else if (strcmp(name, ".debug_ranges") == 0) {
    info->ranges_size = size;
    dwarf_ranges_section = sectp;
  }
}

int dwarf2_has_info(objfile *objf)
{
  auto *info =
      static_cast<dwarf2_objfile_info *>(objfile_obstack_alloc(objf, sizeof(dwarf2_objfile_info)));
  memset(info, 0, sizeof *info);
  info->objfile = objf;
  info->big_endian =
      objf->obfd != nullptr && objf->obfd->target_vector->byteorder == KOX_ENDIAN_BIG;
  // A program that never registered the reader's key (a test of another
  // module) still reads; only the switch back on expansion needs the key.
  if (dwarf2_read_objfile_data != nullptr)
    set_objfile_data(objf, dwarf2_read_objfile_data, info);
  dwarf2_per_objfile = info;
  dwarf_info_section = dwarf_abbrev_section = dwarf_line_section = dwarf_pubnames_section =
      dwarf_aranges_section = dwarf_loc_section = dwarf_macinfo_section = dwarf_str_section =
          dwarf_ranges_section = dwarf_frame_section = dwarf_eh_frame_section = nullptr;
  if (objf->obfd != nullptr)
    kox_map_over_sections(objf->obfd, dwarf2_classify_section, nullptr);
  return dwarf_info_section != nullptr && dwarf_abbrev_section != nullptr;
}

// Whether SECT is relocated when read, as symfile_relocate_debug_section
// does for the debugging sections of relocatable objects (a linked file's
// kept relocations are applied already).
static bool debug_section_needs_relocating(const kox *abfd, const kox_section *sect)
{
  return (sect->flags & KOX_SEC_HAS_RELOCS) != 0 && (sect->flags & KOX_SEC_DEBUGGING) != 0 &&
         (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) == 0;
}

// The size of SECT comes from its section header: a section that runs past
// the end of the file cannot be read, and its size must not decide how much
// memory is taken for it.
static void check_section_in_file(objfile *objf, const kox_section *sect, uint64_t size)
{
  if (objf->obfd == nullptr || (objf->obfd->flags & KOX_CONTENTS_IN_MEMORY) != 0 ||
      (sect->flags & (KOX_SEC_HAS_CONTENTS | KOX_SEC_CONTENTS_IN_MEMORY)) != KOX_SEC_HAS_CONTENTS)
    return;
  if (!kox_range_in_file(objf->obfd, sect->file_offset, size))
    error("Dwarf Error: Can't read DWARF data from '%s'", objf->name);
}

const unsigned char *dwarf2_read_section(objfile *objf, kox_section *sect)
{
  if (sect == nullptr || sect->size == 0)
    return nullptr;
  // Sections that need no relocating are used where they lie in the file,
  // mapped: their pages are read as the reader comes to them.
  if (objf->obfd != nullptr && !debug_section_needs_relocating(objf->obfd, sect)) {
    if (const unsigned char *mapped = kox_map_section_contents(objf->obfd, sect))
      return mapped;
  }
  // Relocating reads the section's whole size on disk into the buffer.
  size_t room = sect->raw_size > sect->size ? sect->raw_size : sect->size;
  check_section_in_file(objf, sect, room);
  auto *buf = static_cast<unsigned char *>(objfile_obstack_alloc(objf, room));
  // A relocatable object's debugging sections refer to its other sections
  // through relocations; applied, the section reads as if linked.
  if (symfile_relocate_debug_section(objf, sect, buf) != nullptr)
    return buf;
  if (!kox_get_section_contents(objf->obfd, sect, buf, 0, sect->size))
    error("Dwarf Error: Can't read DWARF data from '%s'", objf->name);
  return buf;
}

// ---------------------------------------------------------------------------
// Settings.

static cmd_entry *set_dwarf2_cmdlist;
static cmd_entry *show_dwarf2_cmdlist;

static void set_dwarf2_cmd(char *, int)
{
  help_list(set_dwarf2_cmdlist, "maintenance set dwarf2 ", -1, kiv_stdout);
}

static void show_dwarf2_cmd(char *args, int from_tty)
{
  (void)args;
  cmd_show_list(show_dwarf2_cmdlist, from_tty, "");
}

void dwarf2_add_maintenance_settings(cmd_entry **set_list, cmd_entry **show_list)
{
  add_prefix_cmd("dwarf2", class_maintenance, set_dwarf2_cmd,
                 "Set DWARF 2 specific variables.\n"
                 "Configure DWARF 2 variables such as the cache size",
                 &set_dwarf2_cmdlist, "maintenance set dwarf2 ", 0, set_list);
  add_prefix_cmd("dwarf2", class_maintenance, show_dwarf2_cmd,
                 "Show DWARF 2 specific variables\n"
                 "Show DWARF 2 variables such as the cache size",
                 &show_dwarf2_cmdlist, "maintenance show dwarf2 ", 0, show_list);
  add_setshow_zinteger_cmd("max-cache-age", class_obscure, &dwarf2_unit_cache_age_limit,
                           "Set the upper bound on the age of cached dwarf2 compilation units.",
                           "Show the upper bound on the age of cached dwarf2 compilation units.",
                           "A higher limit means that cached compilation units will be stored\n"
                           "in memory longer, and more total memory will be used.  Zero disables\n"
                           "caching, which can slow down startup.",
                           "The upper bound on the age of cached dwarf2 compilation units is %s.",
                           nullptr, nullptr, &set_dwarf2_cmdlist, &show_dwarf2_cmdlist);
}

// The units kept read between expansions live outside the objfile, and
// the reader's current-file pointer may name its data: both go with it.
static void dwarf2_release_objfile(objfile *objf)
{
  // An objfile made before the reader registered its key has no slot.
  auto *info =
      objfile_has_data_slot(objf, dwarf2_read_objfile_data)
          ? static_cast<dwarf2_objfile_info *>(objfile_data(objf, dwarf2_read_objfile_data))
          : nullptr;
  dwarf2_objfile_info *current = dwarf2_per_objfile;
  if (info != nullptr) {
    dwarf2_per_objfile = info;
    dwarf2_free_loaded_units(nullptr);
  }
  dwarf2_per_objfile =
      current != nullptr && current != info && current->objfile != objf ? current : nullptr;
}

void _initialize_dwarf2_read(void)
{
  dwarf2_read_objfile_data = register_objfile_data();
  objfile_release_reader_state_hook = dwarf2_release_objfile;
}

// ---------------------------------------------------------------------------
// Locations known at read time.

// Bounded reads that report a short block instead of raising an error:
// the decoder runs inside other readers, and an error would unwind them.
static bool simple_fixed(const unsigned char *&p, const unsigned char *end, unsigned size,
                         int is_signed, uint64_t *v)
{
  if (static_cast<size_t>(end - p) < size)
    return false;
  *v = read_fixed(p, end, size, is_signed);
  p += size;
  return true;
}

static bool simple_leb(const unsigned char *&p, const unsigned char *end, bool is_signed,
                       uint64_t *v)
{
  const unsigned char *q = p;
  while (q < end && (*q & 0x80))
    q++;
  if (q >= end)
    return false;
  unsigned n;
  *v = is_signed ? static_cast<uint64_t>(read_sleb(p, end, &n)) : read_uleb(p, end, &n);
  p += n;
  return true;
}

CORE_ADDR dwarf2_decode_simple_location(const dwarf2_block *blk, dwarf2_unit *unit)
{
  // A stack of 64 entries; entry 0 holds 0 and is the answer when nothing
  // is pushed.  Damaged expressions (too many pushes, pops of an empty
  // stack, operands past the block) end the decoding with a complaint.
  constexpr int STACK = 64;
  CORE_ADDR stack[STACK] = {0};
  int top = 0;
  const unsigned char *p = blk->data, *end = blk->data + blk->size;
  auto push = [&](uint64_t v) {
    if (top + 1 >= STACK)
      return false;
    stack[++top] = static_cast<CORE_ADDR>(v);
    return true;
  };
  unsigned addr_size = unit->header.address_size;
  while (p < end) {
    unsigned op = *p++;
    uint64_t v = 0;
    bool ok = true;
    if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
      ok = push(op - DW_OP_lit0);
    } else if (op >= DW_OP_reg0 && op <= DW_OP_reg31) {
      ok = push(op - DW_OP_reg0);
    } else {
      switch (op) {
      case DW_OP_regx:
        ok = simple_leb(p, end, false, &v) && push(v);
        if (ok && p < end)
          complaint(&symfile_complaints, "location expression too complex");
        break;
      case DW_OP_addr:
        ok = (addr_size == 2 || addr_size == 4 || addr_size == 8) &&
             simple_fixed(p, end, addr_size, unit->header.signed_addr_p, &v) && push(v);
        break;
      case DW_OP_const1u:
      case DW_OP_const1s:
      case DW_OP_const2u:
      case DW_OP_const2s:
      case DW_OP_const4u:
      case DW_OP_const4s: {
        unsigned size = op <= DW_OP_const1s ? 1 : op <= DW_OP_const2s ? 2 : 4;
        int is_signed = (op - DW_OP_const1u) & 1;
        ok = simple_fixed(p, end, size, is_signed, &v) && push(v);
        break;
      }
      case DW_OP_constu: ok = simple_leb(p, end, false, &v) && push(v); break;
      case DW_OP_consts: ok = simple_leb(p, end, true, &v) && push(v); break;
      case DW_OP_dup: ok = push(stack[top]); break;
      case DW_OP_plus:
      case DW_OP_minus:
        if (top < 2) {
          ok = false;
          break;
        }
        stack[top - 1] =
            op == DW_OP_plus ? stack[top - 1] + stack[top] : stack[top - 1] - stack[top];
        top--;
        break;
      case DW_OP_plus_uconst:
        ok = simple_leb(p, end, false, &v);
        if (ok)
          stack[top] += static_cast<CORE_ADDR>(v);
        break;
      case DW_OP_deref:
      case DW_OP_GNU_push_tls_address:
        if (p < end)
          complaint(&symfile_complaints, "location expression too complex");
        break;
      default:
        complaint(&symfile_complaints, "unsupported stack op: '%s'", dwarf2_op_name(op));
        return stack[top];
      }
    }
    if (!ok) {
      complaint(&symfile_complaints, "location expression too complex");
      return stack[top];
    }
  }
  return stack[top];
}

// ---------------------------------------------------------------------------
// Types.

// The scope state while a unit is read (processing_current_prefix and
// processing_has_namespace_info) is the C++ name module's.

// How deep type DIEs may refer to one another while a type is built; deeper
// (or cyclic) chains are damage.
constexpr int DWARF2_MAX_TYPE_DEPTH = 1000;
static int type_depth;

// LEN zeroed bytes that live as long as type T.
static void *type_zalloc(type *t, size_t len)
{
  void *p = TYPE_OBJFILE(t) != nullptr ? objfile_obstack_alloc(TYPE_OBJFILE(t), len) : xmalloc(len);
  memset(p, 0, len);
  return p;
}

static char *objfile_strdup(objfile *objf, const char *s)
{
  return s == nullptr ? nullptr : objfile_obstack_savestring(objf, s, strlen(s));
}

static int unit_is_cplus_or_java(const dwarf2_unit *unit)
{
  return unit->language == language_cplus || unit->language == language_java;
}

// The fundamental types the reader falls back on when the unit's language
// does not make them: the C family's sizes on an i386 target.
static type *make_fallback_fundamental_type(objfile *objf, int id)
{
  struct row {
    int code, length, flags;
    const char *name;
  };
  static const row rows[DWARF2_FT_NUM] = {
      {TYPE_CODE_VOID, 1, 0, "void"},
      {TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "bool"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, "char"},
      {TYPE_CODE_INT, 1, 0, "signed char"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char"},
      {TYPE_CODE_INT, 2, 0, "short"},
      {TYPE_CODE_INT, 2, 0, "short"},
      {TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short"},
      {TYPE_CODE_INT, 4, 0, "int"},
      {TYPE_CODE_INT, 4, 0, "int"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int"},
      {TYPE_CODE_INT, 4, 0, "long"},
      {TYPE_CODE_INT, 4, 0, "long"},
      {TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long"},
      {TYPE_CODE_INT, 8, 0, "long long"},
      {TYPE_CODE_INT, 8, 0, "signed long long"},
      {TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long"},
      {TYPE_CODE_FLT, 4, 0, "float"},
      {TYPE_CODE_FLT, 8, 0, "double"},
      {TYPE_CODE_FLT, 12, 0, "long double"},
      {TYPE_CODE_COMPLEX, 8, 0, "complex"},
      {TYPE_CODE_COMPLEX, 16, 0, "double complex"},
      {TYPE_CODE_COMPLEX, 24, 0, "long double complex"},
      {TYPE_CODE_STRING, 1, 0, "string"},
      {TYPE_CODE_INT, 4, 0, "fixed decimal"},
      {TYPE_CODE_FLT, 4, 0, "floating decimal"},
      {TYPE_CODE_INT, 1, 0, "byte"},
      {TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned byte"},
      {TYPE_CODE_TEMPLATE_ARG, 0, 0, "template argument"},
  };
  const row &r = rows[id];
  return init_type(r.code, r.length, r.flags, r.name, objf);
}

type *dwarf2_cached_fundamental_type(objfile *objf, int id, dwarf2_unit *unit)
{
  if (id < 0 || id >= DWARF2_FT_NUM)
    error("Dwarf Error: internal error - invalid fundamental type id %d [in module %s]", id,
          module_name());
  if (unit->ftypes[id] == nullptr) {
    const language_defn *lang = unit->language_defn;
    if (lang != nullptr && lang->create_fundamental_type != nullptr)
      unit->ftypes[id] = lang->create_fundamental_type(objf, id);
    else
      unit->ftypes[id] = make_fallback_fundamental_type(objf, id);
  }
  return unit->ftypes[id];
}

static DWARF2_INLINE const char *die_name(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_name, unit);
  return attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp)
             ? DW_STRING(attr)
             : nullptr;
}

const char *dwarf2_name(dwarf2_die *die, dwarf2_unit *unit)
{
  return die_name(die, unit);
}

static DWARF2_INLINE const char *linkage_name(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_MIPS_linkage_name, unit);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp) &&
      DW_STRING(attr) != nullptr)
    return DW_STRING(attr);
  return die_name(die, unit);
}

const char *dwarf2_linkage_name(dwarf2_die *die, dwarf2_unit *unit)
{
  return linkage_name(die, unit);
}

// DIE's type, built by read_type_die when not built yet.
static type *build_type_of_die(dwarf2_die *die, dwarf2_unit *unit)
{
  read_type_die(die, unit);
  if (die->type == nullptr) {
    dwarf2_dump_die(die);
    error("Dwarf Error: Cannot find type of die [in module %s]", module_name());
  }
  return die->type;
}

static DWARF2_INLINE type *type_of_die(dwarf2_die *die, dwarf2_unit *unit)
{
  return die->type != nullptr ? die->type : build_type_of_die(die, unit);
}

type *dwarf2_type_of_die(dwarf2_die *die, dwarf2_unit *unit)
{
  return type_of_die(die, unit);
}

static DWARF2_INLINE type *die_type(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_type, unit);
  if (attr == nullptr)
    return dwarf2_cached_fundamental_type(unit->objfile, 0, unit);
  dwarf2_die *target = follow_ref(die, attr, unit);
  type *t = type_of_die(target, unit);
  if (t == nullptr) {
    dwarf2_dump_die(target);
    error("Dwarf Error: Problem turning type die at offset into kiv type [in module %s]",
          module_name());
  }
  return t;
}

type *dwarf2_die_type(dwarf2_die *die, dwarf2_unit *unit)
{
  return die_type(die, unit);
}

type *dwarf2_containing_type(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_containing_type, unit);
  type *t = nullptr;
  if (attr != nullptr) {
    dwarf2_die *target = dwarf2_follow_ref(die, attr, unit);
    t = dwarf2_type_of_die(target, unit);
  }
  if (t == nullptr) {
    if (attr != nullptr)
      dwarf2_dump_die(die);
    error("Dwarf Error: Problem turning containing type into kiv type [in module %s]",
          module_name());
  }
  return t;
}

static int attr_int(dwarf2_die *die, uint32_t name, int dflt, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, name, unit);
  return attr == nullptr ? dflt : static_cast<int>(DW_UNSND(attr));
}

static void read_tag_pointer_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *target = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = lookup_pointer_type(target);
  int byte_size = attr_int(die, DW_AT_byte_size, unit->header.address_size, unit);
  int addr_class = attr_int(die, DW_AT_address_class, 0, unit);
  if (TYPE_LENGTH(t) != byte_size || addr_class != 0) {
    if (current_kivarch != nullptr && kivarch_address_class_type_flags_p(current_kivarch)) {
      int flags = kivarch_address_class_type_flags(current_kivarch, byte_size, addr_class);
      if ((flags & ~TYPE_FLAG_ADDRESS_CLASS_ALL) != 0) {
        // The architecture's answer is outside the address-class bits:
        // keep the plain pointer rather than stop.
        complaint(&symfile_complaints, "invalid pointer size %d", byte_size);
      } else {
        t = make_type_with_address_space(t, flags);
      }
    } else if (TYPE_LENGTH(t) != byte_size) {
      complaint(&symfile_complaints, "invalid pointer size %d", byte_size);
    }
  }
  TYPE_LENGTH(t) = byte_size;
  dwarf2_set_die_type(die, t, unit);
}

static void read_tag_ptr_to_member_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *t = alloc_type(unit->objfile);
  type *to_type = die_type(die, unit);
  type *domain = dwarf2_containing_type(die, unit);
  if (die->type != nullptr)
    return;
  smash_to_member_type(t, domain, to_type);
  // An object of the type holds a data member's offset, or a member
  // function's address (or table slot) and an adjustment: as many bytes as
  // the file gives, else an address's or two.  Its value is read, copied
  // and assigned whole.
  bool method = to_type != nullptr &&
                (TYPE_CODE(to_type) == TYPE_CODE_FUNC || TYPE_CODE(to_type) == TYPE_CODE_METHOD);
  int length = unit->header.address_size * (method ? 2 : 1);
  int given = attr_int(die, DW_AT_byte_size, length, unit);
  if (given > 0 && given <= 16)
    length = given;
  TYPE_LENGTH(t) = length;
  dwarf2_set_die_type(die, t, unit);
}

static void read_tag_reference_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *target = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = lookup_reference_type(target);
  TYPE_LENGTH(t) = attr_int(die, DW_AT_byte_size, unit->header.address_size, unit);
  dwarf2_set_die_type(die, t, unit);
}

static void read_tag_cv_type(dwarf2_die *die, dwarf2_unit *unit, bool is_const)
{
  if (die->type != nullptr)
    return;
  type *base = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = is_const ? make_cv_type(1, TYPE_VOLATILE(base) != 0, base, nullptr)
                     : make_cv_type(TYPE_CONST(base) != 0, 1, base, nullptr);
  dwarf2_set_die_type(die, t, unit);
}

static void read_typedef(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  const char *name = die_name(die, unit);
  type *t = init_type(TYPE_CODE_TYPEDEF, 0, TYPE_FLAG_TARGET_STUB, name, unit->objfile);
  dwarf2_set_die_type(die, t, unit);
  TYPE_TARGET_TYPE(t) = die_type(die, unit);
}

// An array or string type with a bound in the frame has no size of its
// own (its range holds frame offsets, not bounds): the Fortran printers
// size it from the frame.
static void dwarf2_size_frame_bound_array(type *t)
{
  auto in_frame = [](int kind) {
    return kind == BOUND_BY_VALUE_ON_STACK || kind == BOUND_BY_REF_ON_STACK;
  };
  if (in_frame(TYPE_ARRAY_UPPER_BOUND_TYPE(t)) || in_frame(TYPE_ARRAY_LOWER_BOUND_TYPE(t))) {
    TYPE_LENGTH(t) = 0;
    TYPE_FLAGS(t) &= ~TYPE_FLAG_TARGET_STUB;
  }
}

static bool attr_is_constant_form(unsigned form);

static void read_tag_string_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  int length = 1;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_string_length, unit);
  // A length computed at run time (an expression, a reference) is not the
  // string's size; the byte size then is that of the length's storage.
  bool run_time_length = attr != nullptr && !attr_is_constant_form(attr->form);
  if (attr == nullptr)
    attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  if (attr != nullptr && !run_time_length)
    length = static_cast<int>(dwarf2_attr_constant(attr, 1));
  type *index = dwarf2_cached_fundamental_type(unit->objfile, 8, unit);
  type *range = create_range_type(nullptr, index, 1, length);
  // A Fortran string whose length is known only at run time describes it
  // with a subrange child.
  if ((attr == nullptr || run_time_length) && unit->language == language_fortran)
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling)
      if (child->tag == DW_TAG_subrange_type) {
        read_type_die(child, unit);
        if (child->type != nullptr && TYPE_CODE(child->type) == TYPE_CODE_RANGE)
          range = child->type;
        break;
      }
  type *t;
  if (unit->language == language_fortran) {
    t = create_string_type(nullptr, range);
    TYPE_ARRAY_UPPER_BOUND_TYPE(t) = TYPE_ARRAY_UPPER_BOUND_TYPE(range);
    TYPE_ARRAY_LOWER_BOUND_TYPE(t) = TYPE_ARRAY_LOWER_BOUND_TYPE(range);
    dwarf2_size_frame_bound_array(t);
  } else {
    t = create_array_type(nullptr, dwarf2_cached_fundamental_type(unit->objfile, 2, unit), range);
    TYPE_CODE(t) = TYPE_CODE_STRING;
  }
  dwarf2_set_die_type(die, t, unit);
}

static bool is_block_form(unsigned form);

static bool attr_is_constant_form(unsigned form)
{
  return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 ||
         form == DW_FORM_data8 || form == DW_FORM_sdata || form == DW_FORM_udata;
}

// A Fortran bound that lives in the frame of the routine using the array:
// an expression reading an integer at a frame-base offset (DW_OP_fbreg N,
// DW_OP_deref), or a reference to an artificial variable at one (location
// DW_OP_fbreg N).  One more DW_OP_deref means the slot holds the integer's
// address.  Sets *KIND (a BOUND_BY_*_ON_STACK) and *OFFSET; false for any
// other form, which leaves the bound unknown.
static bool fortran_frame_bound(dwarf2_die *die, dwarf2_attribute *attr, dwarf2_unit *unit,
                                int *kind, int *offset)
{
  dwarf2_block *expr;
  int implied_derefs;
  if (is_block_form(attr->form)) {
    expr = DW_BLOCK(attr);
    implied_derefs = 1;
  } else if (attr->form == DW_FORM_ref1 || attr->form == DW_FORM_ref2 ||
             attr->form == DW_FORM_ref4 || attr->form == DW_FORM_ref8 ||
             attr->form == DW_FORM_ref_udata || attr->form == DW_FORM_ref_addr) {
    dwarf2_die *var = dwarf2_follow_ref(die, attr, unit);
    dwarf2_attribute *loc = var != nullptr ? dwarf2_find_attr(var, DW_AT_location, unit) : nullptr;
    if (loc == nullptr || !is_block_form(loc->form))
      return false;
    expr = DW_BLOCK(loc);
    implied_derefs = 0;
  } else {
    return false;
  }
  const unsigned char *p = expr->data, *end = expr->data + expr->size;
  if (expr->size < 2 || *p != DW_OP_fbreg)
    return false;
  unsigned n = 0;
  int64_t off = dwarf2_read_sleb128(p + 1, end, &n);
  p += 1 + n;
  int derefs = 0;
  while (p < end && *p == DW_OP_deref) {
    derefs++;
    p++;
  }
  if (p != end || n == 0 || off < INT_MIN || off > INT_MAX)
    return false;
  switch (derefs - implied_derefs) {
  case 0: *kind = BOUND_BY_VALUE_ON_STACK; break;
  case 1: *kind = BOUND_BY_REF_ON_STACK; break;
  default: return false;
  }
  *offset = static_cast<int>(off);
  return true;
}

static void read_subrange_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *base = die_type(die, unit);
  if (die->type != nullptr)
    return;
  if (TYPE_CODE(base) == TYPE_CODE_VOID)
    base = alloc_type(nullptr);
  int64_t low = unit->language == language_fortran ? 1 : 0;
  int lower_kind = BOUND_SIMPLE;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_lower_bound, unit);
  int lower_offset = 0;
  if (attr != nullptr && unit->language == language_fortran &&
      fortran_frame_bound(die, attr, unit, &lower_kind, &lower_offset))
    low = lower_offset;
  else if (attr != nullptr)
    low = dwarf2_attr_constant(attr, 0);
  int64_t high;
  // Fortran arrays whose bounds are known only at run time: the bound's
  // kind and its frame offset, read by the Fortran printers.
  int upper_kind = BOUND_SIMPLE;
  int frame_offset = 0;
  attr = dwarf2_find_attr(die, DW_AT_upper_bound, unit);
  if (attr == nullptr) {
    high = -1;
    if (unit->language == language_fortran) {
      upper_kind = BOUND_CANNOT_BE_DETERMINED; // an assumed size, "*"
      high = low;
    }
  } else if (unit->language == language_fortran &&
             fortran_frame_bound(die, attr, unit, &upper_kind, &frame_offset)) {
    high = frame_offset;
  } else if (attr->form == DW_FORM_block1 ||
             (unit->language == language_fortran && !attr_is_constant_form(attr->form))) {
    high = low - 1; // a bound computed at run time: an empty range
  } else {
    high = dwarf2_attr_constant(attr, 1);
  }
  type *t = create_range_type(nullptr, base, static_cast<int>(low), static_cast<int>(high));
  TYPE_ARRAY_UPPER_BOUND_TYPE(t) = upper_kind;
  TYPE_ARRAY_LOWER_BOUND_TYPE(t) = lower_kind;
  if (upper_kind != BOUND_SIMPLE || lower_kind != BOUND_SIMPLE)
    TYPE_LENGTH(t) = TYPE_LENGTH(check_typedef(base)); // not an empty range
  const char *name = die_name(die, unit);
  if (name != nullptr)
    TYPE_NAME(t) = objfile_strdup(unit->objfile, name);
  attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  if (attr != nullptr)
    TYPE_LENGTH(t) = static_cast<int>(DW_UNSND(attr));
  dwarf2_set_die_type(die, t, unit);
}

// A type the compiler names but does not describe (C++'s
// decltype(nullptr), "auto" in a declaration): a void type of that name,
// so that what refers to it still reads.
static void read_unspecified_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  const char *name = die_name(die, unit);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  int length = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : 1;
  type *t = init_type(TYPE_CODE_VOID, length, 0, name != nullptr ? name : "void", unit->objfile);
  dwarf2_set_die_type(die, t, unit);
}

// A Pascal or Modula-2 set: a bit for each member of its domain.
static void read_set_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *domain = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *t = create_set_type(nullptr, domain);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  if (attr != nullptr)
    TYPE_LENGTH(t) = static_cast<int>(DW_UNSND(attr));
  const char *name = die_name(die, unit);
  if (name != nullptr)
    TYPE_NAME(t) = objfile_strdup(unit->objfile, name);
  dwarf2_set_die_type(die, t, unit);
}

static void read_array_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *element = die_type(die, unit);
  if (die->type != nullptr)
    return;
  std::vector<type *> ranges;
  if (die->child == nullptr) {
    type *index = dwarf2_cached_fundamental_type(unit->objfile, 8, unit);
    ranges.push_back(create_range_type(nullptr, index, 0, -1));
  } else {
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      if (child->tag != DW_TAG_subrange_type)
        continue;
      read_type_die(child, unit);
      if (child->type != nullptr)
        ranges.push_back(child->type);
    }
  }
  if (ranges.empty()) {
    type *index = dwarf2_cached_fundamental_type(unit->objfile, 8, unit);
    ranges.push_back(create_range_type(nullptr, index, 0, -1));
  }
  // Row-major arrays are built from the last dimension outward.
  bool column_major;
  dwarf2_attribute *order = dwarf2_find_attr(die, DW_AT_ordering, unit);
  if (order != nullptr)
    column_major = DW_UNSND(order) == 1; // DW_ORD_col_major
  else if (unit->language == language_fortran && unit->producer != nullptr &&
           strstr(unit->producer, "GNU F77") != nullptr)
    column_major = false;
  else
    column_major =
        unit->language_defn != nullptr && unit->language_defn->array_ordering == array_column_major;
  type *t = element;
  // Each array type takes the bound kinds of its range (Fortran bounds
  // read at run time).
  auto make = [](type *element, type *range) {
    type *a = create_array_type(nullptr, element, range);
    TYPE_ARRAY_UPPER_BOUND_TYPE(a) = TYPE_ARRAY_UPPER_BOUND_TYPE(range);
    TYPE_ARRAY_LOWER_BOUND_TYPE(a) = TYPE_ARRAY_LOWER_BOUND_TYPE(range);
    dwarf2_size_frame_bound_array(a);
    return a;
  };
  if (column_major) {
    for (type *r : ranges)
      t = make(t, r);
  } else {
    for (size_t i = ranges.size(); i-- > 0;)
      t = make(t, ranges[i]);
  }
  if (attr_flag_set(die, DW_AT_GNU_vector, unit))
    TYPE_FLAGS(t) |= TYPE_FLAG_VECTOR;
  // Ada finds the bounds of an array component through a parallel type
  // named after the array ("T4s" and "T4s___XA"), so its arrays keep their
  // names.
  const char *name = unit->language == language_ada ? die_name(die, unit) : nullptr;
  if (name != nullptr)
    TYPE_NAME(t) = objfile_strdup(unit->objfile, name);
  dwarf2_set_die_type(die, t, unit);
}

static void read_subroutine_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  type *ret = die_type(die, unit);
  if (die->type != nullptr)
    return;
  type *ftype = make_function_type(ret, nullptr);
  // Every Ada subprogram has a declared profile (the compiler writes no
  // DW_AT_prototyped): a Float argument is passed as a Float.
  if (attr_flag_set(die, DW_AT_prototyped, unit) || unit_is_cplus_or_java(unit) ||
      unit->language == language_ada)
    TYPE_FLAGS(ftype) |= TYPE_FLAG_PROTOTYPED;
  // Set the type first: a parameter may refer back to this function type.
  dwarf2_set_die_type(die, ftype, unit);
  // The parameters are counted first, then their fields filled in, in the
  // order of the children.
  size_t nparams = 0;
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    if (child->tag == DW_TAG_formal_parameter)
      nparams++;
    else if (child->tag == DW_TAG_unspecified_parameters)
      TYPE_FLAGS(ftype) |= TYPE_FLAG_VARARGS;
  }
  if (nparams != 0) {
    auto *fields = static_cast<field *>(type_zalloc(ftype, nparams * sizeof(field)));
    size_t i = 0;
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      if (child->tag != DW_TAG_formal_parameter)
        continue;
      fields[i].type = die_type(child, unit);
      fields[i].artificial = attr_flag_set(child, DW_AT_artificial, unit) ? 1 : 0;
      i++;
    }
    TYPE_FIELDS(ftype) = fields;
    TYPE_NFIELDS(ftype) = static_cast<short>(std::min<size_t>(nparams, 0x7fff));
  }
}

static void read_base_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  int encoding = attr_int(die, DW_AT_encoding, 0, unit);
  int size = attr_int(die, DW_AT_byte_size, 0, unit);
  const char *name = die_name(die, unit);
  type *t;
  if (name != nullptr) {
    int code = TYPE_CODE_INT, flags = 0;
    type *target = nullptr;
    switch (encoding) {
    case DW_ATE_address:
      code = TYPE_CODE_PTR;
      flags = TYPE_FLAG_UNSIGNED;
      target = dwarf2_cached_fundamental_type(unit->objfile, 0, unit);
      break;
    case DW_ATE_boolean:
      code = TYPE_CODE_BOOL;
      flags = TYPE_FLAG_UNSIGNED;
      break;
    case DW_ATE_complex_float:
      code = TYPE_CODE_COMPLEX;
      if (size == 32)
        target = dwarf2_cached_fundamental_type(unit->objfile, 19, unit);
      else if (size == 16)
        target = dwarf2_cached_fundamental_type(unit->objfile, 18, unit);
      else if (size == 8)
        target = dwarf2_cached_fundamental_type(unit->objfile, 17, unit);
      break;
    case DW_ATE_float: code = TYPE_CODE_FLT; break;
    case DW_ATE_signed:
    case DW_ATE_signed_char: break;
    case DW_ATE_unsigned:
    case DW_ATE_unsigned_char: flags = TYPE_FLAG_UNSIGNED; break;
    default:
      complaint(&symfile_complaints, "unsupported DW_AT_encoding: '%s'",
                dwarf2_encoding_name(encoding));
      break;
    }
    t = init_type(code, size, flags, name, unit->objfile);
    TYPE_TARGET_TYPE(t) = target;
  } else {
    int id;
    switch (encoding) {
    case DW_ATE_address: id = 0; break;
    case DW_ATE_boolean: id = 1; break;
    case DW_ATE_complex_float: id = size == 16 ? 21 : 20; break;
    case DW_ATE_float: id = size == 8 ? 18 : 17; break;
    case DW_ATE_signed: id = size == 1 ? 3 : size == 2 ? 6 : 9; break;
    case DW_ATE_signed_char: id = 3; break;
    case DW_ATE_unsigned: id = size == 1 ? 4 : size == 2 ? 7 : 10; break;
    case DW_ATE_unsigned_char: id = 4; break;
    default: id = 9; break;
    }
    t = dwarf2_cached_fundamental_type(unit->objfile, id, unit);
  }
  dwarf2_set_die_type(die, t, unit);
}

// ---- Scope names.

char *dwarf2_join_names(objfile *objf, const char *prefix, const char *name, dwarf2_unit *unit)
{
  const char *sep = unit->language == language_java ? "." : "::";
  if (prefix == nullptr)
    prefix = "";
  if (name == nullptr)
    name = "";
  if (*prefix == '\0' || *name == '\0')
    sep = "";
  std::string joined = std::string(prefix) + sep + name;
  if (objf != nullptr)
    return objfile_obstack_savestring(objf, joined.data(), joined.size());
  return xstrdup(joined.c_str());
}

// The name of a namespace DIE, following its DW_AT_extension chain; sets
// *ANONYMOUS when none of them names it.
static const char *namespace_name(dwarf2_die *die, int *anonymous, dwarf2_unit *unit)
{
  *anonymous = 0;
  dwarf2_die *d = die;
  for (int depth = 0; d != nullptr && depth < DWARF2_MAX_REF_CHAIN; depth++) {
    const char *name = die_name(d, unit);
    if (name != nullptr)
      return name;
    dwarf2_attribute *ext = dwarf2_find_attr(d, DW_AT_extension, unit);
    if (ext == nullptr)
      break;
    d = dwarf2_follow_ref(d, ext, unit);
  }
  *anonymous = 1;
  return "(anonymous namespace)";
}

char *dwarf2_scope_prefix(dwarf2_die *die, dwarf2_unit *unit);

// The class name that the linkage names of a class DIE's methods give
// (malloc'd), or null when none gives one.
static char *class_name_from_methods(dwarf2_die *die, dwarf2_unit *unit)
{
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    if (child->tag != DW_TAG_subprogram)
      continue;
    const char *phys = linkage_name(child, unit);
    char *cls = phys != nullptr && unit->language_defn != nullptr
                    ? language_class_name_from_physname(unit->language_defn, phys)
                    : nullptr;
    if (cls != nullptr)
      return cls;
  }
  return nullptr;
}

// For a declaration of a class (no members, so no methods to name it) in a
// unit without namespace entries: the class name of the definitions of
// that name beside it, when they all give the same one (malloc'd), else
// null.  A class used before its definition is declared so at file level.
static char *class_name_of_declared(dwarf2_die *die, dwarf2_unit *unit)
{
  const char *name = die_name(die, unit);
  if (name == nullptr || die->parent == nullptr || die->parent->tag != DW_TAG_compile_unit)
    return nullptr;
  char *found = nullptr;
  for (dwarf2_die *d = die->parent->child; d != nullptr && d->tag != 0; d = d->sibling) {
    if (d == die || d->tag != die->tag || d->child == nullptr || dwarf2_die_is_declaration(d, unit))
      continue;
    const char *dname = die_name(d, unit);
    if (dname == nullptr || strcmp(dname, name) != 0)
      continue;
    char *cls = class_name_from_methods(d, unit);
    if (cls == nullptr)
      continue;
    if (found == nullptr) {
      found = cls;
      continue;
    }
    bool same = strcmp(found, cls) == 0;
    xfree(cls);
    if (!same) {
      // Two classes of that name in different scopes: the declaration
      // does not say which.
      xfree(found);
      return nullptr;
    }
  }
  return found;
}

char *dwarf2_class_name(dwarf2_die *die, dwarf2_unit *unit)
{
  const char *saved = processing_current_prefix;
  char *spec_prefix = nullptr;
  dwarf2_die *spec = dwarf2_find_attr(die, DW_AT_specification, unit) != nullptr
                         ? dwarf2_die_specification(die, unit)
                         : nullptr;
  if (spec != nullptr) {
    spec_prefix = dwarf2_scope_prefix(spec, unit);
    if (spec_prefix != nullptr)
      processing_current_prefix = spec_prefix;
  }
  char *result = nullptr;
  if (!processing_has_namespace_info) {
    result = class_name_from_methods(die, unit);
    if (result == nullptr && die->child == nullptr && dwarf2_die_is_declaration(die, unit))
      result = class_name_of_declared(die, unit);
  }
  if (result == nullptr) {
    const char *name = die_name(die, unit);
    result = dwarf2_join_names(nullptr, processing_current_prefix,
                               name != nullptr ? name : "<<anonymous>>", unit);
  }
  processing_current_prefix = saved;
  xfree(spec_prefix);
  return result;
}

char *dwarf2_scope_prefix(dwarf2_die *die, dwarf2_unit *unit)
{
  if (!unit_is_cplus_or_java(unit))
    return nullptr;
  // Walk up to the nearest namespace or class that names a scope; other
  // parents (unions, functions, blocks) pass their own prefix through.
  dwarf2_die *parent = die->parent;
  while (parent != nullptr && parent->tag != DW_TAG_namespace && parent->tag != DW_TAG_class_type &&
         parent->tag != DW_TAG_structure_type && parent->tag != DW_TAG_compile_unit)
    parent = parent->parent;
  if (parent == nullptr || parent->tag == DW_TAG_compile_unit)
    return xstrdup("");
  if (parent->tag == DW_TAG_namespace) {
    if (parent->type != nullptr && TYPE_TAG_NAME(parent->type) != nullptr)
      return xstrdup(TYPE_TAG_NAME(parent->type));
    int anonymous;
    const char *name = namespace_name(parent, &anonymous, unit);
    char *outer = dwarf2_scope_prefix(parent, unit);
    char *joined = dwarf2_join_names(nullptr, outer, name, unit);
    xfree(outer);
    return joined;
  }
  if (parent->type != nullptr && TYPE_TAG_NAME(parent->type) != nullptr)
    return xstrdup(TYPE_TAG_NAME(parent->type));
  const char *saved = processing_current_prefix;
  char *outer = dwarf2_scope_prefix(parent, unit);
  processing_current_prefix = outer != nullptr ? outer : "";
  char *name = dwarf2_class_name(parent, unit);
  processing_current_prefix = saved;
  xfree(outer);
  return name;
}

// ---- Classes, structures and unions.

namespace {

struct pending_field {
  int accessibility; // DW_ACCESS_*: 1 public, 2 protected, 3 private
  int virtuality;
  field f;
};

struct pending_method_list {
  const char *name;
  std::vector<method_field> methods;
};

struct field_list {
  std::vector<pending_field> fields;
  int nbaseclasses = 0;
  int non_public = 0;
  std::vector<pending_method_list> methods;
};

} // namespace

static CORE_ADDR decode_member_location(dwarf2_attribute *attr, dwarf2_unit *unit)
{
  if (attr->form == DW_FORM_block || attr->form == DW_FORM_block1 || attr->form == DW_FORM_block2 ||
      attr->form == DW_FORM_block4)
    return dwarf2_decode_simple_location(DW_BLOCK(attr), unit);
  // Later producers give the offset as a plain constant.
  return static_cast<CORE_ADDR>(dwarf2_attr_constant(attr, 0));
}

static void add_member_field(field_list *fl, dwarf2_die *die, dwarf2_unit *unit)
{
  pending_field pf{};
  pf.accessibility = die->tag == DW_TAG_inheritance ? 3 : 1;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_accessibility, unit);
  if (attr != nullptr)
    pf.accessibility = static_cast<int>(DW_UNSND(attr));
  attr = dwarf2_find_attr(die, DW_AT_virtuality, unit);
  if (attr != nullptr)
    pf.virtuality = static_cast<int>(DW_UNSND(attr));
  if (pf.accessibility != 1)
    fl->non_public = 1;
  field &f = pf.f;
  objfile *objf = unit->objfile;

  if (die->tag == DW_TAG_member && !dwarf2_die_is_declaration(die, unit)) {
    f.type = die_type(die, unit);
    f.static_kind = 0;
    f.bitsize = static_cast<unsigned>(attr_int(die, DW_AT_bit_size, 0, unit)) & 0x1fffffff;
    int64_t bitpos = 0;
    attr = dwarf2_find_attr(die, DW_AT_data_member_location, unit);
    if (attr != nullptr)
      bitpos = int64_t(decode_member_location(attr, unit)) * 8;
    attr = dwarf2_find_attr(die, DW_AT_bit_offset, unit);
    if (attr != nullptr) {
      int64_t bit_offset = static_cast<int64_t>(DW_UNSND(attr));
      // The bit offset counts from the most significant bit of the
      // storage unit; the file's byte order says where that lies.
      bool big = dwarf2_per_objfile != nullptr && dwarf2_per_objfile->big_endian;
      if (big) {
        bitpos += bit_offset;
      } else {
        dwarf2_attribute *bs = dwarf2_find_attr(die, DW_AT_byte_size, unit);
        int64_t anonymous_size =
            bs != nullptr ? static_cast<int64_t>(DW_UNSND(bs)) : TYPE_LENGTH(f.type);
        bitpos += anonymous_size * 8 - bit_offset - f.bitsize;
      }
    }
    f.loc.bitpos = static_cast<int>(bitpos);
    const char *name = die_name(die, unit);
    f.name = objfile_strdup(objf, name != nullptr ? name : "");
    if (dwarf2_find_attr(die, DW_AT_artificial, unit) != nullptr) {
      pf.accessibility = 3;
      fl->non_public = 1;
    }
  } else if (die->tag == DW_TAG_member || die->tag == DW_TAG_variable) {
    const char *name = die_name(die, unit);
    // A static member without a name has nothing to be found by: leave it
    // out rather than keep an empty field.
    if (name == nullptr)
      return;
    const char *phys = linkage_name(die, unit);
    if (phys == name && unit_is_cplus_or_java(unit) && processing_current_prefix != nullptr &&
        *processing_current_prefix != '\0') {
      // A declaration without a linkage name: the definition is a
      // variable named by the class-qualified name, which is what finds
      // it (the bare member name could be any other variable's).
      f.loc.physname = dwarf2_join_names(objf, processing_current_prefix, name, unit);
    } else {
      f.loc.physname = objfile_strdup(objf, phys != nullptr ? phys : "");
    }
    f.static_kind = 1; // by physical name
    f.type = die_type(die, unit);
    f.name = objfile_strdup(objf, name);
  } else if (die->tag == DW_TAG_inheritance) {
    attr = dwarf2_find_attr(die, DW_AT_data_member_location, unit);
    f.loc.bitpos = attr != nullptr ? static_cast<int>(decode_member_location(attr, unit) * 8) : 0;
    f.bitsize = 0;
    f.static_kind = 0;
    f.type = die_type(die, unit);
    const char *tn = type_name_no_tag(f.type);
    f.name = tn != nullptr ? const_cast<char *>(tn) : nullptr;
    fl->nbaseclasses++;
  }
  fl->fields.push_back(pf);
}

static void add_method(field_list *fl, dwarf2_die *die, type *class_type, dwarf2_unit *unit)
{
  const char *name = die_name(die, unit);
  if (name == nullptr)
    return;
  pending_method_list *list = nullptr;
  for (pending_method_list &l : fl->methods)
    if (strcmp(l.name, name) == 0) {
      list = &l;
      break;
    }
  if (list == nullptr) {
    fl->methods.push_back({name, {}});
    list = &fl->methods.back();
  }
  method_field m{};
  const char *phys = linkage_name(die, unit);
  m.physname = objfile_strdup(unit->objfile, phys != nullptr ? phys : "");
  m.type = alloc_type(unit->objfile);
  type *ftype = die->type;
  if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_FUNC) {
    int nparams = TYPE_NFIELDS(ftype);
    smash_to_method_type(m.type, class_type, TYPE_TARGET_TYPE(ftype), TYPE_FIELDS(ftype), nparams,
                         TYPE_VARARGS(ftype) != 0);
    if (nparams == 0 || !TYPE_FIELD_ARTIFICIAL(ftype, 0))
      m.voffset = 1; // static
  } else {
    complaint(&symfile_complaints, "member function type missing for '%s'", m.physname);
  }
  if (dwarf2_find_attr(die, DW_AT_containing_type, unit) != nullptr)
    m.fcontext = dwarf2_containing_type(die, unit);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_accessibility, unit);
  if (attr != nullptr) {
    if (DW_UNSND(attr) == 3)
      m.is_private = 1;
    else if (DW_UNSND(attr) == 2)
      m.is_protected = 1;
  }
  if (attr_flag_set(die, DW_AT_artificial, unit))
    m.is_artificial = 1;
  attr = dwarf2_find_attr(die, DW_AT_vtable_elem_location, unit);
  if (attr != nullptr) {
    if (attr->form == DW_FORM_block || attr->form == DW_FORM_block1 ||
        attr->form == DW_FORM_block2 || attr->form == DW_FORM_block4)
      m.voffset =
          static_cast<unsigned>(dwarf2_decode_simple_location(DW_BLOCK(attr), unit) + 2) & 0xffff;
    else if (attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8)
      complaint(&symfile_complaints, "location expression too complex");
    else
      complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
                "DW_AT_vtable_elem_location", name);
  }
  list->methods.push_back(m);
}

static B_TYPE alloc_bits(type *t, size_t count)
{
  return static_cast<B_TYPE>(type_zalloc(t, 1 + count / 8));
}

static void install_fields(field_list *fl, type *t)
{
  size_t n = std::min<size_t>(fl->fields.size(), 0x7fff);
  TYPE_NFIELDS(t) = static_cast<short>(n);
  TYPE_FIELDS(t) = static_cast<field *>(type_zalloc(t, sizeof(field) * (n ? n : 1)));
  if (fl->non_public) {
    allocate_cplus_struct_type(t);
    TYPE_CPLUS_SPECIFIC(t)->private_field_bits = alloc_bits(t, n);
    TYPE_CPLUS_SPECIFIC(t)->protected_field_bits = alloc_bits(t, n);
    TYPE_CPLUS_SPECIFIC(t)->ignore_field_bits = alloc_bits(t, n);
  }
  if (fl->nbaseclasses) {
    allocate_cplus_struct_type(t);
    TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits = alloc_bits(t, fl->nbaseclasses);
    TYPE_N_BASECLASSES(t) = static_cast<short>(std::min(fl->nbaseclasses, 0x7fff));
  }
  for (size_t i = 0; i < n; i++) {
    const pending_field &pf = fl->fields[i];
    TYPE_FIELD(t, i) = pf.f;
    switch (pf.accessibility) {
    case 3:
      if (fl->non_public)
        TYPE_CPLUS_SPECIFIC(t)->private_field_bits[i >> 3] |= 1 << (i & 7);
      break;
    case 2:
      if (fl->non_public)
        TYPE_CPLUS_SPECIFIC(t)->protected_field_bits[i >> 3] |= 1 << (i & 7);
      break;
    case 1: break;
    default:
      complaint(&symfile_complaints, "unsupported accessibility %d", pf.accessibility);
      break;
    }
    if (static_cast<int>(i) < fl->nbaseclasses && (pf.virtuality == 1 || pf.virtuality == 2))
      TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits[i >> 3] |= 1 << (i & 7);
  }
}

static void install_methods(field_list *fl, type *t)
{
  allocate_cplus_struct_type(t);
  size_t nlists = std::min<size_t>(fl->methods.size(), 0x7fff);
  auto *lists = static_cast<method_fieldlist *>(type_zalloc(t, sizeof(method_fieldlist) * nlists));
  int total = 0;
  for (size_t i = 0; i < nlists; i++) {
    pending_method_list &pl = fl->methods[i];
    lists[i].name =
        TYPE_OBJFILE(t) != nullptr ? objfile_strdup(TYPE_OBJFILE(t), pl.name) : xstrdup(pl.name);
    lists[i].length = static_cast<int>(pl.methods.size());
    lists[i].methods =
        static_cast<method_field *>(type_zalloc(t, sizeof(method_field) * pl.methods.size()));
    std::copy(pl.methods.begin(), pl.methods.end(), lists[i].methods);
    total += lists[i].length;
  }
  TYPE_FN_FIELDLISTS(t) = lists;
  TYPE_NFN_FIELDS(t) = static_cast<short>(nlists);
  TYPE_NFN_FIELDS_TOTAL(t) = static_cast<short>(std::min(total, 0x7fff));
}

static bool is_vptr_name(const char *name, dwarf2_unit *unit)
{
  if (name == nullptr)
    return false;
  if (unit->language == language_java)
    return strncmp(name, "vtable", 6) == 0;
  return strncmp(name, "_vptr", 5) == 0 && is_cplus_marker(name[5]);
}

static void read_class_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  objfile *objf = unit->objfile;
  type *t = alloc_type(objf);
  TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  const char *saved_prefix = processing_current_prefix;
  char *class_prefix = nullptr;
  const char *name = die_name(die, unit);
  if (name != nullptr) {
    if (unit_is_cplus_or_java(unit)) {
      class_prefix = dwarf2_class_name(die, unit);
      TYPE_TAG_NAME(t) = objfile_strdup(objf, class_prefix);
      processing_current_prefix = class_prefix;
    } else {
      TYPE_TAG_NAME(t) = const_cast<char *>(name);
    }
  }
  TYPE_CODE(t) = die->tag == DW_TAG_union_type ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;
  TYPE_LENGTH(t) = attr_int(die, DW_AT_byte_size, 0, unit);
  bool declaration = dwarf2_die_is_declaration(die, unit);
  if (declaration)
    TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
  dwarf2_set_die_type(die, t, unit);

  try {
    if (die->child != nullptr && !declaration) {
      field_list fl;
      for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
           child = child->sibling) {
        if (child->tag == DW_TAG_member || child->tag == DW_TAG_variable ||
            child->tag == DW_TAG_inheritance) {
          add_member_field(&fl, child, unit);
        } else if (child->tag == DW_TAG_subprogram) {
          read_type_die(child, unit);
          add_method(&fl, child, t, unit);
        }
      }
      install_fields(&fl, t);
      if (!fl.methods.empty()) {
        install_methods(&fl, t);
        if (dwarf2_find_attr(die, DW_AT_containing_type, unit) != nullptr) {
          type *holder = dwarf2_containing_type(die, unit);
          TYPE_VPTR_BASETYPE(t) = holder;
          if (holder == t) {
            int i;
            for (i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--)
              if (is_vptr_name(TYPE_FIELD_NAME(t, i), unit)) {
                TYPE_VPTR_FIELDNO(t) = static_cast<short>(i);
                break;
              }
            if (i < TYPE_N_BASECLASSES(t))
              complaint(&symfile_complaints,
                        "virtual function table pointer not found when defining class '%s'",
                        TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "");
          } else {
            TYPE_VPTR_FIELDNO(t) = TYPE_VPTR_FIELDNO(holder);
          }
        }
      }
    }
  } catch (...) {
    processing_current_prefix = saved_prefix;
    xfree(class_prefix);
    throw;
  }
  processing_current_prefix = saved_prefix;
  xfree(class_prefix);
}

static void read_enum_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  objfile *objf = unit->objfile;
  type *t = alloc_type(objf);
  TYPE_CODE(t) = TYPE_CODE_ENUM;
  const char *name = die_name(die, unit);
  if (name != nullptr) {
    if (processing_has_namespace_info)
      TYPE_TAG_NAME(t) = dwarf2_join_names(objf, processing_current_prefix, name, unit);
    else
      TYPE_TAG_NAME(t) = const_cast<char *>(name);
  }
  TYPE_LENGTH(t) = attr_int(die, DW_AT_byte_size, 0, unit);
  dwarf2_set_die_type(die, t, unit);
}

// Ends a request for DIE's type (see read_type_die).
static void end_building_type(void *arg)
{
  static_cast<dwarf2_die *>(arg)->building_type--;
}

void read_type_die(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  // A type may be asked for again while it is built (a pointer to a class
  // whose methods take that pointer): the builders that attach their type
  // early end such a loop.  A third request of the same DIE is a loop
  // nothing ends.
  if (die->building_type >= 2) {
    complaint(&symfile_complaints, "type of DIE at 0x%lx refers to itself",
              static_cast<unsigned long>(die->offset));
    return;
  }
  if (type_depth >= DWARF2_MAX_TYPE_DEPTH)
    error("Dwarf Error: types nested too deeply at DIE 0x%lx [in module %s]",
          static_cast<unsigned long>(die->offset), module_name());
  const char *saved_prefix = processing_current_prefix;
  char *prefix = dwarf2_scope_prefix(die, unit);
  if (prefix != nullptr)
    processing_current_prefix = prefix;
  die->building_type++;
  // The request ends in a cleanup rather than in the handler below: an
  // error runs the cleanups before it unwinds, and an expansion's cleanup
  // frees the DIEs of the units it loaded.  This cleanup, made later, runs
  // first, while DIE is still there; the handler touches only what this
  // function owns.
  cleanup *back_to = make_cleanup(end_building_type, die);
  type_depth++;
  try {
    switch (die->tag) {
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type: read_class_type(die, unit); break;
    case DW_TAG_enumeration_type: read_enum_type(die, unit); break;
    case DW_TAG_subprogram:
    case DW_TAG_subroutine_type: read_subroutine_type(die, unit); break;
    case DW_TAG_array_type: read_array_type(die, unit); break;
    case DW_TAG_pointer_type: read_tag_pointer_type(die, unit); break;
    case DW_TAG_ptr_to_member_type: read_tag_ptr_to_member_type(die, unit); break;
    case DW_TAG_reference_type: read_tag_reference_type(die, unit); break;
    case DW_TAG_const_type: read_tag_cv_type(die, unit, true); break;
    case DW_TAG_volatile_type: read_tag_cv_type(die, unit, false); break;
    case DW_TAG_string_type: read_tag_string_type(die, unit); break;
    case DW_TAG_typedef: read_typedef(die, unit); break;
    case DW_TAG_subrange_type: read_subrange_type(die, unit); break;
    case DW_TAG_set_type: read_set_type(die, unit); break;
    case DW_TAG_base_type: read_base_type(die, unit); break;
    case DW_TAG_unspecified_type: read_unspecified_type(die, unit); break;
    default:
      complaint(&symfile_complaints, "unexepected tag in read_type_die: '%s'",
                dwarf2_tag_name(die->tag));
      break;
    }
  } catch (...) {
    type_depth--;
    processing_current_prefix = saved_prefix;
    xfree(prefix);
    throw;
  }
  do_cleanups(back_to);
  type_depth--;
  processing_current_prefix = saved_prefix;
  if (prefix != nullptr) // most types have no scope prefix
    xfree(prefix);
}

// ---------------------------------------------------------------------------
// Partial symbols.

// The text section's offset in the objfile being read.
static CORE_ADDR text_offset_of(objfile *objf)
{
  if (objf->sect_index_text < 0 || objf->section_offsets == nullptr)
    error("Dwarf Error: no text section to place the debugging information of [in module %s]",
          objf->name != nullptr ? objf->name : "<unknown>");
  return objf->section_offsets[objf->sect_index_text];
}

static bool tag_takes_scope(unsigned tag)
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

static void complete_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit);

// The partial DIE that defines PART: its specification chain followed.
static dwarf2_partial_die *defining_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  for (int depth = 0; part->has_specification && depth < DWARF2_MAX_REF_CHAIN; depth++) {
    dwarf2_partial_die *spec = dwarf2_lookup_partial_die(part->spec_offset, unit);
    if (spec == part)
      break;
    part = spec;
  }
  return part;
}

// The qualified-name prefix of PART's parent scope (on the unit's pool),
// or null at the top.
static const char *partial_die_scope(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  dwarf2_partial_die *real = defining_partial_die(part, unit);
  dwarf2_partial_die *parent = real->die_parent;
  if (parent == nullptr)
    return nullptr;
  if (parent->scope_set)
    return parent->scope;
  // Compute the chain's scopes from the outermost unset one down, without
  // recursion.
  std::vector<dwarf2_partial_die *> chain;
  for (dwarf2_partial_die *p = parent; p != nullptr && !p->scope_set; p = p->die_parent) {
    chain.push_back(p);
    if (chain.size() > 100000)
      break;
  }
  for (size_t i = chain.size(); i-- > 0;) {
    dwarf2_partial_die *p = chain[i];
    const char *grand =
        p->die_parent != nullptr && p->die_parent->scope_set ? p->die_parent->scope : nullptr;
    complete_partial_die(p, unit);
    switch (p->tag) {
    case DW_TAG_namespace:
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type:
      if (grand == nullptr) {
        p->scope = p->name;
      } else {
        std::string joined = std::string(grand) + (unit->language == language_java ? "." : "::") +
                             (p->name != nullptr ? p->name : "");
        char *mem = static_cast<char *>(objalloc_alloc(unit->pool, joined.size() + 1));
        memcpy(mem, joined.c_str(), joined.size() + 1);
        p->scope = mem;
      }
      break;
    case DW_TAG_enumeration_type: p->scope = grand; break;
    default:
      complaint(&symfile_complaints, "unhandled containing DIE tag %d for DIE at %d", p->tag,
                static_cast<int>(part->offset));
      p->scope = grand;
      break;
    }
    p->scope_set = 1;
  }
  return parent->scope;
}

static void infer_class_name(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (!unit_is_cplus_or_java(unit) || unit->has_namespace_info || !part->has_children)
    return;
  dwarf2_partial_die *real = defining_partial_die(part, unit);
  if (real->die_parent != nullptr)
    return;
  for (dwarf2_partial_die *child = part->die_child; child != nullptr; child = child->die_sibling) {
    if (child->tag != DW_TAG_subprogram)
      continue;
    char *cls = child->name != nullptr && unit->language_defn != nullptr
                    ? language_class_name_from_physname(unit->language_defn, child->name)
                    : nullptr;
    // A linkage name that gives no class name (one the demangler does not
    // read, such as a move constructor's) leaves the next method to try,
    // as the full symbols do.
    if (cls != nullptr) {
      size_t len = strlen(cls) + 1;
      char *mem = static_cast<char *>(objalloc_alloc(unit->pool, len));
      memcpy(mem, cls, len);
      xfree(cls);
      part->name = mem;
      break;
    }
  }
}

static void complete_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (part->completing)
    return;
  part->completing = 1;
  // Follow the specification chain for a name, without recursion.
  dwarf2_partial_die *p = part;
  for (int depth = 0; part->name == nullptr && p->has_specification; depth++) {
    if (depth >= DWARF2_MAX_REF_CHAIN) {
      complaint(&symfile_complaints, "cyclic DW_AT_specification chain at DIE 0x%lx",
                static_cast<unsigned long>(part->offset));
      break;
    }
    dwarf2_partial_die *spec = dwarf2_lookup_partial_die(p->spec_offset, unit);
    if (spec == p)
      break;
    if (spec->name != nullptr)
      part->name = spec->name;
    if (spec->is_external)
      part->is_external = 1;
    p = spec;
  }
  if (part->name == nullptr) {
    if (part->tag == DW_TAG_structure_type || part->tag == DW_TAG_class_type)
      part->name = "(anonymous class)";
    else if (part->tag == DW_TAG_namespace)
      part->name = "(anonymous namespace)";
  }
  if (part->tag == DW_TAG_structure_type || part->tag == DW_TAG_class_type ||
      part->tag == DW_TAG_union_type)
    infer_class_name(part, unit);
}

static CORE_ADDR partial_text_offset;

// The partial symbols of the unit being scanned, entered together when the
// unit's walk ends (or earlier, before a name they point to goes away):
// several at once, the memory they need arrives in parallel.
static std::vector<psymbol_request> pending_psymbols;

static void flush_pending_psymbols(objfile *objf)
{
  if (pending_psymbols.empty())
    return;
  // Cleared first: a failure inside must not enter them twice.
  std::vector<psymbol_request> requests;
  requests.swap(pending_psymbols);
  add_psymbols_to_lists(requests.data(), static_cast<int>(requests.size()), objf);
  requests.clear();
  pending_psymbols.swap(requests); // its storage serves the next unit
}

static void flush_pending_psymbols_cleanup(void *objf)
{
  flush_pending_psymbols(static_cast<objfile *>(objf));
}

static void add_psymbol(const char *name, int domain, int aclass, psymbol_list *list, long val,
                        CORE_ADDR addr, dwarf2_unit *unit)
{
  pending_psymbols.push_back(psymbol_request{name, static_cast<int>(strlen(name)), domain, aclass,
                                             list, val, addr, unit->language});
}

static void record_partial_symbol(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  const char *name = part->name;
  char *qualified = nullptr;
  if (tag_takes_scope(part->tag)) {
    const char *scope = partial_die_scope(part, unit);
    if (scope != nullptr) {
      qualified = dwarf2_join_names(nullptr, scope, name, unit);
      name = qualified;
    }
  }
  bool cplus = unit_is_cplus_or_java(unit);
  psymbol_list *global = &objf->global_psymbols, *statics = &objf->static_psymbols;
  // A function or variable whose qualified name is known only from its
  // linkage name (a unit without namespace entries).
  bool names_scopes = false;
  switch (part->tag) {
  case DW_TAG_subprogram:
    add_psymbol(name, DOMAIN_VAR, LOC_FUNCTION_BLOCK, part->is_external ? global : statics, 0,
                part->lowpc + partial_text_offset, unit);
    names_scopes = true;
    break;
  case DW_TAG_variable: {
    CORE_ADDR addr =
        part->locdesc != nullptr ? dwarf2_decode_simple_location(part->locdesc, unit) : 0;
    if (part->is_external) {
      if (part->locdesc != nullptr || part->has_type) {
        add_psymbol(name, DOMAIN_VAR, LOC_STATIC, global, 0, addr + partial_text_offset, unit);
        names_scopes = true;
      }
    } else if (part->locdesc != nullptr) {
      add_psymbol(name, DOMAIN_VAR, LOC_STATIC, statics, 0, addr + partial_text_offset, unit);
      names_scopes = true;
    }
    break;
  }
  case DW_TAG_typedef:
  case DW_TAG_base_type:
  case DW_TAG_subrange_type:
    add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, statics, 0, 0, unit);
    break;
  case DW_TAG_namespace: add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, global, 0, 0, unit); break;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
  case DW_TAG_enumeration_type:
    if (!part->has_children)
      break;
    add_psymbol(name, DOMAIN_STRUCT, LOC_TYPE_NAME, cplus ? global : statics, 0, 0, unit);
    if (cplus)
      add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, global, 0, 0, unit);
    break;
  case DW_TAG_enumerator:
    add_psymbol(name, DOMAIN_VAR, LOC_CONSTANT, cplus ? global : statics, 0, 0, unit);
    break;
  default: break;
  }
  // Without namespace entries the namespaces are known only from the
  // qualified names the linkage names demangle to: each prefix of one is a
  // possible namespace, so that "ns::name" can be looked up.
  if (names_scopes && unit->language == language_cplus && !unit->has_namespace_info) {
    char *demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (demangled != nullptr) {
      cp_check_possible_namespace_symbols(demangled, objf);
      xfree(demangled);
    }
  }
  if (qualified != nullptr) {
    flush_pending_psymbols(objf);
    xfree(qualified);
  }
}

static void record_unkept_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  record_partial_symbol(part, unit);
}

static void walk_partial_dies(dwarf2_partial_die *first, CORE_ADDR *lowpc, CORE_ADDR *highpc,
                              dwarf2_unit *unit)
{
  // An explicit stack of sibling lists replaces recursion into namespaces.
  std::vector<dwarf2_partial_die *> todo{first};
  while (!todo.empty()) {
    dwarf2_partial_die *part = todo.back();
    todo.pop_back();
    for (; part != nullptr; part = part->die_sibling) {
      complete_partial_die(part, unit);
      if (part->name == nullptr && part->tag != DW_TAG_namespace &&
          part->tag != DW_TAG_enumeration_type)
        continue;
      switch (part->tag) {
      case DW_TAG_subprogram:
        if (part->has_pc_info) {
          if (part->lowpc < *lowpc)
            *lowpc = part->lowpc;
          if (part->highpc > *highpc)
            *highpc = part->highpc;
          if (!part->is_declaration)
            record_partial_symbol(part, unit);
        }
        break;
      case DW_TAG_variable:
      case DW_TAG_typedef:
      case DW_TAG_union_type:
      case DW_TAG_class_type:
      case DW_TAG_structure_type:
        if (!part->is_declaration)
          record_partial_symbol(part, unit);
        break;
      case DW_TAG_enumeration_type:
        if (!part->is_declaration) {
          if (part->name != nullptr)
            record_partial_symbol(part, unit);
          for (dwarf2_partial_die *e = part->die_child; e != nullptr; e = e->die_sibling) {
            if (e->tag != DW_TAG_enumerator || e->name == nullptr)
              complaint(&symfile_complaints, "malformed enumerator DIE ignored");
            else
              record_partial_symbol(e, unit);
          }
        }
        break;
      case DW_TAG_base_type:
      case DW_TAG_subrange_type: record_partial_symbol(part, unit); break;
      case DW_TAG_namespace:
        record_partial_symbol(part, unit);
        if (part->die_child != nullptr)
          todo.push_back(part->die_child);
        break;
      default: break;
      }
    }
  }
}

// Include files: the line program says which files the unit's code comes
// from; each other than the unit's own gets a partial symtab of its own
// that depends on the unit's.
struct include_sink {
  partial_symtab *pst;
};

static void make_include_psymtab(void *arg, const char *name)
{
  auto *sink = static_cast<include_sink *>(arg);
  partial_symtab *unit_pst = sink->pst;
  // The line program names the unit's own file relative to its directory
  // while the unit names it in full: that is no include file.
  size_t name_len = strlen(name), unit_len = strlen(unit_pst->filename);
  if (name[0] != '/' && unit_len > name_len &&
      strcmp(unit_pst->filename + unit_len - name_len, name) == 0 &&
      unit_pst->filename[unit_len - name_len - 1] == '/')
    return;
  objfile *objf = unit_pst->objfile;
  partial_symtab *subpst = allocate_psymtab(name, objf);
  subpst->section_offsets = unit_pst->section_offsets;
  subpst->textlow = 0;
  subpst->texthigh = 0;
  subpst->dependencies =
      static_cast<partial_symtab **>(objfile_obstack_alloc(objf, sizeof(partial_symtab *)));
  subpst->dependencies[0] = unit_pst;
  subpst->number_of_dependencies = 1;
  subpst->globals_offset = 0;
  subpst->n_global_syms = 0;
  subpst->statics_offset = 0;
  subpst->n_static_syms = 0;
  subpst->symtab = nullptr;
  subpst->read_symtab = unit_pst->read_symtab;
  subpst->readin = 0;
  subpst->read_symtab_private = nullptr;
}

static void line_unit_for(dwarf2_line_unit *lu, dwarf2_unit *unit, CORE_ADDR text_offset)
{
  memset(lu, 0, sizeof *lu);
  lu->line_buffer = dwarf2_per_objfile->line_buffer;
  lu->line_size = dwarf2_per_objfile->line_size;
  lu->addr_size = unit->header.address_size;
  lu->signed_addr = unit->header.signed_addr_p;
  lu->big_endian = dwarf2_per_objfile->big_endian;
  lu->text_offset = text_offset;
  objfile *objf = unit->objfile;
  lu->drop_address_zero = objf != nullptr && objf->obfd != nullptr &&
                          (objf->obfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0;
  lu->objfile_name = module_name();
}

static void scan_include_files(dwarf2_partial_die *top, partial_symtab *pst, dwarf2_unit *unit)
{
  dwarf2_line_unit lu;
  line_unit_for(&lu, unit, partial_text_offset);
  include_sink sink{pst};
  lu.sink = &sink;
  lu.include_file = make_include_psymtab;
  dwarf2_line_header *lh = dwarf2_read_line_header(top->line_offset, &lu);
  if (lh == nullptr)
    return;
  cleanup *back_to = make_cleanup_free_line_header(lh);
  dwarf2_run_line_program(lh, nullptr, &lu, pst->filename);
  do_cleanups(back_to);
}

static void free_stack_unit(void *arg)
{
  auto *unit = static_cast<dwarf2_unit *>(arg);
  dwarf2_free_unit(unit);
  dwarf2_age_loaded_units();
}

// Scans the unit at POS; answers false, with the unit's version in
// *VERSION, when the unit is skipped because it is not DWARF 2.
static bool scan_one_unit(const unsigned char *pos, objfile *objf, unsigned *version)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  // Units of later DWARF versions (which current compilers emit by
  // default), or whose version field is damaged, are skipped whole and the
  // units around them are read; the caller tells the user.
  {
    const unsigned char *end = info->info_buffer + info->info_size;
    unsigned n;
    dwarf2_read_initial_length(pos, end, nullptr, &n);
    *version = static_cast<unsigned>(read_fixed(pos + n, end, 2, 0));
    if (*version != 2) {
      complaint(&symfile_complaints,
                "compilation unit at offset 0x%lx has DWARF version %u; only version 2 is read",
                static_cast<unsigned long>(pos - info->info_buffer), *version);
      return false;
    }
  }
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  cleanup *back_to = make_cleanup(free_stack_unit, unit);
  // Symbols still pending when the scan fails are entered all the same,
  // before the unit whose names they use goes.
  pending_psymbols.clear();
  make_cleanup(flush_pending_psymbols_cleanup, objf);
  const unsigned char *first = dwarf2_check_unit_header(&unit->header, pos);
  unit->list_in_scope = &file_symbols;
  dwarf2_read_abbrev_table(unit);
  make_cleanup(dwarf2_drop_abbrev_table, unit);
  dwarf2_unit_entry *entry = dwarf2_unit_at_offset(unit->header.offset, objf);

  const unsigned char *end = dwarf2_unit_end(unit);
  unsigned n;
  uint64_t number = read_uleb(first, end, &n);
  dwarf2_abbrev *abbrev =
      number > 0xffffffffu ? nullptr : dwarf2_find_abbrev(static_cast<uint32_t>(number), unit);
  if (abbrev == nullptr)
    error("Dwarf Error: Could not find abbrev number %llu [in module %s]",
          static_cast<unsigned long long>(number), module_name());
  dwarf2_partial_die top;
  const unsigned char *after = read_partial_die(
      &top, abbrev, first + n, static_cast<uint32_t>(first - info->info_buffer), unit);
  dwarf2_set_unit_language(top.language, unit);

  partial_text_offset = text_offset_of(objf);
  partial_symtab *pst =
      start_psymtab_common(objf, objf->section_offsets, top.name != nullptr ? top.name : "",
                           top.lowpc, objf->global_psymbols.next, objf->static_psymbols.next);
  if (top.dirname != nullptr)
    pst->dirname = objfile_strdup(objf, top.dirname);
  pst->read_symtab_private = entry;
  pst->read_symtab = dwarf2_expand_psymtab;

  if (entry->unit != nullptr)
    dwarf2_free_loaded_unit(entry->unit);
  entry->unit = unit;
  unit->entry = entry;
  entry->psymtab = pst;

  if (top.has_children) {
    CORE_ADDR lowpc = 0xffffffffu, highpc = 0;
    dwarf2_partial_die *kids = dwarf2_read_partial_dies(after, 1, unit);
    walk_partial_dies(kids, &lowpc, &highpc, unit);
    if (lowpc == 0xffffffffu)
      lowpc = highpc;
    if (!top.has_pc_info) {
      top.lowpc = lowpc;
      top.highpc = highpc;
    } else if (lowpc < highpc) {
      // Functions outside the unit's own range (placed in another section)
      // widen it, so that their pcs find this unit.
      top.lowpc = std::min(top.lowpc, lowpc);
      top.highpc = std::max(top.highpc, highpc);
    }
  }
  pst->textlow = top.lowpc + partial_text_offset;
  pst->texthigh = top.highpc + partial_text_offset;
  flush_pending_psymbols(objf);
  pst->n_global_syms = static_cast<int>(objf->global_psymbols.next -
                                        (objf->global_psymbols.list + pst->globals_offset));
  pst->n_static_syms = static_cast<int>(objf->static_psymbols.next -
                                        (objf->static_psymbols.list + pst->statics_offset));
  sort_pst_symbols(pst);
  free_named_symtabs(pst->filename);
  if (top.has_stmt_list)
    scan_include_files(&top, pst, unit);
  do_cleanups(back_to);
  return true;
}

void dwarf2_build_psymtabs(objfile *objf, int mainline)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  info->info_buffer = dwarf2_read_section(objf, dwarf_info_section);
  info->abbrev_buffer = dwarf2_read_section(objf, dwarf_abbrev_section);
  info->line_buffer = dwarf2_read_section(objf, dwarf_line_section);
  info->str_buffer = dwarf2_read_section(objf, dwarf_str_section);
  info->macinfo_buffer = nullptr;
  info->macinfo_section = info->macinfo_size > 0 ? dwarf_macinfo_section : nullptr;
  info->ranges_buffer = dwarf2_read_section(objf, dwarf_ranges_section);
  info->loc_buffer = nullptr;
  info->loc_blocks_read = nullptr;
  info->loc_section = info->loc_size > 0 ? dwarf_loc_section : nullptr;
  if (info->info_buffer == nullptr)
    info->info_size = 0;
  if (info->abbrev_buffer == nullptr)
    info->abbrev_size = 0;
  if (mainline || (objf->global_psymbols.size == 0 && objf->static_psymbols.size == 0))
    init_psymbol_list(objf, 1024);

  dwarf2_scan_all_units(objf);
}

void dwarf2_scan_all_units(objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  cleanup *back_to = make_cleanup(dwarf2_free_loaded_units, nullptr);
  dwarf2_make_unit_table(objf);
  // Skipped units are reported once for the file, with the first version
  // found, so that a program built with a compiler's default debugging
  // format does not load as if it had no debugging information.
  int skipped = 0;
  unsigned first_version = 0;
  for (int i = 0; i < info->n_comp_units; i++) {
    unsigned version;
    if (!scan_one_unit(info->info_buffer + info->all_comp_units[i]->offset, objf, &version) &&
        skipped++ == 0) {
      first_version = version;
      objf->skipped_debug_units = 1;
      objf->skipped_debug_version = version;
    }
  }
  if (skipped != 0)
    warning("%s: %d of %d compilation units skipped: DWARF version %u is not read, only version "
            "2 (compile with -gdwarf-2).",
            module_name(), skipped, info->n_comp_units, first_version);
  do_cleanups(back_to);
}

// ---------------------------------------------------------------------------
// Full symbols.

// How deep scopes (functions, blocks, classes, namespaces) may nest.
constexpr int DWARF2_MAX_SCOPE_DEPTH = 1000;
static int scope_depth;

// The function ranges of the unit being built, for the line program.
static std::vector<dwarf2_line_function> unit_functions;
static CORE_ADDR unit_text_offset;

// ---- The expansion queue.

struct queue_item {
  dwarf2_unit_entry *entry;
};
static std::vector<queue_item> expansion_queue;
static size_t queue_head;

static void queue_unit(dwarf2_unit_entry *entry)
{
  entry->queued = 1;
  expansion_queue.push_back({entry});
}

static void release_queue(void *)
{
  for (size_t i = queue_head; i < expansion_queue.size(); i++) {
    dwarf2_unit_entry *e = expansion_queue[i].entry;
    if (e->queued && e->unit != nullptr)
      dwarf2_free_loaded_unit(e->unit);
    e->queued = 0;
  }
  expansion_queue.clear();
  queue_head = 0;
}

void dwarf2_load_full_unit(dwarf2_unit_entry *entry, objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  try {
    dwarf2_check_unit_header(&unit->header, info->info_buffer + entry->offset);
    dwarf2_read_abbrev_table(unit);
    entry->unit = unit;
    unit->entry = entry;
    unit->dies = dwarf2_read_die_tree(unit->header.first_die, unit);
    dwarf2_drop_abbrev_table(unit);
    dwarf2_attribute *lang =
        unit->dies != nullptr ? dwarf2_find_attr(unit->dies, DW_AT_language, unit) : nullptr;
    dwarf2_set_unit_language(lang != nullptr ? static_cast<unsigned>(DW_UNSND(lang)) : 0, unit);
  } catch (...) {
    entry->unit = nullptr;
    unit->entry = nullptr;
    dwarf2_free_unit(unit);
    throw;
  }
}

static void build_unit_symtab(dwarf2_unit_entry *entry);

static void process_queue(objfile *objf)
{
  // Loading a unit may queue the units it refers to; those are loaded too.
  for (size_t i = queue_head; i < expansion_queue.size(); i++) {
    dwarf2_unit_entry *e = expansion_queue[i].entry;
    if (e->unit == nullptr) {
      dwarf2_load_full_unit(e, objf);
      link_loaded(e);
    } else if (e->unit->dies == nullptr) {
      // Loaded for partial lookups only: load it again whole.
      dwarf2_free_loaded_unit(e->unit);
      dwarf2_load_full_unit(e, objf);
      link_loaded(e);
    }
    if (e->psymtab != nullptr && e->psymtab->readin)
      dwarf2_restore_die_types(e->unit->dies, e->unit);
  }
  while (queue_head < expansion_queue.size()) {
    dwarf2_unit_entry *e = expansion_queue[queue_head].entry;
    if (e->psymtab != nullptr && !e->psymtab->readin)
      build_unit_symtab(e);
    e->queued = 0;
    queue_head++;
  }
}

static void expand_psymtab_and_deps(partial_symtab *pst, int depth)
{
  if (depth > DWARF2_MAX_REF_CHAIN)
    error("Dwarf Error: partial symtab dependencies of %s nest too deeply [in module %s]",
          pst->filename, module_name());
  for (int i = 0; i < pst->number_of_dependencies; i++) {
    partial_symtab *dep = pst->dependencies[i];
    if (dep == nullptr || dep->readin)
      continue;
    announce_dependency_read(dep);
    expand_psymtab_and_deps(dep, depth + 1);
  }
  auto *entry = static_cast<dwarf2_unit_entry *>(pst->read_symtab_private);
  if (entry == nullptr) {
    pst->readin = 1;
    return;
  }
  if (pst->readin)
    return;
  cleanup *back_to = make_cleanup(release_queue, nullptr);
  queue_unit(entry);
  expanding = 1;
  try {
    process_queue(pst->objfile);
  } catch (...) {
    expanding = 0;
    throw;
  }
  expanding = 0;
  dwarf2_age_loaded_units();
  do_cleanups(back_to);
}

void dwarf2_expand_psymtab(partial_symtab *pst)
{
  if (pst == nullptr)
    return;
  if (pst->readin) {
    warning("bug: psymtab for %s is already read in.", pst->filename);
    return;
  }
  if (info_verbose) {
    printf_filtered("Reading in symbols for %s...", pst->filename);
    kiv_flush(kiv_stdout);
  }
  dwarf2_objfile_info *info =
      dwarf2_read_objfile_data != nullptr
          ? static_cast<dwarf2_objfile_info *>(objfile_data(pst->objfile, dwarf2_read_objfile_data))
          : nullptr;
  if (info != nullptr)
    dwarf2_per_objfile = info;
  expand_psymtab_and_deps(pst, 0);
  if (info_verbose)
    printf_filtered("done.\n");
}

// ---- Symtab of a unit.

// The line program names files relative to their directory while the unit
// names its own file in full: a relative name whose joined form is already
// a subfile continues that subfile.
static void start_subfile_sink(void *, const char *name, const char *dirname)
{
  if (name[0] != '/' && dirname != nullptr) {
    std::string joined = std::string(dirname) + "/" + name;
    for (subfile *sf = subfiles; sf != nullptr; sf = sf->next)
      if (sf->name != nullptr && joined == sf->name) {
        current_subfile = sf;
        return;
      }
  }
  start_subfile(name, dirname);
}

static void build_unit_symtab(dwarf2_unit_entry *entry)
{
  dwarf2_unit *unit = entry->unit;
  partial_symtab *pst = entry->psymtab;
  objfile *objf = pst->objfile;
  unit_text_offset = text_offset_of(objf);
  const char *saved_prefix = processing_current_prefix;
  processing_current_prefix = "";
  processing_has_namespace_info = 0;
  cp_initialize_namespace();
  buildsym_init();
  cleanup *back_to = make_cleanup(really_free_pendings, nullptr);
  unit->list_in_scope = &file_symbols;
  unit->header.base_known = 0;
  unit->header.base_address = 0;
  dwarf2_die *top = unit->dies;
  // Only a compilation unit DIE opens the symtab that the DIEs below it
  // are entered in; a unit whose first DIE is anything else is damaged and
  // gives no symbols.
  if (top != nullptr && top->tag != 0 && top->tag != DW_TAG_compile_unit)
    complaint(&symfile_complaints, "unit at offset 0x%lx begins with a %s, not a compilation unit",
              static_cast<unsigned long>(unit->header.offset), dwarf2_tag_name(top->tag));
  if (top == nullptr || top->tag != DW_TAG_compile_unit) {
    do_cleanups(back_to);
    pst->readin = 1;
    processing_current_prefix = saved_prefix;
    return;
  }
  dwarf2_attribute *attr = dwarf2_find_attr(top, DW_AT_entry_pc, unit);
  if (attr == nullptr)
    attr = dwarf2_find_attr(top, DW_AT_low_pc, unit);
  if (attr != nullptr) {
    unit->header.base_address = DW_ADDR(attr);
    unit->header.base_known = 1;
  }
  scope_depth = 0;
  try {
    process_die(top, unit);
  } catch (...) {
    processing_current_prefix = saved_prefix;
    throw;
  }
  CORE_ADDR lowpc, highpc;
  dwarf2_scope_pc_bounds(top, &lowpc, &highpc, unit);
  symtab *st = end_symtab(highpc + unit_text_offset, objf, objf->sect_index_text);
  if (st != nullptr && BLOCKVECTOR(st) != nullptr)
    cp_finalize_namespace(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK), objf->objfile_obstack);
  else
    cp_initialize_namespace();
  if (st != nullptr) {
    if (!(unit->language == language_c && st->language != language_c))
      st->language = unit->language;
  }
  pst->symtab = st;
  pst->readin = 1;
  processing_current_prefix = saved_prefix;
  do_cleanups(back_to);
}

// ---- Pc bounds.

// The range list at OFFSET in .debug_ranges, read with the unit's base
// address: the union of its ranges in *UNION_LOW..*UNION_HIGH and its first
// non-empty range (the one a function's code is entered by) in
// *FIRST_LOW..*FIRST_HIGH.  False, with a complaint where the list is
// damaged, when it holds no range.
static bool read_range_list(uint64_t offset, dwarf2_unit *unit, CORE_ADDR *union_low,
                            CORE_ADDR *union_high, CORE_ADDR *first_low, CORE_ADDR *first_high)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (offset >= info->ranges_size || info->ranges_buffer == nullptr) {
    complaint(&symfile_complaints, "Offset %d out of bounds for DW_AT_ranges attribute",
              static_cast<int>(offset));
    return false;
  }
  unsigned size = unit->header.address_size;
  unsigned bits = std::min(8 * size, 32u);
  CORE_ADDR largest = bits >= 32 ? 0xffffffffu : ((CORE_ADDR(1) << bits) - 1);
  const unsigned char *p = info->ranges_buffer + offset;
  const unsigned char *end = info->ranges_buffer + info->ranges_size;
  CORE_ADDR base = unit->header.base_address;
  bool base_known = unit->header.base_known;
  unsigned n;
  bool any = false, any_first = false;
  CORE_ADDR low = 0, high = 0;
  // The list is bounded by the section; each entry is two addresses.
  while (p + 2 * size <= end) {
    CORE_ADDR a = read_address(p, end, unit, &n);
    CORE_ADDR b = read_address(p + n, end, unit, &n);
    p += 2 * n;
    if (a == 0 && b == 0)
      break;
    if ((a & largest) == largest) {
      base = b;
      base_known = true;
      continue;
    }
    if (!base_known) {
      complaint(&symfile_complaints, "Invalid .debug_ranges data (no base address)");
      return false;
    }
    a += base;
    b += base;
    if (!any) {
      low = a;
      high = b;
      any = true;
    } else {
      low = std::min(low, a);
      high = std::max(high, b);
    }
    if (!any_first && a < b) {
      *first_low = a;
      *first_high = b;
      any_first = true;
    }
  }
  if (!any)
    return false;
  if (!any_first) {
    *first_low = low;
    *first_high = high;
  }
  *union_low = low;
  *union_high = high;
  return true;
}

// The pc bounds of DIE; with FUNCTION_ENTRY a range list gives the range
// that holds the function's entry instead of the union of its ranges.
static int die_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_unit *unit,
                         bool function_entry)
{
  CORE_ADDR low = 0, high = 0;
  int ret;
  dwarf2_attribute *hi_attr = dwarf2_find_attr(die, DW_AT_high_pc, unit);
  if (hi_attr != nullptr) {
    dwarf2_attribute *lo_attr = dwarf2_find_attr(die, DW_AT_low_pc, unit);
    if (lo_attr == nullptr)
      return 0;
    low = DW_ADDR(lo_attr);
    high = DW_ADDR(hi_attr);
    ret = 1;
  } else {
    dwarf2_attribute *ranges = dwarf2_find_attr(die, DW_AT_ranges, unit);
    if (ranges == nullptr)
      return 0;
    CORE_ADDR first_low, first_high;
    if (!read_range_list(DW_UNSND(ranges), unit, &low, &high, &first_low, &first_high))
      return 0;
    if (function_entry) {
      low = first_low;
      high = first_high;
    }
    ret = -1;
  }
  if (high < low)
    return 0;
  objfile *objf = unit->objfile;
  bool relocatable =
      objf != nullptr && objf->obfd != nullptr && (objf->obfd->flags & KOX_HAS_RELOCS) != 0;
  if (low == 0 && !relocatable)
    return 0;
  *lowpc = low;
  *highpc = high;
  return ret;
}

int dwarf2_die_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_unit *unit)
{
  return die_pc_bounds(die, lowpc, highpc, unit, false);
}

// A function whose code the compiler split over sections (its rarely run
// part moved to ".text.unlikely") is described by a range list whose first
// range holds its entry.  The function's block is that range: the union
// of the ranges would start in the split-off part, which the program does
// not enter the function by, and would take in the functions placed
// between the parts.
int dwarf2_function_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc,
                              dwarf2_unit *unit)
{
  return die_pc_bounds(die, lowpc, highpc, unit, true);
}

void dwarf2_scope_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_unit *unit)
{
  CORE_ADDR best_low = 0xffffffffu, best_high = 0;
  CORE_ADDR low, high;
  if (dwarf2_die_pc_bounds(die, &low, &high, unit)) {
    best_low = low;
    best_high = high;
  }
  // The scope covers its functions too: a unit whose own range leaves out
  // code placed in another section (main in ".text.startup") still holds
  // that code.
  if (die->tag == DW_TAG_compile_unit || best_low == 0xffffffffu) {
    // Namespaces nest; walk them with a stack.
    std::vector<dwarf2_die *> todo{die->child};
    while (!todo.empty()) {
      dwarf2_die *child = todo.back();
      todo.pop_back();
      for (; child != nullptr && child->tag != 0; child = child->sibling) {
        if (child->tag == DW_TAG_subprogram) {
          if (dwarf2_die_pc_bounds(child, &low, &high, unit)) {
            best_low = std::min(best_low, low);
            best_high = std::max(best_high, high);
          }
        } else if (child->tag == DW_TAG_namespace && todo.size() < 100000) {
          todo.push_back(child->child);
        }
      }
    }
  }
  *lowpc = best_low;
  *highpc = best_high;
}

// ---- Symbols.

// .debug_loc is read in blocks of this size as location lists need them: a
// program's lists take megabytes, and one unit's symbols use few of them.
constexpr uint32_t DWARF2_LOC_BLOCK = 16384;

// Reads into loc_buffer the blocks of .debug_loc not read yet that the
// bytes [START, START + LENGTH) touch (START inside the section, LENGTH
// not 0; cut at the section's end).
static void read_loc_blocks(dwarf2_objfile_info *info, objfile *objf, uint32_t start,
                            uint32_t length)
{
  uint32_t last = start + std::min(length, info->loc_size - start) - 1;
  for (uint32_t b = start / DWARF2_LOC_BLOCK; b <= last / DWARF2_LOC_BLOCK; b++) {
    if (info->loc_blocks_read[b])
      continue;
    uint32_t from = b * DWARF2_LOC_BLOCK;
    uint32_t n = std::min(DWARF2_LOC_BLOCK, info->loc_size - from);
    if (!kox_get_section_contents(objf->obfd, info->loc_section,
                                  const_cast<unsigned char *>(info->loc_buffer) + from, from, n))
      error("Dwarf Error: Can't read DWARF data from '%s'", objf->name);
    info->loc_blocks_read[b] = 1;
  }
}

// Makes sure the bytes [START, START + LENGTH) of .debug_loc (cut at its
// end) are in loc_buffer.  A range inside one block read before, the
// common case, is answered inline.
static DWARF2_INLINE void read_loc_range(dwarf2_objfile_info *info, objfile *objf, uint32_t start,
                                         uint32_t length)
{
  if (start >= info->loc_size || length == 0)
    return;
  uint32_t last = start + std::min(length, info->loc_size - start) - 1;
  if (start / DWARF2_LOC_BLOCK == last / DWARF2_LOC_BLOCK &&
      info->loc_blocks_read[start / DWARF2_LOC_BLOCK])
    return;
  read_loc_blocks(info, objf, start, length);
}

// Makes the location list at OFFSET readable in loc_buffer: the whole
// section at once when it needs relocating, else the blocks the list
// covers, found by walking its entries up to the end-of-list entry (or the
// end of the section).
static void read_loc_list(dwarf2_objfile_info *info, objfile *objf, uint32_t offset,
                          unsigned addr_size)
{
  if (info->loc_section == nullptr ||
      (info->loc_buffer != nullptr && info->loc_blocks_read == nullptr))
    return;
  if ((info->loc_section->flags & KOX_SEC_HAS_RELOCS) != 0 || objf->obfd == nullptr ||
      addr_size == 0 || addr_size > 8) {
    info->loc_buffer = dwarf2_read_section(objf, info->loc_section);
    return;
  }
  if (info->loc_buffer == nullptr) {
    check_section_in_file(objf, info->loc_section, info->loc_size);
    uint32_t blocks = (info->loc_size + DWARF2_LOC_BLOCK - 1) / DWARF2_LOC_BLOCK;
    info->loc_buffer = static_cast<unsigned char *>(objfile_obstack_alloc(objf, info->loc_size));
    info->loc_blocks_read = static_cast<unsigned char *>(objfile_obstack_alloc(objf, blocks));
    memset(info->loc_blocks_read, 0, blocks);
  }
  const unsigned char *end = info->loc_buffer + info->loc_size;
  uint64_t all_ones = addr_size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * addr_size)) - 1;
  uint32_t pos = offset;
  while (pos < info->loc_size) {
    read_loc_range(info, objf, pos, 2 * addr_size + 2);
    if (info->loc_size - pos < 2 * addr_size)
      break;
    uint64_t low = read_fixed(info->loc_buffer + pos, end, addr_size, 0);
    uint64_t high = read_fixed(info->loc_buffer + pos + addr_size, end, addr_size, 0);
    pos += 2 * addr_size;
    if (low == 0 && high == 0)
      break;
    if (low == all_ones)
      continue; // a new base address
    if (info->loc_size - pos < 2)
      break;
    uint32_t length = static_cast<uint32_t>(read_fixed(info->loc_buffer + pos, end, 2, 0));
    pos += 2;
    read_loc_range(info, objf, pos, length);
    if (info->loc_size - pos < length)
      break;
    pos += length;
  }
}

void dwarf2_mark_computed(dwarf2_attribute *attr, symbol *sym, dwarf2_unit *unit)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  objfile *objf = unit->objfile;
  if (attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8) {
    auto *baton = static_cast<dwarf2_list_location *>(
        objfile_obstack_alloc(objf, sizeof(dwarf2_list_location)));
    uint64_t offset = DW_UNSND(attr);
    baton->objfile = objf;
    baton->base_address = unit->header.base_address;
    if (offset < info->loc_size)
      read_loc_list(info, objf, static_cast<uint32_t>(offset), unit->header.address_size);
    if (info->loc_buffer != nullptr && offset < info->loc_size) {
      baton->data = info->loc_buffer + offset;
      baton->size = static_cast<uint32_t>(info->loc_size - offset);
    } else {
      complaint(&symfile_complaints, "Location list offset 0x%lx outside .debug_loc",
                static_cast<unsigned long>(offset));
      baton->data = nullptr;
      baton->size = 0;
    }
    if (!unit->header.base_known)
      complaint(&symfile_complaints, "Location list used without specifying the CU base address.");
    sym->ops = &dwarf2_loclist_funcs;
    sym->aux_value.ptr = baton;
  } else {
    auto *baton = static_cast<dwarf2_expr_location *>(
        objfile_obstack_alloc(objf, sizeof(dwarf2_expr_location)));
    baton->objfile = objf;
    if (attr->form == DW_FORM_block || attr->form == DW_FORM_block1 ||
        attr->form == DW_FORM_block2 || attr->form == DW_FORM_block4) {
      baton->data = DW_BLOCK(attr)->data;
      baton->size = DW_BLOCK(attr)->size;
    } else {
      complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
                "location description", SYMBOL_NATURAL_NAME(sym));
      baton->data = nullptr;
      baton->size = 0;
    }
    sym->ops = &dwarf2_locexpr_funcs;
    sym->aux_value.ptr = baton;
  }
}

static bool is_block_form(unsigned form)
{
  return form == DW_FORM_block || form == DW_FORM_block1 || form == DW_FORM_block2 ||
         form == DW_FORM_block4;
}

// The integer of a constant-value attribute of one of the data forms,
// for an object of type T; false for the other forms.
static bool const_value_integer(dwarf2_attribute *attr, type *t, LONGEST *out)
{
  switch (attr->form) {
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8: {
    unsigned bits = attr->form == DW_FORM_data1   ? 8
                    : attr->form == DW_FORM_data2 ? 16
                    : attr->form == DW_FORM_data4 ? 32
                                                  : 64;
    uint64_t v = DW_UNSND(attr);
    int type_length = t != nullptr ? TYPE_LENGTH(t) : 0;
    bool is_unsigned = t != nullptr && TYPE_UNSIGNED(check_typedef(t));
    // Producers write an enumerator's negative values as DW_FORM_sdata and
    // its others in the smallest data form that holds them, so a form
    // narrower than the enumeration is a value of that width, not a
    // negative number to widen (200 in one byte is 200, not -56).
    if (t != nullptr && TYPE_CODE(check_typedef(t)) == TYPE_CODE_ENUM &&
        bits < 8u * static_cast<unsigned>(type_length))
      is_unsigned = true;
    if (bits < 64) {
      uint64_t mask = (uint64_t(1) << bits) - 1;
      v &= mask;
      if (!is_unsigned && (v >> (bits - 1)) & 1)
        v |= ~mask;
    }
    *out = static_cast<LONGEST>(v);
    return true;
  }
  case DW_FORM_sdata: *out = DW_SND(attr); return true;
  case DW_FORM_udata: *out = static_cast<LONGEST>(DW_UNSND(attr)); return true;
  default: return false;
  }
}

// Makes SYM the constant V of a TYPE_LENGTH-byte type.  A value wider
// than a host long (an enumerator of a 64-bit enumeration on a host whose
// long is 32 bits) is kept as its bytes in target order.
static void set_const_integer(symbol *sym, LONGEST v, int type_length, objfile *objf)
{
  if (type_length <= static_cast<int>(sizeof(long)) ||
      static_cast<LONGEST>(static_cast<long>(v)) == v) {
    SYMBOL_VALUE(sym) = static_cast<long>(v);
    sym->aclass = LOC_CONSTANT;
    return;
  }
  unsigned size = static_cast<unsigned>(type_length);
  auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, size));
  for (unsigned i = 0; i < size; i++) {
    unsigned shift = dwarf2_per_objfile->big_endian ? 8 * (size - 1 - i) : 8 * i;
    bytes[i] = shift < 64 ? static_cast<unsigned char>(static_cast<uint64_t>(v) >> shift)
                          : (v < 0 ? 0xff : 0);
  }
  SYMBOL_VALUE_BYTES(sym) = bytes;
  sym->aclass = LOC_CONST_BYTES;
}

static void const_value(dwarf2_attribute *attr, symbol *sym, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  type *t = SYMBOL_TYPE(sym);
  int type_length = t != nullptr ? TYPE_LENGTH(t) : 0;
  switch (attr->form) {
  case DW_FORM_addr: {
    unsigned size = unit->header.address_size;
    if (type_length != static_cast<int>(size))
      complaint(&symfile_complaints, "const value length mismatch for '%s', got %d, expected %d",
                SYMBOL_PRINT_NAME(sym), static_cast<int>(size), type_length);
    auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, size));
    uint64_t v = DW_UNSND(attr);
    for (unsigned i = 0; i < size; i++) {
      unsigned shift = dwarf2_per_objfile->big_endian ? 8 * (size - 1 - i) : 8 * i;
      bytes[i] = shift < 64 ? static_cast<unsigned char>(v >> shift) : 0;
    }
    SYMBOL_VALUE_BYTES(sym) = bytes;
    sym->aclass = LOC_CONST_BYTES;
    break;
  }
  case DW_FORM_block1:
  case DW_FORM_block2:
  case DW_FORM_block4:
  case DW_FORM_block: {
    dwarf2_block *blk = DW_BLOCK(attr);
    if (type_length != static_cast<int>(blk->size))
      complaint(&symfile_complaints, "const value length mismatch for '%s', got %d, expected %d",
                SYMBOL_PRINT_NAME(sym), static_cast<int>(blk->size), type_length);
    auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, blk->size + 1));
    if (blk->size != 0)
      memcpy(bytes, blk->data, blk->size);
    SYMBOL_VALUE_BYTES(sym) = bytes;
    sym->aclass = LOC_CONST_BYTES;
    break;
  }
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8:
  case DW_FORM_sdata:
  case DW_FORM_udata: {
    LONGEST v = 0;
    const_value_integer(attr, t, &v);
    set_const_integer(sym, v, type_length, objf);
    break;
  }
  default:
    complaint(&symfile_complaints, "unsupported const value attribute form: '%s'",
              dwarf2_form_name(attr->form));
    SYMBOL_VALUE(sym) = 0;
    sym->aclass = LOC_CONSTANT;
    break;
  }
}

static void decode_location(dwarf2_attribute *attr, symbol *sym, dwarf2_unit *unit)
{
  if (is_block_form(attr->form) && DW_BLOCK(attr)->size == 0) {
    sym->aclass = LOC_OPTIMIZED_AWAY;
    return;
  }
  if (is_block_form(attr->form) && DW_BLOCK(attr)->size == 1u + unit->header.address_size &&
      DW_BLOCK(attr)->data[0] == DW_OP_addr) {
    unsigned n;
    const unsigned char *d = DW_BLOCK(attr)->data;
    SYMBOL_VALUE_ADDRESS(sym) = read_address(d + 1, d + DW_BLOCK(attr)->size, unit, &n);
    objfile *objf = unit->objfile;
    fixup_symbol_section(sym, objf);
    int sect = SYMBOL_SECTION(sym);
    // A symbol whose section cannot be found keeps the text offset, the
    // one every section shares in a program placed as a whole.
    CORE_ADDR offset = sect >= 0 && sect < objf->num_sections && objf->section_offsets != nullptr
                           ? objf->section_offsets[sect]
                           : unit_text_offset;
    SYMBOL_VALUE_ADDRESS(sym) += offset;
    sym->aclass = LOC_STATIC;
    return;
  }
  dwarf2_mark_computed(attr, sym, unit);
  sym->aclass = LOC_COMPUTED_LOCATION;
}

// The variable type of a variable without debug information.
static type *no_debug_int_type(objfile *objf)
{
  int bytes = current_kivarch != nullptr ? kivarch_int_bit(current_kivarch) / 8 : 4;
  return init_type(TYPE_CODE_INT, bytes, 0, "<variable, no debug info>", objf);
}

symbol *dwarf2_new_symbol(dwarf2_die *die, type *t, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  const char *name;
  if (die->tag == DW_TAG_namespace)
    name = die->type != nullptr ? TYPE_NAME(die->type) : nullptr;
  else
    name = linkage_name(die, unit);
  if (name == nullptr)
    return nullptr;

  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
  memset(sym, 0, sizeof *sym);
  objf->stats.n_syms++;
  symbol_init_language_specific(&sym->ginfo, unit->language);
  std::string qualified;
  bool cplus = unit_is_cplus_or_java(unit);
  if ((die->tag == DW_TAG_typedef || die->tag == DW_TAG_enumerator) &&
      processing_has_namespace_info && *processing_current_prefix != '\0') {
    qualified = std::string(processing_current_prefix) + "::" + name;
    name = qualified.c_str();
  }
  symbol_set_names(&sym->ginfo, name, static_cast<int>(strlen(name)), objf);
  sym->domain = DOMAIN_VAR;
  sym->aclass = LOC_STATIC;
  sym->type = t != nullptr ? t : die_type(die, unit);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_decl_line, unit);
  if (attr != nullptr)
    sym->line = static_cast<unsigned>(DW_UNSND(attr));

  pending **list_to_add = nullptr;
  switch (die->tag) {
  case DW_TAG_label: {
    attr = dwarf2_find_attr(die, DW_AT_low_pc, unit);
    if (attr != nullptr)
      SYMBOL_VALUE_ADDRESS(sym) = DW_ADDR(attr) + unit_text_offset;
    sym->aclass = LOC_CODE_LABEL;
    break;
  }
  case DW_TAG_subprogram:
    sym->aclass = LOC_FUNCTION_BLOCK;
    list_to_add = attr_flag_set(die, DW_AT_external, unit) ? &global_symbols : unit->list_in_scope;
    break;
  case DW_TAG_variable: {
    if (TYPE_CODE(sym->type) == TYPE_CODE_VOID)
      sym->type = no_debug_int_type(objf);
    bool external = attr_flag_set(die, DW_AT_external, unit);
    if ((attr = dwarf2_find_attr(die, DW_AT_const_value, unit)) != nullptr) {
      const_value(attr, sym, unit);
      list_to_add = external ? &global_symbols : unit->list_in_scope;
    } else if ((attr = dwarf2_find_attr(die, DW_AT_location, unit)) != nullptr) {
      decode_location(attr, sym, unit);
      list_to_add = external ? &global_symbols : unit->list_in_scope;
    } else if (external && dwarf2_find_attr(die, DW_AT_type, unit) != nullptr) {
      sym->aclass = LOC_UNRESOLVED;
      list_to_add = &global_symbols;
    }
    break;
  }
  case DW_TAG_formal_parameter:
    if ((attr = dwarf2_find_attr(die, DW_AT_location, unit)) != nullptr) {
      decode_location(attr, sym, unit);
      if (sym->aclass == LOC_COMPUTED_LOCATION)
        sym->aclass = LOC_COMPUTED_ARGUMENT;
    }
    if ((attr = dwarf2_find_attr(die, DW_AT_const_value, unit)) != nullptr)
      const_value(attr, sym, unit);
    list_to_add = unit->list_in_scope;
    break;
  case DW_TAG_unspecified_parameters: break;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
  case DW_TAG_enumeration_type:
    sym->aclass = LOC_TYPE_NAME;
    sym->domain = DOMAIN_STRUCT;
    if (cplus && sym->type != nullptr && TYPE_TAG_NAME(sym->type) != nullptr)
      symbol_set_names(&sym->ginfo, TYPE_TAG_NAME(sym->type),
                       static_cast<int>(strlen(TYPE_TAG_NAME(sym->type))), objf);
    list_to_add =
        unit->list_in_scope == &file_symbols && cplus ? &global_symbols : unit->list_in_scope;
    if (cplus) {
      if (sym->type != nullptr && TYPE_NAME(sym->type) == nullptr)
        TYPE_NAME(sym->type) = SYMBOL_NATURAL_NAME(sym);
      auto *typedef_sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
      *typedef_sym = *sym;
      typedef_sym->domain = DOMAIN_VAR;
      typedef_sym->hash_next = nullptr;
      objf->stats.n_syms++;
      add_symbol_to_list(typedef_sym, list_to_add);
    }
    break;
  case DW_TAG_typedef:
  case DW_TAG_base_type:
  case DW_TAG_subrange_type:
    sym->aclass = LOC_TYPE_NAME;
    sym->domain = DOMAIN_VAR;
    list_to_add = unit->list_in_scope;
    break;
  case DW_TAG_enumerator:
    if ((attr = dwarf2_find_attr(die, DW_AT_const_value, unit)) != nullptr)
      const_value(attr, sym, unit);
    list_to_add =
        unit->list_in_scope == &file_symbols && cplus ? &global_symbols : unit->list_in_scope;
    break;
  case DW_TAG_namespace:
    sym->aclass = LOC_TYPE_NAME;
    list_to_add = &global_symbols;
    break;
  default:
    complaint(&symfile_complaints, "unsupported tag: '%s'", dwarf2_tag_name(die->tag));
    break;
  }
  if (list_to_add != nullptr)
    add_symbol_to_list(sym, list_to_add);
  return sym;
}

// ---- Scopes.

static void process_children(dwarf2_die *die, dwarf2_unit *unit)
{
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0; child = child->sibling)
    process_die(child, unit);
}

static void read_file_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  CORE_ADDR lowpc, highpc;
  dwarf2_scope_pc_bounds(die, &lowpc, &highpc, unit);
  if (lowpc == 0xffffffffu)
    lowpc = highpc;
  lowpc += unit_text_offset;
  highpc += unit_text_offset;
  const char *name = dwarf2_name(die, unit);
  if (name == nullptr)
    name = "<unknown>";
  const char *comp_dir = nullptr;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_comp_dir, unit);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp))
    comp_dir = DW_STRING(attr);
  if (comp_dir != nullptr) {
    // "host.:/path": a machine-name prefix in front of an absolute path.
    const char *colon = strchr(comp_dir, ':');
    if (colon != nullptr && colon != comp_dir && colon[-1] == '.' && colon[1] == '/')
      comp_dir = colon + 1;
  }
  attr = dwarf2_find_attr(die, DW_AT_language, unit);
  if (attr != nullptr)
    dwarf2_set_unit_language(static_cast<unsigned>(DW_UNSND(attr)), unit);
  attr = dwarf2_find_attr(die, DW_AT_producer, unit);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp))
    unit->producer = DW_STRING(attr);
  processing_tzo_compilation = 2;
  memset(unit->ftypes, 0, sizeof unit->ftypes);
  start_symtab(objfile_strdup(objf, name), comp_dir, lowpc);
  record_debugformat("DWARF 2");
  unit_functions.clear();
  process_children(die, unit);

  attr = dwarf2_find_attr(die, DW_AT_stmt_list, unit);
  if (attr != nullptr) {
    dwarf2_line_unit lu;
    line_unit_for(&lu, unit, unit_text_offset);
    lu.functions = unit_functions.empty() ? nullptr : unit_functions.data();
    lu.num_functions = static_cast<int>(unit_functions.size());
    lu.start_subfile = start_subfile_sink;
    // Rows go straight to the builder's current subfile (a null
    // record_line).
    dwarf2_line_header *lh = dwarf2_read_line_header(static_cast<unsigned>(DW_UNSND(attr)), &lu);
    if (lh != nullptr) {
      cleanup *back_to = make_cleanup_free_line_header(lh);
      dwarf2_run_line_program(lh, comp_dir, &lu, nullptr);
      dwarf2_attribute *mac = dwarf2_find_attr(die, DW_AT_macro_info, unit);
      if (mac != nullptr) {
        dwarf2_objfile_info *info = dwarf2_per_objfile;
        if (info->macinfo_buffer == nullptr && info->macinfo_section != nullptr)
          info->macinfo_buffer = dwarf2_read_section(objf, info->macinfo_section);
        dwarf2_macro_unit mu;
        mu.macinfo_buffer = dwarf2_per_objfile->macinfo_buffer;
        mu.macinfo_size = dwarf2_per_objfile->macinfo_size;
        mu.pending_macros = &pending_macros;
        mu.objf = objf;
        dwarf2_read_macros(lh, static_cast<unsigned>(DW_UNSND(mac)), comp_dir, &mu);
      }
      do_cleanups(back_to);
    }
  }
}

static void read_function_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  const char *name = linkage_name(die, unit);
  CORE_ADDR lowpc, highpc;
  if (name == nullptr || !dwarf2_function_pc_bounds(die, &lowpc, &highpc, unit))
    return;
  const char *saved_prefix = processing_current_prefix;
  char *prefix = nullptr;
  if (unit_is_cplus_or_java(unit) && dwarf2_find_attr(die, DW_AT_specification, unit) != nullptr) {
    dwarf2_die *spec = dwarf2_die_specification(die, unit);
    prefix = spec != nullptr ? dwarf2_scope_prefix(spec, unit) : nullptr;
    if (prefix != nullptr)
      processing_current_prefix = prefix;
  }
  lowpc += unit_text_offset;
  highpc += unit_text_offset;
  unit_functions.push_back({name, lowpc, highpc, 0});

  try {
    context_stack_entry *ctx = push_context(0, lowpc);
    ctx->name = dwarf2_new_symbol(die, die->type, unit);
    dwarf2_attribute *fb = dwarf2_find_attr(die, DW_AT_frame_base, unit);
    if (fb != nullptr && ctx->name != nullptr)
      dwarf2_mark_computed(fb, ctx->name, unit);
    unit->list_in_scope = &local_symbols;
    process_children(die, unit);
    ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, lowpc, highpc, objf);
    // A C++ function's block names the namespace its code belongs to.
    if (ctx->name != nullptr && unit_is_cplus_or_java(unit) && processing_has_namespace_info &&
        *processing_current_prefix != '\0')
      block_set_scope(SYMBOL_BLOCK_VALUE(ctx->name),
                      objfile_strdup(objf, processing_current_prefix), objf->objfile_obstack);
    local_symbols = ctx->locals;
    param_symbols = ctx->params;
    if (context_stack_depth == 0)
      unit->list_in_scope = &file_symbols;
  } catch (...) {
    processing_current_prefix = saved_prefix;
    xfree(prefix);
    throw;
  }
  processing_current_prefix = saved_prefix;
  if (prefix != nullptr) // most functions have no scope prefix
    xfree(prefix);
}

static void read_block_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  CORE_ADDR lowpc, highpc;
  if (!dwarf2_die_pc_bounds(die, &lowpc, &highpc, unit))
    return;
  lowpc += unit_text_offset;
  highpc += unit_text_offset;
  push_context(0, lowpc);
  process_children(die, unit);
  context_stack_entry *ctx = pop_context();
  if (local_symbols != nullptr)
    finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr, highpc, unit->objfile);
  local_symbols = ctx->locals;
}

static void process_class_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  type *t = die->type;
  const char *saved_prefix = processing_current_prefix;
  if (t != nullptr && TYPE_TAG_NAME(t) != nullptr)
    processing_current_prefix = TYPE_TAG_NAME(t);
  if (die->child != nullptr) {
    try {
      for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
           child = child->sibling)
        if (child->tag != DW_TAG_member && child->tag != DW_TAG_variable &&
            child->tag != DW_TAG_inheritance)
          process_die(child, unit);
    } catch (...) {
      processing_current_prefix = saved_prefix;
      throw;
    }
    if (!dwarf2_die_is_declaration(die, unit))
      dwarf2_new_symbol(die, t, unit);
  }
  processing_current_prefix = saved_prefix;
}

static void process_enum_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  type *t = die->type;
  if (die->child != nullptr) {
    std::vector<field> fields;
    // Whether the enumeration is signed is settled before its values are
    // read: the data forms of a full-width value are read by it, and on a
    // host whose long is 32 bits an unsigned value with the top bit set
    // would otherwise look negative.  A value is negative only when
    // written as a negative DW_FORM_sdata.
    bool negative = false;
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      dwarf2_attribute *attr = child->tag == DW_TAG_enumerator
                                   ? dwarf2_find_attr(child, DW_AT_const_value, unit)
                                   : nullptr;
      if (attr != nullptr && attr->form == DW_FORM_sdata && DW_SND(attr) < 0)
        negative = true;
    }
    if (!negative)
      TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      if (child->tag != DW_TAG_enumerator) {
        process_die(child, unit);
        continue;
      }
      if (dwarf2_name(child, unit) == nullptr)
        continue;
      symbol *sym = dwarf2_new_symbol(child, t, unit);
      if (sym == nullptr)
        continue;
      field f{};
      dwarf2_attribute *value = dwarf2_find_attr(child, DW_AT_const_value, unit);
      LONGEST v = 0;
      if (value != nullptr)
        const_value_integer(value, t, &v);
      f.loc.bitpos = v;
      f.name = SYMBOL_LINKAGE_NAME(sym);
      fields.push_back(f);
    }
    if (!fields.empty()) {
      size_t n = std::min<size_t>(fields.size(), 0x7fff);
      TYPE_NFIELDS(t) = static_cast<short>(n);
      TYPE_FIELDS(t) = static_cast<field *>(type_zalloc(t, sizeof(field) * n));
      std::copy(fields.begin(), fields.begin() + n, TYPE_FIELDS(t));
    }
  }
  dwarf2_new_symbol(die, t, unit);
}

// Lists the COMMON block DIE with its MEMBERS for the function being
// read (info common finds it by the block's and the function's names).
// gfortran calls blank COMMON "__BLNK__"; it is listed under the name the
// command knows it by.
static void record_common_block(dwarf2_die *die, const std::vector<symbol *> &members,
                                dwarf2_unit *unit)
{
  const char *name = dwarf2_name(die, unit);
  if (name == nullptr || strcmp(name, "__BLNK__") == 0)
    name = F77_BLANK_COMMON_NAME;
  const char *funcname = nullptr;
  for (int i = context_stack_depth - 1; i >= 0 && funcname == nullptr; i--)
    if (context_stack[i].name != nullptr)
      funcname = SYMBOL_LINKAGE_NAME(context_stack[i].name);
  f77_add_common_block(unit->objfile, name, funcname, members.data(), members.size());
}

static void read_common_block(dwarf2_die *die, dwarf2_unit *unit)
{
  CORE_ADDR base = 0;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_location, unit);
  if (attr != nullptr) {
    if (is_block_form(attr->form))
      base = dwarf2_decode_simple_location(DW_BLOCK(attr), unit);
    else if (attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8)
      complaint(&symfile_complaints, "location expression too complex");
    else
      complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
                "DW_AT_location", "common block member");
  }
  std::vector<symbol *> members;
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    symbol *sym = dwarf2_new_symbol(child, nullptr, unit);
    dwarf2_attribute *loc = dwarf2_find_attr(child, DW_AT_data_member_location, unit);
    if (sym != nullptr && loc != nullptr) {
      SYMBOL_VALUE_ADDRESS(sym) = base + decode_member_location(loc, unit);
      add_symbol_to_list(sym, &global_symbols);
    }
    if (sym != nullptr)
      members.push_back(sym);
  }
  record_common_block(die, members, unit);
}

static void read_namespace(dwarf2_die *die, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  int anonymous;
  const char *name = namespace_name(die, &anonymous, unit);
  const char *saved_prefix = processing_current_prefix;
  std::string prefix =
      *saved_prefix == '\0' ? std::string(name) : std::string(saved_prefix) + "::" + name;
  char *new_prefix = objfile_strdup(objf, prefix.c_str());
  processing_current_prefix = new_prefix;
  if (dwarf2_find_attr(die, DW_AT_extension, unit) == nullptr) {
    type *t = init_type(TYPE_CODE_NAMESPACE, 0, 0, new_prefix, objf);
    TYPE_TAG_NAME(t) = TYPE_NAME(t);
    dwarf2_set_die_type(die, t, unit);
    dwarf2_new_symbol(die, t, unit);
  }
  try {
    process_children(die, unit);
  } catch (...) {
    processing_current_prefix = saved_prefix;
    throw;
  }
  processing_current_prefix = saved_prefix;
}

// A using directive of the unit: the imported namespace's names become
// visible in the namespace being read.  The directive's text names the
// outer namespace as a prefix of the inner one, so only a namespace nested
// in the current one (or any namespace, at global scope) is recorded.
static void record_using_directive(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_import, unit);
  if (attr == nullptr)
    return;
  dwarf2_die *target = dwarf2_follow_ref(die, attr, unit);
  if (target == nullptr || target->tag != DW_TAG_namespace)
    return;
  int anonymous;
  const char *name = namespace_name(target, &anonymous, unit);
  char *target_prefix = dwarf2_scope_prefix(target, unit);
  std::string inner = target_prefix != nullptr && *target_prefix != '\0'
                          ? std::string(target_prefix) + "::" + name
                          : std::string(name);
  xfree(target_prefix);
  std::string outer = processing_current_prefix;
  if (outer.empty())
    cp_add_using_directive(inner.c_str(), 0, static_cast<unsigned int>(inner.size()));
  else if (inner.size() > outer.size() + 2 && inner.compare(0, outer.size(), outer) == 0 &&
           inner.compare(outer.size(), 2, "::") == 0)
    cp_add_using_directive(inner.c_str(), static_cast<unsigned int>(outer.size()),
                           static_cast<unsigned int>(inner.size()));
}

void process_die(dwarf2_die *die, dwarf2_unit *unit)
{
  if (scope_depth >= DWARF2_MAX_SCOPE_DEPTH)
    error("Dwarf Error: scopes nested too deeply at DIE 0x%lx [in module %s]",
          static_cast<unsigned long>(die->offset), module_name());
  scope_depth++;
  try {
    switch (die->tag) {
    case 0:
    case DW_TAG_common_inclusion:
    case DW_TAG_inlined_subroutine: break;
    case DW_TAG_compile_unit:
      // Only a unit's first DIE starts a symtab: one found among other
      // DIEs (damaged information) would restart the symtab being built
      // under the scopes still open.
      if (die->parent != nullptr) {
        complaint(&symfile_complaints, "compilation unit DIE at 0x%lx inside another DIE",
                  static_cast<unsigned long>(die->offset));
        break;
      }
      read_file_scope(die, unit);
      break;
    case DW_TAG_subprogram:
      read_type_die(die, unit);
      read_function_scope(die, unit);
      break;
    case DW_TAG_lexical_block:
    case DW_TAG_try_block:
    case DW_TAG_catch_block: read_block_scope(die, unit); break;
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      read_type_die(die, unit);
      process_class_scope(die, unit);
      break;
    case DW_TAG_enumeration_type:
      read_type_die(die, unit);
      if (die->type != nullptr)
        process_enum_scope(die, unit);
      break;
    case DW_TAG_array_type:
    case DW_TAG_pointer_type:
    case DW_TAG_ptr_to_member_type:
    case DW_TAG_reference_type:
    case DW_TAG_string_type:
    case DW_TAG_subroutine_type: read_type_die(die, unit); break;
    case DW_TAG_base_type:
    case DW_TAG_subrange_type:
      read_type_die(die, unit);
      if (die->type != nullptr)
        dwarf2_new_symbol(die, die->type, unit);
      break;
    case DW_TAG_common_block: read_common_block(die, unit); break;
    case DW_TAG_namespace:
      processing_has_namespace_info = 1;
      read_namespace(die, unit);
      break;
    case DW_TAG_imported_declaration:
    case DW_TAG_imported_module:
      // A using declaration or directive says nothing of the scopes the
      // unit's own names live in (a unit of strict DWARF 2 has them but no
      // namespace entries): class names are still taken from the linkage
      // names of their methods, as the partial symbols take them.
      if (die->child != nullptr)
        complaint(&symfile_complaints, "using directive at DIE 0x%lx has children",
                  static_cast<unsigned long>(die->offset));
      if (die->tag == DW_TAG_imported_module)
        record_using_directive(die, unit);
      break;
    default: dwarf2_new_symbol(die, nullptr, unit); break;
    }
  } catch (...) {
    scope_depth--;
    throw;
  }
  scope_depth--;
}
