// Trace frames: tfind, tdump and the trace variables.
#include "debugger/targets/trace/trace-frame.h"

#include <climits>
#include <cstring>
#include <strings.h>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/top.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/target.h"
#include "debugger/targets/trace/trace-run.h"
#include "debugger/targets/trace/tracepoint.h"
#include "utility/xmalloc.h"

void (*deprecated_trace_find_hook)(char *arg, int from_tty) = nullptr;

namespace {

struct traceframe_state {
  int current_traceframe = -1;
  int current_tracepoint = -1;
  // The range of the last line found by "tfind line", which a search
  // without line information falls back on.
  CORE_ADDR last_line_start = 0;
  CORE_ADDR last_line_end = 0;
  cmd_entry *tfind_list = nullptr;
};

traceframe_state &tfs()
{
  static traceframe_state state;
  return state;
}

type *char_ptr_type(void)
{
  static type *t = nullptr;
  if (t == nullptr)
    t = lookup_pointer_type(builtin_type_char);
  return t;
}

// A value holding TEXT as an array of char of exactly its length.  Each
// call makes its own array type: a value kept in the history still
// refers to the type it was made with.
value *char_array_value(const std::string &text)
{
  type *range = create_range_type(nullptr, builtin_type_int, 0, static_cast<int>(text.size()) - 1);
  type *array = create_array_type(nullptr, builtin_type_char, range);
  value *v = allocate_value(array);
  memcpy(VALUE_CONTENTS_RAW(v), text.data(), text.size());
  return v;
}

void set_var(const char *name, value *v)
{
  set_internalvar(lookup_internalvar(name), v);
}

// Runs F as a catch point whose error, if any, is not shown.
template <typename F>
void quietly(F &&f)
{
  ui_file *saved = kiv_stderr;
  ui_file *sink = mem_fileopen();
  kiv_stderr = sink;
  try {
    catch_error(f);
  } catch (...) {
    kiv_stderr = saved;
    ui_file_delete(sink);
    throw;
  }
  kiv_stderr = saved;
  ui_file_delete(sink);
}

void require_remote(void)
{
  if (!remote_target_in_use())
    error("Trace can only be run on remote targets.");
}

const char *skip_white(const char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

} // namespace

int get_traceframe_number(void)
{
  return tfs().current_traceframe;
}

void note_traceframe_number(int num)
{
  tfs().current_traceframe = num;
  set_var("trace_frame", value_from_longest(builtin_type_int, num));
}

void note_trace_tracepoint(int num)
{
  tfs().current_tracepoint = num;
  set_var("tracepoint", value_from_longest(builtin_type_int, num));
}

void note_traceframe_context(CORE_ADDR pc)
{
  if (pc == static_cast<CORE_ADDR>(-1)) {
    set_var("trace_line", value_from_longest(builtin_type_int, -1));
    set_var("trace_func", value_from_pointer(char_ptr_type(), 0));
    set_var("trace_file", value_from_pointer(char_ptr_type(), 0));
    return;
  }
  symtab_and_line sal = find_pc_line(pc, 0);
  set_var("trace_line", value_from_longest(builtin_type_int, sal.line));
  symbol *func = find_pc_function(pc);
  if (func != nullptr && SYMBOL_PRINT_NAME(func) != nullptr && *SYMBOL_PRINT_NAME(func) != '\0')
    set_var("trace_func", char_array_value(SYMBOL_PRINT_NAME(func)));
  else
    set_var("trace_func", value_from_pointer(char_ptr_type(), 0));
  if (sal.symtab != nullptr && sal.symtab->filename != nullptr && *sal.symtab->filename != '\0')
    set_var("trace_file", char_array_value(sal.symtab->filename));
  else
    set_var("trace_file", value_from_pointer(char_ptr_type(), 0));
}

void reset_traceframe_state(void)
{
  note_traceframe_number(-1);
  note_trace_tracepoint(-1);
  note_traceframe_context(static_cast<CORE_ADDR>(-1));
}

traceframe_reply parse_traceframe_reply(const char *reply)
{
  traceframe_reply r;
  const char *p = reply;
  auto number = [&](int *out) {
    p++;
    bool negative = false;
    while (*p == '-' || *p == '+') {
      if (*p == '-')
        negative = !negative;
      p++;
    }
    if (hex_digit_or_minus(static_cast<unsigned char>(*p)) < 0)
      error("Bogus reply from target: %s", reply);
    uint64_t value = 0;
    int digits = 0;
    int d;
    while ((d = hex_digit_or_minus(static_cast<unsigned char>(*p))) >= 0) {
      if (++digits > 8)
        error("Bogus reply from target: %s", reply);
      value = value * 16 + static_cast<uint64_t>(d);
      p++;
    }
    // A number is -1 (also as ffffffff, the way it is sent) or fits a
    // non-negative int: anything else would wrap into a number the
    // agent never meant.
    int64_t v = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (!negative && value == 0xffffffffu)
      v = -1;
    if (v < -1 || v > INT_MAX)
      error("Bogus reply from target: %s", reply);
    *out = static_cast<int>(v);
  };
  while (*p != '\0') {
    switch (*p) {
    case 'F': number(&r.frame); break;
    case 'T': number(&r.tracepoint); break;
    case 'O':
      if (p[1] == 'K' && p[2] == '\0') {
        p += 2;
        break;
      }
      error("Bogus reply from target: %s", p);
    default: error("Bogus reply from target: %s", p);
    }
  }
  return r;
}

namespace {

// Sends the selection request and selects what it found.  SELECTING_NONE:
// the request was to select no frame.
void tfind_finish(const std::string &request, int from_tty, bool selecting_none)
{
  // Where we were, for deciding how much of the new frame to print: a
  // trace frame may lack the registers its unwinding needs, which only
  // makes the base unknown (0).
  CORE_ADDR old_base = 0;
  symbol *old_func = nullptr;
  if (target_has_registers()) {
    quietly([&] { old_func = find_pc_function(read_pc()); });
    quietly([&] { old_base = get_frame_base(get_current_frame()); });
  }

  std::string reply = trace_exchange(request);
  traceframe_reply r = parse_traceframe_reply(reply.c_str());
  if (reply[0] == 'F' && r.frame == -1) {
    // The agent found no frame.  Typed at the terminal that is an error
    // that keeps the frame selected, except when no frame was asked for
    // ("tfind none", "tfind end"): that answer is the way out of the
    // trace frames, and leaving them must work at the terminal too.
    if (from_tty && !selecting_none)
      error("Target failed to find requested trace frame.");
    if (info_verbose && !from_tty)
      printf_filtered("End of trace buffer.\n");
    // Select no frame, unless that is what was asked for and the agent
    // answered the same way (asking again would never end).
    if (!selecting_none) {
      char none[] = "-1";
      tfind_command(none, from_tty);
      return;
    }
  } else if (r.tracepoint == -1 && reply.find('T') != std::string::npos)
    error("Target failed to find requested trace frame.");

  registers_changed();
  flush_cached_frames();
  note_traceframe_number(r.frame);
  note_trace_tracepoint(r.tracepoint);
  if (r.frame == -1 || !target_has_registers())
    note_traceframe_context(static_cast<CORE_ADDR>(-1));
  else
    note_traceframe_context(read_pc());

  if (target_has_registers())
    select_frame(get_current_frame());
  if (from_tty && target_has_registers()) {
    frame_info *fi = get_current_frame();
    CORE_ADDR new_base = 0;
    quietly([&] { new_base = get_frame_base(fi); });
    bool same_base = old_base == 0 || new_base == 0 || old_base == new_base;
    enum print_what what = old_func == find_pc_function(read_pc()) && same_base
                               ? PRINT_SOURCE_LINE
                               : PRINT_SOURCE_AND_LOCATION;
    print_stack_frame(fi, 0, what);
    do_displays();
  }
}

void send_frame_number(int frameno, int from_tty)
{
  char buf[40];
  snprintf(buf, sizeof buf, "QTFrame:%x", static_cast<unsigned>(frameno));
  tfind_finish(buf, from_tty, frameno == -1);
}

void send_range(const char *kind, CORE_ADDR start, CORE_ADDR stop, int from_tty)
{
  char buf[64];
  snprintf(buf, sizeof buf, "QTFrame:%s:%08lx:%08lx", kind, static_cast<unsigned long>(start),
           static_cast<unsigned long>(stop));
  tfind_finish(buf, from_tty, false);
}

} // namespace

void tfind_command(char *args, int from_tty)
{
  require_remote();
  if (deprecated_trace_find_hook != nullptr)
    deprecated_trace_find_hook(args, from_tty);
  // Computed wide: the frame after the last number an int holds, and a
  // number typed beyond it, are refused rather than cut to another frame.
  LONGEST frameno;
  if (args == nullptr || *args == '\0')
    frameno = static_cast<LONGEST>(tfs().current_traceframe) + 1;
  else if (strcmp(skip_white(args), "-") == 0) {
    if (tfs().current_traceframe == -1)
      error("not debugging trace buffer");
    if (from_tty && tfs().current_traceframe == 0)
      error("already at start of trace buffer");
    frameno = tfs().current_traceframe - 1;
  } else
    frameno = parse_and_eval_long(args);
  if (frameno < -1)
    error("invalid input (%lld is less than zero)", static_cast<long long>(frameno));
  if (frameno > INT_MAX)
    error("invalid input (%lld is too large)", static_cast<long long>(frameno));
  send_frame_number(static_cast<int>(frameno), from_tty);
}

namespace {

void tfind_start_command(char *, int from_tty)
{
  char zero[] = "0";
  tfind_command(zero, from_tty);
}

void tfind_none_command(char *, int from_tty)
{
  char none[] = "-1";
  tfind_command(none, from_tty);
}

void tfind_end_command(char *args, int from_tty)
{
  tfind_none_command(args, from_tty);
}

void tfind_pc_command(char *args, int from_tty)
{
  require_remote();
  CORE_ADDR pc = args == nullptr || *args == '\0' ? read_pc() : parse_and_eval_address(args);
  char buf[40];
  snprintf(buf, sizeof buf, "QTFrame:pc:%08lx", static_cast<unsigned long>(pc));
  tfind_finish(buf, from_tty, false);
}

void tfind_tracepoint_command(char *args, int from_tty)
{
  require_remote();
  long tdp;
  if (args == nullptr || *args == '\0') {
    if (tfs().current_tracepoint == -1)
      error("No current tracepoint -- please supply an argument.");
    tdp = tfs().current_tracepoint;
  } else
    tdp = static_cast<long>(parse_and_eval_long(args));
  char buf[40];
  snprintf(buf, sizeof buf, "QTFrame:tdp:%lx", static_cast<unsigned long>(tdp) & 0xffffffffUL);
  tfind_finish(buf, from_tty, false);
}

void tfind_range_common(char *args, int from_tty, const char *kind, const char *usage)
{
  require_remote();
  if (args == nullptr || *args == '\0') {
    printf_filtered("%s", usage);
    return;
  }
  std::string text(args);
  CORE_ADDR start, stop;
  size_t comma = text.find(',');
  if (comma != std::string::npos) {
    std::string first = text.substr(0, comma);
    std::string second = skip_white(text.c_str() + comma + 1);
    start = parse_and_eval_address(first.c_str());
    stop = parse_and_eval_address(second.c_str());
  } else {
    start = parse_and_eval_address(text.c_str());
    stop = start + 1;
  }
  send_range(kind, start, stop, from_tty);
}

void tfind_range_command(char *args, int from_tty)
{
  tfind_range_common(args, from_tty, "range", "Usage: tfind range <startaddr>,<endaddr>\n");
}

void tfind_outside_command(char *args, int from_tty)
{
  tfind_range_common(args, from_tty, "outside", "Usage: tfind outside <startaddr>,<endaddr>\n");
}

void tfind_line_command(char *args, int from_tty)
{
  require_remote();
  symtab_and_line sal;
  if (args == nullptr || *args == '\0') {
    if (!target_has_registers())
      error("No current frame.");
    sal = find_pc_line(get_frame_pc(get_current_frame()), 0);
  } else {
    char *p = args;
    sal_list sals = decode_line_1(&p, 1, nullptr, 0, nullptr, nullptr);
    if (sals.nelts == 0) {
      xfree(sals.sals);
      error("No line number information available.");
    }
    sal = sals.sals[0];
    xfree(sals.sals);
  }

  CORE_ADDR start = 0, end = 0;
  if (sal.symtab != nullptr) {
    if (sal.line <= 0 || !find_line_pc_range(sal, &start, &end))
      error("Line number %d is out of range for \"%s\".\n", sal.line, sal.symtab->filename);
    if (start == end) {
      printf_filtered("Line %d of \"%s\"", sal.line, sal.symtab->filename);
      wrap_here("  ");
      printf_filtered(" is at address ");
      print_address(start, kiv_stdout);
      wrap_here("  ");
      printf_filtered(" but contains no code.\n");
      symtab_and_line next = find_pc_line(start, 0);
      if (next.line > 0 && find_line_pc_range(next, &start, &end) && start < end)
        printf_filtered("Attempting to find line %d instead.\n", next.line);
      else
        error("Cannot find a good line.");
    }
    tfs().last_line_start = start;
    tfs().last_line_end = end;
  } else {
    printf_filtered("TFIND: No line number information available");
    if (sal.pc == 0) {
      printf_filtered(".\n");
      return;
    }
    printf_filtered(" for address ");
    print_address_symbolic(sal.pc, kiv_stdout, 0, " ");
    printf_filtered(";\n -- will attempt to find by PC. \n");
    // Search by the pc itself: the one-byte range at it.
    start = sal.pc;
    end = sal.pc + 1;
  }
  send_range(args != nullptr && *args != '\0' ? "range" : "outside", start, end - 1, from_tty);
}

} // namespace

// ---------------------------------------------------------------------
// tdump.

void tdump_command(char *, int from_tty)
{
  require_remote();
  int tpnum = tfs().current_tracepoint;
  if (tpnum == -1) {
    warning("No current trace frame.");
    return;
  }
  tracepoint *t = find_tracepoint_by_number(tpnum);
  if (t == nullptr)
    error("No known tracepoint matches 'current' tracepoint #%d.", tpnum);
  printf_filtered("Data collected at tracepoint %d, trace frame %d:\n", tpnum,
                  tfs().current_traceframe);

  // A frame of the hit itself holds the tracepoint's address as its pc,
  // or the address after the breakpoint instruction when the agent
  // reports the pc as the trap left it; any other pc was collected while
  // stepping.
  CORE_ADDR pc = read_pc();
  bool stepping_frame =
      pc != t->address && pc != t->address + kivarch_decr_pc_after_break(current_kivarch);
  bool in_stepping = false;
  for (const std::string &line : t->actions) {
    QUIT;
    std::string copy = line;
    char *p = const_cast<char *>(skip_white(&copy[0]));
    if (*p == '#')
      continue;
    char *word = p;
    cmd_entry *c = lookup_cmd(&p, cmdlist, "", -1, 1);
    if (c == nullptr)
      error("Bad action list item: %s", word);
    int kind = trace_action_command_kind(c);
    if (kind == TRACE_ACTION_STEPPING) {
      in_stepping = true;
      continue;
    }
    if (kind == TRACE_ACTION_END) {
      in_stepping = false;
      continue;
    }
    if (kind != TRACE_ACTION_COLLECT || in_stepping != stepping_frame)
      continue;
    // Each item in turn; the comma ending it is cut while it is shown.
    char *q = p;
    while (*q != '\0') {
      if (*q == ',')
        q++;
      q = const_cast<char *>(skip_white(q));
      if (*q == '\0')
        break;
      char *end = const_cast<char *>(trace_item_end(q));
      char saved = *end;
      *end = '\0';
      if (strncasecmp("$reg", q, 4) == 0)
        kivarch_print_registers_info(current_kivarch, kiv_stdout, get_selected_frame(), -1, 0);
      else if (strncasecmp("$loc", q, 4) == 0)
        locals_info(nullptr, from_tty);
      else if (strncasecmp("$arg", q, 4) == 0)
        args_info(nullptr, from_tty);
      else {
        printf_filtered("%s = ", q);
        output_command(q, from_tty);
        printf_filtered("\n");
      }
      *end = saved;
      q = end;
    }
  }
}

void _initialize_trace_frame(void)
{
  // The variables exist once the values module is up; the context
  // variables need an architecture for their pointers, so they are set
  // with the first selection.
  note_tracepoint_count(tracepoint_count());
  note_traceframe_number(-1);
  tfs().current_tracepoint = -1;

  add_prefix_cmd("tfind", class_trace, tfind_command,
                 "Select a trace frame;\n"
                 "No argument means forward by one frame; '-' meand backward by one frame.",
                 &tfs().tfind_list, "tfind ", 1, &cmdlist);
  cmd_entry **list = &tfs().tfind_list;
  add_cmd("outside", class_trace, tfind_outside_command,
          "Select a trace frame whose PC is outside the given range.\n"
          "Usage: tfind outside addr1, addr2",
          list);
  add_cmd("range", class_trace, tfind_range_command,
          "Select a trace frame whose PC is in the given range.\n"
          "Usage: tfind range addr1,addr2",
          list);
  add_cmd("line", class_trace, tfind_line_command,
          "Select a trace frame by source line.\n"
          "Argument can be a line number (with optional source file), \n"
          "a function name, or '*' followed by an address.\n"
          "Default argument is 'the next source line that was traced'.",
          list);
  add_cmd("tracepoint", class_trace, tfind_tracepoint_command,
          "Select a trace frame by tracepoint number.\n"
          "Default is the tracepoint for the current trace frame.",
          list);
  add_cmd("pc", class_trace, tfind_pc_command,
          "Select a trace frame by PC.\n"
          "Default is the current PC, or the PC of the current trace frame.",
          list);
  add_cmd("end", class_trace, tfind_end_command, "Synonym for 'none'.", list);
  add_cmd("none", class_trace, tfind_none_command,
          "De-select any trace frame and resume 'live' debugging.", list);
  add_cmd("start", class_trace, tfind_start_command,
          "Select the first trace frame in the trace buffer.", list);

  add_com("tdump", class_trace, tdump_command,
          "Print everything collected at the current tracepoint.");
}
