// Remote queries: section offsets ("qOffsets"), symbol questions
// ("qSymbol"), monitor commands ("qRcmd"), section checksums ("qCRC") and
// the maintenance command that sends any packet.

#include <cstring>

#include "debugger/remote-packet.h"
#include "debugger/remote.h"
#include "debugger/remote-settings.h"

remote_offsets remote_parse_offsets(const char *reply)
{
  remote_offsets o = {0, 0, 0};
  // Each field: its name, hex digits up to ";" or the end.
  const char *p = reply;
  auto field = [&](const char *name, CORE_ADDR *value) {
    size_t len = strlen(name);
    if (strncmp(p, name, len) != 0)
      error("Malformed response to offset query, %s", reply);
    p += len;
    CORE_ADDR v = 0;
    while (*p != '\0' && *p != ';')
      v = (v << 4) + static_cast<CORE_ADDR>(hex_digit_value(*p++));
    *value = v;
  };
  field("Text=", &o.text);
  field(";Data=", &o.data);
  field(";Bss=", &o.bss);
  if (*p != '\0')
    error("Malformed response to offset query, %s", reply);
  return o;
}

unsigned long remote_section_crc(const unsigned char *buf, long len, unsigned long crc)
{
  static unsigned long table[256];
  static bool built;
  if (!built) {
    for (unsigned i = 0; i < 256; i++) {
      unsigned long c = static_cast<unsigned long>(i) << 24;
      for (int j = 8; j > 0; j--)
        c = (c & 0x80000000UL) ? (c << 1) ^ 0x04c11db7UL : (c << 1);
      table[i] = c & 0xffffffffUL;
    }
    built = true;
  }
  crc &= 0xffffffffUL;
  for (long i = 0; i < len; i++)
    crc = ((crc << 8) ^ table[((crc >> 24) ^ buf[i]) & 255]) & 0xffffffffUL;
  return crc;
}
