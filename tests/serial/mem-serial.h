// An in-memory serial back end for tests: what the debugger writes is
// collected in a string, what it reads comes from a scripted input string,
// and when the input runs out a read times out (or reports end of file).
// It registers under the name "pc", which serial_open("pc") selects.
#ifndef TESTS_SERIAL_MEM_SERIAL_H
#define TESTS_SERIAL_MEM_SERIAL_H

#include <cerrno>
#include <string>

#include "debugger/base/io/serial.h"

struct mem_line {
  std::string input;  // bytes the debugger will read
  size_t pos = 0;     // next unread byte of INPUT
  std::string output; // bytes the debugger wrote
  bool eof_at_end = false;
  int error_at_end = 0;    // when non-zero, the end of INPUT is a read error
  int reads = 0;           // calls of the read step
  int last_timeout = 0;    // the time-out of the last read
  int fail_writes = 0;     // the next N writes fail
  int write_errno = EPIPE; // with this errno
  int breaks = 0;          // line breaks sent
  int writes = 0;          // successful writes
};

// The line that the "pc" back end serves; reset by mem_serial_open.
extern mem_line mem_wire;

// Registers the back end (once) and opens a connection on a fresh line
// with INPUT queued.
serial *mem_serial_open(const std::string &input);

#endif
