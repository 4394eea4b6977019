// Printing types.

#include "debugger/typeprint.h"

#include <string>

#include "debugger/kivtypes.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"

// Looks up a type by name and dumps its structure, and separately writes a type as a C
// declaration. The dump trims blanks around the name, returns quietly without an argument and
// raises an error for an unknown name. The declaration is built by recursion from the outermost
// type inwards, wrapping the declared name on the way, and is written to the stream in one piece.
void maintenance_print_type(char *type_name, int)
{
  if (type_name == nullptr)
    return;
  // Without the expression parser only a bare type name can be dumped.
  std::string name(type_name);
  size_t begin = name.find_first_not_of(" \t");
  size_t end = name.find_last_not_of(" \t");
  name = begin == std::string::npos ? "" : name.substr(begin, end - begin + 1);
  type *t = lookup_typename(name.c_str(), nullptr, 1);
  if (t == nullptr)
    error("Cannot evaluate \"%s\": expressions are not supported yet.", type_name);
  recursive_dump_type(t, 0);
}

// TYPE as a declaration of NAME.
static std::string type_declaration(type *t, const std::string &name)
{
  // Avoids a trailing blank when there is no name to declare.
  auto with_name = [&](const std::string &base) { return name.empty() ? base : base + " " + name; };
  if (t == nullptr)
    return with_name("<unknown type>");
  // A type with a name of its own ends the recursion, even when it stands for a pointer or a
  // function.
  if (TYPE_NAME(t) != nullptr)
    return with_name(TYPE_NAME(t));
  switch (TYPE_CODE(t)) {
  // Declarators gather around the name while the recursion walks to the target type. For a pointer
  // to a function returning int, "fp" becomes "*fp", then "(*fp)()", and finally "int (*fp)()".
  case TYPE_CODE_PTR: return type_declaration(TYPE_TARGET_TYPE(t), "*" + name);
  case TYPE_CODE_FUNC: return type_declaration(TYPE_TARGET_TYPE(t), "(" + name + ")()");
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_ENUM: {
    const char *kind = TYPE_CODE(t) == TYPE_CODE_STRUCT  ? "struct"
                       : TYPE_CODE(t) == TYPE_CODE_UNION ? "union"
                                                         : "enum";
    return with_name(std::string(kind) + " " +
                     (TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "{...}"));
  }
  default: return with_name("<unnamed type>");
  }
}

void type_print(type *t, const char *varstring, ui_file *stream, int)
{
  fputs_filtered(type_declaration(t, varstring != nullptr ? varstring : "").c_str(), stream);
}
