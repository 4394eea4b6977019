// Loads a program with arbitrary mdebug tables: an input replaces the
// ".mdebug" section of the template program (mdebug_prog-good).  The
// program is loaded as the symbol file and its functions, variables, types
// and lines listed, which expands every unit.

#include "tests/fuzz/section-fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  section_fuzz::initialize("MDEBUG_FUZZ_TEMPLATE", ".mdebug", "mdebug");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  section_fuzz::load_and_list(data, size,
                              {"info line add", "info scope add", "ptype where", "print origin"});
  return 0;
}
