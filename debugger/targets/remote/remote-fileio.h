// Remote file I/O: while the program runs, a stub may send, instead of a
// stop reply, an "F" request naming a system call (open, read, write,
// lseek, ...) that the debugger performs on its own host for the remote
// program, moving data through the memory packets and answering with an
// "F" reply.  The remote program thereby reads, writes, creates, renames
// and removes host files with the debugger user's rights; running host
// commands ("system") stays refused unless "set remote
// system-call-allowed" allows it.
//
// Every number, length and name in a request is untrusted: a malformed
// or missing argument is answered with the I/O error, a descriptor the
// table does not map with "bad descriptor", a name is cut at its given
// length, and transfers are bounded, so no request can make the debugger
// read or write outside its buffers.
#ifndef DEBUGGER_REMOTE_FILEIO_H
#define DEBUGGER_REMOTE_FILEIO_H

#include <cstdint>
#include <string>

#include "debugger/base/utils.h" // CORE_ADDR, LONGEST

struct cmd_entry;

// Where requests get target memory and send their reply.  The remote
// target's routines by default; tests install their own.
struct remote_fileio_io {
  // Bytes transferred (fewer, or -1, on failure); may raise errors.
  int (*read_memory)(CORE_ADDR addr, unsigned char *buf, int len);
  int (*write_memory)(CORE_ADDR addr, const unsigned char *buf, int len);
  void (*send_reply)(const char *packet);
};
extern remote_fileio_io remote_fileio_target_io;

// Serves the request packet BUF (starting with "F") and sends exactly
// one reply.
void remote_fileio_request(const char *buf);

// "set remote system-call-allowed": 0 (the default) refuses "system".
extern int remote_fileio_system_call_allowed;

// The longest transfer one read or write request moves; a larger count
// is served in part (the reply gives the count moved), as a short read
// or write is.
enum { FILEIO_MAX_TRANSFER = 64 * 1024 };
// The longest name or command text accepted, terminator included.
enum { FILEIO_MAX_PATH = 4096 };

// Pieces published for the tests.
// The next argument at *P (advanced past it and its comma): 0 and *VALUE,
// or -1 when it is missing or malformed.
int fileio_parse_long(const char **p, LONGEST *value);
int fileio_parse_int(const char **p, long *value);
int fileio_parse_pointer_and_length(const char **p, CORE_ADDR *addr, long *length);
// The reply text for RETCODE, ERROR and whether an interrupt was seen.
std::string fileio_reply_text(LONGEST retcode, int error, int ctrl_c);
int fileio_open_flags_to_host(long flags);
int fileio_mode_to_host(long mode, int open_call);
long fileio_mode_to_target(unsigned long mode);
int fileio_errno_to_target(int error);
// Empties the descriptor table (tests only): closes the host files it
// holds and forgets the console remainder.
void remote_fileio_reset(void);

void _initialize_remote_fileio(void);

#endif
