// The disassembly window: instructions with their addresses.

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-file.h"
#include "debugger/front/tui/tui-layout.h"
#include "debugger/front/tui/tui-stack.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui-win.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/front/tui/tui.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/targets/disasm.h"

struct tui_asm_line {
  CORE_ADDR addr;
  std::string addr_string;
  std::string insn;
};

// Instructions decoded before, with their bytes: walking back from a pc
// decodes from the function's start on every stop, and a listing moved by
// a line decodes again what it showed.  An entry's length counts while the
// code still holds its bytes and the architecture is the same; its text
// also depends on the symbols and the print settings, so it counts only
// while neither has changed since (the text generation).
namespace {
struct known_insn {
  kivarch *arch;
  unsigned len;
  uint8_t bytes[16];
  unsigned generation;
  bool has_text;
  std::string addr_string;
  std::string insn;
};
std::unordered_map<CORE_ADDR, known_insn> known_insns;
unsigned text_generation;
} // namespace

void tui_forget_disassembly_text(void)
{
  text_generation++;
}

// The entry of ADDR if its bytes are still the code's; null otherwise.
static known_insn *known_insn_at(CORE_ADDR addr)
{
  auto it = known_insns.find(addr);
  if (it == known_insns.end() || it->second.arch != current_kivarch)
    return nullptr;
  uint8_t bytes[sizeof it->second.bytes];
  if (disasm_read_code(addr, bytes, it->second.len) != 0 ||
      memcmp(bytes, it->second.bytes, it->second.len) != 0)
    return nullptr;
  return &it->second;
}

// The address after the instruction at ADDR if its length is known and
// its bytes are unchanged; 0 otherwise.
static CORE_ADDR known_insn_end(CORE_ADDR addr)
{
  known_insn *k = known_insn_at(addr);
  return k != nullptr ? addr + k->len : 0;
}

// Keeps the instruction decoded at ADDR up to END, with its text when
// LINE is given.
static void remember_insn(CORE_ADDR addr, CORE_ADDR end, const struct tui_asm_line *line)
{
  known_insn k;
  k.arch = current_kivarch;
  k.len = unsigned(end - addr);
  if (k.len == 0 || k.len > sizeof k.bytes || disasm_read_code(addr, k.bytes, k.len) != 0)
    return;
  k.generation = text_generation;
  k.has_text = line != nullptr;
  if (line != nullptr) {
    k.addr_string = line->addr_string;
    k.insn = line->insn;
  }
  // Bounded: a long session over many functions starts afresh.
  if (known_insns.size() >= 8192)
    known_insns.clear();
  known_insns[addr] = std::move(k);
}

// Disassembles COUNT instructions from PC into LINES (which it resizes);
// returns the address after the last.  An instruction that cannot be read
// ends the list early.
static CORE_ADDR disassemble_lines(std::vector<tui_asm_line> &lines, CORE_ADDR pc, int count)
{
  lines.clear();
  // A window's instructions: a few hundred bytes at most.
  disasm_read_ahead code(256);
  ui_file *stream = nullptr;
  for (int i = 0; i < count; i++) {
    tui_asm_line l;
    l.addr = pc;
    known_insn *k = known_insn_at(pc);
    if (k != nullptr && k->has_text && k->generation == text_generation) {
      l.addr_string = k->addr_string;
      l.insn = k->insn;
      lines.push_back(l);
      pc += k->len;
      continue;
    }
    if (stream == nullptr)
      stream = tui_sfileopen(256);
    int len = 0;
    bool ok = catch_error_quietly([&] {
      ui_file_rewind(stream);
      print_address(pc, stream);
      l.addr_string = tui_file_get_strbuf(stream);
      ui_file_rewind(stream);
      len = kiv_print_insn(pc, stream);
      l.insn = tui_file_get_strbuf(stream);
    });
    if (!ok || len <= 0)
      break;
    remember_insn(pc, pc + len, &l);
    lines.push_back(l);
    pc += len;
  }
  if (stream != nullptr)
    ui_file_delete(stream);
  return pc;
}

// The address of the instruction N instructions after (N > 0) or before
// (N < 0) PC; PC itself for |N| below 2.  Going back, the listing starts
// at the minimal symbol that covers PC (instructions have no fixed
// length, so only a known start decodes them in step) and keeps the last
// -N addresses before PC.
static CORE_ADDR disasm_address_at_offset(CORE_ADDR pc, int n)
{
  std::vector<tui_asm_line> lines;
  if (n >= 2) {
    disassemble_lines(lines, pc, n);
    return lines.empty() ? pc : lines.back().addr;
  }
  if (n > -2)
    return pc;
  int m = -n;
  minimal_symbol *msym = lookup_minimal_symbol_by_pc_section(pc, nullptr);
  CORE_ADDR start = msym != nullptr ? SYMBOL_VALUE_ADDRESS(msym) : 0;
  if (start == 0 || start > pc || pc - start > 65536)
    start = pc > (CORE_ADDR)m * 15 ? pc - (CORE_ADDR)m * 15 : 0;
  disasm_read_ahead code(256);
  std::vector<CORE_ADDR> ring;
  std::vector<tui_asm_line> one;
  CORE_ADDR addr = start;
  while (addr < pc) {
    CORE_ADDR next = known_insn_end(addr);
    if (next == 0) {
      next = disassemble_lines(one, addr, 1);
      if (one.empty() || next <= addr)
        break;
    }
    ring.push_back(addr);
    if ((int)ring.size() > m)
      ring.erase(ring.begin());
    addr = next;
  }
  return ring.empty() ? pc : ring.front();
}

int tui_set_disassem_content(CORE_ADDR pc)
{
  tui_win_info *win = TUI_DISASM_WIN;
  if (pc == 0 || win == nullptr)
    return 1;
  if (tui_alloc_source_buffer(win) != 0)
    return 1;
  win->detail.source_info.start_addr = pc;
  int n = tui_code_content_lines(win);
  std::vector<tui_asm_line> lines;
  disassemble_lines(lines, pc, n);

  tui_gen_win_info *loc = tui_locator_win_info_ptr();
  CORE_ADDR cur_pc = loc->content != nullptr ? loc->content[0]->locator.addr : 0;
  size_t max_addr = 0;
  for (auto &l : lines)
    max_addr = std::max(max_addr, l.addr_string.size());
  int tab = tui_default_tab_len() > 0 ? tui_default_tab_len() : 8;
  size_t column = (size_t)tab * (max_addr / tab + 1);
  int offset = win->detail.source_info.horizontal_offset;
  int width = win->detail.source_info.buffer_width;
  for (int i = 0; i < n; i++) {
    tui_source_line &src = win->generic.content[i]->source;
    if (i >= (int)lines.size()) {
      src.line[0] = '\0';
      src.addr = 0;
      src.line_no = 0;
      src.is_exec_point = 0;
      continue;
    }
    std::string text = lines[i].addr_string;
    text.append(column - text.size(), ' ');
    text += lines[i].insn;
    const char *shown = (int)text.size() > offset ? text.c_str() + offset : "";
    strncpy(src.line, shown, width - 1);
    src.line[width - 1] = '\0';
    src.addr = lines[i].addr;
    src.line_no = 0;
    src.is_exec_point = lines[i].addr == cur_pc;
  }
  win->generic.content_size = n;
  return 0;
}

void tui_show_disassem(CORE_ADDR addr)
{
  tui_add_win_to_layout(DISASSEM_WIN);
  symtab_and_line sal = find_pc_line(addr, 0);
  tui_update_source_window(TUI_DISASM_WIN, sal.symtab, 0, addr, 0);
  // Outside the split layout the focus follows the window shown.
  if (tui_current_layout() != SRC_DISASSEM_COMMAND && tui_win_with_focus() == TUI_SRC_WIN)
    tui_set_win_focus_to(TUI_DISASM_WIN);
}

void tui_show_disassem_and_update_source(CORE_ADDR addr)
{
  tui_show_disassem(addr);
  if (tui_current_layout() != SRC_DISASSEM_COMMAND)
    return;
  symtab_and_line sal = find_pc_line(addr, 0);
  tui_update_source_window(TUI_SRC_WIN, sal.symtab, sal.line, 0, 1);
  if (sal.symtab != nullptr) {
    set_current_source_symtab_and_line(&sal);
    tui_update_locator_filename(sal.symtab->filename);
  } else {
    tui_update_locator_filename("?");
  }
}

CORE_ADDR tui_get_begin_asm_address(void)
{
  tui_gen_win_info *loc = tui_locator_win_info_ptr();
  if (loc->content != nullptr && loc->content[0]->locator.addr != 0)
    return loc->content[0]->locator.addr;
  for (const char *name : {"main", "MAIN", "_start"}) {
    minimal_symbol *msym = lookup_minimal_symbol(name, nullptr, nullptr);
    if (msym != nullptr)
      return SYMBOL_VALUE_ADDRESS(msym);
  }
  return 0;
}

CORE_ADDR tui_get_low_disassembly_address(CORE_ADDR low, CORE_ADDR pc)
{
  int n = tui_default_win_viewport_height(DISASSEM_WIN, DISASSEM_COMMAND) / 2;
  CORE_ADDR addr = disasm_address_at_offset(pc, -n);
  return addr < low ? low : addr;
}

void tui_vertical_disassem_scroll(int direction, int)
{
  tui_win_info *win = TUI_DISASM_WIN;
  if (win == nullptr || win->generic.content == nullptr)
    return;
  int page = tui_code_content_lines(win);
  CORE_ADDR start = win->detail.source_info.start_addr;
  CORE_ADDR addr = disasm_address_at_offset(start, direction == 0 ? page : -page);
  symtab_and_line sal = find_pc_line(addr, 0);
  tui_update_source_window_as_is(win, sal.symtab, 0, addr, 0);
}
