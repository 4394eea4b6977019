// Java types as declarations: classes with their access keywords, base
// class and interfaces, fields and methods; arrays by their Java names.
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/c/c-typeprint.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/java/jv-lang.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "utility/cplus-dem.h"

namespace {

// Writes a type in two steps: java_print_type has java_print_type_base write the type itself, then
// adds the variable name and any suffix the C printer supplies. For a class shown in full, the
// base printer writes the derivation, the fields and then the methods. Field and return types go
// back through java_print_type with a lower show, which keeps nested classes down to their names.
// Pointers are followed silently, since Java source has references and no pointer syntax.
void java_print_type_derivation(struct ui_file *stream, struct type *clazz)
{
  // Matches neither kind, so the first base gets its keyword; a base of the same kind as the one
  // before gets a comma. Object followed by the virtual bases Runnable and Cloneable gives "
  // extends Object implements Runnable, Cloneable ".
  int prev = -1;
  int n_bases = TYPE_N_BASECLASSES(clazz);
  for (int i = 0; i < n_bases; i++) {
    int kind = BASETYPE_VIA_VIRTUAL(clazz, i) ? 'I' : 'E';
    fputs_filtered(kind == prev ? ", " : kind == 'I' ? " implements " : " extends ", stream);
    prev = kind;
    const char *name = TYPE_NAME(TYPE_BASECLASS(clazz, i));
    fputs_filtered(name != nullptr ? name : "(null)", stream);
  }
  if (n_bases > 0)
    fputs_filtered(" ", stream);
}

void java_print_type_base(struct type *type, struct ui_file *stream, int show, int level);

// Uses the class data without a test, so the caller checks HAVE_CPLUS_STRUCT first. A null bit
// vector means that no field has that access, and a field marked in neither vector is public. The
// index counts base classes too.
void print_access(struct type *type, int i, struct ui_file *stream)
{
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(type);
  if (cp->protected_field_bits != nullptr && B_TST(cp->protected_field_bits, i))
    fputs_filtered("protected ", stream);
  else if (cp->private_field_bits != nullptr && B_TST(cp->private_field_bits, i))
    fputs_filtered("private ", stream);
  else
    fputs_filtered("public ", stream);
}

// Methods are grouped by name: i selects a name and j one overload within it.
void print_methods(struct type *type, struct ui_file *stream, int level)
{
  int len = TYPE_NFN_FIELDS(type);
  if (len > 0)
    fputs_filtered("\n", stream);
  const char *tname = TYPE_TAG_NAME(type) != nullptr ? TYPE_TAG_NAME(type) : "";
  for (int i = 0; i < len; i++) {
    method_field *f = TYPE_FN_FIELDLIST1(type, i);
    int len2 = TYPE_FN_FIELDLIST_LENGTH(type, i);
    const char *method_name = TYPE_FN_FIELDLIST_NAME(type, i);
    // Equality with the whole tag is needed here, so a tag with a package in front does not match
    // a bare constructor name; the physname test below is the second way to recognize one.
    bool is_constructor = method_name != nullptr && std::strcmp(method_name, tname) == 0;
    for (int j = 0; j < len2; j++) {
      QUIT;
      const char *physname = TYPE_FN_FIELD_PHYSNAME(f, j);
      bool is_full_physname_constructor =
          physname != nullptr && (is_constructor_name(physname) || is_destructor_name(physname));
      print_spaces_filtered(level + 4, stream);
      // Unlike print_access, this has no fallback: a method with none of the three flags prints no
      // access keyword.
      if (f[j].is_protected)
        fputs_filtered("protected ", stream);
      else if (f[j].is_private)
        fputs_filtered("private ", stream);
      else if (f[j].is_public)
        fputs_filtered("public ", stream);
      if (f[j].is_abstract)
        fputs_filtered("abstract ", stream);
      if (f[j].is_static)
        fputs_filtered("static ", stream);
      if (f[j].is_final)
        fputs_filtered("final ", stream);
      if (f[j].is_synchronized)
        fputs_filtered("synchronized ", stream);
      if (f[j].is_native)
        fputs_filtered("native ", stream);
      struct type *ftype = TYPE_FN_FIELD_TYPE(f, j);
      // The target of a method's type is its return type, which is printed below, so both must
      // exist.
      if (ftype == nullptr || TYPE_TARGET_TYPE(ftype) == nullptr) {
        fprintf_filtered(stream, "<undefined type> %s;\n", physname != nullptr ? physname : "");
        break;
      }
      // Constructors have no return type to show. For the others a show of -1 asks for the bare
      // type name.
      if (!is_constructor && !is_full_physname_constructor) {
        java_print_type(TYPE_TARGET_TYPE(ftype), "", stream, -1, 0);
        fputs_filtered(" ", stream);
      }
      char *mangled = nullptr;
      // A stub method lacks its full physical name, so one is built; this function then owns that
      // string.
      if (TYPE_FN_FIELD_STUB(f, j))
        mangled = kiv_mangle_name(type, i, j);
      const char *name = mangled != nullptr ? mangled : physname != nullptr ? physname : "";
      char *demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA);
      std::string text = demangled != nullptr ? demangled : name;
      std::free(demangled);
      // name may point at mangled, so it can be released only now that text holds its own copy.
      if (mangled != nullptr)
        xfree(mangled);
      // Drops the qualifiers by cutting after the last dot before the argument list. In
      // java.lang.String.indexOf(int) the parenthesis is at 24 and the dot before it at 16, which
      // leaves indexOf(int). Dots inside the arguments lie past the parenthesis and do not count.
      size_t paren = text.find('(');
      size_t dot = text.rfind('.', paren == std::string::npos ? std::string::npos : paren);
      if (dot != std::string::npos)
        text = text.substr(dot + 1);
      fputs_filtered(text.c_str(), stream);
      fputs_filtered(";\n", stream);
    }
  }
}

// show sets the detail: above zero writes the class body, zero stops at the keyword and tag, and
// below zero drops the keyword as well. level is the indentation of the closing brace; members
// stand four columns further in.
void java_print_type_base(struct type *type, struct ui_file *stream, int show, int level)
{
  wrap_here(n_spaces(4));
  if (type == nullptr) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  // Tested before check_typedef, so that a typedef prints under its own name and not under that of
  // its target.
  if (show <= 0 && TYPE_NAME(type) != nullptr) {
    fputs_filtered(TYPE_NAME(type), stream);
    return;
  }
  type = check_typedef(type);
  // A reference prints as the class it refers to.  A damaged file's
  // pointers may lead back to themselves: past this many the type is
  // not known.
  for (int steps = 0; type != nullptr && TYPE_CODE(type) == TYPE_CODE_PTR; steps++) {
    if (steps == 256) {
      fputs_filtered("<type unknown>", stream);
      return;
    }
    type = TYPE_TARGET_TYPE(type);
    // Repeats the name test after each step, so a reference to a named class ends here when show
    // is zero or less.
    if (type != nullptr && show <= 0 && TYPE_NAME(type) != nullptr) {
      fputs_filtered(TYPE_NAME(type), stream);
      return;
    }
    if (type != nullptr)
      type = check_typedef(type);
  }
  if (type == nullptr) {
    fputs_filtered("<type unknown>", stream);
    return;
  }
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_STRUCT: break;
  default: c_type_print_base(type, stream, show, level); return;
  }
  const char *tag = TYPE_TAG_NAME(type);
  if (tag != nullptr && tag[0] == '[') {
    char *name = java_demangle_type_signature(tag);
    fputs_filtered(name, stream);
    xfree(name);
    return;
  }
  if (show >= 0)
    fputs_filtered("class ", stream);
  if (tag != nullptr) {
    fputs_filtered(tag, stream);
    if (show > 0)
      fputs_filtered(" ", stream);
  }
  wrap_here(n_spaces(4));
  if (show < 0) {
    // A class without a tag still needs something to stand for it.
    if (tag == nullptr)
      fputs_filtered("{...}", stream);
    return;
  }
  if (show == 0 && tag != nullptr)
    return;
  java_print_type_derivation(stream, type);
  fputs_filtered("{\n", stream);
  // The field count includes base classes, so a class that has nothing but a base gets neither
  // message.
  if (TYPE_NFIELDS(type) == 0 && TYPE_NFN_FIELDS(type) == 0) {
    print_spaces_filtered(level + 4, stream);
    fputs_filtered(TYPE_STUB(type) ? "<incomplete type>\n" : "<no data fields>\n", stream);
  }
  // Base classes occupy the first field slots and were already written by the derivation.
  for (int i = TYPE_N_BASECLASSES(type); i < TYPE_NFIELDS(type); i++) {
    QUIT;
    const char *fname = TYPE_FIELD_NAME(type, i);
    // Skips the virtual table pointer, which is no field of the Java source.
    if (fname != nullptr && std::strncmp(fname, "_vptr", 5) == 0 &&
        (fname[5] == '$' || fname[5] == '.'))
      continue;
    if (fname != nullptr && std::strncmp(fname, "class", 5) == 0)
      continue;
    print_spaces_filtered(level + 4, stream);
    if (HAVE_CPLUS_STRUCT(type))
      print_access(type, i, stream);
    if (TYPE_FIELD_STATIC(type, i))
      fputs_filtered("static ", stream);
    // With show 1 the field's own type prints at show 0, so a named class appears as its name and
    // its body is not expanded.
    java_print_type(TYPE_FIELD_TYPE(type, i), fname != nullptr ? fname : "", stream, show - 1,
                    level + 4);
    fputs_filtered(";\n", stream);
  }
  print_methods(type, stream, level);
  // Pads an empty string to level columns, so at level 4 the brace follows four spaces.
  fprintf_filtered(stream, "%*s}", level, "");
}

} // namespace

void java_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                     int level)
{
  if (varstring == nullptr)
    varstring = "";
  java_print_type_base(type, stream, show, level);
  if (*varstring != '\0') {
    fputs_filtered(" ", stream);
    fputs_filtered(varstring, stream);
  }
  // Tells the suffix printer that the variable text already carries an argument list.
  int demangled_args = std::strchr(varstring, '(') != nullptr;
  c_type_print_varspec_suffix(type, stream, show, 0, demangled_args);
}
