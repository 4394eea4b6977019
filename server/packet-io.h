// kivserver's side of the connection: opening and closing it, sending and
// receiving packets, the interrupt byte, hexadecimal conversions, the small
// reply builders and the server's error, warning and fatal routines.

#ifndef SERVER_PACKET_IO_H
#define SERVER_PACKET_IO_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// Size of the one packet buffer of the command loop and of each send: 2000
// bytes, or twice the register block plus 32 when that is larger (the i386
// block of 312 bytes keeps it at 2000).
constexpr int PBUFSIZ = 2000;

// What `error` unwinds with: the command loop's recovery point catches it.
struct server_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The protocol trace switch ("d" packet).
extern int server_verbose;
// Set by getpkt when the last packet's payload did not fit its buffer; the
// payload is then cut and the command loop answers it with an error.
extern bool server_packet_overflow;
// Called when the interrupt byte 0x03 arrives (set by the command loop: it
// makes the low target send SIGINT to the program).
extern void (*server_interrupt_hook)(void);

void server_open_connection(const char *name);
void server_close_connection(void);
// Uses an already open descriptor as the connection (tests, socket pairs).
void server_use_connection(int fd);
int server_connection_fd(void);

int putpkt(const char *payload);
int getpkt(char *buf, size_t bufsize);
int readchar(void);
// Sends the negative acknowledgement "-"; -1 when the connection failed.
int server_send_nak(void);

void input_interrupt(int sig);
void server_install_sigio(void);
// Acts on an interrupt byte that arrived before SIGIO was installed for the
// wait that follows a resume (buffered behind the resuming packet, or
// waiting unread on the connection): its signal came while SIGIO was
// ignored, so without this the program would run on unstopped.
void server_take_pending_interrupt(void);
void server_ignore_sigio(void);
void server_block_sigio(void);
void server_unblock_sigio(void);

void reply_ok(char *buf);
void reply_error(char *buf);

int server_fromhex(int c);
void bytes_to_hex_text(const unsigned char *bytes, char *text, int count);
void hex_text_to_bytes(const char *text, unsigned char *bytes, int count);
int text_to_hex(char *out, const unsigned char *bytes, int count);
int hex_to_text(unsigned char *out, const char *text, int count);
void parse_hex_address(uint64_t *addr, const char *text, int length);
// Both parsers raise `error` on a request that does not have their form.
void parse_read_request(const char *text, uint64_t *addr, unsigned *len);
void parse_write_request(const char *text, uint64_t *addr, unsigned *len, unsigned char *bytes,
                         unsigned maxlen);
char *append_expedited_register(int regno, char *pos);

[[noreturn]] void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void server_fatal(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void server_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void server_system_error(const char *text);

#endif
