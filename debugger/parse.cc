// Expression parsing entry points (integer constants for now).

#include "debugger/parse.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

static const char *skip_space(const char *p)
{
  while (isspace((unsigned char)*p))
    p++;
  return p;
}

LONGEST
parse_and_eval_long(const char *text)
{
  const char *p = skip_space(text);
  if (*p == '\0')
    error("Empty expression.");

  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p = skip_space(p + 1);
  }
  if (!isdigit((unsigned char)*p))
    error("Invalid number \"%s\".", text);

  errno = 0;
  char *end;
  unsigned long long magnitude = strtoull(p, &end, 0);
  // Integer suffixes of C constants.
  while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L')
    end++;
  if (errno == ERANGE || *skip_space(end) != '\0')
    error("Invalid number \"%s\".", text);

  // A negative constant may reach one more than the largest positive one:
  // its magnitude is negated as an unsigned number, which is exact for
  // INT64_MIN too.
  const unsigned long long largest = (unsigned long long)INT64_MAX;
  if (magnitude > (negative ? largest + 1 : largest))
    error("Numeric constant too large.");
  return negative ? (LONGEST)(0 - magnitude) : (LONGEST)magnitude;
}

CORE_ADDR
parse_and_eval_address(const char *text)
{
  return (CORE_ADDR)parse_and_eval_long(text);
}

void _initialize_parse(void)
{
}
