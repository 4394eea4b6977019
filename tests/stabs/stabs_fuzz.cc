// The stabs reader under the fuzzer: every input becomes the .stab and
// .stabstr sections of a small i386 ELF file, which is loaded the way the
// file command loads a program (the ELF reader hands the sections to the
// partial pass) and whose partial symtabs are then all expanded (the full
// pass, the symbol texts, the type grammar, structure bodies), under a
// cleanup of its own as a command that asks for symbols has one (an error
// the reader catches must not run it); every symbol's type is then
// resolved and given qualifiers, as printing its values would.  Every
// input must end in symbols or a clean error, never a crash, an
// out-of-bounds read or a loop.
//
// Input: two bytes (little-endian) giving the size of .stab, then .stab,
// then .stabstr.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/target.h"

namespace {

std::string path;

void put16(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
  b[at] = v & 0xff;
  b[at + 1] = (v >> 8) & 0xff;
}
void put32(std::vector<unsigned char> &b, size_t at, uint32_t v)
{
  for (int i = 0; i < 4; i++)
    b[at + i] = (v >> (8 * i)) & 0xff;
}

// An ELF32 i386 executable with .text (16 bytes at 0x8048100), .data,
// .bss, .stab and .stabstr holding the given bytes, and .shstrtab.
std::vector<unsigned char> make_elf(const unsigned char *stab, size_t stab_len,
                                    const unsigned char *str, size_t str_len)
{
  static const char shstr[] = "\0.text\0.data\0.bss\0.stab\0.stabstr\0.shstrtab";
  struct sect {
    uint32_t name, type, flags, addr, size;
    const unsigned char *data;
  };
  static const unsigned char code[16] = {0x55, 0x89, 0xe5, 0x5d, 0xc3};
  static const unsigned char data[8] = {1, 2, 3, 4};
  sect sects[] = {
      {1, 1, 6, 0x8048100, 16, code},
      {7, 1, 3, 0x8049000, 8, data},
      {13, 8, 3, 0x8049008, 8, nullptr},
      {18, 1, 0, 0, (uint32_t)stab_len, stab},
      {24, 3, 0, 0, (uint32_t)str_len, str},
      {33, 3, 0, 0, sizeof shstr, (const unsigned char *)shstr},
  };
  const int nsect = 6;
  std::vector<unsigned char> b(52, 0);
  std::vector<uint32_t> offsets;
  for (const sect &s : sects) {
    offsets.push_back(static_cast<uint32_t>(b.size()));
    if (s.type != 8 && s.data != nullptr)
      b.insert(b.end(), s.data, s.data + s.size);
    while (b.size() % 4)
      b.push_back(0);
  }
  uint32_t shoff = static_cast<uint32_t>(b.size());
  b.resize(b.size() + 40 * (nsect + 1), 0);
  for (int i = 0; i < nsect; i++) {
    size_t at = shoff + 40 * (i + 1);
    put32(b, at, sects[i].name);
    put32(b, at + 4, sects[i].type);
    put32(b, at + 8, sects[i].flags);
    put32(b, at + 12, sects[i].addr);
    put32(b, at + 16, offsets[i]);
    put32(b, at + 20, sects[i].size);
    put32(b, at + 32, 1);
    put32(b, at + 36, i == 3 ? 12 : 0);
  }
  static const unsigned char ident[16] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
  std::memcpy(b.data(), ident, 16);
  put16(b, 16, 2); // executable
  put16(b, 18, 3); // i386
  put32(b, 20, 1);
  put32(b, 24, 0x8048100);
  put32(b, 32, shoff);
  put16(b, 40, 52);
  put16(b, 46, 40);
  put16(b, 48, nsect + 1);
  put16(b, 50, nsect);
  return b;
}

// Resolves the type of every symbol of OBJF's symtabs and makes its
// const volatile variant.
void use_types(objfile *objf)
{
  symtab *st;
  ALL_OBJFILE_SYMTABS(objf, st)
  {
    blockvector *bv = BLOCKVECTOR(st);
    if (bv == nullptr || st->primary == 0)
      continue;
    for (int i = 0; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(BLOCKVECTOR_BLOCK(bv, i), iter, sym)
      {
        if (SYMBOL_TYPE(sym) == nullptr)
          continue;
        check_typedef(SYMBOL_TYPE(sym));
        check_typedef(make_cv_type(1, 1, SYMBOL_TYPE(sym), nullptr));
      }
    }
  }
}

// The cleanup of the command that asked for the symbols: run only when an
// error leaves the expansion.
bool command_cleanup_ran;
void note_command_cleanup(void *)
{
  command_cleanup_ran = true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  kiv_stdlog = kiv_stdout;
  kiv_stdtarg = kiv_stdout;
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  set_language(language_c);
  char tmpl[] = "/tmp/kiv-stabs-fuzz-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd >= 0)
    close(fd);
  path = tmpl;
  // Every run made one file in /tmp and left it there.
  std::atexit([] { unlink(path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 2)
    return 0;
  size_t stab_len = data[0] | (data[1] << 8);
  if (stab_len > size - 2)
    stab_len = size - 2;
  std::vector<unsigned char> elf =
      make_elf(data + 2, stab_len, data + 2 + stab_len, size - 2 - stab_len);
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr)
    return 0;
  std::fwrite(elf.data(), 1, elf.size(), f);
  std::fclose(f);
  try {
    objfile *objf = symbol_file_add(const_cast<char *>(path.c_str()), 0, nullptr, 1, 0);
    partial_symtab *pst;
    if (objf != nullptr)
      ALL_OBJFILE_PSYMTABS(objf, pst)
      {
        command_cleanup_ran = false;
        cleanup *mark = make_cleanup(note_command_cleanup, nullptr);
        try {
          psymtab_to_symtab(pst);
        } catch (const kiv_exception &) {
          continue;
        }
        // The expansion ended normally: whatever errors it caught were
        // its own, and the command's cleanup is still to run.
        if (command_cleanup_ran)
          std::abort();
        discard_cleanups(mark);
      }
    if (objf != nullptr)
      try {
        use_types(objf);
      } catch (const kiv_exception &) {
      }
  } catch (const kiv_exception &) {
  }
  free_all_objfiles();
  symfile_objfile = nullptr;
  ui_file_rewind(kiv_stdout);
  return 0;
}
