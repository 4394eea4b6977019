// dis-dump FILE VMA SYNTAX [MACHINE]: decodes the raw code bytes of FILE,
// loaded at VMA, with the i386 decoder in SYNTAX ("att" or "intel").  The
// addresses to decode are read from standard input, one hexadecimal address
// a line; each gives one output line "ADDR LENGTH TEXT".  With no address on
// standard input ("-" as the only line) the whole buffer is decoded from its
// start.  Address operands are printed as plain hexadecimal.
#include "decoder/dis-asm.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int append_text(void *stream, const char *format, ...)
{
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  *static_cast<std::string *>(stream) += buf;
  return n;
}

void print_plain_address(dis_vma addr, disassemble_info *info)
{
  info->print_fn(info->stream, "0x%x", unsigned(addr));
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 4) {
    fprintf(stderr, "usage: dis-dump FILE VMA att|intel [MACHINE]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "dis-dump: cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  auto vma = dis_vma(strtoul(argv[2], nullptr, 0));
  std::string syntax = argv[3];
  std::string text;
  disassemble_info info;
  init_disassemble_info(&info, &text, append_text);
  info.buffer = bytes.data();
  info.buffer_vma = vma;
  info.buffer_length = unsigned(bytes.size());
  info.machine = argc > 4 ? strtoul(argv[4], nullptr, 0) : decoder::mach_i386_i386;
  info.options = syntax.c_str();
  info.print_address_fn = print_plain_address;

  auto decode = [&](dis_vma pc) {
    text.clear();
    int len = print_insn_i386(pc, &info);
    printf("%x %d %s\n", unsigned(pc), len, text.c_str());
    return len;
  };
  std::string line;
  bool whole = false;
  while (std::getline(std::cin, line)) {
    if (line == "-") {
      whole = true;
      break;
    }
    if (!line.empty())
      decode(dis_vma(strtoul(line.c_str(), nullptr, 16)));
  }
  if (whole) {
    dis_vma pc = vma;
    while (pc < vma + bytes.size()) {
      int len = decode(pc);
      if (len <= 0)
        break;
      pc += len;
    }
  }
  return 0;
}
