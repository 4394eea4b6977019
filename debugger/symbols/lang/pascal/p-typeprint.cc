// The Pascal type printer: declarations as "name : type", arrays with
// their bounds, "^" pointers, records and classes with their access
// sections, constructors, destructors and virtual methods, and function
// and procedure heads with parameter and result types.

#include <cctype>
#include <cstring>

#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/symbols/lang/pascal/p-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/valprint.h"

// Prints a type as Pascal source in three passes over the same type: the prefix pass writes what
// stands before it, such as "^", array bounds or "function"; the base pass writes its name or its
// body; the suffix pass writes closing brackets, parameters and the result. pascal_print_type runs
// them in that order and is called again for elements, fields and parameters. The show argument
// sets the detail: above 0 opens up a named type, 0 or less stops at its name, and below 0
// shortens an unnamed body as well.
static void pascal_type_print_varspec_suffix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                             int demangled_args);

namespace {

// A type nests once per pointer, array or function level; a damaged
// type whose target chain loops would nest (or loop) for ever, so the
// printer gives up past this depth.
constexpr int max_type_depth = 256;
// Shared by the prefix, base and suffix printers, so nesting that passes from one to another
// counts against the same limit.
int type_depth;

} // namespace

static void honour_quit(void)
{
  // Called in the printing loops so that the listing of a large type can be interrupted and an
  // installed hook gets its turn.
  QUIT;
  if (deprecated_interactive_hook != nullptr)
    deprecated_interactive_hook();
}

void pascal_print_type(type *t, const char *varstring, ui_file *stream, int show, int level)
{
  if (varstring == nullptr)
    varstring = "";
  // Taken before the typedef is resolved, so the layout chosen below follows the type as it was
  // handed in. A null type counts as undefined and reaches the base printer, which writes a
  // placeholder.
  int code = t != nullptr ? (int)TYPE_CODE(t) : (int)TYPE_CODE_UNDEF;
  if (show > 0 && t != nullptr)
    t = check_typedef(t);
  // Functions put the keyword before the name and other types put the name first: "function
  // f(integer) : integer" against "x : integer".
  if (code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD) {
    pascal_type_print_varspec_prefix(t, stream, show, 0);
    fputs_filtered(varstring, stream);
  } else {
    fputs_filtered(varstring, stream);
    if (*varstring != '\0')
      fputs_filtered(" : ", stream);
    pascal_type_print_varspec_prefix(t, stream, show, 0);
  }
  pascal_type_print_base(t, stream, show, level);
  // A bracket in the name means that it already carries its arguments, so the suffix pass must not
  // list them again.
  int demangled_args = strchr(varstring, '(') != nullptr;
  pascal_type_print_varspec_suffix(t, stream, show, 0, demangled_args);
}

void pascal_type_print_method_args(const char *physname, const char *methodname, ui_file *stream)
{
  // Constructor and destructor names have a six-character marker before the argument list. For
  // methodname init, "__ct__7integer4real" gives "init (integer, real)"; with nothing after the
  // marker the name stands alone.
  if (strncmp(physname, "__ct__", 6) == 0 || strncmp(physname, "__dt__", 6) == 0)
    physname += 6;
  fputs_filtered(methodname, stream);
  if (*physname == '\0')
    return;
  fputs_filtered(" (", stream);
  // Each argument is its length in digits followed by that many
  // characters of its type's name.
  bool first = true;
  while (isdigit((unsigned char)*physname)) {
    int len = 0;
    // The bound stops the number from overflowing on a long run of digits: at most 99999 * 10 + 9
    // = 999999 is reached.
    while (isdigit((unsigned char)*physname) && len < 100000)
      len = len * 10 + (*physname++ - '0');
    // The stated length may exceed the text that is left. For "9int" three characters are printed
    // and the pointer stops on the terminating null.
    int avail = (int)strnlen(physname, (size_t)len);
    if (!first)
      fputs_filtered(", ", stream);
    first = false;
    fprintf_filtered(stream, "%.*s", avail, physname);
    physname += avail;
  }
  fputs_filtered(")", stream);
}

void pascal_type_print_varspec_prefix(type *t, ui_file *stream, int show, int passed_a_ptr)
{
  type_print_depth_guard guard(type_depth, max_type_depth);
  for (int steps = 0; t != nullptr && !guard.too_deep; steps++) {
    // The base pass will write the name, so nothing about the type's structure belongs in front of
    // it.
    if (TYPE_NAME(t) != nullptr && show <= 0)
      return;
    // Following pointers loops here without nesting, so the depth guard does not see it; this
    // count ends a chain of pointers that leads back to itself.
    if (steps == max_type_depth)
      return;
    honour_quit();
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_PTR:
      // The mark comes before the target, as Pascal writes it. Setting passed_a_ptr makes an array
      // or function beneath open a bracket, which the suffix pass closes: a pointer to an array of
      // ten integers prints as "^(array [1..10] of integer)".
      fputs_filtered("^", stream);
      t = TYPE_TARGET_TYPE(t);
      show = 0;
      passed_a_ptr = 1;
      continue;
    case TYPE_CODE_REF:
      // Passes 1 as for a pointer; the suffix pass follows references in the same way, so a
      // bracket opened here is closed there.
      pascal_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 1);
      fputs_filtered("&", stream);
      return;
    case TYPE_CODE_ARRAY: {
      if (passed_a_ptr)
        fputs_filtered("(", stream);
      fputs_filtered("array ", stream);
      type *element = TYPE_TARGET_TYPE(t);
      // The bounds are left out, giving "array of", when the element type is missing or has no
      // size or when the upper bound cannot be determined.
      if (element != nullptr && TYPE_LENGTH(element) > 0 &&
          TYPE_ARRAY_UPPER_BOUND_TYPE(t) != BOUND_CANNOT_BE_DETERMINED) {
        // The lower and upper bounds are stored as the positions of the index type's fields 0 and
        // 1. The element type is written later by the base pass.
        type *range = TYPE_INDEX_TYPE(t);
        fprintf_filtered(stream, "[%lld..%lld] ", (long long)TYPE_FIELD_BITPOS(range, 0),
                         (long long)TYPE_FIELD_BITPOS(range, 1));
      }
      fputs_filtered("of ", stream);
      return;
    }
    case TYPE_CODE_FUNC: {
      if (passed_a_ptr)
        fputs_filtered("(", stream);
      type *result = TYPE_TARGET_TYPE(t);
      // A missing result type is treated like void, so the head says "procedure".
      if (result != nullptr && TYPE_CODE(result) != TYPE_CODE_VOID)
        fputs_filtered("function  ", stream);
      else
        fputs_filtered("procedure ", stream);
      return;
    }
    case TYPE_CODE_METHOD: {
      if (passed_a_ptr)
        fputs_filtered("(", stream);
      type *result = TYPE_TARGET_TYPE(t);
      if (result != nullptr && TYPE_CODE(result) != TYPE_CODE_VOID)
        fputs_filtered("function  ", stream);
      else
        fputs_filtered("procedure ", stream);
      // A pointer to a method also names the class the method belongs to.
      if (passed_a_ptr) {
        fputs_filtered(" ", stream);
        pascal_type_print_base(TYPE_DOMAIN_TYPE(t), stream, 0, 0);
        fputs_filtered("::", stream);
      }
      return;
    }
    case TYPE_CODE_MEMBER: {
      if (passed_a_ptr)
        fputs_filtered("(", stream);
      pascal_type_print_varspec_prefix(TYPE_TARGET_TYPE(t), stream, 0, 0);
      fputs_filtered(" ", stream);
      type *domain = TYPE_DOMAIN_TYPE(t);
      const char *name = domain != nullptr ? type_name_no_tag(domain) : nullptr;
      if (name != nullptr)
        fputs_filtered(name, stream);
      else
        pascal_type_print_base(domain, stream, 0, 0);
      fputs_filtered("::", stream);
      return;
    }
    default:
      // Codes beyond the last known one raise an error; the remaining known codes have nothing to
      // write before the base.
      if (TYPE_CODE(t) > TYPE_CODE_TEMPLATE)
        error("type not handled in pascal_type_print_varspec_prefix()");
      return;
    }
  }
}

// The result part of a function or method: " : " and the result type.
static void print_result_part(type *t, ui_file *stream, int show, int passed_a_ptr)
{
  // The result is a whole type of its own and goes through all three passes. Nothing is written
  // for a procedure.
  type *result = TYPE_TARGET_TYPE(t);
  if (result == nullptr || TYPE_CODE(result) == TYPE_CODE_VOID)
    return;
  fputs_filtered(" : ", stream);
  pascal_type_print_varspec_prefix(result, stream, 0, 0);
  pascal_type_print_base(result, stream, show, 0);
  pascal_type_print_varspec_suffix(result, stream, 0, passed_a_ptr, 0);
}

static void pascal_type_print_varspec_suffix(type *t, ui_file *stream, int show, int passed_a_ptr,
                                             int demangled_args)
{
  type_print_depth_guard guard(type_depth, max_type_depth);
  for (int steps = 0; t != nullptr && !guard.too_deep; steps++) {
    // The same test as in the prefix pass. The two must stop at the same types, or brackets opened
    // there would stay open.
    if (TYPE_NAME(t) != nullptr && show <= 0)
      return;
    if (steps == max_type_depth)
      return;
    honour_quit();
    switch (TYPE_CODE(t)) {
    case TYPE_CODE_ARRAY:
      if (passed_a_ptr)
        fputs_filtered(")", stream);
      return;
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      t = TYPE_TARGET_TYPE(t);
      show = 0;
      passed_a_ptr = 1;
      continue;
    case TYPE_CODE_MEMBER:
      if (passed_a_ptr)
        fputs_filtered(")", stream);
      // The bracket for the member pointer is closed by now, so the flag is cleared before going
      // on with the member's own type.
      t = TYPE_TARGET_TYPE(t);
      show = 0;
      passed_a_ptr = 0;
      continue;
    case TYPE_CODE_FUNC:
      if (passed_a_ptr)
        fputs_filtered(")", stream);
      // A function without parameters gets no empty brackets. Parameters are printed with show at
      // -1, so a named type appears by name and an unnamed record as {...}.
      if (!demangled_args && TYPE_NFIELDS(t) > 0) {
        fputs_filtered("(", stream);
        for (int i = 0; i < TYPE_NFIELDS(t); i++) {
          if (i > 0) {
            fputs_filtered(", ", stream);
            wrap_here("    ");
          }
          pascal_print_type(TYPE_FIELD_TYPE(t, i), "", stream, -1, 0);
        }
        fputs_filtered(")", stream);
      }
      print_result_part(t, stream, show, passed_a_ptr);
      return;
    case TYPE_CODE_METHOD:
      if (passed_a_ptr)
        fputs_filtered(")", stream);
      print_result_part(t, stream, show, passed_a_ptr);
      return;
    default:
      if (TYPE_CODE(t) > TYPE_CODE_TEMPLATE)
        error("type not handled in pascal_type_print_varspec_suffix()");
      return;
    }
  }
}

// The access section a member of a class belongs to.
enum access { access_none, access_public, access_private, access_protected };

static const char *access_line(enum access a)
{
  // Each heading brings its own newline, so callers add just the indentation.
  return a == access_protected ? "protected\n" : a == access_private ? "private\n" : "public\n";
}

static enum access field_access(type *t, int i)
{
  // The type must have class data, which print_body checks first. A missing bit vector means that
  // no field has that access, and a field in neither vector is public.
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(t);
  if (cp->protected_field_bits != nullptr && B_TST(cp->protected_field_bits, i))
    return access_protected;
  if (cp->private_field_bits != nullptr && B_TST(cp->private_field_bits, i))
    return access_private;
  return access_public;
}

// Whether NAME is the virtual-table pointer's: "_vptr" and a marker.
static bool is_vptr_name(const char *name)
{
  // The sixth character is read after the first five have matched, so the name is known to reach
  // that far. "_vptr$" and "_vptr.x" match; "_vptrs" does not.
  return name != nullptr && strncmp(name, "_vptr", 5) == 0 && (name[5] == '.' || name[5] == '$');
}

static void print_body(type *t, ui_file *stream, int show, int level)
{
  wrap_here("    ");
  const char *tag = TYPE_TAG_NAME(t);
  // With a negative show an unnamed type is cut to {...}, and a tagged one gets nothing more
  // because its tag has already been written.
  if (show < 0) {
    if (tag == nullptr)
      fputs_filtered("{...}", stream);
    return;
  }
  if (!(show > 0 || tag == nullptr))
    return;
  bool has_class = type_code_has_cplus_data(TYPE_CODE(t)) && HAVE_CPLUS_STRUCT(t);
  // Base classes occupy the first fields of the type. Their access bits use the same numbering,
  // and the loop over data fields starts after them.
  int nbases = has_class ? TYPE_N_BASECLASSES(t) : 0;
  for (int i = 0; i < nbases; i++) {
    fputs_filtered(i == 0 ? ": " : ", ", stream);
    cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(t);
    bool is_private = cp->private_field_bits != nullptr && B_TST(cp->private_field_bits, i);
    bool is_protected = cp->protected_field_bits != nullptr && B_TST(cp->protected_field_bits, i);
    fprintf_filtered(stream, "%s%s ", !is_private && !is_protected ? "public" : "private",
                     BASETYPE_VIA_VIRTUAL(t, i) ? " virtual" : "");
    const char *name = TYPE_NAME(TYPE_BASECLASS(t, i));
    fputs_filtered(name != nullptr ? name : "(null)", stream);
  }
  if (nbases > 0)
    fputs_filtered(" ", stream);
  fputs_filtered("\n", stream);

  int nmethods = has_class ? TYPE_NFN_FIELDS(t) : 0;
  // A stub has been declared but its members are not known, which is reported differently from a
  // type that really has none.
  if (TYPE_NFIELDS(t) == 0 && nmethods == 0) {
    if (TYPE_STUB(t))
      fprintfi_filtered(level + 4, stream, "<incomplete type>\n");
    else
      fprintfi_filtered(level + 4, stream, "<no data fields>\n");
  }

  // Starts at no section so that the first member of a class gets a heading; after that one is
  // written when the access changes. The value carries over into the methods, so public methods
  // after public fields get no second heading. Plain records have no field headings.
  enum access section = access_none;
  for (int i = nbases; i < TYPE_NFIELDS(t); i++) {
    honour_quit();
    // The virtual-table pointer is added by the compiler and is not part of the declaration.
    if (is_vptr_name(TYPE_FIELD_NAME(t, i)))
      continue;
    if (has_class) {
      enum access a = field_access(t, i);
      if (a != section) {
        section = a;
        fprintfi_filtered(level + 2, stream, "%s", access_line(a));
      }
    }
    print_spaces_filtered(level + 4, stream);
    if (TYPE_FIELD_STATIC(t, i))
      fputs_filtered("static ", stream);
    // One level less detail for each nesting: with show at 1, a field of a named record type shows
    // the name and not the record's body.
    pascal_print_type(TYPE_FIELD_TYPE(t, i), TYPE_FIELD_NAME(t, i), stream, show - 1, level + 4);
    // A bit-field's width follows its type after a second colon, as in "flags : word : 3;".
    if (!TYPE_FIELD_STATIC(t, i) && TYPE_FIELD_BITSIZE(t, i) != 0)
      fprintf_filtered(stream, " : %d", TYPE_FIELD_BITSIZE(t, i));
    fputs_filtered(";\n", stream);
  }

  if (nmethods > 0 && section != access_none)
    fputs_filtered("\n", stream);
  // The outer loop goes over method names and the inner one over the overloads of each name.
  for (int i = 0; i < nmethods; i++) {
    method_field *f = TYPE_FN_FIELDLIST1(t, i);
    int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
    const char *method_name = TYPE_FN_FIELDLIST_NAME(t, i);
    for (int j = 0; j < len; j++) {
      honour_quit();
      const char *physname = TYPE_FN_FIELD_PHYSNAME(f, j);
      enum access a = f[j].is_protected ? access_protected
                      : f[j].is_private ? access_private
                                        : access_public;
      if (a != section) {
        section = a;
        fprintfi_filtered(level + 2, stream, "%s", access_line(a));
      }
      print_spaces_filtered(level + 4, stream);
      if (TYPE_FN_FIELD_STATIC_P(f, j))
        fputs_filtered("static ", stream);
      type *mtype = TYPE_FN_FIELD_TYPE(f, j);
      type *result = mtype != nullptr ? TYPE_TARGET_TYPE(mtype) : nullptr;
      if (result == nullptr) {
        // A method without a result type: the rest of its overloads
        // cannot be trusted either.
        fprintf_filtered(stream, "<undefined type> %s;\n", physname != nullptr ? physname : "");
        // Leaves the overloads of this name; the outer loop goes on with the next name.
        break;
      }
      if (physname == nullptr)
        physname = "";
      // Constructors and destructors are known by the marker on the physical name, tested before
      // the result type decides between function and procedure. pascal_type_print_method_args
      // strips the same marker.
      if (strncmp(physname, "__ct__", 6) == 0)
        fputs_filtered("constructor ", stream);
      else if (strncmp(physname, "__dt__", 6) == 0)
        fputs_filtered("destructor  ", stream);
      else if (TYPE_CODE(result) != TYPE_CODE_VOID)
        fputs_filtered("function  ", stream);
      else
        fputs_filtered("procedure ", stream);
      pascal_type_print_method_args(physname, method_name != nullptr ? method_name : "", stream);
      if (TYPE_CODE(result) != TYPE_CODE_VOID) {
        fputs_filtered(" : ", stream);
        type_print(result, "", stream, -1);
      }
      if (TYPE_FN_FIELD_VIRTUAL_P(f, j))
        fputs_filtered("; virtual", stream);
      fputs_filtered(";\n", stream);
    }
  }
  // No newline follows, because the caller may still have text to add, such as the ";" after a
  // nested record.
  fprintfi_filtered(level, stream, "end");
}

void pascal_type_print_base(type *t, ui_file *stream, int show, int level)
{
  honour_quit();
  wrap_here("    ");
  if (t == nullptr) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  // A pointer to void is "pointer" unless it has a name of its own.
  if (TYPE_CODE(t) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(t) != nullptr &&
      TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_VOID) {
    fputs_filtered(TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "pointer", stream);
    return;
  }
  // Done before the depth guard and before typedefs are resolved: a name can still be printed at
  // the depth limit, and a typedef appears under its own name and not its target's.
  if (show <= 0 && TYPE_NAME(t) != nullptr) {
    fputs_filtered(TYPE_NAME(t), stream);
    return;
  }
  type_print_depth_guard guard(type_depth, max_type_depth);
  if (guard.too_deep) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_TYPEDEF:
  case TYPE_CODE_PTR:
  case TYPE_CODE_MEMBER:
  // The marks for pointers and references come from the prefix pass, so what is left is the type
  // they lead to.
  case TYPE_CODE_REF: pascal_type_print_base(TYPE_TARGET_TYPE(t), stream, show, level); break;
  // The prefix pass stopped after "of ", so the element type is printed here in full, with its own
  // prefix and suffix and an empty name.
  case TYPE_CODE_ARRAY: pascal_print_type(TYPE_TARGET_TYPE(t), "", stream, 0, 0); break;
  case TYPE_CODE_FUNC:
  // Nothing to write: the keyword comes from the prefix pass, and the parameters and result from
  // the suffix pass.
  case TYPE_CODE_METHOD: break;
  case TYPE_CODE_STRUCT:
    if (TYPE_TAG_NAME(t) != nullptr) {
      fputs_filtered(TYPE_TAG_NAME(t), stream);
      fputs_filtered(" = ", stream);
    }
    // The presence of class data decides the keyword.
    fputs_filtered(HAVE_CPLUS_STRUCT(t) ? "class " : "record ", stream);
    print_body(t, stream, show, level);
    break;
  case TYPE_CODE_UNION:
    if (TYPE_TAG_NAME(t) != nullptr) {
      fputs_filtered(TYPE_TAG_NAME(t), stream);
      fputs_filtered(" = ", stream);
    }
    fputs_filtered("case <?> of ", stream);
    print_body(t, stream, show, level);
    break;
  case TYPE_CODE_ENUM: {
    const char *tag = TYPE_TAG_NAME(t);
    if (tag != nullptr) {
      fputs_filtered(tag, stream);
      if (show > 0)
        fputs_filtered(" ", stream);
    }
    fputs_filtered(" = ", stream);
    wrap_here("    ");
    if (show < 0 && tag == nullptr) {
      fputs_filtered("(...)", stream);
    } else if (show > 0 || tag == nullptr) {
      fputs_filtered("(", stream);
      for (int i = 0; i < TYPE_NFIELDS(t); i++) {
        honour_quit();
        if (i > 0)
          fputs_filtered(", ", stream);
        wrap_here("    ");
        fputs_filtered(TYPE_FIELD_NAME(t, i) != nullptr ? TYPE_FIELD_NAME(t, i) : "", stream);
        // An enumerator's value is kept in its field position. It is written out when
        // enum_value_follows finds that it does not follow from the value before it; the first one
        // has no predecessor and passes 0.
        LONGEST val = TYPE_FIELD_BITPOS(t, i);
        if (!enum_value_follows(i == 0, i > 0 ? TYPE_FIELD_BITPOS(t, i - 1) : 0, val))
          fprintf_filtered(stream, " := %lld", (long long)val);
      }
      fputs_filtered(")", stream);
    }
    break;
  }
  case TYPE_CODE_VOID: fputs_filtered("void", stream); break;
  case TYPE_CODE_UNDEF: fputs_filtered("record <unknown>", stream); break;
  case TYPE_CODE_ERROR: fputs_filtered("<unknown type>", stream); break;
  case TYPE_CODE_RANGE: {
    // A range without a target type prints its bounds as long integers. The loop below goes down
    // at most 16 levels, so subranges that refer to each other in a circle still end.
    type *target = TYPE_TARGET_TYPE(t) != nullptr ? TYPE_TARGET_TYPE(t) : builtin_type_long;
    // A subrange of a subrange prints its bounds as the scalar beneath.
    for (int i = 0; i < 16 && TYPE_CODE(check_typedef(target)) == TYPE_CODE_RANGE &&
                    TYPE_TARGET_TYPE(check_typedef(target)) != nullptr;
         i++)
      target = TYPE_TARGET_TYPE(check_typedef(target));
    // The bounds are printed in the form of the underlying type, so an integer range from 1 to 10
    // gives "1..10".
    print_type_scalar(target, TYPE_FIELD_BITPOS(t, 0), stream);
    fputs_filtered("..", stream);
    print_type_scalar(target, TYPE_FIELD_BITPOS(t, 1), stream);
    break;
  }
  case TYPE_CODE_SET:
    fputs_filtered("set of ", stream);
    // The index type is the type of the set's members, shown with one level less detail.
    pascal_print_type(TYPE_INDEX_TYPE(t), "", stream, show - 1, level);
    break;
  case TYPE_CODE_BITSTRING: fputs_filtered("BitString", stream); break;
  case TYPE_CODE_STRING: fputs_filtered("String", stream); break;
  default:
    // Covers the codes not listed above; without a name to show, the number of the code is
    // printed.
    if (TYPE_NAME(t) != nullptr)
      fputs_filtered(TYPE_NAME(t), stream);
    else
      fprintf_filtered(stream, "<invalid unnamed pascal type code %d>", TYPE_CODE(t));
    break;
  }
}
