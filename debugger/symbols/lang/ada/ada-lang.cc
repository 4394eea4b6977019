// The Ada language record: its entries in the debugger's language table,
// the expression operations of the Ada-only opcodes (lengths, names,
// printing, dumping; evaluation is ada-eval's), the operator table that
// prints expressions in Ada notation, the fundamental types made for debug
// readers and the primitive types Ada expressions may name.

#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/ada/ada-print.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"

// Measures, prints and dumps the Ada operators in an expression, builds the types Ada offers, and
// ties it all to the debugger through ada_language_defn. ada_lengths is the shared source of the
// operators' sizes: the size, print and dump functions take their element and operand counts from
// it, so a new opcode must be added there first. Printing and dumping walk the element array
// forward from an opening opcode, while ada_operator_size looks back from the end.
// _initialize_ada_language has to run before Ada can be selected, since it registers the record,
// sets varsize_limit and installs the main-name hook.
int varsize_limit;

// The opcode, not the text, identifies a row, so "-" appears twice: at PREC_ADD for BINOP_SUB and
// at PREC_PREFIX for UNOP_NEG. "not " and "abs " carry a trailing space to keep the word apart
// from the operand after it.
const struct op_print ada_operator_print_table[] = {
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"or else", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"and then", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"or", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"xor", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
    {"and", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
    {"=", BINOP_EQUAL, PREC_EQUAL, 0},
    {"/=", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {">>", BINOP_RSH, PREC_SHIFT, 0},
    {"<<", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"&", BINOP_CONCAT, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"rem", BINOP_REM, PREC_MUL, 0},
    {"mod", BINOP_MOD, PREC_MUL, 0},
    {"**", BINOP_EXP, PREC_REPEAT, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
    {"not ", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"not ", UNOP_COMPLEMENT, PREC_PREFIX, 0},
    {"abs ", UNOP_ABS, PREC_PREFIX, 0},
    {".all", UNOP_IND, PREC_SUFFIX, 1},
    {"'access", UNOP_ADDR, PREC_SUFFIX, 1},
    {"'size", OP_ATR_SIZE, PREC_SUFFIX, 1},
    {"", 0, PREC_NULL, 0}};

// Indexed by opcode minus BINOP_IN_BOUNDS, so the order must match enum ada_opcode exactly.
// OP_ATR_SIZE is 107, and 107 - 97 = 10 selects the eleventh string.
static const char *const ada_opcode_names[] = {
    "BINOP_IN_BOUNDS", "TERNOP_IN_RANGE", "OP_ATR_FIRST", "OP_ATR_LAST",    "OP_ATR_LENGTH",
    "OP_ATR_IMAGE",    "OP_ATR_MAX",      "OP_ATR_MIN",   "OP_ATR_MODULUS", "OP_ATR_POS",
    "OP_ATR_SIZE",     "OP_ATR_TAG",      "OP_ATR_VAL",   "UNOP_QUAL",      "UNOP_IN_RANGE"};

/* Operator lengths.  */

// The lengths of the Ada operator OP; false for the other opcodes.
static bool ada_lengths(int op, int *oplen, int *args)
{
  // *oplen counts the elements the operator itself occupies, opcode included; *args counts the
  // subexpressions stored after them.
  switch (op) {
  // The one framework opcode handled here. Its symbol sits two elements after the opening opcode,
  // and it has no operands.
  case OP_VAR_VALUE:
    *oplen = 4;
    *args = 0;
    return true;
  // The dimension lies between an opening and a closing copy of the opcode, which lets the
  // operator be recognised from either end.
  case BINOP_IN_BOUNDS:
    *oplen = 3;
    *args = 2;
    return true;
  // For the range test the operands are the value and its two bounds; for max and min they are the
  // prefix and the two values compared.
  case TERNOP_IN_RANGE:
  case OP_ATR_MAX:
  case OP_ATR_MIN:
    *oplen = 1;
    *args = 3;
    return true;
  case OP_ATR_FIRST:
  case OP_ATR_LAST:
  case OP_ATR_LENGTH:
  case OP_ATR_IMAGE:
  case OP_ATR_POS:
  case OP_ATR_VAL:
    *oplen = 1;
    *args = 2;
    return true;
  case OP_ATR_MODULUS:
  case OP_ATR_SIZE:
  case OP_ATR_TAG:
    *oplen = 1;
    *args = 1;
    return true;
  // The type is held inside the operator, in its second element, so only the value counts as an
  // operand.
  case UNOP_QUAL:
  case UNOP_IN_RANGE:
    *oplen = 3;
    *args = 1;
    return true;
  // Both outputs are left unset here, so a caller must test the result before using them.
  default: return false;
  }
}

// PC is the index just past the operator, hence the look at elts[pc - 1] and the refusal of
// anything below 1, which would read before the array.
static void ada_operator_size(struct expression *exp, int pc, int *oplenp, int *argsp)
{
  if (pc < 1)
    error("?error in operator_length_standard");
  if (!ada_lengths(exp->elts[pc - 1].opcode, oplenp, argsp))
    operator_length_standard(exp, pc, oplenp, argsp);
}

// Here PC is the index of the opening opcode itself. A length of zero tells the caller that the
// opcode is not one ada_lengths knows.
void ada_operator_size_forward(struct expression *exp, int pc, int *oplenp, int *argsp)
{
  if (!ada_lengths(exp->elts[pc].opcode, oplenp, argsp)) {
    *oplenp = 0;
    *argsp = 0;
  }
}

const char *ada_opcode_name(int opcode)
{
  if (opcode == OP_VAR_VALUE)
    return "OP_VAR_VALUE";
  // The range test keeps the subtraction within ada_opcode_names; other opcodes go to the
  // framework's own names.
  if (opcode >= BINOP_IN_BOUNDS && opcode <= UNOP_IN_RANGE)
    return ada_opcode_names[opcode - BINOP_IN_BOUNDS];
  return op_name_standard(opcode);
}

/* Printing expressions.  */

static void print_type_prefix(struct type *type, struct ui_file *stream)
{
  // A void prefix prints nothing, so the attribute then appears with no type before its quote.
  if (TYPE_CODE(type) != TYPE_CODE_VOID)
    current_language->print_type(type, "", stream, 0, 0);
}

// Prints the subexpression at *POS and leaves *POS after it. PC keeps the operator's start,
// because the type or dimension stored inside it is still needed once *POS has moved on to the
// operands.
static void ada_print_operator(struct expression *exp, int *pos, struct ui_file *stream, int prec)
{
  int pc = *pos;
  int op = exp->elts[pc].opcode;
  int oplen, nargs;
  if (!ada_lengths(op, &oplen, &nargs) || op == OP_VAR_VALUE) {
    if (op == OP_VAR_VALUE) {
      *pos += 4;
      fputs_filtered(SYMBOL_NATURAL_NAME(exp->elts[pc + 2].symbol), stream);
      return;
    }
    // *pos has not been moved yet: the standard printer expects to find it on the opcode.
    print_subexp_standard(exp, pos, stream, prec);
    return;
  }
  *pos += oplen;
  switch (op) {
  case BINOP_IN_BOUNDS:
    // Each print_subexp call advances *pos, so the calls have to follow the order in which the
    // operands are stored.
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered(" in ", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered("'range", stream);
    // The first dimension is the default and stays implicit: 1 gives A'range, 2 gives A'range(2).
    if (exp->elts[pc + 1].longconst > 1)
      fprintf_filtered(stream, "(%ld)", (long)exp->elts[pc + 1].longconst);
    return;
  case TERNOP_IN_RANGE:
    // The bounds below are themselves printed at PREC_EQUAL, so a range test nested in a bound
    // gets parentheses and can't be misread.
    if (prec >= PREC_EQUAL)
      fputs_filtered("(", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered(" in ", stream);
    print_subexp(exp, pos, stream, PREC_EQUAL);
    fputs_filtered(" .. ", stream);
    print_subexp(exp, pos, stream, PREC_EQUAL);
    if (prec >= PREC_EQUAL)
      fputs_filtered(")", stream);
    return;
  case UNOP_QUAL:
    type_print(exp->elts[pc + 1].type, "", stream, 0);
    fputs_filtered("'(", stream);
    print_subexp(exp, pos, stream, PREC_PREFIX);
    fputs_filtered(")", stream);
    return;
  case UNOP_IN_RANGE:
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered(" in ", stream);
    current_language->print_type(exp->elts[pc + 1].type, "", stream, 1, 0);
    return;
  default: break;
  }
  // The attributes.
  if (exp->elts[*pos].opcode == OP_TYPE) {
    // A type operand is printed directly as a type, then its three elements are stepped over by
    // hand because no print_subexp call does it.
    print_type_prefix(exp->elts[*pos + 1].type, stream);
    *pos += 3;
  } else {
    print_subexp(exp, pos, stream, PREC_SUFFIX);
  }
  fprintf_filtered(stream, "'%s", ada_attribute_name(op));
  // Operand 0 was the prefix, so only the rest go in parentheses. With nargs 3 the loop writes "
  // (" before the first and ", " before the second, as in T'max (X, Y).
  if (nargs > 1) {
    for (int i = 1; i < nargs; i++) {
      fputs_filtered(i == 1 ? " (" : ", ", stream);
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    }
    fputs_filtered(")", stream);
  }
}

// ELT is the index of the opening opcode, and the result is the index just past the whole
// subexpression, operands included.
static int ada_dump_operator(struct expression *exp, struct ui_file *stream, int elt)
{
  int op = exp->elts[elt].opcode;
  if (op < BINOP_IN_BOUNDS || op > UNOP_IN_RANGE)
    return dump_subexp_body_standard(exp, stream, elt);
  int oplen, nargs;
  // The result needs no test: ada_lengths has a case for each opcode from BINOP_IN_BOUNDS to
  // UNOP_IN_RANGE.
  ada_lengths(op, &oplen, &nargs);
  if (op == BINOP_IN_BOUNDS)
    fprintf_filtered(stream, " (%d)", (int)exp->elts[elt + 1].longconst);
  else if (op == UNOP_QUAL || op == UNOP_IN_RANGE) {
    fputs_filtered("Type @", stream);
    kiv_print_host_address(exp->elts[elt + 1].type, stream);
    fputs_filtered(" (", stream);
    type_print(exp->elts[elt + 1].type, nullptr, stream, 0);
    fputs_filtered(")", stream);
  }
  // Step over the operator's own elements first, then let each dump_subexp return where the next
  // operand starts.
  elt += oplen;
  for (int i = 0; i < nargs; i++)
    elt = dump_subexp(exp, stream, elt);
  return elt;
}

static const struct exp_descriptor ada_exp_descriptor = {
    ada_print_operator, ada_operator_size, ada_opcode_name, ada_dump_operator, ada_evaluate_subexp};

/* Types.  */

struct type *ada_fundamental_type(struct objfile *objfile, int typeid_)
{
  // Sizes come from the current architecture, not from OBJFILE, and are turned from bits to bytes:
  // a 32-bit int gives length 4.
  kivarch *arch = current_kivarch;
  int short_len = kivarch_short_bit(arch) / 8, int_len = kivarch_int_bit(arch) / 8;
  int long_len = kivarch_long_bit(arch) / 8, ll_len = kivarch_long_long_bit(arch) / 8;
  struct type *t;
  switch (typeid_) {
  case 0: return init_type(TYPE_CODE_VOID, 1, 0, "void", objfile);
  case 2: return init_type(TYPE_CODE_INT, 1, 0, "character", objfile);
  case 3: return init_type(TYPE_CODE_INT, 1, 0, "signed char", objfile);
  case 4: return init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", objfile);
  // Adjacent ids that share a case get the same signed Ada type.
  case 5:
  case 6: return init_type(TYPE_CODE_INT, short_len, 0, "short_integer", objfile);
  case 7: return init_type(TYPE_CODE_INT, short_len, TYPE_FLAG_UNSIGNED, "unsigned short", objfile);
  case 8:
  case 9: return init_type(TYPE_CODE_INT, int_len, 0, "integer", objfile);
  case 10: return init_type(TYPE_CODE_INT, int_len, TYPE_FLAG_UNSIGNED, "unsigned int", objfile);
  case 11:
  case 12: return init_type(TYPE_CODE_INT, long_len, 0, "long_integer", objfile);
  case 13: return init_type(TYPE_CODE_INT, long_len, TYPE_FLAG_UNSIGNED, "unsigned long", objfile);
  case 14:
  case 15: return init_type(TYPE_CODE_INT, ll_len, 0, "long_long_integer", objfile);
  case 16:
    return init_type(TYPE_CODE_INT, ll_len, TYPE_FLAG_UNSIGNED, "unsigned long long", objfile);
  case 17:
    t = init_type(TYPE_CODE_FLT, kivarch_float_bit(arch) / 8, 0, "float", objfile);
    // init_type is given only a length, so the floating format has to be copied from the
    // architecture's matching builtin type.
    TYPE_FLOATFORMAT(t) = TYPE_FLOATFORMAT(builtin_type(arch)->builtin_float);
    return t;
  case 18:
    t = init_type(TYPE_CODE_FLT, kivarch_double_bit(arch) / 8, 0, "long_float", objfile);
    TYPE_FLOATFORMAT(t) = TYPE_FLOATFORMAT(builtin_type(arch)->builtin_double);
    return t;
  case 19:
    t = init_type(TYPE_CODE_FLT, kivarch_long_double_bit(arch) / 8, 0, "long_long_float", objfile);
    TYPE_FLOATFORMAT(t) = TYPE_FLOATFORMAT(builtin_type(arch)->builtin_long_double);
    return t;
  // An id with no case still yields a usable int-sized type, with a warning, so that the caller
  // never receives null from here.
  default:
    t = init_type(TYPE_CODE_INT, int_len, 0, "<?type?>", objfile);
    warning("internal error: no Ada fundamental type %d", typeid_);
    return t;
  }
}

void ada_arch_primitive_types(struct kivarch *arch, struct language_arch_info *info)
{
  const struct builtin_type *bt = builtin_type(arch);
  // Thirteen slots for twelve types: the last one stays null from the zeroed allocation and ends
  // the list. Adding a type means raising this count too.
  auto **v = static_cast<struct type **>(kivarch_obstack_zalloc(arch, 13 * sizeof(struct type *)));
  int int_len = kivarch_int_bit(arch) / 8;
  v[0] = init_type(TYPE_CODE_INT, int_len, 0, "integer", nullptr);
  v[1] = init_type(TYPE_CODE_INT, kivarch_long_bit(arch) / 8, 0, "long_integer", nullptr);
  v[2] = init_type(TYPE_CODE_INT, kivarch_short_bit(arch) / 8, 0, "short_integer", nullptr);
  v[3] = init_type(TYPE_CODE_INT, 1, 0, "character", nullptr);
  v[4] = init_type(TYPE_CODE_FLT, kivarch_float_bit(arch) / 8, 0, "float", nullptr);
  TYPE_FLOATFORMAT(v[4]) = TYPE_FLOATFORMAT(bt->builtin_float);
  v[5] = init_type(TYPE_CODE_FLT, kivarch_double_bit(arch) / 8, 0, "long_float", nullptr);
  TYPE_FLOATFORMAT(v[5]) = TYPE_FLOATFORMAT(bt->builtin_double);
  // This entry is the architecture's shared void type, not a new one, so it must not be renamed or
  // altered here.
  v[6] = bt->builtin_void;
  v[7] = init_type(TYPE_CODE_INT, kivarch_long_long_bit(arch) / 8, 0, "long_long_integer", nullptr);
  v[8] = init_type(TYPE_CODE_FLT, kivarch_long_double_bit(arch) / 8, 0, "long_long_float", nullptr);
  TYPE_FLOATFORMAT(v[8]) = TYPE_FLOATFORMAT(bt->builtin_long_double);
  // natural and positive differ from integer in name only; the types carry no lower bound.
  v[9] = init_type(TYPE_CODE_INT, int_len, 0, "natural", nullptr);
  v[10] = init_type(TYPE_CODE_INT, int_len, 0, "positive", nullptr);
  // The pointer is made from a fresh void type because lookup_pointer_type remembers the pointer
  // on its target. Naming the pointer to the shared void would rename it for all its users.
  v[11] = lookup_pointer_type(init_type(TYPE_CODE_VOID, 1, 0, "void", nullptr));
  TYPE_NAME(v[11]) = const_cast<char *>("system__address");
  info->primitive_type_vector = v;
  // Relies on character staying at index 3.
  info->string_char_type = v[3];
}

struct type *ada_primitive_type(const char *name)
{
  return language_lookup_primitive_type_by_name(&ada_language_defn, current_kivarch, name);
}

// The record installs this wrapper instead of ada_parse so that the limit kept by
// ada_warning_limited starts afresh with each expression.
static int ada_parse_entry(void)
{
  ada_reset_warning_count();
  return ada_parse();
}

// The initialisers are positional, so their order must follow struct language_defn, and a null
// holds the place of an entry Ada does not supply.
const struct language_defn ada_language_defn = {"ada",
                                                language_ada,
                                                nullptr,
                                                range_check_off,
                                                type_check_off,
                                                case_sensitive_on,
                                                array_row_major,
                                                &ada_exp_descriptor,
                                                ada_parse_entry,
                                                ada_error,
                                                ada_resolve_expression,
                                                ada_printchar,
                                                ada_printstr,
                                                ada_emit_char_1,
                                                ada_fundamental_type,
                                                ada_print_type,
                                                ada_val_print,
                                                ada_value_print,
                                                nullptr,
                                                nullptr,
                                                ada_nonlocal_symbol_lookup,
                                                basic_lookup_transparent_type,
                                                ada_la_decode,
                                                nullptr,
                                                ada_operator_print_table,
                                                0,
                                                1,
                                                nullptr,
                                                ada_word_break_characters,
                                                ada_arch_primitive_types,
                                                LANG_MAGIC};

/* The main program's name, read once per set of symbol files.  */

static char *cached_main_name(void)
{
  // The statics form the cache: the generation and symbol it was filled for, the text, and whether
  // that text is valid.
  static unsigned long generation = ~0UL;
  static minimal_symbol *msym;
  static std::string name;
  static bool have_name;
  minimal_symbol *m = nullptr;
  // A changed symtab_generation means the remembered symbol pointer may be stale, so it is dropped
  // before any comparison with it.
  if (generation != symtab_generation) {
    generation = symtab_generation;
    msym = nullptr;
    have_name = false;
  }
  // The binder's symbol, a name of the linker's own: looked up among the
  // demangled names too, it would have every waiting one of a C++ program
  // searched.
  m = lookup_minimal_symbol_linkage("__vosk_ada_main_program_name", nullptr);
  if (m == nullptr)
    return nullptr;
  // The symbol is looked up on every call, but the name is read again only for a different symbol
  // or when no valid name is held.
  if (m != msym || !have_name) {
    msym = m;
    have_name = false;
    char *n = nullptr;
    // An error while reading is swallowed and have_name stays false, so the caller gets null and
    // the next call tries again.
    if (catch_error_quietly([&] { n = ada_main_name(); }) && n != nullptr && n[0] != '\0') {
      name = n;
      have_name = true;
    }
  }
  // The pointer refers to the static string, so it holds only until a later call stores another
  // name.
  return have_name ? const_cast<char *>(name.c_str()) : nullptr;
}

void _initialize_ada_language(void)
{
  add_language(&ada_language_defn);
  // The limit is zero until this point, as a global without an initialiser.
  varsize_limit = 65536;
  ada_init_decoded_names();
  // Only the function is installed here; the name itself is read when the hook is called.
  main_name_language_hook = cached_main_name;
}
