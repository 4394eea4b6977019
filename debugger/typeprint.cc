// Printing types.

#include "debugger/typeprint.h"

#include "debugger/utils.h"

void maintenance_print_type(char *type_name, int)
{
  if (type_name == nullptr)
    return;
  // The expression evaluator that yields a type is not built yet.
  error("Cannot evaluate \"%s\": expressions are not supported yet.", type_name);
}
