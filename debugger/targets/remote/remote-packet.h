// The wire format of the remote protocol and the debugger's side of it:
// framing ("$payload#cs"), checksums, acknowledgements and retransmission,
// run-length decoding of received packets, escapes of binary payloads,
// time-outs, the interrupt byte, and the hexadecimal routines every remote
// packet builder and parser uses.
#ifndef DEBUGGER_REMOTE_PACKET_H
#define DEBUGGER_REMOTE_PACKET_H

#include <cstdint>

#include "debugger/base/utils.h" // CORE_ADDR

struct serial;

// The connection of the open remote target; null when none is open.  The
// remote targets set it when they connect and clear it when they close.
extern serial *remote_desc;

// The remote packet size used when no remote target has sized it (and the
// smallest it can be): receive buffers hold this many bytes.
enum { REMOTE_PACKET_SIZE_MIN = 399 };
// The receive buffer size the packet layer uses for frames it reads on its
// own (a packet that arrives instead of an acknowledgement).  The remote
// targets install the size their per-architecture state gives; null means
// REMOTE_PACKET_SIZE_MIN.
extern long (*remote_packet_size_hook)(void);
long get_remote_packet_size(void);

// Sends the NUL-terminated payload BUF as one packet; see putpkt_binary.
// Writes the acknowledgement of the last packet received if it is still
// owed (it normally goes out with the next request).
void remote_flush_ack(void);

int putpkt(const char *buf);
// Sends CNT payload bytes (which may hold NULs, as a binary write does) as
// one packet and waits for the acknowledgement: 1 when "+" arrived, 0
// after four unacknowledged transmissions.  A failed write is an error.
int putpkt_binary(const char *buf, int cnt);
// The same under the other name the remote code uses.
int putpkt_counted(const char *buf, int cnt);

// Receives one packet into BUF (SIZEOF_BUF bytes, NUL-terminated payload)
// and acknowledges it.  FOREVER: waiting for a stop reply, bounded by
// "set watchdog" when positive.  0 when a packet arrived, 1 when it gave up
// after three bad attempts (BUF then holds "timeout" or the partial text).
int getpkt(char *buf, long sizeof_buf, int forever);
// As getpkt; returns the payload length, or -1 when it gave up.
long getpkt_sane(char *buf, long sizeof_buf, int forever);

// putpkt of BUF, then getpkt of the reply into BUF; an "E" reply raises
// "Remote failure reply: %s".
void remote_exchange(char *buf, long sizeof_buf);

// One byte (all eight bits), or SERIAL_TIMEOUT.  End of file mourns
// the inferior and raises "Remote connection closed"; a read error raises
// "Remote communication error" with the system's text.
int remote_readchar(int timeout);
// After "$": reads payload, "#" and checksum into BUF; the payload length,
// or -1 when the frame is bad (time-out, bad checksum, too long, bad
// run-length count, a new "$").
long remote_read_frame(char *buf, long sizeof_buf);

// Stops the running program: a line break when "remotebreak" is on, else
// the byte 0x03.
void remote_send_interrupt(void);
// Asks "Give up (and stop debugging it)?"; yes mourns the inferior and
// quits, no returns.
void remote_interrupt_query(void);
// While getpkt waits for ever and the user interrupts: the first interrupt
// calls this (default remote_send_interrupt), a second one asks
// remote_interrupt_query.
extern void (*remote_interrupt_hook)(void);
// "set remotebreak": send a line break instead of 0x03.
extern int remote_break;

// Escapes "#", "$" and "}" of LEN bytes at SRC as "}" and the byte XOR
// 0x20 into DEST (room for OUT_MAX bytes).  Returns the bytes written;
// *OUT_LEN gets how many source bytes fit.
int remote_escape_output(const unsigned char *src, int len, unsigned char *dest, int *out_len,
                         int out_max);
// The reverse; -1 on a dangling escape byte at the end.
int remote_unescape_input(const unsigned char *src, int len, unsigned char *dest, int out_max);

// Hexadecimal routines.
int hex_digit_value(int c);             // error on a non-hex digit
int hex_digit_check(int c, int *value); // 1 and *VALUE, or 0
int hex_digit_or_minus(int c);          // value or -1
uint64_t hex_field_value(const char *s, int n);
const char *unpack_varlen_hex(const char *buf, int64_t *result);
int hex_digit_char(int nib);
int hex_to_bytes(const char *hex, unsigned char *bin, int count);
int bytes_to_hex(const unsigned char *bin, char *hex, int count);
// Converts a reply of hex byte pairs into at most COUNT bytes of BIN,
// checking it first: a reply holding more than COUNT bytes, an unpaired
// digit or a non-hex character is an error, and BIN is left untouched.
// Returns the number of bytes (fewer than COUNT when the reply is short).
int hex_reply_to_bytes(const char *reply, unsigned char *bin, int count);
int hex_number_length(uint64_t num);
int hex_number_string(uint64_t num, char *buf);
int hex_number_fixed(uint64_t num, char *buf, int width);

// "set remoteaddresssize": the bits of an address sent in a packet.
extern int remote_address_size;
// ADDR masked to its low remote_address_size bits (1..63; other values
// leave it unchanged).
uint64_t mask_remote_address(uint64_t addr);

#endif
