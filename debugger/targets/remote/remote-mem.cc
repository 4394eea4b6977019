// Remote memory packets: the packet-size settings, the building of "M"
// and "X" write packets and the decoding of "m" replies.

#include <cstdio>
#include <cstring>

#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/remote/remote-settings.h"

memory_packet_config memory_write_packet_config = {"memory-write-packet-size", 0, 0};
memory_packet_config memory_read_packet_config = {"memory-read-packet-size", 0, 0};

enum { MIN_MEMORY_PACKET_SIZE = 16, MAX_MEMORY_PACKET_SIZE = 16384 };

long remote_memory_packet_size_for(const memory_packet_config *config, long rps, long actual)
{
  long what;
  if (config->fixed) {
    what = config->size <= 0 ? static_cast<long>(MAX_MEMORY_PACKET_SIZE) : config->size;
  } else {
    what = rps;
    if (config->size > 0 && config->size < what)
      what = config->size;
    if (actual > 0 && actual < what)
      what = actual;
  }
  if (what > MAX_MEMORY_PACKET_SIZE)
    what = MAX_MEMORY_PACKET_SIZE;
  if (what < MIN_MEMORY_PACKET_SIZE)
    what = MIN_MEMORY_PACKET_SIZE;
  return what;
}

long remote_memory_packet_size(const memory_packet_config *config)
{
  remote_arch_state *rs = remote_get_arch_state();
  return remote_memory_packet_size_for(config, rs->remote_packet_size,
                                       rs->actual_register_packet_size);
}

long remote_write_packet_size(void)
{
  return remote_memory_packet_size(&memory_write_packet_config);
}

long remote_read_packet_size(void)
{
  long size = remote_memory_packet_size(&memory_read_packet_config);
  long rps = remote_get_arch_state()->remote_packet_size;
  return size < rps ? size : rps;
}

std::string remote_build_write_packet(int binary, CORE_ADDR addr, const unsigned char *myaddr,
                                      int len, long packet_size, int *placed)
{
  CORE_ADDR masked = mask_remote_address(addr);
  long room =
      packet_size - (7 + hex_number_length(masked) + hex_number_length(static_cast<ULONGEST>(len)));
  if (room < 2)
    room = 2;
  int todo = binary ? (len < room ? len : static_cast<int>(room))
                    : (len < room / 2 ? len : static_cast<int>(room / 2));
  char header[96];
  int count_digits = hex_number_length(static_cast<ULONGEST>(todo));
  int count_at =
      snprintf(header, sizeof header, "%c%x,", binary ? 'X' : 'M', static_cast<unsigned>(masked));
  snprintf(header + count_at, sizeof header - count_at, "%x:", static_cast<unsigned>(todo));
  std::string data;
  int n = 0;
  if (!binary) {
    static const char digits[] = "0123456789abcdef";
    for (; n < todo; n++) {
      data += digits[myaddr[n] >> 4];
      data += digits[myaddr[n] & 15];
    }
  } else {
    for (; n < todo; n++) {
      unsigned char b = myaddr[n];
      int escape = b == '#' || b == '$' || b == '}';
      if (static_cast<long>(data.size()) + 1 + escape > room)
        break;
      if (escape) {
        data += '}';
        data += static_cast<char>(b ^ 0x20);
      } else {
        data += static_cast<char>(b);
      }
    }
    if (n != todo) {
      // The same width as before, so the data need not move.
      static const char digits[] = "0123456789abcdef";
      char *c = header + count_at;
      for (int i = count_digits - 1; i >= 0; i--)
        c[count_digits - 1 - i] = digits[(static_cast<unsigned>(n) >> (4 * i)) & 15];
    }
  }
  *placed = n;
  return std::string(header) + data;
}

int remote_parse_memory_reply(const char *reply, unsigned char *buf, int want)
{
  if (reply[0] == 'E' && hex_digit_or_minus(reply[1]) >= 0 && hex_digit_or_minus(reply[2]) >= 0 &&
      reply[3] == '\0')
    return -1;
  size_t len = strlen(reply);
  if (len > 2 * static_cast<size_t>(want))
    error("Remote reply to a memory read holds more than the %d bytes asked for: %s", want, reply);
  return hex_to_bytes(reply, buf, want);
}
