// The disassembly listing: the bridge between the debugger and the
// architecture's instruction printer.  kiv_print_insn prints one instruction
// onto a stream; kiv_disassembly lists an address range as structured output
// (a list "asm_insns" of tuples with the fields "address", "func-name",
// "offset" and "inst").
#ifndef DEBUGGER_DISASM_H
#define DEBUGGER_DISASM_H

#include <cstdint>

#include "debugger/base/utils.h"

struct ui_out;
struct ui_file;

// Prints the instruction at MEMADDR onto STREAM; returns its length.
int kiv_print_insn(CORE_ADDR memaddr, struct ui_file *stream);

// While one lives, kiv_print_insn reads the program's code in blocks
// ahead of the instruction it decodes and keeps them, so that a run of
// instructions decoded one call at a time (the text UI's disassembly
// window) costs a few reads of the target instead of one per byte.  Memory
// written meanwhile is not seen: keep one only while a listing is made.
// Inside another (or inside kiv_disassembly) it uses the outer one's
// blocks.  BLOCK_SIZE (at most 4096) is the most read at a time: a listing
// of a few lines needs a few hundred bytes.
class disasm_read_ahead {
 public:
  explicit disasm_read_ahead(unsigned block_size = 4096);
  ~disasm_read_ahead();
  disasm_read_ahead(const disasm_read_ahead &) = delete;
  disasm_read_ahead &operator=(const disasm_read_ahead &) = delete;

 private:
  void *block_;
};

// Reads LEN bytes of code at MEMADDR into BUF as the instruction printer
// reads them (through the blocks of a live disasm_read_ahead); returns 0,
// or the target's error status when they cannot be read.
int disasm_read_code(CORE_ADDR memaddr, uint8_t *buf, unsigned len);

// Lists the instructions of [LOW, HIGH) on UIOUT, at most HOW_MANY of them
// (-1: no limit).  FILE_STRING and LINE are not used.  With
// MIXED_SOURCE_AND_ASSEMBLY the instructions are grouped under their source
// lines when the code has line information; without it they are listed
// plainly.
void kiv_disassembly(struct ui_out *uiout, const char *file_string, int line,
                     int mixed_source_and_assembly, int how_many, CORE_ADDR low, CORE_ADDR high);

#endif
