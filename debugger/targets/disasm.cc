// The disassembly listing.  A decoder record is filled for each use: its
// bytes come from the target stack (target_read_memory), a failed read
// raises a memory error, and address operands print symbolically from the
// minimal symbols.

#include "debugger/targets/disasm.h"

#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "decoder/dis-asm.h"
#include "kox/kox.h"

// The decoder's output function: everything goes through the paged writer.
static int fprintf_disasm(void *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vfprintf_filtered(static_cast<ui_file *>(stream), format, args);
  va_end(args);
  return 0;
}

// While a listing runs, target memory is read ahead in blocks: the decoder
// asks for a few bytes at a time, and each target read has a fixed cost.
// A block that cannot be read whole is not kept; the exact read then decides
// (and reports) as before.  The block is dropped when the listing ends, so a
// later command sees the memory as it is then.
namespace {
struct read_ahead {
  bool valid = false;
  CORE_ADDR start = 0;
  unsigned size = 0;
  unsigned limit = sizeof bytes; // the most read at a time
  uint8_t bytes[4096];
};
read_ahead *listing_block;
} // namespace

static int dis_asm_read_memory(dis_vma memaddr, uint8_t *myaddr, unsigned len, disassemble_info *)
{
  read_ahead *block = listing_block;
  if (block != nullptr && len <= sizeof block->bytes) {
    CORE_ADDR addr = CORE_ADDR(memaddr);
    if (!block->valid || addr < block->start || addr - block->start + len > block->size) {
      block->valid = false;
      unsigned size = block->limit;
      // Stay below the top of the address space.
      if (CORE_ADDR(addr + size - 1) < addr)
        size = unsigned(CORE_ADDR(0) - addr);
      // Near the end of readable memory a smaller block may still be whole.
      for (; size >= len && size >= 16; size /= 2) {
        if (target_read_memory(addr, block->bytes, int(size)) == 0) {
          block->valid = true;
          block->start = addr;
          block->size = size;
          break;
        }
      }
    }
    if (block->valid && addr >= block->start && addr - block->start + len <= block->size) {
      memcpy(myaddr, block->bytes + (addr - block->start), len);
      return 0;
    }
  }
  return target_read_memory(memaddr, myaddr, int(len));
}

disasm_read_ahead::disasm_read_ahead(unsigned block_size) : block_(nullptr)
{
  if (listing_block == nullptr) {
    listing_block = new read_ahead;
    if (block_size >= 16 && block_size < listing_block->limit)
      listing_block->limit = block_size;
    block_ = listing_block;
  }
}

disasm_read_ahead::~disasm_read_ahead()
{
  if (block_ != nullptr) {
    listing_block = nullptr;
    delete static_cast<read_ahead *>(block_);
  }
}

int disasm_read_code(CORE_ADDR memaddr, uint8_t *buf, unsigned len)
{
  return dis_asm_read_memory(memaddr, buf, len, nullptr);
}

[[noreturn]] static void dis_asm_memory_error(int, dis_vma memaddr, disassemble_info *)
{
  error("Cannot access memory at address %s", hex_string(memaddr));
}

// The label of ADDR, as every address label of the debugger is made
// (build_address_symbolic): the function containing it or the closer
// minimal symbol, named as the address printer names it.  False when no
// symbol applies.
static bool address_symbolic(CORE_ADDR addr, std::string *name, unsigned *offset)
{
  char *label, *filename;
  int off, line, unmapped;
  if (build_address_symbolic(addr, asm_demangle, &label, &off, &filename, &line, &unmapped))
    return false;
  *name = label;
  *offset = unsigned(off);
  xfree(label);
  xfree(filename);
  return true;
}

// An address operand: the address in hexadecimal, then " <name+offset>"
// (" <name>" at the symbol itself) when a symbol contains it.
static void dis_asm_print_address(dis_vma addr, disassemble_info *info)
{
  ui_file *stream = static_cast<ui_file *>(info->stream);
  fputs_filtered(hex_string(addr), stream);
  std::string name;
  unsigned offset;
  if (address_symbolic(CORE_ADDR(addr), &name, &offset)) {
    if (offset != 0)
      fprintf_filtered(stream, " <%s+%u>", name.c_str(), offset);
    else
      fprintf_filtered(stream, " <%s>", name.c_str());
  }
}

// ---- The listing's own output: each line is built in a string, and the
// lines go to the output in blocks, which spares the per-piece cost of
// formatted output on listings of many thousand instructions.

static void append_hex(std::string &out, uint32_t value, int digits)
{
  char buf[8];
  int n = 0;
  do {
    buf[n++] = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  out += "0x";
  for (int i = n; i < digits; i++)
    out += '0';
  while (n > 0)
    out += buf[--n];
}

static void append_unsigned(std::string &out, unsigned value)
{
  char buf[12];
  int n = 0;
  do {
    buf[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0)
    out += buf[--n];
}

// The decoder's output function when it writes into a string.
static int append_disasm(void *stream, const char *format, ...)
{
  std::string &out = *static_cast<std::string *>(stream);
  va_list args;
  va_start(args, format);
  if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
    out += va_arg(args, const char *);
  } else {
    char small[128];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n >= 0 && size_t(n) < sizeof small) {
      out.append(small, size_t(n));
    } else if (n > 0) {
      std::vector<char> big(size_t(n) + 1);
      vsnprintf(big.data(), big.size(), format, args);
      out.append(big.data(), size_t(n));
    }
  }
  va_end(args);
  return 0;
}

// An address operand written into the string: as dis_asm_print_address.
static void append_print_address(dis_vma addr, disassemble_info *info)
{
  std::string &out = *static_cast<std::string *>(info->stream);
  append_hex(out, uint32_t(addr), 0);
  std::string name;
  unsigned offset;
  if (address_symbolic(CORE_ADDR(addr), &name, &offset)) {
    out += " <";
    out += name;
    if (offset != 0) {
      out += '+';
      append_unsigned(out, offset);
    }
    out += '>';
  }
}

static void kiv_disassemble_info(disassemble_info *di, ui_file *stream)
{
  init_disassemble_info(di, stream, fprintf_disasm);
  di->flavour = 0;
  di->memory_error_fn = dis_asm_memory_error;
  di->print_address_fn = dis_asm_print_address;
  di->read_memory_fn = dis_asm_read_memory;
  const kox_arch_info *arch = kivarch_kox_arch_info(current_kivarch);
  if (arch != nullptr) {
    di->arch = arch->arch;
    di->machine = arch->mach;
  }
  di->byte_order = kivarch_byte_order(current_kivarch);
}

int kiv_print_insn(CORE_ADDR memaddr, ui_file *stream)
{
  disassemble_info di;
  kiv_disassemble_info(&di, stream);
  return kivarch_print_insn(current_kivarch, memaddr, &di);
}

// The text of a listing not yet shown: whole lines, then the address part
// of the instruction being decoded, then what the decoder has written of
// it.  SHOWN_UPTO marks the end of what is to be shown if the listing stops
// now.
namespace {
struct listing_text {
  ui_out *uiout;
  std::string text;
  size_t shown_upto = 0;
};
} // namespace

// Shows the pending lines (and the address of an instruction under way).
static void show_listing_text(listing_text *lt)
{
  // Taken out first: if the pager quits, nothing is shown twice.
  std::string block = lt->text.substr(0, lt->shown_upto);
  lt->text.erase(0, lt->shown_upto);
  lt->shown_upto = 0;
  if (!block.empty())
    ui_out_text(lt->uiout, block.c_str());
}

// An unreadable instruction ends the listing: what comes before it is
// shown before the error is.
[[noreturn]] static void listing_memory_error(int status, dis_vma memaddr, disassemble_info *info)
{
  show_listing_text(static_cast<listing_text *>(info->application_data));
  dis_asm_memory_error(status, memaddr, info);
}

// The listing as plain text, for output that has no fields of its own
// (the command line): the same text the fields would print.
static int list_instructions_text(ui_out *uiout, disassemble_info *di, CORE_ADDR low,
                                  CORE_ADDR high, int how_many)
{
  listing_text lt;
  lt.uiout = uiout;
  lt.text.reserve(16384);
  disassemble_info own = *di;
  own.stream = &lt.text;
  own.application_data = &lt;
  own.print_fn = append_disasm;
  own.print_address_fn = append_print_address;
  own.memory_error_fn = listing_memory_error;
  int addr_digits = kivarch_addr_bit(current_kivarch) > 32 ? 16 : 8;
  std::string &text = lt.text;

  int num_displayed = 0;
  try {
    while (low < high && (how_many < 0 || num_displayed < how_many)) {
      if (quit_flag)
        show_listing_text(&lt);
      QUIT;
      if (how_many >= 0)
        num_displayed++;
      append_hex(text, low, addr_digits);
      std::string name;
      unsigned offset;
      if (address_symbolic(low, &name, &offset)) {
        text += " <";
        text += name;
        text += '+';
        append_unsigned(text, offset);
        text += ">:\t";
      } else {
        text += ":\t";
      }
      lt.shown_upto = text.size();
      int length = kivarch_print_insn(current_kivarch, low, &own);
      text += '\n';
      lt.shown_upto = text.size();
      if (text.size() >= 12288)
        show_listing_text(&lt);
      // A printer never reports a length below 1 for an instruction it has
      // read; stop rather than loop if one did.
      if (length <= 0)
        break;
      low += CORE_ADDR(length);
    }
  } catch (...) {
    // What the decoder wrote of a failing instruction is not shown.
    show_listing_text(&lt);
    throw;
  }
  show_listing_text(&lt);
  return num_displayed;
}

static int list_instructions(ui_out *uiout, disassemble_info *di, CORE_ADDR low, CORE_ADDR high,
                             int how_many, ui_stream *stb)
{
  if (!ui_out_is_mi_like_p(uiout))
    return list_instructions_text(uiout, di, low, high, how_many);

  int num_displayed = 0;
  while (low < high && (how_many < 0 || num_displayed < how_many)) {
    QUIT;
    if (how_many >= 0)
      num_displayed++;
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(uiout, nullptr);
    ui_out_field_core_addr(uiout, "address", low);
    std::string name;
    unsigned offset;
    if (address_symbolic(low, &name, &offset)) {
      ui_out_text(uiout, " <");
      ui_out_field_string(uiout, "func-name", name.c_str());
      ui_out_text(uiout, "+");
      ui_out_field_int(uiout, "offset", int(offset));
      ui_out_text(uiout, ">:\t");
    } else {
      ui_out_text(uiout, ":\t");
    }
    ui_file_rewind(stb->stream);
    int length = kivarch_print_insn(current_kivarch, low, di);
    ui_out_field_stream(uiout, "inst", stb);
    ui_file_rewind(stb->stream);
    do_cleanups(tuple);
    ui_out_text(uiout, "\n");
    // A printer never reports a length below 1 for an instruction it has
    // read; stop rather than loop if one did.
    if (length <= 0)
      break;
    low += CORE_ADDR(length);
  }
  return num_displayed;
}

namespace {
// The code of one source line: [start_pc, end_pc).
struct line_range {
  int line;
  CORE_ADDR start_pc;
  CORE_ADDR end_pc;
};
} // namespace

// The listing grouped under source lines.  HOW_MANY >= 0 bounds the number
// of instructions over the whole listing: each range is asked only for what
// is still missing, so exactly that many are shown when the range holds them.
static void mixed_source_and_assembly(ui_out *uiout, disassemble_info *di, symtab *symtab,
                                      CORE_ADDR low, CORE_ADDR high, int how_many, ui_stream *stb)
{
  const linetable *table = LINETABLE(symtab);
  int nlines = table->nitems;
  const linetable_entry *le = table->item;
  std::vector<line_range> ranges;
  bool out_of_order = false;

  int i = 0;
  while (i < nlines - 1 && le[i].pc < low)
    i++;
  for (; i < nlines - 1 && le[i].pc < high; i++) {
    if (le[i].line == le[i + 1].line && le[i].pc == le[i + 1].pc)
      continue;
    if (le[i].line == 0)
      continue;
    ranges.push_back({le[i].line, le[i].pc, le[i + 1].pc});
    if (le[i].line > le[i + 1].line)
      out_of_order = true;
  }
  // The last entry is usually the end marker (line 0), which has no code.
  if (i == nlines - 1 && le[i].pc < high && le[i].line != 0) {
    symtab_and_line sal = find_pc_line(le[i].pc, 0);
    ranges.push_back({le[i].line, le[i].pc, sal.end});
  }
  if (out_of_order)
    std::stable_sort(ranges.begin(), ranges.end(), [](const line_range &a, const line_range &b) {
      return a.line != b.line ? a.line < b.line : a.start_pc < b.start_pc;
    });

  cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "asm_insns");
  cleanup *tuple = nullptr;
  int next_line = 0;
  int shown = 0;
  for (size_t r = 0; r < ranges.size(); r++) {
    const line_range &range = ranges[r];
    if (range.line >= next_line) {
      if (next_line != 0 && next_line != range.line) {
        // Lines without code between two lines with code.
        for (; next_line < range.line; next_line++) {
          cleanup *empty = make_cleanup_ui_out_tuple_begin_end(uiout, "src_and_asm_line");
          print_source_lines(symtab, next_line, next_line + 1, 0);
          cleanup *none = make_cleanup_ui_out_list_begin_end(uiout, "line_asm_insn");
          do_cleanups(none);
          do_cleanups(empty);
        }
      }
      tuple = make_cleanup_ui_out_tuple_begin_end(uiout, "src_and_asm_line");
      if (next_line == range.line)
        print_source_lines(symtab, next_line, range.line + 1, 0);
      else
        print_source_lines(symtab, range.line, range.line + 1, 0);
      next_line = range.line + 1;
      make_cleanup_ui_out_list_begin_end(uiout, "line_asm_insn");
    }
    int limit = how_many >= 0 ? how_many - shown : -1;
    shown += list_instructions(uiout, di, range.start_pc, range.end_pc, limit, stb);
    bool done = how_many >= 0 && shown >= how_many;
    if (done || r + 1 == ranges.size() || ranges[r + 1].line > range.line) {
      if (tuple != nullptr)
        do_cleanups(tuple);
      tuple = nullptr;
      ui_out_text(uiout, "\n");
    }
    if (done)
      break;
  }
  do_cleanups(list);
}

void kiv_disassembly(ui_out *uiout, const char *, int, int mixed, int how_many, CORE_ADDR low,
                     CORE_ADDR high)
{
  ui_stream *stb = ui_out_stream_new(uiout);
  cleanup *old = make_cleanup_ui_out_stream_delete(stb);
  disassemble_info di;
  kiv_disassemble_info(&di, stb->stream);

  // The listing mixed with source lines needs the line tables of the
  // symbol tables; without them the instructions are listed plainly.
  // Successive addresses of a listing are labelled from the same symtab.
  pc_symtab_memo symtabs;
  read_ahead block;
  read_ahead *outer = listing_block;
  listing_block = &block;
  symtab *symtab = find_pc_symtab(low);
  try {
    if (mixed && symtab != nullptr && LINETABLE(symtab) != nullptr &&
        LINETABLE(symtab)->nitems > 0) {
      mixed_source_and_assembly(uiout, &di, symtab, low, high, how_many, stb);
    } else {
      cleanup *list = make_cleanup_ui_out_list_begin_end(uiout, "asm_insns");
      list_instructions(uiout, &di, low, high, how_many, stb);
      do_cleanups(list);
    }
  } catch (...) {
    listing_block = outer;
    throw;
  }
  listing_block = outer;
  do_cleanups(old);
  kiv_flush(kiv_stdout);
}
