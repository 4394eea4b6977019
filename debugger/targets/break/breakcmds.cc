// Setting breakpoints, watchpoints and catchpoints: the break, tbreak,
// hbreak and thbreak commands with their locations, "if" conditions and
// "thread" clauses; pending breakpoints; watch, rwatch and awatch; catch
// and tcatch; the announcement of a new breakpoint; rbreak; and the entry
// points other commands and the machine interface use.

#include <algorithm>
#include <cctype>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/frame/blockframe.h"
#include "debugger/symbols/block.h"
#include "debugger/targets/break/breakcmds.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/command/kiv-events.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/command/top.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/xstrdup.h"

namespace {

// "set can-use-hw-watchpoints": 0 forbids hardware watchpoints.
int can_use_hw_watchpoints = 1;
// "set breakpoint pending".
auto_boolean pending_break_support = AUTO_BOOLEAN_AUTO;

// Heads of the subcommand lists behind the "set breakpoint" and "show breakpoint" prefixes. Both
// prefixes are registered in _initialize_breakcmds, which then adds "pending" to the two lists.
cmd_entry *breakpoint_set_cmdlist;
cmd_entry *breakpoint_show_cmdlist;

// Bits of the flag argument of break_command_1. break passes 0, tbreak 1, hbreak 2 and thbreak 1 |
// 2 = 3. A pending breakpoint stores the same value in its record.
enum { BP_TEMPFLAG = 1, BP_HARDWAREFLAG = 2 };

// Blanks in the break and watch argument scanners are space and tab alone; a newline counts as
// part of a word. The catchpoint parsers use isspace instead.
bool is_blank(char c)
{
  return c == ' ' || c == '\t';
}

// The decoded positions of a location, with one location text each.
struct decoded_location {
  std::vector<symtab_and_line> sals;
  std::vector<std::string> texts; // "" where none was given
};

// Gives null when no overlay hook is installed. A null section also tells
// describe_other_breakpoints not to compare sections.
kox_section *overlay_section_of(CORE_ADDR pc)
{
  if (breakpoint_services_hooks.find_pc_overlay != nullptr)
    return breakpoint_services_hooks.find_pc_overlay(pc);
  return nullptr;
}

// A hook that was not installed reads as "off"; the short circuit keeps the null pointer from
// being called.
int overlay_debugging_on()
{
  return breakpoint_services_hooks.overlay_debugging != nullptr &&
         breakpoint_services_hooks.overlay_debugging();
}

// Decodes the location at *ADDRESS (null or an "if" clause: the default
// location), advancing *ADDRESS past it.  NOT_FOUND is set when the
// decoder found no such function or file.
void parse_breakpoint_sals(char **address, decoded_location *out, int *not_found)
{
  // The decoder moves *ADDRESS, so the start is kept to cut out the text it consumed.
  char *addr_start = *address;
  // The third character must be a blank for "if" to count as a clause, so a function called "iffy"
  // still goes to the decoder. *ADDRESS is left on the "if" here, for the caller's scan of the
  // tail.
  if (*address == nullptr || **address == '\0' ||
      (strncmp(*address, "if", 2) == 0 && is_blank((*address)[2]))) {
    // This error leaves NOT_FOUND untouched, so break_command_1 does not offer to make the
    // breakpoint pending.
    if (!default_breakpoint_valid)
      error("No default breakpoint address now.");
    symtab_and_line sal;
    init_sal(&sal);
    sal.pc = default_breakpoint_address;
    sal.line = default_breakpoint_line;
    sal.symtab = default_breakpoint_symtab;
    sal.section = overlay_section_of(sal.pc);
    out->sals.push_back(sal);
    // An empty text pairs with the position just pushed; both vectors must grow together because
    // they are read by the same index. create_breakpoints turns the empty text into an explicit
    // "*0x..." address.
    out->texts.emplace_back();
    return;
  }

  symtab_and_line cursal = get_current_source_symtab_and_line();
  if (cursal.symtab == nullptr && !default_breakpoint_valid &&
      isdigit(static_cast<unsigned char>((*address)[0]))) {
    // A bare line number means a line of the file holding main, as it
    // does for "list".  Only a line number needs that file: a program
    // without line information has none, and its functions and addresses
    // are still places to break.
    select_source_symtab(nullptr);
    cursal = get_current_source_symtab_and_line();
  }
  // The decoder may hand back an array with one canonical spelling per position, each possibly
  // null. The strings, the array and the position array are all freed by this function.
  char **canonical = nullptr;
  sal_list sals;
  // "+3" or "-2" counts from the default breakpoint's line, not from the line last listed. "-["
  // and "+[" are excluded because they open an Objective-C method name rather than an offset.
  bool relative = ((*address)[0] == '+' || (*address)[0] == '-') && (*address)[1] != '[';
  // The default breakpoint's file and line are passed for a relative offset, or when there is no
  // current source file to go by. In the other cases the decoder receives no default from here.
  if (default_breakpoint_valid && (cursal.symtab == nullptr || relative))
    sals = decode_line_1(address, 1, default_breakpoint_symtab, default_breakpoint_line, &canonical,
                         not_found);
  else
    sals = decode_line_1(address, 1, nullptr, 0, &canonical, not_found);

  // The user's own spelling is the fallback text. If the decoder stops at the "if" of "foo if x >
  // 0", it has consumed "foo " and the trimming leaves "foo".
  std::string consumed;
  if (*address != addr_start) {
    consumed.assign(addr_start, *address - addr_start);
    while (!consumed.empty() && is_blank(consumed.back()))
      consumed.pop_back();
  }
  // The canonical text is preferred, since what the user typed may depend on the current file or
  // line. Without one, every position of the location shares the same consumed text.
  for (int i = 0; i < sals.nelts; i++) {
    out->sals.push_back(sals.sals[i]);
    if (canonical != nullptr && canonical[i] != nullptr)
      out->texts.emplace_back(canonical[i]);
    else
      out->texts.push_back(consumed);
    if (canonical != nullptr)
      xfree(canonical[i]);
  }
  xfree(canonical);
  xfree(sals.sals);
}

// A line without code of its own (blank, a comment) gives the address of
// the next line that has code; the breakpoint then names that line.  A line
// that has code keeps its number even when other lines start at the same
// address (optimised code, where a statement's first instruction is shared
// with inlined or merged lines), so the line-table item that resolved the
// address names the line, not the line lookup of the address.
void move_to_line_with_code(symtab_and_line *sal)
{
  // A position without a file, or without a line number, as an address may give, has no line to
  // move.
  if (sal->symtab == nullptr || sal->line <= 0)
    return;
  int index, exact;
  // EXACT nonzero means the requested line has code of its own and keeps its number. The index is
  // checked against the table before use because the lookup may find no later line.
  symtab *s = find_line_symtab(sal->symtab, sal->line, &index, &exact);
  if (s == nullptr || exact || s->linetable == nullptr || index < 0 ||
      index >= s->linetable->nitems)
    return;
  const linetable_entry &item = s->linetable->item[index];
  if (item.pc == sal->pc && item.line > sal->line)
    sal->line = item.line;
}

// A breakpoint's place: the pc of the location, on the line that has its
// code (as break, the front end's breakpoints and a re-set after the
// symbols changed all name it).
static void resolve_breakpoint_sal(symtab_and_line *sal)
{
  // The pc has to be settled first: move_to_line_with_code compares it with the line table, and an
  // unresolved pc of 0 would not match the item.
  resolve_sal_pc(sal);
  move_to_line_with_code(sal);
}

// Describes the other breakpoints at PC before a new one is announced.
// Watchpoints and the fork and exec catchpoints have no address (their
// records hold 0) and are not at any pc.
void describe_other_breakpoints(CORE_ADDR pc, kox_section *section)
{
  // A pending breakpoint is left out because its address has not been resolved. Sections are
  // compared only while overlay debugging is on and the caller knows the section, since two
  // overlays can occupy the same address.
  auto at_pc = [&](breakpoint *b) {
    return b->loc != nullptr && breakpoint_address_is_meaningful(b) && b->loc->address == pc &&
           !b->pending &&
           (!overlay_debugging_on() || section == nullptr || b->loc->section == section);
  };
  // The chain is walked twice: first to count, so that the plural and the separators are known,
  // then to print while counting down. With breakpoints 1, 2 and 4 the count goes 3, 2, 1, 0 and
  // the text reads "Note: breakpoints 1, 2 and 4 also set at pc".
  int others = 0;
  breakpoint *b;
  for (b = breakpoint_chain; b != nullptr; b = b->next)
    if (at_pc(b))
      others++;
  if (others == 0)
    return;
  printf_filtered("Note: breakpoint%s ", others > 1 ? "s" : "");
  for (b = breakpoint_chain; b != nullptr; b = b->next)
    if (at_pc(b)) {
      // Decremented before printing, so the value is the number of entries still to come: more
      // than one gives a comma, exactly one gives " and", none gives no separator.
      others--;
      const char *state = "";
      if (b->enable_state == disabled || b->enable_state == shlib_disabled ||
          b->enable_state == call_disabled)
        state = " (disabled)";
      else if (b->enable_state == permanent)
        state = " (permanent)";
      printf_filtered("%d%s%s ", b->number, state, others > 1 ? "," : others == 1 ? " and" : "");
    }
  printf_filtered("also set at pc ");
  print_address_numeric(pc, 1, kiv_stdout);
  printf_filtered(".\n");
}

// The condition of a breakpoint command's tail: what follows the
// location, scanned once per location.
struct break_tail {
  // Owned through a plain pointer, and the struct frees nothing itself. Ownership passes to the
  // breakpoint in create_breakpoints, or the expression is freed by tails_guard.
  expression *cond = nullptr;
  // The condition as the user wrote it, kept beside the parsed form so that the breakpoint record
  // can hold its text.
  std::string cond_text;
  bool has_cond = false;
};

// Scans ARG (the text after the location) for "if COND" and "thread N"
// at PC; *THREAD receives the thread number.
break_tail scan_break_tail(const char *arg, CORE_ADDR pc, int *thread)
{
  // ARG may be null, as after a bare "break". The loop is then skipped and the result has no
  // condition, with *THREAD left at the caller's value.
  break_tail tail;
  const char *p = arg;
  // Each turn handles one clause, so "if" and "thread" may come in either order. A repeated clause
  // replaces the earlier one, and any other word is an error.
  while (p != nullptr && *p != '\0') {
    while (is_blank(*p))
      p++;
    if (*p == '\0')
      break;
    const char *tok = p;
    const char *end_tok = tok;
    while (*end_tok != '\0' && !is_blank(*end_tok))
      end_tok++;
    size_t toklen = end_tok - tok;
    // Comparing just the word's own length accepts abbreviations: "i" stands for "if", and "t" or
    // "thr" for "thread". The "if" word must end at a blank or at the end of the text.
    if (toklen >= 1 && strncmp(tok, "if", toklen) == 0 && toklen <= 2) {
      // Steps over a single blank, but stays on the terminator when "if" is the last word, so the
      // parser is not sent past the end of the string.
      p = *end_tok == '\0' ? end_tok : end_tok + 1;
      const char *cond_start = p;
      // A second "if" replaces the first condition, whose expression would otherwise have no owner
      // left.
      if (tail.cond != nullptr)
        free_expression(tail.cond);
      // The condition ends at the end of the text, or before a thread
      // clause that follows it ("if x > 0 thread 2").
      tail.cond = parse_exp_before_thread_clause(&p, block_for_pc(pc));
      // The blanks between the condition and a following clause are not part of its text: "if x >
      // 0 thread 2" stores "x > 0". A condition that runs to the end of the text is stored just as
      // typed.
      const char *cond_end = p;
      if (*p != '\0')
        while (cond_end > cond_start && is_blank(cond_end[-1]))
          cond_end--;
      tail.cond_text.assign(cond_start, cond_end - cond_start);
      tail.has_cond = true;
    } else if (toklen >= 1 && strncmp(tok, "thread", toklen) == 0) {
      // The number is read in base 0, so "0x10" and a leading-zero octal are accepted as well as
      // decimal. An unmoved end pointer means there were no digits.
      p = end_tok;
      while (is_blank(*p))
        p++;
      char *num_end;
      long n = strtol(p, &num_end, 0);
      if (num_end == p)
        error("Junk after thread keyword.");
      if (!valid_thread_id(static_cast<int>(n)))
        error("Unknown thread %d\n", static_cast<int>(n));
      *thread = static_cast<int>(n);
      // Scanning goes on right after the digits, so whatever follows the number has to be another
      // clause or blanks.
      p = num_end;
    } else
      error("Junk at end of arguments.");
  }
  return tail;
}

// Creates and announces one breakpoint per decoded location.
void create_breakpoints(const decoded_location &where, std::vector<break_tail> &tails,
                        const std::vector<int> &threads, enum bptype type, int disposition,
                        int ignore_count, int from_tty, breakpoint *pending_bp)
{
  // The positions, texts, tails and thread numbers are parallel vectors: entry i of each describes
  // the same breakpoint, so all four must have the same length.
  for (size_t i = 0; i < where.sals.size(); i++) {
    // The note about other breakpoints comes before the new record is made, so the new breakpoint
    // does not list itself.
    const symtab_and_line &sal = where.sals[i];
    if (from_tty)
      describe_other_breakpoints(sal.pc, sal.section);
    breakpoint *b = set_raw_breakpoint(sal, type);
    // The counter is advanced through its setter and then read back as the number, so each
    // breakpoint of a multiple location gets a number of its own.
    set_breakpoint_count(breakpoint_count + 1);
    b->number = breakpoint_count;
    b->cond = tails[i].cond;
    // The breakpoint owns the expression from here on. Without this the caller's tails_guard would
    // free it a second time.
    tails[i].cond = nullptr;
    b->thread = threads[i];
    if (!where.texts[i].empty())
      b->location_text = xstrdup(where.texts[i].c_str());
    else
      b->location_text = xstrprintf("*0x%s", paddr(b->loc->address));
    // The fields are filled in before announce_breakpoint at the end of the loop body, because the
    // hook, the event and the message there all look at the finished record.
    b->enable_state = enabled;
    if (tails[i].has_cond)
      b->cond_text = xstrdup(tails[i].cond_text.c_str());
    b->disposition = disposition;
    b->ignore_count = ignore_count;
    // Set when a pending breakpoint's location has been found at last. Its condition, commands,
    // ignore count and thread then override the values given for this call.
    if (pending_bp != nullptr) {
      // The new breakpoint takes over what the user gave the pending one.
      if (pending_bp->cond_text != nullptr) {
        // The condition is parsed again from its text, because names in it must be looked up in
        // the block at the address that is now known. The parser advances ARG, and anything left
        // over is an error.
        const char *arg = pending_bp->cond_text;
        b->cond_text = xstrdup(arg);
        b->cond = parse_exp_1(&arg, block_for_pc(b->loc->address), 0);
        if (*arg != '\0')
          error("Junk at end of pending breakpoint condition expression");
      }
      // The commands are copied, so the two records do not share one list and the pending one can
      // be deleted separately.
      b->commands = copy_command_lines(pending_bp->commands);
      b->ignore_count = pending_bp->ignore_count;
      b->thread = pending_bp->thread;
    }
    announce_breakpoint(b);
  }
}

// Frees the conditions a failed command parsed but did not use.
struct tails_guard {
  // A reference, so the guard sees the vector as it is when the scope ends, including which
  // expressions create_breakpoints has set to null. It must be declared after the vector, so that
  // it is destroyed first.
  std::vector<break_tail> &tails;
  ~tails_guard()
  {
    for (break_tail &t : tails)
      if (t.cond != nullptr)
        free_expression(t.cond);
  }
};

// The break family: FLAG bit 0 temporary, bit 1 hardware.  PENDING_BP,
// when not null, is the pending breakpoint being resolved.  Returns 0
// when the location failed to parse, 1 when it gave nothing, 2 on success.
int break_command_1(char *arg, int flag, int from_tty, breakpoint *pending_bp)
{
  int tempflag = flag & BP_TEMPFLAG;
  int hardwareflag = flag & BP_HARDWAREFLAG;
  decoded_location where;
  int not_found = 0;
  // A separate cursor moves past the location. ARG keeps pointing at the whole text, which a
  // pending breakpoint stores.
  char *cursor = arg;
  std::string message;
  // Errors are caught here so that a failed decoding can be turned into a pending breakpoint
  // instead of ending the command.
  bool failed = catch_error([&] { parse_breakpoint_sals(&cursor, &where, &not_found); });
  bool pending = false;
  if (failed) {
    // The message is copied into a string at once and the C buffer freed, so it can be printed and
    // raised again below without further cleanup.
    char *msg = error_last_message();
    message = msg;
    xfree(msg);
    // Only a location that the decoder reported as not found may become pending. A retry of an
    // already pending breakpoint returns 0 here, so it neither asks the user again nor creates a
    // second pending record.
    if (!not_found || pending_bp != nullptr)
      return 0;
    // The message is shown before the question. When pending breakpoints are turned off, the
    // silent error then ends the command without printing the same text twice.
    error_output_message(nullptr, message.c_str());
    if (pending_break_support == AUTO_BOOLEAN_FALSE)
      error_silent("%s", message.c_str());
    // The user is asked in the automatic setting only; with "on" the code goes straight ahead and
    // makes the breakpoint pending.
    if (pending_break_support == AUTO_BOOLEAN_AUTO &&
        !nquery("Make breakpoint pending on future shared library load? "))
      return 0;
    pending = true;
  } else if (where.sals.empty())
    return 0;

  enum bptype type = hardwareflag ? bp_hw_breakpoint : bp_breakpoint;
  int disposition = tempflag ? disp_del : disp_donttouch;

  // A pending breakpoint has an empty position, so there is no pc at which to parse its clauses.
  // Nothing of the tail is scanned or checked on this path.
  if (pending) {
    symtab_and_line sal;
    init_sal(&sal);
    breakpoint *b = set_raw_breakpoint(sal, type);
    set_breakpoint_count(breakpoint_count + 1);
    b->number = breakpoint_count;
    // The whole argument is stored, with any "if" or "thread" clause in it. ARG cannot be null
    // here, because a null argument takes the default location, which does not report "not found".
    b->location_text = xstrdup(arg);
    b->pending = 1;
    b->disposition = disposition;
    // The flag and the terminal setting are kept because resolving the location later means
    // another call of the break family, which takes both as arguments.
    b->flag = flag;
    b->from_tty = from_tty;
    announce_breakpoint(b);
    return 2;
  }

  // Addresses come first: the tail scan parses each condition in the block that contains the
  // resolved pc.
  for (symtab_and_line &sal : where.sals)
    resolve_breakpoint_sal(&sal);
  std::vector<break_tail> tails;
  // Covers an error raised while a later tail is scanned as well as one raised during creation;
  // the conditions already in the vector are freed in either case.
  tails_guard guard{tails};
  std::vector<int> threads;
  // The same tail text is scanned afresh for every position, since the scan gets its own copy of
  // the cursor. Each breakpoint so has its own expression, with names bound in its own block, and
  // a bad clause is reported before any breakpoint exists.
  for (const symtab_and_line &sal : where.sals) {
    // -1 stands for no particular thread and remains when the tail has no "thread" clause.
    int thread = -1;
    tails.push_back(scan_break_tail(cursor, sal.pc, &thread));
    threads.push_back(thread);
  }
  create_breakpoints(where, tails, threads, type, disposition, 0, from_tty, pending_bp);
  if (where.sals.size() > 1) {
    warning("Multiple breakpoints were set.");
    warning("Use the \"delete\" command to delete unwanted breakpoints.");
  }
  return 2;
}

// Installed as breakpoint_services_hooks.break_family, the way for breakpoint code elsewhere to
// re-enter the break command, for instance with a pending breakpoint to resolve.
int break_family_hook(char *arg, int flag, int from_tty, breakpoint *pending_bp)
{
  return break_command_1(arg, flag, from_tty, pending_bp);
}

void hbreak_command(char *arg, int from_tty)
{
  break_command_1(arg, BP_HARDWAREFLAG, from_tty, nullptr);
}

void thbreak_command(char *arg, int from_tty)
{
  break_command_1(arg, BP_TEMPFLAG | BP_HARDWAREFLAG, from_tty, nullptr);
}

// DBX's "stop in" and "stop at".
void stop_command(char *, int)
{
  printf_filtered("Specify the type of breakpoint to set.\n"
                  "Usage: stop in <function | address>\n"
                  "       stop at <line>\n");
}

// Accepts a function or an address and refuses a line. "*0x1000", "main" and "A::f" pass; "12" and
// "file.c:12" print the usage text.
void stopin_command(char *arg, int from_tty)
{
  bool badInput = false;
  if (arg == nullptr)
    badInput = true;
  else if (*arg != '*') {
    // The first colon decides: a second one right after it marks a C++ scope, while a single one
    // separates a file from a line. Without a colon, a leading digit means a line number.
    const char *colon = strchr(arg, ':');
    if (colon != nullptr)
      badInput = colon[1] != ':';
    else
      badInput = isdigit(static_cast<unsigned char>(*arg)) != 0;
  }
  if (badInput)
    printf_filtered("Usage: stop in <function | address>\n");
  else
    break_command_1(arg, 0, from_tty, nullptr);
}

// The mirror image of stopin_command: "12" and "file.c:12" pass, while "main", "A::f" and
// "*0x1000" print the usage text.
void stopat_command(char *arg, int from_tty)
{
  bool badInput = false;
  if (arg == nullptr || *arg == '*')
    badInput = true;
  else {
    const char *colon = strchr(arg, ':');
    if (colon != nullptr)
      badInput = colon[1] == ':';
    else
      badInput = !isdigit(static_cast<unsigned char>(*arg));
  }
  if (badInput)
    printf_filtered("Usage: stop at <line>\n");
  else
    break_command_1(arg, 0, from_tty, nullptr);
}

/* ---------------------------------------------------------------- */
/* Watchpoints.                                                     */

// Whether the debug registers can watch LEN bytes at ADDR.
int region_ok_for_watchpoint(CORE_ADDR addr, int len)
{
  // A target that installs no such hook counts as having no usable debug registers.
  return breakpoint_hw_ops.region_ok_for_watchpoint != nullptr &&
         breakpoint_hw_ops.region_ok_for_watchpoint(addr, len);
}

// How many memory values the hardware must watch for an expression whose
// evaluation left HEAD (its result) and the chain from NEWEST down to
// MARK; 0 when it cannot watch them all.
int can_use_hardware_watchpoint(value *head, value *newest, value *mark)
{
  // Returning 0 here makes "watch" fall back to a software watchpoint and makes "rwatch" and
  // "awatch" fail.
  if (!can_use_hw_watchpoints)
    return 0;
  // The result goes in first and is skipped in the walk, so it is counted once whether or not it
  // lies on the chain. MARK itself is older than the evaluation and is not included.
  std::vector<value *> chain{head};
  for (value *v = newest; v != nullptr && v != mark; v = VALUE_NEXT(v))
    if (v != head)
      chain.push_back(v);
  int found = 0;
  // Every value the result depends on must be watchable, because a change in any of them can
  // change the result. A single register value, or one memory region the hardware refuses, makes
  // the whole answer 0.
  for (value *v : chain) {
    if (VALUE_LVAL(v) == LVAL_MEMORY) {
      // A lazy value was never read from the program, so its contents had no part in the result.
      if (VALUE_LAZY(v))
        continue;
      // Typedefs are looked through, here and for the length, so that the kind and the size are
      // those of the underlying type.
      int code = TYPE_CODE(check_typedef(VALUE_TYPE(v)));
      // A struct or array met on the way is not watched as a whole; it counts only when it is the
      // result itself. For p->x, with p, *p and the member on the chain and p in memory, the count
      // is 2: the pointer and the member.
      if (v == head || (code != TYPE_CODE_STRUCT && code != TYPE_CODE_ARRAY)) {
        CORE_ADDR addr = VALUE_ADDRESS(v) + VALUE_OFFSET(v);
        int len = TYPE_LENGTH(check_typedef(VALUE_TYPE(v)));
        if (!region_ok_for_watchpoint(addr, len))
          return 0;
        found++;
      }
    } else if (VALUE_LVAL(v) == LVAL_REGISTER || VALUE_LVAL(v) == LVAL_REGISTER_IN_FRAME)
      return 0;
    else if (VALUE_LVAL(v) != LVAL_NONE && !VALUE_MODIFIABLE(v))
      return 0;
  }
  // Also 0 when the expression reads no memory at all, such as a constant.
  return found;
}

// Without a stack there is no frame to select. Null then makes watch_command_1 parse the
// expression without a local scope.
frame_info *selected_frame_or_null()
{
  return target_has_stack() ? deprecated_safe_get_selected_frame() : nullptr;
}

// ACCESS: 0 write, 1 read, 2 access.
void watch_command_1(char *arg, int access, int from_tty)
{
  (void)from_tty;
  if (arg == nullptr || *arg == '\0')
    error_no_arg("expression to watch");
  frame_info *frame = selected_frame_or_null();
  const block *scope = nullptr;
  if (frame != nullptr)
    scope = get_frame_block(frame, nullptr);

  // A global that parsing uses to report the innermost block whose locals the expression names. It
  // is cleared first so that an earlier parse cannot make this expression look local.
  innermost_block = nullptr;
  const char *p = arg;
  expression *exp = parse_exp_1(&p, scope, 0);
  // Frees the expression if any later step raises an error; release() hands it to the breakpoint
  // at the end.
  std::unique_ptr<expression, void (*)(expression *)> exp_owner(exp, free_expression);
  const char *exp_end = p;
  std::string exp_text(arg, exp_end - arg);
  while (!exp_text.empty() && is_blank(exp_text.back()))
    exp_text.pop_back();
  // Read before the condition is parsed, since that parse may change the global. The block must be
  // that of the watched expression alone.
  const block *exp_block = innermost_block;

  // The two marks bracket the evaluation: the values between them on the chain are the ones it
  // created, which is what can_use_hardware_watchpoint inspects.
  value *mark = value_mark();
  value *val = evaluate_expression(exp);
  value *newest = value_mark();
  // The result is read now to serve as the old value of the watchpoint. It also has to be non-lazy
  // to be counted as memory the hardware must watch.
  if (VALUE_LAZY(val))
    value_fetch_lazy(val);

  expression *cond = nullptr;
  std::string cond_text;
  bool has_cond = false;
  while (is_blank(*p))
    p++;
  const char *tok = p;
  const char *end_tok = tok;
  while (*end_tok != '\0' && !is_blank(*end_tok))
    end_tok++;
  size_t toklen = end_tok - tok;
  // Accepts "i" or "if" as the clause word. The watch commands take no "thread" clause: whatever
  // remains after the condition is an error.
  if (toklen >= 1 && toklen <= 2 && strncmp(tok, "if", toklen) == 0) {
    p = *end_tok == '\0' ? end_tok : end_tok + 1;
    const char *cond_start = p;
    cond = parse_exp_1(&p, scope, 0);
    cond_text.assign(cond_start, p - cond_start);
    has_cond = true;
  }
  std::unique_ptr<expression, void (*)(expression *)> cond_owner(cond, free_expression);
  if (*p != '\0')
    error("Junk at end of command.");

  // Write access starts out as a hardware watchpoint and is changed to a software one below if the
  // hardware cannot cover the expression.
  enum bptype type = access == 1   ? bp_read_watchpoint
                     : access == 2 ? bp_acc_watchpoint
                                   : bp_hw_watchpoint;
  // A software watchpoint can notice that a value changed but not that it was read, so only
  // "watch" has a fallback.
  int mem_cnt = can_use_hardware_watchpoint(val, newest, mark);
  if (mem_cnt == 0 && type != bp_hw_watchpoint)
    error("Expression cannot be implemented with read/access watchpoint.");
  if (mem_cnt == 0)
    type = bp_watchpoint;

  // Everything that can fail has been checked; the record takes over.
  release_value(val);
  symtab_and_line sal;
  init_sal(&sal);
  breakpoint *b = set_raw_breakpoint(sal, type);
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->disposition = disp_donttouch;
  b->exp_block = exp_block;
  b->exp = exp_owner.release();
  b->exp_text = xstrdup(exp_text.c_str());
  b->cond = cond_owner.release();
  // The value was released from the chain above, so freeing back to the mark at the end does not
  // destroy it.
  b->val = val;
  if (has_cond)
    b->cond_text = xstrdup(cond_text.c_str());

  // An expression that names no locals has no block, so it is tied to no frame: watch_frame
  // becomes null_frame_id and no scope breakpoint is made.
  frame_info *watch =
      exp_block != nullptr && target_has_stack() ? block_innermost_frame(exp_block) : nullptr;
  b->watch_frame = watch != nullptr ? get_frame_id(watch) : null_frame_id;
  if (watch != nullptr) {
    frame_info *caller = get_prev_frame(watch);
    // The outermost frame has no caller, so there is no return address at which to end the
    // watchpoint.
    if (caller != nullptr) {
      // The watchpoint ends when its frame returns to the caller.
      CORE_ADDR pc = get_frame_pc(caller);
      breakpoint *scope_bp = create_internal_breakpoint(pc, bp_watchpoint_scope);
      scope_bp->enable_state = enabled;
      scope_bp->disposition = disp_del;
      // The return address can also be reached in a deeper frame when the caller is recursive.
      // Recording the caller's frame id ties the stop to this one activation.
      scope_bp->stop_frame = get_frame_id(caller);
      // The address asked for and the one actually used are kept apart, because the adjustment may
      // move the breakpoint.
      scope_bp->loc->requested_address = pc;
      scope_bp->loc->address = adjust_breakpoint_address(pc, bp_watchpoint_scope);
      // Links the watchpoint to its internal partner, so code holding the watchpoint can find the
      // breakpoint that marks the end of its scope.
      b->scope_breakpoint = scope_bp;
    }
  }
  // Frees the intermediate values of the evaluation. This has to wait until the hardware check has
  // walked them.
  value_free_to_mark(mark);
  announce_breakpoint(b);
}

void watch_command(char *arg, int from_tty)
{
  watch_command_1(arg, 0, from_tty);
}

void rwatch_command(char *arg, int from_tty)
{
  watch_command_1(arg, 1, from_tty);
}

void awatch_command(char *arg, int from_tty)
{
  watch_command_1(arg, 2, from_tty);
}

/* ---------------------------------------------------------------- */
/* Catchpoints.                                                     */

// Parses an optional "if COND" clause at *ARGP; the condition text (not
// parsed: catchpoints test no condition), or "" with none.
std::string parse_catch_condition(const char **argp, bool *has_cond)
{
  // On return *ARGP is past leading white space and past the clause, if there was one. The
  // condition takes the entire rest of the text, so nothing can follow it.
  const char *p = *argp;
  while (isspace(static_cast<unsigned char>(*p)))
    p++;
  *has_cond = false;
  std::string cond;
  // White space must follow the word, so "iffy" is left in place for the caller to treat as an
  // ordinary word. "if " with nothing after it counts as a condition with empty text.
  if (p[0] == 'i' && p[1] == 'f' && (isspace(static_cast<unsigned char>(p[2])))) {
    p += 2;
    while (isspace(static_cast<unsigned char>(*p)))
      p++;
    cond = p;
    *has_cond = true;
    p += strlen(p);
  }
  *argp = p;
  return cond;
}

// Accepts white space up to the end of the text and nothing else.
void check_end_of_catch_args(const char *p)
{
  if (*p != '\0' && !isspace(static_cast<unsigned char>(*p)))
    error("Junk at end of arguments.");
  while (isspace(static_cast<unsigned char>(*p)))
    p++;
  if (*p != '\0')
    error("Junk at end of arguments.");
}

// Used for events that have no code address, so the record is built on an empty position. The
// condition is stored as text, with no expression.
breakpoint *create_catchpoint(enum bptype type, int tempflag, const std::string &cond_text,
                              bool has_cond)
{
  symtab_and_line sal;
  init_sal(&sal);
  breakpoint *b = set_raw_breakpoint(sal, type);
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->cond = nullptr;
  if (has_cond)
    b->cond_text = xstrdup(cond_text.c_str());
  b->thread = -1;
  b->enable_state = enabled;
  b->disposition = tempflag ? disp_del : disp_donttouch;
  b->forked_pid = 0;
  announce_breakpoint(b);
  return b;
}

void catch_fork_exec(enum bptype type, int tempflag, const char *arg)
{
  bool has_cond;
  std::string cond = parse_catch_condition(&arg, &has_cond);
  check_end_of_catch_args(arg);
  create_catchpoint(type, tempflag, cond, has_cond);
}

// Both forms end in an error. The arguments are still walked, so a malformed command is reported
// as junk before the platform message is reached.
void catch_load_unload(bool load, const char *arg)
{
  bool has_cond;
  parse_catch_condition(&arg, &has_cond);
  // With no "if" at the start, the first word is taken as a library name and skipped, and a
  // condition may follow it, as in "libm.so if x".
  if (!has_cond) {
    while (isspace(static_cast<unsigned char>(*arg)))
      arg++;
    while (*arg != '\0' && !isspace(static_cast<unsigned char>(*arg)))
      arg++; // the library name
    parse_catch_condition(&arg, &has_cond);
  }
  check_end_of_catch_args(arg);
  if (load)
    error("catch of library loads not yet implemented on this platform");
  error("catch of library unloads not yet implemented on this platform");
}

// Tells the two kinds apart by the function the breakpoint sits on: "__cxa_throw" contains "throw"
// and "__cxa_begin_catch" does not. location_text must therefore keep one of these names.
int exception_catchpoint_is_throw(breakpoint *b)
{
  return b->location_text != nullptr && strstr(b->location_text, "throw") != nullptr;
}

int print_exception_catchpoint(breakpoint *b)
{
  printf_filtered(exception_catchpoint_is_throw(b) ? "\nCatchpoint %d (exception thrown)\n"
                                                   : "\nCatchpoint %d (exception caught)\n",
                  b->number);
  return stop_print_src_and_loc;
}

// *LAST_ADDR is set even when addresses are not being printed, so the caller can rely on it in
// both cases.
void print_one_exception_catchpoint(breakpoint *b, CORE_ADDR *last_addr)
{
  if (addressprint)
    ui_out_field_core_addr(uiout, "addr", b->loc->address);
  *last_addr = b->loc->address;
  ui_out_field_string(uiout, "what",
                      exception_catchpoint_is_throw(b) ? "exception throw" : "exception catch");
}

// Prints no newline; announce_breakpoint adds it after calling this.
void print_mention_exception_catchpoint(breakpoint *b)
{
  ui_out_text(uiout, exception_catchpoint_is_throw(b) ? "Catchpoint " : "Catchpoint ");
  ui_out_field_int(uiout, "bkptno", b->number);
  ui_out_text(uiout, exception_catchpoint_is_throw(b) ? " (throw)" : " (catch)");
}

// One table serves throw and catch, since its functions ask exception_catchpoint_is_throw for the
// kind. It has static storage, so breakpoints can keep a pointer to it.
breakpoint_ops exception_catchpoint_ops = {
    print_exception_catchpoint, print_one_exception_catchpoint, print_mention_exception_catchpoint};

// EVENT: 1 catch, 0 throw.
void catch_exception_command(int event, int tempflag, const char *arg)
{
  bool has_cond;
  std::string cond = parse_catch_condition(&arg, &has_cond);
  check_end_of_catch_args(arg);

  // The C++ run time's own functions, when the program has them.
  const char *func = event == 1 ? "__cxa_begin_catch" : "__cxa_throw";
  std::string location = func;
  // The decoder takes a pointer to writable text, so it is given this local copy rather than the
  // string literal.
  char *cursor = &location[0];
  // Starts out empty, so that a failed decoding leaves a count of 0 and a null pointer, and
  // control reaches the warning below.
  sal_list sals{nullptr, 0};
  int not_found = 0;
  // A program without the C++ run time simply has no such function; any
  // other failure of the decoder is reported.
  if (catch_error([&] { sals = decode_line_1(&cursor, 1, nullptr, 0, nullptr, &not_found); }) &&
      !not_found)
    error_silent("%s", std::unique_ptr<char, void (*)(void *)>(error_last_message(), xfree).get());
  // Only the first position is used if the decoder returns several. It is copied before its array
  // is freed.
  if (sals.nelts > 0) {
    symtab_and_line sal = sals.sals[0];
    xfree(sals.sals);
    resolve_sal_pc(&sal);
    // To the rest of the debugger this is an ordinary breakpoint on the run-time function. The
    // operations table makes it appear as a catchpoint, and must be set before the announcement or
    // that would read "Breakpoint N".
    breakpoint *b = set_raw_breakpoint(sal, bp_breakpoint);
    set_breakpoint_count(breakpoint_count + 1);
    b->number = breakpoint_count;
    if (has_cond)
      b->cond_text = xstrdup(cond.c_str());
    b->thread = -1;
    b->location_text = xstrdup(func);
    b->enable_state = enabled;
    b->disposition = tempflag ? disp_del : disp_donttouch;
    b->ops = &exception_catchpoint_ops;
    announce_breakpoint(b);
    return;
  }
  xfree(sals.sals);
  // No target here reports exception events itself.
  warning("Unsupported with this platform/compiler combination.");
}

// TEMPFLAG: 0 catch, 1 tcatch.
void catch_command_1(char *arg, int tempflag, int from_tty)
{
  (void)from_tty;
  if (arg == nullptr)
    error("Catch requires an event name.");
  const char *p = arg;
  while (isspace(static_cast<unsigned char>(*p)))
    p++;
  // The event name ends at the first character that is not a letter, digit or underscore; the rest
  // goes to the handler of the event.
  const char *name = p;
  while (isalnum(static_cast<unsigned char>(*p)) || *p == '_')
    p++;
  size_t len = p - name;
  if (len == 0)
    error("catch requires an event");
  const char *rest = p;

  // The order decides what an abbreviation means, since the first match wins: "t" and "thr" give
  // throw, "thre" gives thread_start, "e" and "ex" give exit, and exec needs at least "exe".
  // Moving an entry changes these meanings.
  static const char *const keywords[] = {
      "signal", "catch", "throw", "thread_start", "thread_exit", "thread_join", "start",
      "exit",   "fork",  "vfork", "exec",         "load",        "unload"};
  const char *which = nullptr;
  // Only the typed length is compared. A name longer than the keyword still fails, because the
  // keyword's terminator differs from the extra character.
  for (const char *kw : keywords)
    if (strncmp(kw, name, len) == 0) {
      which = kw;
      break;
    }
  if (which == nullptr)
    error("Unknown event kind specified for catch");
  // A std::string, so that the comparisons below look at the text and not at pointers. Keywords
  // known to the table but without a branch here end in the "not yet implemented" error.
  std::string kw = which;
  if (kw == "catch")
    catch_exception_command(1, tempflag, rest);
  else if (kw == "throw")
    catch_exception_command(0, tempflag, rest);
  else if (kw == "fork")
    catch_fork_exec(bp_catch_fork, tempflag, rest);
  else if (kw == "vfork")
    catch_fork_exec(bp_catch_vfork, tempflag, rest);
  else if (kw == "exec")
    catch_fork_exec(bp_catch_exec, tempflag, rest);
  else if (kw == "load")
    catch_load_unload(true, rest);
  else if (kw == "unload")
    catch_load_unload(false, rest);
  else
    error("Catch of %s not yet implemented", which);
}

void catch_command(char *arg, int from_tty)
{
  catch_command_1(arg, 0, from_tty);
}

void tcatch_command(char *arg, int from_tty)
{
  catch_command_1(arg, 1, from_tty);
}

/* ---------------------------------------------------------------- */
/* rbreak.                                                          */

// Runs the cleanups that delete the breakpoints of an asynchronous
// "until LOCATION" once the program has stopped.
void until_break_continuation(continuation_arg *arg)
{
  // The pointer is the cleanup mark that until_break_command stored. It is read before the
  // argument, which was allocated there with xmalloc, is freed.
  cleanup *mark = static_cast<cleanup *>(arg->data.pointer);
  xfree(arg);
  do_exec_cleanups(mark);
}

void rbreak_command(char *regexp, int from_tty)
{
  search_match *matches = nullptr;
  search_symbols(regexp, DOMAIN_SEARCH_FUNCTIONS, 0, nullptr, &matches);
  // Registered at once, so the match list is freed even if setting one of the breakpoints raises
  // an error.
  cleanup *old_chain = make_cleanup_free_search_symbols(matches);
  for (search_match *p = matches; p != nullptr; p = p->next) {
    // A match without a minimal symbol has full debug information, so its file is known and can be
    // part of the location.
    if (p->msymbol == nullptr) {
      // Gives a location such as a.c:'foo'. The file selects the right one among static functions
      // of the same name, and the quotes keep a C++ name with colons or parentheses in one piece.
      std::string location =
          std::string(p->symtab->filename) + ":'" + SYMBOL_LINKAGE_NAME(p->symbol) + "'";
      break_command(&location[0], from_tty);
      // The function as "info functions" lists it.
      if (p->block == STATIC_BLOCK)
        printf_filtered("static ");
      type_print(SYMBOL_TYPE(p->symbol), SYMBOL_PRINT_NAME(p->symbol), kiv_stdout, 0);
      printf_filtered(";\n");
    } else {
      // A minimal symbol has no source file to qualify it, so the bare linkage name is the
      // location.
      std::string location = SYMBOL_LINKAGE_NAME(p->msymbol);
      break_command(&location[0], from_tty);
      printf_filtered("<function, no debug info> %s;\n", SYMBOL_PRINT_NAME(p->msymbol));
    }
  }
  do_cleanups(old_chain);
}

// "set breakpoint" without a subcommand does nothing; the prefix command needs a function all the
// same.
void set_breakpoint_cmd(char *, int)
{
}

// "show breakpoint" alone lists every setting registered under the prefix.
void show_breakpoint_cmd(char *args, int from_tty)
{
  cmd_show_list(breakpoint_show_cmdlist, from_tty, "");
  (void)args;
}

} // namespace

/* ---------------------------------------------------------------- */
/* Entry points.                                                    */

void resolve_sal_pc(symtab_and_line *sal)
{
  // A pc of 0 means "not resolved yet". A position that already has a pc keeps it, one with a file
  // and line is looked up, and a line without any file cannot be resolved.
  if (sal->pc == 0 && sal->symtab == nullptr && sal->line != 0)
    error("No line %d in the current file.", sal->line);
  if (sal->pc == 0 && sal->symtab != nullptr) {
    CORE_ADDR pc;
    if (!find_line_pc(sal->symtab, sal->line, &pc))
      error("No line %d in file \"%s\".", sal->line, sal->symtab->filename);
    sal->pc = pc;
  }
  // The section is filled in when the position has a file but no section. It comes from the
  // function containing the pc, or from the nearest minimal symbol when no function symbol is
  // found.
  if (sal->section == nullptr && sal->symtab != nullptr) {
    symbol *sym = find_pc_function(sal->pc);
    if (sym != nullptr) {
      // Makes sure the symbol has its section filled in before the section is read from it.
      fixup_symbol_section(sym, sal->symtab->objfile);
      sal->section = SYMBOL_KOX_SECTION(sym);
    } else {
      minimal_symbol *msym = lookup_minimal_symbol_by_pc(sal->pc);
      if (msym != nullptr)
        sal->section = SYMBOL_KOX_SECTION(msym);
    }
  }
}

// Tells the front-end hook first, then the event observers, and finally prints the message. A
// print_mention of the breakpoint's own replaces the message chosen by type.
void announce_breakpoint(breakpoint *b)
{
  if (deprecated_create_breakpoint_hook != nullptr)
    deprecated_create_breakpoint_hook(b);
  breakpoint_create_event(b->number);
  // Cleared only for ordinary and hardware breakpoints under the machine interface, which get no
  // text from here at all.
  bool say_newline = true;
  if (b->ops != nullptr && b->ops->print_mention != nullptr)
    b->ops->print_mention(b);
  else
    switch (b->type) {
    case bp_none: printf_filtered("(apparently deleted?) Eventpoint %d: ", b->number); break;
    case bp_watchpoint:
    case bp_hw_watchpoint:
    case bp_read_watchpoint:
    case bp_acc_watchpoint: {
      const char *text = b->type == bp_watchpoint      ? "Watchpoint "
                         : b->type == bp_hw_watchpoint ? "Hardware watchpoint "
                         : b->type == bp_read_watchpoint
                             ? "Hardware read watchpoint "
                             : "Hardware access (read/write) watchpoint ";
      const char *tuple = b->type == bp_read_watchpoint  ? "hw-rwpt"
                          : b->type == bp_acc_watchpoint ? "hw-awpt"
                                                         : "wpt";
      ui_out_text(uiout, text);
      // The tuple's end and the stream's deletion are both registered from this point, so one
      // do_cleanups runs them in reverse order: the stream is deleted, then the tuple is closed.
      cleanup *c = make_cleanup_ui_out_tuple_begin_end(uiout, tuple);
      ui_out_field_int(uiout, "number", b->number);
      ui_out_text(uiout, ": ");
      // The expression is printed into a temporary stream so that it can be emitted as the single
      // field "exp".
      ui_stream *stb = ui_out_stream_new(uiout);
      make_cleanup_ui_out_stream_delete(stb);
      print_watched_expression(b, stb->stream);
      ui_out_field_stream(uiout, "exp", stb);
      do_cleanups(c);
      break;
    }
    case bp_breakpoint:
    case bp_hw_breakpoint:
      if (ui_out_is_mi_like_p(uiout)) {
        say_newline = false;
        break;
      }
      printf_filtered(b->type == bp_breakpoint ? "Breakpoint %d"
                                               : "Hardware assisted breakpoint %d",
                      b->number);
      // A pending breakpoint has no address worth showing, so the location text stands in for it.
      if (b->pending)
        printf_filtered(" (%s) pending.", b->location_text);
      else {
        if (addressprint || b->source_file == nullptr) {
          printf_filtered(" at ");
          print_address_numeric(b->loc->address, 1, kiv_stdout);
        }
        if (b->source_file != nullptr)
          printf_filtered(": file %s, line %d.", b->source_file, b->line_number);
      }
      break;
    case bp_catch_load:
    case bp_catch_unload:
      printf_filtered("Catchpoint %d (%s %s)", b->number,
                      b->type == bp_catch_load ? "load" : "unload",
                      b->library_name != nullptr ? b->library_name : "<any library>");
      break;
    case bp_catch_fork:
    case bp_catch_vfork:
      printf_filtered("Catchpoint %d (%s)", b->number, b->type == bp_catch_fork ? "fork" : "vfork");
      break;
    case bp_catch_exec: printf_filtered("Catchpoint %d (exec)", b->number); break;
    case bp_catch_catch:
    case bp_catch_throw:
      printf_filtered("Catchpoint %d (%s)", b->number,
                      b->type == bp_catch_catch ? "catch" : "throw");
      break;
    // Other types add no text of their own; the newline below is still printed outside the machine
    // interface.
    default: break;
    }
  if (say_newline && !ui_out_is_mi_like_p(uiout))
    printf_filtered("\n");
}

void break_command(char *arg, int from_tty)
{
  break_command_1(arg, 0, from_tty, nullptr);
}

void tbreak_command(char *arg, int from_tty)
{
  break_command_1(arg, BP_TEMPFLAG, from_tty, nullptr);
}

// watch_command has internal linkage in the unnamed namespace. This wrapper and the two after it
// make the watch commands callable from other source files.
void watch_command_wrapper(char *arg, int from_tty)
{
  watch_command(arg, from_tty);
}

void rwatch_command_wrapper(char *arg, int from_tty)
{
  rwatch_command(arg, from_tty);
}

void awatch_command_wrapper(char *arg, int from_tty)
{
  awatch_command(arg, from_tty);
}

// Returns 0 when an error was caught, 1 when the location gave no position and 2 when the
// breakpoints were made. Condition and thread arrive as separate arguments, so no text may follow
// the location, and an unknown location fails instead of becoming pending.
int kiv_breakpoint(char *location, char *condition, int hardwareflag, int tempflag, int thread,
                   int ignore_count)
{
  int result = 1;
  bool failed = catch_error([&] {
    decoded_location where;
    char *cursor = location;
    parse_breakpoint_sals(&cursor, &where, nullptr);
    if (where.sals.empty())
      return;
    // The cursor is still null when LOCATION was null and the default location was used.
    if (cursor != nullptr && *cursor != '\0')
      error("Garbage %s following breakpoint address", cursor);
    for (symtab_and_line &sal : where.sals)
      resolve_breakpoint_sal(&sal);
    // Sized in advance, so every position has an entry even when there is no condition;
    // create_breakpoints indexes it for each one.
    std::vector<break_tail> tails(where.sals.size());
    tails_guard guard{tails};
    if (condition != nullptr)
      for (size_t i = 0; i < where.sals.size(); i++) {
        // Restarted for each position because the parser moves the pointer. Each breakpoint needs
        // its own expression, parsed in the block at its own pc.
        const char *arg = condition;
        tails[i].cond = parse_exp_1(&arg, block_for_pc(where.sals[i].pc), 0);
        if (*arg != '\0')
          error("Garbage %s follows condition", arg);
        tails[i].cond_text = condition;
        tails[i].has_cond = true;
      }
    std::vector<int> threads(where.sals.size(), thread);
    create_breakpoints(where, tails, threads, hardwareflag ? bp_hw_breakpoint : bp_breakpoint,
                       tempflag ? disp_del : disp_donttouch, ignore_count, 0, nullptr);
    // Reached only after every breakpoint has been created; an error before this point leaves
    // through catch_error and gives 0.
    result = 2;
  });
  return failed ? 0 : result;
}

void until_break_command(char *arg, int from_tty, int anywhere)
{
  (void)from_tty;
  frame_info *selected = get_selected_frame();
  frame_info *caller = get_prev_frame(selected);
  clear_proceed_status();

  if (arg == nullptr || *arg == '\0')
    error_no_arg("a location");
  char *cursor = arg;
  sal_list sals = default_breakpoint_valid
                      ? decode_line_1(&cursor, 1, default_breakpoint_symtab,
                                      default_breakpoint_line, nullptr, nullptr)
                      : decode_line_1(&cursor, 1, nullptr, 0, nullptr, nullptr);
  // Frees the decoder's array on each way out, including the errors below; the single position is
  // copied out of it.
  std::unique_ptr<symtab_and_line, void (*)(void *)> sals_owner(sals.sals, xfree);
  // The run needs one destination, so a location that matches several places is refused as well as
  // one that matches none.
  if (sals.nelts != 1)
    error("Couldn't get information on specified line.");
  symtab_and_line sal = sals.sals[0];
  if (*cursor != '\0')
    error("Junk at end of arguments.");
  resolve_sal_pc(&sal);

  // The breakpoints go when the program stops: at once after a
  // synchronous run, else when the command's continuation runs.
  bool async = target_can_async_p() != 0;
  // Ordinary cleanups run when the command ends, which in an asynchronous run would be while the
  // program is still going. The exec cleanups wait until the continuation runs them.
  auto delete_later = [async](breakpoint *b) {
    return async ? make_exec_cleanup_delete_breakpoint(b) : make_cleanup_delete_breakpoint(b);
  };
  // With ANYWHERE zero the stop counts only in the selected frame, so a recursive call reaching
  // the same line does not end the run. The null frame id lifts that restriction.
  breakpoint *b =
      set_momentary_breakpoint(sal, anywhere ? null_frame_id : get_frame_id(selected), bp_until);
  // The mark returned by the first registration. Running the cleanups back to it also covers the
  // caller's breakpoint, which is registered later.
  cleanup *old_chain = delete_later(b);
  if (async) {
    // Heap memory, because it has to outlive this function; until_break_continuation frees it. It
    // is registered before the program is resumed.
    continuation_arg *mark = static_cast<continuation_arg *>(xmalloc(sizeof(continuation_arg)));
    mark->next = nullptr;
    mark->data.pointer = old_chain;
    add_continuation(until_break_continuation, mark);
  }
  // Returning to the caller ends the run too.
  if (caller != nullptr) {
    // The lookup supplies file and line, but its pc is that of the line's start. The breakpoint
    // has to be at the exact return address, so the pc is put back.
    symtab_and_line caller_sal = find_pc_line(get_frame_pc(caller), 0);
    caller_sal.pc = get_frame_pc(caller);
    delete_later(set_momentary_breakpoint(caller_sal, get_frame_id(caller), bp_until));
  }
  // The address of all one bits asks to resume where the program stopped, and the default signal
  // setting leaves signal delivery as it is.
  proceed(static_cast<CORE_ADDR>(-1), TARGET_SIGNAL_DEFAULT, 0);
  // In the asynchronous case the program may still be running here, so the breakpoints are left
  // for the continuation to delete.
  if (!async)
    do_cleanups(old_chain);
}

void _initialize_breakcmds(void)
{
  // These hooks let the shared breakpoint code call into this module. The one named resolve_sal_pc
  // receives resolve_breakpoint_sal, which also corrects the line, and not the plain function of
  // that name.
  breakpoint_services_hooks.announce_breakpoint = announce_breakpoint;
  breakpoint_services_hooks.resolve_sal_pc = resolve_breakpoint_sal;
  breakpoint_services_hooks.break_family = break_family_hook;

  cmd_entry *c;
  c = add_com("break", class_breakpoint, break_command,
              "Set breakpoint at specified line or function.\n"
              "Argument may be line number, function name, or \"*\" and an address.\n"
              "If line number is specified, break at start of code for that line.\n"
              "If function is specified, break at start of code for that function.\n"
              "If an address is specified, break at that exact address.\n"
              "With no arg, uses current execution address of selected stack frame.\n"
              "This is useful for breaking on return to a stack frame.\n\n"
              "Multiple breakpoints at one place are permitted, and useful if conditional.\n\n"
              "break ... if <cond> sets condition <cond> on the breakpoint as it is created.\n\n"
              "Do \"help breakpoints\" for info on other commands dealing with breakpoints.");
  set_cmd_completer(c, location_completer);
  // Explicit aliases fix these short forms to "break", whatever other commands begin with the same
  // letters.
  add_com_alias("b", "break", class_run, 1);
  add_com_alias("br", "break", class_run, 1);
  add_com_alias("bre", "break", class_run, 1);
  add_com_alias("brea", "break", class_run, 1);
  if (xdb_commands)
    add_com_alias("ba", "break", class_breakpoint, 1);

  c = add_com("tbreak", class_breakpoint, tbreak_command,
              "Set a temporary breakpoint.  Args like \"break\" command.\n"
              "Like \"break\" except the breakpoint is only temporary,\n"
              "so it will be deleted when hit.  Equivalent to \"break\" followed\n"
              "by using \"enable delete\" on the breakpoint number.");
  set_cmd_completer(c, location_completer);
  c = add_com("hbreak", class_breakpoint, hbreak_command,
              "Set a hardware assisted  breakpoint. Args like \"break\" command.\n"
              "Like \"break\" except the breakpoint requires hardware support,\n"
              "some target hardware may not have this support.");
  set_cmd_completer(c, location_completer);
  c = add_com("thbreak", class_breakpoint, thbreak_command,
              "Set a temporary hardware assisted breakpoint. Args like \"break\" command.\n"
              "Like \"hbreak\" except the breakpoint is only temporary,\n"
              "so it will be deleted when hit.");
  set_cmd_completer(c, location_completer);

  if (dbx_commands) {
    // The prefix owns stoplist, to which "in" and "at" are then added. The group exists only when
    // DBX commands were asked for by the time this runs.
    add_prefix_cmd("stop", class_breakpoint, stop_command,
                   "Break in function/address or break at a line in the current file.", &stoplist,
                   "stop ", 1, &cmdlist);
    add_cmd("in", class_breakpoint, stopin_command, "Break in function or address.\n", &stoplist);
    add_cmd("at", class_breakpoint, stopat_command, "Break at a line in the current file.\n",
            &stoplist);
  }

  c = add_com("watch", class_breakpoint, watch_command,
              "Set a watchpoint for an expression.\n"
              "A watchpoint stops execution of your program whenever the value of\n"
              "an expression changes.");
  set_cmd_completer(c, location_completer);
  c = add_com("rwatch", class_breakpoint, rwatch_command,
              "Set a read watchpoint for an expression.\n"
              "A watchpoint stops execution of your program whenever the value of\n"
              "an expression is read.");
  set_cmd_completer(c, location_completer);
  c = add_com("awatch", class_breakpoint, awatch_command,
              "Set a watchpoint for an expression.\n"
              "A watchpoint stops execution of your program whenever the value of\n"
              "an expression is either read or written.");
  set_cmd_completer(c, location_completer);

  add_com("catch", class_breakpoint, catch_command,
          "Set catchpoints to catch events.\n"
          "Raised signals may be caught:\n"
          "\tcatch signal              - all signals\n"
          "\tcatch signal <signame>    - a particular signal\n"
          "Raised exceptions may be caught:\n"
          "\tcatch throw               - all exceptions, when thrown\n"
          "\tcatch throw <exceptname>  - a particular exception, when thrown\n"
          "\tcatch catch               - all exceptions, when caught\n"
          "\tcatch catch <exceptname>  - a particular exception, when caught\n"
          "Thread or process events may be caught:\n"
          "\tcatch thread_start        - any threads, just after creation\n"
          "\tcatch thread_exit         - any threads, just before expiration\n"
          "\tcatch thread_join         - any threads, just after joins\n"
          "Process events may be caught:\n"
          "\tcatch start               - any processes, just after creation\n"
          "\tcatch exit                - any processes, just before expiration\n"
          "\tcatch fork                - calls to fork()\n"
          "\tcatch vfork               - calls to vfork()\n"
          "\tcatch exec                - calls to exec()\n"
          "Dynamically-linked library events may be caught:\n"
          "\tcatch load                - loads of any library\n"
          "\tcatch load <libname>      - loads of a particular library\n"
          "\tcatch unload              - unloads of any library\n"
          "\tcatch unload <libname>    - unloads of a particular library\n"
          "The act of your program's execution stopping may also be caught:\n"
          "\tcatch stop\n\n"
          "C++ exceptions may be caught:\n"
          "\tcatch throw               - all exceptions, when thrown\n"
          "\tcatch catch               - all exceptions, when caught\n\n"
          "Do \"help set follow-fork-mode\" for info on debugging your program\n"
          "after a fork or vfork is caught.\n\n"
          "Do \"help breakpoints\" for info on other commands dealing with breakpoints.");
  add_com("tcatch", class_breakpoint, tcatch_command,
          "Set temporary catchpoints to catch events.\n"
          "Args like \"catch\" command.\n"
          "Like \"catch\" except the catchpoint is only temporary,\n"
          "so it will be deleted when hit.");

  // The setting is read when a watchpoint is created, in can_use_hardware_watchpoint, so changing
  // it does not convert existing ones.
  add_setshow_zinteger_cmd(
      "can-use-hw-watchpoints", class_support, &can_use_hw_watchpoints,
      "Set debugger's willingness to use watchpoint hardware.",
      "Show debugger's willingness to use watchpoint hardware.",
      "If zero, the debugger will not use hardware for new watchpoints, even "
      "if\nsuch is available.  (However, any hardware watchpoints that were\n"
      "created before setting this to nonzero, will continue to use watchpoint\n"
      "hardware.)",
      "Debugger's willingness to use watchpoint hardware is %s.", nullptr, nullptr, &setlist,
      &showlist);

  add_prefix_cmd("breakpoint", class_maintenance, set_breakpoint_cmd,
                 "Breakpoint specific settings\n"
                 "Configure various breakpoint-specific variables such as\n"
                 "pending breakpoint behavior",
                 &breakpoint_set_cmdlist, "set breakpoint ", 0, &setlist);
  add_prefix_cmd("breakpoint", class_maintenance, show_breakpoint_cmd,
                 "Breakpoint specific settings\n"
                 "Configure various breakpoint-specific variables such as\n"
                 "pending breakpoint behavior",
                 &breakpoint_show_cmdlist, "show breakpoint ", 0, &showlist);
  // The three values match the cases in break_command_1: "off" makes an unknown location an error,
  // "on" makes it pending at once, and "auto" asks.
  add_setshow_auto_boolean_cmd(
      "pending", no_class, &pending_break_support,
      "Set debugger's behavior regarding pending breakpoints.",
      "Show debugger's behavior regarding pending breakpoints.",
      "If on, an unrecognized breakpoint location will cause the debugger to create a\n"
      "pending breakpoint.  If off, an unrecognized breakpoint location results in\n"
      "an error.  If auto, an unrecognized breakpoint location results in a\n"
      "user-query to see if a pending breakpoint should be created.",
      "Debugger's behavior regarding pending breakpoints is %s.", nullptr, nullptr,
      &breakpoint_set_cmdlist, &breakpoint_show_cmdlist);

  add_com("rbreak", class_breakpoint, rbreak_command,
          "Set a breakpoint for all functions matching REGEXP.");

  _initialize_break_cmd_manage();
}
