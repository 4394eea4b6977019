// The instruction decoder's interface: the record a caller fills with its
// memory reader, output function and address printer, the default callbacks
// for decoding from a buffer, and the i386 entry points.  The decoder knows
// nothing of the debugger; everything it reads and writes goes through this
// record.
#pragma once

#include <cstdint>

// The object-file library's address type: 32-bit on every host.
typedef uint32_t dis_vma;

struct disassemble_info;

typedef int (*fprintf_ftype)(void *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

namespace decoder {
// Machine numbers understood by print_insn_i386.
enum : unsigned long {
  mach_i386_i386 = 1,
  mach_i386_i8086 = 2,
  mach_i386_i386_intel_syntax = 3,
  mach_x86_64 = 64,
  mach_x86_64_intel_syntax = 65,
};

// Byte-order code meaning "unknown".
constexpr int dis_endian_unknown = 2;
} // namespace decoder

struct disassemble_info {
  fprintf_ftype print_fn;
  void *stream;
  void *application_data;
  int flavour;
  int arch;
  unsigned long machine;
  int byte_order;
  void *private_data;
  int (*read_memory_fn)(dis_vma memaddr, uint8_t *myaddr, unsigned length, disassemble_info *info);
  void (*memory_error_fn)(int status, dis_vma memaddr, disassemble_info *info);
  void (*print_address_fn)(dis_vma addr, disassemble_info *info);
  int (*symbol_at_address_fn)(dis_vma addr, disassemble_info *info);
  int (*symbol_is_valid_fn)(void *symbol, disassemble_info *info);
  const uint8_t *buffer;
  dis_vma buffer_vma;
  unsigned buffer_length;
  int bytes_per_line;
  int display_byte_order;
  unsigned octets_per_byte;
  const char *options;
};

// Clears INFO, stores STREAM and PRINT_FN and installs the default callbacks
// below.
void init_disassemble_info(disassemble_info *info, void *stream, fprintf_ftype print_fn);

// Default callbacks: read from INFO->buffer, report a failed read through
// print_fn, print an address as eight hex digits, and accept every symbol.
int buffer_read_memory(dis_vma memaddr, uint8_t *myaddr, unsigned length, disassemble_info *info);
void perror_memory(int status, dis_vma memaddr, disassemble_info *info);
void generic_print_address(dis_vma addr, disassemble_info *info);
int generic_symbol_at_address(dis_vma addr, disassemble_info *info);
int generic_symbol_is_valid(void *symbol, disassemble_info *info);

// Decode and print one instruction at MEMADDR; return its length in bytes,
// or -1 when not even its first byte could be read (or the machine number is
// not an i386 one).  The syntax comes from the machine number, or is fixed by
// the _att/_intel forms; the options "att" and "intel" override either.
int print_insn_i386(dis_vma memaddr, disassemble_info *info);
int print_insn_i386_att(dis_vma memaddr, disassemble_info *info);
int print_insn_i386_intel(dis_vma memaddr, disassemble_info *info);
