// The Java language record: its operators, primitive types, character
// escapes, fundamental types and demangling, and the evaluator that
// subscripts Java arrays and dereferences objects by their run-time class
// before the standard evaluator takes over.
#include "debugger/symbols/lang/java/jv-lang.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "utility/cplus-dem.h"
#include "debugger/symbols/values/valprint.h"

// The shared Java primitive types, null until _initialize_java_language has run. The parser
// compares them by address, so each must remain a single object.
struct type *java_int_type;
struct type *java_byte_type;
struct type *java_short_type;
struct type *java_long_type;
struct type *java_boolean_type;
struct type *java_char_type;
struct type *java_float_type;
struct type *java_double_type;
struct type *java_void_type;

void java_emitchar(int c, struct ui_file *stream, int quoter)
{
  (void)quoter;
  switch (c) {
  case '\\':
  case '\'': fprintf_filtered(stream, "\\%c", c); break;
  case '\b': fputs_filtered("\\b", stream); break;
  case '\t': fputs_filtered("\\t", stream); break;
  case '\n': fputs_filtered("\\n", stream); break;
  case '\f': fputs_filtered("\\f", stream); break;
  case '\r': fputs_filtered("\\r", stream); break;
  default:
    // isprint is defined only for unsigned char values and EOF, so the range is tested before it
    // is called; wider characters go to the Unicode form.
    if (c >= 0 && c < 256 && isprint(c))
      fputc_filtered(c, stream);
    else
      fprintf_filtered(stream, "\\u%.4x", (unsigned int)c);
    break;
  }
}

// Several ids can map to one Java type. Ids with no Java counterpart here are passed on to the C
// table along with OBJFILE.
struct type *java_fundamental_type(struct objfile *objfile, int typeid_)
{
  switch (typeid_) {
  case 0: return java_void_type;
  case 1: return java_boolean_type;
  case 2: return java_char_type;
  case 3:
  case 26: return java_byte_type;
  case 5:
  case 6: return java_short_type;
  case 8:
  case 9: return java_int_type;
  case 11:
  case 12: return java_long_type;
  case 17: return java_float_type;
  case 18: return java_double_type;
  default: return c_create_fundamental_type(objfile, typeid_);
  }
}

// Adds the Java style to the caller's options. The result is null if the name cannot be demangled;
// otherwise it is allocated and has to be freed by the caller.
char *java_demangle_name(const char *mangled, int options)
{
  return cplus_demangle(mangled, options | DEMANGLE_JAVA);
}

// Finds the dot between class and method. The search runs backwards from the first '(' because
// argument types hold dots too: in "Foo.bar(java.lang.String)" it finds the one after Foo. A text
// without arguments, without a dot, or with its only dot at the very start gives null, as no class
// name could be cut from it.
const char *java_last_dot_before_args(const char *text)
{
  const char *paren = std::strchr(text, '(');
  if (paren == nullptr)
    return nullptr;
  for (const char *p = paren; p > text;) {
    --p;
    if (*p == '.')
      return p == text ? nullptr : p;
  }
  return nullptr;
}

char *java_physname_class_name(const char *physname)
{
  // DEMANGLE_PARAMS is needed although the arguments are dropped, since java_last_dot_before_args
  // relies on the '(' to find the method name.
  char *demangled = cplus_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
  if (demangled == nullptr)
    return nullptr;
  const char *dot = java_last_dot_before_args(demangled);
  char *ret = nullptr;
  // The distance to the dot is the length of the class name: for "Foo.bar(int)" it is 3 and the
  // copy is "Foo". The copy belongs to the caller, while the demangled text is freed here.
  if (dot != nullptr)
    ret = savestring(demangled, (int)(dot - demangled));
  std::free(demangled);
  return ret;
}

static void java_value_string_stub(void)
{
  error("not implemented - java_value_string");
}

// The name of T for messages: its name, else its tag name.
static const char *type_name_or_tag(struct type *t)
{
  return TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : TYPE_TAG_NAME(t);
}

// Indexes either a Java array object, whose length and elements are read from memory behind the
// object header, or an array that the debug information describes as such.
static struct value *java_subscript(struct expression *exp, int *pos, int noside)
{
  (*pos)++;
  struct value *arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
  struct value *arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
  // Both operands are evaluated even when skipping, because that is what moves POS past them; the
  // value returned is only a placeholder.
  if (noside == EVAL_MODE_SKIP)
    return value_from_longest(builtin_type_long, 1);
  arg1 = deref_reference_value(arg1);
  struct type *t = check_typedef(VALUE_TYPE(arg1));
  if (TYPE_CODE(t) == TYPE_CODE_PTR)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  const char *name = type_name_or_tag(t);
  size_t namelen = name != nullptr ? std::strlen(name) : 0;
  // Java array objects have a structure type whose name ends in ']', such as "int[]". The length
  // test demands something before the brackets.
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT && namelen > 2 && name[namelen - 1] == ']') {
    struct value *clas = java_class_from_object(arg1);
    // value_struct_elt takes the address of its argument and may change it, so it gets a copy;
    // CLAS is still needed for its type below.
    struct value *temp = clas;
    // For an array class the "methods" field is used as the link to the element's class. Its
    // declared type does not say so, hence the type of the class object is put in its place before
    // type_from_class reads it.
    struct value *elem = value_struct_elt(&temp, nullptr, "methods", nullptr, "structure");
    VALUE_TYPE(elem) = VALUE_TYPE(clas);
    struct type *el_type = type_from_class(elem);
    if (el_type == nullptr)
      error("cannot subscript requested type");
    // Objects are held in arrays as references, so the element type is a pointer. This also sets
    // the right step for the address computed below.
    if (TYPE_CODE(el_type) == TYPE_CODE_STRUCT)
      el_type = lookup_pointer_type(el_type);
    // Only the type is wanted here, so this returns before the array's length is read and before
    // the index is checked.
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(el_type, VALUE_LVAL(arg1));
    // A reference already holds the object's address as its value; for an object that has been
    // dereferenced the address comes from where the value itself is located.
    CORE_ADDR address = TYPE_CODE(check_typedef(VALUE_TYPE(arg1))) == TYPE_CODE_PTR
                            ? value_as_address(arg1)
                            : VALUE_ADDRESS(arg1) + VALUE_OFFSET(arg1);
    address += (CORE_ADDR)get_java_object_header_size();
    unsigned char buf[4];
    value_read_memory(address, buf, 4);
    LONGEST length = extract_signed_integer(buf, 4);
    LONGEST index = value_as_long(arg2);
    // The length comes from the object itself, so the check holds for its real size: with length
    // 3, indexes 0 to 2 pass, while 3 and -1 are refused.
    if (index >= length || index < 0)
      error("array index (%ld) out of bounds (length: %ld)", (long)index, (long)length);
    // Elements follow the 4-byte length. For index 2 of an int array that is 4 + 8 = 12 bytes past
    // the header.
    address = address + 4 + (CORE_ADDR)(index * TYPE_LENGTH(el_type));
    return value_at(el_type, address, nullptr);
  }
  if (TYPE_CODE(t) == TYPE_CODE_ARRAY) {
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(TYPE_TARGET_TYPE(t), VALUE_LVAL(arg1));
    return value_subscript(arg1, arg2);
  }
  if (name != nullptr)
    error("cannot subscript something of type `%s'", name);
  error("cannot subscript requested type");
}

// Looks at the opcode without moving POS, so that any case not handled here can hand the untouched
// position to the standard evaluator.
struct value *java_eval_subexp(struct type *expect_type, struct expression *exp, int *pos,
                               int noside)
{
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  switch (op) {
  case BINOP_SUBSCRIPT: return java_subscript(exp, pos, noside);
  case OP_STRING: {
    int len = longest_to_int(exp->elts[pc + 1].longconst);
    *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
    if (noside == EVAL_MODE_SKIP)
      return value_from_longest(builtin_type_long, 1);
    java_value_string_stub();
    return nullptr;
  }
  case UNOP_IND: {
    // Leaves before POS moves; the standard evaluator then steps over the operator and its
    // operand.
    if (noside == EVAL_MODE_SKIP)
      break;
    (*pos)++;
    // The operand is evaluated normally even if only a type was asked for, since the class of the
    // actual object decides the type of the result.
    struct value *arg1 = java_eval_subexp(expect_type, exp, pos, EVAL_MODE_NORMAL);
    // A variable declared with a base class may refer to an object of a derived one. Casting to
    // the run-time class first makes the dereferenced value show all its fields; if no type is
    // found for that class, the declared type stays.
    if (is_object_type(VALUE_TYPE(arg1))) {
      struct type *t = type_from_class(java_class_from_object(arg1));
      if (t != nullptr)
        arg1 = value_cast(lookup_pointer_type(t), arg1);
    }
    return value_ind(arg1);
  }
  case STRUCTOP_STRUCT: {
    struct value *arg1 = evaluate_subexp_standard(expect_type, exp, pos, noside);
    // A field that is itself a structure is returned as its address, in keeping with Java's view
    // of objects as references. When skipping, the result is no real field and is left alone.
    if (noside != EVAL_MODE_SKIP && TYPE_CODE(check_typedef(VALUE_TYPE(arg1))) == TYPE_CODE_STRUCT)
      arg1 = value_addr(arg1);
    return arg1;
  }
  default: break;
  }
  return evaluate_subexp_standard(expect_type, exp, pos, noside);
}

// Printing, operator lengths, names and dumping are the standard ones; only evaluation is specific
// to Java.
static const struct exp_descriptor exp_descriptor_java = {
    print_subexp_standard, operator_length_standard, op_name_standard, dump_subexp_body_standard,
    java_eval_subexp};

// Maps opcodes back to source text for printing expressions. The last column is 1 for operators
// that group to the right, here only assignment, and the entry with OP_NULL ends the table. "-"
// and "*" appear twice because the binary and unary forms have different opcodes.
static const struct op_print java_op_print_tab[] = {{",", BINOP_COMMA, PREC_COMMA, 0},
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
                                                    {"-", UNOP_NEG, PREC_PREFIX, 0},
                                                    {"!", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
                                                    {"~", UNOP_COMPLEMENT, PREC_PREFIX, 0},
                                                    {"*", UNOP_IND, PREC_PREFIX, 0},
                                                    {"++", UNOP_PREINCREMENT, PREC_PREFIX, 0},
                                                    {"--", UNOP_PREDECREMENT, PREC_PREFIX, 0},
                                                    {"", OP_NULL, PREC_NULL, 0}};

// Filled in by position, so the entries must follow the field order of language_defn exactly.
// LANG_MAGIC comes last and marks the record as completely filled in.
static const language_defn java_language_defn = {
    "java",
    language_java,
    nullptr,
    range_check_off,
    type_check_off,
    case_sensitive_on,
    array_row_major,
    &exp_descriptor_java,
    java_parse,
    java_error,
    null_post_parser,
    c_printchar,
    c_printstr,
    java_emitchar,
    java_fundamental_type,
    java_print_type,
    java_val_print,
    java_value_print,
    nullptr,
    value_of_this,
    basic_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    java_demangle_name,
    java_physname_class_name,
    java_op_print_tab,
    0,
    0,
    nullptr,
    default_word_break_characters,
    c_language_arch_info,
    LANG_MAGIC,
};

// Has to run before any Java expression is parsed. Sizes are fixed by the Java language and not
// taken from the target: int is 4 bytes, long 8, and char is an unsigned 2-byte type.
void _initialize_java_language(void)
{
  java_int_type = init_type(TYPE_CODE_INT, 4, 0, "int", nullptr);
  java_short_type = init_type(TYPE_CODE_INT, 2, 0, "short", nullptr);
  java_long_type = init_type(TYPE_CODE_INT, 8, 0, "long", nullptr);
  java_byte_type = init_type(TYPE_CODE_INT, 1, 0, "byte", nullptr);
  java_boolean_type = init_type(TYPE_CODE_BOOL, 1, 0, "boolean", nullptr);
  java_char_type = init_type(TYPE_CODE_CHAR, 2, TYPE_FLAG_UNSIGNED, "char", nullptr);
  java_float_type = init_type(TYPE_CODE_FLT, 4, 0, "float", nullptr);
  java_double_type = init_type(TYPE_CODE_FLT, 8, 0, "double", nullptr);
  java_void_type = init_type(TYPE_CODE_VOID, 1, 0, "void", nullptr);
  // Registered last, so that the types exist by the time the language can be selected.
  add_language(&java_language_defn);
}
