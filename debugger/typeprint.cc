// Printing types.

#include "debugger/typeprint.h"

#include <string>

#include "debugger/kivtypes.h"
#include "debugger/utils.h"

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
