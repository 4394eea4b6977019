// The remote protocol's wire format on the debugger's side: sending with
// acknowledgement and retransmission, receiving with checksum checks,
// run-length expansion and retries, the interrupt byte, and the
// hexadecimal routines of the packet builders and parsers.
//
// Every length that comes from the wire is checked against the buffer it
// fills before a byte is stored, a lost connection is an error at once,
// and no wait is unbounded unless the caller asked to wait for the
// program for ever, which the user can still interrupt.

#include "debugger/targets/remote/remote-packet.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h" // remote_debug, remote_timeout
#include "debugger/command/cli/cli-script.h"
#include "debugger/targets/maint.h" // watchdog
#include "debugger/targets/run/infrun.h"
#include "debugger/base/io/serial.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/types/typeprint.h" // catch_error_quietly
#include "debugger/base/ui/ui-file.h"

serial *remote_desc;
long (*remote_packet_size_hook)(void);
void (*remote_interrupt_hook)(void) = remote_send_interrupt;
int remote_break;
int remote_address_size = 32;

enum { MAX_TRANSMISSIONS = 4, MAX_RECEIVE_TRIES = 3 };

// Bytes that are neither a packet nor an acknowledgement which one wait
// accepts before it counts as failed: a peer that streams noise must not
// keep the debugger waiting for ever.
enum { MAX_JUNK = 65536 };

long get_remote_packet_size(void)
{
  long size = remote_packet_size_hook != nullptr ? remote_packet_size_hook() : 0;
  return size < REMOTE_PACKET_SIZE_MIN ? (long)REMOTE_PACKET_SIZE_MIN : size;
}

// A received packet is acknowledged with the next request, in the same
// write, rather than by a write of its own.  Nothing else may wait for the
// acknowledgement: it is sent at once before the debugger waits for the
// stub (which may hold its next packet until the acknowledgement comes),
// before the interrupt byte, before the connection closes and when a
// command ends.
static bool ack_pending;

void remote_flush_ack(void)
{
  if (ack_pending && remote_desc != nullptr) {
    ack_pending = false;
    serial_write(remote_desc, "+", 1);
  }
  ack_pending = false;
}

static serial *connection(void)
{
  if (remote_desc == nullptr)
    error("Remote connection closed");
  return remote_desc;
}

// Trace output of packet text: printable bytes as they are, others
// escaped.
static void trace_text(const char *buf, long len)
{
  fputstrn_unfiltered(buf, (int)len, 0, kiv_stdlog);
}

// The peer went away: the program on the other side is gone for us.  A
// failure of the mourning itself must not hide why.
static void connection_lost(void)
{
  catch_error_quietly([] { target_mourn_inferior(); });
}

// Whether ERR, the cause of a failed read or write, says that the peer is
// gone rather than that one transfer failed: it reset the connection
// (ECONNRESET, or EPIPE when the reset came after its end of file), or the
// connection is already torn down (ENOTCONN).  Nothing more will pass, so
// it ends the connection as its end of file does.
static bool peer_gone(int err)
{
  return err == ECONNRESET || err == EPIPE || err == ENOTCONN;
}

[[noreturn]] static void connection_closed(void)
{
  connection_lost();
  error_connection_lost("Remote connection closed");
}

int remote_readchar(int timeout)
{
  int ch = serial_readchar(connection(), timeout);
  // Every byte keeps its eight bits: binary replies (memory, the
  // auxiliary vector) carry bytes above 0x7f, and the checksum is over
  // the bytes as sent.
  if (ch >= 0)
    return ch & 0xff;
  switch (ch) {
  case SERIAL_EOF: connection_closed();
  case SERIAL_ERROR:
    if (peer_gone(errno))
      connection_closed();
    perror_with_name("Remote communication error");
  default: return SERIAL_TIMEOUT;
  }
}

// Ends the payload at LEN in BUF (which has room for it).
static void terminate(char *buf, long len)
{
  buf[len] = '\0';
}

// Reads and drops the rest of a frame that is refused before its end (one
// that does not fit the buffer), up to its checksum, so that the next read
// starts at a packet boundary instead of taking the tail for a reply.
static void skip_rest_of_frame(void)
{
  for (;;) {
    int c = remote_readchar(remote_timeout);
    if (c == SERIAL_TIMEOUT)
      return;
    if (c == '#') {
      if (remote_readchar(remote_timeout) != SERIAL_TIMEOUT)
        remote_readchar(remote_timeout);
      return;
    }
  }
}

long remote_read_frame(char *buf, long sizeof_buf)
{
  if (sizeof_buf < 1)
    internal_error(__FILE__, __LINE__, "remote_read_frame: no room for a packet");
  const long max_payload = sizeof_buf - 1;
  long bc = 0;
  unsigned char csum = 0;
  terminate(buf, 0);

  for (;;) {
    int c = remote_readchar(remote_timeout);
    switch (c) {
    case SERIAL_TIMEOUT:
      terminate(buf, bc);
      if (remote_debug)
        fputs_unfiltered("Timeout in mid-packet, retrying\n", kiv_stdlog);
      return -1;
    case '$':
      terminate(buf, bc);
      if (remote_debug)
        fputs_unfiltered("Saw new packet start in middle of old one\n", kiv_stdlog);
      return -1;
    case '#': {
      terminate(buf, bc);
      int c1 = remote_readchar(remote_timeout);
      int c2 = c1 == SERIAL_TIMEOUT ? SERIAL_TIMEOUT : remote_readchar(remote_timeout);
      if (c1 == SERIAL_TIMEOUT || c2 == SERIAL_TIMEOUT) {
        if (remote_debug)
          fputs_unfiltered("Timeout in checksum, retrying\n", kiv_stdlog);
        return -1;
      }
      int pktcsum = (hex_digit_value(c1) << 4) | hex_digit_value(c2);
      if (pktcsum == csum)
        return bc;
      if (remote_debug) {
        fprintf_unfiltered(kiv_stdlog, "Bad checksum, sentsum=0x%x, csum=0x%x, buf=", pktcsum,
                           csum);
        fputs_unfiltered(buf, kiv_stdlog);
        fputs_unfiltered("\n", kiv_stdlog);
      }
      return -1;
    }
    case '*': {
      int count = remote_readchar(remote_timeout);
      if (count == SERIAL_TIMEOUT) {
        terminate(buf, bc);
        if (remote_debug)
          fputs_unfiltered("Timeout in mid-packet, retrying\n", kiv_stdlog);
        return -1;
      }
      int repeat = count - 29;
      if (repeat >= 1 && repeat <= 255 && bc > 0 && bc + repeat - 1 < max_payload) {
        memset(&buf[bc], buf[bc - 1], repeat);
        bc += repeat;
        csum += '*';
        csum += count;
        continue;
      }
      terminate(buf, bc);
      printf_filtered("Repeat count %d too large for buffer: ", repeat);
      puts_filtered(buf);
      puts_filtered("\n");
      skip_rest_of_frame();
      return -1;
    }
    default:
      if (bc < max_payload) {
        buf[bc++] = (char)c;
        csum += c;
        continue;
      }
      terminate(buf, bc);
      puts_filtered("Remote packet too long: ");
      puts_filtered(buf);
      puts_filtered("\n");
      skip_rest_of_frame();
      return -1;
    }
  }
}

int putpkt(const char *buf)
{
  return putpkt_binary(buf, (int)strlen(buf));
}

int putpkt_counted(const char *buf, int cnt)
{
  return putpkt_binary(buf, cnt);
}

int putpkt_binary(const char *buf, int cnt)
{
  if (cnt < 0)
    internal_error(__FILE__, __LINE__, "putpkt: negative packet length");
  std::string pkt;
  pkt.reserve((size_t)cnt + 4);
  pkt += '$';
  unsigned char csum = 0;
  for (int i = 0; i < cnt; i++) {
    csum += (unsigned char)buf[i];
    pkt += buf[i];
  }
  pkt += '#';
  pkt += (char)hex_digit_char(csum >> 4);
  pkt += (char)hex_digit_char(csum & 0xf);

  for (int tries = 0; tries < MAX_TRANSMISSIONS; tries++) {
    if (remote_debug) {
      fputs_unfiltered("Sending packet: ", kiv_stdlog);
      trace_text(pkt.data(), (long)pkt.size());
      fputs_unfiltered("...", kiv_stdlog);
      kiv_flush(kiv_stdlog);
    }
    int written;
    if (ack_pending) {
      ack_pending = false;
      std::string with_ack = "+" + pkt;
      written = serial_write(connection(), with_ack.data(), (int)with_ack.size());
    } else {
      written = serial_write(connection(), pkt.data(), (int)pkt.size());
    }
    if (written != 0) {
      if (peer_gone(errno))
        connection_closed();
      perror_with_name("putpkt: write failed");
    }

    bool in_junk = false;
    for (long junk = 0; junk < MAX_JUNK; junk++) {
      int ch = remote_readchar(remote_timeout);
      if (remote_debug && in_junk &&
          (ch == '+' || ch == '-' || ch == '$' || ch == SERIAL_TIMEOUT)) {
        fputs_unfiltered("\n", kiv_stdlog);
        in_junk = false;
      }
      if (ch == '+') {
        if (remote_debug)
          fputs_unfiltered("Ack\n", kiv_stdlog);
        return 1;
      }
      if (ch == '-') {
        if (remote_debug)
          fputs_unfiltered("Nak\n", kiv_stdlog);
        break;
      }
      if (ch == SERIAL_TIMEOUT)
        break;
      if (ch == '$') {
        if (remote_debug)
          fputs_unfiltered("Packet instead of Ack, ignoring it\n", kiv_stdlog);
        std::vector<char> scratch((size_t)get_remote_packet_size());
        remote_read_frame(scratch.data(), (long)scratch.size());
        continue;
      }
      if (remote_debug) {
        if (!in_junk)
          fputs_unfiltered("putpkt: Junk: ", kiv_stdlog);
        in_junk = true;
        fputc_unfiltered(ch, kiv_stdlog);
      }
    }
  }
  return 0;
}

// The user interrupted a wait for the program: the first time the program
// is asked to stop, after that the user may give up on it.
static void handle_wait_interrupt(int *interrupts)
{
  quit_flag = 0;
  // Run control stops at the next event even when the stub does not act
  // on the interrupt byte (a single step ends soon anyway).
  note_user_interrupt();
  if ((*interrupts)++ == 0) {
    if (remote_interrupt_hook != nullptr)
      remote_interrupt_hook();
  } else {
    remote_interrupt_query();
  }
}

// Waits for the first character of a packet.  Waiting for the program
// (FOREVER) goes in one-second steps so that an interrupt is seen, up to
// the watchdog's limit when one is set.
static int wait_for_packet_char(int forever)
{
  if (!forever)
    return remote_readchar(remote_timeout);
  int limit = watchdog > 0 ? watchdog : -1;
  int interrupts = 0;
  for (int waited = 0; limit < 0 || waited < limit; waited++) {
    if (quit_flag)
      handle_wait_interrupt(&interrupts);
    int c = remote_readchar(1);
    if (c != SERIAL_TIMEOUT)
      return c;
  }
  return SERIAL_TIMEOUT;
}

long getpkt_sane(char *buf, long sizeof_buf, int forever)
{
  if (sizeof_buf < 1)
    internal_error(__FILE__, __LINE__, "getpkt: no room for a packet");
  snprintf(buf, (size_t)sizeof_buf, "%s", "timeout");
  remote_flush_ack();

  for (int tries = 1; tries <= MAX_RECEIVE_TRIES; tries++) {
    int c = SERIAL_TIMEOUT;
    long junk;
    for (junk = 0; junk < MAX_JUNK; junk++) {
      c = wait_for_packet_char(forever);
      if (c == SERIAL_TIMEOUT || c == '$')
        break;
    }
    if (junk == MAX_JUNK) {
      if (remote_debug)
        fputs_unfiltered("Too much junk, retrying\n", kiv_stdlog);
    } else if (c == SERIAL_TIMEOUT) {
      if (forever) {
        QUIT;
        if (deprecated_interactive_hook != nullptr)
          deprecated_interactive_hook();
        connection_lost();
        error_connection_lost("Watchdog has expired.  Target detached.\n");
      }
      if (remote_debug)
        fputs_unfiltered("Timed out.\n", kiv_stdlog);
    } else {
      long val = remote_read_frame(buf, sizeof_buf);
      if (val >= 0) {
        if (remote_debug) {
          fputs_unfiltered("Packet received: ", kiv_stdlog);
          trace_text(buf, val);
          fputs_unfiltered("\n", kiv_stdlog);
        }
        ack_pending = true;
        return val;
      }
    }
    // The last failure asks for no copy: one sent now would be read as
    // the reply to the next request.
    if (tries < MAX_RECEIVE_TRIES)
      serial_write(connection(), "-", 1);
  }
  printf_filtered("Ignoring packet error, continuing...\n");
  serial_write(connection(), "+", 1);
  return -1;
}

int getpkt(char *buf, long sizeof_buf, int forever)
{
  return getpkt_sane(buf, sizeof_buf, forever) < 0 ? 1 : 0;
}

void remote_exchange(char *buf, long sizeof_buf)
{
  putpkt(buf);
  getpkt(buf, sizeof_buf, 0);
  if (buf[0] == 'E')
    error("Remote failure reply: %s", buf);
}

void remote_send_interrupt(void)
{
  remote_flush_ack();
  if (remote_debug)
    fputs_unfiltered("remote_stop called\n", kiv_stdlog);
  if (remote_break)
    serial_send_break(connection());
  else
    serial_write(connection(), "\003", 1);
}

void remote_interrupt_query(void)
{
  target_terminal_ours();
  if (query("Interrupted while waiting for the program.\n"
            "Give up (and stop debugging it)? ")) {
    connection_lost();
    quit();
  }
  target_terminal_inferior();
}

// Binary escapes.

static bool needs_escape(unsigned char b)
{
  return b == '$' || b == '#' || b == '}';
}

int remote_escape_output(const unsigned char *src, int len, unsigned char *dest, int *out_len,
                         int out_max)
{
  int out = 0, in = 0;
  for (; in < len; in++) {
    unsigned char b = src[in];
    int need = needs_escape(b) ? 2 : 1;
    if (out + need > out_max)
      break;
    if (need == 2) {
      dest[out++] = '}';
      dest[out++] = b ^ 0x20;
    } else {
      dest[out++] = b;
    }
  }
  *out_len = in;
  return out;
}

int remote_unescape_input(const unsigned char *src, int len, unsigned char *dest, int out_max)
{
  int out = 0;
  for (int in = 0; in < len; in++) {
    if (out >= out_max)
      return -1;
    if (src[in] == '}') {
      if (++in >= len)
        return -1;
      dest[out++] = src[in] ^ 0x20;
    } else {
      dest[out++] = src[in];
    }
  }
  return out;
}

// Hexadecimal routines.

int hex_digit_check(int c, int *value)
{
  if (c >= '0' && c <= '9')
    *value = c - '0';
  else if (c >= 'a' && c <= 'f')
    *value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    *value = c - 'A' + 10;
  else
    return 0;
  return 1;
}

int hex_digit_value(int c)
{
  int value;
  if (!hex_digit_check(c, &value))
    error("Reply contains invalid hex digit %d", c);
  return value;
}

int hex_digit_or_minus(int c)
{
  int value;
  return hex_digit_check(c, &value) ? value : -1;
}

uint64_t hex_field_value(const char *s, int n)
{
  uint64_t value = 0;
  for (int i = 0; i < n; i++)
    value = (value << 4) | (uint64_t)(int64_t)hex_digit_or_minus((unsigned char)s[i]);
  return value;
}

const char *unpack_varlen_hex(const char *buf, int64_t *result)
{
  uint32_t value = 0;
  int digit;
  while (hex_digit_check((unsigned char)*buf, &digit)) {
    value = (value << 4) | (uint32_t)digit;
    buf++;
  }
  *result = (int64_t)(int32_t)value;
  return buf;
}

int hex_digit_char(int nib)
{
  return "0123456789abcdef"[nib & 0xf];
}

int hex_to_bytes(const char *hex, unsigned char *bin, int count)
{
  int i;
  for (i = 0; i < count; i++) {
    if (hex[0] == '\0' || hex[1] == '\0')
      break;
    bin[i] = (unsigned char)(hex_digit_value((unsigned char)hex[0]) * 16 +
                             hex_digit_value((unsigned char)hex[1]));
    hex += 2;
  }
  return i;
}

int hex_reply_to_bytes(const char *reply, unsigned char *bin, int count)
{
  size_t len = strlen(reply);
  for (size_t i = 0; i < len; i++)
    hex_digit_value((unsigned char)reply[i]);
  if (len % 2 != 0)
    error("Remote reply has an odd number of hex digits: %s", reply);
  if (count < 0 || len / 2 > (size_t)count)
    error("Remote reply holds %zu bytes, more than the %d asked for", len / 2, count);
  return hex_to_bytes(reply, bin, (int)(len / 2));
}

int bytes_to_hex(const unsigned char *bin, char *hex, int count)
{
  if (count == 0)
    count = (int)strlen((const char *)bin);
  for (int i = 0; i < count; i++) {
    *hex++ = (char)hex_digit_char(bin[i] >> 4);
    *hex++ = (char)hex_digit_char(bin[i] & 0xf);
  }
  *hex = '\0';
  return count;
}

int hex_number_length(uint64_t num)
{
  int n = 1;
  while (num >>= 4)
    n++;
  return n;
}

int hex_number_fixed(uint64_t num, char *buf, int width)
{
  for (int i = width - 1; i >= 0; i--) {
    buf[i] = (char)hex_digit_char((int)(num & 0xf));
    num >>= 4;
  }
  buf[width] = '\0';
  return width;
}

int hex_number_string(uint64_t num, char *buf)
{
  return hex_number_fixed(num, buf, hex_number_length(num));
}

uint64_t mask_remote_address(uint64_t addr)
{
  if (remote_address_size <= 0 || remote_address_size >= 64)
    return addr;
  return addr & ((UINT64_C(1) << remote_address_size) - 1);
}
