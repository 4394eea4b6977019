// Locale-independent character classes, case maps and hexadecimal digit
// values.  Every table is indexed by a byte read as unsigned, so the answer
// never depends on the locale the process runs in; bytes 128-255 belong to
// no class and map to themselves.
#ifndef UTILITY_SAFE_CTYPE_H
#define UTILITY_SAFE_CTYPE_H

#include <array>

enum : unsigned short {
  _sch_isblank = 0x0001,  // tab, space
  _sch_iscntrl = 0x0002,  // 0x00-0x1F, 0x7F
  _sch_isdigit = 0x0004,  // 0-9
  _sch_islower = 0x0008,  // a-z
  _sch_isprint = 0x0010,  // 0x20-0x7E
  _sch_ispunct = 0x0020,  // printable, not space/letter/digit
  _sch_isspace = 0x0040,  // tab, newline, vt, ff, cr, space
  _sch_isupper = 0x0080,  // A-Z
  _sch_isxdigit = 0x0100, // 0-9 A-F a-f
  _sch_isidst = 0x0200,   // A-Z a-z _
  _sch_isvsp = 0x0400,    // newline, carriage return
  _sch_isnvsp = 0x0800,   // NUL, tab, vt, ff, space

  _sch_isalpha = _sch_isupper | _sch_islower,
  _sch_isalnum = _sch_isalpha | _sch_isdigit,
  _sch_isidnum = _sch_isidst | _sch_isdigit,
  _sch_isgraph = _sch_isalnum | _sch_ispunct,
  _sch_iscppsp = _sch_isvsp | _sch_isnvsp,
};

extern const std::array<unsigned short, 256> _sch_istable;
extern const std::array<unsigned char, 256> _sch_tolower;
extern const std::array<unsigned char, 256> _sch_toupper;
// '0'-'9' → 0-9, 'a'-'f'/'A'-'F' → 10-15, anything else → 99.
extern const std::array<unsigned char, 256> _hex_value;

inline constexpr unsigned char HEX_NOT_DIGIT = 99;

// The table is constant; kept so that readers can announce their use of it.
void hex_init();

inline bool sch_test(int c, unsigned bits)
{
  return (_sch_istable[c & 0xff] & bits) != 0;
}

inline bool ISALPHA(int c)
{
  return sch_test(c, _sch_isalpha);
}
inline bool ISALNUM(int c)
{
  return sch_test(c, _sch_isalnum);
}
inline bool ISBLANK(int c)
{
  return sch_test(c, _sch_isblank);
}
inline bool ISCNTRL(int c)
{
  return sch_test(c, _sch_iscntrl);
}
inline bool ISDIGIT(int c)
{
  return sch_test(c, _sch_isdigit);
}
inline bool ISGRAPH(int c)
{
  return sch_test(c, _sch_isgraph);
}
inline bool ISLOWER(int c)
{
  return sch_test(c, _sch_islower);
}
inline bool ISPRINT(int c)
{
  return sch_test(c, _sch_isprint);
}
inline bool ISPUNCT(int c)
{
  return sch_test(c, _sch_ispunct);
}
inline bool ISSPACE(int c)
{
  return sch_test(c, _sch_isspace);
}
inline bool ISUPPER(int c)
{
  return sch_test(c, _sch_isupper);
}
inline bool ISXDIGIT(int c)
{
  return sch_test(c, _sch_isxdigit);
}
inline bool ISIDNUM(int c)
{
  return sch_test(c, _sch_isidnum);
}
inline bool ISIDST(int c)
{
  return sch_test(c, _sch_isidst);
}
inline bool IS_VSPACE(int c)
{
  return sch_test(c, _sch_isvsp);
}
inline bool IS_NVSPACE(int c)
{
  return sch_test(c, _sch_isnvsp);
}
inline bool IS_SPACE_OR_NUL(int c)
{
  return sch_test(c, _sch_iscppsp);
}

inline int TOLOWER(int c)
{
  return _sch_tolower[c & 0xff];
}
inline int TOUPPER(int c)
{
  return _sch_toupper[c & 0xff];
}
inline bool hex_p(int c)
{
  return _hex_value[c & 0xff] != HEX_NOT_DIGIT;
}
inline unsigned hex_value(int c)
{
  return _hex_value[c & 0xff];
}

#endif
