// Tracepoints: the table, the action lists and the commands that define,
// list, change, save and delete them, and the "info scope" command.
#include "debugger/targets/trace/tracepoint.h"

#include <string>

#include "debugger/symbols/block.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/xmalloc.h"
#include "cordovan/history.h"
#include "cordovan/tilde.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/kiv-events.h"
#include "debugger/command/top.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/trace/ax-kiv.h"
#include "debugger/targets/trace/ax.h"
#include "debugger/targets/trace/trace-run.h"
#include "debugger/targets/trace/trace-frame.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Accepts raw and pseudo registers alike, numbered in one sequence: with 16 raw and 4 pseudo
// registers, 0 to 19 are looked up and 20 gives "?". The range is tested while regno is still a
// long, so the cast to int can't turn a huge value into a valid number. A register with a null or
// empty name also gives "?", so callers can pass the result straight to "%s".
const char *register_name_or_unknown(long regno)
{
  const char *name = nullptr;
  if (regno >= 0 &&
      regno < kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch))
    name = kivarch_register_name(current_kivarch, static_cast<int>(regno));
  return name != nullptr && *name != '\0' ? name : "?";
}

} // namespace

// Finishes the sentence "Symbol NAME is " that scope_info_command has begun. Cases that break
// share the ending that adds the length; cases that return early must print their own full stop
// and newline. The result is 1 for a symbol that counts as described and 0 for an unknown class,
// which the caller then takes off its count.
int describe_scope_symbol(symbol *sym, ui_file *stream)
{
  switch (SYMBOL_CLASS(sym)) {
  case LOC_CONSTANT:
    fprintf_filtered(stream, "a constant with value %ld (0x%lx)", (long)SYMBOL_VALUE(sym),
                     (unsigned long)SYMBOL_VALUE(sym));
    break;
  case LOC_CONST_BYTES: {
    fprintf_filtered(stream, "constant bytes: ");
    if (SYMBOL_TYPE(sym) != nullptr && SYMBOL_VALUE_BYTES(sym) != nullptr) {
      // The byte array carries no length of its own, so the size comes from the type.
      // check_typedef resolves a typedef first, so that the length is that of the underlying type.
      int length = TYPE_LENGTH(check_typedef(SYMBOL_TYPE(sym)));
      // The cast through unsigned char stops sign extension: where char is signed, a byte of 0xff
      // would otherwise print as ffffffff instead of ff.
      for (int i = 0; i < length; i++)
        fprintf_filtered(stream, " %02x", (unsigned)(unsigned char)SYMBOL_VALUE_BYTES(sym)[i]);
    }
    break;
  }
  case LOC_STATIC:
    fprintf_filtered(stream, "in static storage at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, stream);
    break;
  case LOC_IN_REGISTER:
    fprintf_filtered(stream, "a local variable in register $%s",
                     register_name_or_unknown(SYMBOL_VALUE(sym)));
    break;
  case LOC_ARGUMENT:
  case LOC_FRAME_ARGUMENT:
    fprintf_filtered(stream, "an argument at stack/frame offset %ld", (long)SYMBOL_VALUE(sym));
    break;
  case LOC_REF_ARG:
    fprintf_filtered(stream, "a reference argument at offset %ld", (long)SYMBOL_VALUE(sym));
    break;
  case LOC_REG_ARGUMENT:
    fprintf_filtered(stream, "an argument in register $%s",
                     register_name_or_unknown(SYMBOL_VALUE(sym)));
    break;
  case LOC_REGPARM_ADDR:
    fprintf_filtered(stream, "the address of an argument, in register $%s",
                     register_name_or_unknown(SYMBOL_VALUE(sym)));
    break;
  case LOC_LOCAL:
    fprintf_filtered(stream, "a local variable at frame offset %ld", (long)SYMBOL_VALUE(sym));
    break;
  case LOC_TYPE_NAME: fprintf_filtered(stream, "a typedef.\n"); return 1;
  case LOC_CODE_LABEL:
    fprintf_filtered(stream, "a label at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, stream);
    break;
  case LOC_FUNCTION_BLOCK:
    fprintf_filtered(stream, "a function at address ");
    // The start of the function's block is preferred; the symbol's own address serves when no
    // block is attached.
    print_address_numeric(SYMBOL_BLOCK_VALUE(sym) != nullptr ? BLOCK_START(SYMBOL_BLOCK_VALUE(sym))
                                                             : SYMBOL_VALUE_ADDRESS(sym),
                          1, stream);
    break;
  case LOC_BASEREG:
    fprintf_filtered(stream, "a variable at offset %ld from register $%s", (long)SYMBOL_VALUE(sym),
                     register_name_or_unknown(SYMBOL_BASEREG(sym)));
    break;
  case LOC_BASEREG_ARGUMENT:
    fprintf_filtered(stream, "an argument at offset %ld from register $%s", (long)SYMBOL_VALUE(sym),
                     register_name_or_unknown(SYMBOL_BASEREG(sym)));
    break;
  case LOC_UNRESOLVED: {
    // The symbol itself holds no address here, so it is looked up by linkage name among the
    // minimal symbols, and the address printed is that of the match.
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(sym), nullptr, nullptr);
    if (msym == nullptr) {
      fprintf_filtered(stream, "Unresolved Static");
    } else {
      fprintf_filtered(stream, "static storage at address ");
      print_address_numeric(SYMBOL_VALUE_ADDRESS(msym), 1, stream);
    }
    break;
  }
  case LOC_THREAD_LOCAL_STATIC: fprintf_filtered(stream, "HP thread local static "); break;
  case LOC_OPTIMIZED_AWAY: fprintf_filtered(stream, "optimized out.\n"); return 1;
  case LOC_INDIRECT_STATIC:
    fprintf_filtered(stream, "extern (local indirect) at address ");
    print_address_numeric(SYMBOL_VALUE_ADDRESS(sym), 1, stream);
    break;
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT:
    // Computed locations are described by the symbol's own operations table. Both the table and
    // its describe_location entry may be null, and the fixed text then stands in.
    if (SYMBOL_OPS(sym) != nullptr && SYMBOL_OPS(sym)->describe_location != nullptr)
      SYMBOL_OPS(sym)->describe_location(sym, stream);
    else
      fprintf_filtered(stream, "a variable with an unknown location");
    break;
  default:
    fprintf_filtered(stream, "a bogus symbol, class %d.\n", (int)SYMBOL_CLASS(sym));
    return 0;
  }
  // Common ending for the cases that broke out of the switch. A symbol without a type has no
  // length to report, so the line just ends.
  if (SYMBOL_TYPE(sym) != nullptr)
    fprintf_filtered(stream, ", length %d.\n", (int)TYPE_LENGTH(check_typedef(SYMBOL_TYPE(sym))));
  else
    fprintf_filtered(stream, ".\n");
  return 1;
}

// "info scope LOCATION": the symbols of the innermost block at the
// location and of every enclosing block up to the function's own.
void scope_info_command(char *args, int)
{
  if (args == nullptr || *args == '\0')
    error("requires an argument (function, line or *addr) to define a scope");

  std::string text(args);
  char *p = args;
  sal_list sals = decode_line_1(&p, 1, nullptr, 0, nullptr, nullptr);
  if (sals.nelts == 0) {
    xfree(sals.sals);
    return;
  }
  // The first location is used even when the text matches several. It is copied by value, because
  // the array it comes from is freed on the next line.
  symtab_and_line sal = sals.sals[0];
  xfree(sals.sals);
  // A location given as a line can come back with its symtab and line but a pc of 0. The block
  // lookup below needs a code address, so the line is translated here, and a line without code
  // ends the command.
  if (sal.pc == 0 && sal.symtab != nullptr) {
    CORE_ADDR pc;
    if (find_line_pc(sal.symtab, sal.line, &pc))
      sal.pc = pc;
    else
      error("No line %d in file \"%s\".", sal.line, sal.symtab->filename);
  }

  // The count and the heading flag are kept apart because the count can fall back to 0 after the
  // heading was printed. Testing the count alone would print the heading a second time.
  int count = 0;
  bool heading_shown = false;
  // Goes outward from the innermost block. The test at the bottom stops after the function's
  // outermost block has been listed, so the file-level blocks around it are left out.
  for (block *b = block_for_pc(sal.pc); b != nullptr; b = BLOCK_SUPERBLOCK(b)) {
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym)
    {
      QUIT;
      // Once, even when a symbol of unknown class took back its count.
      if (!heading_shown)
        printf_filtered("Scope for %s:\n", text.c_str());
      heading_shown = true;
      count++;
      const char *name = SYMBOL_PRINT_NAME(sym);
      if (name == nullptr || *name == '\0')
        continue;
      printf_filtered("Symbol %s is ", name);
      // A return of 0 undoes the increment above. If all symbols found are of unknown class, the
      // count ends at 0 and the closing "no locals or arguments" message appears as well.
      if (!describe_scope_symbol(sym, kiv_stdout))
        count--;
    }
    if (BLOCK_FUNCTION(b) != nullptr)
      break;
  }
  if (count <= 0)
    printf_filtered("Scope for %s contains no locals or arguments.\n", text.c_str());
}

// ---------------------------------------------------------------------
// The table.

tracepoint *tracepoint_chain = nullptr;

namespace {

struct tracepoint_state {
  int counter = 0; // the number of the last tracepoint created
};

// The state is a function-local static, so it is constructed on the first call and is valid
// however early in start-up that call comes.
tracepoint_state &tps()
{
  static tracepoint_state state;
  return state;
}

// Skips blanks and tabs but no other white space. The terminating null is neither, so the scan
// can't leave the string.
const char *skip_white(const char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

// Same scan for writable text, so that callers which hand the position on as a char ** need no
// cast.
char *skip_white(char *p)
{
  while (*p == ' ' || *p == '\t')
    p++;
  return p;
}

} // namespace

// This is the highest number handed out, not how many tracepoints exist. Deleting doesn't lower
// it: after setting 1, 2 and 3 and deleting 2, it still returns 3, so numbers aren't reused within
// a session.
int tracepoint_count(void)
{
  return tps().counter;
}

// Updates the counter and the convenience variable $tpnum together. Code that changes the counter
// should go through here, or expressions using $tpnum will see an old number.
void note_tracepoint_count(int num)
{
  tps().counter = num;
  set_internalvar(lookup_internalvar("tpnum"), value_from_longest(builtin_type_int, num));
}

// Returns null when the number was never given out or its tracepoint has been deleted.
tracepoint *find_tracepoint_by_number(int num)
{
  for (tracepoint *t = tracepoint_chain; t != nullptr; t = t->next)
    if (t->number == num)
      return t;
  return nullptr;
}

// Creates a tracepoint and links it into the chain, which then owns it until delete_tracepoint.
// The number and the address text are not filled in here; tp_set_command does that right
// afterwards.
tracepoint *new_tracepoint_at(const symtab_and_line &sal)
{
  tracepoint *t = new tracepoint;
  t->address = sal.pc;
  if (sal.symtab != nullptr && sal.symtab->filename != nullptr)
    t->source_file = sal.symtab->filename;
  t->section = sal.section;
  // The language and input radix in force now are recorded with the tracepoint, since the user may
  // change both settings later.
  t->language = current_language != nullptr ? current_language->language : 0;
  t->input_radix = static_cast<int>(input_radix);
  t->line_number = sal.line;
  // Appends at the tail, so the chain stays in order of creation and listings come out in
  // ascending number. Working on the address of the link lets an empty chain take the same path as
  // a filled one.
  tracepoint **tail = &tracepoint_chain;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = t;
  return t;
}

// Drops the action lines but leaves step_count alone; a caller that starts a new list has to reset
// that itself, as tp_actions_command does.
void free_actions(tracepoint *t)
{
  t->actions.clear();
}

// Parses one tracepoint number at *arg and moves *arg past it. With multi_p the text may be a
// range, which is delivered one number per call. With optional_p a missing number means the last
// tracepoint set; without it that is an error. A bad or unknown number prints a message and
// returns null instead of raising an error, so a caller working through a list can go on to the
// next one.
tracepoint *get_tracepoint_by_number(char **arg, int multi_p, int optional_p)
{
  int num;
  // Kept because the number parsers move *arg, and the message below should quote the text from
  // where parsing began.
  char *instring = arg != nullptr ? *arg : nullptr;
  if (arg == nullptr || *arg == nullptr || **arg == '\0') {
    if (!optional_p)
      error_no_arg("tracepoint number");
    num = tracepoint_count();
  } else
    num = multi_p ? get_number_or_range(arg) : get_number(arg);
  // With no argument the number is the counter, so reaching this point without text means that no
  // tracepoint has been set yet and the counter is still 0.
  if (num <= 0) {
    if (instring != nullptr && *instring != '\0')
      printf_filtered("bad tracepoint number at or near '%s'\n", instring);
    else
      printf_filtered("Tracepoint argument missing and no previous tracepoint\n");
    return nullptr;
  }
  tracepoint *t = find_tracepoint_by_number(num);
  if (t == nullptr)
    printf_unfiltered("No tracepoint number %d.\n", num);
  return t;
}

// ---------------------------------------------------------------------
// Setting and listing.

namespace {

void announce_tracepoint(tracepoint *t)
{
  printf_filtered("Tracepoint %d", t->number);
  // Without a source file the address is the one thing that identifies the place, so it is printed
  // even when addressprint is off.
  if (addressprint || t->source_file.empty()) {
    printf_filtered(" at ");
    print_address_numeric(t->address, 1, kiv_stdout);
  }
  if (!t->source_file.empty())
    printf_filtered(": file %s, line %d.", t->source_file.c_str(), t->line_number);
  printf_filtered("\n");
}

void tp_set_command(char *arg, int from_tty)
{
  if (arg == nullptr || *arg == '\0')
    error("trace command requires an argument");
  if (from_tty && info_verbose)
    printf_filtered("TRACE %s\n", arg);

  // decode_line_1 moves arg past the location it understood. The text between the old and new
  // positions is what the user typed for it; with trailing blanks trimmed, "foo.c:12 " is kept as
  // "foo.c:12".
  char *addr_start = arg;
  char **canonical = nullptr;
  sal_list sals = decode_line_1(&arg, 1, nullptr, 0, &canonical, nullptr);
  std::string consumed(addr_start, arg - addr_start);
  while (!consumed.empty() && (consumed.back() == ' ' || consumed.back() == '\t'))
    consumed.pop_back();
  // Copies the locations into a vector so that the malloc'd array can be released before the steps
  // below that may raise an error.
  std::vector<symtab_and_line> positions(sals.sals, sals.sals + sals.nelts);
  std::vector<std::string> texts(positions.size(), consumed);
  // One text can match several places, such as overloaded functions. Where a canonical form is
  // supplied it replaces the typed text for that location, so each tracepoint keeps a text of its
  // own. Entries may be null, and both the strings and the array holding them are freed here.
  if (canonical != nullptr) {
    for (int i = 0; i < sals.nelts; i++)
      if (canonical[i] != nullptr) {
        texts[i] = canonical[i];
        xfree(canonical[i]);
      }
    xfree(canonical);
  }
  xfree(sals.sals);
  if (positions.empty())
    return;

  // All locations are resolved before the first tracepoint is created. An error raised for one of
  // them therefore leaves the chain and the counter unchanged, rather than half of the tracepoints
  // set.
  for (auto &sal : positions)
    resolve_sal_pc(&sal);
  for (size_t i = 0; i < positions.size(); i++) {
    tracepoint *t = new_tracepoint_at(positions[i]);
    // The counter is raised first and then read back as the new number: after tracepoint 3 it
    // becomes 4, and both this tracepoint and $tpnum get 4.
    note_tracepoint_count(tracepoint_count() + 1);
    t->number = tracepoint_count();
    t->addr_string = texts[i];
    announce_tracepoint(t);
  }
  if (positions.size() > 1) {
    printf_filtered("Multiple tracepoints were set.\n");
    printf_filtered("Use 'delete trace' to delete unwanted tracepoints.\n");
  }
}

void tp_info_command(char *tpnum_exp, int)
{
  // -1 stands for "list them all". The argument is evaluated as an expression, so "info
  // tracepoints $tpnum" works as well as a plain number.
  int tpnum = -1;
  if (tpnum_exp != nullptr && *tpnum_exp != '\0')
    tpnum = static_cast<int>(parse_and_eval_long(tpnum_exp));

  bool found = false;
  for (tracepoint *t = tracepoint_chain; t != nullptr; t = t->next) {
    if (tpnum != -1 && tpnum != t->number)
      continue;
    // The header waits for the first match, so a number that doesn't exist produces just the
    // message at the end and no empty table.
    if (!found) {
      printf_filtered("Num Enb ");
      if (addressprint)
        printf_filtered("Address    ");
      printf_filtered("PassC StepC What\n");
    }
    found = true;
    printf_filtered("%-3d %-3s ", t->number, t->enabled ? "y" : "n");
    if (addressprint)
      printf_filtered("%s ", hex_string_custom(static_cast<LONGEST>(t->address), 8));
    printf_filtered("%-5d %-5ld ", t->pass_count, static_cast<long>(t->step_count));
    if (!t->source_file.empty()) {
      symbol *sym = find_pc_function(t->address);
      if (sym != nullptr) {
        printf_filtered("in ");
        fputs_filtered(SYMBOL_PRINT_NAME(sym), kiv_stdout);
        wrap_here(addressprint ? "                                      "
                               : "                           ");
        printf_filtered(" at ");
      }
      printf_filtered("%s:%d", t->source_file.c_str(), t->line_number);
    } else
      print_address_symbolic(t->address, kiv_stdout, demangle, " ");
    printf_filtered("\n");
    if (!t->actions.empty()) {
      printf_filtered("  Actions for tracepoint %d: \n", t->number);
      for (const std::string &line : t->actions)
        printf_filtered("\t%s\n", line.c_str());
    }
  }
  if (!found) {
    if (tpnum == -1)
      printf_filtered("No tracepoints.\n");
    else
      printf_filtered("No tracepoint number %d.\n", tpnum);
  }
}

// ---------------------------------------------------------------------
// Enable, disable, delete.

enum tp_op { enable_op, disable_op, delete_op };

// Unlinks first, then announces, then frees. Listeners that walk the chain during the event no
// longer find the tracepoint, while its number is still readable for the event. Holding the
// address of the link makes removing the head no different from removing a later entry.
void delete_tracepoint(tracepoint *t)
{
  for (tracepoint **pp = &tracepoint_chain; *pp != nullptr; pp = &(*pp)->next)
    if (*pp == t) {
      *pp = t->next;
      break;
    }
  tracepoint_delete_event(t->number);
  delete t;
}

// After delete_op the tracepoint is gone, so the caller must not use t again.
void tracepoint_operation(tracepoint *t, tp_op op)
{
  switch (op) {
  case enable_op:
    t->enabled = 1;
    tracepoint_modify_event(t->number);
    break;
  case disable_op:
    t->enabled = 0;
    tracepoint_modify_event(t->number);
    break;
  case delete_op: delete_tracepoint(t); break;
  }
}

void tp_apply_to_list(char *args, tp_op op)
{
  if (args == nullptr || *args == '\0') {
    tracepoint *next;
    for (tracepoint *t = tracepoint_chain; t != nullptr; t = next) {
      // Read before the operation, because delete_op frees t and its next link with it.
      next = t->next;
      tracepoint_operation(t, op);
    }
    return;
  }
  char *p = args;
  // Clears any range state left behind by an earlier command that stopped in the middle of a
  // range; otherwise the first number read here could continue that old range.
  reset_number_range();
  while (*p != '\0') {
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
    // For "2-4" successive calls yield 2, 3 and 4 while p stays on the range. If 3 was deleted and
    // the last number set is 4, the miss is reported and the loop goes on to 4. For "5-1000000"
    // with 6 as the last number set, the miss at 7 exceeds the counter and the remainder is
    // skipped.
    tracepoint *t = get_tracepoint_by_number(&p, 1, 0);
    if (t != nullptr)
      tracepoint_operation(t, op);
    else if (number_range_current() > tracepoint_count())
      // No tracepoint has a higher number than the last one set: the rest
      // of the range is not walked one number at a time.
      skip_rest_of_range(&p);
    // Inside a range the position stays on it until its last number.
    p = skip_white(p);
  }
}

void tp_enable_command(char *args, int)
{
  // Pressing Enter on an empty line after this command doesn't run it again; disable and delete do
  // the same.
  dont_repeat();
  tp_apply_to_list(args, enable_op);
}

void tp_disable_command(char *args, int)
{
  dont_repeat();
  tp_apply_to_list(args, disable_op);
}

void tp_delete_command(char *args, int from_tty)
{
  dont_repeat();
  if (args == nullptr || *args == '\0') {
    // The question is asked just when a user at a terminal would lose something. A script, or an
    // empty chain, goes straight on without a prompt.
    if (from_tty && input_from_terminal_p() && tracepoint_chain != nullptr &&
        !query("Delete all tracepoints? "))
      return;
  }
  tp_apply_to_list(args, delete_op);
}

// ---------------------------------------------------------------------
// Pass counts.

void tp_passcount_command(char *args, int from_tty)
{
  if (args == nullptr || *args == '\0')
    error("passcount command requires an argument (count + optional TP num)");
  char *p = args;
  unsigned long count = strtoul(p, &p, 10);
  p = skip_white(p);

  // Shared by the "all" form and the numbered form. Each changed tracepoint raises its own modify
  // event, while the confirmation is printed for commands typed by the user alone.
  auto apply = [&](tracepoint *t) {
    t->pass_count = static_cast<int>(count);
    tracepoint_modify_event(t->number);
    if (from_tty)
      printf_filtered("Setting tracepoint %d's passcount to %d\n", t->number, t->pass_count);
  };

  // "all" is matched without regard to case and has to be the last word. The rest of the line is
  // checked before the loop, so an error leaves every pass count as it was.
  if (strncasecmp(p, "all", 3) == 0) {
    p += 3;
    if (*skip_white(p) != '\0')
      error("Junk at end of arguments.");
    for (tracepoint *t = tracepoint_chain; t != nullptr; t = t->next)
      apply(t);
    return;
  }
  // The body runs before the test so that an omitted number still gets one pass: "passcount 3"
  // reaches here with empty text, and the lookup then picks the last tracepoint set.
  do {
    char *before = p;
    tracepoint *t = get_tracepoint_by_number(&p, 1, 1);
    if (t != nullptr)
      apply(t);
    if (p == before && *p != '\0') {
      while (*p != '\0' && *p != ' ' && *p != '\t')
        p++;
    }
    p = skip_white(p);
  } while (*p != '\0');
}

} // namespace

// ---------------------------------------------------------------------
// Action lines.

namespace {

// These three entries are filled in by _initialize_tracepoint. Action lines are recognised by
// comparing a looked-up entry with these pointers rather than by comparing names, so abbreviations
// and aliases need no special handling.
cmd_entry *collect_cmd_entry;
cmd_entry *while_stepping_cmd_entry;
cmd_entry *end_cmd_entry;

// Adapts free_expression to the void * signature that make_cleanup expects.
void free_expression_cleanup(void *x)
{
  free_expression(static_cast<expression *>(x));
}

} // namespace

// Returns the position of the comma that ends this item, or of the terminating null for the last
// one. Commas inside brackets or quotes belong to the item: in "m[f(1,2)],b" the scan passes the
// first comma at depth 2 and stops at the second. An unclosed quote runs to the end of the text.
const char *trace_item_end(const char *p)
{
  int depth = 0;
  char quote = 0;
  for (; *p != '\0'; p++) {
    if (quote != 0) {
      // A backslash protects the next character, so an escaped quote doesn't close the string. The
      // check of p[1] keeps the extra step from jumping over the terminating null.
      if (*p == '\\' && p[1] != '\0')
        p++;
      else if (*p == quote)
        quote = 0;
      continue;
    }
    switch (*p) {
    case '"':
    case '\'': quote = *p; break;
    case '(':
    case '[': depth++; break;
    case ')':
    case ']': depth--; break;
    case ',':
      // The test is <= 0 because a stray closing bracket makes the depth negative, and a comma
      // after it should still end the item.
      if (depth <= 0)
        return p;
      break;
    default: break;
    }
  }
  return p;
}

// Follows the alias links to the real command first, so "ws" and "stepping" classify as
// while-stepping. A null entry, as from a failed lookup, is TRACE_ACTION_OTHER.
int trace_action_command_kind(cmd_entry *c)
{
  while (c != nullptr && c->aliased != nullptr)
    c = c->aliased;
  if (c == nullptr)
    return TRACE_ACTION_OTHER;
  if (c == collect_cmd_entry)
    return TRACE_ACTION_COLLECT;
  if (c == while_stepping_cmd_entry)
    return TRACE_ACTION_STEPPING;
  if (c == end_cmd_entry)
    return TRACE_ACTION_END;
  return TRACE_ACTION_OTHER;
}

namespace {

// Compares the "$" and the first three letters, ignoring case, so "$reg", "$regs" and "$REGS" are
// all accepted as the same item.
bool special_collect_item(const char *p)
{
  return *p == '$' && (strncasecmp(p + 1, "reg", 3) == 0 || strncasecmp(p + 1, "arg", 3) == 0 ||
                       strncasecmp(p + 1, "loc", 3) == 0);
}

// Checks one item of a collect line; false (after a warning) when it is
// to be refused.  *P is advanced past the item.
bool validate_collect_item(const char **p, tracepoint *t)
{
  // These names stand for groups of data and not for values, so they are stepped over without
  // being parsed as expressions.
  if (special_collect_item(*p)) {
    *p = trace_item_end(*p);
    return true;
  }
  // Parsing in the block at the tracepoint's address makes names resolve as they would there, not
  // in the scope where the program happens to be stopped.
  const block *b = block_for_pc(t->address);
  expression *exp = parse_exp_1(p, b, 1);
  // From here on an error may leave the function at several points; the cleanup makes sure that
  // the expression is released on those paths too.
  cleanup *old = make_cleanup(free_expression_cleanup, exp);
  // Looks at an expression whose top operation is a plain variable; elts[1] holds its block and
  // elts[2] its symbol. Constants and optimized-away variables have no location to collect from,
  // so they are refused with a warning that names the symbol.
  if (exp->elts[0].opcode == OP_VAR_VALUE) {
    symbol *sym = exp->elts[2].symbol;
    if (SYMBOL_CLASS(sym) == LOC_CONSTANT) {
      warning("constant %s (value %ld) will not be collected.", SYMBOL_PRINT_NAME(sym),
              static_cast<long>(SYMBOL_VALUE(sym)));
      do_cleanups(old);
      return false;
    }
    if (SYMBOL_CLASS(sym) == LOC_OPTIMIZED_AWAY) {
      warning("%s is optimized away and cannot be collected.", SYMBOL_PRINT_NAME(sym));
      do_cleanups(old);
      return false;
    }
  }
  // The bytecode is generated just to learn whether the item can be collected, and is thrown away
  // again. Its cleanup is stacked above the one for the expression, so do_cleanups(old) releases
  // both.
  agent_expr *aexpr = gen_trace_for_expr(t->address, exp);
  make_cleanup_free_agent_expr(aexpr);
  if (aexpr->len > MAX_AGENT_EXPR_LEN)
    error("expression too complicated, try simplifying");
  ax_requirements reqs;
  ax_reqs(aexpr, &reqs);
  // Freed at once, because the checks below need just the flaw and the stack heights, and the
  // errors they raise would otherwise leak it.
  xfree(reqs.reg_mask);
  if (reqs.flaw != agent_flaw_none)
    error("malformed expression");
  if (reqs.min_height < 0)
    error("kiv: Internal error: expression has min height < 0");
  if (reqs.max_height > 20)
    error("expression too complicated, try simplifying");
  do_cleanups(old);
  return true;
}

} // namespace

// Classifies one action line for T. ACTION_BAD, after a warning unless the line is blank, costs
// the user that line alone, whereas an error raised in here abandons the whole list being entered.
// The caller's *line is not advanced. A valid while-stepping line has a side effect: it stores its
// count in t->step_count.
int validate_actionline(char **line, tracepoint *t)
{
  // A null line is how the reader passes on end of input, and it closes the list just as "end"
  // does.
  if (line == nullptr || *line == nullptr)
    return ACTION_END;
  char *p = skip_white(*line);
  if (*p == '\0')
    return ACTION_BAD;
  if (*p == '#')
    return ACTION_GENERIC;

  char *word = p;
  // lookup_cmd moves p past the command word to its arguments, so word keeps the start for the
  // warning.
  cmd_entry *c = lookup_cmd(&p, cmdlist, "", -1, 1);
  if (c == nullptr) {
    warning("'%s' is not an action that I know, or is ambiguous.", word);
    return ACTION_BAD;
  }
  if (trace_action_command_kind(c) == TRACE_ACTION_COLLECT) {
    const char *q = p;
    // Each round checks one item and leaves q on the comma or the end after it. For "collect a,
    // $regs" the first round stops at the comma; the second steps over it and the blank, checks
    // $regs and finds the end. One refused item rejects the whole line.
    do {
      QUIT;
      if (deprecated_interactive_hook != nullptr)
        deprecated_interactive_hook();
      if (*q == ',')
        q++;
      q = skip_white(q);
      if (!validate_collect_item(&q, t))
        return ACTION_BAD;
      q = skip_white(q);
    } while (*q == ',');
    if (*q != '\0')
      error("Junk at end of arguments.");
    return ACTION_GENERIC;
  }
  if (trace_action_command_kind(c) == TRACE_ACTION_STEPPING) {
    char *q = skip_white(p);
    char *end = q;
    // Base 0 accepts the C notations, so "0x10" is 16 and "010" is 8. A missing count, zero, a
    // negative number or trailing text such as "5x" is refused. The upper limit is tested before
    // the value is narrowed to int.
    long count = *q != '\0' ? strtol(q, &end, 0) : 0;
    if (*q == '\0' || count <= 0 || count > INT32_MAX || *skip_white(end) != '\0') {
      warning("'%s': bad step-count; command ignored.", *line);
      return ACTION_BAD;
    }
    t->step_count = static_cast<int>(count);
    return ACTION_STEPPING;
  }
  if (trace_action_command_kind(c) == TRACE_ACTION_END)
    return ACTION_END;
  warning("'%s' is not a supported tracepoint action.", *line);
  return ACTION_BAD;
}

namespace {

// Reads one line of an action list as it was typed, or null at end of
// input.  Unlike a command line, a line starting with "#" keeps its text:
// the list stores it as a comment.
char *read_action_line(const char *prompt)
{
  note_command_file_line();
  // Raised while waiting for input so that an interrupt can act at once. It is a counter, so both
  // the normal and the exceptional way out have to lower it exactly once.
  immediate_quit++;
  char *line;
  try {
    if (deprecated_cordovan_hook != nullptr && instream == nullptr)
      line = deprecated_cordovan_hook(prompt);
    else if (instream == stdin && input_from_terminal_p()) {
      // Non-empty lines typed at a terminal go into the history; lines from a script take the
      // branch below and don't.
      line = sync_line_editing ? kiv_cordovan_wrapper(prompt) : kiv_cordovan(prompt);
      if (line != nullptr && *line != '\0')
        add_history(line);
    } else
      line = kiv_cordovan(nullptr);
  } catch (...) {
    immediate_quit--;
    throw;
  }
  immediate_quit--;
  return line;
}

// Reads the lines of T's action list until it is closed.
void tp_read_action_lines(tracepoint *t, int)
{
  // The lines gather in a local vector and reach the tracepoint in one move at the end, so an
  // error or interrupt part-way never leaves a half-read list on it.
  std::vector<std::string> lines;
  bool stepping = false;
  for (;;) {
    const char *prompt = stepping ? "  > " : "> ";
    kiv_flush(kiv_stdout);
    kiv_flush(kiv_stderr);
    char *line = read_action_line(prompt);
    const bool eof = line == nullptr;
    // The line is copied and freed before validation, because validation may raise an error and
    // the malloc'd buffer would then be lost. text points into the copy, so the copy must outlive
    // the call.
    std::string copy = eof ? "" : line;
    free(line);
    char *text = eof ? nullptr : &copy[0];
    int kind = validate_actionline(eof ? nullptr : &text, t);
    if (kind == ACTION_BAD)
      continue;
    // End of input has no text of its own; storing "end" in its place closes the stored list as if
    // it had been typed.
    if (eof)
      copy = "end";
    lines.push_back(copy);
    if (kind == ACTION_STEPPING) {
      if (stepping)
        warning("Already processing 'while-stepping'");
      stepping = true;
    } else if (kind == ACTION_END) {
      // Inside a stepping block the first "end" closes that block and reading goes on; the next
      // one closes the list. For "while-stepping 5", "collect x", "end", "end", all four lines are
      // stored. End of input stops the loop at either level.
      if (stepping && !eof)
        stepping = false;
      else
        break;
    }
  }
  // A list that holds only its final "end" is no list.
  if (lines.size() == 1)
    lines.clear();
  t->actions = std::move(lines);
}

void tp_actions_command(char *args, int from_tty)
{
  char *p = args;
  tracepoint *t = get_tracepoint_by_number(&p, 0, 1);
  if (t == nullptr)
    return;
  const char *tmpbuf_fmt = "Enter actions for tracepoint %d, one per line.";
  char tmpbuf[128];
  snprintf(tmpbuf, sizeof tmpbuf, tmpbuf_fmt, t->number);
  const char *end_msg = "End with a line saying just \"end\".";
  if (from_tty) {
    if (deprecated_cordovan_begin_hook != nullptr)
      deprecated_cordovan_begin_hook("%s  %s\n", tmpbuf, end_msg);
    else if (input_from_terminal_p())
      printf_filtered("%s\n%s\n", tmpbuf, end_msg);
  }
  // The old list and step count go before reading starts. The count must be reset because
  // validate_actionline sets it when it meets a while-stepping line, and a new list without one
  // would otherwise inherit the old value.
  free_actions(t);
  t->step_count = 0;
  try {
    tp_read_action_lines(t, from_tty);
  } catch (...) {
    // The end hook is called on this path as well as on the normal one, so a front end that was
    // told about the start of the dialogue also hears of its end.
    free_actions(t);
    if (deprecated_cordovan_end_hook != nullptr)
      deprecated_cordovan_end_hook();
    throw;
  }
  if (deprecated_cordovan_end_hook != nullptr)
    deprecated_cordovan_end_hook();
}

// Registered so that lookup_cmd finds "collect" when an action line is checked and so that help
// can describe it. The function itself runs just when the command is typed outside an action list,
// hence the error.
void collect_action_command(char *, int)
{
  error("This command can only be used in a tracepoint actions list.");
}

void while_stepping_action_command(char *, int)
{
  error("This command can only be used in a tracepoint actions list.");
}

void end_action_command(char *, int)
{
  error("This command cannot be used at the top level.");
}

// ---------------------------------------------------------------------
// Saving.

void save_tracepoints_command(char *args, int from_tty)
{
  if (args == nullptr || *args == '\0')
    error("Argument required (file name in which to save tracepoints");
  if (tracepoint_chain == nullptr) {
    warning("save-tracepoints: no tracepoints to save.");
    return;
  }
  char *pathname = tilde_expand(args);
  std::string path(pathname);
  xfree(pathname);
  FILE *fp = fopen(path.c_str(), "w");
  if (fp == nullptr)
    error("Unable to open file '%s' for saving tracepoints (%s)", args, safe_strerror(errno));
  // The script is assembled in memory and written in one call, so a single check at the end covers
  // the whole file.
  std::string out;
  try {
    for (tracepoint *t = tracepoint_chain; t != nullptr; t = t->next) {
      if (!t->addr_string.empty())
        out += "trace " + t->addr_string + "\n";
      else {
        char addr[16];
        snprintf(addr, sizeof addr, "%08lx", static_cast<unsigned long>(t->address));
        out += std::string("trace *0x") + addr + "\n";
      }
      // The pass count and actions lines carry no tracepoint number. On replay they apply to the
      // last tracepoint set, so they have to follow their own "trace" line and come before the
      // next one.
      if (t->pass_count != 0)
        out += "  passcount " + std::to_string(t->pass_count) + "\n";
      if (t->actions.empty())
        continue;
      out += "  actions\n";
      const char *indent = "    ";
      for (const std::string &line : t->actions) {
        QUIT;
        // Works on a copy because the lookup takes writable text. Blanks typed in front of the
        // line are skipped and replaced by the indentation used here.
        std::string copy = line;
        char *p = skip_white(&copy[0]);
        out += indent;
        out += p;
        out += "\n";
        // Comment lines are saved like the others but name no command, so they mustn't reach the
        // lookup.
        if (*p == '#')
          continue;
        char *word = p;
        cmd_entry *c = lookup_cmd(&p, cmdlist, "", -1, 1);
        if (c == nullptr)
          error("Bad action list item: %s", word);
        // The indentation changes after the line is written, so it affects the lines that follow:
        // "while-stepping" stands at four spaces, its collect lines and its "end" at six, and the
        // lines after that at four again.
        if (trace_action_command_kind(c) == TRACE_ACTION_STEPPING)
          indent = "      ";
        else if (trace_action_command_kind(c) == TRACE_ACTION_END)
          indent = "    ";
      }
    }
  } catch (...) {
    // QUIT and error leave the loop by throwing, and a FILE * isn't closed by unwinding.
    fclose(fp);
    throw;
  }
  size_t written = fwrite(out.data(), 1, out.size(), fp);
  // The file is closed before either result is tested, so a short write still releases it. The
  // result of fclose matters too, since buffered data may first reach the disk, and fail, at that
  // point.
  int close_failed = fclose(fp);
  if (written != out.size() || close_failed != 0)
    error("Unable to write file '%s' for saving tracepoints (%s)", args, safe_strerror(errno));
  if (from_tty)
    printf_filtered("Tracepoints saved to file '%s'.\n", args);
}

} // namespace

void _initialize_tracepoint()
{
  // Start-up state: no tracepoints and a counter of 0, so the first one set gets number 1.
  tracepoint_chain = nullptr;
  tps().counter = 0;

  // With no function attached, this entry serves as the help topic that heads the tracepoint
  // commands.
  add_cmd("tracepoints", class_trace, nullptr,
          "Tracing of program execution without stopping the program.", &cmdlist);

  cmd_entry *c = add_com("trace", class_trace, tp_set_command,
                         "Set a tracepoint at a specified line or function or address.\n"
                         "Argument may be a line number, function name, or '*' plus an address.\n"
                         "For a line number or function, trace at the start of its code.\n"
                         "If an address is specified, trace at that exact address.\n"
                         "\n"
                         "Do \"help tracepoints\" for info on other tracepoint commands.");
  set_cmd_completer(c, location_completer);
  add_com_alias("tp", "trace", class_alias, 0);
  // The shortened forms are registered explicitly, so they mean "trace" whatever other commands
  // begin with the same letters.
  add_com_alias("tr", "trace", class_alias, 1);
  add_com_alias("tra", "trace", class_alias, 1);
  add_com_alias("trac", "trace", class_alias, 1);

  add_com("actions", class_trace, tp_actions_command,
          "Specify the actions to be taken at a tracepoint.\n"
          "Tracepoint actions may include collecting of specified data, \n"
          "single-stepping, or enabling/disabling other tracepoints, \n"
          "depending on target's capabilities.");

  // The entry is kept, along with those for while-stepping and end below, for
  // trace_action_command_kind to compare against. If one isn't stored, its action lines are
  // refused as unsupported.
  collect_cmd_entry =
      add_com("collect", class_trace, collect_action_command,
              "Specify one or more data items to be collected at a tracepoint.\n"
              "Accepts a comma-separated list of (one or more) expressions.  KIV will\n"
              "collect all data (variables, registers) referenced by that expression.\n"
              "Also accepts the following special arguments:\n"
              "    $regs   -- all registers.\n"
              "    $args   -- all function arguments.\n"
              "    $locals -- all variables local to the block/function scope.\n"
              "Note: this command can only be used in a tracepoint \"actions\" list.");

  while_stepping_cmd_entry =
      add_com("while-stepping", class_trace, while_stepping_action_command,
              "Specify single-stepping behavior at a tracepoint.\n"
              "Argument is number of instructions to trace in single-step mode\n"
              "following the tracepoint.  This command is normally followed by\n"
              "one or more \"collect\" commands, to specify what to collect\n"
              "while single-stepping.\n\n"
              "Note: this command can only be used in a tracepoint \"actions\" list.");
  add_com_alias("ws", "while-stepping", class_alias, 0);
  add_com_alias("stepping", "while-stepping", class_alias, 0);

  end_cmd_entry = add_com("end", class_trace, end_action_command,
                          "Ends a list of commands or actions.\n"
                          "Several KIV commands allow you to enter a list of commands or actions.\n"
                          "Entering \"end\" on a line by itself is the normal way to terminate\n"
                          "such a list.\n\n"
                          "Note: the \"end\" command cannot be used at the kiv prompt.");

  add_com("passcount", class_trace, tp_passcount_command,
          "Set the passcount for a tracepoint.\n"
          "The trace will end when the tracepoint has been passed 'count' times.\n"
          "Usage: passcount COUNT TPNUM, where TPNUM may also be \"all\";\n"
          "if TPNUM is omitted, passcount refers to the last tracepoint defined.");

  add_info("tracepoints", tp_info_command,
           "Status of tracepoints, or tracepoint number NUMBER.\n"
           "Convenience variable \"$tpnum\" contains the number of the\n"
           "last tracepoint set.");
  add_info_alias("tp", "tracepoints", 1);

  // The same word goes into three separate sub-command lists, which gives "delete tracepoints",
  // "disable tracepoints" and "enable tracepoints" each its own function.
  add_cmd("tracepoints", class_trace, tp_delete_command,
          "Delete specified tracepoints.\n"
          "Arguments are tracepoint numbers, separated by spaces.\n"
          "No argument means delete all tracepoints.",
          &deletelist);
  add_cmd("tracepoints", class_trace, tp_disable_command,
          "Disable specified tracepoints.\n"
          "Arguments are tracepoint numbers, separated by spaces.\n"
          "No argument means disable all tracepoints.",
          &disablelist);
  add_cmd("tracepoints", class_trace, tp_enable_command,
          "Enable specified tracepoints.\n"
          "Arguments are tracepoint numbers, separated by spaces.\n"
          "No argument means enable all tracepoints.",
          &enablelist);

  c = add_com("save-tracepoints", class_trace, save_tracepoints_command,
              "Save current tracepoint definitions as a script.\n"
              "Use the 'source' command in another debug session to restore them.");
  set_cmd_completer(c, filename_completer);

  c = add_info("scope", scope_info_command, "List the variables local to a scope");
  set_cmd_completer(c, location_completer);

  _initialize_trace_run();
}
