// The Objective-C language record, its literal printers and fundamental
// types, the method notation of the run time's method symbols, and the
// queries that reach the program's run time through calls.
#include "debugger/symbols/lang/objc/objc-lang.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/xstrdup.h"

// Supplies the debugger's Objective-C support: _initialize_objc_language registers a table of
// callbacks, and the literal printers, the type factory and the name translator are entered in it.
// String output goes through objc_print_char for long runs and objc_emitchar for single bytes, so
// escaping is decided in one place. The run-time queries work by calling functions inside the
// debugged program: they need a running process, choose a function by which minimal symbol exists,
// and copy their text into the program before the call. value_nsstring falls back on the class and
// selector queries when neither plain creation function is present.
void objc_emitchar(int c, struct ui_file *stream, int quoter)
{
  // A negative value from a signed char is brought back to its byte value, so -23 becomes 233
  // (0xe9). The range tests and the octal form below rely on 0 to 255.
  c &= 0xff;
  // Bytes 0x7f to 0x9f are control codes and get escaped, while 0xa0 and up print as they stand
  // unless sevenbit_strings is set. With that setting 0xe9 takes the octal path and prints as
  // \351.
  bool literal = c >= 0x20 && (c < 0x7f || c >= 0xa0) && !(sevenbit_strings && c >= 0x80);
  if (literal) {
    // Of the two quote characters just the one in use is escaped, so an apostrophe stays bare
    // inside a double-quoted string.
    if (c == '\\' || c == quoter)
      fputs_filtered("\\", stream);
    fprintf_filtered(stream, "%c", c);
    return;
  }
  switch (c) {
  case '\n': fputs_filtered("\\n", stream); break;
  case '\b': fputs_filtered("\\b", stream); break;
  case '\t': fputs_filtered("\\t", stream); break;
  case '\f': fputs_filtered("\\f", stream); break;
  case '\r': fputs_filtered("\\r", stream); break;
  case '\033': fputs_filtered("\\e", stream); break;
  case '\007': fputs_filtered("\\a", stream); break;
  // Three digits are forced so that a digit following in the text is not read as part of the
  // escape: byte 1 followed by '2' prints as \0012.
  default: fprintf_filtered(stream, "\\%.3o", (unsigned int)c); break;
  }
}

void objc_print_char(int c, struct ui_file *stream)
{
  fputs_filtered("'", stream);
  objc_emitchar(c, stream, '\'');
  fputs_filtered("'", stream);
}

// LENGTH decides where the text ends, so a zero byte in the middle prints as \000. A run longer
// than repeat_count_threshold leaves the quotes and becomes an item of its own: with a threshold
// of 10, "ab", twelve c's and a d print as "ab", 'c' <repeats 12 times>, "d".
void objc_print_string(struct ui_file *stream, const unsigned char *string, unsigned int length,
                       int width, int force_ellipses)
{
  (void)width;
  // One closing zero counts as the terminator and is not shown: the four bytes 'a', 'b', 'c', 0
  // print as "abc". With force_ellipses the text is marked as going on, so its last byte is kept.
  if (!force_ellipses && length > 0 && string[length - 1] == '\0')
    length--;
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }
  unsigned int i = 0, things_printed = 0;
  bool in_quotes = false, need_comma = false;
  // The index walks over bytes while things_printed measures output against print_max; the two
  // part ways at a repeated run.
  for (; i < length && things_printed < print_max; ++i) {
    QUIT;
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = false;
    }
    // The run is counted up to LENGTH without regard to print_max, so the repeat count shown is
    // the full one.
    unsigned int rep1 = i + 1, reps = 1;
    while (rep1 < length && string[rep1] == string[i]) {
      ++rep1;
      ++reps;
    }
    if (reps > repeat_count_threshold) {
      if (in_quotes) {
        fputs_filtered("\", ", stream);
        in_quotes = false;
      }
      objc_print_char(string[i], stream);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      // The loop's own increment then lands on the first byte after the run.
      i = rep1 - 1;
      // A run costs the threshold whatever its length: 500 equal bytes use up 10 of a print_max of
      // 200.
      things_printed += repeat_count_threshold;
      need_comma = true;
    } else {
      if (!in_quotes) {
        fputs_filtered("\"", stream);
        in_quotes = true;
      }
      objc_emitchar(string[i], stream, '"');
      ++things_printed;
    }
  }
  if (in_quotes)
    fputs_filtered("\"", stream);
  // An index still below LENGTH means that print_max ended the loop with bytes left over.
  if (force_ellipses || i < length)
    fputs_filtered("...", stream);
}

// Widths come from current_kivarch at the time of the call, so one id can give types of different
// length on different targets. An id without a case, 1 among them, draws a warning and yields an
// int-sized "<?type?>", so the caller still gets a type to work with.
struct type *objc_fundamental_type(struct objfile *objfile, int id)
{
  kivarch *a = current_kivarch;
  struct row {
    int code, bits, flags;
    const char *name;
  };
  const int s = kivarch_short_bit(a), i = kivarch_int_bit(a), l = kivarch_long_bit(a);
  const int ll = kivarch_long_long_bit(a);
  row r;
  switch (id) {
  case 0: r = {TYPE_CODE_VOID, 8, 0, "void"}; break;
  // Plain and signed char differ by name alone; neither carries the unsigned flag.
  case 2: r = {TYPE_CODE_INT, 8, 0, "char"}; break;
  case 3: r = {TYPE_CODE_INT, 8, 0, "signed char"}; break;
  case 4: r = {TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned char"}; break;
  // Ids 5 and 6 give the same record, as do 8 and 9, and 11 and 12, whereas 14 and 15 keep
  // separate names.
  case 5:
  case 6: r = {TYPE_CODE_INT, s, 0, "short"}; break;
  case 7: r = {TYPE_CODE_INT, s, TYPE_FLAG_UNSIGNED, "unsigned short"}; break;
  case 8:
  case 9: r = {TYPE_CODE_INT, i, 0, "int"}; break;
  case 10: r = {TYPE_CODE_INT, i, TYPE_FLAG_UNSIGNED, "unsigned int"}; break;
  case 11:
  case 12: r = {TYPE_CODE_INT, l, 0, "long"}; break;
  case 13: r = {TYPE_CODE_INT, l, TYPE_FLAG_UNSIGNED, "unsigned long"}; break;
  case 14: r = {TYPE_CODE_INT, ll, 0, "long long"}; break;
  case 15: r = {TYPE_CODE_INT, ll, 0, "signed long long"}; break;
  case 16: r = {TYPE_CODE_INT, ll, TYPE_FLAG_UNSIGNED, "unsigned long long"}; break;
  case 17: r = {TYPE_CODE_FLT, kivarch_float_bit(a), 0, "float"}; break;
  case 18: r = {TYPE_CODE_FLT, kivarch_double_bit(a), 0, "double"}; break;
  case 19: r = {TYPE_CODE_FLT, kivarch_long_double_bit(a), 0, "long double"}; break;
  default:
    warning("internal error: no C/C++ fundamental type %d", id);
    r = {TYPE_CODE_INT, i, 0, "<?type?>"};
    break;
  }
  // The table holds bits and init_type takes bytes, so a 32-bit int is passed as 4.
  return init_type(r.code, r.bits / 8, r.flags, r.name, objfile);
}

// Translates by position of the underscores: _i_Foo_Bar_set_to_ becomes -[Foo(Bar) set:to:] and
// _c_Foo__new becomes +[Foo new]. The text is built in a std::string and copied to the heap at the
// end, so the early null returns leave nothing to free.
char *objc_demangle(const char *mangled, int options)
{
  (void)options;
  // The tests stop at the first mismatch, so a name shorter than three characters is not read past
  // its terminating zero.
  if (mangled[0] != '_' || (mangled[1] != 'i' && mangled[1] != 'c') || mangled[2] != '_')
    return nullptr;
  std::string out = mangled[1] == 'i' ? "-[" : "+[";
  const char *p = mangled + 3;
  // The class name: leading underscores belong to it.
  const char *cls = p;
  // Without this step the search for the separator would stop at once and give an empty class
  // name; with it _i__Foo__bar becomes -[_Foo bar].
  while (*p == '_')
    p++;
  const char *sep = std::strchr(p, '_');
  if (sep == nullptr)
    return nullptr;
  out.append(cls, (size_t)(sep - cls));
  p = sep;
  // Two underscores in a row mean that the category is empty, and the brackets are left out.
  if (p[1] == '_') {
    out += ' ';
    p += 2;
  } else {
    // A category follows, ended by the next '_'.
    const char *cat = p + 1;
    const char *end = std::strchr(cat, '_');
    if (end == nullptr)
      return nullptr;
    out += '(';
    out.append(cat, (size_t)(end - cat));
    out += ") ";
    p = end + 1;
  }
  // The selector: its leading underscores stay, every later '_' is ':'.
  while (*p == '_')
    out += *p++;
  for (; *p != '\0'; p++)
    out += *p == '_' ? ':' : *p;
  out += ']';
  return xstrdup(out.c_str());
}

struct symbol *lookup_struct_typedef(const char *name, const struct block *block, int noerr)
{
  struct symbol *sym = lookup_symbol(name, block, DOMAIN_STRUCT, nullptr, nullptr);
  if (sym == nullptr) {
    if (noerr)
      return nullptr;
    // error does not return, so the type test below has a symbol to look at.
    error("No struct type named %s.", name);
  }
  // Structs, unions and enums share one name space in C, so a name that was found can still be of
  // the wrong kind.
  if (TYPE_CODE(SYMBOL_TYPE(sym)) != TYPE_CODE_STRUCT) {
    if (noerr)
      return nullptr;
    error("This context has class, union or enum %s, not a struct.", name);
  }
  return sym;
}

// A zero-terminated copy of TEXT in the program, as a char pointer.
static struct value *program_string(const char *text, int len)
{
  struct value *s = value_string(text, len);
  // C passes an array argument as the address of its first element, so the called function must be
  // given a pointer.
  return value_coerce_array(s);
}

// Calls the first of the program's functions FIRST and SECOND that exists
// with the name as its one argument; 0 with the complaint MISSING when
// there is neither.
static CORE_ADDR call_runtime_lookup(const char *first, const char *second, const char *missing,
                                     const char *name)
{
  // A call needs a live process. Without one the answer is 0 and no complaint is filed, since
  // nothing is known to be lacking.
  if (!value_target.has_execution())
    return 0;
  const char *fn = nullptr;
  // The symbols present tell which run time the program was linked with; FIRST wins when both
  // exist.
  if (lookup_minimal_symbol(first, nullptr, nullptr) != nullptr)
    fn = first;
  else if (lookup_minimal_symbol(second, nullptr, nullptr) != nullptr)
    fn = second;
  if (fn == nullptr) {
    complaint(&symfile_complaints, "%s", missing);
    return 0;
  }
  struct value *func = find_function_in_inferior(fn);
  // The added one carries the terminating zero along, which the called C function needs to find
  // the end of the name.
  struct value *arg = program_string(name, (int)std::strlen(name) + 1);
  struct value *ret = value_target.call_function_by_hand(func, 1, &arg);
  return (CORE_ADDR)value_as_long(ret);
}

// A result of 0 does not tell why: there may be no process, no lookup function, or no class of
// that name.
CORE_ADDR lookup_objc_class(const char *classname)
{
  return call_runtime_lookup("objc_lookUpClass", "objc_lookup_class",
                             "no way to lookup Objective-C classes", classname);
}

// Selectors are compared by identity and not by spelling, so the id has to come from the program
// itself. sel_getUid registers a name it has not met, so a non-zero id does not prove that some
// class implements it.
CORE_ADDR lookup_child_selector(const char *selname)
{
  return call_runtime_lookup("sel_getUid", "sel_get_any_uid",
                             "no way to lookup Objective-C selectors", selname);
}

// Tries three ways of making the object, in a fixed order, and raises an error when the program
// has none of them.
struct value *value_nsstring(const char *ptr, int len)
{
  if (!value_target.has_execution())
    return nullptr;
  struct type *result_type;
  // A program without debug information for its string class is ordinary, so failed lookups stay
  // silent: NSString is tried first, then NXString, and void * serves as the last resort.
  struct symbol *sym = lookup_struct_typedef("NSString", nullptr, 1);
  if (sym == nullptr)
    sym = lookup_struct_typedef("NXString", nullptr, 1);
  if (sym != nullptr)
    result_type = lookup_pointer_type(SYMBOL_TYPE(sym));
  else
    result_type = lookup_pointer_type(builtin_type_void);
  struct value *stringValue[3];
  // The text goes into the last slot so that one array serves both kinds of call: the plain
  // functions get the address of slot 2 and one argument, the method gets the whole array and
  // three.
  stringValue[2] = program_string(ptr, len);
  struct value *nsstringValue;
  if (lookup_minimal_symbol("_NSNewStringFromCString", nullptr, nullptr) != nullptr) {
    struct value *function = find_function_in_inferior("_NSNewStringFromCString");
    nsstringValue = value_target.call_function_by_hand(function, 1, &stringValue[2]);
  } else if (lookup_minimal_symbol("istr", nullptr, nullptr) != nullptr) {
    struct value *function = find_function_in_inferior("istr");
    nsstringValue = value_target.call_function_by_hand(function, 1, &stringValue[2]);
  } else if (lookup_minimal_symbol("+[NSString stringWithCString:]", nullptr, nullptr) != nullptr) {
    struct value *function = find_function_in_inferior("+[NSString stringWithCString:]");
    // A method's implementation takes the receiver and the selector ahead of its declared
    // arguments. For a class method the receiver is the class object.
    stringValue[0] = value_from_longest(builtin_type_long, lookup_objc_class("NSString"));
    stringValue[1] =
        value_from_longest(builtin_type_long, lookup_child_selector("stringWithCString:"));
    nsstringValue = value_target.call_function_by_hand(function, 3, stringValue);
  } else {
    error("NSString: internal error -- no way to create new NSString");
  }
  // The type that came back with the call is replaced, so that the result is shown as a pointer to
  // the string class found above.
  VALUE_TYPE(nsstringValue) = result_type;
  return nsstringValue;
}

// Holds the addresses of the type variables and not their values, so a type assigned to a variable
// later is still seen through the table. The null entry ends it.
static struct type **const objc_builtin_types[] = {&builtin_type_int,
                                                   &builtin_type_long,
                                                   &builtin_type_short,
                                                   &builtin_type_char,
                                                   &builtin_type_float,
                                                   &builtin_type_double,
                                                   &builtin_type_void,
                                                   &builtin_type_long_long,
                                                   &builtin_type_signed_char,
                                                   &builtin_type_unsigned_char,
                                                   &builtin_type_unsigned_short,
                                                   &builtin_type_unsigned_int,
                                                   &builtin_type_unsigned_long,
                                                   &builtin_type_unsigned_long_long,
                                                   &builtin_type_long_double,
                                                   &builtin_type_complex,
                                                   &builtin_type_double_complex,
                                                   nullptr};

// The same text can stand for two operators, so the opcode tells them apart: "-" is both BINOP_SUB
// and UNOP_NEG, "*" both BINOP_MUL and UNOP_IND. The OP_NULL row ends the table. The blank in
// "sizeof " keeps the word apart from its operand.
static const struct op_print objc_op_print_tab[] = {{",", BINOP_COMMA, PREC_COMMA, 0},
                                                    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
                                                    {"||", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
                                                    {"&&", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
                                                    {"|", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
                                                    {"^", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
                                                    {"&", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
                                                    {"==", BINOP_EQUAL, PREC_EQUAL, 0},
                                                    {"!=", BINOP_NOTEQUAL, PREC_EQUAL, 0},
                                                    {"<=", BINOP_LEQ, PREC_ORDER, 0},
                                                    {">=", BINOP_GEQ, PREC_ORDER, 0},
                                                    {">", BINOP_GTR, PREC_ORDER, 0},
                                                    {"<", BINOP_LESS, PREC_ORDER, 0},
                                                    {">>", BINOP_RSH, PREC_SHIFT, 0},
                                                    {"<<", BINOP_LSH, PREC_SHIFT, 0},
                                                    {"+", BINOP_ADD, PREC_ADD, 0},
                                                    {"-", BINOP_SUB, PREC_ADD, 0},
                                                    {"*", BINOP_MUL, PREC_MUL, 0},
                                                    {"/", BINOP_DIV, PREC_MUL, 0},
                                                    {"%", BINOP_REM, PREC_MUL, 0},
                                                    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
                                                    {"-", UNOP_NEG, PREC_PREFIX, 0},
                                                    {"!", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
                                                    {"~", UNOP_COMPLEMENT, PREC_PREFIX, 0},
                                                    {"*", UNOP_IND, PREC_PREFIX, 0},
                                                    {"&", UNOP_ADDR, PREC_PREFIX, 0},
                                                    {"sizeof ", UNOP_SIZEOF, PREC_PREFIX, 0},
                                                    {"++", UNOP_PREINCREMENT, PREC_PREFIX, 0},
                                                    {"--", UNOP_PREDECREMENT, PREC_PREFIX, 0},
                                                    {"", OP_NULL, PREC_NULL, 0}};

// The initialisers are positional, so their order must follow the fields of language_defn; two
// callbacks of like signature could be swapped without a compile error. Types and values are
// printed by the C routines, while literals, parsing, demangling and trampolines have their own.
static const language_defn objc_language_defn = {
    "objective-c",
    language_objc,
    objc_builtin_types,
    range_check_off,
    type_check_off,
    case_sensitive_on,
    array_row_major,
    &exp_descriptor_standard,
    objc_parse,
    objc_error,
    null_post_parser,
    objc_print_char,
    objc_print_string,
    objc_emitchar,
    objc_fundamental_type,
    c_print_type,
    c_val_print,
    c_value_print,
    objc_trampoline_target,
    value_of_this,
    basic_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    objc_demangle,
    nullptr,
    objc_op_print_tab,
    1,
    0,
    &builtin_type_char,
    default_word_break_characters,
    nullptr,
    LANG_MAGIC,
};

void objc_selectors_command(char *regexp, int from_tty);
void objc_classes_command(char *regexp, int from_tty);
void objc_print_object_command(char *args, int from_tty);

void _initialize_objc_language(void)
{
  // The registry is handed the address of the record, which is static and so stays valid for the
  // whole run.
  add_language(&objc_language_defn);
  add_info("selectors", objc_selectors_command,
           "All Objective-C selectors, or those matching REGEXP.");
  add_info("classes", objc_classes_command, "All Objective-C classes, or those matching REGEXP.");
  add_com("print-object", class_vars, objc_print_object_command,
          "Ask an Objective-C object to print itself.");
  add_com_alias("po", "print-object", class_vars, 1);
}
