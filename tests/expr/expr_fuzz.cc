// Parses arbitrary text as a C expression and evaluates it without side
// effects (as sizeof, whatis and ptype do): every input must end in a
// value or a clean error, never a crash, and nothing may run in a program.

#include "tests/fuzz/expr-fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  expr_fuzz::init();
  set_language(language_c);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  expr_fuzz::parse_and_evaluate(data, size);
  return 0;
}
