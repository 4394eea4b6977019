// libFuzzer target for the i386 decoder: random bytes decoded as a stream of
// instructions in both syntaxes, in 32-bit, 16-bit and 64-bit mode.  The
// memory reader aborts on any read outside the input, so a decoder that
// looked past the end of its bytes is caught, and every call must report a
// length that stays inside the input (or -1 at its very end).
#include "decoder/dis-asm.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct input {
  const uint8_t *data;
  size_t size;
};

constexpr dis_vma base = 0x8048000;

int read_bytes(dis_vma addr, uint8_t *dst, unsigned len, disassemble_info *info)
{
  auto *in = static_cast<const input *>(info->application_data);
  if (addr < base || len > 20)
    abort();
  size_t off = addr - base;
  // A read may run off the end (the decoder asks for what the instruction
  // needs); it must then fail cleanly, and never start beyond the input.
  if (off > in->size)
    abort();
  if (off + len > in->size)
    return 5;
  memcpy(dst, in->data + off, len);
  return 0;
}

void no_error(int, dis_vma, disassemble_info *)
{
}

int sink(void *stream, const char *format, ...)
{
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  *static_cast<size_t *>(stream) += strlen(buf);
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  // The first byte picks the machine and the syntax.
  static const unsigned long machines[] = {1, 2, 3, 64, 65};
  unsigned long machine = machines[data[0] % 5];
  bool intel = data[0] & 0x80;
  input in{data + 1, size - 1};
  size_t printed = 0;
  disassemble_info info;
  init_disassemble_info(&info, &printed, sink);
  info.machine = machine;
  info.application_data = &in;
  info.read_memory_fn = read_bytes;
  info.memory_error_fn = no_error;
  info.options = intel ? "intel" : nullptr;
  size_t off = 0;
  while (off < in.size) {
    int len = print_insn_i386(dis_vma(base + off), &info);
    if (len < 1 || len > 20 || off + size_t(len) > in.size)
      abort();
    off += size_t(len);
  }
  // At the very end there is nothing to read: the decoder says so.
  if (print_insn_i386(dis_vma(base + off), &info) != -1)
    abort();
  return 0;
}
