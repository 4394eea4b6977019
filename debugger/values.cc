// Values and the list of temporary values.

#include "debugger/values.h"

void free_all_values(void)
{
  // Nothing creates values until expressions are evaluated, so the list of
  // temporary values is always empty here.
}
