// Memory of the program moved one tracer word at a time, as ptrace's peek
// and poke requests do.

#ifndef SERVER_WORD_MEMORY_H
#define SERVER_WORD_MEMORY_H

#include <cstdint>

// One word-sized transfer each; the words are the server's own (4 bytes
// for an i386 server, 8 for an x86-64 one), whatever the program's are.
struct word_access {
  unsigned size; // bytes per word, a power of two up to 8
  // The word at ADDR (a multiple of SIZE) into / from BYTES, in memory
  // order; 0 or an error number.
  int (*peek)(void *context, uint64_t addr, unsigned char *bytes);
  int (*poke)(void *context, uint64_t addr, const unsigned char *bytes);
  void *context;
};

// The program's addresses are 32-bit: [ADDR, ADDR + LEN) must lie below 4 GiB.
// 0, or the error number of the first failing word (EIO for a range
// outside the address space).
int read_by_words(const word_access &access, uint64_t addr, unsigned char *buf, int len);
// Only the LEN bytes at ADDR change: the first and last words are read
// first, and every word is written back whole.
int write_by_words(const word_access &access, uint64_t addr, const unsigned char *buf, int len);

#endif
