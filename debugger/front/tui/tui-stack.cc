// The status line and moving the code windows to the selected frame.

#include "utility/xstrdup.h"
#include "debugger/front/tui/tui-stack.h"

#include <algorithm>
#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/top.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-file.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/front/tui/tui.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/disasm.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/inferior.h"
#include "debugger/targets/target.h"

#define NCURSES_NOMACROS
#include <curses.h>

// Keeps the status line's record up to date, draws it, and brings the code windows to the selected
// frame. tui_show_frame_info is the main path: it finds the frame's source position, stores file,
// function, line and pc in the record, redraws the status line, and then for each code window
// either moves the execution mark or lists new content. status_text gathers the pieces from the
// record, the target and the current process, and tui_make_status_line fits them to the terminal's
// width.
static std::string fixed(const char *text, int width)
{
  std::string s(text);
  if ((int)s.size() > width)
    s.resize(width);
  s.append(width - s.size(), ' ');
  return s;
}

std::string tui_make_status_line(int width, const char *target, const char *process, int single_key,
                                 const char *function, const char *line_text, const char *address)
{
  int t = std::min(10, (int)strlen(target));
  int p = std::min(14, (int)strlen(process));
  int l = std::max(4, (int)strlen(line_text));
  int a = (int)strlen(address);
  // The 19 covers the labels and blanks around the pieces, and SingleKey mode adds the 12
  // characters of its marker. F is the room left for the function name; when it is too small,
  // target, process, address and line are given up in that order, each returning its width and its
  // label or blank. With width 50 and pieces of 4, 10, 4 and 8 characters F starts at 5; dropping
  // the target gives 10, dropping the process 21, and address and line stay.
  int f = width - t - p - l - a - (single_key ? 31 : 19);
  if (f < 12) {
    f += t + 1;
    t = 0;
    if (f < 12) {
      f += p + 1;
      p = 0;
      if (f <= 12) {
        f += a + 5;
        a = 0;
        if (f < 0) {
          f += l + 7;
          l = 0;
          f = std::max(f, 0);
        }
      }
    }
  }
  std::string s;
  if (t > 0)
    s += fixed(target, t) + " ";
  if (p > 0)
    s += fixed(process, p) + " ";
  if (single_key)
    s += "(SingleKey) ";
  if (f > 0) {
    s += "In: ";
    // A name that doesn't fit is cut to F - 1 characters and a "*", so both cases take F + 1
    // columns with the blank.
    if ((int)strlen(function) > f)
      s += std::string(function, f - 1) + "* ";
    else
      s += fixed(function, f) + " ";
  }
  if (l > 0)
    s += "Line: " + fixed(line_text, l) + " ";
  if (a > 0)
    s += std::string("PC: ") + address;
  if ((int)s.size() > width)
    s.resize(width > 0 ? width : 0);
  s.append(width - s.size(), ' ');
  return s;
}

void strcat_to_buf(char *buf, int buflen, const char *text)
{
  if (buf == nullptr || text == nullptr)
    return;
  // BUFLEN counts the whole buffer with its terminating null. With 3 characters present and BUFLEN
  // 8, at most 4 more are appended; the rest of TEXT is dropped silently.
  size_t have = strlen(buf);
  if ((int)have >= buflen - 1)
    return;
  strncat(buf, text, buflen - 1 - have);
}

static tui_locator_record *locator_element(void)
{
  tui_gen_win_info *loc = tui_locator_win_info_ptr();
  // The record is created on first use, so it can be filled before the status line has a window.
  if (loc->content == nullptr)
    tui_add_content_elements(loc, 1);
  return &loc->content[0]->locator;
}

static std::string status_text(void)
{
  tui_locator_record *r = locator_element();
  const char *target = current_target.to_shortname != nullptr ? current_target.to_shortname : "";
  std::string process = "No process";
  if (!ptid_equal(inferior_ptid, null_ptid)) {
    const char *text = target_pid_to_str(inferior_ptid);
    if (text != nullptr)
      process = text;
  }
  char line[24];
  if (r->line_no > 0)
    snprintf(line, sizeof line, "%d", r->line_no);
  else
    snprintf(line, sizeof line, "??");
  std::string address;
  if (r->addr != 0) {
    ui_file *stream = tui_sfileopen(64);
    print_address_numeric(r->addr, 1, stream);
    // The text is copied into ADDRESS before the stream that produced it is deleted.
    address = tui_file_get_strbuf(stream);
    ui_file_delete(stream);
  } else {
    address = "??";
  }
  return tui_make_status_line(tui_term_width(), target, process.c_str(),
                              tui_current_key_mode == KEY_MODE_SINGLE, r->proc_name, line,
                              address.c_str());
}

void tui_show_locator_content(void)
{
  tui_gen_win_info *loc = tui_locator_win_info_ptr();
  if (loc->handle == nullptr)
    return;
  WINDOW *w = static_cast<WINDOW *>(loc->handle);
  std::string text = status_text();
  wattron(w, A_STANDOUT);
  mvwaddstr(w, 0, 0, text.c_str());
  wclrtoeol(w);
  wattroff(w, A_STANDOUT);
  tui_refresh_window(w);
  wmove(w, 0, 0);
  loc->content_in_use = 1;
}

void tui_set_locator_filename(const char *filename)
{
  // The old name is emptied before the new one is appended, so FILENAME must not point into this
  // record. A null FILENAME leaves the name empty.
  tui_locator_record *r = locator_element();
  r->file_name[0] = '\0';
  strcat_to_buf(r->file_name, MAX_LOCATOR_ELEMENT_LEN, filename != nullptr ? filename : "");
}

static void set_locator_info(const char *filename, const char *procname, int line, CORE_ADDR addr)
{
  tui_locator_record *r = locator_element();
  r->proc_name[0] = '\0';
  strcat_to_buf(r->proc_name, MAX_LOCATOR_ELEMENT_LEN, procname);
  r->line_no = line;
  r->addr = addr;
  tui_set_locator_filename(filename);
}

void tui_update_locator_filename(const char *filename)
{
  tui_set_locator_filename(filename);
  tui_show_locator_content();
}

// The name of the function at FRAME's pc, as the status line shows it.
static std::string frame_function_name(frame_info *fi)
{
  ui_file *stream = tui_sfileopen(256);
  CORE_ADDR pc = get_frame_pc(fi);
  // Named as the frame line names it: by the demangling setting of
  // printed names, not by that of disassembly listings.
  catch_error([&] { print_address_symbolic(pc, stream, demangle, ""); });
  std::string name(tui_file_get_strbuf(stream));
  ui_file_delete(stream);
  if (name.size() > 256)
    name.resize(256);
  // Strips the decoration around the bare name: "<main+26>" becomes "main+26>", then "main+26",
  // then "main". With an argument list the cut is at the parenthesis, so "<foo(int)+4>" gives
  // "foo".
  if (!name.empty() && name[0] == '<')
    name.erase(0, 1);
  size_t cut = name.find('(');
  if (cut == std::string::npos)
    cut = name.find('>');
  if (cut != std::string::npos)
    name.resize(cut);
  cut = name.find('+');
  if (cut != std::string::npos)
    name.resize(cut);
  return name;
}

void tui_show_frame_info(frame_info *fi)
{
  tui_list *list = tui_source_windows();
  if (fi == nullptr) {
    set_locator_info(nullptr, nullptr, 0, 0);
    tui_show_locator_content();
    for (int i = 0; i < list->count; i++) {
      tui_clear_source_content(list->list[i], 1);
      tui_update_exec_info(list->list[i]);
    }
    return;
  }
  symtab_and_line sal;
  find_frame_sal(fi, &sal);
  const char *file = sal.symtab != nullptr ? sal.symtab->filename : "??";
  // Has to be asked before set_locator_info, because the test compares against the file name in
  // the record, which that call overwrites with this very name.
  int source_already_displayed = sal.symtab != nullptr && tui_source_is_displayed(file);
  CORE_ADDR pc = get_frame_pc(fi);
  set_locator_info(file, frame_function_name(fi).c_str(), sal.line, pc);
  tui_show_locator_content();

  for (int i = 0; i < list->count; i++) {
    tui_win_info *win = list->list[i];
    if (win == TUI_SRC_WIN) {
      int start = sal.line - win->generic.viewport_height / 2 + 1;
      if (start <= 0)
        start = 1;
      if (source_already_displayed && tui_line_is_displayed(sal.line, win, 1))
        tui_set_is_exec_point_at(sal.line, 0, win);
      else
        tui_update_source_window(win, sal.symtab, start, 0, 1);
    } else {
      // A pc already in the window only moves the mark: finding where a
      // new listing would start disassembles backwards, reading the
      // program's memory.
      if (tui_addr_is_displayed(pc, win, 1)) {
        tui_set_is_exec_point_at(0, pc, win);
      } else {
        // Finding the start and listing from it read the same code.
        disasm_read_ahead code(256);
        // LOW becomes the start of the function around PC and is then moved to where the listing
        // should begin. Without such a function the error leaves this routine after the status
        // line has already been updated.
        CORE_ADDR low = 0;
        if (find_pc_partial_function(pc, nullptr, &low, nullptr) == 0)
          error("No function contains program counter for selected frame.\n");
        low = tui_get_low_disassembly_address(low, pc);
        // Listed from where it already starts, the window would show the
        // same instructions again.
        if (low == win->detail.source_info.start_addr && tui_addr_is_displayed(pc, win, 0))
          tui_set_is_exec_point_at(0, pc, win);
        else
          tui_update_source_window(win, sal.symtab, 0, low, 0);
      }
    }
    tui_update_exec_info(win);
  }
}

static void tui_update_command(char *, int from_tty)
{
  char cmd[] = "frame 0";
  execute_command(cmd, from_tty);
}

void _initialize_tui_stack(void)
{
  add_com("update", class_tui, tui_update_command,
          "Update the source window and locator to display the current execution point.\n");
}
