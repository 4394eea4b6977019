// The expression evaluator.

#include "debugger/eval.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "debugger/top.h"

// Turns command arguments into integers, accepting constants only; evaluating a real expression is
// an error. Addresses go through the same signed parser.
struct value *evaluate_subexp_standard(struct type *, struct expression *, int *, int)
{
  error("KIV does not (yet) know how to evaluate that kind of expression");
}

static const char *skip_space(const char *p)
{
  while (isspace((unsigned char)*p))
    p++;
  return p;
}

// Until values exist, command arguments are integer constants.
LONGEST evaluate_long_argument(const char *text)
{
  const char *p = skip_space(text);
  if (*p == '\0')
    error("Empty expression.");

  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p = skip_space(p + 1);
  }
  // Demanding a digit here keeps strtoull from accepting a second sign, as in "--5".
  if (!isdigit((unsigned char)*p))
    error("Invalid number \"%s\".", text);

  errno = 0;
  char *end;
  // Base 0 lets the prefix decide: 0x10 is 16 and 010 is 8.
  unsigned long long magnitude = strtoull(p, &end, 0);
  while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L')
    end++;
  if (errno == ERANGE || *skip_space(end) != '\0')
    error("Invalid number \"%s\".", text);

  const unsigned long long largest = (unsigned long long)INT64_MAX;
  // The negative side reaches one further, so -9223372036854775808 is accepted but its positive
  // counterpart is not.
  if (magnitude > (negative ? largest + 1 : largest))
    error("Numeric constant too large.");
  return negative ? (LONGEST)(0 - magnitude) : (LONGEST)magnitude;
}

CORE_ADDR evaluate_address_argument(const char *text)
{
  return (CORE_ADDR)evaluate_long_argument(text);
}
