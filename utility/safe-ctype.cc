// Constant character-class tables, built at compile time from the class
// definitions so that each row is derived rather than typed by hand.

#include "utility/safe-ctype.h"

#include <array>

namespace {

// Starts from no bits and adds one for each class the byte meets, so classes overlap. For 'a' the
// lower, print, xdigit and idst bits give 0x0318; for tab, blank, cntrl, space and nvsp give
// 0x0843.
constexpr unsigned short classify(unsigned c)
{
  unsigned short bits = 0;
  const bool lower = c >= 'a' && c <= 'z';
  const bool upper = c >= 'A' && c <= 'Z';
  const bool digit = c >= '0' && c <= '9';
  const bool print = c >= 0x20 && c <= 0x7e;
  if (c == '\t' || c == ' ')
    bits |= _sch_isblank;
  if (c < 0x20 || c == 0x7f)
    bits |= _sch_iscntrl;
  if (digit)
    bits |= _sch_isdigit;
  if (lower)
    bits |= _sch_islower;
  if (print)
    bits |= _sch_isprint;
  // Underscore is not excluded here, so it is punctuation as well as an identifier start.
  if (print && c != ' ' && !lower && !upper && !digit)
    bits |= _sch_ispunct;
  if ((c >= 0x09 && c <= 0x0d) || c == ' ')
    bits |= _sch_isspace;
  if (upper)
    bits |= _sch_isupper;
  if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
    bits |= _sch_isxdigit;
  if (lower || upper || c == '_')
    bits |= _sch_isidst;
  if (c == '\n' || c == '\r')
    bits |= _sch_isvsp;
  // NUL counts here but not in _sch_isspace, so ISSPACE(0) is false while IS_SPACE_OR_NUL(0) is
  // true.
  if (c == 0 || c == '\t' || c == '\v' || c == '\f' || c == ' ')
    bits |= _sch_isnvsp;
  return bits;
}

// Calls F once for each byte value and narrows the result to T, so F must return values that fit
// T.
template <typename T, typename F>
constexpr std::array<T, 256> build(F f)
{
  std::array<T, 256> table{};
  for (unsigned c = 0; c < 256; c++)
    table[c] = static_cast<T>(f(c));
  return table;
}

} // namespace

// Constant-initialised: usable from any static constructor.
constexpr std::array<unsigned short, 256> _sch_istable = build<unsigned short>(classify);
constexpr std::array<unsigned char, 256> _sch_tolower =
    build<unsigned char>([](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
constexpr std::array<unsigned char, 256> _sch_toupper =
    build<unsigned char>([](unsigned c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
// The explicit return type is needed: the digit branches yield unsigned and HEX_NOT_DIGIT is
// unsigned char, which deduction would reject. 'c' gives 2 + 10 = 12.
constexpr std::array<unsigned char, 256> _hex_value =
    build<unsigned char>([](unsigned c) -> unsigned {
      if (c >= '0' && c <= '9')
        return c - '0';
      if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
      if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
      return HEX_NOT_DIGIT;
    });

void hex_init()
{
}
