// The commands that change and list existing breakpoints: condition,
// commands, ignore, delete, clear, enable and disable with their
// variants, and the breakpoint table of "info breakpoints" (which the
// machine interface also prints one row at a time), with the parser of
// breakpoint numbers and ranges.

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/annotate.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/symbols/block.h"
#include "debugger/targets/break/breakcmds.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/command/kiv-events.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/symtab.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/targets/target.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/xstrdup.h"

namespace {

bool is_space(char c)
{
  return isspace(static_cast<unsigned char>(c)) != 0;
}

/* ---------------------------------------------------------------- */
/* Breakpoint numbers.                                              */

// Numbers beyond an int's range stand for its limits: wrapped around they
// would name other breakpoints (or start a range billions of numbers long).
int clamp_to_int(long long v)
{
  if (v > INT_MAX)
    return INT_MAX;
  if (v < INT_MIN)
    return INT_MIN;
  return static_cast<int>(v);
}

// One number item at *PP: N, -N or $VAR; 0 for anything else.  Skips the
// item and the white space after it.  TRAILER may end the item too.
int get_number_trailer(char **pp, int trailer)
{
  char *p = *pp;
  if (p == nullptr)
    return breakpoint_count;
  int retval = 0;
  if (*p == '$') {
    char *start = ++p;
    while (isalnum(static_cast<unsigned char>(*p)) || *p == '_')
      p++;
    std::string name(start, p - start);
    value *val = value_of_internalvar(lookup_internalvar(name.c_str()));
    if (TYPE_CODE(check_typedef(VALUE_TYPE(val))) == TYPE_CODE_INT)
      retval = clamp_to_int(value_as_long(val));
    else
      printf_filtered("Convenience variable must have integer value.\n");
  } else {
    char *start = p;
    if (*p == '-')
      p++;
    char *digits = p;
    while (*p >= '0' && *p <= '9')
      p++;
    if (p == digits) {
      // Not a number: skip the word.
      while (*p != '\0' && !is_space(*p))
        p++;
      retval = 0;
    } else
      retval = clamp_to_int(strtoll(start, nullptr, 10));
  }
  if (!(is_space(*p) || *p == '\0' || *p == trailer)) {
    // Junk right after the number: the whole item is bad.
    while (!(is_space(*p) || *p == '\0' || *p == trailer))
      p++;
    retval = 0;
  }
  while (is_space(*p))
    p++;
  *pp = p;
  return retval;
}

// Where get_number_or_range stands in a range.
struct range_state {
  bool in_range = false;
  int last_retval = 0;
  int end_value = 0;
  char *end_ptr = nullptr;
} range;

// Applies FUNCTION to each breakpoint ARGS names, and to its watchpoint
// scope breakpoint when it had one.
template <typename F>
void map_breakpoint_numbers(char *args, F &&function)
{
  if (args == nullptr || *args == '\0')
    error_no_arg("one or more breakpoint numbers");
  char *p = args;
  reset_number_range();
  while (*p != '\0') {
    QUIT;
    char *p1 = p;
    int num = get_number_or_range(&p1);
    if (num == 0)
      warning("bad breakpoint number at or near '%s'", p);
    else {
      breakpoint *b = find_breakpoint_by_number(num);
      if (b == nullptr && range.in_range && num > breakpoint_count) {
        // No breakpoint has a higher number than the last one set: the
        // rest of the range is not walked one number at a time (a range
        // up to 2000000000 would take hours).
        printf_unfiltered("No breakpoint number %d.\n", num);
        skip_rest_of_range(&p1);
      } else if (b == nullptr)
        printf_unfiltered("No breakpoint number %d.\n", num);
      else {
        breakpoint *related = b->scope_breakpoint;
        function(b);
        if (related != nullptr)
          function(related);
      }
    }
    p = p1;
  }
}

/* ---------------------------------------------------------------- */
/* condition, commands, ignore.                                     */

void condition_command(char *arg, int from_tty)
{
  if (arg == nullptr)
    error_no_arg("breakpoint number");
  char *p = arg;
  int bnum = get_number(&p);
  if (bnum == 0)
    error("Bad breakpoint argument: '%s'", arg);
  breakpoint *b = find_breakpoint_by_number(bnum);
  if (b == nullptr)
    error("No breakpoint number %d.", bnum);

  // The new condition is parsed before the old one is dropped, so that a
  // condition that does not parse leaves the breakpoint as it was.
  expression *cond = nullptr;
  if (*p != '\0' && !b->pending) {
    const char *text = p;
    const block *scope = b->loc != nullptr ? block_for_pc(b->loc->address) : nullptr;
    cond = parse_exp_1(&text, scope, 0);
    if (*text != '\0') {
      free_expression(cond);
      error("Junk at end of expression");
    }
  }
  if (b->cond != nullptr)
    free_expression(b->cond);
  b->cond = cond;
  xfree(b->cond_text);
  b->cond_text = nullptr;
  if (*p != '\0')
    b->cond_text = xstrdup(p);
  else if (from_tty)
    printf_filtered("Breakpoint %d now unconditional.\n", bnum);
  breakpoint_modified(b);
}

void commands_command(char *arg, int from_tty)
{
  if (breakpoint_commands_executing())
    error("Can't use the \"commands\" command among a breakpoint's commands.");
  char *p = arg;
  int bnum = get_number(&p);
  if (p != nullptr && *p != '\0')
    error("Unexpected extra arguments following breakpoint number.");
  breakpoint *b = find_breakpoint_by_number(bnum);
  if (b == nullptr)
    error("No breakpoint number %d.", bnum);
  char *prompt = xstrprintf("Type commands for when breakpoint %d is hit, one per line.", bnum);
  cleanup *old_chain = make_cleanup(xfree, prompt);
  command_line *lines = read_command_lines(prompt, from_tty);
  do_cleanups(old_chain);
  // Reading may have run for a while: the breakpoint may be gone.
  if (find_breakpoint_by_number(bnum) != b) {
    free_command_lines(&lines);
    error("No breakpoint number %d.", bnum);
  }
  free_command_lines(&b->commands);
  b->commands = lines;
  breakpoint_modified(b);
}

void ignore_command(char *args, int from_tty)
{
  if (args == nullptr)
    error_no_arg("a breakpoint number");
  char *p = args;
  int num = get_number(&p);
  if (num == 0)
    error("bad breakpoint number: '%s'", args);
  if (*p == '\0')
    error("Second argument (specified ignore-count) is missing.");
  set_ignore_count(num, static_cast<int>(value_as_long(parse_and_eval(p))), from_tty);
  if (from_tty)
    printf_filtered("\n");
}

/* ---------------------------------------------------------------- */
/* delete, clear, enable, disable.                                  */

bool user_deletable(const breakpoint *b)
{
  return b->type != bp_call_dummy && b->type != bp_shlib_events && b->type != bp_thread_events &&
         b->type != bp_overlay_events && b->number >= 0;
}

void delete_breakpoint_cmd(char *args, int from_tty)
{
  delete_command(args, from_tty);
}

void clear_command(char *arg, int from_tty)
{
  std::vector<symtab_and_line> sals;
  bool by_line = false;
  if (arg != nullptr) {
    char *cursor = arg;
    sal_list decoded = decode_line_1(&cursor, 1, nullptr, 0, nullptr, nullptr);
    for (int i = 0; i < decoded.nelts; i++)
      sals.push_back(decoded.sals[i]);
    xfree(decoded.sals);
  } else {
    symtab_and_line sal;
    init_sal(&sal);
    sal.line = default_breakpoint_line;
    sal.symtab = default_breakpoint_symtab;
    sal.pc = default_breakpoint_address;
    if (sal.symtab == nullptr)
      error("No source file specified.");
    sals.push_back(sal);
    by_line = true;
  }

  std::vector<breakpoint *> found;
  for (const symtab_and_line &sal : sals) {
    breakpoint *b, *tmp;
    for (b = breakpoint_chain; b != nullptr && (tmp = b->next, true); b = tmp) {
      if (b->type == bp_none || breakpoint_is_watchpoint(b) || b->loc == nullptr)
        continue;
      bool overlay = breakpoint_services_hooks.section_is_overlay != nullptr &&
                     b->loc->section != nullptr &&
                     breakpoint_services_hooks.section_is_overlay(b->loc->section);
      bool match =
          sal.pc != 0 && b->loc->address == sal.pc && (!overlay || sal.section == b->loc->section);
      if (!match && (by_line || sal.pc == 0) && b->source_file != nullptr &&
          sal.symtab != nullptr && strcmp(b->source_file, sal.symtab->filename) == 0 &&
          b->line_number == sal.line)
        match = true;
      if (match)
        found.push_back(b);
    }
  }
  if (found.empty()) {
    if (arg != nullptr)
      error("No breakpoint at %s.", arg);
    error("No breakpoint at this line.");
  }
  // The latest found goes first, as in a list built by pushing.
  std::vector<breakpoint *> order;
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    if (std::find(order.begin(), order.end(), *it) == order.end())
      order.push_back(*it);
  if (order.size() > 1)
    from_tty = 1;
  if (from_tty)
    printf_unfiltered("Deleted breakpoint%s ", order.size() > 1 ? "s" : "");
  for (breakpoint *b : order) {
    if (from_tty)
      printf_unfiltered("%d ", b->number);
    delete_breakpoint(b);
  }
  if (from_tty)
    putchar_unfiltered('\n');
}

// Enables B with DISPOSITION; a watchpoint's value is taken afresh in
// the frame where its expression is valid.
void enable_with_disposition(breakpoint *b, int disposition)
{
  if (b->pending) {
    if (b->enable_state != enabled) {
      // Perhaps its library is loaded by now.
      if (resolve_pending_breakpoint(b) == 2) {
        delete_breakpoint(b);
        return;
      }
      b->enable_state = enabled;
      b->disposition = disposition;
    }
    breakpoint_modified(b);
    return;
  }
  if (b->enable_state != permanent)
    b->enable_state = enabled;
  b->disposition = disposition;
  check_duplicates(b);
  if (breakpoint_is_watchpoint(b)) {
    frame_info *selected = target_has_stack() ? deprecated_safe_get_selected_frame() : nullptr;
    frame_id saved_id = selected != nullptr ? get_frame_id(selected) : null_frame_id;
    if (b->exp_block != nullptr) {
      frame_info *fr = frame_id_p(b->watch_frame) ? frame_find_by_id(b->watch_frame) : nullptr;
      if (fr == nullptr) {
        printf_filtered("Cannot enable watchpoint %d because the block in which its expression\n"
                        "is valid is not currently in scope.\n",
                        b->number);
        b->enable_state = disabled;
        check_duplicates(b);
        return;
      }
      select_frame(fr);
    }
    value *fresh = nullptr;
    bool failed = catch_error([&] { fresh = fetch_watchpoint_value(b); });
    if (selected != nullptr) {
      frame_info *back = frame_find_by_id(saved_id);
      if (back != nullptr)
        select_frame(back);
    }
    if (failed)
      error("Cannot enable watchpoint %d: its expression cannot be evaluated.", b->number);
    if (b->val != nullptr)
      value_free(b->val);
    b->val = fresh;
  }
  breakpoint_modified(b);
}

void enable_command(char *args, int)
{
  if (args == nullptr || *args == '\0') {
    breakpoint *b, *tmp;
    for (b = breakpoint_chain; b != nullptr && (tmp = b->next, true); b = tmp)
      if (b->type == bp_none)
        warning("attempted to enable apparently deleted breakpoint #%d?", b->number);
      else if (user_settable_breakpoint(b))
        enable_breakpoint(b);
    return;
  }
  map_breakpoint_numbers(args, [](breakpoint *b) { enable_breakpoint(b); });
}

void enable_once_command(char *args, int)
{
  map_breakpoint_numbers(args, [](breakpoint *b) { enable_with_disposition(b, disp_disable); });
}

void enable_delete_command(char *args, int)
{
  map_breakpoint_numbers(args, [](breakpoint *b) { enable_with_disposition(b, disp_del); });
}

void disable_command(char *args, int)
{
  if (args == nullptr || *args == '\0') {
    breakpoint *b;
    for (b = breakpoint_chain; b != nullptr; b = b->next)
      if (b->type == bp_none)
        warning("attempted to disable apparently deleted breakpoint #%d?", b->number);
      else if (user_settable_breakpoint(b))
        disable_breakpoint(b);
    return;
  }
  map_breakpoint_numbers(args, [](breakpoint *b) { disable_breakpoint(b); });
}

/* ---------------------------------------------------------------- */
/* The breakpoint table.                                            */

bool wide_addresses()
{
  return kivarch_addr_bit(current_kivarch) > 32;
}

void print_one_breakpoint(breakpoint *b, CORE_ADDR *last_addr)
{
  annotate_record();
  cleanup *bkpt_chain = make_cleanup_ui_out_tuple_begin_end(uiout, "bkpt");
  annotate_field(0);
  ui_out_field_int(uiout, "number", b->number);
  const char *type_name = bptype_name(b->type);
  if (type_name == nullptr)
    internal_error(__FILE__, __LINE__, "bptypes table does not describe type #%d.", b->type);
  annotate_field(1);
  ui_out_field_string(uiout, "type", type_name);
  annotate_field(2);
  ui_out_field_string(uiout, "disp", bpdisps[b->disposition & 3]);
  annotate_field(3);
  ui_out_field_fmt(uiout, "enabled", "%c", "nynny"[b->enable_state % 5]);
  ui_out_spaces(uiout, 2);

  std::string wrap_indent(27 + (addressprint ? (wide_addresses() ? 19 : 11) : 0), ' ');
  if (b->ops != nullptr && b->ops->print_one != nullptr)
    b->ops->print_one(b, last_addr);
  else
    switch (b->type) {
    case bp_none: internal_error(__FILE__, __LINE__, "print_one_breakpoint: bp_none encountered\n");
    case bp_watchpoint:
    case bp_hw_watchpoint:
    case bp_read_watchpoint:
    case bp_acc_watchpoint: {
      if (addressprint)
        ui_out_field_skip(uiout, "addr");
      ui_stream *stb = ui_out_stream_new(uiout);
      cleanup *c = make_cleanup_ui_out_stream_delete(stb);
      print_watched_expression(b, stb->stream);
      ui_out_field_stream(uiout, "what", stb);
      do_cleanups(c);
      break;
    }
    case bp_catch_load:
    case bp_catch_unload:
      if (addressprint)
        ui_out_field_skip(uiout, "addr");
      if (b->library_name != nullptr) {
        ui_out_text(uiout, "library \"");
        ui_out_field_string(uiout, "what", b->library_name);
        ui_out_text(uiout, "\" ");
      } else {
        ui_out_field_string(uiout, "what", "<any library>");
        ui_out_spaces(uiout, 1);
      }
      break;
    case bp_catch_fork:
    case bp_catch_vfork:
      if (addressprint)
        ui_out_field_skip(uiout, "addr");
      if (b->forked_pid != 0) {
        ui_out_text(uiout, "process ");
        ui_out_field_int(uiout, "what", b->forked_pid);
        ui_out_spaces(uiout, 1);
      }
      break;
    case bp_catch_exec:
      if (addressprint)
        ui_out_field_skip(uiout, "addr");
      if (b->exec_program != nullptr) {
        ui_out_text(uiout, "program \"");
        ui_out_field_string(uiout, "what", b->exec_program);
        ui_out_text(uiout, "\" ");
      }
      break;
    case bp_catch_catch:
    case bp_catch_throw:
      if (addressprint)
        ui_out_field_skip(uiout, "addr");
      ui_out_field_string(uiout, "what",
                          b->type == bp_catch_catch ? "exception catch" : "exception throw");
      ui_out_spaces(uiout, 1);
      break;
    default:
      if (addressprint) {
        if (b->pending)
          ui_out_field_string(uiout, "addr", "<PENDING>");
        else
          ui_out_field_core_addr(uiout, "addr", b->loc->address);
      }
      *last_addr = b->loc->address;
      if (b->source_file != nullptr) {
        symbol *sym = find_pc_sect_function(b->loc->address, b->loc->section);
        if (sym != nullptr) {
          ui_out_text(uiout, "in ");
          ui_out_field_string(uiout, "func", SYMBOL_PRINT_NAME(sym));
          ui_out_wrap_hint(uiout, wrap_indent.c_str());
          ui_out_text(uiout, " at ");
        }
        ui_out_field_string(uiout, "file", b->source_file);
        ui_out_text(uiout, ":");
        ui_out_field_int(uiout, "line", b->line_number);
      } else if (b->pending) {
        ui_out_field_string(uiout, "pending", b->location_text);
      } else {
        ui_stream *stb = ui_out_stream_new(uiout);
        cleanup *c = make_cleanup_ui_out_stream_delete(stb);
        print_address_symbolic(b->loc->address, stb->stream, demangle, "");
        ui_out_field_stream(uiout, "at", stb);
        do_cleanups(c);
      }
      break;
    }

  if (b->thread != -1) {
    ui_out_text(uiout, " thread ");
    ui_out_field_int(uiout, "thread", b->thread);
  }
  ui_out_text(uiout, "\n");

  if (frame_id_p(b->stop_frame)) {
    ui_out_text(uiout, "\tstop only in stack frame at ");
    ui_out_field_core_addr(uiout, "frame", b->stop_frame.stack_addr);
    ui_out_text(uiout, "\n");
  }
  if (b->cond != nullptr) {
    ui_out_text(uiout, "\tstop only if ");
    ui_stream *stb = ui_out_stream_new(uiout);
    cleanup *c = make_cleanup_ui_out_stream_delete(stb);
    print_expression(b->cond, stb->stream);
    ui_out_field_stream(uiout, "cond", stb);
    do_cleanups(c);
    ui_out_text(uiout, "\n");
  } else if (b->pending && b->cond_text != nullptr) {
    ui_out_text(uiout, "\tstop only if ");
    ui_out_field_string(uiout, "cond", b->cond_text);
    ui_out_text(uiout, "\n");
  }
  if (b->thread != -1) {
    ui_out_text(uiout, "\tstop only in thread ");
    ui_out_field_int(uiout, "thread", b->thread);
    ui_out_text(uiout, "\n");
  }
  if (show_breakpoint_hit_counts && b->hit_count != 0) {
    ui_out_text(uiout, ep_is_catchpoint(b) ? "\tcatchpoint" : "\tbreakpoint");
    ui_out_text(uiout, " already hit ");
    ui_out_field_int(uiout, "times", b->hit_count);
    ui_out_text(uiout, b->hit_count == 1 ? " time\n" : " times\n");
  } else if (ui_out_is_mi_like_p(uiout) && show_breakpoint_hit_counts)
    ui_out_field_int(uiout, "times", b->hit_count);
  if (b->ignore_count != 0) {
    ui_out_text(uiout, "\tignore next ");
    ui_out_field_int(uiout, "ignore", b->ignore_count);
    ui_out_text(uiout, " hits\n");
  }
  if (b->commands != nullptr) {
    cleanup *c = make_cleanup_ui_out_tuple_begin_end(uiout, "script");
    print_command_lines(uiout, b->commands, 4);
    do_cleanups(c);
  }
  do_cleanups(bkpt_chain);
}

// BNUM -1: every breakpoint.  ALLFLAG lists the internal ones too.
// Returns the number of rows printed.
int breakpoint_1(int bnum, int allflag)
{
  auto listed = [&](breakpoint *b) {
    return (bnum == -1 || bnum == b->number) && (allflag || user_settable_breakpoint(b));
  };
  int rows = 0;
  breakpoint *b;
  for (b = breakpoint_chain; b != nullptr; b = b->next)
    if (listed(b))
      rows++;

  CORE_ADDR last_addr = static_cast<CORE_ADDR>(-1);
  bool have_last = false;
  cleanup *table =
      make_cleanup_ui_out_table_begin_end(uiout, addressprint ? 6 : 5, rows, "BreakpointTable");
  if (rows > 0)
    annotate_breakpoints_headers();
  if (rows > 0)
    annotate_field(0);
  ui_out_table_header(uiout, 3, ui_left, "number", "Num");
  if (rows > 0)
    annotate_field(1);
  ui_out_table_header(uiout, 14, ui_left, "type", "Type");
  if (rows > 0)
    annotate_field(2);
  ui_out_table_header(uiout, 4, ui_left, "disp", "Disp");
  if (rows > 0)
    annotate_field(3);
  ui_out_table_header(uiout, 3, ui_left, "enabled", "Enb");
  if (addressprint) {
    if (rows > 0)
      annotate_field(4);
    ui_out_table_header(uiout, wide_addresses() ? 18 : 10, ui_left, "addr", "Address");
  }
  if (rows > 0)
    annotate_field(5);
  ui_out_table_header(uiout, 40, ui_noalign, "what", "What");
  ui_out_table_body(uiout);
  if (rows > 0)
    annotate_breakpoints_table();
  for (b = breakpoint_chain; b != nullptr; b = b->next)
    if (listed(b)) {
      CORE_ADDR before = last_addr;
      print_one_breakpoint(b, &last_addr);
      if (last_addr != before)
        have_last = true;
    }
  do_cleanups(table);
  if (rows > 0)
    annotate_breakpoints_table_end();

  if (rows == 0) {
    if (bnum == -1)
      ui_out_message(uiout, 0, "No breakpoints or watchpoints.\n");
    else
      ui_out_message(uiout, 0, "No breakpoint or watchpoint number %d.\n", bnum);
  } else if (have_last)
    set_next_address(last_addr);
  return rows;
}

void breakpoints_info(char *bnum_exp, int)
{
  int bnum = -1;
  if (bnum_exp != nullptr)
    bnum = static_cast<int>(parse_and_eval_long(bnum_exp));
  breakpoint_1(bnum, 0);
}

void maintenance_info_breakpoints(char *bnum_exp, int)
{
  int bnum = -1;
  if (bnum_exp != nullptr)
    bnum = static_cast<int>(parse_and_eval_long(bnum_exp));
  breakpoint_1(bnum, 1);
}

struct query_args {
  int bnum;
};

int do_captured_breakpoint_query(ui_out *out, void *data)
{
  int bnum = static_cast<query_args *>(data)->bnum;
  CORE_ADDR last = 0;
  breakpoint *b;
  for (b = breakpoint_chain; b != nullptr; b = b->next)
    if (b->number == bnum) {
      ui_out *saved = uiout;
      uiout = out;
      print_one_breakpoint(b, &last);
      uiout = saved;
      return 2;
    }
  return 1;
}

} // namespace

/* ---------------------------------------------------------------- */
/* Shared with the setting commands.                                */

int user_settable_breakpoint(const breakpoint *b)
{
  return b->type == bp_breakpoint || ep_is_catchpoint(b) || b->type == bp_hw_breakpoint ||
         breakpoint_is_watchpoint(b);
}

int breakpoint_is_watchpoint(const breakpoint *b)
{
  return b->type == bp_watchpoint || b->type == bp_hw_watchpoint || b->type == bp_read_watchpoint ||
         b->type == bp_acc_watchpoint;
}

breakpoint *find_breakpoint_by_number(int num)
{
  breakpoint *b;
  for (b = breakpoint_chain; b != nullptr; b = b->next)
    if (b->number == num)
      return b;
  return nullptr;
}

void breakpoint_modified(breakpoint *b)
{
  if (deprecated_modify_breakpoint_hook != nullptr)
    deprecated_modify_breakpoint_hook(b);
  breakpoint_modify_event(b->number);
}

/* ---------------------------------------------------------------- */
/* Entry points.                                                    */

int get_number(char **pp)
{
  return get_number_trailer(pp, '\0');
}

int get_number_or_range(char **pp)
{
  if (**pp != '-') {
    // A number, perhaps starting a range.
    range.last_retval = get_number_trailer(pp, '-');
    if (**pp == '-') {
      // A range starting below zero (through a convenience variable) is
      // refused as a written negative number is.
      if (range.last_retval < 0)
        error("negative value");
      range.end_ptr = *pp + 1;
      while (is_space(*range.end_ptr))
        range.end_ptr++;
      range.end_value = get_number(&range.end_ptr);
      if (range.end_value < range.last_retval)
        error("inverted range");
      else if (range.end_value == range.last_retval) {
        // A range of one number.
        *pp = range.end_ptr;
      } else
        range.in_range = true;
    }
  } else if (!range.in_range)
    error("negative value");
  else {
    // The next number of the range in progress.
    range.last_retval++;
  }
  if (range.in_range && range.last_retval >= range.end_value) {
    range.in_range = false;
    *pp = range.end_ptr;
  }
  return range.last_retval;
}

void reset_number_range(void)
{
  range.in_range = false;
  range.end_ptr = nullptr;
}

int number_range_current(void)
{
  return range.in_range ? range.last_retval : 0;
}

void skip_rest_of_range(char **pp)
{
  if (!range.in_range)
    return;
  range.in_range = false;
  *pp = range.end_ptr;
}

void set_ignore_count(int bptnum, int count, int from_tty)
{
  if (count < 0)
    count = 0;
  breakpoint *b = find_breakpoint_by_number(bptnum);
  if (b == nullptr)
    error("No breakpoint number %d.", bptnum);
  b->ignore_count = count;
  if (from_tty) {
    if (count == 0)
      printf_filtered("Will stop next time breakpoint %d is reached.", bptnum);
    else if (count == 1)
      printf_filtered("Will ignore next crossing of breakpoint %d.", bptnum);
    else
      printf_filtered("Will ignore next %d crossings of breakpoint %d.", count, bptnum);
  }
  breakpoint_modified(b);
}

void enable_breakpoint(breakpoint *b)
{
  enable_with_disposition(b, b->disposition);
}

void disable_breakpoint(breakpoint *b)
{
  // A scope breakpoint ends with its watchpoint, and a permanent one is
  // part of the program.
  if (b->type == bp_watchpoint_scope || b->enable_state == permanent)
    return;
  b->enable_state = disabled;
  check_duplicates(b);
  breakpoint_modified(b);
}

void print_watched_expression(breakpoint *b, ui_file *stream)
{
  // A watchpoint whose expression no longer parses (after the symbols
  // changed) still shows what the user typed.
  if (b->exp != nullptr)
    print_expression(b->exp, stream);
  else if (b->exp_text != nullptr)
    fputs_filtered(b->exp_text, stream);
}

value *fetch_watchpoint_value(breakpoint *b)
{
  if (b->exp == nullptr)
    error("Watchpoint %d has no expression to evaluate.", b->number);
  value *mark = value_mark();
  value *v = evaluate_expression(b->exp);
  if (VALUE_LAZY(v))
    value_fetch_lazy(v);
  release_value(v);
  value_free_to_mark(mark);
  return v;
}

int kiv_breakpoint_query(ui_out *out, int bnum)
{
  query_args args{bnum};
  return catch_exceptions(out, do_captured_breakpoint_query, &args, nullptr, RETURN_MASK_ALL);
}

void delete_command(char *arg, int from_tty)
{
  dont_repeat();
  if (arg == nullptr || *arg == '\0') {
    int count = 0;
    breakpoint *b;
    for (b = breakpoint_chain; b != nullptr; b = b->next) {
      if (user_deletable(b))
        count++;
    }
    if (from_tty && count == 0)
      return;
    if (!from_tty || query("Delete all breakpoints? ")) {
      // The watchpoints' scope breakpoints go with them; they may be the
      // very next records, so the victims are collected first.
      std::vector<breakpoint *> victims;
      for (b = breakpoint_chain; b != nullptr; b = b->next) {
        if (user_deletable(b)) {
          victims.push_back(b);
          if (b->scope_breakpoint != nullptr)
            victims.push_back(b->scope_breakpoint);
        }
      }
      for (breakpoint *victim : victims)
        delete_breakpoint(victim);
    }
    return;
  }
  map_breakpoint_numbers(arg, [](breakpoint *b) { delete_breakpoint(b); });
}

void _initialize_break_cmd_manage(void)
{
  add_com("ignore", class_breakpoint, ignore_command,
          "Set ignore-count of breakpoint number N to COUNT.\n"
          "Usage is `ignore N COUNT'.");
  if (xdb_commands)
    add_com_alias("bc", "ignore", class_breakpoint, 1);

  add_com("commands", class_breakpoint, commands_command,
          "Set commands to be executed when a breakpoint is hit.\n"
          "Give breakpoint number as argument after \"commands\".\n"
          "With no argument, the targeted breakpoint is the last one set.\n"
          "The commands themselves follow starting on the next line.\n"
          "Type a line containing \"end\" to indicate the end of them.\n"
          "Give \"silent\" as the first line to make the breakpoint silent;\n"
          "then no output is printed when it is hit, except what the commands print.");

  add_com("condition", class_breakpoint, condition_command,
          "Specify breakpoint number N to break only if COND is true.\n"
          "Usage is `condition N COND', where N is an integer and COND is an\n"
          "expression to be evaluated whenever breakpoint N is reached.");

  add_prefix_cmd("enable", class_breakpoint, enable_command,
                 "Enable some breakpoints.\n"
                 "Give breakpoint numbers (separated by spaces) as arguments.\n"
                 "With no subcommand, breakpoints are enabled until you command otherwise.\n"
                 "This is used to cancel the effect of the \"disable\" command.\n"
                 "With a subcommand you can enable temporarily.",
                 &enablelist, "enable ", 1, &cmdlist);
  if (xdb_commands)
    add_com("ab", class_breakpoint, enable_command,
            "Enable some breakpoints.\n"
            "Give breakpoint numbers (separated by spaces) as arguments.\n"
            "With no subcommand, breakpoints are enabled until you command otherwise.\n"
            "This is used to cancel the effect of the \"disable\" command.\n"
            "With a subcommand you can enable temporarily.");
  add_com_alias("en", "enable", class_breakpoint, 1);

  add_abbrev_prefix_cmd("breakpoints", class_breakpoint, enable_command,
                        "Enable some breakpoints.\n"
                        "Give breakpoint numbers (separated by spaces) as arguments.\n"
                        "This is used to cancel the effect of the \"disable\" command.\n"
                        "May be abbreviated to simply \"enable\".\n",
                        &enablebreaklist, "enable breakpoints ", 1, &enablelist);
  add_cmd("once", no_class, enable_once_command,
          "Enable breakpoints for one hit.  Give breakpoint numbers.\n"
          "If a breakpoint is hit while enabled in this fashion, it becomes disabled.",
          &enablebreaklist);
  add_cmd("delete", no_class, enable_delete_command,
          "Enable breakpoints and delete when hit.  Give breakpoint numbers.\n"
          "If a breakpoint is hit while enabled in this fashion, it is deleted.",
          &enablebreaklist);
  add_cmd("delete", no_class, enable_delete_command,
          "Enable breakpoints and delete when hit.  Give breakpoint numbers.\n"
          "If a breakpoint is hit while enabled in this fashion, it is deleted.",
          &enablelist);
  add_cmd("once", no_class, enable_once_command,
          "Enable breakpoints for one hit.  Give breakpoint numbers.\n"
          "If a breakpoint is hit while enabled in this fashion, it becomes disabled.",
          &enablelist);

  add_prefix_cmd("disable", class_breakpoint, disable_command,
                 "Disable some breakpoints.\n"
                 "Arguments are breakpoint numbers with spaces in between.\n"
                 "To disable all breakpoints, give no argument.\n"
                 "A disabled breakpoint is not forgotten, but has no effect until reenabled.",
                 &disablelist, "disable ", 1, &cmdlist);
  add_com_alias("dis", "disable", class_breakpoint, 1);
  add_com_alias("disa", "disable", class_breakpoint, 1);
  if (xdb_commands)
    add_com("sb", class_breakpoint, disable_command,
            "Disable some breakpoints.\n"
            "Arguments are breakpoint numbers with spaces in between.\n"
            "To disable all breakpoints, give no argument.\n"
            "A disabled breakpoint is not forgotten, but has no effect until reenabled.");
  add_cmd("breakpoints", class_alias, disable_command,
          "Disable some breakpoints.\n"
          "Arguments are breakpoint numbers with spaces in between.\n"
          "To disable all breakpoints, give no argument.\n"
          "A disabled breakpoint is not forgotten, but has no effect until reenabled.\n"
          "This command may be abbreviated \"disable\".",
          &disablelist);

  add_prefix_cmd("delete", class_breakpoint, delete_command,
                 "Delete some breakpoints or auto-display expressions.\n"
                 "Arguments are breakpoint numbers with spaces in between.\n"
                 "To delete all breakpoints, give no argument.\n\n"
                 "Also a prefix command for deletion of other things like \"delete display\".",
                 &deletelist, "delete ", 1, &cmdlist);
  add_com_alias("d", "delete", class_breakpoint, 1);
  if (xdb_commands)
    add_com("db", class_breakpoint, delete_command,
            "Delete some breakpoints.\n"
            "Arguments are breakpoint numbers with spaces in between.\n"
            "To delete all breakpoints, give no argument.");
  add_cmd("breakpoints", class_alias, delete_breakpoint_cmd,
          "Delete some breakpoints or auto-display expressions.\n"
          "Arguments are breakpoint numbers with spaces in between.\n"
          "To delete all breakpoints, give no argument.\n"
          "This command may be abbreviated \"delete\".",
          &deletelist);

  add_com("clear", class_breakpoint, clear_command,
          "Clear breakpoint at specified line or function.\n"
          "Argument may be line number, function name, or \"*\" and an address.\n"
          "If line number is specified, all breakpoints in that line are cleared.\n"
          "If function is specified, breakpoints at beginning of function are cleared.\n"
          "If an address is specified, breakpoints at that address are cleared.\n\n"
          "With no argument, clears all breakpoints in the line that the selected frame\n"
          "is executing in.\n\n"
          "See also the \"delete\" command which clears breakpoints by number.");

  static const char table_help_tail[] =
      "The \"Type\" column indicates one of:\n"
      "\tbreakpoint     - normal breakpoint\n"
      "\twatchpoint     - watchpoint\n"
      "The \"Disp\" column contains one of \"keep\", \"del\", or \"dis\" to indicate\n"
      "the disposition of the breakpoint after it gets hit.  \"dis\" means that the\n"
      "breakpoint will be disabled.  The \"Address\" and \"What\" columns indicate the\n"
      "address and file/line number respectively.\n\n"
      "Convenience variable \"$_\" and default examine address for \"x\"\n"
      "are set to the address of the last breakpoint listed.\n\n"
      "Convenience variable \"$bpnum\" contains the number of the last\n"
      "breakpoint set.";
  static const std::string info_help =
      std::string("Status of user-settable breakpoints, or breakpoint number NUMBER.\n"
                  "The \"Type\" column indicates one of:\n") +
      (table_help_tail + strlen("The \"Type\" column indicates one of:\n"));
  add_info("breakpoints", breakpoints_info, info_help.c_str());
  if (xdb_commands)
    add_com("lb", class_breakpoint, breakpoints_info, info_help.c_str());
  if (dbx_commands)
    add_com("status", class_info, breakpoints_info, info_help.c_str());
  add_info("watchpoints", breakpoints_info,
           "Synonym for ``info breakpoints''.\n"
           "Status of user-settable breakpoints, or breakpoint number NUMBER.");

  static const std::string maint_help =
      std::string("Status of all breakpoints, or breakpoint number NUMBER.\n") + table_help_tail;
  add_cmd("breakpoints", class_maintenance, maintenance_info_breakpoints, maint_help.c_str(),
          &maintenanceinfolist);
}
