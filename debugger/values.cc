// Values and the list of temporary values.

#include "debugger/values.h"

#include "debugger/top.h"

void free_all_values(void)
{
  // Nothing creates values until expressions are evaluated, so the list of
  // temporary values is always empty here.
}

void _initialize_values(void)
{
  // Each command starts with no temporary values.
  before_command_hook = free_all_values;
}
