// Loads a program with arbitrary DWARF 1 entries: an input replaces the
// ".debug" section of the template program (dwarf1_prog-good).  The
// program is loaded as the symbol file and its functions, variables, types
// and lines listed, which expands every unit.

#include "tests/fuzz/section-fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  section_fuzz::initialize("DWARF1_FUZZ_TEMPLATE", ".debug", "dwarf1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  section_fuzz::load_and_list(data, size, {"info line sum", "info scope sum"});
  return 0;
}
