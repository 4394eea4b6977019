// DWARF 2 line lookup.  Units are read lazily, one at a time, until one
// covers the address; each unit's line program and subprogram entries are
// decoded on first use.  Every read goes through a bounded reader: a unit,
// abbreviation table or line program that runs past its data is an error
// for that unit, never a read outside the buffer.
#include "kox/dwarf2.h"

#include <cstdio>
#include <string>

#include "kox/dwarf2-consts.h"
#include "kox/libkox.h"

namespace {

constexpr unsigned ABBREV_HASH_SIZE = 121;

struct attr_abbrev {
  unsigned name, form;
};

struct dwarf2_abbrev {
  unsigned number, tag;
  bool has_children;
  unsigned num_attrs;
  attr_abbrev *attrs;
  dwarf2_abbrev *next;
};

struct attribute {
  unsigned name, form;
  uint64_t u;
  const char *str;
};

struct line_info {
  line_info *prev_line;
  kox_vma address;
  const char *filename;
  unsigned line, column;
  bool end_sequence;
};

struct fileinfo {
  const char *name;
  unsigned dir;
};

struct line_info_table {
  kox *abfd;
  unsigned num_files, num_dirs;
  const char *comp_dir;
  const char **dirs;
  fileinfo *files;
  line_info *last_line, *lcl_head;
};

struct funcinfo {
  funcinfo *prev_func;
  const char *name;
  kox_vma low, high;
};

struct addr_range {
  addr_range *next;
  kox_vma low, high;
};

struct dwarf2_debug;

struct comp_unit {
  comp_unit *next_unit;
  kox *abfd;
  addr_range ranges;
  const char *name;
  dwarf2_abbrev **abbrevs;
  bool error;
  const char *comp_dir;
  bool stmtlist;
  uint64_t line_offset;
  const unsigned char *first_child_die_ptr, *end_ptr;
  line_info_table *line_table;
  funcinfo *function_table;
  dwarf2_debug *stash;
  unsigned addr_size, offset_size;
};

struct dwarf2_debug {
  comp_unit *all_comp_units;
  unsigned char *info_ptr_memory;
  const unsigned char *info_ptr, *info_ptr_end;
  kox_symbol **syms;
  unsigned char *dwarf_abbrev_buffer;
  kox_size_type dwarf_abbrev_size;
  unsigned char *dwarf_line_buffer;
  kox_size_type dwarf_line_size;
  unsigned char *dwarf_str_buffer;
  kox_size_type dwarf_str_size;
};

bool dwarf_error(const char *fmt, unsigned long a = 0, unsigned long b = 0)
{
  _kox_error_handler(fmt, a, b);
  kox_set_error(kox_error_bad_value);
  return false;
}

// The contents of debugging section S with its relocations applied, read
// into BUF.  A linked program or shared object that kept its relocations
// (ld --emit-relocs) holds them applied already, so its sections are read
// as stored: applying them again would add each symbol's address twice.
bool read_relocated(kox *abfd, kox_section *s, unsigned char *buf, kox_symbol **syms)
{
  if ((abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0)
    return kox_get_section_contents(abfd, s, buf, 0, kox_section_read_size(s));
  return kox_simple_get_relocated_section_contents(abfd, s, buf, syms) != nullptr;
}

// Reads a whole section, relocated, into the handle's pool; a missing
// section is reported with MISSING.
bool read_section(kox *abfd, const char *name, const char *missing, kox_symbol **syms,
                  bool relocate, unsigned char **buf, kox_size_type *size)
{
  if (*buf != nullptr)
    return true;
  kox_section *msec = kox_get_section_by_name(abfd, name);
  if (msec == nullptr)
    return dwarf_error(missing);
  kox_size_type sz = kox_section_read_size(msec);
  // A size from a damaged header is not a reason to allocate it.
  if (!_kox_section_size_plausible(abfd, msec)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  auto *b = static_cast<unsigned char *>(kox_alloc(abfd, sz ? sz : 1));
  if (b == nullptr)
    return false;
  bool ok = relocate ? read_relocated(abfd, msec, b, syms)
                     : kox_get_section_contents(abfd, msec, b, 0, sz);
  if (!ok)
    return false;
  *buf = b;
  *size = sz;
  return true;
}

dwarf2_abbrev *lookup_abbrev(unsigned number, dwarf2_abbrev **abbrevs)
{
  for (dwarf2_abbrev *a = abbrevs[number % ABBREV_HASH_SIZE]; a != nullptr; a = a->next)
    if (a->number == number)
      return a;
  return nullptr;
}

dwarf2_abbrev **read_abbrevs(kox *abfd, uint64_t offset, dwarf2_debug *stash)
{
  if (!read_section(abfd, ".debug_abbrev", _("Dwarf Error: Can't find .debug_abbrev section."),
                    stash->syms, true, &stash->dwarf_abbrev_buffer, &stash->dwarf_abbrev_size))
    return nullptr;
  if (offset >= stash->dwarf_abbrev_size) {
    dwarf_error(
        _("Dwarf Error: Abbrev offset (%lu) greater than or equal to .debug_abbrev size (%lu)."),
        static_cast<unsigned long>(offset), stash->dwarf_abbrev_size);
    return nullptr;
  }
  auto **abbrevs =
      static_cast<dwarf2_abbrev **>(kox_zalloc(abfd, sizeof(dwarf2_abbrev *) * ABBREV_HASH_SIZE));
  if (abbrevs == nullptr)
    return nullptr;
  byte_reader c = kox_data_reader(abfd, stash->dwarf_abbrev_buffer, stash->dwarf_abbrev_size);
  c.seek(offset);
  unsigned number = static_cast<unsigned>(c.uleb128());
  while (number != 0 && c.ok()) {
    auto *a = static_cast<dwarf2_abbrev *>(kox_zalloc(abfd, sizeof(dwarf2_abbrev)));
    if (a == nullptr)
      return nullptr;
    a->number = number;
    a->tag = static_cast<unsigned>(c.uleb128());
    a->has_children = c.u8() != 0;
    unsigned cap = 0;
    for (;;) {
      unsigned name = static_cast<unsigned>(c.uleb128());
      unsigned form = static_cast<unsigned>(c.uleb128());
      if (c.failed() || name == 0)
        break;
      if (a->num_attrs == cap) {
        cap += 4;
        auto *grown = static_cast<attr_abbrev *>(kox_alloc(abfd, cap * sizeof(attr_abbrev)));
        if (grown == nullptr)
          return nullptr;
        if (a->num_attrs)
          memcpy(grown, a->attrs, a->num_attrs * sizeof(attr_abbrev));
        a->attrs = grown;
      }
      a->attrs[a->num_attrs++] = {name, form};
    }
    unsigned h = number % ABBREV_HASH_SIZE;
    a->next = abbrevs[h];
    abbrevs[h] = a;
    if (c.at_end())
      break;
    number = static_cast<unsigned>(c.uleb128());
    // A number already in the table starts the next unit's abbreviations.
    if (lookup_abbrev(number, abbrevs) != nullptr)
      break;
  }
  return abbrevs;
}

// Reads one attribute value of FORM; false when the form is unknown (the
// reading goes on at the same place) or the data ran out.
bool read_attribute_value(attribute *attr, unsigned form, comp_unit *unit, byte_reader &c,
                          int depth = 0)
{
  attr->form = form;
  attr->u = 0;
  attr->str = nullptr;
  switch (form) {
  case DW_FORM_addr:
  case DW_FORM_ref_addr: attr->u = c.uint(unit->addr_size); break;
  case DW_FORM_block2: c.skip(c.u16()); break;
  case DW_FORM_block4: c.skip(c.u32()); break;
  case DW_FORM_block: c.skip(c.uleb128()); break;
  case DW_FORM_block1: c.skip(c.u8()); break;
  case DW_FORM_data2:
  case DW_FORM_ref2: attr->u = c.u16(); break;
  case DW_FORM_data4:
  case DW_FORM_ref4: attr->u = c.u32(); break;
  case DW_FORM_data8:
  case DW_FORM_ref8: attr->u = c.u64(); break;
  case DW_FORM_string: {
    const char *s = c.cstr();
    attr->str = s && *s ? s : nullptr;
    break;
  }
  case DW_FORM_data1:
  case DW_FORM_flag:
  case DW_FORM_ref1: attr->u = c.u8(); break;
  case DW_FORM_sdata: attr->u = static_cast<uint64_t>(c.sleb128()); break;
  case DW_FORM_udata:
  case DW_FORM_ref_udata: attr->u = c.uleb128(); break;
  case DW_FORM_strp: {
    uint64_t off = c.uint(unit->offset_size);
    dwarf2_debug *stash = unit->stash;
    if (!read_section(unit->abfd, ".debug_str", _("Dwarf Error: Can't find .debug_str section."),
                      nullptr, false, &stash->dwarf_str_buffer, &stash->dwarf_str_size))
      return false;
    if (off >= stash->dwarf_str_size)
      return dwarf_error(_("Dwarf Error: DW_FORM_strp offset (%lu) greater than or equal to "
                           ".debug_str size (%lu)."),
                         static_cast<unsigned long>(off), stash->dwarf_str_size);
    const char *s = byte_reader(stash->dwarf_str_buffer, stash->dwarf_str_size).cstr_at(off);
    attr->str = s && *s ? s : nullptr;
    break;
  }
  case DW_FORM_indirect:
    // An indirect form naming itself again and again would never end.
    if (depth > 4)
      return dwarf_error(_("Dwarf Error: Invalid or unhandled FORM value: %u."), form);
    return read_attribute_value(attr, static_cast<unsigned>(c.uleb128()), unit, c, depth + 1);
  default: dwarf_error(_("Dwarf Error: Invalid or unhandled FORM value: %u."), form); return true;
  }
  return c.ok();
}

// ---------------------------------------------------------------------------
// Line programs.

char *concat_filename(kox *abfd, const char *a, const char *b)
{
  std::string s = a ? std::string(a) + "/" + b : std::string(b);
  auto *p = static_cast<char *>(_kox_alloc_array(abfd, s.size() + 1, 1, false));
  if (p != nullptr)
    memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

const char *file_name_of(line_info_table *table, unsigned file)
{
  if (file - 1 >= table->num_files) {
    _kox_error_handler(_("Dwarf Error: mangled line number section (bad file number)."));
    return concat_filename(table->abfd, nullptr, "<unknown>");
  }
  const char *filename = table->files[file - 1].name;
  if (filename[0] == '/')
    return filename;
  unsigned d = table->files[file - 1].dir;
  const char *dirname = nullptr;
  if (d > 0 && d <= table->num_dirs)
    dirname = table->dirs[d - 1];
  else if (d == 0)
    dirname = table->comp_dir;
  if (dirname == nullptr)
    return filename;
  // A relative include directory lies under the compilation directory.
  if (d > 0 && dirname[0] != '/' && table->comp_dir != nullptr) {
    std::string dir = std::string(table->comp_dir) + "/" + dirname;
    return concat_filename(table->abfd, dir.c_str(), filename);
  }
  return concat_filename(table->abfd, dirname, filename);
}

bool add_line_info(line_info_table *table, kox_vma address, const char *filename, unsigned line,
                   unsigned column, bool end_sequence)
{
  auto *info = static_cast<line_info *>(kox_zalloc(table->abfd, sizeof(line_info)));
  if (info == nullptr)
    return false;
  info->address = address;
  info->line = line;
  info->column = column;
  info->end_sequence = end_sequence;
  if (filename != nullptr && filename[0] != 0) {
    info->filename = concat_filename(table->abfd, nullptr, filename);
    if (info->filename == nullptr)
      return false;
  }
  // Rows are kept sorted by decreasing address from the newest; the hint
  // makes the usual in-order insertion cheap.
  if (table->last_line == nullptr || address >= table->last_line->address) {
    info->prev_line = table->last_line;
    table->last_line = info;
    table->lcl_head = info;
    return true;
  }
  line_info *x = table->lcl_head;
  if (x == nullptr || x->address <= address)
    x = table->last_line;
  while (x->prev_line != nullptr && x->prev_line->address > address)
    x = x->prev_line;
  info->prev_line = x->prev_line;
  x->prev_line = info;
  table->lcl_head = info;
  return true;
}

bool range_add(kox *abfd, addr_range *first, kox_vma low, kox_vma high)
{
  if (first->high == 0) {
    first->low = low;
    first->high = high;
    return true;
  }
  for (addr_range *a = first; a != nullptr; a = a->next) {
    if (low == a->high) {
      a->high = high;
      return true;
    }
    if (high == a->low) {
      a->low = low;
      return true;
    }
  }
  auto *n = static_cast<addr_range *>(kox_zalloc(abfd, sizeof(addr_range)));
  if (n == nullptr)
    return false;
  n->low = low;
  n->high = high;
  n->next = first->next;
  first->next = n;
  return true;
}

template <class T>
bool grow(kox *abfd, T **array, unsigned count)
{
  if (count % 5 != 0)
    return true;
  auto *n = static_cast<T *>(kox_alloc(abfd, (count + 5) * sizeof(T)));
  if (n == nullptr)
    return false;
  if (count)
    memcpy(n, *array, count * sizeof(T));
  *array = n;
  return true;
}

bool add_file(line_info_table *table, const char *name, unsigned dir)
{
  if (!grow(table->abfd, &table->files, table->num_files))
    return false;
  table->files[table->num_files++] = {name, dir};
  return true;
}

line_info_table *decode_line_info(comp_unit *unit, dwarf2_debug *stash)
{
  kox *abfd = unit->abfd;
  if (!read_section(abfd, ".debug_line", _("Dwarf Error: Can't find .debug_line section."),
                    stash->syms, true, &stash->dwarf_line_buffer, &stash->dwarf_line_size))
    return nullptr;
  if (unit->line_offset >= stash->dwarf_line_size) {
    dwarf_error(
        _("Dwarf Error: Line offset (%lu) greater than or equal to .debug_line size (%lu)."),
        static_cast<unsigned long>(unit->line_offset), stash->dwarf_line_size);
    return nullptr;
  }
  auto *table = static_cast<line_info_table *>(kox_zalloc(abfd, sizeof(line_info_table)));
  if (table == nullptr)
    return nullptr;
  table->abfd = abfd;
  table->comp_dir = unit->comp_dir;
  byte_reader c = kox_data_reader(abfd, stash->dwarf_line_buffer, stash->dwarf_line_size);
  c.seek(unit->line_offset);
  uint64_t total_length = c.u32();
  unsigned offset_size = 4;
  if (total_length == 0xffffffff) {
    total_length = c.u64();
    offset_size = 8;
  }
  if (c.failed() || total_length > c.remaining()) {
    dwarf_error(_("Dwarf Error: mangled line number section."));
    return nullptr;
  }
  c = c.sub(total_length);
  c.u16();             // version
  c.uint(offset_size); // header length
  unsigned min_inst = c.u8();
  c.u8(); // default is_stmt
  int line_base = static_cast<signed char>(c.u8());
  unsigned line_range = c.u8();
  unsigned opcode_base = c.u8();
  unsigned char lengths[256] = {};
  for (unsigned i = 1; i < opcode_base; ++i)
    lengths[i] = static_cast<unsigned char>(c.u8());
  if (line_range == 0 || opcode_base == 0) {
    dwarf_error(_("Dwarf Error: mangled line number section."));
    return nullptr;
  }
  for (const char *d = c.cstr(); d != nullptr && *d != 0; d = c.cstr()) {
    if (!grow(abfd, &table->dirs, table->num_dirs))
      return nullptr;
    table->dirs[table->num_dirs++] = d;
  }
  for (const char *f = c.cstr(); f != nullptr && *f != 0; f = c.cstr()) {
    unsigned dir = static_cast<unsigned>(c.uleb128());
    c.uleb128();
    c.uleb128();
    if (!add_file(table, f, dir))
      return nullptr;
  }
  while (c.ok() && !c.at_end()) {
    kox_vma address = 0;
    const char *filename = table->num_files ? file_name_of(table, 1) : nullptr;
    unsigned line = 1, column = 0;
    bool end_sequence = false;
    kox_vma low_pc = 0, high_pc = 0;
    auto note_row = [&](kox_vma a) {
      if (low_pc == 0 || low_pc > a)
        low_pc = a;
      if (high_pc < a)
        high_pc = a;
    };
    while (!end_sequence && c.ok() && !c.at_end()) {
      unsigned op = c.u8();
      if (op >= opcode_base) {
        unsigned adj = op - opcode_base;
        address += (adj / line_range) * min_inst;
        line += line_base + adj % line_range;
        if (!add_line_info(table, address, filename, line, column, false))
          return nullptr;
        note_row(address);
        continue;
      }
      switch (op) {
      case 0: { // extended opcode
        uint64_t len = c.uleb128();
        uint64_t next = c.offset() + (len <= c.remaining() ? len : 0);
        unsigned sub = c.u8();
        if (sub == DW_LNE_end_sequence) {
          end_sequence = true;
          if (!add_line_info(table, address, filename, line, column, true))
            return nullptr;
          note_row(address);
          if (!range_add(abfd, &unit->ranges, low_pc, high_pc))
            return nullptr;
        } else if (sub == DW_LNE_set_address) {
          address = addr_from_u64(c.uint(unit->addr_size));
        } else if (sub == DW_LNE_define_file) {
          const char *f = c.cstr();
          unsigned dir = static_cast<unsigned>(c.uleb128());
          c.uleb128();
          c.uleb128();
          if (f == nullptr || !add_file(table, f, dir))
            return nullptr;
        } else {
          dwarf_error(_("Dwarf Error: mangled line number section."));
          return nullptr;
        }
        if (len == 0 || next <= c.offset())
          break;
        c.seek(next);
        break;
      }
      case DW_LNS_copy:
        if (!add_line_info(table, address, filename, line, column, false))
          return nullptr;
        note_row(address);
        break;
      case DW_LNS_advance_pc: address += addr_from_u64(min_inst * c.uleb128()); break;
      case DW_LNS_advance_line: line += static_cast<unsigned>(c.sleb128()); break;
      case DW_LNS_set_file:
        filename = file_name_of(table, static_cast<unsigned>(c.uleb128()));
        if (filename == nullptr)
          return nullptr;
        break;
      case DW_LNS_set_column: column = static_cast<unsigned>(c.uleb128()); break;
      case DW_LNS_negate_stmt:
      case DW_LNS_set_basic_block: break;
      case DW_LNS_const_add_pc: address += ((255 - opcode_base) / line_range) * min_inst; break;
      case DW_LNS_fixed_advance_pc: address += c.u16(); break;
      default:
        for (unsigned i = 0; i < lengths[op]; ++i)
          c.uleb128();
        break;
      }
    }
  }
  if (c.failed()) {
    dwarf_error(_("Dwarf Error: mangled line number section."));
    return nullptr;
  }
  return table;
}

bool lookup_address_in_line_info_table(line_info_table *table, kox_vma addr, funcinfo *function,
                                       const char **filename_ptr, unsigned *linenumber_ptr)
{
  line_info *next_line = table->last_line;
  line_info *each_line = nullptr;
  *filename_ptr = nullptr;
  if (next_line == nullptr)
    return false;
  each_line = next_line->prev_line;
  if (addr > next_line->address)
    each_line = nullptr;
  while (each_line != nullptr && next_line != nullptr) {
    if (each_line->address <= addr && addr <= next_line->address) {
      if (function != nullptr && each_line->address < function->low &&
          next_line->address > function->low) {
        *filename_ptr = next_line->filename;
        *linenumber_ptr = next_line->line;
      } else {
        *filename_ptr = each_line->filename;
        *linenumber_ptr = each_line->line;
      }
      if (!each_line->end_sequence)
        return true;
    }
    next_line = each_line;
    each_line = each_line->prev_line;
  }
  if (function != nullptr && *filename_ptr == nullptr) {
    *filename_ptr = next_line->filename;
    *linenumber_ptr = next_line->line;
    return true;
  }
  return false;
}

funcinfo *lookup_address_in_function_table(funcinfo *table, kox_vma addr,
                                           const char **functionname_ptr)
{
  for (funcinfo *f = table; f != nullptr; f = f->prev_func)
    if (addr >= f->low && addr < f->high) {
      *functionname_ptr = f->name;
      return f;
    }
  return nullptr;
}

bool scan_unit_for_functions(comp_unit *unit)
{
  byte_reader c = kox_data_reader(unit->abfd, unit->first_child_die_ptr,
                                  static_cast<uint64_t>(unit->end_ptr - unit->first_child_die_ptr));
  int nesting_level = 1;
  while (nesting_level > 0 && c.ok() && !c.at_end()) {
    unsigned abbrev_number = static_cast<unsigned>(c.uleb128());
    if (abbrev_number == 0) {
      --nesting_level;
      continue;
    }
    dwarf2_abbrev *abbrev = lookup_abbrev(abbrev_number, unit->abbrevs);
    if (abbrev == nullptr)
      return dwarf_error(_("Dwarf Error: Could not find abbrev number %u."), abbrev_number);
    funcinfo *func = nullptr;
    if (abbrev->tag == DW_TAG_subprogram) {
      func = static_cast<funcinfo *>(kox_zalloc(unit->abfd, sizeof(funcinfo)));
      if (func == nullptr)
        return false;
      func->prev_func = unit->function_table;
      unit->function_table = func;
    }
    for (unsigned i = 0; i < abbrev->num_attrs; ++i) {
      attribute attr{};
      attr.name = abbrev->attrs[i].name;
      if (!read_attribute_value(&attr, abbrev->attrs[i].form, unit, c))
        return c.failed() ? dwarf_error(_("Dwarf Error: mangled line number section.")) : false;
      if (func == nullptr)
        continue;
      switch (attr.name) {
      case DW_AT_name:
        if (func->name == nullptr)
          func->name = attr.str;
        break;
      case DW_AT_MIPS_linkage_name: func->name = attr.str; break;
      case DW_AT_low_pc: func->low = addr_from_u64(attr.u); break;
      case DW_AT_high_pc: func->high = addr_from_u64(attr.u); break;
      default: break;
      }
    }
    if (abbrev->has_children)
      ++nesting_level;
  }
  return true;
}

comp_unit *parse_comp_unit(kox *abfd, dwarf2_debug *stash, const unsigned char *start,
                           const unsigned char *end, unsigned offset_size)
{
  byte_reader c = kox_data_reader(abfd, start, static_cast<uint64_t>(end - start));
  unsigned version = c.u16();
  uint64_t abbrev_offset = c.uint(offset_size);
  unsigned addr_size = c.u8();
  if (c.failed()) {
    dwarf_error(_("Dwarf Error: mangled line number section."));
    return nullptr;
  }
  if (version != 2) {
    dwarf_error(
        _("Dwarf Error: found dwarf version '%u', this reader only handles version 2 information."),
        version);
    return nullptr;
  }
  if (addr_size > 4) {
    dwarf_error(_("Dwarf Error: found address size '%u', this reader can not handle sizes greater "
                  "than '%u'."),
                addr_size, 4);
    return nullptr;
  }
  if (addr_size != 2 && addr_size != 4) {
    dwarf_error("Dwarf Error: found address size '%u', this reader can only handle address sizes "
                "'2', '4' and '8'.",
                addr_size);
    return nullptr;
  }
  dwarf2_abbrev **abbrevs = read_abbrevs(abfd, abbrev_offset, stash);
  if (abbrevs == nullptr)
    return nullptr;
  unsigned abbrev_number = static_cast<unsigned>(c.uleb128());
  if (abbrev_number == 0) {
    dwarf_error(_("Dwarf Error: Bad abbrev number: %u."), abbrev_number);
    return nullptr;
  }
  dwarf2_abbrev *abbrev = lookup_abbrev(abbrev_number, abbrevs);
  if (abbrev == nullptr) {
    dwarf_error(_("Dwarf Error: Could not find abbrev number %u."), abbrev_number);
    return nullptr;
  }
  auto *unit = static_cast<comp_unit *>(kox_zalloc(abfd, sizeof(comp_unit)));
  if (unit == nullptr)
    return nullptr;
  unit->abfd = abfd;
  unit->addr_size = addr_size;
  unit->offset_size = offset_size;
  unit->abbrevs = abbrevs;
  unit->end_ptr = end;
  unit->stash = stash;
  for (unsigned i = 0; i < abbrev->num_attrs; ++i) {
    attribute attr{};
    attr.name = abbrev->attrs[i].name;
    if (!read_attribute_value(&attr, abbrev->attrs[i].form, unit, c))
      return nullptr;
    switch (attr.name) {
    case DW_AT_stmt_list:
      unit->stmtlist = true;
      unit->line_offset = attr.u;
      break;
    case DW_AT_name: unit->name = attr.str; break;
    case DW_AT_low_pc: unit->ranges.low = addr_from_u64(attr.u); break;
    case DW_AT_high_pc: unit->ranges.high = addr_from_u64(attr.u); break;
    case DW_AT_comp_dir: {
      const char *comp_dir = attr.str;
      if (comp_dir != nullptr) {
        // A "host:" prefix names the machine, not a directory.
        const char *cp = strchr(comp_dir, ':');
        if (cp != nullptr && cp != comp_dir && cp[-1] == '.' && cp[1] == '/')
          comp_dir = cp + 1;
      }
      unit->comp_dir = comp_dir;
      break;
    }
    default: break;
    }
  }
  unit->first_child_die_ptr = c.position();
  return unit;
}

bool comp_unit_contains_address(comp_unit *unit, kox_vma addr)
{
  if (unit->error)
    return false;
  for (addr_range *a = &unit->ranges; a != nullptr; a = a->next)
    if (addr >= a->low && addr < a->high)
      return true;
  return false;
}

bool comp_unit_find_nearest_line(comp_unit *unit, kox_vma addr, const char **filename_ptr,
                                 const char **functionname_ptr, unsigned *linenumber_ptr,
                                 dwarf2_debug *stash)
{
  if (unit->error)
    return false;
  if (unit->line_table == nullptr) {
    if (!unit->stmtlist) {
      unit->error = true;
      return false;
    }
    unit->line_table = decode_line_info(unit, stash);
    if (unit->line_table == nullptr) {
      unit->error = true;
      return false;
    }
    if (unit->first_child_die_ptr < unit->end_ptr && !scan_unit_for_functions(unit)) {
      unit->error = true;
      return false;
    }
  }
  funcinfo *function =
      lookup_address_in_function_table(unit->function_table, addr, functionname_ptr);
  bool line_p = lookup_address_in_line_info_table(unit->line_table, addr, function, filename_ptr,
                                                  linenumber_ptr);
  return line_p || function != nullptr;
}

bool setup_stash(kox *abfd, kox_symbol **symbols, dwarf2_debug *stash)
{
  uint64_t total = 0;
  bool plausible = true;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (strcmp(s->name, ".debug_info") == 0 || strncmp(s->name, ".gnu.linkonce.wi.", 17) == 0) {
      total += kox_section_read_size(s);
      plausible = plausible && _kox_section_size_plausible(abfd, s);
    }
  if (total == 0)
    return false;
  // The sections' sizes come from the file: each must lie in it, and the
  // buffer that joins them cannot be bigger than the file.
  kox_size_type filesize = kox_get_size(abfd);
  if (!plausible || total > 0xffffffffu || (filesize != 0 && total > filesize)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  auto *buf = static_cast<unsigned char *>(_kox_alloc_array(abfd, total, 1, false));
  if (buf == nullptr)
    return false;
  uint64_t at = 0;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if (strcmp(s->name, ".debug_info") != 0 && strncmp(s->name, ".gnu.linkonce.wi.", 17) != 0)
      continue;
    kox_size_type sz = kox_section_read_size(s);
    if (sz == 0)
      continue;
    if (!read_relocated(abfd, s, buf + at, symbols))
      continue;
    at += sz;
  }
  KOX_ASSERT("dwarf2", at == total);
  stash->info_ptr_memory = buf;
  stash->info_ptr = buf;
  stash->info_ptr_end = buf + at;
  stash->syms = symbols;
  return true;
}

} // namespace

bool _kox_dwarf2_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols,
                                   kox_vma offset, const char **filename_ptr,
                                   const char **functionname_ptr, unsigned *linenumber_ptr,
                                   unsigned addr_size, void **pinfo)
{
  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *linenumber_ptr = 0;
  if (addr_size == 0)
    addr_size = 4;
  KOX_ASSERT("dwarf2", addr_size == 4 || addr_size == 8);
  auto *stash = static_cast<dwarf2_debug *>(*pinfo);
  if (stash == nullptr) {
    stash = static_cast<dwarf2_debug *>(kox_zalloc(abfd, sizeof(dwarf2_debug)));
    if (stash == nullptr)
      return false;
    *pinfo = stash;
    if (!setup_stash(abfd, symbols, stash))
      return false;
  }
  if (stash->info_ptr_memory == nullptr)
    return false;
  kox_vma addr = offset + (section->output_section != nullptr
                               ? section->output_section->vma + section->output_offset
                               : section->vma);
  for (comp_unit *each = stash->all_comp_units; each != nullptr; each = each->next_unit)
    if (comp_unit_contains_address(each, addr))
      return comp_unit_find_nearest_line(each, addr, filename_ptr, functionname_ptr, linenumber_ptr,
                                         stash);
  while (stash->info_ptr < stash->info_ptr_end) {
    byte_reader c = kox_data_reader(abfd, stash->info_ptr,
                                    static_cast<uint64_t>(stash->info_ptr_end - stash->info_ptr));
    uint64_t length = c.u32();
    unsigned offset_size = addr_size;
    if (length == 0xffffffff) {
      length = c.u64();
      offset_size = 8;
    } else if (length == 0) {
      length = c.u32();
      offset_size = 8;
    } else if (addr_size == 8) {
      c.seek(0);
      length = c.u64();
    }
    if (c.failed() || length > c.remaining()) {
      // A length past the data ends the walk: nothing more can be trusted.
      stash->info_ptr = stash->info_ptr_end;
      dwarf_error(_("Dwarf Error: mangled line number section."));
      return false;
    }
    if (length == 0) {
      stash->info_ptr = stash->info_ptr_end;
      break;
    }
    const unsigned char *unit_start = c.position();
    stash->info_ptr = unit_start + length;
    comp_unit *each = parse_comp_unit(abfd, stash, unit_start, unit_start + length, offset_size);
    if (each == nullptr)
      continue;
    each->next_unit = stash->all_comp_units;
    stash->all_comp_units = each;
    if (each->ranges.high == 0 || comp_unit_contains_address(each, addr)) {
      if (comp_unit_find_nearest_line(each, addr, filename_ptr, functionname_ptr, linenumber_ptr,
                                      stash))
        return true;
    }
  }
  // A unit's single address range may leave out code that its line
  // program covers (a function placed in another section).  Decoding the
  // programs not yet read adds their sequences to the units' ranges, so the
  // answer does not depend on which addresses were asked first.
  for (comp_unit *each = stash->all_comp_units; each != nullptr; each = each->next_unit) {
    if (each->error || each->line_table != nullptr || !each->stmtlist)
      continue;
    const char *f = nullptr, *fn = nullptr;
    unsigned l = 0;
    comp_unit_find_nearest_line(each, each->ranges.low, &f, &fn, &l, stash);
    if (comp_unit_contains_address(each, addr))
      return comp_unit_find_nearest_line(each, addr, filename_ptr, functionname_ptr, linenumber_ptr,
                                         stash);
  }
  return false;
}
