// The print, call, output and assignment commands, the /FMT notation and
// the formatted printing of one scalar.

#include "debugger/printcmd.h"

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/eval.h"
#include "debugger/expprint.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/minsyms.h"
#include "debugger/symtab.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"
#include "debugger/valops.h"
#include "debugger/valprint.h"
#include "debugger/values.h"

// The format letter used last by print (and by x).
static char examine_format = 'x';
// Whether the printed value goes to the epoch interface's own window.
int inspect_it;

// The number of the display expression being shown, or -1.
static int current_display_number = -1;

void disable_current_display(void)
{
  if (current_display_number == -1)
    return;
  fprintf_unfiltered(kiv_stderr, "Disabling display %d to avoid infinite recursion.\n",
                     current_display_number);
  current_display_number = -1;
}

print_format parse_format_letters(const char **string_ptr, int oformat, int osize)
{
  print_format val;
  const char *p = *string_ptr;

  val.format = '?';
  val.size = '?';
  val.count = 1;

  if (*p >= '0' && *p <= '9')
    val.count = (int)strtol(p, nullptr, 10);
  while (*p >= '0' && *p <= '9')
    p++;

  // Now process size or format letters that follow.
  while (true) {
    if (*p == 'b' || *p == 'h' || *p == 'w' || *p == 'g')
      val.size = *p++;
    else if (*p >= 'a' && *p <= 'z')
      val.format = *p++;
    else
      break;
  }
  while (*p == ' ' || *p == '\t')
    p++;
  *string_ptr = p;

  // Set defaults for format and size if not specified.
  if (val.format == '?') {
    if (val.size == '?') {
      // Neither has been specified.
      val.format = (char)oformat;
      val.size = (char)osize;
    } else
      // If a size is specified, any format makes a reasonable default
      // except 'i'.
      val.format = oformat == 'i' ? 'x' : (char)oformat;
  } else if (val.size == '?') {
    switch (val.format) {
    case 'a':
    case 's': {
      // Pick the appropriate size for an address.
      int ptr_bit = kivarch_ptr_bit(current_kivarch);
      if (ptr_bit == 64)
        val.size = osize ? 'g' : (char)osize;
      else if (ptr_bit == 32)
        val.size = osize ? 'w' : (char)osize;
      else if (ptr_bit == 16)
        val.size = osize ? 'h' : (char)osize;
      else
        internal_error(__FILE__, __LINE__, "failed internal consistency check");
      break;
    }
    case 'f':
      // Floating point has to be word or giantword.
      if (osize == 'w' || osize == 'g')
        val.size = (char)osize;
      else
        // Default it to giantword if the last used size is not
        // appropriate.
        val.size = osize ? 'g' : (char)osize;
      break;
    case 'c':
      // Characters default to one byte.
      val.size = osize ? 'b' : (char)osize;
      break;
    default:
      // The default is the size most recently specified.
      val.size = (char)osize;
    }
  }
  return val;
}

static void check_print_format(const print_format &fmt, const char *cmdname)
{
  if (fmt.size != 0)
    error("Size letters are meaningless in \"%s\" command.", cmdname);
  if (fmt.count != 1)
    error("Item count other than 1 is meaningless in \"%s\" command.", cmdname);
  if (fmt.format == 'i' || fmt.format == 's')
    error("Format letter \"%c\" is meaningless in \"%s\" command.", fmt.format, cmdname);
}

// The numeric address, and <symbol+offset> when a minimal symbol is at
// or before it.
static void print_address(CORE_ADDR addr, struct ui_file *stream)
{
  fputs_filtered(hex_string(addr), stream);
  minimal_symbol *msym = lookup_minimal_symbol_by_pc(addr);
  if (msym == nullptr)
    return;
  CORE_ADDR start = SYMBOL_VALUE_ADDRESS(msym);
  fprintf_filtered(stream, " <%s", SYMBOL_NATURAL_NAME(msym));
  if (addr != start)
    fprintf_filtered(stream, "+%u", (unsigned int)(addr - start));
  fputs_filtered(">", stream);
}

void print_scalar_formatted(const unsigned char *valaddr, struct type *type, int format, int size,
                            struct ui_file *stream)
{
  int len = TYPE_LENGTH(type);
  if (len > 8 && (TYPE_CODE(type) == TYPE_CODE_INT || TYPE_CODE(type) == TYPE_CODE_ENUM) &&
      strchr("odutxc", format) != nullptr) {
    // Wider than the host's integers: the bytes themselves, most
    // significant first on this little-endian target.
    fputs_filtered("0x", stream);
    for (int i = len - 1; i >= 0; i--)
      fprintf_filtered(stream, "%02x", valaddr[i]);
    return;
  }

  LONGEST val_long = 0;
  if (format != 'f')
    val_long = unpack_long(type, valaddr);
  if (TYPE_CODE(type) == TYPE_CODE_PTR)
    len = kivarch_addr_bit(current_kivarch) / 8;
  // Unless printing signed decimal, only the type's own bytes count.
  if (format != 'd' && len < 8)
    val_long &= (LONGEST)((((ULONGEST)1) << (len * 8)) - 1);

  switch (format) {
  case 'x':
    if (size == 0) {
      print_longest(stream, 'x', 1, val_long);
      break;
    }
    {
      int digits;
      switch (size) {
      case 'b': digits = 2; break;
      case 'h': digits = 4; break;
      case 'w': digits = 8; break;
      case 'g': digits = 16; break;
      default: error("Undefined output size \"%c\".", size);
      }
      fprintf_filtered(stream, "0x%0*" PRIx64, digits, (uint64_t)val_long);
    }
    break;
  case 'd': print_longest(stream, 'd', 1, val_long); break;
  case 'u': print_longest(stream, 'u', 0, val_long); break;
  case 'o':
    if (val_long)
      print_longest(stream, 'o', 1, val_long);
    else
      fputs_filtered("0", stream);
    break;
  case 'a': print_address((CORE_ADDR)unpack_pointer(type, valaddr), stream); break;
  case 'c': value_print(value_from_longest(builtin_type_true_char, val_long), stream, 0, 2); break;
  case 'f': {
    struct type *ft = type;
    if (len == TYPE_LENGTH(builtin_type_float))
      ft = builtin_type_float;
    else if (len == TYPE_LENGTH(builtin_type_double))
      ft = builtin_type_double;
    else if (len == TYPE_LENGTH(builtin_type_long_double))
      ft = builtin_type_long_double;
    if (TYPE_CODE(ft) == TYPE_CODE_FLT)
      value_print_floating_constant(ft, extract_typed_floating(valaddr, ft), stream);
    else
      print_longest(stream, 'd', 0, unpack_long(type, valaddr));
    break;
  }
  case 't': {
    int bits;
    switch (size) {
    case 0: bits = 64; break;
    case 'b': bits = 8; break;
    case 'h': bits = 16; break;
    case 'w': bits = 32; break;
    case 'g': bits = 64; break;
    default: error("Undefined output size \"%c\".", size);
    }
    std::string digits;
    for (int i = bits - 1; i >= 0; i--)
      digits.push_back(((ULONGEST)val_long >> i) & 1 ? '1' : '0');
    if (size == 0) {
      size_t first = digits.find('1');
      digits = first == std::string::npos ? "0" : digits.substr(first);
    }
    fputs_filtered(digits.c_str(), stream);
    break;
  }
  case 0: internal_error(__FILE__, __LINE__, "failed internal consistency check");
  default: error("Undefined output format \"%c\".", format);
  }
}

static void print_with_format(struct value *val, int format, int size, struct ui_file *stream)
{
  struct type *type = check_typedef(VALUE_TYPE(val));
  if (format == 0 || TYPE_CODE(type) == TYPE_CODE_ARRAY || TYPE_CODE(type) == TYPE_CODE_STRUCT ||
      TYPE_CODE(type) == TYPE_CODE_UNION || TYPE_CODE(type) == TYPE_CODE_NAMESPACE)
    value_print(val, stream, format, 2);
  else
    print_scalar_formatted(VALUE_CONTENTS(val), type, format, size, stream);
}

static void free_expression_cleanup(void *exp)
{
  free_expression((struct expression *)exp);
}

// The format given after `/' at *EXP, checked for COMMAND, or the
// natural one.
static print_format command_format(const char **exp, const char *command, int default_format)
{
  print_format fmt;
  fmt.count = 1;
  fmt.format = 0;
  fmt.size = 0;
  if (*exp != nullptr && **exp == '/') {
    (*exp)++;
    fmt = parse_format_letters(exp, default_format, 0);
    check_print_format(fmt, command);
  }
  return fmt;
}

static void print_command_common(char *exp, int inspect, int voidprint)
{
  struct cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  inspect_it = inspect;
  const char *text = exp;
  print_format fmt = command_format(&text, "print", examine_format);
  if (fmt.format != 0)
    examine_format = fmt.format;

  struct value *val;
  if (text != nullptr && *text != '\0') {
    struct expression *expr = parse_expression(text);
    make_cleanup(free_expression_cleanup, expr);
    val = evaluate_expression(expr);
  } else
    val = access_value_history(0);

  if (voidprint || (val != nullptr && TYPE_CODE(VALUE_TYPE(val)) != TYPE_CODE_VOID)) {
    int histindex = record_latest_value(val);
    if (inspect)
      printf_unfiltered("\031(kiv-makebuffer \"%s\"  %d '(\"", exp, histindex);
    else if (histindex >= 0)
      printf_filtered("$%d = ", histindex);
    print_with_format(val, fmt.format, fmt.size, kiv_stdout);
    printf_filtered("\n");
    if (inspect)
      printf_unfiltered("\") )\030");
  }
  do_cleanups(old_chain);
  inspect_it = 0;
}

static void print_command(char *exp, int)
{
  print_command_common(exp, 0, 1);
}

static void inspect_command(char *exp, int)
{
  print_command_common(exp, 1, 1);
}

static void call_command(char *exp, int)
{
  print_command_common(exp, 0, 0);
}

void output_command(char *exp, int)
{
  const char *text = exp;
  print_format fmt = command_format(&text, "output", 0);
  struct expression *expr = parse_expression(text);
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  struct value *val = evaluate_expression(expr);
  print_with_format(val, fmt.format, fmt.size, kiv_stdout);
  wrap_here("");
  kiv_flush(kiv_stdout);
  do_cleanups(old_chain);
}

// "set var EXPR": evaluate EXPR for its side effect.
static void set_command(char *exp, int)
{
  if (exp == nullptr)
    error_no_arg("expression to compute");
  struct expression *expr = parse_expression(exp);
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  evaluate_expression(expr);
  do_cleanups(old_chain);
}

static const char set_doc[] =
    "Evaluate expression EXP and assign result to variable VAR, using assignment\n"
    "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
    "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
    "with $), a register (a few standard names starting with $), or an actual\n"
    "variable in the program being debugged.  EXP is any valid expression.\n";

void _initialize_printcmd(void)
{
  // An error while a display is shown disables that display.
  add_unwind_hook(disable_current_display);

  add_com("output", class_vars, output_command,
          "Like \"print\" but don't put in value history and don't print newline.\n"
          "This is useful in user-defined commands.");

  static const std::string set_prefix_doc =
      std::string(set_doc) +
      "Use \"set variable\" for variables with names identical to set subcommands.\n\n"
      "With a subcommand, this command modifies parts of the kiv environment.\n"
      "You can see these environment settings with the \"show\" command.";
  add_prefix_cmd("set", class_vars, set_command, set_prefix_doc.c_str(), &setlist, "set ", 1,
                 &cmdlist);

  static const std::string set_variable_doc =
      std::string(set_doc) + "This may usually be abbreviated to simply \"set\".";
  add_cmd("variable", class_vars, set_command, set_variable_doc.c_str(), &setlist);

  add_com("call", class_vars, call_command,
          "Call a function in the program.\n"
          "The argument is the function name and arguments, in the notation of the\n"
          "current working language.  The result is printed and saved in the value\n"
          "history, if it is not void.");

  add_com("print", class_vars, print_command,
          "Print value of expression EXP.\n"
          "Variables accessible are those of the lexical environment of the selected\n"
          "stack frame, plus all those whose scope is global or an entire file.\n"
          "\n"
          "$NUM gets previous value number NUM.  $ and $$ are the last two values.\n"
          "$$NUM refers to the NUM'th value back from the last one.\n"
          "Names starting with $ refer to registers (with the values they would have\n"
          "if the program were to return to the stack frame now selected, restoring\n"
          "all registers saved by frames farther in) or else to debugger\n"
          "\"convenience\" variables (any such name not a known register).\n"
          "Use assignment expressions to give values to convenience variables.\n"
          "\n"
          "{TYPE}ADREXP refers to a datum of data type TYPE, located at address ADREXP.\n"
          "@ is a binary operator for treating consecutive data objects\n"
          "anywhere in memory as an array.  FOO@NUM gives an array whose first\n"
          "element is FOO, whose second element is stored in the space following\n"
          "where FOO is stored, etc.  FOO must be an expression whose value\n"
          "resides in memory.\n"
          "\n"
          "EXP may be preceded with /FMT, where FMT is a format letter\n"
          "but no count or size letter (see \"x\" command).");
  add_com_alias("p", "print", class_vars, 1);

  add_com("inspect", class_vars, inspect_command,
          "Same as \"print\" command, except that if you are running in the epoch\n"
          "environment, the value is printed in its own window.");
}
