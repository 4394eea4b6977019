// Host and target character sets.  Both default to ISO-8859-1, where
// every host byte is the same target byte.

#include "debugger/charset.h"

#include "debugger/utils.h"

const char *host_charset(void)
{
  return "ISO-8859-1";
}

const char *target_charset(void)
{
  return "ISO-8859-1";
}

int host_char_to_target(int host_char, int *target_char)
{
  *target_char = host_char & 0xff;
  return 1;
}

int target_char_to_control_char(int target_char, int *target_ctrl_char)
{
  // ^? is DEL; ^X is the character with the upper bits cleared.
  *target_ctrl_char = target_char == '?' ? 0177 : (target_char & 037);
  return 1;
}

void _initialize_charset(void)
{
  // parse_escape converts through these sets.
  host_char_to_target_hook = host_char_to_target;
  target_char_to_control_char_hook = target_char_to_control_char;
  target_charset_hook = target_charset;
}
