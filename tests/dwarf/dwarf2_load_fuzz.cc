// Loads a C++ program with arbitrary DWARF 2 entries and strings: an input
// replaces the .debug_info and .debug_str sections of the template program
// (dwarf_damaged_cxx_strict, whose unit names its namespaces only through
// linkage names).  The program is loaded as the symbol file, as at start-up
// (units scanned, expanded when asked for) and with -readnow (every unit
// expanded at load); its functions, variables and types are listed, and
// the requests of a session (the possible namespaces, a breakpoint, names
// looked up through the namespaces) run on it.

#include "tests/fuzz/section-fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  section_fuzz::initialize("DWARF2_LOAD_FUZZ_TEMPLATE", {".debug_info", ".debug_str"},
                           "dwarf2-load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static const std::initializer_list<const char *> session = {
      "maint cplus namespace", "break main",  "delete",           "ptype ns::S",
      "print ns::S::count",    "print twice", "info scope twice", "list twice",
  };
  section_fuzz::load_and_list(data, size, session);
  section_fuzz::load_and_list(data, size, session, "-readnow ");
  return 0;
}
