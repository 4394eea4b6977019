// DWARF 2 line-number programs.

#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "kox/dwarf2-consts.h"
#include "utility/byte-reader.h"

namespace {

void line_header_complaint(void)
{
  complaint(&symfile_complaints, "line number info header doesn't fit in `.debug_line' section");
}

void statement_list_complaint(void)
{
  complaint(&symfile_complaints, "statement list doesn't fit in .debug_line section");
}

void mangled_complaint(void)
{
  complaint(&symfile_complaints, "mangled .debug_line section");
}

void add_dir(dwarf2_line_header *lh, const char *dir)
{
  if (lh->num_include_dirs == lh->include_dirs_size) {
    lh->include_dirs_size = lh->include_dirs_size ? lh->include_dirs_size * 2 : 1;
    lh->include_dirs = static_cast<const char **>(
        xrealloc(lh->include_dirs, lh->include_dirs_size * sizeof(*lh->include_dirs)));
  }
  lh->include_dirs[lh->num_include_dirs++] = dir;
}

void add_file(dwarf2_line_header *lh, const char *name, ULONGEST dir_index, ULONGEST mod_time,
              ULONGEST length)
{
  if (lh->num_file_names == lh->file_names_size) {
    lh->file_names_size = lh->file_names_size ? lh->file_names_size * 2 : 1;
    lh->file_names = static_cast<dwarf2_line_file *>(
        xrealloc(lh->file_names, lh->file_names_size * sizeof(*lh->file_names)));
  }
  dwarf2_line_file &fe = lh->file_names[lh->num_file_names++];
  fe.name = name;
  fe.dir_index = static_cast<unsigned int>(dir_index);
  fe.mod_time = static_cast<unsigned int>(mod_time);
  fe.length = static_cast<unsigned int>(length);
  fe.included = 0;
}

// The per-row steps are inlined into the state machine's loop: a table
// has a row for nearly every line of the program.
#define DWARF2_LINE_INLINE inline __attribute__((always_inline))

// The file entry FILE (1-based) of LH, or null when the table has none.
DWARF2_LINE_INLINE dwarf2_line_file *file_entry(dwarf2_line_header *lh, ULONGEST file)
{
  if (file == 0 || file > lh->num_file_names)
    return nullptr;
  return &lh->file_names[file - 1];
}

// The directory of FE: directory n for index n, the compilation directory
// for 0, null for an index past the table.
const char *file_dir(dwarf2_line_header *lh, const dwarf2_line_file *fe, const char *comp_dir)
{
  if (fe->dir_index == 0)
    return comp_dir;
  if (fe->dir_index > lh->num_include_dirs) {
    complaint(&symfile_complaints, "directory index %u out of range in .debug_line section",
              fe->dir_index);
    return nullptr;
  }
  return lh->include_dirs[fe->dir_index - 1];
}

void bad_file_complaint(ULONGEST file, unsigned int count)
{
  complaint(&symfile_complaints, "file index %llu out of range in .debug_line section (%u files)",
            static_cast<unsigned long long>(file), count);
}

// Moves a line register by DELTA.  Damaged programs can push the line
// past the range of int; the register wraps like the 32-bit register the
// program describes instead of overflowing.
DWARF2_LINE_INLINE int advance_line(int line, int64_t delta)
{
  return static_cast<int>(static_cast<uint32_t>(line) + static_cast<uint32_t>(delta));
}

// The unit's functions (their indexes) in address order, when no two of
// their ranges overlap; empty otherwise, and then a row's function is
// searched for in the unit's order.  Compilers list a unit's functions in
// either order.
std::vector<int> disjoint_functions_by_address(const dwarf2_line_unit *cu)
{
  std::vector<int> order;
  for (int k = 0; k < cu->num_functions; k++)
    if (cu->functions[k].lowpc < cu->functions[k].highpc)
      order.push_back(k);
  std::sort(order.begin(), order.end(),
            [cu](int a, int b) { return cu->functions[a].lowpc < cu->functions[b].lowpc; });
  for (size_t i = 1; i < order.size(); i++)
    if (cu->functions[order[i - 1]].highpc > cu->functions[order[i]].lowpc)
      return {};
  return order;
}

// The first-line adjustment: the first row inside a function moves to the
// function's start.  BY_ADDRESS is disjoint_functions_by_address of CU.
DWARF2_LINE_INLINE CORE_ADDR function_start(dwarf2_line_unit *cu,
                                            const std::vector<int> &by_address, CORE_ADDR address)
{
  int n = cu->num_functions;
  if (n == 0)
    return address;
  int from = cu->last_function >= 0 && cu->last_function < n ? cu->last_function : 0;
  dwarf2_line_function *fn = nullptr;
  dwarf2_line_function *last = &cu->functions[from];
  if (last->lowpc <= address && address < last->highpc) {
    fn = last;
  } else if (!by_address.empty()) {
    // Ranges that do not overlap: the one function whose range holds the
    // address, if any, by a binary search.
    auto after = std::upper_bound(by_address.begin(), by_address.end(), address,
                                  [cu](CORE_ADDR a, int k) { return a < cu->functions[k].lowpc; });
    if (after != by_address.begin()) {
      int k = *(after - 1);
      if (address < cu->functions[k].highpc) {
        fn = &cu->functions[k];
        cu->last_function = k;
      }
    }
  } else {
    for (int i = 0, k = from; i < n && !fn; i++, k = k + 1 < n ? k + 1 : 0) {
      dwarf2_line_function *f = &cu->functions[k];
      if (f->lowpc <= address && address < f->highpc) {
        fn = f;
        cu->last_function = k;
      }
    }
  }
  if (!fn || fn->seen_line)
    return address;
  fn->seen_line = 1;
  if (address != fn->lowpc)
    complaint(&symfile_complaints, "misplaced first line number at 0x%lx for '%s'",
              static_cast<unsigned long>(address), fn->name ? fn->name : "");
  return fn->lowpc;
}

CORE_ADDR read_unit_address(byte_reader &r, const dwarf2_line_unit *cu)
{
  switch (cu->addr_size) {
  case 2:
    return cu->signed_addr ? static_cast<CORE_ADDR>(static_cast<int16_t>(r.u16()))
                           : static_cast<CORE_ADDR>(r.u16());
  case 4: return r.u32();
  case 8: return static_cast<CORE_ADDR>(r.u64());
  default:
    error("Dwarf Error: address size %d of the unit is not 2, 4 or 8 [in module %s]", cu->addr_size,
          cu->objfile_name ? cu->objfile_name : "");
  }
}

// What each special opcode adds to the address and line registers.  The
// table depends only on three fields of the header, which the units of one
// compiler share: it is made again only when they change, so that a row
// costs no division.
struct special_opcodes {
  bool made = false;
  unsigned char opcode_base = 0, line_range = 0, minimum_instruction_length = 0;
  int line_base = 0;
  CORE_ADDR address_advance[256];
  int line_advance[256];
};

const special_opcodes &special_opcodes_for(const dwarf2_line_header *lh)
{
  static special_opcodes table;
  if (!table.made || table.opcode_base != lh->opcode_base || table.line_range != lh->line_range ||
      table.minimum_instruction_length != lh->minimum_instruction_length ||
      table.line_base != lh->line_base) {
    table.made = true;
    table.opcode_base = lh->opcode_base;
    table.line_range = lh->line_range;
    table.minimum_instruction_length = lh->minimum_instruction_length;
    table.line_base = lh->line_base;
    for (unsigned op = lh->opcode_base; op < 256; op++) {
      unsigned adj = op - lh->opcode_base;
      table.address_advance[op] = (adj / lh->line_range) * lh->minimum_instruction_length;
      table.line_advance[op] = lh->line_base + static_cast<int>(adj % lh->line_range);
    }
  }
  return table;
}

// The state of one run of the program.
struct line_state {
  dwarf2_line_header *lh;
  dwarf2_line_unit *cu;
  const char *comp_dir;
  bool record;
  // In record mode: disjoint_functions_by_address of the unit.
  std::vector<int> functions_by_address;
  CORE_ADDR address = 0;
  ULONGEST file = 1;
  int line = 1;
  // False while the file register names no entry: rows are dropped.
  bool file_ok = true;
  // The sequence describes code the linker discarded: rows are dropped.
  bool discarded = false;
  // Not recording: the file register's file is marked as having rows
  // already, so further rows of it change nothing.
  bool file_marked = false;
  // Recording into the builder's subfiles: by file number, the subfile the
  // file last took and the list of subfiles as it stood then.  A C++
  // unit's program switches files thousands of times among dozens of
  // headers; while no subfile has been added since, the search would find
  // the same subfile again.
  struct subfile_choice {
    subfile *chosen = nullptr, *list = nullptr;
  };
  std::vector<subfile_choice> subfile_of_file;
};

void select_file(line_state &st, ULONGEST file)
{
  st.file = file;
  st.file_marked = false;
  dwarf2_line_file *fe = file_entry(st.lh, file);
  st.file_ok = fe != nullptr;
  if (!fe) {
    bad_file_complaint(file, st.lh->num_file_names);
    return;
  }
  if (!st.record)
    return;
  if (st.cu->start_subfile != nullptr) {
    dwarf2_line_start_subfile(st.cu, fe->name, file_dir(st.lh, fe, st.comp_dir));
    return;
  }
  if (st.subfile_of_file.size() <= file)
    st.subfile_of_file.resize(file + 1);
  line_state::subfile_choice &c = st.subfile_of_file[file];
  if (c.chosen != nullptr && c.list == subfiles) {
    current_subfile = c.chosen;
    return;
  }
  dwarf2_line_start_subfile(st.cu, fe->name, file_dir(st.lh, fe, st.comp_dir));
  c = {current_subfile, subfiles};
}

DWARF2_LINE_INLINE void emit_row(line_state &st, bool end_sequence)
{
  if (!st.file_ok)
    return;
  file_entry(st.lh, st.file)->included = 1;
  if (!st.record || st.discarded)
    return;
  CORE_ADDR pc =
      end_sequence ? st.address : function_start(st.cu, st.functions_by_address, st.address);
  int line = end_sequence ? 0 : st.line;
  if (st.cu->record_line)
    st.cu->record_line(st.cu->sink, line, pc);
  else if (current_subfile)
    record_line(current_subfile, line, pc);
}

// How the include-file scan steps over each operation code, by the
// program's opcode base: one byte (a row, or an operation without
// operands), two bytes when the operand takes one, or the general reader.
enum : uint8_t {
  STEP_ONE_BYTE = 1,
  STEP_ONE_OPERAND = 2,
  STEP_ROW = 4,
};

const uint8_t *step_classes_for(unsigned opcode_base)
{
  static uint8_t classes[256];
  static unsigned made_for = 0; // 0: not made (an opcode base is never 0)
  if (made_for != opcode_base) {
    for (unsigned op = 0; op < 256; op++) {
      uint8_t c = 0;
      if (op >= opcode_base || op == DW_LNS_copy)
        c = STEP_ONE_BYTE | STEP_ROW;
      else if (op == DW_LNS_negate_stmt || op == DW_LNS_set_basic_block ||
               op == DW_LNS_const_add_pc)
        c = STEP_ONE_BYTE;
      else if (op == DW_LNS_set_column || op == DW_LNS_advance_pc || op == DW_LNS_advance_line)
        c = STEP_ONE_OPERAND;
      classes[op] = c;
    }
    made_for = opcode_base;
  }
  return classes;
}

// Not recording: steps R over the operations that cannot fail and whose
// only effect that matters is which file has rows (special opcodes, copy,
// one-byte operands of the column, address and line advances, operations
// without operands), marking the file.  The general reader takes the
// operation it stops at.
DWARF2_LINE_INLINE void skip_rowless_ops(line_state &st, byte_reader &r)
{
  const unsigned char *base = r.data();
  uint64_t off = r.offset(), size = r.size();
  const uint8_t *classes = step_classes_for(st.lh->opcode_base);
  // Until the file has a row, a row marks it.
  while (!st.file_marked && off < size) {
    uint8_t c = classes[base[off]];
    if (c & STEP_ROW) {
      emit_row(st, false);
      st.file_marked = true;
      off++;
    } else if (c & STEP_ONE_BYTE) {
      off++;
    } else if ((c & STEP_ONE_OPERAND) && size - off >= 2 && (base[off + 1] & 0x80) == 0) {
      off += 2;
    } else {
      r.seek(off);
      return;
    }
  }
  // Then rows change nothing.
  while (off < size) {
    uint8_t c = classes[base[off]];
    if (c & STEP_ONE_BYTE) {
      off++;
      continue;
    }
    if ((c & STEP_ONE_OPERAND) && size - off >= 2 && (base[off + 1] & 0x80) == 0) {
      off += 2;
      continue;
    }
    break;
  }
  r.seek(off);
}

// Runs one sequence from R's position; false when the program must stop
// (a mangled or truncated program).
bool run_sequence(line_state &st, byte_reader &r)
{
  dwarf2_line_header *lh = st.lh;
  const special_opcodes &special = special_opcodes_for(lh);
  st.address = 0;
  st.line = 1;
  st.file = 1;
  st.discarded = false;
  st.file_marked = false;
  st.file_ok = lh->num_file_names > 0;
  if (st.record && lh->num_file_names > 0)
    select_file(st, 1);

  while (true) {
    if (!st.record)
      skip_rowless_ops(st, r);
    if (r.at_end()) {
      // The program ended without closing its sequence.
      mangled_complaint();
      return false;
    }
    unsigned op = r.u8();
    if (op >= lh->opcode_base && !st.record) {
      // Only which files have rows is wanted: the row's address and line
      // are not, and a file is marked once.
      if (!st.file_marked) {
        emit_row(st, false);
        st.file_marked = true;
      }
      continue;
    }
    if (op >= lh->opcode_base) {
      st.address += special.address_advance[op];
      st.line = advance_line(st.line, special.line_advance[op]);
      emit_row(st, false);
      continue;
    }
    switch (op) {
    case 0: {
      ULONGEST len = r.uleb128();
      uint64_t op_end = r.offset() + len;
      if (!r.ok() || len == 0 || !r.contains(r.offset(), len)) {
        mangled_complaint();
        return false;
      }
      unsigned code = r.u8();
      switch (code) {
      case DW_LNE_end_sequence: emit_row(st, true); return r.ok();
      case DW_LNE_set_address: {
        CORE_ADDR raw = read_unit_address(r, st.cu);
        if (raw == 0 && st.cu->drop_address_zero)
          st.discarded = true;
        st.address = raw + st.cu->text_offset;
        break;
      }
      case DW_LNE_define_file: {
        const char *name = r.cstr();
        ULONGEST dir = r.uleb128(), mtime = r.uleb128(), length = r.uleb128();
        if (r.ok())
          add_file(lh, name, dir, mtime, length);
        break;
      }
      case 4: // set_discriminator: compilers write it even in version 2 tables
        break;
      default:
        // An operation this reader does not know may have changed the
        // state in a way it cannot follow: the rows after it would be
        // guesses, so the unit's program ends here.
        mangled_complaint();
        return false;
      }
      if (!r.ok() || r.offset() > op_end) {
        mangled_complaint();
        return false;
      }
      r.seek(op_end);
      break;
    }
    case DW_LNS_copy:
      if (!st.file_marked)
        emit_row(st, false);
      st.file_marked = !st.record;
      break;
    case DW_LNS_advance_pc:
      st.address += static_cast<CORE_ADDR>(lh->minimum_instruction_length * r.uleb128());
      break;
    case DW_LNS_advance_line: st.line = advance_line(st.line, r.sleb128()); break;
    case DW_LNS_set_file: select_file(st, r.uleb128()); break;
    case DW_LNS_set_column: r.uleb128(); break;
    case DW_LNS_negate_stmt:
    case DW_LNS_set_basic_block: break;
    case DW_LNS_const_add_pc:
      st.address += lh->minimum_instruction_length * ((255 - lh->opcode_base) / lh->line_range);
      break;
    case DW_LNS_fixed_advance_pc: st.address += r.u16(); break;
    default:
      for (int i = 0; i < lh->standard_opcode_lengths[op]; i++)
        r.uleb128();
      break;
    }
    if (!r.ok()) {
      mangled_complaint();
      return false;
    }
  }
}

void free_line_header_cleanup(void *lh)
{
  dwarf2_free_line_header(static_cast<dwarf2_line_header *>(lh));
}

} // namespace

dwarf2_line_header *dwarf2_read_line_header(unsigned int offset, dwarf2_line_unit *cu)
{
  if (!cu->line_buffer) {
    complaint(&symfile_complaints, "missing .debug_line section");
    return nullptr;
  }
  if (!(static_cast<ULONGEST>(offset) + 4 < cu->line_size)) {
    statement_list_complaint();
    return nullptr;
  }
  byte_reader r(cu->line_buffer, cu->line_size,
                cu->big_endian ? byte_order::big : byte_order::little);
  r.seek(offset);

  // The initial length: 4 bytes, or 0xffffffff and 8 more, or 0 and the 8
  // bytes from the same place.
  uint64_t total = r.u32();
  int offset_size = 4;
  if (total == 0xffffffff) {
    total = r.u64();
    offset_size = 8;
  } else if (total == 0) {
    r.seek(offset);
    total = r.u64();
    offset_size = 8;
  }
  if (!r.ok() || !r.contains(r.offset(), total)) {
    statement_list_complaint();
    return nullptr;
  }
  // The program and its header stay inside the unit's own bytes.
  byte_reader u = r.view(r.offset(), total);
  const unsigned char *unit_start = r.position();

  dwarf2_line_header *lh = static_cast<dwarf2_line_header *>(xcalloc(1, sizeof *lh));
  lh->total_length = static_cast<unsigned int>(total);
  lh->statement_program_end = unit_start + total;
  lh->version = u.u16();
  lh->header_length = static_cast<unsigned int>(offset_size == 8 ? u.u64() : u.u32());
  lh->minimum_instruction_length = u.u8();
  lh->default_is_stmt = u.u8();
  lh->line_base = static_cast<int8_t>(u.u8());
  lh->line_range = u.u8();
  lh->opcode_base = u.u8();
  if (!u.ok() || lh->line_range == 0 || lh->opcode_base == 0) {
    // Without these the state machine cannot run (a zero line_range would
    // divide by zero).
    line_header_complaint();
    dwarf2_free_line_header(lh);
    return nullptr;
  }
  lh->standard_opcode_lengths = static_cast<unsigned char *>(xmalloc(lh->opcode_base));
  lh->standard_opcode_lengths[0] = 1;
  for (int i = 1; i < lh->opcode_base; i++)
    lh->standard_opcode_lengths[i] = u.u8();
  if (!u.ok()) {
    line_header_complaint();
    dwarf2_free_line_header(lh);
    return nullptr;
  }

  while (u.ok()) {
    const char *dir = u.cstr();
    if (!dir || !*dir)
      break;
    add_dir(lh, dir);
  }
  while (u.ok()) {
    const char *name = u.cstr();
    if (!name || !*name)
      break;
    ULONGEST dir = u.uleb128(), mtime = u.uleb128(), length = u.uleb128();
    if (u.ok())
      add_file(lh, name, dir, mtime, length);
  }
  if (!u.ok()) {
    // The tables run past the unit: no program to run.
    line_header_complaint();
    lh->statement_program_start = lh->statement_program_end;
    return lh;
  }
  lh->statement_program_start = unit_start + u.offset();
  return lh;
}

void dwarf2_free_line_header(dwarf2_line_header *lh)
{
  if (!lh)
    return;
  xfree(lh->standard_opcode_lengths);
  xfree(lh->file_names);
  xfree(lh->include_dirs);
  xfree(lh);
}

cleanup *make_cleanup_free_line_header(dwarf2_line_header *lh)
{
  return make_cleanup(free_line_header_cleanup, lh);
}

void dwarf2_line_start_subfile(dwarf2_line_unit *cu, const char *name, const char *dirname)
{
  if (cu->start_subfile) {
    cu->start_subfile(cu->sink, name, dirname);
    return;
  }
  // A relative name in a known directory may already have a subfile under
  // its joined name (the unit's own file, named so by the unit entry).
  if (name[0] != '/' && dirname) {
    std::string fullname = std::string(dirname) + "/" + name;
    for (subfile *sf = subfiles; sf; sf = sf->next)
      if (sf->name && fullname == sf->name) {
        current_subfile = sf;
        return;
      }
  }
  start_subfile(name, dirname);
}

void dwarf2_run_line_program(dwarf2_line_header *lh, const char *comp_dir, dwarf2_line_unit *cu,
                             const char *pst_filename)
{
  line_state st;
  st.lh = lh;
  st.cu = cu;
  st.comp_dir = comp_dir;
  st.record = pst_filename == nullptr;
  if (st.record)
    st.functions_by_address = disjoint_functions_by_address(cu);

  const unsigned char *start = lh->statement_program_start;
  byte_reader r(start, lh->statement_program_end - start,
                cu->big_endian ? byte_order::big : byte_order::little);
  while (!r.at_end())
    if (!run_sequence(st, r))
      break;

  if (!st.record && cu->include_file)
    for (unsigned int i = 0; i < lh->num_file_names; i++) {
      dwarf2_line_file *fe = &lh->file_names[i];
      if (fe->included && strcmp(fe->name, pst_filename) != 0)
        cu->include_file(cu->sink, fe->name);
    }
}
