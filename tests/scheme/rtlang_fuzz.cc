// Parses arbitrary text as a Java, Objective-C or Scheme expression (the
// first byte picks the language) and evaluates it without side effects:
// every input must end in a value or a clean error, never a crash, and
// nothing may run in a program.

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
  static const int languages[] = {language_java, language_objc, language_scheme};
  int lang = languages[data[0] % (sizeof languages / sizeof languages[0])];
  if (language_def(lang) == nullptr)
    return 0;
  set_language(lang);
  expr_fuzz::parse_and_evaluate(data + 1, size - 1);
  return 0;
}
