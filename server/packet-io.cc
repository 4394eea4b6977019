// Connection and packet I/O of kivserver.

#include "server/packet-io.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "server/threads.h"

// Carries packets between the server and the debugger over one descriptor, a tty or an accepted
// TCP connection. getpkt draws bytes through readchar and the shared input buffer, then checks and
// acknowledges them; putpkt frames a reply and repeats it until '+' comes back. While the program
// runs, a SIGIO handler can watch the same descriptor for the interrupt byte 0x03. It shares the
// buffer with readchar, so it must not be installed while packets are read. The hex helpers
// convert payloads, and malformed input leaves through error(), which throws server_error.
int server_verbose = 0;
// Describes the packet getpkt accepted last; one with a bad checksum leaves it unchanged.
bool server_packet_overflow = false;
// Runs for each 0x03 noticed, possibly inside the SIGIO handler; while null, the byte is consumed
// without effect.
void (*server_interrupt_hook)(void) = nullptr;

namespace {

int remote_fd = -1;
bool sigio_installed = false;

// The input buffer, refilled by one read.
constexpr int INBUF_SIZE = 8192;
// Unread bytes lie from inbuf_pos up to inbuf_count; equal values mean the buffer is empty.
unsigned char inbuf[INBUF_SIZE];
int inbuf_count = 0;
int inbuf_pos = 0;

const char hexchars[] = "0123456789abcdef";

void reset_input(void)
{
  inbuf_count = 0;
  inbuf_pos = 0;
}

// O_ASYNC makes the kernel raise SIGIO when input arrives, and F_SETOWN directs it to this
// process. The signal stays ignored until server_install_sigio.
void set_async(int fd)
{
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1)
    fcntl(fd, F_SETFL, flags | O_ASYNC);
  fcntl(fd, F_SETOWN, getpid());
  server_ignore_sigio();
}

// Only the part after the colon counts: ":2345" and "host:2345" both listen on port 2345 of all
// interfaces.
void open_tcp(const char *name)
{
  const char *colon = strchr(name, ':');
  char *end;
  long port = strtol(colon + 1, &end, 10);
  // strtol gives 0 for an empty number, hence the separate test of colon[1]; *end catches trailing
  // text, as in ":23x".
  if (colon[1] == '\0' || *end != '\0' || port < 0 || port > 65535)
    error("Bad port argument: %s", name);
  int lfd = socket(PF_INET, SOCK_STREAM, 0);
  if (lfd < 0)
    server_system_error("Can't open socket");
  int one = 1;
  // Lets a reopened connection bind the same port while the previous one still lingers in the
  // kernel.
  setsockopt(lfd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons((uint16_t)port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(lfd, (sockaddr *)&sa, sizeof sa) != 0 || listen(lfd, 1) != 0) {
    close(lfd);
    server_system_error("Can't bind address");
  }
  fprintf(stderr, "Listening on port %d\n", (int)port);
  fflush(stderr);
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  int fd = accept(lfd, (sockaddr *)&peer, &len);
  if (fd < 0) {
    close(lfd);
    server_system_error("Accept failed");
  }
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  // Packets and one-byte acknowledgements are small; without this they could be held back to be
  // merged with later data.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  close(lfd);
  // A write to a peer that has gone then fails with EPIPE, which write_all reports, instead of
  // ending the server.
  signal(SIGPIPE, SIG_IGN);
  fprintf(stderr, "Remote debugging from host %s\n", inet_ntoa(peer.sin_addr));
  fflush(stderr);
  remote_fd = fd;
}

void open_tty(const char *name)
{
  int fd = open(name, O_RDWR);
  if (fd < 0)
    server_system_error("Could not open remote device");
  termios t;
  // Raw 8-bit mode: with c_lflag clear there is no echo or line editing, and 0x03 arrives as data
  // instead of raising SIGINT. A device that is no terminal fails tcgetattr and is used as it is.
  if (tcgetattr(fd, &t) == 0) {
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag &= ~(CSIZE | PARENB);
    t.c_cflag |= CLOCAL | CS8;
    // A read blocks until at least one byte is there, with no timeout, so a result of 0 can be
    // taken as the end of the connection.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
  fprintf(stderr, "Remote debugging using %s\n", name);
  fflush(stderr);
  remote_fd = fd;
}

// Writes all of BUF; false on a short or failed write.
bool write_all(const char *buf, size_t len)
{
  while (len > 0) {
    ssize_t n = write(remote_fd, buf, len);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    // After a partial write the loop goes on with the rest: if 4 of 10 bytes went out, the next
    // round offers 6.
    buf += n;
    len -= (size_t)n;
  }
  return true;
}

} // namespace

void server_open_connection(const char *name)
{
  reset_input();
  if (strchr(name, ':') != nullptr)
    open_tcp(name);
  else
    open_tty(name);
  set_async(remote_fd);
}

void server_close_connection(void)
{
  if (remote_fd >= 0)
    close(remote_fd);
  // With -1 here input_interrupt returns at once, and a second close does nothing.
  remote_fd = -1;
  reset_input();
}

void server_use_connection(int fd)
{
  remote_fd = fd;
  reset_input();
}

int server_connection_fd(void)
{
  return remote_fd;
}

int readchar(void)
{
  if (inbuf_pos >= inbuf_count) {
    ssize_t n;
    do
      n = read(remote_fd, inbuf, INBUF_SIZE);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      if (n == 0)
        fprintf(stderr, "readchar: Got EOF\n");
      else
        perror("readchar");
      reset_input();
      return -1;
    }
    inbuf_count = (int)n;
    inbuf_pos = 0;
  }
  // The top bit is stripped, so results are 0 to 127 and cannot be confused with the -1 for end or
  // failure.
  return inbuf[inbuf_pos++] & 0x7f;
}

// Sends '$', the payload, '#' and the byte sum modulo 256 as two hex digits: "OK" is 0x4f + 0x4b =
// 0x9a and goes out as "$OK#9a". Returns 1 once acknowledged, -1 when the connection fails.
int putpkt(const char *payload)
{
  size_t len = strlen(payload);
  std::string pkt;
  pkt.reserve(len + 4);
  pkt += '$';
  unsigned char csum = 0;
  for (size_t i = 0; i < len; i++) {
    pkt += payload[i];
    csum += (unsigned char)payload[i];
  }
  pkt += '#';
  pkt += hexchars[csum >> 4];
  pkt += hexchars[csum & 0xf];
  for (;;) {
    if (!write_all(pkt.data(), pkt.size())) {
      perror("putpkt(write)");
      return -1;
    }
    if (server_verbose)
      fprintf(stderr, "putpkt (\"%s\"); [looking for ack]\n", payload);
    // The acknowledgement is read straight from the descriptor, not
    // through the input buffer.
    unsigned char c;
    ssize_t n;
    do
      n = read(remote_fd, &c, 1);
    while (n < 0 && errno == EINTR);
    if (n == 0) {
      fprintf(stderr, "putpkt(read): Got EOF\n");
      return -1;
    }
    if (n < 0) {
      perror("putpkt(read)");
      return -1;
    }
    if (server_verbose)
      fprintf(stderr, "[received '%c' (0x%x)]\n", c, c);
    if (c == 0x03) {
      if (server_interrupt_hook != nullptr)
        server_interrupt_hook();
      continue;
    }
    // Any other byte, '-' included, leads round the loop, and the whole packet is sent again.
    if (c == '+')
      return 1;
  }
}

// Returns the payload length without the closing null, or -1 when the connection ends. BUFSIZE
// must be at least 1; with 4, three characters are kept and the rest sets the overflow flag.
int getpkt(char *buf, size_t bufsize)
{
  for (;;) {
    int c;
    for (;;) {
      c = readchar();
      if (c == '$')
        break;
      if (c < 0)
        return -1;
      if (server_verbose)
        fprintf(stderr, "[getpkt: discarding char '%c']\n", c);
    }
    size_t len = 0;
    bool overflow = false;
    unsigned char csum = 0;
    for (;;) {
      c = readchar();
      if (c < 0)
        return -1;
      if (c == '#')
        break;
      csum += (unsigned char)c;
      // Payload beyond the buffer is counted into the checksum but dropped.
      if (len + 1 < bufsize)
        buf[len++] = (char)c;
      else
        overflow = true;
    }
    buf[len] = '\0';
    int c1 = readchar();
    if (c1 < 0)
      return -1;
    int c2 = readchar();
    if (c2 < 0)
      return -1;
    unsigned sent = (unsigned)(server_fromhex(c1) << 4 | server_fromhex(c2));
    // After the '-' the debugger is expected to resend, so the search for '$' starts afresh and
    // BUF is overwritten.
    if (sent != csum) {
      fprintf(stderr, "Bad checksum, sentsum=0x%x, csum=0x%x, buf=%s\n", sent, csum, buf);
      if (!write_all("-", 1))
        return -1;
      continue;
    }
    if (server_verbose)
      fprintf(stderr, "getpkt (\"%s\");  [sending ack] \n", buf);
    if (!write_all("+", 1))
      return -1;
    if (server_verbose)
      fprintf(stderr, "[sent ack]\n");
    server_packet_overflow = overflow;
    return (int)len;
  }
}

int server_send_nak(void)
{
  return write_all("-", 1) ? 1 : -1;
}

void input_interrupt(int)
{
  if (remote_fd < 0)
    return;
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(remote_fd, &rd);
  // A zero timeout makes select a mere poll: SIGIO may come when nothing is left to read, and the
  // read below would then block.
  timeval zero{};
  if (select(remote_fd + 1, &rd, nullptr, nullptr, &zero) <= 0)
    return;
  unsigned char c = 0;
  ssize_t n = read(remote_fd, &c, 1);
  if (n == 1 && c == 0x03) {
    if (server_interrupt_hook != nullptr)
      server_interrupt_hook();
    return;
  }
  if (n == 1) {
    // The start of the debugger's next request, sent while the server
    // still waits (for a program it restarts, say): it goes into the input
    // buffer, which nothing else touches while SIGIO is installed, for the
    // command loop to read, instead of being lost from that request.
    if (inbuf_pos >= inbuf_count)
      inbuf_pos = inbuf_count = 0;
    if (inbuf_count < INBUF_SIZE) {
      inbuf[inbuf_count++] = c;
      return;
    }
  }
  // Diagnostic only; fprintf is what the message asks for even in a handler.
  fprintf(stderr, "input_interrupt, count = %d c = %d ('%c')\n", (int)n, c, c);
}

// Catches an interrupt that came while SIGIO was ignored, since no signal will announce it later.
// Unread bytes other than 0x03 stay in place for getpkt.
void server_take_pending_interrupt(void)
{
  // A byte the last read brought in behind the packet just handled.
  if (inbuf_pos < inbuf_count && inbuf[inbuf_pos] == 0x03) {
    inbuf_pos++;
    if (server_interrupt_hook != nullptr)
      server_interrupt_hook();
    return;
  }
  if (inbuf_pos >= inbuf_count)
    input_interrupt(0);
}

void server_install_sigio(void)
{
  if (!sigio_installed) {
    signal(SIGIO, input_interrupt);
    sigio_installed = true;
  }
}

void server_ignore_sigio(void)
{
  if (sigio_installed) {
    signal(SIGIO, SIG_IGN);
    sigio_installed = false;
  } else {
    signal(SIGIO, SIG_IGN);
  }
}

// Unlike ignoring, blocking keeps a SIGIO that arrives meanwhile pending, and unblocking delivers
// it.
void server_block_sigio(void)
{
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGIO);
  sigprocmask(SIG_BLOCK, &s, nullptr);
}

void server_unblock_sigio(void)
{
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGIO);
  sigprocmask(SIG_UNBLOCK, &s, nullptr);
}

void reply_ok(char *buf)
{
  strcpy(buf, "OK");
}

void reply_error(char *buf)
{
  strcpy(buf, "E01");
}

// Accepts lowercase digits only; anything else, 'A' as well as a null, throws, so no caller sees
// an invalid value.
int server_fromhex(int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  error("Reply contains invalid hex digit");
}

// TEXT needs room for 2 * COUNT + 1 characters.
void bytes_to_hex_text(const unsigned char *bytes, char *text, int count)
{
  for (int i = 0; i < count; i++) {
    *text++ = hexchars[bytes[i] >> 4];
    *text++ = hexchars[bytes[i] & 0xf];
  }
  *text = '\0';
}

void hex_text_to_bytes(const char *text, unsigned char *bytes, int count)
{
  for (int i = 0; i < count; i++)
    bytes[i] = (unsigned char)(server_fromhex(text[2 * i]) << 4 | server_fromhex(text[2 * i + 1]));
}

// A COUNT of 0 means BYTES is a null-terminated string. The result counts bytes, not digits: "OK"
// becomes "4f4b" and returns 2.
int text_to_hex(char *out, const unsigned char *bytes, int count)
{
  if (count == 0)
    count = (int)strlen((const char *)bytes);
  bytes_to_hex_text(bytes, out, count);
  return count;
}

// Stops early at the end of TEXT and drops an odd last digit: "4f4" yields one byte. OUT gets no
// terminating null.
int hex_to_text(unsigned char *out, const char *text, int count)
{
  int i;
  for (i = 0; i < count; i++) {
    if (text[0] == '\0' || text[1] == '\0')
      break;
    out[i] = (unsigned char)(server_fromhex(text[0]) << 4 | server_fromhex(text[1]));
    text += 2;
  }
  return i;
}

void parse_hex_address(uint64_t *addr, const char *text, int length)
{
  uint64_t v = 0;
  for (int i = 0; i < length; i++)
    v = v << 4 | (uint64_t)server_fromhex(text[i]);
  *addr = v;
}

// "8048000,10" gives address 0x8048000 and length 16, as both numbers are hex.
void parse_read_request(const char *text, uint64_t *addr, unsigned *len)
{
  const char *comma = strchr(text, ',');
  // An address wider than 64 bits or a length of more than four digits is
  // not a request this server can answer.
  if (comma == nullptr || comma == text || comma - text > 16)
    error("Malformed memory read request");
  parse_hex_address(addr, text, (int)(comma - text));
  const char *l = comma + 1;
  size_t n = strlen(l);
  if (n == 0 || n > 4)
    error("Malformed memory read request");
  uint64_t v;
  parse_hex_address(&v, l, (int)n);
  *len = (unsigned)v;
}

void parse_write_request(const char *text, uint64_t *addr, unsigned *len, unsigned char *bytes,
                         unsigned maxlen)
{
  const char *comma = strchr(text, ',');
  if (comma == nullptr || comma == text || comma - text > 16)
    error("Malformed memory write request");
  parse_hex_address(addr, text, (int)(comma - text));
  const char *colon = strchr(comma + 1, ':');
  if (colon == nullptr || colon == comma + 1 || colon - comma - 1 > 8)
    error("Malformed memory write request");
  uint64_t v;
  parse_hex_address(&v, comma + 1, (int)(colon - comma - 1));
  const char *data = colon + 1;
  // Checked before decoding, so BYTES never receives more than MAXLEN; the data must hold exactly
  // two digits per byte, as in "8048000,2:90cc".
  if (v > maxlen || strlen(data) != 2 * v)
    error("Malformed memory write request");
  *len = (unsigned)v;
  hex_text_to_bytes(data, bytes, (int)v);
}

// Writes number, value bytes in cache order and ';': register 4 holding bytes 10 f0 ff bf gives
// "04:10f0ffbf;". The result points at the closing null, so calls can be chained. A register may
// have at most 16 bytes.
char *append_expedited_register(int regno, char *pos)
{
  pos += sprintf(pos, "%02x:", regno);
  unsigned char value[16];
  int size = register_byte_size(regno);
  fetch_register_value(regno, value);
  bytes_to_hex_text(value, pos, size);
  pos += 2 * size;
  *pos++ = ';';
  *pos = '\0';
  return pos;
}

// Prints the message before throwing, so a handler need not print it again; text beyond 1023
// characters is cut off.
void error(const char *fmt, ...)
{
  fflush(stdout);
  char msg[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s\n", msg);
  fflush(stderr);
  throw server_error(msg);
}

// Ends the process without throwing, so the handlers in serve do not get to release the program.
void server_fatal(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "kiv: ");
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fprintf(stderr, "\n");
  exit(1);
}

void server_warning(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "kiv: ");
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fprintf(stderr, "\n");
}

void server_system_error(const char *text)
{
  const char *err = errno != 0 ? strerror(errno) : "unknown error";
  error("%s.: %s", text, err);
}
