// The remote targets: the four vectors, connecting, closing, detaching,
// killing and mourning, and the interrupt handling while the program
// runs.

#include "debugger/remote.h"

int remote_hex_check(int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

int remote_hex_value(int c)
{
  int v = remote_hex_check(c);
  if (v < 0)
    error("Reply contains invalid hex digit %d", c);
  return v;
}

int remote_hex_to_bytes(const char *hex, unsigned char *bin, int count)
{
  int i = 0;
  for (; i < count && hex[0] != '\0' && hex[1] != '\0'; i++, hex += 2)
    bin[i] = static_cast<unsigned char>(remote_hex_value(hex[0]) * 16 + remote_hex_value(hex[1]));
  return i;
}

void _initialize_remote(void)
{
  _initialize_remote_regs();
}
