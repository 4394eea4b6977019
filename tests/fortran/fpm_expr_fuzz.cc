// Parses arbitrary text as a Fortran, Pascal or Modula-2 expression (the
// first byte picks the language) and evaluates it without side effects:
// every input must end in a value or a clean error, never a crash, and
// nothing may run in a program.

#include "debugger/symbols/values/valprint.h"
#include "tests/fuzz/expr-fuzz.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  expr_fuzz::init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  static const int languages[] = {language_fortran, language_pascal, language_m2};
  set_language(languages[data[0] % 3]);
  // The second byte, when it is a digit, is the input radix (2 to 16).
  input_radix = 10;
  if (size > 1 && data[1] >= '2' && data[1] <= '9')
    input_radix = data[1] == '9' ? 16 : (unsigned)(data[1] - '0');
  expr_fuzz::parse_and_evaluate(data + 1, size - 1);
  return 0;
}
