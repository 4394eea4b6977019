// The C and C++ type printer.

#include "debugger/symbols/lang/c/c-typeprint.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/cplus-dem.h"

namespace {

// Declarators nest once per pointer, array or function level; a damaged
// type whose target chain loops would nest for ever, so the printer gives
// up past this depth.
constexpr int max_declarator_depth = 256;
// Shared by the base, prefix and suffix printers, which each hand it to a type_print_depth_guard
// with the limit above, so nesting that crosses from one printer to another is measured by a
// single counter. Past the limit the base printer writes "<type unknown>", while the prefix and
// suffix printers write nothing and return.
int declarator_depth;

} // namespace

static void c_type_print_varspec_prefix(struct type *type, struct ui_file *stream, int show,
                                        int passed_a_ptr, int need_post_space);

// The const and volatile words and the address space of TYPE.
static void c_type_print_modifier(struct type *type, struct ui_file *stream, int need_pre_space,
                                  int need_post_space)
{
  // Set once a word is out, so that the next one is separated by a space even if the caller wanted
  // none in front. A const volatile type with need_pre_space 0 and need_post_space 1 gives "const
  // volatile "; a type without qualifiers or address space writes nothing, not even the spaces.
  int did_print = 0;
  if (TYPE_CONST(type) && TYPE_CODE(type) != TYPE_CODE_REF) {
    if (need_pre_space)
      fputs_filtered(" ", stream);
    fputs_filtered("const", stream);
    did_print = 1;
  }
  if (TYPE_VOLATILE(type)) {
    if (did_print || need_pre_space)
      fputs_filtered(" ", stream);
    fputs_filtered("volatile", stream);
    did_print = 1;
  }
  const char *space = address_space_int_to_name(TYPE_INSTANCE_FLAGS(type));
  if (space != nullptr) {
    if (did_print || need_pre_space)
      fputs_filtered(" ", stream);
    fprintf_filtered(stream, "@%s", space);
    did_print = 1;
  }
  if (did_print && need_post_space)
    fputs_filtered(" ", stream);
}

// TYPE with its typedefs resolved, keeping the const and volatile of the
// typedefs passed on the way ("const Char" with Char a typedef of char is
// const char), which the resolved type alone does not carry.
static struct type *resolve_typedefs_keeping_cv(struct type *type)
{
  int is_const = 0, is_volatile = 0;
  struct type *t = type;
  // The count bounds the walk at 64 typedefs, so a chain that loops back on itself ends here, as
  // does one with a null target. Only the flags are taken from this walk; the resolved type comes
  // from check_typedef.
  for (int n = 0; t != nullptr && TYPE_CODE(t) == TYPE_CODE_TYPEDEF && n < 64; n++) {
    is_const |= TYPE_CONST(t) ? 1 : 0;
    is_volatile |= TYPE_VOLATILE(t) ? 1 : 0;
    t = TYPE_TARGET_TYPE(t);
  }
  struct type *resolved = check_typedef(type);
  // Only a complete type gets a qualified variant here: making one of a
  // stub would give the stub's core to the variant.
  if (TYPE_STUB(resolved) || TYPE_CODE(resolved) == TYPE_CODE_STRUCT ||
      TYPE_CODE(resolved) == TYPE_CODE_UNION || TYPE_CODE(resolved) == TYPE_CODE_ENUM)
    return resolved;
  // A variant is made only when the chain adds a qualifier the resolved type lacks. The resolved
  // type's own qualifiers are or-ed in, because const gathered over a volatile char must give
  // both.
  if ((is_const && !TYPE_CONST(resolved)) || (is_volatile && !TYPE_VOLATILE(resolved)))
    resolved = make_cv_type(is_const || TYPE_CONST(resolved),
                            is_volatile || TYPE_VOLATILE(resolved), resolved, nullptr);
  return resolved;
}

// Writes a declaration in four steps whose order is the order of the text: the innermost type, the
// prefix, VARSTRING, the suffix. For p as a pointer to an array of three int, the base gives
// "int", then come a space, "(*", "p" and ")[3]", which makes "int (*p)[3]". A null TYPE prints as
// "<type unknown>", and a null VARSTRING counts as empty.
void c_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                  int level)
{
  if (varstring == nullptr)
    varstring = "";
  // Resolved once here so that base, prefix and suffix all work on the same type. With SHOW at 0
  // or below the typedef is kept, because its name is what gets printed.
  if (show > 0 && type != nullptr)
    type = resolve_typedefs_keeping_cv(type);
  c_type_print_base(type, stream, show, level);
  int code = type != nullptr ? (int)TYPE_CODE(type) : (int)TYPE_CODE_UNDEF;
  // Without a name to separate, the space is needed only when the prefix or suffix has something
  // to write. A type printed by its own name has no declarator left, so it gets no trailing space.
  if (varstring[0] != '\0' ||
      (type != nullptr && (show > 0 || TYPE_NAME(type) == nullptr) &&
       (code == TYPE_CODE_PTR || code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD ||
        code == TYPE_CODE_ARRAY || code == TYPE_CODE_MEMBER || code == TYPE_CODE_REF)))
    fputs_filtered(" ", stream);
  int need_post_space = varstring[0] != '\0';
  c_type_print_varspec_prefix(type, stream, show, 0, need_post_space);
  fputs_filtered(varstring, stream);
  // A '(' in VARSTRING is taken to mean that it carries its own parameter list, as "f(int)" does;
  // the suffix printer then leaves out the list of a function type so that it does not appear
  // twice.
  int demangled_args = strchr(varstring, '(') != nullptr;
  c_type_print_varspec_suffix(type, stream, show, 0, demangled_args);
}

// The argument list of method type TYPE, its object pointer skipped.
static void c_type_print_method_arglist(struct type *type, struct ui_file *stream)
{
  fputs_filtered("(", stream);
  // Field 0 is the object pointer, so fields for the object, an int and a char give "(int,char)",
  // with ",..." before the parenthesis when the type takes variable arguments. A missing field
  // array counts as no arguments.
  int nargs = TYPE_FIELDS(type) != nullptr ? TYPE_NFIELDS(type) : 0;
  for (int i = 1; i < nargs; i++) {
    c_print_type(TYPE_FIELD_TYPE(type, i), "", stream, -1, 0);
    if (i + 1 < nargs) {
      fputs_filtered(",", stream);
      wrap_here("    ");
    }
  }
  if (TYPE_VARARGS(type))
    fputs_filtered(nargs > 1 ? ",..." : "...", stream);
  else if (nargs <= 1 && current_language->language == language_cplus)
    fputs_filtered("void", stream);
  fputs_filtered(")", stream);
}

// The name of a member pointer's or method's class, without its keyword.
static void print_domain_name(struct type *domain, struct ui_file *stream)
{
  if (domain == nullptr)
    return;
  const char *name = type_name_no_tag(domain);
  if (name != nullptr)
    fputs_filtered(name, stream);
  else
    c_type_print_base(domain, stream, 0, 0);
}

// Goes down the target chain first and writes on the way back, so the innermost level comes out
// leftmost. PASSED_A_PTR tells a level that the one above it is a pointer or reference; functions
// and arrays then open a parenthesis, because "*" binds less tightly than "()" and "[]". A pointer
// to a function returning char * gives "*", "(", "*" after the base "char", hence "char *(*".
static void c_type_print_varspec_prefix(struct type *type, struct ui_file *stream, int show,
                                        int passed_a_ptr, int need_post_space)
{
  if (type == nullptr)
    return;
  // The base printer has already written a named type whole under this same condition, so going
  // below it would repeat its pointers and brackets.
  if (TYPE_NAME(type) != nullptr && show <= 0)
    return;
  type_print_depth_guard guard(declarator_depth, max_declarator_depth);
  if (guard.too_deep)
    return;
  QUIT;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_PTR:
    // The target is asked for a space after its own qualifiers, so a const pointer below this one
    // gives "* const *".
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 1, 1);
    fputs_filtered("*", stream);
    c_type_print_modifier(type, stream, 1, need_post_space);
    break;
  case TYPE_CODE_REF:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 1, 0);
    fputs_filtered("&", stream);
    c_type_print_modifier(type, stream, 1, need_post_space);
    break;
  case TYPE_CODE_MEMBER: {
    struct type *target = TYPE_TARGET_TYPE(type);
    // Here the "*" comes from the pointer level above, so this branch ends with "::" alone; the
    // other two stand for the pointer themselves and write "::*".
    if (passed_a_ptr) {
      // A pointer to this member type.
      fputs_filtered("(", stream);
      c_type_print_varspec_prefix(target, stream, show, 0, 0);
      fputs_filtered(" ", stream);
      print_domain_name(TYPE_DOMAIN_TYPE(type), stream);
      fputs_filtered("::", stream);
    } else if (target != nullptr &&
               (TYPE_CODE(target) == TYPE_CODE_METHOD || TYPE_CODE(target) == TYPE_CODE_FUNC)) {
      // The member type itself holds a pointer to a method.
      c_type_print_varspec_prefix(TYPE_TARGET_TYPE(target), stream, show, 0, 0);
      // Opened after the return type's prefix and closed by the same case of the suffix printer. A
      // method of A that takes a char and returns int gives "int (A::*" before the name and
      // ")(char)" after it.
      fputs_filtered("(", stream);
      print_domain_name(TYPE_DOMAIN_TYPE(type), stream);
      fputs_filtered("::*", stream);
    } else {
      // The member type itself holds a pointer to a data member.
      c_type_print_varspec_prefix(target, stream, show, 0, 0);
      print_domain_name(TYPE_DOMAIN_TYPE(type), stream);
      fputs_filtered("::*", stream);
    }
    break;
  }
  case TYPE_CODE_METHOD:
    if (passed_a_ptr)
      fputs_filtered("(", stream);
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 0, 0);
    if (passed_a_ptr) {
      fputs_filtered(" ", stream);
      print_domain_name(TYPE_DOMAIN_TYPE(type), stream);
      fputs_filtered("::", stream);
    }
    break;
  case TYPE_CODE_FUNC:
  case TYPE_CODE_ARRAY:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 0, 0);
    // The parenthesis has to follow the target's prefix, since it encloses only the pointer levels
    // above: "char *(*", not "char (**".
    if (passed_a_ptr)
      fputs_filtered("(", stream);
    break;
  case TYPE_CODE_TYPEDEF:
    c_type_print_varspec_prefix(TYPE_TARGET_TYPE(type), stream, show, 0, 0);
    break;
  case TYPE_CODE_UNDEF:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_INT:
  case TYPE_CODE_FLT:
  case TYPE_CODE_VOID:
  case TYPE_CODE_ERROR:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_SET:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_STRING:
  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_COMPLEX:
  case TYPE_CODE_TEMPLATE:
  case TYPE_CODE_NAMESPACE: break;
  default: error("type not handled in c_type_print_varspec_prefix()");
  }
}

// The counterpart of the prefix printer: arrays and functions write before they go down, so the
// outermost level stands next to the name. Its early returns and its use of PASSED_A_PTR have to
// match the prefix printer's, or parentheses would be left unbalanced. A nonzero DEMANGLED_ARGS
// drops the parameter list of a function type at this level only, as the recursive calls pass 0.
void c_type_print_varspec_suffix(struct type *type, struct ui_file *stream, int show,
                                 int passed_a_ptr, int demangled_args)
{
  if (type == nullptr)
    return;
  if (TYPE_NAME(type) != nullptr && show <= 0)
    return;
  type_print_depth_guard guard(declarator_depth, max_declarator_depth);
  if (guard.too_deep)
    return;
  QUIT;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_ARRAY: {
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    fputs_filtered("[", stream);
    struct type *elt = TYPE_TARGET_TYPE(type);
    int eltlen = elt != nullptr ? TYPE_LENGTH(check_typedef(elt)) : 0;
    // The bound is derived from sizes: 12 bytes of 4-byte int give "[3]", and 24 bytes of int[3]
    // give "[2]" here and "[3]" from the recursion. An element of unknown type or length 0 would
    // mean a division by zero, so it leaves the brackets empty, as does an upper bound that cannot
    // be determined.
    if (eltlen > 0 && TYPE_LENGTH(type) >= 0 &&
        TYPE_ARRAY_UPPER_BOUND_TYPE(type) != BOUND_CANNOT_BE_DETERMINED)
      fprintf_filtered(stream, "%d", TYPE_LENGTH(type) / eltlen);
    fputs_filtered("]", stream);
    c_type_print_varspec_suffix(elt, stream, show, 0, 0);
    break;
  }
  case TYPE_CODE_MEMBER: {
    struct type *target = TYPE_TARGET_TYPE(type);
    if (!passed_a_ptr && target != nullptr && TYPE_CODE(target) == TYPE_CODE_METHOD) {
      fputs_filtered(")", stream);
      c_type_print_method_arglist(target, stream);
      c_type_print_varspec_suffix(TYPE_TARGET_TYPE(target), stream, show, 0, 0);
      break;
    }
    // The function is passed down with PASSED_A_PTR 0, because its parenthesis has just been
    // closed here. Its own case then writes the list from field 0, whereas the method list above
    // leaves out the object pointer.
    if (!passed_a_ptr && target != nullptr && TYPE_CODE(target) == TYPE_CODE_FUNC) {
      fputs_filtered(")", stream);
      c_type_print_varspec_suffix(target, stream, show, 0, 0);
      break;
    }
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    c_type_print_varspec_suffix(target, stream, show, 0, 0);
    break;
  }
  case TYPE_CODE_METHOD:
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, 0, 0);
    if (passed_a_ptr)
      c_type_print_method_arglist(type, stream);
    break;
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, 1, 0);
    break;
  case TYPE_CODE_FUNC:
    if (passed_a_ptr)
      fputs_filtered(")", stream);
    if (!demangled_args) {
      fputs_filtered("(", stream);
      int nargs = TYPE_FIELDS(type) != nullptr ? TYPE_NFIELDS(type) : 0;
      // An empty list is "(void)" for a prototyped function or when the current language is C++,
      // and "()" otherwise, since in C an unprototyped function says nothing about its parameters.
      if (nargs == 0) {
        if (TYPE_PROTOTYPED(type) || current_language->language == language_cplus)
          fputs_filtered("void", stream);
      } else {
        for (int i = 0; i < nargs; i++) {
          if (i > 0) {
            fputs_filtered(", ", stream);
            wrap_here("    ");
          }
          c_print_type(TYPE_FIELD_TYPE(type, i), "", stream, -1, 0);
        }
        if (TYPE_VARARGS(type))
          fputs_filtered(", ...", stream);
      }
      fputs_filtered(")", stream);
    }
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, passed_a_ptr, 0);
    break;
  case TYPE_CODE_TYPEDEF:
    c_type_print_varspec_suffix(TYPE_TARGET_TYPE(type), stream, show, passed_a_ptr, 0);
    break;
  case TYPE_CODE_UNDEF:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_INT:
  case TYPE_CODE_FLT:
  case TYPE_CODE_VOID:
  case TYPE_CODE_ERROR:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_SET:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_STRING:
  case TYPE_CODE_BITSTRING:
  case TYPE_CODE_COMPLEX:
  case TYPE_CODE_TEMPLATE:
  case TYPE_CODE_NAMESPACE: break;
  default: error("type not handled in c_type_print_varspec_suffix()");
  }
}

// Returns a pointer into NAME, so the result lives only as long as NAME does. The scan keeps a
// stack of the closing brackets it expects and moves LAST only while the stack is empty.
// "ns::Map<a::b>::get(c::d)" moves it to "Map" and then to "get"; the "::" inside the brackets are
// passed over, which leaves "get(c::d)". A name with no top-level "::" comes back whole.
const char *strip_scope_qualifiers(const char *name)
{
  std::vector<char> closers;
  const char *last = name;
  for (const char *p = name; *p != '\0'; p++) {
    switch (*p) {
    case '(': closers.push_back(')'); break;
    case '<': closers.push_back('>'); break;
    case '[': closers.push_back(']'); break;
    case ')':
    case '>':
    case ']':
      // Pop back to the matching opener; a stray closer is ignored.
      for (size_t k = closers.size(); k > 0; k--)
        if (closers[k - 1] == *p) {
          // Openers above the match go with it: in "(a<b)" the ")" also drops the pending '>', and
          // the text after it counts as top-level again.
          closers.resize(k - 1);
          break;
        }
      break;
    case '\'':
    case '"': {
      char quote = *p;
      // A quoted part is skipped whole, a backslash hiding the character after it, so brackets and
      // colons in a literal have no effect. The loop stops on the closing quote, which the outer
      // increment then passes. An unterminated quote ends the scan with what was found so far.
      for (p++; *p != '\0' && *p != quote; p++)
        if (*p == '\\' && p[1] != '\0')
          p++;
      if (*p == '\0')
        return last;
      break;
    }
    case ':':
      if (p[1] == ':' && closers.empty()) {
        last = p + 2;
        p++;
      }
      break;
    default: break;
    }
  }
  return last;
}

// Accepts "operator" followed by white space and a name, so "operator int" passes while
// "operator+" fails. "operator new" and "operator delete[]" have the same shape but are not
// conversions and give 0. The result is zero or nonzero, not necessarily 1, since it can come
// straight from isalnum.
int is_conversion_operator_name(const char *name)
{
  if (strncmp(name, "operator", 8) != 0)
    return 0;
  const char *p = name + 8;
  // strchr also finds the terminating null of the string it searches, so the end of the name has
  // to be tested apart.
  if (strchr(" \t\f\n\r", *p) == nullptr || *p == '\0')
    return 0;
  while (*p != '\0' && strchr(" \t\f\n\r", *p) != nullptr)
    p++;
  if (!(isalpha((unsigned char)*p) || *p == '_'))
    return 0;
  // Only the whole words are excluded: for "operator newtype" n is 3 and the next character is
  // 't', so it still counts as a conversion.
  size_t n = strncmp(p, "new", 3) == 0 ? 3 : strncmp(p, "delete", 6) == 0 ? 6 : 0;
  if (n == 0)
    return 1;
  return isalnum((unsigned char)p[n]) || p[n] == '_';
}

// The access words of a member.
static const char *access_label(int is_private, int is_protected)
{
  return is_protected ? "protected:\n" : is_private ? "private:\n" : "public:\n";
}

// access_none is the state before a label is out. It equals no member's access, so the first
// comparison with a member writes a label.
enum member_access { access_none, access_public, access_private, access_protected };

// TYPE must have C++ data, as cp is used without a check. A missing bit vector means that no field
// has that access; protected is tested before private, and a field in neither is public. It serves
// for base classes too, since they are the first fields.
static member_access field_access(struct type *type, int i)
{
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
  if (cp->protected_field_bits != nullptr && B_TST(cp->protected_field_bits, i))
    return access_protected;
  if (cp->private_field_bits != nullptr && B_TST(cp->private_field_bits, i))
    return access_private;
  return access_public;
}

static member_access method_access(const method_field &m)
{
  return m.is_protected ? access_protected : m.is_private ? access_private : access_public;
}

static void print_access_label(member_access a, int level, struct ui_file *stream)
{
  fprintfi_filtered(level + 2, stream, "%s",
                    access_label(a == access_private, a == access_protected));
}

// The parameters of a method whose name could not be demangled, rebuilt
// from its type.
static void cp_print_method_params(struct type *mtype, const char *name, int staticp,
                                   struct ui_file *stream)
{
  fprintf_symbol_filtered(stream, name, language_cplus, DEMANGLE_ANSI);
  fputs_filtered("(", stream);
  int nargs = TYPE_FIELDS(mtype) != nullptr ? TYPE_NFIELDS(mtype) : 0;
  // A static method has no object pointer, so its parameters start at field 0 and not at field 1.
  int first = staticp ? 0 : 1;
  for (int i = first; i < nargs; i++) {
    if (i > first)
      fputs_filtered(", ", stream);
    type_print(TYPE_FIELD_TYPE(mtype, i), "", stream, 0);
  }
  if (nargs > first) {
    if (TYPE_VARARGS(mtype))
      fputs_filtered(", ...", stream);
  } else if (TYPE_VARARGS(mtype))
    fputs_filtered("...", stream);
  else if (current_language->language == language_cplus)
    fputs_filtered("void", stream);
  fputs_filtered(")", stream);
}

// The body of a structure, union or template: derivation list, members
// with their access labels and methods.
static void c_type_print_body(struct type *type, struct ui_file *stream, int show, int level)
{
  // SHOW decides how much appears. Below 0 it is the tag, or "{...}" when there is none; at 0 a
  // tagged type stops after its tag and an untagged one is written out; above 0 the body is
  // written. A tag that starts with "{unnamed" is itself not printed.
  const char *tag = TYPE_TAG_NAME(type);
  if (tag != nullptr && strncmp(tag, "{unnamed", 8) != 0) {
    fputs_filtered(tag, stream);
    if (show > 0)
      fputs_filtered(" ", stream);
  }
  wrap_here("    ");
  if (show < 0) {
    if (tag == nullptr)
      fputs_filtered("{...}", stream);
    return;
  }
  if (show == 0 && tag != nullptr)
    return;

  bool cplus = type_code_has_cplus_data(TYPE_CODE(type)) && TYPE_CPLUS_SPECIFIC(type) != nullptr;
  int nbases = cplus ? TYPE_N_BASECLASSES(type) : 0;
  int nfields = TYPE_FIELDS(type) != nullptr ? TYPE_NFIELDS(type) : 0;
  // Bases occupy the first fields, so a larger base count is cut down to keep the indexing inside
  // the field array.
  if (nbases > nfields)
    nbases = nfields;
  int nfn = cplus && TYPE_FN_FIELDLISTS(type) != nullptr ? TYPE_NFN_FIELDS(type) : 0;

  // The derivation list.
  for (int i = 0; i < nbases; i++) {
    fputs_filtered(i == 0 ? ": " : ", ", stream);
    member_access a = field_access(type, i);
    fprintf_filtered(stream, "%s%s ",
                     a == access_protected ? "protected"
                     : a == access_private ? "private"
                                           : "public",
                     BASETYPE_VIA_VIRTUAL(type, i) ? " virtual" : "");
    struct type *base = TYPE_BASECLASS(type, i);
    const char *name = base != nullptr ? type_name_no_tag(base) : nullptr;
    fputs_filtered(name != nullptr ? name : "(null)", stream);
  }
  if (nbases > 0)
    fputs_filtered(" ", stream);
  fputs_filtered("{\n", stream);

  // nfields includes the bases, so a derived class without members of its own gets neither
  // message.
  if (nfields == 0 && nfn == 0) {
    fprintfi_filtered(level + 4, stream, "%s",
                      TYPE_STUB(type) ? "<incomplete type>\n" : "<no data fields>\n");
  }

  // Whether the members need access labels.
  int declared = cplus ? TYPE_DECLARED_TYPE(type) : 2;
  // Kinds 1 and 2 are the ones the base printer heads with "union" and "struct". The kind settles
  // the default access, private for a class and public for the rest, and the fields get labels
  // only if some field or method departs from it.
  bool is_class = declared != 1 && declared != 2;
  bool need_access_label = false;
  if (cplus && HAVE_CPLUS_STRUCT(type)) {
    if (is_class) {
      for (int i = nbases; i < nfields && !need_access_label; i++)
        if (field_access(type, i) != access_private)
          need_access_label = true;
      for (int j = 0; j < nfn && !need_access_label; j++)
        for (int k = 0; k < TYPE_FN_FIELDLIST_LENGTH(type, j); k++)
          if (method_access(TYPE_FN_FIELDLIST1(type, j)[k]) != access_private) {
            need_access_label = true;
            break;
          }
    } else {
      for (int i = nbases; i < nfields && !need_access_label; i++)
        if (field_access(type, i) != access_public)
          need_access_label = true;
      for (int j = 0; j < nfn && !need_access_label; j++)
        for (int k = 0; k < TYPE_FN_FIELDLIST_LENGTH(type, j); k++)
          if (method_access(TYPE_FN_FIELDLIST1(type, j)[k]) != access_public) {
            need_access_label = true;
            break;
          }
    }
  }

  // Carried from the fields to the methods, so a method with the access of the last labelled field
  // gets no second label.
  member_access section = access_none;
  bool has_vtable_info =
      cplus && TYPE_RUNTIME_PTR(type) != nullptr && TYPE_RUNTIME_PTR(type)->has_vtable;
  for (int i = nbases; i < nfields; i++) {
    QUIT;
    const char *fname = TYPE_FIELD_NAME(type, i);
    if (fname == nullptr)
      fname = "";
    if (has_vtable_info && strncmp(fname, "__vfp", 5) == 0)
      continue;
    // fname[5] is in range, because a match on five characters leaves at least the terminator
    // there.
    if (strncmp(fname, "_vptr", 5) == 0 && is_cplus_marker(fname[5]))
      continue;
    if (need_access_label) {
      member_access a = field_access(type, i);
      if (a != section) {
        section = a;
        print_access_label(a, level, stream);
      }
    }
    print_spaces_filtered(level + 4, stream);
    if (TYPE_FIELD_STATIC(type, i))
      fputs_filtered("static ", stream);
    // Each nested body uses up one level of SHOW, so with SHOW at 1 an inner named structure is
    // shown by its name only. The deeper LEVEL indents an expanded inner body under its member.
    c_print_type(TYPE_FIELD_TYPE(type, i), fname, stream, show - 1, level + 4);
    if (!TYPE_FIELD_STATIC(type, i) && TYPE_FIELD_BITSIZE(type, i) != 0)
      fprintf_filtered(stream, " : %d", (int)TYPE_FIELD_BITSIZE(type, i));
    fputs_filtered(";\n", stream);
  }

  // Methods.
  bool real_method = false;
  for (int j = 0; j < nfn && !real_method; j++)
    for (int k = 0; k < TYPE_FN_FIELDLIST_LENGTH(type, j); k++)
      if (!TYPE_FN_FIELDLIST1(type, j)[k].is_artificial) {
        real_method = true;
        break;
      }
  if (real_method && section != access_none)
    fputs_filtered("\n", stream);

  const char *class_name = type_name_no_tag(type);
  for (int j = 0; j < nfn; j++) {
    method_field *f = TYPE_FN_FIELDLIST1(type, j);
    int len = TYPE_FN_FIELDLIST_LENGTH(type, j);
    const char *group = TYPE_FN_FIELDLIST_NAME(type, j);
    if (group == nullptr)
      group = "";
    for (int k = 0; k < len; k++) {
      QUIT;
      if (f[k].is_artificial)
        continue;
      const char *physname = f[k].physname != nullptr ? f[k].physname : "";
      member_access a = method_access(f[k]);
      if (a != section) {
        section = a;
        print_access_label(a, level, stream);
      }
      print_spaces_filtered(level + 4, stream);
      if (TYPE_FN_FIELD_VIRTUAL_P(f, k))
        fputs_filtered("virtual ", stream);
      else if (TYPE_FN_FIELD_STATIC_P(f, k))
        fputs_filtered("static ", stream);
      struct type *mtype = f[k].type;
      // Without a method type or return type no declaration can be built, so the raw physname is
      // shown and the break moves on to the next group of overloads.
      if (mtype == nullptr || TYPE_TARGET_TYPE(mtype) == nullptr) {
        fprintf_filtered(stream, "<undefined type> %s;\n", physname);
        break;
      }
      // Constructors and destructors are declared without a return type, so any one of these signs
      // suppresses it. A conversion operator already names its result in "operator int".
      bool is_ctor = (class_name != nullptr && strcmp(group, class_name) == 0) ||
                     is_constructor_name(physname) || is_destructor_name(physname) ||
                     group[0] == '~';
      if (!is_ctor && !is_conversion_operator_name(group)) {
        type_print(TYPE_TARGET_TYPE(mtype), "", stream, -1);
        fputs_filtered(" ", stream);
      }
      // The demangled text holds the parameters too: "A::f(int)" loses its scope and becomes
      // "f(int)". If demangling fails, a stub shows its raw name, and other methods are rebuilt
      // from their type.
      char *demangled = cplus_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI);
      if (demangled != nullptr) {
        // A copy is needed, because the stripped name points into the buffer that is freed below.
        std::string text = strip_scope_qualifiers(demangled);
        size_t cut = text.find(" static");
        if (cut != std::string::npos)
          text.resize(cut);
        fputs_filtered(text.c_str(), stream);
        free(demangled);
      } else if (f[k].is_stub) {
        fprintf_filtered(stream, "<badly mangled name '%s'>", physname);
      } else {
        cp_print_method_params(mtype, group, TYPE_FN_FIELD_STATIC_P(f, k), stream);
      }
      fputs_filtered(";\n", stream);
    }
  }
  fprintfi_filtered(level, stream, "}");
  if (cplus && TYPE_CPLUS_SPECIFIC(type)->localtype_ptr != nullptr && show >= 0)
    fprintfi_filtered(level, stream, " (Local at %s:%d)\n",
                      TYPE_CPLUS_SPECIFIC(type)->localtype_ptr->file,
                      TYPE_CPLUS_SPECIFIC(type)->localtype_ptr->line);
}

// Finds the innermost type of the declarator and writes its name or body. Pointers, references,
// arrays, functions and member types add nothing here and only lead on to their target, so a
// pointer to a function returning int gives just "int". The name shortcut comes before the depth
// guard, so a named type still prints at full depth.
void c_type_print_base(struct type *type, struct ui_file *stream, int show, int level)
{
  QUIT;
  wrap_here("    ");
  if (type == nullptr) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  if (show <= 0 && TYPE_NAME(type) != nullptr) {
    c_type_print_modifier(type, stream, 0, 1);
    fputs_filtered(TYPE_NAME(type), stream);
    return;
  }
  type_print_depth_guard guard(declarator_depth, max_declarator_depth);
  if (guard.too_deep) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  // A typedef can turn up at any level of the target chain, not just at the top, where
  // c_print_type has resolved it.
  type = resolve_typedefs_keeping_cv(type);
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_TYPEDEF:
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_FUNC:
  case TYPE_CODE_MEMBER:
  case TYPE_CODE_METHOD: c_type_print_base(TYPE_TARGET_TYPE(type), stream, show, level); break;
  case TYPE_CODE_STRUCT: {
    c_type_print_modifier(type, stream, 0, 1);
    // Without C++ data the kind is taken as 2, which gives a plain C structure its "struct"; with
    // it, a type coded as a structure may still be headed "union" or "class".
    int declared = TYPE_CPLUS_SPECIFIC(type) != nullptr && HAVE_CPLUS_STRUCT(type)
                       ? TYPE_DECLARED_TYPE(type)
                       : 2;
    fputs_filtered(declared == 1 ? "union " : declared == 2 ? "struct " : "class ", stream);
    c_type_print_body(type, stream, show, level);
    break;
  }
  case TYPE_CODE_UNION:
    c_type_print_modifier(type, stream, 0, 1);
    fputs_filtered("union ", stream);
    c_type_print_body(type, stream, show, level);
    break;
  case TYPE_CODE_TEMPLATE: {
    c_type_print_modifier(type, stream, 0, 1);
    fputs_filtered("template <", stream);
    cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
    for (int i = 0; cp != nullptr && i < cp->ntemplate_args; i++)
      fprintf_filtered(stream, "%sclass %s", i > 0 ? ", " : "",
                       cp->template_args[i].name != nullptr ? cp->template_args[i].name : "");
    fputs_filtered("> class ", stream);
    c_type_print_body(type, stream, show, level);
    if (cp != nullptr && cp->ninstantiations > 0) {
      fputs_filtered("\ntemplate instantiations:\n", stream);
      for (int i = 0; i < cp->ninstantiations; i++) {
        if (i > 0)
          fputs_filtered("\n", stream);
        fputs_filtered("  ", stream);
        c_type_print_base(cp->instantiations[i], stream, 0, level);
      }
    }
    break;
  }
  case TYPE_CODE_ENUM: {
    c_type_print_modifier(type, stream, 0, 1);
    fputs_filtered("enum ", stream);
    const char *tag = TYPE_TAG_NAME(type);
    if (tag != nullptr && strncmp(tag, "{unnamed", 8) != 0) {
      fputs_filtered(tag, stream);
      if (show > 0)
        fputs_filtered(" ", stream);
    }
    wrap_here("    ");
    if (show < 0) {
      if (tag == nullptr)
        fputs_filtered("{...}", stream);
    } else if (show > 0 || tag == nullptr) {
      fputs_filtered("{", stream);
      int n = TYPE_FIELDS(type) != nullptr ? TYPE_NFIELDS(type) : 0;
      LONGEST prev = 0;
      for (int i = 0; i < n; i++) {
        QUIT;
        if (i > 0)
          fputs_filtered(", ", stream);
        wrap_here("    ");
        const char *name = TYPE_FIELD_NAME(type, i);
        fputs_filtered(name != nullptr ? name : "", stream);
        // prev holds the previous enumerator's value, so " = N" is written only where
        // enum_value_follows says that N does not follow from it.
        LONGEST val = enum_field_value(type, i);
        if (!enum_value_follows(i == 0, prev, val))
          fprintf_filtered(stream, " = %lld", static_cast<long long>(val));
        prev = val;
      }
      fputs_filtered("}", stream);
    }
    break;
  }
  case TYPE_CODE_VOID: fputs_filtered("void", stream); break;
  case TYPE_CODE_UNDEF: fputs_filtered("struct <unknown>", stream); break;
  case TYPE_CODE_ERROR: fputs_filtered("<unknown type>", stream); break;
  case TYPE_CODE_RANGE: fputs_filtered("<range type>", stream); break;
  case TYPE_CODE_NAMESPACE:
    fputs_filtered("namespace ", stream);
    fputs_filtered(TYPE_TAG_NAME(type) != nullptr ? TYPE_TAG_NAME(type) : "", stream);
    break;
  // Scalar types land here when SHOW is above 0, since the shortcut at the top covers only lower
  // values. A type with neither a name nor a case of its own shows its code number.
  default:
    c_type_print_modifier(type, stream, 0, 1);
    if (TYPE_NAME(type) != nullptr)
      fputs_filtered(TYPE_NAME(type), stream);
    else
      fprintf_filtered(stream, "<invalid type code %d>", (int)TYPE_CODE(type));
    break;
  }
}
